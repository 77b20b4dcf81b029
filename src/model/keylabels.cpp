#include "model/keylabels.h"

#include "domain/branch.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double Gap = 3; // between a disc and its name
constexpr double Padding = 2; // around the text

int rankOf(const Leaf* leaf)
{
    return leaf->mBranch ? leaf->mBranch->rank() : 0;
}

} // namespace

void KeyLabels::rankOrder(const LeafList& leaves, std::vector<const Leaf*>& out)
{
    out.clear();
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        const Leaf* leaf = node->item;
        if (leaf && !leaf->mKey.isEmpty() && isFinitePoint(leaf->mLoc))
            out.push_back(leaf);
    }
    std::sort(out.begin(), out.end(), [](const Leaf* a, const Leaf* b) {
        const int ra = rankOf(a);
        const int rb = rankOf(b);
        if (ra != rb)
            return ra > rb;
        if (a->mWeight != b->mWeight)
            return a->mWeight > b->mWeight;
        return a->mIndex < b->mIndex;
    });
}

bool KeyLabels::isFree(const QRectF& rect) const
{
    return std::none_of(
        mLabels.begin(), mLabels.end(), [&rect](const Label& label) { return label.mRect.intersects(rect); });
}

void KeyLabels::place(const std::vector<const Leaf*>& order, const QRectF& view, double radius,
    const QFontMetricsF& metrics, double maxWidth)
{
    mLabels.clear();
    const double height = metrics.height() + 2 * Padding;
    const QRectF reach = view.adjusted(-radius, -radius, radius, radius);
    int tries = 0;
    for (const Leaf* leaf : order) {
        if (static_cast<int>(mLabels.size()) >= MaxLabels || tries >= MaxTries)
            break;
        const QPointF& at = leaf->mLoc;
        if (!reach.contains(at))
            continue;
        ++tries;
        const QString text = metrics.elidedText(leaf->mKey, Qt::ElideRight, maxWidth);
        if (text.isEmpty())
            continue;
        const double width = metrics.horizontalAdvance(text) + 2 * Padding;
        const double top = at.y() - height / 2;
        const QRectF right(at.x() + radius + Gap, top, width, height);
        const QRectF left(at.x() - radius - Gap - width, top, width, height);
        if (isFree(right))
            mLabels.push_back({right, text});
        else if (isFree(left))
            mLabels.push_back({left, text});
    }
}

} // namespace ui
