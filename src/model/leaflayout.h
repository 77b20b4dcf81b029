#pragma once

#include "model/leaflist.h"

#include <QRectF>

namespace ui {

// Positions of the leaves of a list: normalised ones after a build, drawing
// ones for a view's area. Every position it writes is finite.
class LeafLayout
{
public:
    explicit LeafLayout(LeafList* leaves)
        : mLeaves(leaves)
    {
    }

    // Other leaves into the unit square, keeping their relative screen
    // layout; menu leaves numbered 0, 1, 2, ... from the front.
    void normalize();
    // Other leaves into area; menu leaves spread evenly along the top edge of
    // menuRow, the front one at its left end (a single one there too).
    void place(const QRectF& menuRow, const QRectF& area);

private:
    LeafList* mLeaves; // not owned
};

} // namespace ui
