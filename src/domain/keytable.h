#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace domain {

// The keys of one load and the index each was filed under, in the order
// they were first met. Most events name one of a few keys: those are found
// in a small table of recent keys without hashing the text. The others go
// through an open table: one byte a slot with seven bits of the key's hash,
// beside (hash, index) pairs, so that a key met for the first time is known
// as new from the bytes alone, which stay in cache where the pairs would not.
// A key's text is kept once, by its index, in blocks that never move; a table
// that grows moves nine bytes a key, never a text.
class KeyTable
{
public:
    static constexpr int RecentKeys = 64;

    KeyTable();
    ~KeyTable();
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    int count() const { return mCount; }
    // The index of key, -1 when it has none. The key may be a view into the
    // parser's buffer.
    int find(const QString& key);
    // The index of key when it is one of the recent keys, else -1 (it may
    // still have one): no hashing, no look at the table.
    int findRecent(const QString& key) const;
    // Starts fetching the slots a find of key will look at, so that a
    // caller that can wait a little finds a key of a big table, or learns
    // it is new, without waiting on memory.
    void prefetch(const QString& key) const;
    // The table is past what stays in cache: a find of a key not recent
    // may wait on memory, which prefetch() can spare.
    bool isLarge() const { return mSlots.mSize >= LargeSlots; }
    // Files key under index, which must be count() or beyond (keys already
    // in a nest); indices skipped hold no key. A key filed before is filed
    // under the new index from then on.
    void insert(int index, const QString& key);
    const QString& keyOf(int index) const
    {
        return mBlocks[static_cast<size_t>(index) >> BlockBits][static_cast<size_t>(index) & (BlockKeys - 1)];
    }
    // No keys; the table's storage goes back.
    void clear();
    // Forgets the keys filed at count or beyond, as if never filed.
    void truncate(int count);

private:
    static constexpr size_t LargeSlots = size_t(1) << 16;
    static constexpr int BlockBits = 12;
    static constexpr size_t BlockKeys = size_t(1) << BlockBits;

    struct Recent
    {
        QString mKey;
        int mIndex = -1;
    };
    // Storage of a table's slots: its bytes, then its pairs, in one block.
    struct Slots
    {
        Slots() = default;
        explicit Slots(size_t size);
        ~Slots();
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        void swap(Slots& other) noexcept;

        size_t mSize = 0; // a power of two, or 0
        quint8* mTags = nullptr; // 0: empty, else 0x80 | seven bits of the hash
        quint64* mPairs = nullptr; // (hash << 32) | index
        void* mBlock = nullptr;
        size_t mBytes = 0;
        bool mMapped = false;
    };

    static int recentSlot(const QString& key);
    static quint32 hashOf(const QString& key);
    static quint8 tagOf(quint32 hash) { return static_cast<quint8>(0x80 | (hash >> 25)); }
    // The slot holding key, or the empty one where it would go.
    size_t slotOf(const QString& key, quint32 hash) const;
    void grow();
    void ensureKeys(int count);

    // The last key find() did not have, while the table is as it was then:
    // a new key is asked for again before it is filed, and then filed.
    struct Miss
    {
        static constexpr int MaxUnits = 32;
        qsizetype mSize = -1;
        quint32 mHash = 0;
        size_t mSlot = 0;
        char16_t mText[MaxUnits];
    };
    bool isMiss(const QString& key) const;

    Slots mSlots; // at most seven eighths full: a probe reads tags, a byte a slot
    Miss mMiss;
    size_t mFilled = 0;
    std::vector<std::unique_ptr<QString[]>> mBlocks;
    int mCount = 0;
    Recent mRecent[RecentKeys];
};

} // namespace domain
