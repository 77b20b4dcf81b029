#pragma once

// The sorts of the routines table: std::sort in pieces on the work pool,
// and a sort by key sequences that packs the first keys' ranks into one
// number. Every result is the one a plain std::sort by the same total order
// gives, at any thread count.

#include "domain/workpool.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace ui {
namespace routinesort {

struct Keyed
{
    qint64 mKey;
    int mRank; // place in the table's first order, for ties
};

// Below this many rows threads cost more than they save.
inline int threadsFor(size_t count)
{
    return count < 65536 ? 1 : std::min(domain::processorCount(), 8);
}

// Calls f(from, to) over [0, count) in pieces on the pool, when the count
// is worth it. The calls must write to nothing they share.
template <typename F> void inPieces(size_t count, const F& f)
{
    const int threads = threadsFor(count);
    const size_t pieces = static_cast<size_t>(threads);
    domain::parallelFor(threads, threads, [&](int k) {
        const size_t piece = static_cast<size_t>(k);
        f(count * piece / pieces, count * (piece + 1) / pieces);
    });
}

// std::sort in pieces on the pool, merged pairwise. less must be a total
// order, so that the result does not depend on the pieces.
template <typename It, typename Less> void sortInPieces(It begin, It end, const Less& less)
{
    const size_t count = static_cast<size_t>(end - begin);
    const int threads = threadsFor(count);
    if (threads == 1) {
        std::sort(begin, end, less);
        return;
    }
    const size_t pieces = static_cast<size_t>(threads);
    std::vector<It> cuts;
    for (size_t k = 0; k <= pieces; ++k)
        cuts.push_back(begin + static_cast<std::ptrdiff_t>(count * k / pieces));
    domain::parallelFor(threads, threads,
        [&](int k) { std::sort(cuts[static_cast<size_t>(k)], cuts[static_cast<size_t>(k) + 1], less); });
    for (size_t width = 1; width < pieces; width *= 2) {
        std::vector<size_t> firsts;
        for (size_t k = 0; k + width < pieces; k += 2 * width)
            firsts.push_back(k);
        domain::parallelFor(static_cast<int>(firsts.size()), threads, [&](int m) {
            const size_t k = firsts[static_cast<size_t>(m)];
            std::inplace_merge(cuts[k], cuts[k + width], cuts[std::min(k + 2 * width, pieces)], less);
        });
    }
}

// Highest first when descending, then by rank.
inline auto keyedLess(bool descending)
{
    return [descending](const Keyed& a, const Keyed& b) {
        if (a.mKey != b.mKey)
            return descending ? a.mKey > b.mKey : a.mKey < b.mKey;
        return a.mRank < b.mRank;
    };
}

// The first keys' ranks packed high to low, each one more than its rank so
// that a sequence that ends sorts before a longer one it begins.
struct Prefix
{
    int mBits = 1;
    int mSteps = 1;

    explicit Prefix(int keys)
    {
        while ((1 << mBits) <= keys)
            ++mBits;
        mSteps = 64 / mBits;
    }

    // The keys (slots) from the one at from on; keyRank names each slot's rank.
    qint64 of(const std::vector<int>& keys, int from, const std::vector<int>& keyRank) const
    {
        quint64 packed = 0;
        const int count = static_cast<int>(keys.size());
        for (int i = 0; i < mSteps; ++i) {
            packed <<= mBits;
            if (from + i < count)
                packed |= static_cast<quint64>(rankOf(keys[static_cast<size_t>(from + i)], keyRank) + 1);
        }
        // Flipped at the top bit, so that signed order is the packing's order.
        return static_cast<qint64>(packed ^ (quint64(1) << 63));
    }

    static int rankOf(int slot, const std::vector<int>& keyRank)
    {
        return slot >= 0 && slot < static_cast<int>(keyRank.size()) ? keyRank[static_cast<size_t>(slot)] : -1;
    }

    // The packing holds the sequence's end: its last key is empty.
    bool ended(qint64 key) const
    {
        const quint64 lastStep = (quint64(1) << mBits) - 1;
        return (static_cast<quint64>(key) & lastStep) == 0;
    }
};

// Sorts [begin, end) by the packed keys from the key at from on, then by
// rank; runs alike that far and not yet ended are packed again from their
// next keys and sorted among themselves. pack(rank, from) packs the
// sequence of the row at that rank.
template <typename Pack>
void sortSequences(const Prefix& prefix, std::vector<Keyed>::iterator begin, std::vector<Keyed>::iterator end,
    int from, bool descending, const Pack& pack)
{
    std::sort(begin, end, keyedLess(descending));
    for (auto run = begin; run != end;) {
        auto runEnd = run + 1;
        while (runEnd != end && runEnd->mKey == run->mKey)
            ++runEnd;
        if (runEnd - run > 1 && !prefix.ended(run->mKey)) {
            for (auto it = run; it != runEnd; ++it)
                it->mKey = pack(it->mRank, from + prefix.mSteps);
            sortSequences(prefix, run, runEnd, from + prefix.mSteps, descending, pack);
        }
        run = runEnd;
    }
}

// The same, the first packing sorted in pieces on the pool and its runs
// then sorted further there, each piece taking whole runs.
template <typename Pack>
void sortSequencesInPieces(const Prefix& prefix, std::vector<Keyed>& keyed, bool descending, const Pack& pack)
{
    sortInPieces(keyed.begin(), keyed.end(), keyedLess(descending));
    const size_t count = keyed.size();
    const int threads = threadsFor(count);
    const size_t pieces = 4 * static_cast<size_t>(threads);
    std::vector<std::vector<Keyed>::iterator> cuts{keyed.begin()};
    for (size_t k = 1; k < pieces; ++k) {
        auto cut = keyed.begin() + static_cast<std::ptrdiff_t>(count * k / pieces);
        if (cut <= cuts.back())
            continue;
        while (cut != keyed.end() && cut->mKey == (cut - 1)->mKey)
            ++cut;
        if (cut != keyed.end())
            cuts.push_back(cut);
    }
    cuts.push_back(keyed.end());
    // Each piece is sorted already; sorting it again only settles its runs.
    domain::parallelFor(static_cast<int>(cuts.size()) - 1, threads, [&](int k) {
        sortSequences(
            prefix, cuts[static_cast<size_t>(k)], cuts[static_cast<size_t>(k) + 1], 0, descending, pack);
    });
}

} // namespace routinesort
} // namespace ui
