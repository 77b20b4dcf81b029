#include "discovery/matcher.h"

#include "domain/workpool.h"

#include <algorithm>
#include <array>

namespace discovery {

namespace {

// Anchors aligned one after another by one thread; a fixed size, so that
// the matches do not depend on the thread count.
constexpr size_t AnchorChunk = 1024;

// Per key of a pattern, the bits of its places: a small open hash table,
// since slots run into the millions.
class PlaceMasks
{
public:
    explicit PlaceMasks(const std::vector<int>& pattern)
    {
        mKeys.fill(-1);
        mMasks.fill(0);
        for (size_t i = 0; i < pattern.size() && i < 64; ++i)
            mMasks[slotOf(pattern[i], true)] |= quint64(1) << i;
    }
    quint64 maskOf(int key) const { return mMasks[slotOf(key, false)]; }

private:
    size_t slotOf(int key, bool insert) const
    {
        size_t at = (quint32(key) * 2654435761u) & (Size - 1);
        while (mKeys[at] != key && mKeys[at] != -1)
            at = (at + 1) & (Size - 1);
        if (insert)
            const_cast<PlaceMasks*>(this)->mKeys[at] = key;
        return at;
    }
    static constexpr size_t Size = 256;
    std::array<int, Size> mKeys;
    std::array<quint64, Size> mMasks;
};

class Aligner
{
public:
    Aligner(const FreeText& free, const std::vector<int>& pattern, const Looseness& looseness)
        : mFree(free)
        , mPattern(pattern)
        , mLooseness(looseness)
        , mLength(static_cast<int>(pattern.size()))
        , mEdits(looseness.editsFor(mLength))
        , mInserts(looseness.insertsFor(mLength))
        , mMasks(pattern)
    {
    }

    // The least unit-cost edit distance of the whole pattern to a stretch of
    // the window ending at or after from, bit-parallel (Myers, 1999). A
    // match the weighted alignment would take is within edits + inserts of
    // it, so a larger one needs no alignment.
    int leastDistance(int from) const
    {
        const quint64 all = mLength >= 64 ? ~quint64(0) : (quint64(1) << mLength) - 1;
        const quint64 high = quint64(1) << (mLength - 1);
        quint64 vp = all;
        quint64 vn = 0;
        int score = mLength;
        int least = mLength;
        const int width = static_cast<int>(mWindow.size());
        for (int j = 0; j < width; ++j) {
            const quint64 eq = mWindow[size_t(j)];
            const quint64 xv = eq | vn;
            const quint64 xh = ((((eq & vp) + vp) & all) ^ vp) | eq;
            quint64 hp = vn | (~(xh | vp) & all);
            quint64 hn = vp & xh;
            if (hp & high)
                ++score;
            else if (hn & high)
                --score;
            hp = (hp << 1) & all;
            hn = (hn << 1) & all;
            vp = hn | (~(xv | hp) & all);
            vn = hp & xv;
            if (j >= from)
                least = std::min(least, score);
        }
        return least;
    }

    // The best occurrence holding the anchor at free index a, the key at
    // pattern places first..last; false when none is close enough.
    // Its steps are left in steps().
    bool align(qint32 a, int first, int last, Match& match)
    {
        const qint32 session = mFree.mSession[size_t(a)];
        // Steps left out only bring the ends nearer; unrelated events push
        // them out.
        const qint32 low = std::max(mFree.mSessionLow[size_t(session)], a - last - mInserts);
        const qint32 high
            = std::min(mFree.mSessionHigh[size_t(session)], a + (mLength - 1 - first) + mInserts);
        const int width = high - low + 1;
        const int present = fillWindow(low, width);
        // Too few of the pattern's keys near the anchor: no occurrence.
        if (mLength <= 64 && (present < mLength - mEdits || leastDistance(a - low) > mEdits + mInserts))
            return false;
        fillCells(low, width);
        int bestJ = -1;
        for (int j = a - low + 1; j <= width; ++j) {
            // The later of equals: a last step swapped for another key stays in.
            if (bestJ < 0 || cell(mLength, j) <= cell(mLength, bestJ))
                bestJ = j;
        }
        if (bestJ < 0)
            return false;
        int matches = 0;
        int edits = 0;
        traceBack(low, bestJ, &matches, &edits);
        if (mSteps.empty())
            return false;
        match.mStart = mSteps.front();
        match.mEnd = mSteps.back();
        match.mSteps = static_cast<qint32>(mSteps.size());
        const int inserts = (match.mEnd - match.mStart + 1) - match.mSteps;
        if (edits > mEdits || inserts > mInserts || matches < mLength - mEdits || matches < 2)
            return false;
        if (match.mStart > a || match.mEnd < a)
            return false;
        match.mCost = cell(mLength, bestJ);
        return true;
    }
    const PageVector<qint32>& steps() const { return mSteps; }

private:
    // Per event of the window from low, the pattern places of its key; the
    // number of events that hold one.
    int fillWindow(qint32 low, int width)
    {
        mWindow.resize(size_t(width));
        int present = 0;
        for (int j = 0; j < width; ++j) {
            const quint64 mask = mMasks.maskOf(mFree.mKey[size_t(low + j)]);
            mWindow[size_t(j)] = mask;
            present += mask != 0;
        }
        return present;
    }

