/*
 * Maps a pattern's steps to its position in a list through a hash table with linear probing.
 * Filing goes strictly by position: sync() hashes what is not yet covered, and insert() stores
 * each hash, growing the table when needed. Lookups need the same list passed in again, because
 * only hashes and positions are kept here. If the table cannot grow it is dropped, and lookups
 * walk the kept hashes until the index is cleared.
 */
#include "domain/patternindex.h"

#include <cstdlib>
#include <cstring>

namespace domain {

quint32 PatternIndex::defaultHash(const int* steps, int count)
{
    // Two steps at a time through a multiply-xorshift chain, then a final mix
    // so that the low bits, which pick the slot, depend on every step.
    quint64 h = 0x9e3779b97f4a7c15ull ^ static_cast<quint64>(static_cast<quint32>(count));
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        quint64 pair;
        // The copy reads two ints as one 64-bit value with no demand on the alignment of steps.
        std::memcpy(&pair, steps + i, sizeof pair);
        h = (h ^ pair) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    }
    if (i < count) {
        h = (h ^ static_cast<quint32>(steps[i])) * 0x94d049bb133111ebull;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return static_cast<quint32>(h);
}

PatternIndex::PatternIndex(HashFunction hash)
    : mHash(hash ? hash : defaultHash)
{
}

PatternIndex::~PatternIndex()
{
    std::free(mSlots);
}

void PatternIndex::sync(const Pattern* patterns, int count)
{
    while (covered() < count)
        insert(hashOf(patterns[covered()].steps()));
}

void PatternIndex::insert(quint32 hash)
{
    // Read before the push, which raises covered() by one.
    const qint32 position = covered();
    mHashes.push_back(hash);
    if (mLinear)
        return;
    // At most three quarters full: the kept hashes keep long probe runs
    // cheap, and the table is a good part of a big nest's memory.
    const quint64 capacity = mSlots ? static_cast<quint64>(mMask) + 1 : 0;
    // With 16 slots, position 11 still fits (48 > 48 is false) and position 12 doubles the table
    // (52 > 48). Without a table the capacity is 0, so the first insert allocates one.
    if ((static_cast<quint64>(position) + 1) * 4 > capacity * 3 && !grow()) {
        std::free(mSlots);
        mSlots = nullptr;
        mMask = 0;
        mLinear = true;
        return;
    }
    place(position, hash);
}

void PatternIndex::place(qint32 position, quint32 hash)
{
    quint32 i = hash & mMask;
    while (mSlots[i].mPosition >= 0)
        i = (i + 1) & mMask;
    mSlots[i] = Slot{position, hash};
}

int PatternIndex::find(const Pattern* patterns, StepSpan steps, quint32 hash) const
{
    if (mLinear) {
        for (int i = 0; i < covered(); ++i) {
            if (mHashes[static_cast<size_t>(i)] == hash && patterns[i].steps() == steps)
                return i;
        }
        return -1;
    }
    if (!mSlots)
        return -1;
    // The loop ends because the load limit always leaves empty slots.
    for (quint32 i = hash & mMask;; i = (i + 1) & mMask) {
        const Slot& slot = mSlots[i];
        if (slot.mPosition < 0)
            return -1;
        if (slot.mHash == hash && patterns[slot.mPosition].steps() == steps)
            return slot.mPosition;
    }
}

void PatternIndex::prefetch(quint32 hash) const
{
    if (mSlots)
        __builtin_prefetch(&mSlots[hash & mMask]);
}

bool PatternIndex::grow()
{
    const quint64 capacity = mSlots ? (static_cast<quint64>(mMask) + 1) * 2 : 16;
    // Up to this size the mask fits in 32 bits and the refill loop's counter cannot wrap.
    if (capacity > (quint64(1) << 31))
        return false;
    auto* table = static_cast<Slot*>(std::malloc(static_cast<size_t>(capacity) * sizeof(Slot)));
    if (!table)
        return false;
    // Every byte 0xff: position -1 in every slot.
    std::memset(static_cast<void*>(table), 0xff, static_cast<size_t>(capacity) * sizeof(Slot));
    Slot* old = mSlots;
    const quint32 oldMask = mMask;
    // The new table and mask must be set before the refill, since place() writes through them.
    mSlots = table;
    mMask = static_cast<quint32>(capacity - 1);
    if (old) {
        for (quint32 j = 0; j <= oldMask; ++j) {
            if (old[j].mPosition >= 0)
                place(old[j].mPosition, old[j].mHash);
        }
        std::free(old);
    }
    return true;
}

void PatternIndex::clear(quint32 keptSlots)
{
    // Noted before the hashes go: if none were filed, the table is already empty and needs no
    // wiping.
    const bool filed = !mHashes.empty();
    mHashes.clear();
    mLinear = false;
    if (mSlots && mMask + 1 > keptSlots) {
        std::free(mSlots);
        mSlots = nullptr;
        mMask = 0;
    } else if (mSlots && filed) {
        std::memset(static_cast<void*>(mSlots), 0xff, (static_cast<size_t>(mMask) + 1) * sizeof(Slot));
    }
}

void PatternIndex::release()
{
    clear();
    // Clearing a vector keeps its capacity; swapping with a temporary frees it.
    std::vector<quint32>().swap(mHashes);
    std::free(mSlots);
    mSlots = nullptr;
    mMask = 0;
}

} // namespace domain
