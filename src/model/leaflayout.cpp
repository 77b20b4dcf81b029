#include "model/leaflayout.h"

#include <QtGlobal>
#include <QtNumeric>

namespace ui {

namespace {

// Rectangles from a log may hold huge or infinite coordinates; a leaf must
// still land somewhere drawable.
qreal finiteOr(qreal value, qreal fallback)
{
    return qIsFinite(value) ? value : fallback;
}

// Within [0, 1]: a key without coordinates has a null rectangle, which
// takes no part in the box and would land off the drawing.
qreal normalized(qreal value, qreal origin, qreal extent)
{
    if (extent <= 1)
        return 0.5;
    return qBound<qreal>(0, finiteOr((value - origin) / extent, 0.5), 1);
}

} // namespace

void LeafLayout::normalize()
{
    QRectF box;
    bool haveBox = false;
    int menuCounter = 0;
    mLeaves->forEachLeaf([&](Leaf& leaf) {
        if (leaf.isMenu()) {
            leaf.mNorm = QPointF(menuCounter++, 0);
        } else if (!haveBox) {
            box = leaf.mRect;
            haveBox = true;
        } else {
            box = box | leaf.mRect;
        }
    });
    const qreal x = box.left();
    const qreal y = box.top();
    const qreal w = box.width();
    const qreal h = box.height();
    mLeaves->forEachLeaf([&](Leaf& leaf) {
        if (!leaf.isMenu())
            leaf.mNorm = QPointF(normalized(leaf.mRect.left(), x, w), normalized(leaf.mRect.top(), y, h));
    });
}

void LeafLayout::place(const QRectF& menuRow, const QRectF& area)
{
    const float rowWidth = menuRow.width();
    const float areaWidth = area.width();
    const float areaHeight = area.height();
    const qreal rowLeft = finiteOr(menuRow.left(), 0);
    const qreal rowTop = finiteOr(menuRow.top(), 0);
    const qreal areaLeft = finiteOr(area.left(), 0);
    const qreal areaTop = finiteOr(area.top(), 0);
    const int menuCount = mLeaves->menuCount();
    mLeaves->forEachLeaf([&](Leaf& leaf) {
        if (!leaf.isMenu()) {
            leaf.mLoc = QPointF(finiteOr(areaLeft + areaWidth * leaf.mNorm.x(), areaLeft),
                finiteOr(areaTop + areaHeight * leaf.mNorm.y(), areaTop));
        } else if (menuCount >= 2) {
            leaf.mLoc
                = QPointF(finiteOr(rowLeft + rowWidth * leaf.mNorm.x() / (menuCount - 1), rowLeft), rowTop);
        } else {
            // A lone menu leaf has no spacing to follow: it takes the row's left end.
            leaf.mLoc = QPointF(rowLeft, rowTop);
        }
    });
}

} // namespace ui
