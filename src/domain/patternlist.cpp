#include "domain/patternlist.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace domain {

namespace {

quint32 stepHash(const int* steps, int count)
{
    // Two steps at a time through a multiply-xorshift chain, then a final mix
    // so that the low bits, which pick the slot, depend on every step.
    quint64 h = 0x9e3779b97f4a7c15ull ^ static_cast<quint64>(static_cast<quint32>(count));
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        quint64 pair;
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

PatternList::HashFunction gHash = stepHash;
// Moves on with the hash function, so that hashes kept in patterns under
// another function are not taken for current ones. Never 0.
quint32 gHashEpoch = 1;

bool sameSteps(const Pattern& pattern, const int* steps, int count)
{
    return pattern.mSteps.count() == count
        && (count == 0
            || std::memcmp(pattern.mSteps.data(), steps, sizeof(int) * static_cast<size_t>(count)) == 0);
}

} // namespace

Pattern* PatternList::Factory::create()
{
    return new Pattern;
}

void PatternList::Factory::destroy(Pattern* item)
{
    delete item;
}

void PatternList::Factory::reset(Pattern* item)
{
    if (item)
        item->reset();
}

void PatternList::Factory::copy(Pattern* dst, Pattern* src)
{
    if (dst && src)
        dst->assign(*src);
}

PatternList::Factory& PatternList::factory()
{
    static Factory instance;
    return instance;
}

quint32 PatternList::hashOf(const int* steps, int count)
{
    return gHash(steps, count);
}

quint32 PatternList::hashOf(const Pattern& pattern)
{
    return gHash(pattern.mSteps.data(), pattern.mSteps.count());
}

quint32 PatternList::knownHashOf(const Pattern& pattern)
{
    return pattern.mHashEpoch == gHashEpoch ? pattern.mHash : hashOf(pattern);
}

void PatternList::setHashFunction(HashFunction function)
{
    gHash = function ? function : stepHash;
    if (++gHashEpoch == 0)
        gHashEpoch = 1;
}

PatternList::PatternList()
    : ManagedList<Pattern*>(factory())
{
}

PatternList::~PatternList()
{
    std::free(mSlots);
}

bool PatternList::collect(const Pattern& found)
{
    return collect(found, hashOf(found));
}

bool PatternList::collect(const Pattern& found, quint32 hash)
{
    if (Pattern* equal = find(found.mSteps.data(), found.mSteps.count(), hash)) {
        equal->merge(found);
        return true;
    }
    Pattern* added;
    try {
        added = append();
    } catch (const std::exception&) {
        return false;
    }
    added->assign(found);
    // A copy whose steps could not grow stays empty and is filed as such.
    insert(added, added->mSteps.count() == found.mSteps.count() ? hash : hashOf(*added));
    mIndexed = mTail;
    return true;
}

void PatternList::merge(const PatternList& other)
{
    if (&other == this) {
        for (Node* node = other.mHead; node; node = node->next)
            collect(*node->item);
        return;
    }
    sync();
    // A big list's table is mostly out of cache. A few patterns ahead, fetch
    // the slot a pattern will probe; closer, the pattern that slot names;
    // closer still, its steps. Each stage reads only what the last fetched.
    constexpr int SlotAhead = 12;
    constexpr int ItemAhead = 6;
    constexpr int StepsAhead = 3;
    Node* ahead[3] = {other.mHead, other.mHead, other.mHead};
    const int distance[3] = {SlotAhead, ItemAhead, StepsAhead};
    for (int stage = 0; stage < 3; ++stage) {
        for (int i = 0; i < distance[stage] && ahead[stage]; ++i) {
            prefetch(*ahead[stage]->item, stage);
            ahead[stage] = ahead[stage]->next;
        }
    }
    for (Node* node = other.mHead; node; node = node->next) {
        for (int stage = 0; stage < 3; ++stage) {
            if (ahead[stage]) {
                prefetch(*ahead[stage]->item, stage);
                ahead[stage] = ahead[stage]->next;
            }
        }
        collect(*node->item, knownHashOf(*node->item));
    }
}

void PatternList::prefetch(const Pattern& pattern, int stage) const
{
    if (!mSlots || mLinear)
        return;
    const quint32 hash = knownHashOf(pattern);
    const Slot& slot = mSlots[hash & mMask];
    if (stage == 0) {
        __builtin_prefetch(&slot);
        return;
    }
    if (slot.generation != mGeneration || slot.hash != hash)
        return;
    if (stage == 1)
        __builtin_prefetch(slot.item);
    else
        __builtin_prefetch(slot.item->mSteps.data());
}

void PatternList::assign(const PatternList& other)
{
    if (&other == this)
        return;
    clear();
    for (Node* node = other.mHead; node; node = node->next) {
        try {
            append()->assign(*node->item);
        } catch (const std::exception&) {
        }
    }
}

void PatternList::clear()
{
    if (mHead) {
        Node* last = tail();
        // The cleared nodes go behind the older recycled ones, as the
        // template does, without walking the recycle chain.
        if (!mFree) {
            mFree = mHead;
        } else {
            if (!mFreeTail)
                mFreeTail = mFree;
            while (mFreeTail->next)
                mFreeTail = mFreeTail->next;
            mFreeTail->next = mHead;
        }
        mFreeTail = last;
        mHead = nullptr;
    }
    forgetIndex();
    mIndexedHead = nullptr;
    mTail = nullptr;
}

Pattern* PatternList::append()
{
    if (!mHead) {
        Pattern* item = ManagedList<Pattern*>::append();
        forgetIndex();
        mIndexedHead = mHead;
        mTail = mHead;
        return item;
    }
    Node* last = tail();
    // The template links behind the last node it finds from mHead: start it
    // at the known tail.
    Node* head = mHead;
    mHead = last;
    Pattern* item;
    try {
        item = ManagedList<Pattern*>::append();
    } catch (...) {
        mHead = head;
        throw;
    }
    mHead = head;
    mTail = last->next;
    return item;
}

Pattern* PatternList::find(const int* steps, int count, quint32 hash)
{
    sync();
    if (mLinear) {
        for (Node* node = mHead; node; node = node->next) {
            if (sameSteps(*node->item, steps, count))
                return node->item;
        }
        return nullptr;
    }
    if (!mSlots)
        return nullptr;
    for (quint32 i = hash & mMask;; i = (i + 1) & mMask) {
        const Slot& slot = mSlots[i];
        if (slot.generation != mGeneration)
            return nullptr;
        if (slot.hash == hash && sameSteps(*slot.item, steps, count))
            return slot.item;
    }
}

// Brings the table up to the end of the list. Nodes are taken in list order
// and probing finds the earliest insertion first, so among equal patterns the
// first in the list is the one found.
void PatternList::sync()
{
    if (mHead != mIndexedHead) {
        // The front changed behind the list's back: start over.
        forgetIndex();
        mIndexedHead = mHead;
        mTail = mHead;
    }
    for (Node* node = mIndexed ? mIndexed->next : mHead; node; node = node->next) {
        insert(node->item, knownHashOf(*node->item));
        mIndexed = node;
        mTail = node;
    }
}

void PatternList::insert(Pattern* item, quint32 hash)
{
    item->mHash = hash;
    item->mHashEpoch = gHashEpoch;
    if (mLinear)
        return;
    // At most three quarters full: the stored hashes keep long probe runs
    // cheap, and the table is a good part of a big nest's memory.
    if ((static_cast<quint64>(mUsed) + 1) * 4 > static_cast<quint64>(mSlots ? mMask + 1 : 0) * 3 && !grow()) {
        mLinear = true;
        return;
    }
    quint32 i = hash & mMask;
    while (mSlots[i].generation == mGeneration)
        i = (i + 1) & mMask;
    mSlots[i] = Slot{item, hash, mGeneration};
    ++mUsed;
}

bool PatternList::grow()
{
    const quint64 capacity = mSlots ? (static_cast<quint64>(mMask) + 1) * 2 : 16;
    if (capacity > (quint64(1) << 31))
        return false;
    auto* slots = static_cast<Slot*>(std::calloc(static_cast<size_t>(capacity), sizeof(Slot)));
    if (!slots)
        return false;
    const quint32 mask = static_cast<quint32>(capacity - 1);
    if (mSlots) {
        for (quint32 j = 0; j <= mMask; ++j) {
            const Slot& slot = mSlots[j];
            if (slot.generation != mGeneration)
                continue;
            quint32 i = slot.hash & mask;
            while (slots[i].generation == mGeneration)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
        std::free(mSlots);
    }
    mSlots = slots;
    mMask = mask;
    return true;
}

void PatternList::forgetIndex()
{
    if (mUsed > 0) {
        ++mGeneration;
        // After a wrap-around old slots could pass for live ones.
        if (mGeneration == 0) {
            std::memset(static_cast<void*>(mSlots), 0, sizeof(Slot) * (static_cast<size_t>(mMask) + 1));
            mGeneration = 1;
        }
    }
    mUsed = 0;
    mIndexed = nullptr;
    mLinear = false;
}

PatternList::Node* PatternList::tail()
{
    if (mHead != mIndexedHead || !mTail) {
        forgetIndex();
        mIndexedHead = mHead;
        mTail = mHead;
    }
    while (mTail && mTail->next)
        mTail = mTail->next;
    return mTail;
}

} // namespace domain
