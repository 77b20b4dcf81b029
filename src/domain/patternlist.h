#pragma once

#include "domain/pattern.h"
#include "domain/patternindex.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

namespace domain {

// Two consecutive steps of a pattern that name different branches, with
// how many times the patterns of a list pass from the one to the other.
struct StepPair
{
    int mFrom;
    int mTo;
    int mPassages;
};

// The patterns of one branch, in the order in which each was first added,
// with the weight and rank they make kept as they change.
//
// A pattern views its steps where they lie: in a block the list shares with
// whoever made it (most often the recording the cycle was found in), or in
// storage of the list's own when it was given loose steps. The list keeps
// every block its patterns view alive, so copying and merging lists never
// copies steps, and memory follows events and patterns, not the steps that
// patterns span.
//
// An index over the steps (PatternIndex) lets collect() find an equal
// pattern without walking the list. It is brought up to date lazily, so a
// list that is only copied and read (the window's nest) never builds one.
class PatternList
{
public:
    using HashFunction = PatternIndex::HashFunction;

    // hash files the patterns in the index; a test may give one that
    // collides.
    explicit PatternList(HashFunction hash = PatternIndex::defaultHash);
    ~PatternList();
    PatternList(const PatternList&) = delete;
    PatternList& operator=(const PatternList&) = delete;
    void swap(PatternList& other) noexcept;

    int count() const { return mStorage ? static_cast<int>(mStorage->mPatterns.size()) : 0; }
    bool isEmpty() const { return count() == 0; }
    const Pattern& at(int index) const { return mStorage->mPatterns[static_cast<size_t>(index)]; }
    const Pattern* begin() const { return mStorage ? mStorage->mPatterns.data() : nullptr; }
    const Pattern* end() const { return begin() + count(); }

    HashFunction hashFunction() const
    {
        return mStorage ? mStorage->mIndex.hashFunction() : PatternIndex::defaultHash;
    }
    quint32 hashOf(StepSpan steps) const { return hashFunction()(steps.data(), steps.count()); }

    // Sum of (mCount + 1) over the patterns.
    int weight() const { return mStorage ? mStorage->mWeight : 0; }
    // Largest mCount among the patterns, 0 without patterns.
    int rank() const { return mStorage ? mStorage->mRank : 0; }

    // Counts one more sighting of the first pattern with these steps, or
    // appends a pattern of them with count. The steps lie in block, or, when
    // block is null, are copied into the list. False only when appending
    // failed.
    bool collect(StepSpan steps, int count = 0, const StepBlock& block = StepBlock());
    // The same with the hash of the steps known (hashOf).
    bool collect(StepSpan steps, int count, const StepBlock& block, quint32 hash);
    // Appends without looking for an equal pattern. False when it failed.
    bool append(StepSpan steps, int count = 0, const StepBlock& block = StepBlock());

    // Position of the first pattern with these steps, -1 when none.
    int indexOf(StepSpan steps) const;
    int indexOf(StepSpan steps, quint32 hash) const;

    // Collects every pattern of other, in its order: an equal one counts one
    // more sighting whatever other's count, a new one comes with its count.
    // False when it stopped short: memory ran out, or cancel turned true
    // (looked at every few thousand patterns).
    bool merge(const PatternList& other, const std::atomic<bool>* cancel = nullptr);
    // The same patterns and counts as other. False when not all could be
    // copied; what was copied stays.
    bool assign(const PatternList& other);
    void clear();
    // clear(), for a list to be used again soon: what it holds for a few
    // patterns stays, more goes back.
    void recycle();
    // clear(), and every byte the list holds goes back.
    void release();

    // Counts the distinct step pairs of the patterns, in the order the
    // patterns (and their steps) meet them, so that a view can draw the
    // segments without walking every step. A list that changes after it
    // has them no longer does; a sighting changes no pair.
    // keyCount bounds the branch indices of the steps.
    // Stops, without pairs, soon after cancel turns true.
    void countStepPairs(int keyCount, const std::atomic<bool>* cancel = nullptr);
    bool hasStepPairs() const { return mStorage && mStorage->mPairsFor == count(); }
    const std::vector<StepPair>& stepPairs() const { return mStorage->mPairs; }
    // The same pairs, in the same order, of the patterns whose count is at
    // least leastCount, into out. Patterns that view one block share their
    // steps, so the time follows the positions they cover and the number of
    // patterns, never the sum of their lengths.
    // False, with out empty, when cancel turned true meanwhile.
    bool stepPairsOf(int keyCount, qint64 leastCount, std::vector<StepPair>& out,
        const std::atomic<bool>* cancel = nullptr) const;

private:
    // What a list needs only once it holds patterns (or a hash of its
    // own), the patterns too, apart so that the millions of branches without
    // patterns stay small: a pointer each.
    struct Storage
    {
        explicit Storage(HashFunction hash)
            : mIndex(hash)
        {
        }
        std::vector<Pattern> mPatterns;
        std::vector<StepBlock> mBlocks;
        std::shared_ptr<std::vector<int>> mOwn; // loose steps copied in
        PatternIndex mIndex;
        std::vector<StepPair> mPairs;
        int mPairsFor = -1; // the pattern count the pairs were counted for
        int mWeight = 0;
        int mRank = 0;
    };

    Storage& storage();
    // clear(), the index keeping a table of up to keptSlots.
    void clear(quint32 keptSlots);
    void keep(const StepBlock& block);
    StepSpan copySteps(StepSpan steps);
    void sync() const;
    void add(const Pattern& pattern);
    void sighted(int index);

    mutable std::unique_ptr<Storage> mStorage;
};

} // namespace domain
