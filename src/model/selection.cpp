/*
 * Copies, compares and searches a selection; lookups walk its index array from the front, so a
 * repeated index is found at its first place.
 */
#include "model/selection.h"

namespace ui {

Selection::Selection() = default;

Selection::Selection(const Selection& other)
{
    *this = other;
}

Selection& Selection::operator=(const Selection& other)
{
    if (&other == this)
        return *this;
    mFocus = other.mFocus;
    mIndices = other.mIndices;
    return *this;
}

bool Selection::operator==(const Selection& other) const
{
    if (&other == this)
        return true;
    if (mFocus != other.mFocus)
        return false;
    return mIndices == other.mIndices;
}

bool Selection::contains(int index) const
{
    for (int i = 0; i < mIndices.count(); ++i) {
        if (mIndices[i] == index)
            return true;
    }
    return false;
}

int Selection::focusPosition() const
{
    // A negative focus means none and is answered before the search, so it can never match a
    // negative entry in mIndices.
    if (mFocus < 0)
        return -1;
    for (int i = 0; i < mIndices.count(); ++i) {
        if (mIndices[i] == mFocus)
            return i;
    }
    return -1;
}

} // namespace ui
