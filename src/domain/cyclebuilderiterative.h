#pragma once

#include "collections/recyclearray.h"
#include "domain/pattern.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <vector>

namespace domain {

class Nest;

// Finds runs of events that begin and end at the same branch, shortest
// first, and files each as a pattern of that branch.
class CycleBuilderIterative
{
public:
    // The search stops after the first scan that ends with more than this
    // many milliseconds gone; a scan that runs on past HardStopMs more is cut
    // short, so that no input keeps the search much beyond its budget.
    static constexpr int BudgetMs = 2000;
    static constexpr int HardStopMs = 100;

    struct Step
    {
        int mBranch;
        int mSpan;
    };

    // budgetMs exists for tests; a negative budget stops after the first scan.
    explicit CycleBuilderIterative(int budgetMs = BudgetMs);
    CycleBuilderIterative(const CycleBuilderIterative&) = delete;
    CycleBuilderIterative& operator=(const CycleBuilderIterative&) = delete;

    bool init(Nest* nest, const RecycleArray<int>& sequence);
    void run();
    // False when the scan was cut short (the hard stop, or cancel).
    bool scan(int distance);
    bool isCycle(int first, int last) const;
    void record(int first, int last);
    // The search stops soon after this turns true; null: never.
    void setCancel(const std::atomic<bool>* cancel) { mCancel = cancel; }

    Nest* mNest = nullptr;
    RecycleArray<Step> mSteps;
    // The largest distance the last run scanned whole; 0 before any scan.
    int mReached = 0;
    // The last run stopped at its time budget with distances left to scan,
    // so what it found depends on the machine's speed.
    bool budgetSpent() const { return mBudgetSpent; }

private:
    bool linkSameBranch();
    // The largest distance between two steps of one branch.
    int widestRecurrence() const;
    bool scanSpans(int distance);
    // isCycle once mayBeCycle's first tests have passed, for the scans.
    bool isCycleAfterTest(int first, int last) const;
    void rebuildChain();
    // Checked every few thousand positions of a scan.
    bool mustStop() const;

    // The positions a scan visits, in order: the chain from 0 along the
    // spans, kept between scans and mended where a scan set spans, so that a
    // scan reads it in sequence instead of hopping from span to span. Two
    // buffers, the current one at mChainAt. Spans change only through scan().
    RecycleArray<int> mChains[2];
    int mChainAt = 0;
    bool mChainLost = true; // could not be kept: scans follow the spans
    // Positions in the chain of the steps whose span the running scan set.
    RecycleArray<int> mChanged;

    // For each step, the position of the next step with the same branch (n
    // when none), made by init: the steps' branches must not change after.
    RecycleArray<int> mNextSame;
    // Working storage of linkSameBranch and widestRecurrence, kept from one
    // recording to the next as the steps are.
    std::vector<int> mLastSeen;
    struct Seen
    {
        int mBranch;
        int mPosition; // -1: empty
    };
    std::vector<Seen> mSeenAt;
    mutable std::vector<char> mIsNext;
    // The steps' branches as one run of ints, so that a cycle's steps are
    // hashed and compared where they lie. Patterns found keep viewing it.
    std::shared_ptr<std::vector<int>> mBranchOf;
    int mWidest = 0; // widestRecurrence() of the steps of init
    const int mBudgetMs;
    bool mBudgetSpent = false;
    QElapsedTimer mTimer; // since run() began; invalid outside a run
    const std::atomic<bool>* mCancel = nullptr;
};

} // namespace domain
