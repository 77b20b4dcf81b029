#include "model/keylabels.h"

#include "domain/branch.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double Gap = 3; // between a disc and its name
constexpr double Padding = 2; // around the text
constexpr double CellSize = 32;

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

bool KeyLabels::coversDisc(const QRectF& rect, const Leaf* own) const
{
    // A disc whose centre lies within a radius of the box reaches into it.
    const QRectF near = rect.adjusted(-mRadius, -mRadius, mRadius, mRadius);
    const auto cell = [this](double v, double origin, int count) {
        return std::clamp(static_cast<int>(std::floor((v - origin) / CellSize)), 0, count - 1);
    };
    const int left = cell(near.left(), mGridArea.left(), mColumns);
    const int right = cell(near.right(), mGridArea.left(), mColumns);
    const int top = cell(near.top(), mGridArea.top(), mRows);
    const int bottom = cell(near.bottom(), mGridArea.top(), mRows);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            for (const Leaf* leaf : mCells[static_cast<size_t>(row) * static_cast<size_t>(mColumns)
                     + static_cast<size_t>(column)]) {
                if (leaf != own && near.contains(leaf->mLoc))
                    return true;
            }
        }
    }
    return false;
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

    mGridArea = reach;
    mRadius = radius;
    mColumns = std::max(1, static_cast<int>(std::ceil(reach.width() / CellSize)));
    mRows = std::max(1, static_cast<int>(std::ceil(reach.height() / CellSize)));
    mCells.assign(static_cast<size_t>(mColumns) * static_cast<size_t>(mRows), {});
    int inView = 0;
    for (const Leaf* leaf : order) {
        if (!reach.contains(leaf->mLoc))
            continue;
        if (++inView > MaxDiscsInView) {
            mCells.clear();
            return;
        }
        const int column
            = std::min(mColumns - 1, static_cast<int>((leaf->mLoc.x() - reach.left()) / CellSize));
        const int row = std::min(mRows - 1, static_cast<int>((leaf->mLoc.y() - reach.top()) / CellSize));
        mCells[static_cast<size_t>(row) * static_cast<size_t>(mColumns) + static_cast<size_t>(column)]
            .push_back(leaf);
    }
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
        for (const QRectF& rect : {right, left}) {
            if (view.contains(rect) && isFree(rect) && !coversDisc(rect, leaf)) {
                mLabels.push_back({rect, text});
                break;
            }
        }
    }
}

} // namespace ui
