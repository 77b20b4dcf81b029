#include "domain/cyclebuilderiterative.h"

#include "domain/gesture.h"
#include "domain/nest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace domain {

namespace {

#ifndef VARNELLE_CHAIN_FROM
#define VARNELLE_CHAIN_FROM 4096
#endif
constexpr int ChainFrom = VARNELLE_CHAIN_FROM;

// isCycle's first tests, cheap enough to make before calling it.
inline bool mayBeCycle(const CycleBuilderIterative::Step* steps, int first, int last)
{
    const int b = steps[first].mBranch;
    return steps[last].mBranch == b && steps[first + 1].mBranch != b && steps[last - 1].mBranch != b;
}

} // namespace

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
    mBranchOf.reset();
    if (!linkSameBranch())
        return false;
    mWidest = 0;
    try {
        mWidest = widestRecurrence();
    } catch (const std::bad_alloc&) {
        mWidest = n;
    }
    try {
        // A fresh block each time: lists on other threads may still view the
        // last one, and a use count read is no fence. Where no key comes
        // back no pattern will view it.
        if (mWidest >= 2)
            mBranchOf = std::make_shared<std::vector<int>>(entries, entries + n);
    } catch (const std::exception&) {
        return false;
    }
    mChainAt = 0;
    // A short recording's steps stay in the nearest cache, where hopping
    // along the spans costs less than mending the chain; a recording where
    // no key comes back is never scanned.
    mChainLost = n < ChainFrom || mWidest < 2 || !mChains[0].resize(n);
    if (!mChainLost) {
        int* chain = mChains[0].data();
        for (int i = 0; i < n; ++i)
            chain[i] = i;
    }
    return true;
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
            std::vector<int>& seen = mLastSeen;
            seen.assign(static_cast<size_t>(static_cast<long long>(high) - low + 1), n);
            for (int i = n - 1; i >= 0; --i) {
                int& later = seen[static_cast<size_t>(steps[i].mBranch - low)];
                next[i] = later;
                later = i;
            }
        } else {
            // Few keys spread over many indices: open addressing over at
            // least twice the steps, kept for the next recording.
            size_t capacity = 16;
            while (capacity < 2 * static_cast<size_t>(n))
                capacity *= 2;
            std::vector<Seen>& seen = mSeenAt;
            seen.assign(capacity, Seen{0, -1});
            const size_t mask = capacity - 1;
            for (int i = n - 1; i >= 0; --i) {
                const int branch = steps[i].mBranch;
                size_t at = (static_cast<quint32>(branch) * 0x9e3779b1u) & mask;
                while (seen[at].mPosition >= 0 && seen[at].mBranch != branch)
                    at = (at + 1) & mask;
                next[i] = seen[at].mPosition >= 0 ? seen[at].mPosition : n;
                seen[at] = Seen{branch, i};
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int CycleBuilderIterative::widestRecurrence() const
{
    // The chains of mNextSame part the positions: each is walked once, from
    // the position no other one leads to.
    const int n = mSteps.count();
    const int* next = mNextSame.data();
    std::vector<char>& reached = mIsNext;
    reached.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        if (next[i] < n)
            reached[static_cast<size_t>(next[i])] = 1;
    }
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        if (reached[static_cast<size_t>(i)] || next[i] >= n)
            continue;
        int last = i;
        while (next[last] < n)
            last = next[last];
        widest = std::max(widest, last - i);
    }
    return widest;
}

void CycleBuilderIterative::run()
{
    const int n = mSteps.count();
    int limit = n >= 40 ? n / 8 : 5;
    // A cycle begins and ends at one branch: no distance wider than any
    // branch's recurrence can find one, so a recording of keys that never
    // come back is not scanned distance after distance to the budget.
    limit = std::min(limit, mWidest + 1);
    mTimer.start();
    mReached = 0;
    mBudgetSpent = false;
    for (int d = 2; d < limit; ++d) {
        // A wide scan may visit fewer positions than a scan's own checks
        // count, and thousands of them may follow one another.
        if (!scan(d) || (mCancel && mCancel->load(std::memory_order_relaxed))) {
            mBudgetSpent = !(mCancel && mCancel->load(std::memory_order_relaxed));
            break;
        }
        mReached = d;
        if (d + 1 < limit && mTimer.elapsed() > mBudgetMs) {
            mBudgetSpent = true;
            break;
        }
    }
    mTimer.invalidate();
}

bool CycleBuilderIterative::mustStop() const
{
    if (mCancel && mCancel->load(std::memory_order_relaxed))
        return true;
    return mTimer.isValid() && mTimer.elapsed() > static_cast<qint64>(std::max(mBudgetMs, 0)) + HardStopMs;
}

// How many positions a scan visits between two looks at the clock: a
// position costs at most a walk over the distance, so even long ones are
// seen within a few milliseconds.
constexpr int CheckEvery = 1024;

