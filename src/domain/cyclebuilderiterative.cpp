#include "domain/cyclebuilderiterative.h"

#include "domain/gesture.h"
#include "domain/nest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

namespace domain {

CycleBuilderIterative::CycleBuilderIterative(int budgetMs)
    : mSteps(1)
    , mBudgetMs(budgetMs)
{
}

bool CycleBuilderIterative::init(Nest* nest, const RecycleArray<int>& sequence)
{
    mSteps.resize(0);
    if (!mSteps.resize(sequence.count()))
        return false;
    mNest = nest;
    Step* steps = mSteps.data();
    const int* entries = sequence.data();
    const int n = sequence.count();
    for (int i = 0; i < n; ++i)
        steps[i] = Step{entries[i], 1};
    if (!mBranchOf.resize(n))
        return false;
    if (n > 0)
        std::memcpy(mBranchOf.data(), entries, sizeof(int) * static_cast<size_t>(n));
    return linkSameBranch();
}

// mNextSame[i]: the next position after i with the branch of i, n when
// there is none.
bool CycleBuilderIterative::linkSameBranch()
{
    const int n = mSteps.count();
    if (!mNextSame.resize(n))
        return false;
    const Step* steps = mSteps.data();
    int* next = mNextSame.data();
    int low = INT_MAX;
    int high = INT_MIN;
    for (int i = 0; i < n; ++i) {
        low = std::min(low, steps[i].mBranch);
        high = std::max(high, steps[i].mBranch);
    }
    try {
        if (n > 0 && static_cast<long long>(high) - low < 4LL * n + 1024) {
            std::vector<int> seen(static_cast<size_t>(static_cast<long long>(high) - low + 1), n);
            for (int i = n - 1; i >= 0; --i) {
                int& later = seen[static_cast<size_t>(steps[i].mBranch - low)];
                next[i] = later;
                later = i;
            }
        } else {
            std::unordered_map<int, int> seen;
            for (int i = n - 1; i >= 0; --i) {
                const auto found = seen.find(steps[i].mBranch);
                next[i] = found == seen.end() ? n : found->second;
                seen[steps[i].mBranch] = i;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void CycleBuilderIterative::run()
{
    const int n = mSteps.count();
    const int limit = n >= 40 ? n / 8 : 5;
    QElapsedTimer timer;
    timer.start();
    mReached = 0;
    for (int d = 2; d < limit; ++d) {
        scan(d);
        mReached = d;
        if (timer.elapsed() > mBudgetMs)
            break;
    }
}

void CycleBuilderIterative::scan(int distance)
{
    const int n = mSteps.count();
    Step* steps = mSteps.data();
    int first = 0;
    int last = distance;
    while (last < n) {
        const int span = steps[first].mSpan;
        if (steps[first].mBranch == steps[last].mBranch && isCycle(first, last)) {
            record(first, last);
            steps[first].mSpan = distance;
        }
        first += span;
        last += span;
    }
}

bool CycleBuilderIterative::isCycle(int first, int last) const
{
    const Step* steps = mSteps.data();
    const int b = steps[first].mBranch;
    if (steps[last].mBranch != b)
        return false;
    if (steps[first + 1].mBranch == b || steps[last - 1].mBranch == b)
        return false;
    // Only the positions of b matter in between: it may recur only where a
    // shorter cycle was found, and such a cycle ends at b again.
    const int* next = mNextSame.data();
    for (int k = next[first]; k < last;) {
        if (steps[k].mSpan < 2)
            return false;
        k += steps[k].mSpan;
        // Spans the search sets always end at b; any other is walked over.
        while (k < last && steps[k].mBranch != b)
            ++k;
    }
    return true;
}

void CycleBuilderIterative::record(int first, int last)
{
    const Step* steps = mSteps.data();
    Branch* branch = mNest ? mNest->branch(steps[first].mBranch) : nullptr;
    if (!branch || branch->mGesture == GestureMenu)
        return;
    const int length = last - first + 1;
    const int* run = mBranchOf.data() + first;
    const quint32 hash = PatternList::hashOf(run, length);
    // Most cycles are seen before: count them without copying their steps.
    if (length > 1) {
        if (Pattern* equal = branch->mPatterns.find(run, length, hash)) {
            equal->merge(mPattern);
            return;
        }
    }
    mPattern.reset();
    if (!mPattern.mSteps.resize(length))
        return;
    std::memcpy(mPattern.mSteps.data(), run, sizeof(int) * static_cast<size_t>(length));
    if (length > 1)
        branch->addPattern(mPattern, hash);
}

} // namespace domain
