#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace domain {

// The keys of one load and the index each was filed under, in the order
// they were first met. Most events name one of a few keys: those are found
// in a small table of recent keys without hashing the text.
class KeyTable
{
public:
    static constexpr int RecentKeys = 64;

    int count() const { return static_cast<int>(mKeys.size()); }
    // The index of key, -1 when it has none. The key may be a view into the
    // parser's buffer.
    int find(const QString& key);
    // Files key under index, which must be count() or beyond (keys already
    // in a nest); indices skipped hold no key.
    void insert(int index, const QString& key);
    const QString& keyOf(int index) const { return mKeys[static_cast<size_t>(index)]; }
    void clear();
    // Forgets the keys filed at count or beyond, as if never filed.
    void truncate(int count);

private:
    struct Recent
    {
        QString mKey;
        int mIndex = -1;
    };
    static int recentSlot(const QString& key);

    QHash<QString, int> mIndex;
    std::vector<QString> mKeys;
    Recent mRecent[RecentKeys];
};

} // namespace domain
