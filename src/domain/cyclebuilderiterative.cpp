#include "domain/cyclebuilderiterative.h"

#include "domain/gesture.h"
#include "domain/nest.h"

#include <QElapsedTimer>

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
    for (int i = 0; i < sequence.count(); ++i)
        steps[i] = Step{entries[i], 1};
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
    for (int k = first + 1; k < last;) {
        if (steps[k].mBranch == b) {
            // The branch may recur only where a shorter cycle was found.
            if (steps[k].mSpan < 2)
                return false;
            k += steps[k].mSpan;
        } else {
            ++k;
        }
    }
    return true;
}

void CycleBuilderIterative::record(int first, int last)
{
    const Step* steps = mSteps.data();
    Branch* branch = mNest ? mNest->branch(steps[first].mBranch) : nullptr;
    if (!branch || branch->mGesture == GestureMenu)
        return;
    mPattern.reset();
    const int length = last - first + 1;
    if (!mPattern.mSteps.resize(length))
        return;
    int* out = mPattern.mSteps.data();
    for (int i = 0; i < length; ++i)
        out[i] = steps[first + i].mBranch;
    if (length > 1)
        branch->addPattern(mPattern, PatternList::hashOf(out, length));
}

} // namespace domain