    int& cell(int i, int j) { return mCells[size_t(i) * size_t(mColumns) + size_t(j)]; }

    // Whether pattern place i holds the key of window event j, both from 1.
    bool same(qint32 low, int i, int j) const
    {
        // Beyond the 64 places a mask holds, the keys themselves.
        return i <= 64 ? ((mWindow[size_t(j - 1)] >> (i - 1)) & 1) != 0
                       : mFree.mKey[size_t(low + j - 1)] == mPattern[size_t(i - 1)];
    }

    // The least weighted cost of each pattern prefix against the window up
    // to each event.
    void fillCells(qint32 low, int width)
    {
        mColumns = width + 1;
        mCells.resize(size_t(mLength + 1) * size_t(mColumns));
        std::fill(mCells.begin(), mCells.begin() + mColumns, 0);
        const int editCost = mLooseness.mEditCost;
        const int insertCost = mLooseness.mInsertCost;
        for (int i = 1; i <= mLength; ++i) {
            int* row = &cell(i, 0);
            const int* above = &cell(i - 1, 0);
            // Diagonal and skip first, free of the row's own order; then
            // the insertions, a running minimum along the row.
            row[0] = i * editCost;
            if (i <= 64) {
                const int shift = i - 1;
                for (int j = 1; j <= width; ++j) {
                    const int miss = int(~(mWindow[size_t(j - 1)] >> shift) & 1) * editCost;
                    row[j] = std::min(above[j - 1] + miss, above[j] + editCost);
                }
            } else {
                for (int j = 1; j <= width; ++j)
                    row[j] = std::min(above[j - 1] + (same(low, i, j) ? 0 : editCost), above[j] + editCost);
            }
            for (int j = 1; j <= width; ++j)
                row[j] = std::min(row[j], row[j - 1] + insertCost);
        }
    }

    // From the cheapest end at window event bestJ back to the pattern's
    // start: the matched events into mSteps in order, with the matches and
    // edits counted.
    void traceBack(qint32 low, int bestJ, int* matches, int* edits)
    {
        const int editCost = mLooseness.mEditCost;
        mSteps.clear();
        int i = mLength;
        int j = bestJ;
        while (i > 0) {
            const int here = cell(i, j);
            if (j > 0) {
                const bool hit = same(low, i, j);
                if (here == cell(i - 1, j - 1) + (hit ? 0 : editCost)) {
                    mSteps.push_back(low + j - 1);
                    *matches += hit;
                    *edits += !hit;
                    --i;
                    --j;
                    continue;
                }
            }
            if (here == cell(i - 1, j) + editCost) {
                ++*edits;
                --i;
                continue;
            }
            --j;
        }
        std::reverse(mSteps.begin(), mSteps.end());
    }

    const FreeText& mFree;
    const std::vector<int>& mPattern;
    const Looseness mLooseness;
    const int mLength;
    const int mEdits;
    const int mInserts;
    const PlaceMasks mMasks;
    PageVector<quint64> mWindow;
    PageVector<int> mCells;
    int mColumns = 0;
    PageVector<qint32> mSteps;
};

} // namespace

namespace {

struct Anchor
{
    qint32 mAt;
    qint16 mFirst; // the key's first and last place in the pattern
    qint16 mLast;
};

// Where to align a pattern: the places of its two rarest keys, in the order
// of the text. An occurrence that left both out is not found.
PageVector<Anchor> anchorsOf(const FreeText& free, const std::vector<int>& pattern)
{
    const int length = static_cast<int>(pattern.size());
    std::vector<int> keys(pattern.begin(), pattern.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [&](int key) { return key < 0 || key >= free.keyCount(); }),
        keys.end());
    std::sort(keys.begin(), keys.end(), [&](int a, int b) {
        const qint32 ca = free.countOf(a);
        const qint32 cb = free.countOf(b);
        return ca != cb ? ca < cb : a < b;
    });
    if (keys.size() > 2)
        keys.resize(2);
    PageVector<Anchor> anchors;
    size_t total = 0;
    for (const int key : keys)
        total += size_t(free.countOf(key));
    anchors.reserve(total);
    Anchor of[2] = {};
    for (size_t n = 0; n < keys.size(); ++n) {
        int first = length;
        int last = -1;
        for (int i = 0; i < length; ++i) {
            if (pattern[size_t(i)] == keys[n]) {
                first = std::min(first, i);
                last = i;
            }
        }
        of[n] = Anchor{0, qint16(first), qint16(last)};
    }
    if (keys.empty())
        return anchors;
    const int a = keys[0];
    const int b = keys.size() > 1 ? keys[1] : keys[0];
    const qint32* key = free.mKey.data();
    for (qint32 i = 0; i < free.size(); ++i) {
        if (key[i] == a || key[i] == b) {
            Anchor anchor = of[key[i] == a ? 0 : 1];
            anchor.mAt = i;
            anchors.push_back(anchor);
        }
    }
    return anchors;
}

// The closest first; where occurrences overlap, the closer one stays. The
// survivors in the order of the text.
Matches resolve(Matches& all, qint32 size)
{
    Matches result;
    if (all.empty())
        return result;
    PageVector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const PageVector<Match>& list = all.mList;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (list[a].mCost != list[b].mCost)
            return list[a].mCost < list[b].mCost;
        return list[a].mStart != list[b].mStart ? list[a].mStart < list[b].mStart
                                                : list[a].mEnd < list[b].mEnd;
    });
    PageVector<quint64> taken((size_t(size) + 63) / 64, 0);
    const auto isTaken = [&](qint32 p) { return (taken[size_t(p) >> 6] >> (p & 63)) & 1; };
    PageVector<char> kept(all.size(), 0);
    size_t steps = 0;
    for (const size_t i : order) {
        const Match& match = list[i];
        bool clear = true;
        for (qint32 p = match.mStart; p <= match.mEnd && clear; ++p)
            clear = !isTaken(p);
        if (!clear)
            continue;
        for (qint32 p = match.mStart; p <= match.mEnd; ++p)
            taken[size_t(p) >> 6] |= quint64(1) << (p & 63);
        kept[i] = 1;
        steps += size_t(match.mSteps);
    }
    // Found chunk after chunk, each in the order of the text.
    order.clear();
    for (size_t i = 0; i < all.size(); ++i) {
        if (kept[i])
            order.push_back(i);
    }
    std::sort(
        order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].mStart < list[b].mStart; });
    result.mList.reserve(order.size());
    result.mAligned.reserve(steps);
    for (const size_t i : order) {
        Match match = list[i];
        const qint32* from = all.stepsOf(match);
        match.mFirst = static_cast<qint32>(result.mAligned.size());
        result.mAligned.insert(result.mAligned.end(), from, from + match.mSteps);
        result.mList.push_back(match);
    }
    return result;
}

} // namespace

