#include "domain/blackboard.h"

namespace domain {

Blackboard::Blackboard() = default;

Blackboard::~Blackboard() = default;

void Blackboard::analyse(Nest* nest, const RecycleArray<int>& sequence)
{
    mBudgetSpent = false;
    if (mBuilder.init(nest, sequence)) {
        mBuilder.run();
        mBudgetSpent = mBuilder.budgetSpent();
    }
}

} // namespace domain
