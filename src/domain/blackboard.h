#pragma once

#include "domain/analysis.h"
#include "domain/cyclebuilderiterative.h"

namespace domain {

// The analysis the program uses: the cycle search, with its working storage
// kept from one recording to the next.
class Blackboard : public Analysis
{
public:
    Blackboard();
    ~Blackboard() override;
    void analyse(Nest* nest, const RecycleArray<int>& sequence) override;
    bool budgetSpent() const override { return mBudgetSpent; }
    // The search stops soon after this turns true; null: never.
    void setCancel(const std::atomic<bool>* cancel) { mBuilder.setCancel(cancel); }

    CycleBuilderIterative mBuilder;

private:
    bool mBudgetSpent = false;
};

} // namespace domain