std::vector<Matches> findMatchesOfEach(const FreeText& free, const std::vector<std::vector<int>>& patterns,
    const Looseness& looseness, int threads, const std::atomic<bool>* cancel)
{
    std::vector<Matches> result(patterns.size());
    if (free.size() == 0)
        return result;
    std::vector<PageVector<Anchor>> anchors(patterns.size());
    domain::parallelFor(int(patterns.size()), threads, [&](int p) {
        if (!patterns[size_t(p)].empty())
            anchors[size_t(p)] = anchorsOf(free, patterns[size_t(p)]);
    });
    // Every pattern's chunks in one fan-out, so that few patterns still
    // keep every thread busy.
    struct Chunk
    {
        size_t mPattern;
        size_t mFirst;
        size_t mEnd;
    };
    PageVector<Chunk> chunks;
    for (size_t p = 0; p < patterns.size(); ++p) {
        for (size_t k = 0; k < anchors[p].size(); k += AnchorChunk)
            chunks.push_back(Chunk{p, k, std::min(anchors[p].size(), k + AnchorChunk)});
    }
    std::vector<Matches> found(chunks.size());
    domain::parallelFor(int(chunks.size()), threads, [&](int c) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const Chunk& chunk = chunks[size_t(c)];
        Aligner aligner(free, patterns[chunk.mPattern], looseness);
        const PageVector<Anchor>& places = anchors[chunk.mPattern];
        Matches& into = found[size_t(c)];
        qint32 covered = -1;
        Match match;
        for (size_t k = chunk.mFirst; k < chunk.mEnd; ++k) {
            const Anchor& anchor = places[k];
            // The other rare key of an occurrence already found.
            if (anchor.mAt <= covered)
                continue;
            if (aligner.align(anchor.mAt, anchor.mFirst, anchor.mLast, match)) {
                covered = match.mEnd;
                match.mFirst = static_cast<qint32>(into.mAligned.size());
                into.mAligned.insert(into.mAligned.end(), aligner.steps().begin(), aligner.steps().end());
                into.mList.push_back(match);
            }
        }
    });
    anchors.clear();
    // Each pattern's chunks in one list, each kept apart only by offsets.
    std::vector<Matches> all(patterns.size());
    for (size_t c = 0; c < chunks.size(); ++c) {
        Matches& into = all[chunks[c].mPattern];
        const qint32 offset = static_cast<qint32>(into.mAligned.size());
        into.mAligned.insert(into.mAligned.end(), found[c].mAligned.begin(), found[c].mAligned.end());
        for (Match match : found[c].mList) {
            match.mFirst += offset;
            into.mList.push_back(match);
        }
        found[c] = Matches();
    }
    found.clear();
    domain::parallelFor(int(patterns.size()), threads, [&](int p) {
        result[size_t(p)] = resolve(all[size_t(p)], free.size());
        all[size_t(p)] = Matches();
    });
    return result;
}

Matches findMatches(const FreeText& free, const std::vector<int>& pattern, const Looseness& looseness,
    int threads, const std::atomic<bool>* cancel)
{
    std::vector<Matches> one = findMatchesOfEach(free, {pattern}, looseness, threads, cancel);
    return std::move(one.front());
}

} // namespace discovery
