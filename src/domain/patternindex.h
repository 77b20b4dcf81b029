#pragma once

#include "domain/pattern.h"

#include <QtGlobal>

#include <vector>

namespace domain {

// Finds a pattern of a list by its steps without walking the list: open
// addressing over the list's positions. The hash of every position it covers
// is kept here, by position, so that a probe compares steps only on a
// matching hash, a grown table is refilled without hashing steps again, and
// another list can take the hashes over when it merges this one's patterns.
// It covers a front part of its list, which sync() extends; among equal
// patterns it finds the first, since positions go in in order.
class PatternIndex
{
public:
    using HashFunction = quint32 (*)(const int* steps, int count);

    static quint32 defaultHash(const int* steps, int count);

    explicit PatternIndex(HashFunction hash = defaultHash);
    ~PatternIndex();
    PatternIndex(const PatternIndex&) = delete;
    PatternIndex& operator=(const PatternIndex&) = delete;

    HashFunction hashFunction() const { return mHash; }
    quint32 hashOf(StepSpan steps) const { return mHash(steps.data(), steps.count()); }

    // Positions [0, covered()) are filed.
    int covered() const { return static_cast<int>(mHashes.size()); }
    quint32 hashAt(int position) const { return mHashes[static_cast<size_t>(position)]; }
    // Files patterns [covered(), count). Throws std::bad_alloc only when the
    // hashes themselves cannot grow; a table that cannot grow falls back to
    // walking the list.
    void sync(const Pattern* patterns, int count);
    // Files the pattern at position covered(), whose hash is known.
    void insert(quint32 hash);
    // The first covered position whose steps equal steps, -1 when none.
    int find(const Pattern* patterns, StepSpan steps, quint32 hash) const;
    // Fetches the slot a probe for hash starts at, for a caller that knows
    // its next lookups ahead.
    void prefetch(quint32 hash) const;

    // Covers nothing; a table of more than keptSlots goes, so that a list
    // reused for small loads does not clear a big one each time.
    void clear(quint32 keptSlots = 1024);
    // Covers nothing and gives every byte back.
    void release();

private:
    struct Slot
    {
        qint32 mPosition; // -1: empty
        quint32 mHash;
    };

    bool grow();
    void place(qint32 position, quint32 hash);

    HashFunction mHash;
    std::vector<quint32> mHashes;
    Slot* mSlots = nullptr;
    quint32 mMask = 0; // capacity - 1, the capacity a power of two
    bool mLinear = false; // the table could not grow: find walks the list
};

} // namespace domain
