#include "domain/keytable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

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
// A table of millions of keys is read at a random place for every new key:
// in pages of 2 MB it costs a cache miss, not a cache miss and a walk of the
// page tables, and the kernel maps it in a few faults rather than thousands.
constexpr size_t HugePage = size_t(2) << 20;

} // namespace

KeyTable::Slots::Slots(size_t size)
    : mSize(size)
{
    const size_t pairs = (size + 7) & ~size_t(7);
    mBytes = pairs + size * sizeof(quint64);
    if (mBytes >= HugePage) {
        // Mapped pages come zeroed, go back whole when unmapped, and may be
        // huge when aligned to a huge page.
        mBytes = (mBytes + 4095) & ~size_t(4095);
        const size_t mapped = mBytes + HugePage;
        void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<quintptr>(raw);
        const quintptr aligned = (start + HugePage - 1) & ~quintptr(HugePage - 1);
        const size_t head = aligned - start;
        if (head > 0)
            munmap(raw, head);
        const size_t tail = mapped - head - mBytes;
        if (tail > 0)
            munmap(reinterpret_cast<void*>(aligned + mBytes), tail);
        mBlock = reinterpret_cast<void*>(aligned);
        mMapped = true;
#ifdef MADV_HUGEPAGE
        madvise(mBlock, mBytes, MADV_HUGEPAGE);
#endif
    } else {
        mBlock = std::calloc(mBytes, 1);
        if (!mBlock)
            throw std::bad_alloc();
    }
    mTags = static_cast<quint8*>(mBlock);
    mPairs = reinterpret_cast<quint64*>(mTags + pairs);
}

KeyTable::Slots::~Slots()
{
    if (mMapped)
        munmap(mBlock, mBytes);
    else
        std::free(mBlock);
}

void KeyTable::Slots::swap(Slots& other) noexcept
{
    std::swap(mSize, other.mSize);
    std::swap(mTags, other.mTags);
    std::swap(mPairs, other.mPairs);
    std::swap(mBlock, other.mBlock);
    std::swap(mBytes, other.mBytes);
    std::swap(mMapped, other.mMapped);
}

KeyTable::KeyTable() = default;

KeyTable::~KeyTable() = default;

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
    // which pick the slot, and the high ones, which make the tag, depend on
    // every unit.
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
    const size_t mask = mSlots.mSize - 1;
    const quint8 tag = tagOf(hash);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const quint8 seen = mSlots.mTags[at];
        if (seen == 0)
            return at;
        if (seen != tag)
            continue;
        // Only now the pair, and the text only when the whole hash agrees.
        const quint64 pair = mSlots.mPairs[at];
        if (static_cast<quint32>(pair >> 32) == hash
            && sameKey(keyOf(static_cast<int>(static_cast<quint32>(pair))), key))
            return at;
    }
}

int KeyTable::findRecent(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    const Recent& recent = mRecent[recentSlot(key)];
    return sameKey(recent.mKey, key) ? recent.mIndex : -1;
}

void KeyTable::prefetch(const QString& key) const
{
    if (mFilled == 0 || key.isEmpty())
        return;
    const size_t at = hashOf(key) & (mSlots.mSize - 1);
    __builtin_prefetch(&mSlots.mTags[at]);
    __builtin_prefetch(&mSlots.mPairs[at]);
}

bool KeyTable::isMiss(const QString& key) const
{
    return key.size() == mMiss.mSize
        && std::memcmp(key.unicode(), mMiss.mText, sizeof(char16_t) * static_cast<size_t>(key.size())) == 0;
}

int KeyTable::find(const QString& key)
{
    if (key.isEmpty())
        return -1;
    Recent& recent = mRecent[recentSlot(key)];
    if (sameKey(recent.mKey, key))
        return recent.mIndex;
    if (mFilled == 0 || isMiss(key))
        return -1;
    const quint32 hash = hashOf(key);
    const size_t at = slotOf(key, hash);
    if (mSlots.mTags[at] == 0) {
        // A key missed is mostly filed next, into this slot's pair: fetched
        // now, its cache line comes while the caller copies the key.
        __builtin_prefetch(&mSlots.mPairs[at], 1);
        if (key.size() <= Miss::MaxUnits) {
            mMiss.mSize = key.size();
            mMiss.mHash = hash;
            mMiss.mSlot = at;
            std::memcpy(mMiss.mText, key.unicode(), sizeof(char16_t) * static_cast<size_t>(key.size()));
        }
        return -1;
    }
    const int index = static_cast<int>(static_cast<quint32>(mSlots.mPairs[at]));
    recent.mKey = keyOf(index);
    recent.mIndex = index;
    return index;
}

void KeyTable::grow()
{
    mMiss.mSize = -1;
    Slots old;
    old.swap(mSlots);
    Slots(old.mSize == 0 ? FirstSlots : 2 * old.mSize).swap(mSlots);
    const size_t mask = mSlots.mSize - 1;
    for (size_t i = 0; i < old.mSize; ++i) {
        if (old.mTags[i] == 0)
            continue;
        const quint64 pair = old.mPairs[i];
        size_t at = static_cast<quint32>(pair >> 32) & mask;
        while (mSlots.mTags[at] != 0)
            at = (at + 1) & mask;
        mSlots.mTags[at] = old.mTags[i];
        mSlots.mPairs[at] = pair;
    }
}

void KeyTable::ensureKeys(int count)
{
    const size_t blocks = (static_cast<size_t>(count) + BlockKeys - 1) >> BlockBits;
    while (mBlocks.size() < blocks)
        mBlocks.push_back(std::make_unique<QString[]>(BlockKeys));
    mCount = std::max(mCount, count);
}

void KeyTable::insert(int index, const QString& key)
{
    ensureKeys(index + 1);
    mBlocks[static_cast<size_t>(index) >> BlockBits][static_cast<size_t>(index) & (BlockKeys - 1)] = key;
    if (8 * (mFilled + 1) > 7 * mSlots.mSize)
        grow();
    // The key find() just missed goes where that find ended, unless the
    // table grew since.
    const bool missed = isMiss(key);
    const quint32 hash = missed ? mMiss.mHash : hashOf(key);
    const size_t at = missed ? mMiss.mSlot : slotOf(key, hash);
    mMiss.mSize = -1;
    if (mSlots.mTags[at] == 0) {
        ++mFilled;
        mSlots.mTags[at] = tagOf(hash);
    } else {
        // The recent table may still name the old index.
        Recent& recent = mRecent[recentSlot(key)];
        if (sameKey(recent.mKey, key))
            recent = Recent();
    }
    mSlots.mPairs[at] = (static_cast<quint64>(hash) << 32) | static_cast<quint32>(index);
}

void KeyTable::truncate(int count)
{
    if (count >= mCount)
        return;
    // An open table cannot drop entries in place (a gap would cut the probe
    // runs through it), so it is made again from the keys kept, in their
    // order: a key filed twice keeps its later index, as it had.
    std::vector<QString> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        kept.push_back(keyOf(i));
    clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i].isEmpty())
            insert(static_cast<int>(i), kept[i]);
    }
    ensureKeys(count);
}

void KeyTable::clear()
{
    mMiss.mSize = -1;
    Slots().swap(mSlots);
    mFilled = 0;
    mBlocks.clear();
    mCount = 0;
    for (Recent& recent : mRecent)
        recent = Recent();
}

} // namespace domain
