#include "discovery/matcher.h"

#include "discovery/parallel.h"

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
    // the text ending in [from, to], bit-parallel (Myers, 1999). A match the
    // weighted alignment would take is within edits + inserts of it, so a
    // larger one needs no alignment.
    int leastDistance(qint32 low, qint32 from, qint32 to) const
    {
        const quint64 all = mLength >= 64 ? ~quint64(0) : (quint64(1) << mLength) - 1;
        const quint64 high = quint64(1) << (mLength - 1);
        quint64 vp = all;
        quint64 vn = 0;
        int score = mLength;
        int least = mLength;
        for (qint32 j = low; j <= to; ++j) {
            const quint64 eq = mMasks.maskOf(mFree.mKey[size_t(j)]);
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
    bool align(qint32 a, int first, int last, Match& match)
    {
        const qint32 session = mFree.mSession[size_t(a)];
        // Steps left out only bring the ends nearer; unrelated events push
        // them out.
        const qint32 low = std::max(mFree.mSessionLow[size_t(session)], a - last - mInserts);
        const qint32 high
            = std::min(mFree.mSessionHigh[size_t(session)], a + (mLength - 1 - first) + mInserts);
        // Too few of the pattern's keys near the anchor: no occurrence.
        if (mLength <= 64) {
            int present = 0;
            for (qint32 p = low; p <= high; ++p)
                present += mMasks.maskOf(mFree.mKey[size_t(p)]) != 0;
            if (present < mLength - mEdits || leastDistance(low, a, high) > mEdits + mInserts)
                return false;
        }
        const int width = high - low + 1;
        const int columns = width + 1;
        mCells.assign(size_t(mLength + 1) * size_t(columns), 0);
        const int editCost = mLooseness.mEditCost;
        const int insertCost = mLooseness.mInsertCost;
        auto cell = [&](int i, int j) -> int& { return mCells[size_t(i) * size_t(columns) + size_t(j)]; };
        for (int i = 1; i <= mLength; ++i) {
            cell(i, 0) = i * editCost;
            const int key = mPattern[size_t(i - 1)];
            int* row = &cell(i, 0);
            const int* above = &cell(i - 1, 0);
            for (int j = 1; j <= width; ++j) {
                const int diagonal = above[j - 1] + (mFree.mKey[size_t(low + j - 1)] == key ? 0 : editCost);
                const int skip = above[j] + editCost;
                const int insert = row[j - 1] + insertCost;
                row[j] = std::min(diagonal, std::min(skip, insert));
            }
        }
        int bestJ = -1;
        for (int j = a - low + 1; j <= width; ++j) {
            // The later of equals: a last step swapped for another key stays in.
            if (bestJ < 0 || cell(mLength, j) <= cell(mLength, bestJ))
                bestJ = j;
        }
        if (bestJ < 0)
            return false;
        match.mAligned.clear();
        int matches = 0;
        int edits = 0;
        int i = mLength;
        int j = bestJ;
        while (i > 0) {
            const int here = cell(i, j);
            if (j > 0) {
                const bool same = mFree.mKey[size_t(low + j - 1)] == mPattern[size_t(i - 1)];
                if (here == cell(i - 1, j - 1) + (same ? 0 : editCost)) {
                    match.mAligned.push_back(low + j - 1);
                    matches += same;
                    edits += !same;
                    --i;
                    --j;
                    continue;
                }
            }
            if (here == cell(i - 1, j) + editCost) {
                ++edits;
                --i;
                continue;
            }
            --j;
        }
        if (match.mAligned.empty())
            return false;
        std::reverse(match.mAligned.begin(), match.mAligned.end());
        match.mStart = match.mAligned.front();
        match.mEnd = match.mAligned.back();
        const int inserts = (match.mEnd - match.mStart + 1) - static_cast<int>(match.mAligned.size());
        if (edits > mEdits || inserts > mInserts || matches < mLength - mEdits || matches < 2)
            return false;
        if (match.mStart > a || match.mEnd < a)
            return false;
        match.mCost = cell(mLength, bestJ);
        return true;
    }

private:
    const FreeText& mFree;
    const std::vector<int>& mPattern;
    const Looseness mLooseness;
    const int mLength;
    const int mEdits;
    const int mInserts;
    const PlaceMasks mMasks;
    std::vector<int> mCells;
};

} // namespace

