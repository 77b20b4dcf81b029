#include "domain/branch.h"

#include <algorithm>

namespace domain {

Branch::Branch() = default;

void Branch::reset()
{
    mKey = QString();
    mGesture = GestureNone;
    mRect = QRectF();
    mPatterns.clear();
}

void Branch::assign(const Branch& other)
{
    if (&other == this)
        return;
    mGesture = other.mGesture;
    mKey = other.mKey;
    mRect = other.mRect;
    mPatterns.assign(other.mPatterns);
}

bool Branch::merge(const Branch& other)
{
    if (mKey.isEmpty()) {
        assign(other);
        return true;
    }
    if (mKey != other.mKey)
        return false;
    mRect = mRect.united(other.mRect);
    mPatterns.merge(other.mPatterns);
    return true;
}

bool Branch::hasKey() const
{
    return !mKey.isEmpty();
}

bool Branch::hasPatterns() const
{
    return !mPatterns.isEmpty();
}

int Branch::patternCount() const
{
    return mPatterns.count();
}

const Pattern* Branch::pattern(int index) const
{
    if (index < 0)
        return nullptr;
    for (auto* node = mPatterns.firstNode(); node; node = node->next) {
        if (index == 0)
            return node->item;
        --index;
    }
    return nullptr;
}

Pattern* Branch::pattern(int index)
{
    return const_cast<Pattern*>(static_cast<const Branch*>(this)->pattern(index));
}

int Branch::countAt(int index) const
{
    const Pattern* found = pattern(index);
    return found ? found->mCount : 0;
}

int Branch::weight() const
{
    int sum = 0;
    for (auto* node = mPatterns.firstNode(); node; node = node->next)
        sum += node->item->mCount + 1;
    return sum;
}

int Branch::rank() const
{
    int most = 0;
    for (auto* node = mPatterns.firstNode(); node; node = node->next)
        most = std::max(most, node->item->mCount);
    return most;
}

bool Branch::addPattern(const Pattern& found)
{
    return mPatterns.collect(found);
}

bool Branch::addPattern(const Pattern& found, quint32 hash)
{
    return mPatterns.collect(found, hash);
}

void Branch::dump(QDebug& debug) const
{
    debug << "key=" << mKey << " gesture=" << mGesture;
}

} // namespace domain
