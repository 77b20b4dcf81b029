#pragma once

#include "collections/recyclearray.h"

namespace ui {

// The selected leaves, by leaf index (Leaf::mIndex), in the order they were
// selected, and the one among them that has focus. Builders of selections
// set mFocus and add to mIndices directly.
class Selection
{
public:
    Selection();
    Selection(const Selection& other);
    Selection& operator=(const Selection& other);

    // Same focus and same indices in the same order.
    bool operator==(const Selection& other) const;
    bool operator!=(const Selection& other) const { return !(*this == other); }

    // Whether index is among mIndices; the focus is not consulted.
    bool contains(int index) const;
    // First position in mIndices holding the focus; -1 without focus or
    // when the focus is not among the indices.
    int focusPosition() const;

    int mFocus = -1; // leaf index of the focus leaf, -1 for none
    RecycleArray<int> mIndices{1};
};

} // namespace ui
