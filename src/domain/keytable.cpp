#include "domain/keytable.h"

#include <algorithm>

namespace domain {

namespace {

// Keys are a few characters long: a loop in line beats a call to memcmp.
bool sameText(const QChar* a, const QChar* b, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool sameKey(const QString& a, const QString& b)
{
    return a.size() == b.size() && sameText(a.unicode(), b.unicode(), a.size());
}

constexpr size_t FirstSlots = 64;

} // namespace

int KeyTable::recentSlot(const QString& key)
{
    const qsizetype size = key.size();
    const QChar* text = key.unicode();
    const unsigned mix
        = static_cast<unsigned>(size) * 7u + text[0].unicode() * 31u + text[size - 1].unicode();
    return static_cast<int>((mix ^ (mix >> 6)) & (RecentKeys - 1));
}

quint32 KeyTable::hashOf(const QString& key)
{
    // FNV-1a over the UTF-16 units, then a finaliser so that the low bits,
    // which pick the slot, depend on every unit.
    quint32 h = 2166136261u;
    const QChar* text = key.unicode();
    for (qsizetype i = 0; i < key.size(); ++i) {
        h ^= text[i].unicode();
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

size_t KeyTable::slotOf(const QString& key, quint32 hash) const
{
    const size_t mask = mSlots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const quint64 slot = mSlots[at];
        if (slot == 0)
            return at;
        if (static_cast<quint32>(slot >> 32) == hash
            && sameKey(mKeys[static_cast<size_t>(static_cast<quint32>(slot)) - 1], key))
            return at;
    }
}

int KeyTable::find(const QString& key)
{
    if (key.isEmpty())
        return -1;
    Recent& recent = mRecent[recentSlot(key)];
    if (sameKey(recent.mKey, key))
        return recent.mIndex;
    if (mSlots.empty())
        return -1;
    const quint64 slot = mSlots[slotOf(key, hashOf(key))];
    if (slot == 0)
        return -1;
    const int index = static_cast<int>(static_cast<quint32>(slot)) - 1;
    recent.mKey = mKeys[static_cast<size_t>(index)];
    recent.mIndex = index;
    return index;
}

void KeyTable::grow()
{
    std::vector<quint64> old;
    old.swap(mSlots);
    mSlots.assign(old.empty() ? FirstSlots : 2 * old.size(), 0);
    const size_t mask = mSlots.size() - 1;
    for (const quint64 slot : old) {
        if (slot == 0)
            continue;
        size_t at = static_cast<quint32>(slot >> 32) & mask;
        while (mSlots[at] != 0)
            at = (at + 1) & mask;
        mSlots[at] = slot;
    }
}

void KeyTable::insert(int index, const QString& key)
{
    if (static_cast<size_t>(index) >= mKeys.size()) {
        // Geometric, but by half: the list holds a million keys' texts.
        if (static_cast<size_t>(index) >= mKeys.capacity())
            mKeys.reserve(std::max(static_cast<size_t>(index) + 1, mKeys.capacity() + mKeys.capacity() / 2));
        mKeys.resize(static_cast<size_t>(index) + 1);
    }
    mKeys[static_cast<size_t>(index)] = key;
    if (4 * (static_cast<size_t>(mFilled) + 1) > 3 * mSlots.size())
        grow();
    const quint32 hash = hashOf(key);
    const size_t at = slotOf(key, hash);
    if (mSlots[at] == 0) {
        ++mFilled;
    } else {
        // The recent table may still name the old index.
        Recent& recent = mRecent[recentSlot(key)];
        if (sameKey(recent.mKey, key))
            recent = Recent();
    }
    mSlots[at] = (static_cast<quint64>(hash) << 32) | static_cast<quint32>(index + 1);
}

void KeyTable::clear()
{
    std::vector<quint64>().swap(mSlots);
    mFilled = 0;
    mKeys.clear();
    for (Recent& recent : mRecent)
        recent = Recent();
}

} // namespace domain
