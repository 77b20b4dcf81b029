#include "domain/patternlist.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace domain {

namespace {

// Blocks are kept in the order lists meet them, and a list mostly meets the
// same block many times in a row: a look at the last few is enough to keep
// the block list short.
constexpr size_t RecentBlocks = 4;

} // namespace

PatternList::PatternList(HashFunction hash)
    : mHash(hash ? hash : PatternIndex::defaultHash)
{
}

PatternList::~PatternList() = default;

void PatternList::swap(PatternList& other) noexcept
{
    mPatterns.swap(other.mPatterns);
    mStorage.swap(other.mStorage);
    std::swap(mHash, other.mHash);
    std::swap(mWeight, other.mWeight);
    std::swap(mRank, other.mRank);
}

PatternList::Storage& PatternList::storage()
{
    if (!mStorage)
        mStorage = std::make_unique<Storage>(mHash);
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
    if (mPatterns.empty())
        return;
    if (!mStorage)
        mStorage = std::make_unique<Storage>(mHash);
    mStorage->mIndex.sync(mPatterns.data(), count());
}

void PatternList::add(const Pattern& pattern)
{
    mPatterns.push_back(pattern);
    mWeight += pattern.mCount + 1;
    mRank = std::max(mRank, pattern.mCount);
}

void PatternList::sighted(int index)
{
    Pattern& pattern = mPatterns[static_cast<size_t>(index)];
    ++pattern.mCount;
    ++mWeight;
    mRank = std::max(mRank, pattern.mCount);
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
    return mStorage ? mStorage->mIndex.find(mPatterns.data(), steps, hash) : -1;
}

void PatternList::merge(const PatternList& other)
{
    if (&other == this) {
        for (int i = 0, n = count(); i < n; ++i)
            sighted(indexOf(at(i).steps()));
        return;
    }
    if (other.isEmpty())
        return;
    try {
        sync();
        // The other list's hashes are ours when both hash alike.
        const PatternIndex* known
            = other.mHash == mHash && other.mStorage ? &other.mStorage->mIndex : nullptr;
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
            if (i + Ahead < knownCount && mStorage)
                mStorage->mIndex.prefetch(known->hashAt(i + Ahead));
            const Pattern& found = other.at(i);
            const quint32 hash = hashAt(i);
            const int equal = mStorage ? mStorage->mIndex.find(mPatterns.data(), found.steps(), hash) : -1;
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
    }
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
        mPatterns = other.mPatterns;
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    mWeight = other.mWeight;
    mRank = other.mRank;
    return true;
}

void PatternList::clear()
{
    mPatterns.clear();
    if (mStorage) {
        mStorage->mBlocks.clear();
        mStorage->mOwn.reset();
        mStorage->mIndex.clear();
        mStorage->mPairs.clear();
        mStorage->mPairsFor = -1;
    }
    mWeight = 0;
    mRank = 0;
}

void PatternList::countStepPairs(int keyCount)
{
    if (isEmpty() || hasStepPairs())
        return;
    Storage& s = storage();
    s.mPairs.clear();
    s.mPairsFor = -1;
    // Over a few keys, a square table of pair positions beats any hash; it
    // is kept per thread and only the entries used are wiped.
    constexpr int DenseKeys = 1024;
    const bool dense = keyCount > 0 && keyCount <= DenseKeys;
    const size_t side = dense ? static_cast<size_t>(keyCount) : 0;
    thread_local std::vector<int> table;
    if (table.size() < side * side)
        table.assign(side * side, -1);
    std::unordered_map<quint64, int> at;
    const auto inTable
        = [&](int from, int to) { return dense && from >= 0 && to >= 0 && from < keyCount && to < keyCount; };
    for (const Pattern& pattern : mPatterns) {
        const StepSpan steps = pattern.steps();
        for (int i = 1; i < steps.count(); ++i) {
            const int from = steps[i - 1];
            const int to = steps[i];
            if (from == to)
                continue;
            int* position;
            if (inTable(from, to)) {
                position = &table[static_cast<size_t>(from) * side + static_cast<size_t>(to)];
            } else {
                const quint64 key
                    = (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
                position = &at.emplace(key, -1).first->second;
            }
            if (*position < 0) {
                *position = static_cast<int>(s.mPairs.size());
                s.mPairs.push_back(StepPair{from, to, 0});
            }
            ++s.mPairs[static_cast<size_t>(*position)].mPassages;
        }
    }
    for (const StepPair& pair : s.mPairs) {
        if (inTable(pair.mFrom, pair.mTo))
            table[static_cast<size_t>(pair.mFrom) * side + static_cast<size_t>(pair.mTo)] = -1;
    }
    s.mPairsFor = count();
}

void PatternList::release()
{
    std::vector<Pattern>().swap(mPatterns);
    mStorage.reset();
    mWeight = 0;
    mRank = 0;
}

} // namespace domain
