/*
 * Chooses which discs get a name and where it goes, and finds leaves by place without walking them
 * all. KeyLabels::place sorts the discs in sight into a grid, ranks them, and gives each in turn
 * the first free box beside it; isFree tests that box against the names already placed and
 * coversDisc against the grid, so both depend on the state place has set up. NormIndex is a
 * separate, longer-lived grid over normalised places, filled by build and read by gather.
 */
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
// Affects only how many discs a lookup visits, not its answer, since coversDisc tests each centre
// exactly.
constexpr double CellSize = 32;

int rankOf(const Leaf* leaf)
{
    return leaf->mBranch ? leaf->mBranch->rank() : 0;
}

} // namespace

// The box grown by the radius keeps its square corners, so the test errs towards covered: with
// radius 10, a centre 9 right of and 9 below a corner counts, though it is about 12.7 away.
bool KeyLabels::coversDisc(const QRectF& rect, const Leaf* own) const
{
    // A disc whose centre lies within a radius of the box reaches into it.
    const QRectF near = rect.adjusted(-mRadius, -mRadius, mRadius, mRadius);
    // Clamping keeps the index inside mCells when the grown box passes the grid's edge; the border
    // cells read instead do no harm, as contains still decides.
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
    // Boxes that merely share an edge do not intersect, so names may touch.
    return std::none_of(
        mLabels.begin(), mLabels.end(), [&rect](const Label& label) { return label.mRect.intersects(rect); });
}

void KeyLabels::place(std::vector<const Leaf*>& candidates, const QRectF& view, double radius,
    const QFontMetricsF& metrics, double maxWidth)
{
    // Emptied before anything else, so that the early return for a crowded view leaves no names
    // from the last call.
    mLabels.clear();
    const double height = metrics.height() + 2 * Padding;
    // A disc centred just outside the view can still show in it and block a name, so the grid
    // extends one radius further.
    const QRectF reach = view.adjusted(-radius, -radius, radius, radius);

    mGridArea = reach;
    mRadius = radius;
    // At least one column and row, or the clamp in coversDisc would have an upper bound below its
    // lower one.
    mColumns = std::max(1, static_cast<int>(std::ceil(reach.width() / CellSize)));
    mRows = std::max(1, static_cast<int>(std::ceil(reach.height() / CellSize)));
    mCells.assign(static_cast<size_t>(mColumns) * static_cast<size_t>(mRows), {});
    // Only the discs in sight take part.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                         [&reach](const Leaf* leaf) {
                             return !leaf || !isFinitePoint(leaf->mLoc) || !reach.contains(leaf->mLoc);
                         }),
        candidates.end());
    if (static_cast<int>(candidates.size()) > MaxDiscsInView)
        return;
    for (const Leaf* leaf : candidates) {
        const int column
            = std::min(mColumns - 1, static_cast<int>((leaf->mLoc.x() - reach.left()) / CellSize));
        // contains accepts the far edge, so the min is needed: in a reach 640 high, a centre on
        // the bottom edge gives 640 / 32 = 20, one past the last row, 19.
        const int row = std::min(mRows - 1, static_cast<int>((leaf->mLoc.y() - reach.top()) / CellSize));
        mCells[static_cast<size_t>(row) * static_cast<size_t>(mColumns) + static_cast<size_t>(column)]
            .push_back(leaf);
    }
    // Only the first MaxTries in rank order can be tried: those are sorted,
    // on copies of what the order compares, not through the leaves.
    mRanked.clear();
    mRanked.reserve(candidates.size());
    for (const Leaf* leaf : candidates)
        mRanked.push_back({rankOf(leaf), leaf->mWeight, leaf->mIndex, leaf});
    // Rank outweighs weight: rank 2 with weight 5 goes before rank 1 with weight 900. The index
    // settles ties, so the same names win at every paint.
    const auto before = [](const Ranked& a, const Ranked& b) {
        if (a.mRank != b.mRank)
            return a.mRank > b.mRank;
        if (a.mWeight != b.mWeight)
            return a.mWeight > b.mWeight;
        return a.mIndex < b.mIndex;
    };
    const auto tried
        = mRanked.begin() + std::min<std::ptrdiff_t>(MaxTries, static_cast<std::ptrdiff_t>(mRanked.size()));
    // Brings the first MaxTries to the front in linear time on average, so only those need the
    // full sort. With fewer candidates, tried is the end and the sort takes them all.
    std::nth_element(mRanked.begin(), tried, mRanked.end(), before);
    std::sort(mRanked.begin(), tried, before);
    mRanked.erase(tried, mRanked.end());
    int tries = 0;
    for (const Ranked& ranked : mRanked) {
        const Leaf* leaf = ranked.mLeaf;
        if (static_cast<int>(mLabels.size()) >= MaxLabels || tries >= MaxTries)
            break;
        const QPointF& at = leaf->mLoc;
        // A disc without a key gets no name but stays in the grid, so it still keeps other names
        // off.
        if (leaf->mKey.isEmpty())
            continue;
        ++tries;
        const double top = at.y() - height / 2;
        // A name's narrowest box on either side: where even that meets a
        // disc or a name, so would the name, and measuring it is spared.
        const QRectF rightmost(at.x() + radius + Gap, top, 2 * Padding + 1, height);
        const QRectF leftmost(at.x() - radius - Gap - 2 * Padding - 1, top, 2 * Padding + 1, height);
        // With radius 6 and a centre at x 100, the narrowest boxes span 109 to 114 and 86 to 91.
        // The full box starts from the same edge beside the disc and grows away from it, so it
        // meets whatever these meet.
        if (!(isFree(rightmost) && !coversDisc(rightmost, leaf))
            && !(isFree(leftmost) && !coversDisc(leftmost, leaf)))
            continue;
        const QString text = metrics.elidedText(leaf->mKey, Qt::ElideRight, maxWidth);
        if (text.isEmpty())
            continue;
        const double width = metrics.horizontalAdvance(text) + 2 * Padding;
        const QRectF right(at.x() + radius + Gap, top, width, height);
        const QRectF left(at.x() - radius - Gap - width, top, width, height);
        // Right is tried first and the break allows one name a disc. A placed name is never moved,
        // so later discs must fit around it or go unnamed.
        for (const QRectF& rect : {right, left}) {
            if (view.contains(rect) && isFree(rect) && !coversDisc(rect, leaf)) {
                mLabels.push_back({rect, text});
                break;
            }
        }
    }
}

