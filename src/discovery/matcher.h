#pragma once

#include "discovery/eventtext.h"

#include <atomic>
#include <vector>

namespace discovery {

// How loosely an occurrence may perform its routine. Steps swapped for
// other keys and steps left out are edits; unrelated events between its
// steps are insertions, cheaper than edits.
struct Looseness
{
    int mEditCost;
    int mInsertCost;
    double mEdits; // at most this share of the routine's length
    double mInserts;

    int editsFor(int length) const { return static_cast<int>(mEdits * length); }
    int insertsFor(int length) const { return static_cast<int>(mInserts * length + 0.999); }
};

// The first pass: a few unrelated events inside an occurrence.
constexpr Looseness Strict{4, 2, 0.4, 0.4};
// The second: up to twice as many unrelated events as the routine is long,
// and cheaper, so that an instance interleaved with another's is found too.
constexpr Looseness Loose{4, 1, 0.3, 2.0};

struct Match
{
    qint32 mStart; // free indices, inclusive
    qint32 mEnd;
    int mCost;
    qint32 mFirst; // where its steps start in Matches::mAligned
    qint32 mSteps;
};

// Occurrences in the order of the text, and the free indices that perform
// their steps, one after another: two allocations however many there are.
struct Matches
{
    PageVector<Match> mList;
    PageVector<qint32> mAligned;

    size_t size() const { return mList.size(); }
    bool empty() const { return mList.empty(); }
    const qint32* stepsOf(const Match& match) const { return mAligned.data() + match.mFirst; }
};

// The occurrences of pattern in free, none overlapping another. Only the
// places near the pattern's two rarest keys are aligned, each by a
// semi-global edit distance.
Matches findMatches(const FreeText& free, const std::vector<int>& pattern, const Looseness& looseness,
    int threads, const std::atomic<bool>* cancel);

// The same for several patterns at once, each found as alone.
std::vector<Matches> findMatchesOfEach(const FreeText& free, const std::vector<std::vector<int>>& patterns,
    const Looseness& looseness, int threads, const std::atomic<bool>* cancel);

} // namespace discovery
