#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace domain {

// The keys of one load and the index each was filed under, in the order
// they were first met. Most events name one of a few keys: those are found
// in a small table of recent keys without hashing the text. The others go
// through an open table of (hash, index) pairs: a key's text is kept once,
// by its index, and a table that grows moves eight bytes a key, never a text.
class KeyTable
{
public:
    static constexpr int RecentKeys = 64;

    int count() const { return static_cast<int>(mKeys.size()); }
    // The index of key, -1 when it has none. The key may be a view into the
    // parser's buffer.
    int find(const QString& key);
    // Files key under index, which must be count() or beyond (keys already
    // in a nest); indices skipped hold no key. A key filed before is filed
    // under the new index from then on.
    void insert(int index, const QString& key);
    const QString& keyOf(int index) const { return mKeys[static_cast<size_t>(index)]; }
    // No keys; the table's storage goes back.
    void clear();

private:
    struct Recent
    {
        QString mKey;
        int mIndex = -1;
    };
    static int recentSlot(const QString& key);
    static quint32 hashOf(const QString& key);
    // The slot holding key, or the empty one where it would go.
    size_t slotOf(const QString& key, quint32 hash) const;
    void grow();

    // (hash << 32) | (index + 1); 0 is an empty slot. A power of two long,
    // at most three quarters full.
    std::vector<quint64> mSlots;
    int mFilled = 0;
    std::vector<QString> mKeys;
    Recent mRecent[RecentKeys];
};

} // namespace domain
