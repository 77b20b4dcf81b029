/*
 * Counts how often the patterns of a log's leaves pass from one curve ordinal to another, and
 * marks which leaves have a finite place. gatherSegments() picks out the leaves with patterns in
 * parallel, then adds their step pairs one after another to a SegmentCounts. That class lists the
 * segments in the order they were first added and finds them again through a table from ordinal
 * pair to list position, dense or hashed depending on the ordinal count. clear() sets that count
 * and has to come before add().
 */
#include "model/segmentcounts.h"

#include "domain/branch.h"
#include "domain/patternlist.h"
#include "domain/workpool.h"
#include "model/leaf.h"

#include <algorithm>

#include <limits>

namespace ui {

namespace {

// Above this many ordinals the dense segment table would pass 4 MB.
constexpr int DenseOrdinalLimit = 1024;

} // namespace

void drawnLeaves(const LeafList& leaves, std::vector<char>& drawn)
{
    const int count = leaves.indexedCount();
    drawn.resize(static_cast<size_t>(count));
    const int parts = (count + LeafList::WalkPart - 1) / LeafList::WalkPart;
    // The threads write neighbouring entries without a lock, which works because each char is its
    // own memory location; the packed bits of a std::vector<bool> would not be.
    domain::parallelFor(parts, domain::processorCount(), [&](int part) {
        const int end = std::min(count, (part + 1) * LeafList::WalkPart);
        for (int ordinal = part * LeafList::WalkPart; ordinal < end; ++ordinal)
            drawn[static_cast<size_t>(ordinal)] = isFinitePoint(leaves.indexedLeaf(ordinal)->mLoc);
    });
}

void gatherSegments(const LeafList& leaves, qint64 seenAtLeast, SegmentCounts& segments)
{
    segments.clear(leaves.indexedCount());
    // Over a million keys few have patterns: asking each branch is most of
    // the walk, so the asking is shared out and the rest goes in order.
    std::vector<std::vector<const Leaf*>> withPatterns(
        static_cast<size_t>(leaves.count() / LeafList::WalkPart + 1));
    // Each part fills its own list. They are read back by part number, so the order does not hang
    // on which part finished first.
    leaves.forEachLeafInParts(LeafList::WalkPart, [&withPatterns](int part, const Leaf& leaf) {
        if (leaf.mBranch && leaf.mBranch->hasPatterns())
            withPatterns[static_cast<size_t>(part)].push_back(&leaf);
    });
    std::vector<domain::StepPair> counted;
    for (const std::vector<const Leaf*>& part : withPatterns) {
        for (const Leaf* leaf : part) {
            const domain::Branch* branch = leaf->mBranch;
            const domain::PatternList& patterns = branch->patterns();
            const bool all = seenAtLeast <= 1;
            // Pairs the list already has serve when there is no threshold; otherwise they are
            // worked out into counted, a threshold of 5 going in as 4.
            if (!all || !patterns.hasStepPairs())
                patterns.stepPairsOf(leaves.indexedCount(),
                    all ? std::numeric_limits<qint64>::min() : seenAtLeast - 1, counted);
            for (const domain::StepPair& pair :
                all&& patterns.hasStepPairs() ? patterns.stepPairs() : counted) {
                const int from = curveOrdinalOf(leaves, pair.mFrom);
                const int to = curveOrdinalOf(leaves, pair.mTo);
                // A pair with an end that has no ordinal is dropped, which also keeps negative
                // indexes out of add().
                if (from >= 0 && to >= 0)
                    segments.add(from, to, pair.mPassages);
            }
        }
    }
}

void SegmentCounts::clear(int ordinalCount)
{
    mOrdinalCount = ordinalCount;
    mSegments.clear();
    mSparse.clear();
    // At the limit, 1024 x 1024 entries of 4 bytes make 4 MB. An entry of -1 means no segment yet.
    if (ordinalCount <= DenseOrdinalLimit)
        mDense.assign(static_cast<size_t>(ordinalCount) * static_cast<size_t>(ordinalCount), -1);
    else
        mDense.clear();
}

int SegmentCounts::add(int from, int to, int passages)
{
    int* entry = nullptr;
    // An empty dense table is the sign for the hashed one. Both ordinals must be within the count
    // given to clear(), as nothing here checks them; with 10 ordinals, 2 to 3 is entry 23.
    if (!mDense.empty()) {
        entry = &mDense[static_cast<size_t>(from) * static_cast<size_t>(mOrdinalCount)
            + static_cast<size_t>(to)];
    } else {
        // The start takes the high half and the end the low half, so the two directions of a pair
        // stay separate segments.
        const quint64 key
            = (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
        auto it = mSparse.find(key);
        if (it == mSparse.end())
            it = mSparse.insert(key, -1);
        entry = &it.value();
    }
    // The entry keeps a position and not a pointer, since mSegments may move as it grows.
    if (*entry < 0) {
        *entry = static_cast<int>(mSegments.size());
        mSegments.push_back(Segment{from, to, 0});
    }
    mSegments[static_cast<size_t>(*entry)].mCount += passages;
    return *entry;
}

int SegmentCounts::find(int from, int to) const
{
    // Without the upper bound a dense lookup could land in the next row: with 10 ordinals, 2 to 10
    // would read entry 30, which belongs to 3 to 0.
    if (from < 0 || to < 0 || from >= mOrdinalCount || to >= mOrdinalCount)
        return -1;
    if (!mDense.empty())
        return mDense[static_cast<size_t>(from) * static_cast<size_t>(mOrdinalCount)
            + static_cast<size_t>(to)];
    const quint64 key = (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
    return mSparse.value(key, -1);
}

} // namespace ui
