#include "domain/patternlist.h"

#include "domain/stoppablesort.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <unordered_map>

namespace domain {

namespace {

// Blocks are kept in the order lists meet them, and a list mostly meets the
// same block many times in a row: a look at the last few is enough to keep
// the block list short.
constexpr size_t RecentBlocks = 4;

} // namespace

PatternList::PatternList(HashFunction hash)
{
    // A list of its own hash keeps it where a list keeps what it holds.
    if (hash && hash != PatternIndex::defaultHash)
        mStorage = std::make_unique<Storage>(hash);
}

PatternList::~PatternList() = default;

void PatternList::swap(PatternList& other) noexcept
{
    mStorage.swap(other.mStorage);
}

PatternList::Storage& PatternList::storage()
{
    if (!mStorage)
        mStorage = std::make_unique<Storage>(PatternIndex::defaultHash);
    return *mStorage;
}

void PatternList::keep(const StepBlock& block)
{
    if (!block)
        return;
    std::vector<StepBlock>& blocks = storage().mBlocks;
    const size_t from = blocks.size() > RecentBlocks ? blocks.size() - RecentBlocks : 0;
    for (size_t i = blocks.size(); i > from; --i) {
        if (blocks[i - 1] == block)
            return;
    }
    blocks.push_back(block);
}

StepSpan PatternList::copySteps(StepSpan steps)
{
    if (steps.isEmpty())
        return StepSpan();
    Storage& s = storage();
    const size_t n = static_cast<size_t>(steps.count());
    // A chunk never grows past its capacity, so the steps already in it
    // never move.
    if (!s.mOwn || s.mOwn->capacity() - s.mOwn->size() < n) {
        const size_t last = s.mOwn ? s.mOwn->capacity() : 32;
        auto chunk = std::make_shared<std::vector<int>>();
        chunk->reserve(std::max(n, std::min<size_t>(last * 2, 1 << 16)));
        s.mBlocks.push_back(chunk);
        s.mOwn = std::move(chunk);
    }
    const size_t at = s.mOwn->size();
    s.mOwn->insert(s.mOwn->end(), steps.begin(), steps.end());
    return StepSpan(s.mOwn->data() + at, steps.count());
}

void PatternList::sync() const
{
    if (isEmpty())
        return;
    mStorage->mIndex.sync(begin(), count());
}

void PatternList::add(const Pattern& pattern)
{
    Storage& s = storage();
    s.mPatterns.push_back(pattern);
    s.mWeight += pattern.mCount + 1;
    s.mRank = std::max(s.mRank, pattern.mCount);
}

void PatternList::sighted(int index)
{
    Pattern& pattern = mStorage->mPatterns[static_cast<size_t>(index)];
    ++pattern.mCount;
    ++mStorage->mWeight;
    mStorage->mRank = std::max(mStorage->mRank, pattern.mCount);
}

bool PatternList::collect(StepSpan steps, int count, const StepBlock& block)
{
    return collect(steps, count, block, hashOf(steps));
}

bool PatternList::collect(StepSpan steps, int count, const StepBlock& block, quint32 hash)
{
    try {
        const int equal = indexOf(steps, hash);
        if (equal >= 0) {
            sighted(equal);
            return true;
        }
        if (!append(steps, count, block))
            return false;
        // The lookup brought the index up to the pattern before this one.
        PatternIndex& index = storage().mIndex;
        if (index.covered() == this->count() - 1)
            index.insert(hash);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PatternList::append(StepSpan steps, int count, const StepBlock& block)
{
    try {
        if (block)
            keep(block);
        else
            steps = copySteps(steps);
        add(Pattern(steps, count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int PatternList::indexOf(StepSpan steps) const
{
    return indexOf(steps, hashOf(steps));
}

int PatternList::indexOf(StepSpan steps, quint32 hash) const
{
    sync();
    return mStorage ? mStorage->mIndex.find(begin(), steps, hash) : -1;
}

bool PatternList::merge(const PatternList& other, const std::atomic<bool>* cancel)
{
    if (&other == this) {
        for (int i = 0, n = count(); i < n; ++i)
            sighted(indexOf(at(i).steps()));
        return true;
    }
    if (other.isEmpty())
        return true;
    // A list may hold hundreds of thousands of patterns.
    constexpr int CheckEvery = 4096;
    try {
        sync();
        // The other list's hashes are ours when both hash alike.
        const PatternIndex* known
            = other.hashFunction() == hashFunction() && other.mStorage ? &other.mStorage->mIndex : nullptr;
        const int knownCount = known ? known->covered() : 0;
        const auto hashAt
            = [&](int i) { return i < knownCount ? known->hashAt(i) : hashOf(other.at(i).steps()); };
        // A big list's table is mostly out of cache: fetch the slot a
        // pattern will probe a few patterns ahead.
        constexpr int Ahead = 8;
        for (int i = 0; i < Ahead && i < knownCount && mStorage; ++i)
            mStorage->mIndex.prefetch(known->hashAt(i));
        bool kept = false;
        for (int i = 0, n = other.count(); i < n; ++i) {
            if (i % CheckEvery == 0 && cancel && cancel->load(std::memory_order_relaxed))
                return false;
            if (i + Ahead < knownCount && mStorage)
                mStorage->mIndex.prefetch(known->hashAt(i + Ahead));
            const Pattern& found = other.at(i);
            const quint32 hash = hashAt(i);
            const int equal = mStorage ? mStorage->mIndex.find(begin(), found.steps(), hash) : -1;
            if (equal >= 0) {
                sighted(equal);
                continue;
            }
            if (!kept) {
                // Before the first pattern that views them comes in.
                if (other.mStorage) {
                    for (const StepBlock& block : other.mStorage->mBlocks)
                        keep(block);
                }
                kept = true;
            }
            storage();
            add(found);
            if (mStorage->mIndex.covered() == count() - 1)
                mStorage->mIndex.insert(hash);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PatternList::assign(const PatternList& other)
{
    if (&other == this)
        return true;
    clear();
    if (other.isEmpty())
        return true;
    try {
        if (other.mStorage) {
            storage().mBlocks = other.mStorage->mBlocks;
            if (other.hasStepPairs()) {
                mStorage->mPairs = other.mStorage->mPairs;
                mStorage->mPairsFor = other.mStorage->mPairsFor;
            }
        }
        storage().mPatterns = other.mStorage->mPatterns;
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    mStorage->mWeight = other.mStorage->mWeight;
    mStorage->mRank = other.mStorage->mRank;
    return true;
}

void PatternList::clear()
{
    clear(1024);
}

void PatternList::clear(quint32 keptSlots)
{
    if (mStorage) {
        mStorage->mPatterns.clear();
        mStorage->mBlocks.clear();
        mStorage->mOwn.reset();
        mStorage->mIndex.clear(keptSlots);
        mStorage->mPairs.clear();
        mStorage->mPairsFor = -1;
        mStorage->mWeight = 0;
        mStorage->mRank = 0;
    }
}

void PatternList::countStepPairs(int keyCount, const std::atomic<bool>* cancel)
{
    if (isEmpty() || hasStepPairs())
        return;
    Storage& s = storage();
    s.mPairsFor = -1;
    if (stepPairsOf(keyCount, std::numeric_limits<qint64>::min(), s.mPairs, cancel))
        s.mPairsFor = count();
}

namespace {

// The pair positions [mStart, mEnd) that a pattern covers in a block: pair
// position i joins steps i and i + 1.
struct Cover
{
    size_t mBlock;
    int mStart;
    int mEnd;
    int mPattern;
};

// Passages and the first meeting, (pattern << 32) | position, of one pair.
struct Tally
{
    int mFrom;
    int mTo;
    qint64 mPassages;
    quint64 mFirst;
};

class PairTallies
{
public:
    explicit PairTallies(int keyCount)
        : mDense(keyCount > 0 && keyCount <= DenseKeys)
        , mSide(mDense ? static_cast<size_t>(keyCount) : 0)
    {
        std::vector<int>& table = denseTable();
        if (table.size() < mSide * mSide)
            table.assign(mSide * mSide, -1);
    }
    ~PairTallies()
    {
        // The table is kept per thread; only the entries used are wiped.
        std::vector<int>& table = denseTable();
        for (const Tally& t : mTallies) {
            if (inTable(t.mFrom, t.mTo))
                table[static_cast<size_t>(t.mFrom) * mSide + static_cast<size_t>(t.mTo)] = -1;
        }
    }

    void add(int from, int to, qint64 passages, quint64 first)
    {
        int* position;
        if (inTable(from, to)) {
            position = &denseTable()[static_cast<size_t>(from) * mSide + static_cast<size_t>(to)];
        } else {
            const quint64 key
                = (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
            position = &mSparse.emplace(key, -1).first->second;
        }
        if (*position < 0) {
            *position = static_cast<int>(mTallies.size());
            mTallies.push_back(Tally{from, to, 0, first});
        }
        Tally& t = mTallies[static_cast<size_t>(*position)];
        t.mPassages += passages;
        t.mFirst = std::min(t.mFirst, first);
    }

    // In the order the patterns, and their steps, first meet them. False,
    // with out empty, when cancel turned true meanwhile.
    bool take(std::vector<StepPair>& out, const std::atomic<bool>* cancel)
    {
        out.clear();
        if (!sortUnlessCancelled(
                mTallies.begin(), mTallies.end(),
                [](const Tally& a, const Tally& b) { return a.mFirst < b.mFirst; }, cancel))
            return false;
        out.reserve(mTallies.size());
        for (const Tally& t : mTallies) {
            const int passages
                = static_cast<int>(std::min<qint64>(t.mPassages, std::numeric_limits<int>::max()));
            out.push_back(StepPair{t.mFrom, t.mTo, passages});
        }
        return true;
    }

private:
    // Over a few keys, a square table of pair positions beats any hash.
    static constexpr int DenseKeys = 1024;
    static std::vector<int>& denseTable()
    {
        thread_local std::vector<int> table;
        return table;
    }
    bool inTable(int from, int to) const
    {
        return mDense && from >= 0 && to >= 0 && static_cast<size_t>(from) < mSide
            && static_cast<size_t>(to) < mSide;
    }

    bool mDense;
    size_t mSide;
    std::unordered_map<quint64, int> mSparse;
    std::vector<Tally> mTallies;
};

constexpr qint64 WalkedStepsPerPattern = 16;

quint64 meeting(int pattern, int position)
{
    return (static_cast<quint64>(static_cast<quint32>(pattern)) << 32) | static_cast<quint32>(position);
}

// Looks at the cancel flag every so many patterns or positions: a list may
// hold millions of each.
class Stopper
{
public:
    explicit Stopper(const std::atomic<bool>* cancel)
        : mCancel(cancel)
    {
    }
    bool operator()()
    {
        return (++mWork & (CheckEvery - 1)) == 0 && mCancel && mCancel->load(std::memory_order_relaxed);
    }
    const std::atomic<bool>* cancel() const { return mCancel; }

private:
    static constexpr unsigned CheckEvery = 1 << 16;
    unsigned mWork = 0;
    const std::atomic<bool>* mCancel;
};

// The step blocks, each as [first, last), by where they lie.
using Blocks = std::vector<std::pair<const int*, const int*>>;

// What the sweeps keep from one block to the next.
struct Sweep
{
    std::vector<int> mChange; // of the number of covers, by position
    std::vector<int> mEarliestAt; // the first pattern covering a position
    std::vector<int> mUnpainted; // the next position without one, path-halved
    using Ending = std::pair<int, int>; // (pattern, end)
    std::priority_queue<int, std::vector<int>, std::greater<int>> mEnds;
    std::priority_queue<Ending, std::vector<Ending>, std::greater<Ending>> mEarliest;
};

// The covers [group, groupEnd) of one block lie close: arrays over their
// range [low, low + range], each position given its first pattern once, in
// pattern order.
bool tallyCloseCovers(const std::vector<Cover>& covers, size_t group, size_t groupEnd, int low, int range,
    const int* data, Sweep& sweep, PairTallies& tallies, Stopper& stopped)
{
    std::vector<int>& change = sweep.mChange;
    std::vector<int>& earliestAt = sweep.mEarliestAt;
    std::vector<int>& unpainted = sweep.mUnpainted;
    change.assign(static_cast<size_t>(range) + 1, 0);
    earliestAt.assign(static_cast<size_t>(range), -1);
    unpainted.resize(static_cast<size_t>(range) + 1);
    for (int i = 0; i <= range; ++i)
        unpainted[static_cast<size_t>(i)] = i;
    const auto next = [&](int i) {
        while (unpainted[static_cast<size_t>(i)] != i) {
            int& up = unpainted[static_cast<size_t>(i)];
            up = unpainted[static_cast<size_t>(up)];
            i = up;
        }
        return i;
    };
    for (size_t k = group; k < groupEnd; ++k) {
        if (stopped())
            return false;
        const int start = covers[k].mStart - low;
        const int end = covers[k].mEnd - low;
        ++change[static_cast<size_t>(start)];
        --change[static_cast<size_t>(end)];
        for (int i = next(start); i < end; i = next(i)) {
            earliestAt[static_cast<size_t>(i)] = covers[k].mPattern;
            unpainted[static_cast<size_t>(i)] = i + 1;
        }
    }
    int active = 0;
    for (int i = 0; i < range; ++i) {
        active += change[static_cast<size_t>(i)];
        if (active == 0)
            continue;
        if (stopped())
            return false;
        const int position = low + i;
        const int from = data[position];
        const int to = data[position + 1];
        if (from != to)
            tallies.add(from, to, active, meeting(earliestAt[static_cast<size_t>(i)], position));
    }
    return true;
}

// The covers [group, groupEnd) of one block lie far apart: a sweep in order
// of their starts over what they cover alone.
bool tallyFarCovers(std::vector<Cover>& covers, size_t group, size_t groupEnd, const int* data, Sweep& sweep,
    PairTallies& tallies, Stopper& stopped)
{
    if (!sortUnlessCancelled(
            covers.begin() + static_cast<std::ptrdiff_t>(group),
            covers.begin() + static_cast<std::ptrdiff_t>(groupEnd),
            [](const Cover& a, const Cover& b) { return a.mStart < b.mStart; }, stopped.cancel()))
        return false;
    auto& ends = sweep.mEnds;
    auto& earliest = sweep.mEarliest;
    const auto clear = [&] {
        while (!ends.empty())
            ends.pop();
        while (!earliest.empty())
            earliest.pop();
    };
    size_t k = group;
    int position = covers[k].mStart;
    while (k < groupEnd) {
        if (ends.empty())
            position = std::max(position, covers[k].mStart);
        for (; k < groupEnd && covers[k].mStart <= position; ++k) {
            ends.push(covers[k].mEnd);
            earliest.emplace(covers[k].mPattern, covers[k].mEnd);
        }
        for (; !ends.empty(); ++position) {
            while (!ends.empty() && ends.top() <= position)
                ends.pop();
            while (!earliest.empty() && earliest.top().second <= position)
                earliest.pop();
            if (ends.empty())
                break;
            if (k < groupEnd && covers[k].mStart <= position)
                break;
            if (stopped()) {
                clear();
                return false;
            }
            const int from = data[position];
            const int to = data[position + 1];
            if (from != to)
                tallies.add(
                    from, to, static_cast<qint64>(ends.size()), meeting(earliest.top().first, position));
        }
    }
    clear();
    return true;
}

// Each kept pattern's steps as a cover of the block they lie in; steps
// outside every block are tallied as they are.
bool gatherCovers(const PatternList& list, const Blocks& blocks, qint64 leastCount,
    std::vector<Cover>& covers, PairTallies& tallies, Stopper& stopped)
{
    // Short patterns are walked step by step: cheaper than sorting them.
    qint64 kept = 0;
    qint64 keptSteps = 0;
    for (const Pattern& pattern : list) {
        if (pattern.mCount >= leastCount) {
            ++kept;
            keptSteps += pattern.steps().count();
        }
    }
    const bool walk = keptSteps <= WalkedStepsPerPattern * kept;
    const std::less<const int*> before;
    for (int p = 0; p < list.count(); ++p) {
        if (stopped())
            return false;
        const Pattern& pattern = list.at(p);
        const StepSpan steps = pattern.steps();
        if (pattern.mCount < leastCount || steps.count() < 2)
            continue;
        auto at = walk ? blocks.begin()
                       : std::upper_bound(blocks.begin(), blocks.end(), steps.data(),
                           [&](const int* data, const auto& block) { return before(data, block.first); });
        if (at != blocks.begin()) {
            --at;
            if (!before(steps.data(), at->first) && !before(at->second, steps.data() + steps.count())) {
                const int start = static_cast<int>(steps.data() - at->first);
                covers.push_back(
                    Cover{static_cast<size_t>(at - blocks.begin()), start, start + steps.count() - 1, p});
                continue;
            }
        }
        for (int i = 1; i < steps.count(); ++i) {
            if (stopped())
                return false;
            if (steps[i - 1] != steps[i])
                tallies.add(steps[i - 1], steps[i], 1, meeting(p, i - 1));
        }
    }
    return true;
}

} // namespace

bool PatternList::stepPairsOf(
    int keyCount, qint64 leastCount, std::vector<StepPair>& out, const std::atomic<bool>* cancel) const
{
    out.clear();
    if (isEmpty())
        return true;
    Stopper stopped(cancel);
    PairTallies tallies(keyCount);
    // The blocks by where their steps lie, to find the one a pattern views.
    Blocks blocks;
    if (mStorage) {
        blocks.reserve(mStorage->mBlocks.size());
        for (const StepBlock& block : mStorage->mBlocks) {
            if (block && !block->empty())
                blocks.emplace_back(block->data(), block->data() + block->size());
        }
    }
    const std::less<const int*> before;
    if (!sortUnlessCancelled(
            blocks.begin(), blocks.end(),
            [&](const auto& a, const auto& b) { return before(a.first, b.first); }, cancel))
        return false;
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    std::vector<Cover> covers;
    if (!gatherCovers(*this, blocks, leastCount, covers, tallies, stopped))
        return false;
    // Covers were made in pattern order: grouped by block, they keep it.
    if (!sortUnlessCancelled(
            covers.begin(), covers.end(), [](const Cover& a, const Cover& b) { return a.mBlock < b.mBlock; },
            cancel, true))
        return false;

    // One sweep over each block's covered positions: a position's pair is
    // passed once by every pattern covering it, and first met by the
    // earliest of those.
    Sweep sweep;
    for (size_t group = 0; group < covers.size();) {
        const size_t block = covers[group].mBlock;
        const int* data = blocks[block].first;
        size_t groupEnd = group;
        int low = covers[group].mStart;
        int high = covers[group].mEnd;
        qint64 covered = 0;
        for (; groupEnd < covers.size() && covers[groupEnd].mBlock == block; ++groupEnd) {
            low = std::min(low, covers[groupEnd].mStart);
            high = std::max(high, covers[groupEnd].mEnd);
            covered += covers[groupEnd].mEnd - covers[groupEnd].mStart;
        }
        const int range = high - low;
        const bool close = static_cast<qint64>(range) <= 4 * covered;
        if (close ? !tallyCloseCovers(covers, group, groupEnd, low, range, data, sweep, tallies, stopped)
                  : !tallyFarCovers(covers, group, groupEnd, data, sweep, tallies, stopped))
            return false;
        group = groupEnd;
    }
    return tallies.take(out, cancel);
}

void PatternList::recycle()
{
    // Enough for what a branch finds in most recordings, small enough for
    // the thousands kept spare; a table is cleared only where it was filed,
    // which cost more than the clearing.
    constexpr size_t KeptPatterns = 256;
    constexpr quint32 KeptSlots = 512;
    if (mStorage && mStorage->mPatterns.capacity() > KeptPatterns)
        release();
    else
        clear(KeptSlots);
}

void PatternList::release()
{
    const HashFunction hash = hashFunction();
    mStorage.reset();
    if (hash != PatternIndex::defaultHash)
        mStorage = std::make_unique<Storage>(hash);
}

} // namespace domain
