/*
 * Fills a leaf from a branch or from another leaf; neither route touches mLoc or mNorm, which
 * belong to the layout.
 */
#include "model/leaf.h"

#include "domain/branch.h"
#include "domain/gesture.h"

#include <cassert>

namespace ui {

// The members take their in-class defaults before the assignment runs, so the copy starts with
// both positions at (0, 0).
Leaf::Leaf(const Leaf& other)
{
    *this = other;
}

Leaf& Leaf::operator=(const Leaf& other)
{
    if (&other == this)
        return *this;
    mIndex = other.mIndex;
    mBranch = other.mBranch;
    mKey = other.mKey;
    mKind = other.mKind;
    mWeight = other.mWeight;
    mRect = other.mRect;
    return *this;
}

// The index is the caller's to set, as LeafList::addBranch does right after this call.
void Leaf::setBranch(const domain::Branch* branch)
{
    assert(branch);
    mBranch = branch;
    mKey = branch->mKey;
    mKind = branch->mGesture;
    mRect = branch->mRect;
    mWeight = branch->weight();
}

bool Leaf::isInside(const QRectF& rect) const
{
    return rect.contains(mLoc);
}

bool Leaf::isMenu() const
{
    return mKind == domain::GestureMenu;
}

QDebug operator<<(QDebug debug, const Leaf& leaf)
{
    debug << "key=" << leaf.mKey << "l=" << leaf.mRect.left() << "t=" << leaf.mRect.top()
          << "loc=" << leaf.mLoc;
    return debug;
}

} // namespace ui
