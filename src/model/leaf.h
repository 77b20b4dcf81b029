#pragma once

#include <QDebug>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace domain {
class Branch;
}

namespace ui {

// The presentation record of one branch: what the views need of it, copied
// out, plus the positions computed for drawing. The views read a leaf's key,
// kind, weight and rectangle from these copies, and go to its branch only
// for what is not copied: its patterns and their count, its rank and its
// step pairs.
class Leaf
{
public:
    Leaf() = default;
    // A copy has the other's branch data and fresh positions.
    Leaf(const Leaf& other);
    // Copies the branch data; the target keeps its own mLoc and mNorm.
    Leaf& operator=(const Leaf& other);

    // Copies key, gesture, rectangle and weight of a branch, which must not
    // be null. mIndex, mLoc and mNorm stay as they are.
    void setBranch(const domain::Branch* branch);

    // Whether rect contains the drawing position, edges included.
    bool isInside(const QRectF& rect) const;
    // A menu leaf goes on the menu row.
    bool isMenu() const;

    int mIndex = -1; // index of the branch in the nest: the leaf's identity
    const domain::Branch* mBranch = nullptr; // not owned; views only read it
    QString mKey;
    int mKind = -1; // gesture code of the branch (GestureMenu leaves go on the menu row)
    int mWeight = 0; // the branch's weight()
    QRectF mRect{0, 0, 0, 0};
    QPointF mLoc{0, 0}; // drawing position, set by LeafLayout::place
    QPointF mNorm{0, 0}; // normalised position, set by LeafLayout::normalize
};

// key= "<key>" l= <left> t= <top> loc= QPointF(x,y)
QDebug operator<<(QDebug debug, const Leaf& leaf);

} // namespace ui