std::vector<Match> findMatches(const FreeText& free, const std::vector<int>& pattern,
    const Looseness& looseness, int threads, const std::atomic<bool>* cancel)
{
    std::vector<Match> result;
    const int length = static_cast<int>(pattern.size());
    if (length == 0 || free.size() == 0)
        return result;
    // The two rarest keys: an occurrence that left both out is not found.
    std::vector<int> keys(pattern.begin(), pattern.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                   [&](int key) { return key < 0 || size_t(key) + 1 >= free.mKeyFirst.size(); }),
        keys.end());
    std::sort(keys.begin(), keys.end(), [&](int a, int b) {
        const qint32 ca = free.countOf(a);
        const qint32 cb = free.countOf(b);
        return ca != cb ? ca < cb : a < b;
    });
    if (keys.size() > 2)
        keys.resize(2);
    struct Anchor
    {
        qint32 mAt;
        int mFirst; // the key's first and last place in the pattern
        int mLast;
    };
    std::vector<Anchor> anchors;
    for (const int key : keys) {
        int first = length;
        int last = -1;
        for (int i = 0; i < length; ++i) {
            if (pattern[size_t(i)] == key) {
                first = std::min(first, i);
                last = i;
            }
        }
        for (qint32 k = free.mKeyFirst[size_t(key)]; k < free.mKeyFirst[size_t(key) + 1]; ++k)
            anchors.push_back(Anchor{free.mKeyAt[size_t(k)], first, last});
    }
    std::sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) { return a.mAt < b.mAt; });

    const int chunks = static_cast<int>((anchors.size() + AnchorChunk - 1) / AnchorChunk);
    std::vector<std::vector<Match>> found(static_cast<size_t>(chunks));
    parallelFor(chunks, threads, [&](int c) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        Aligner aligner(free, pattern, looseness);
        const size_t end = std::min(anchors.size(), size_t(c + 1) * AnchorChunk);
        qint32 covered = -1;
        Match match;
        for (size_t k = size_t(c) * AnchorChunk; k < end; ++k) {
            const Anchor& anchor = anchors[k];
            // The other rare key of an occurrence already found.
            if (anchor.mAt <= covered)
                continue;
            if (aligner.align(anchor.mAt, anchor.mFirst, anchor.mLast, match)) {
                covered = match.mEnd;
                found[size_t(c)].push_back(std::move(match));
                match = Match();
            }
        }
    });
    std::vector<Match> all;
    for (std::vector<Match>& chunk : found)
        for (Match& match : chunk)
            all.push_back(std::move(match));
    // The closest first; where occurrences overlap, the closer one stays.
    std::vector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (all[a].mCost != all[b].mCost)
            return all[a].mCost < all[b].mCost;
        return all[a].mStart != all[b].mStart ? all[a].mStart < all[b].mStart : all[a].mEnd < all[b].mEnd;
    });
    std::vector<char> taken(size_t(free.size()), 0);
    for (const size_t i : order) {
        const Match& match = all[i];
        bool clear = true;
        for (qint32 p = match.mStart; p <= match.mEnd && clear; ++p)
            clear = !taken[size_t(p)];
        if (!clear)
            continue;
        std::fill(taken.begin() + match.mStart, taken.begin() + match.mEnd + 1, 1);
        result.push_back(std::move(all[i]));
    }
    std::sort(
        result.begin(), result.end(), [](const Match& a, const Match& b) { return a.mStart < b.mStart; });
    return result;
}

} // namespace discovery
