#include "domain/keytable.h"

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

} // namespace

int KeyTable::recentSlot(const QString& key)
{
    const qsizetype size = key.size();
    const QChar* text = key.unicode();
    const unsigned mix
        = static_cast<unsigned>(size) * 7u + text[0].unicode() * 31u + text[size - 1].unicode();
    return static_cast<int>((mix ^ (mix >> 6)) & (RecentKeys - 1));
}

int KeyTable::find(const QString& key)
{
    if (key.isEmpty())
        return -1;
    Recent& recent = mRecent[recentSlot(key)];
    if (recent.mKey.size() == key.size() && sameText(recent.mKey.unicode(), key.unicode(), key.size()))
        return recent.mIndex;
    const auto known = mIndex.constFind(key);
    if (known == mIndex.constEnd())
        return -1;
    recent.mKey = known.key();
    recent.mIndex = known.value();
    return known.value();
}

void KeyTable::insert(int index, const QString& key)
{
    if (static_cast<size_t>(index) >= mKeys.size())
        mKeys.resize(static_cast<size_t>(index) + 1);
    mKeys[static_cast<size_t>(index)] = key;
    mIndex.insert(key, index);
}

void KeyTable::truncate(int count)
{
    for (size_t i = static_cast<size_t>(count); i < mKeys.size(); ++i) {
        const auto known = mIndex.constFind(mKeys[i]);
        if (known != mIndex.constEnd() && known.value() == static_cast<int>(i))
            mIndex.remove(mKeys[i]);
    }
    if (static_cast<size_t>(count) < mKeys.size())
        mKeys.resize(static_cast<size_t>(count));
    for (Recent& recent : mRecent) {
        if (recent.mIndex >= count)
            recent = Recent();
    }
}

void KeyTable::clear()
{
    mIndex.clear();
    mKeys.clear();
    for (Recent& recent : mRecent)
        recent = Recent();
}

} // namespace domain