bool CycleBuilderIterative::scan(int distance)
{
    if (mChainLost)
        return scanSpans(distance);
    const int n = mSteps.count();
    Step* steps = mSteps.data();
    const RecycleArray<int>& chain = mChains[mChainAt];
    const int* at = chain.data();
    const int m = chain.count();
    mChanged.resize(0);
    // Each position is visited once and its span set after it was read, so
    // the chain made from the spans before the scan is the scan's road.
    for (int i = 0; i < m; ++i) {
        const int first = at[i];
        const int last = first + distance;
        if (last >= n)
            break;
        if ((i & (CheckEvery - 1)) == CheckEvery - 1 && mustStop()) {
            // The spans set so far stay; the chain is made again from them.
            if (!mChainLost && mChanged.count() > 0)
                rebuildChain();
            return false;
        }
        if (mayBeCycle(steps, first, last) && isCycleAfterTest(first, last)) {
            record(first, last);
            if (steps[first].mSpan != distance) {
                steps[first].mSpan = distance;
                if (!mChanged.add(i))
                    mChainLost = true;
            }
        }
    }
    if (!mChainLost && mChanged.count() > 0)
        rebuildChain();
    return true;
}

// The plain walk along the spans, for when the chain could not be kept.
bool CycleBuilderIterative::scanSpans(int distance)
{
    const int n = mSteps.count();
    Step* steps = mSteps.data();
    int first = 0;
    int last = distance;
    for (int visited = 1; last < n; ++visited) {
        if ((visited & (CheckEvery - 1)) == 0 && mustStop())
            return false;
        const int span = steps[first].mSpan;
        if (mayBeCycle(steps, first, last) && isCycleAfterTest(first, last)) {
            record(first, last);
            steps[first].mSpan = distance;
        }
        first += span;
        last += span;
    }
    return true;
}

// The chain along the new spans: the old one up to each position whose span
// changed, then the spans followed from there until they meet the old chain
// again.
void CycleBuilderIterative::rebuildChain()
{
    const int n = mSteps.count();
    const Step* steps = mSteps.data();
    const RecycleArray<int>& old = mChains[mChainAt];
    RecycleArray<int>& out = mChains[1 - mChainAt];
    const int* c = old.data();
    const int m = old.count();
    out.resize(0);
    if (!out.resize(m)) {
        mChainLost = true;
        return;
    }
    int size = 0;
    // Room for `more` entries beyond size.
    const auto room = [&](int more) {
        if (static_cast<long long>(size) + more <= out.count())
            return true;
        const long long wanted = static_cast<long long>(size) + more + out.count() / 2 + 16;
        return wanted <= 0x7fffffff && out.resize(static_cast<int>(wanted));
    };
    const auto copy = [&](int begin, int end) {
        if (end <= begin)
            return true;
        if (!room(end - begin))
            return false;
        std::memcpy(out.data() + size, c + begin, sizeof(int) * static_cast<size_t>(end - begin));
        size += end - begin;
        return true;
    };
    int from = 0; // next index of the old chain still to copy
    const int* changed = mChanged.data();
    for (int k = 0; k < mChanged.count(); ++k) {
        const int j = changed[k];
        if (j < from)
            continue; // jumped over by an earlier change
        if (!copy(from, j + 1)) {
            mChainLost = true;
            return;
        }
        int x = c[j] + steps[c[j]].mSpan;
        from = static_cast<int>(std::lower_bound(c + j + 1, c + m, x) - c);
        while (x < n && (from == m || c[from] != x)) {
            if (!room(1)) {
                mChainLost = true;
                return;
            }
            out.data()[size++] = x;
            x += steps[x].mSpan;
            from = static_cast<int>(std::lower_bound(c + from, c + m, x) - c);
        }
        if (x >= n)
            from = m;
    }
    if (!copy(from, m)) {
        mChainLost = true;
        return;
    }
    out.resize(size);
    mChainAt = 1 - mChainAt;
}

bool CycleBuilderIterative::isCycle(int first, int last) const
{
    return mayBeCycle(mSteps.data(), first, last) && isCycleAfterTest(first, last);
}

inline bool CycleBuilderIterative::isCycleAfterTest(int first, int last) const
{
    const Step* steps = mSteps.data();
    const int b = steps[first].mBranch;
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
    Branch* branch = mNest && mBranchOf ? mNest->branch(steps[first].mBranch) : nullptr;
    if (!branch || branch->mGesture == GestureMenu)
        return;
    const int length = last - first + 1;
    if (length < 2)
        return;
    // The pattern views its steps in the recording's run of branches.
    branch->mPatterns.collect(StepSpan(mBranchOf->data() + first, length), 0, mBranchOf);
}

} // namespace domain
