/*
 * Holds one key's data and folds other branches of the same key into it. The key decides: an empty
 * one marks an unused branch, which merge() fills by copying. Pattern storage and its limits are
 * left to the pattern list.
 */
#include "domain/branch.h"

#include "domain/area.h"

#include <utility>

namespace domain {

Branch::Branch() = default;

void Branch::swap(Branch& other) noexcept
{
    mKey.swap(other.mKey);
    std::swap(mGesture, other.mGesture);
    std::swap(mRect, other.mRect);
    mPatterns.swap(other.mPatterns);
}

void Branch::reset()
{
    mKey = QString();
    mGesture = GestureNone;
    mRect = QRectF();
    mPatterns.clear();
}

void Branch::recycle()
{
    // The patterns are cleared before the list itself is recycled.
    reset();
    mPatterns.recycle();
}

bool Branch::assign(const Branch& other)
{
    if (&other == this)
        return true;
    mGesture = other.mGesture;
    mKey = other.mKey;
    mRect = other.mRect;
    // Only the patterns can fail to copy; by then the gesture, key and area are already the
    // other's.
    return mPatterns.assign(other.mPatterns);
}

bool Branch::merge(const Branch& other, const std::atomic<bool>* cancel)
{
    if (mKey.isEmpty())
        return assign(other);
    if (mKey != other.mKey)
        return false;
    // The gesture is left alone, so it stays that of the first event merged in.
    mRect = unitedArea(mRect, other.mRect);
    mPatterns.merge(other.mPatterns, cancel);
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
    if (index < 0 || index >= mPatterns.count())
        return nullptr;
    return &mPatterns.at(index);
}

int Branch::countAt(int index) const
{
    const Pattern* found = pattern(index);
    return found ? found->mCount : 0;
}

bool Branch::addPattern(StepSpan steps, int count)
{
    return mPatterns.collect(steps, count);
}

void Branch::dump(QDebug& debug) const
{
    debug << "key=" << mKey << " gesture=" << mGesture;
}

} // namespace domain