void NormIndex::clear()
{
    mBuilt = false;
    mCells.clear();
    mElsewhere.clear();
}

// Keeps pointers to the leaves, so clear or rebuild it before they go.
void NormIndex::build(const LeafList& leaves)
{
    clear();
    mCells.resize(static_cast<size_t>(Side) * Side);
    for (auto* node = leaves.firstNode(); node; node = node->next) {
        const Leaf* leaf = node->item;
        if (!leaf)
            continue;
        const QPointF& n = leaf->mNorm;
        // Written as a negated range test so that NaN, which fails every comparison, lands in
        // mElsewhere and never reaches the casts below.
        if (leaf->isMenu() || !(n.x() >= 0 && n.x() <= 1 && n.y() >= 0 && n.y() <= 1)) {
            mElsewhere.push_back(leaf);
            continue;
        }
        // A place of exactly 1 would give 256, so it joins the last cell, 255.
        const int column = std::min(Side - 1, static_cast<int>(n.x() * Side));
        const int row = std::min(Side - 1, static_cast<int>(n.y() * Side));
        mCells[static_cast<size_t>(row) * Side + static_cast<size_t>(column)].push_back(leaf);
    }
    mBuilt = true;
}

bool NormIndex::gather(const QRectF& rect, int limit, std::vector<const Leaf*>& out) const
{
    out.clear();
    if (mCells.empty())
        return true;
    const auto cell
        = [](double v) { return std::clamp(static_cast<int>(std::floor(v * Side)), 0, Side - 1); };
    // A rect wholly off the unit square, or one with a NaN edge, touches no cell; only the leaves
    // without a cell can matter.
    if (!(rect.right() >= 0 && rect.left() <= 1 && rect.bottom() >= 0 && rect.top() <= 1)) {
        out = mElsewhere;
        return true;
    }
    const int left = cell(rect.left());
    const int right = cell(rect.right());
    const int top = cell(rect.top());
    const int bottom = cell(rect.bottom());
    // Counted before anything is copied, so a refusal is cheap and leaves out empty. The leaves of
    // mElsewhere count towards limit too.
    size_t total = mElsewhere.size();
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            total += mCells[static_cast<size_t>(row) * Side + static_cast<size_t>(column)].size();
    }
    if (total > static_cast<size_t>(limit))
        return false;
    out.reserve(total);
    out = mElsewhere;
    // Each leaf sits in one cell or in mElsewhere, so none comes twice, but the result runs cell
    // by cell and not in list order.
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const std::vector<const Leaf*>& leaves
                = mCells[static_cast<size_t>(row) * Side + static_cast<size_t>(column)];
            out.insert(out.end(), leaves.begin(), leaves.end());
        }
    }
    return true;
}

} // namespace ui
