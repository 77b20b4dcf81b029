#pragma once

#include <QFontMetricsF>
#include <QRectF>
#include <QString>

#include <vector>

namespace ui {

class Leaf;
class LeafList;

// The names drawn beside the discs. The most used keys are named first;
// each name goes right of its disc, else left of it, inside the view, where
// it covers no other disc and meets no name already placed, and is elided to
// a width that keeps a crowded map readable. Zoomed in, the discs part and
// more names find room.
class KeyLabels
{
public:
    struct Label
    {
        QRectF mRect; // where the text goes, with its padding
        QString mText; // elided
    };

    // Most names drawn at once, and most discs tried for one paint.
    static constexpr int MaxLabels = 400;
    static constexpr int MaxTries = 4000;
    // More discs than this in the view leave no room for any name.
    static constexpr int MaxDiscsInView = 50000;

    // Places names for those of candidates whose discs, radius around their
    // places, lie in view, by rank, then weight (each highest first), then
    // index, measured with metrics and elided to maxWidth. Candidates must
    // hold every disc in view; those outside it are dropped from them.
    void place(std::vector<const Leaf*>& candidates, const QRectF& view, double radius,
        const QFontMetricsF& metrics, double maxWidth);
    void clear() { mLabels.clear(); }
    const std::vector<Label>& labels() const { return mLabels; }

private:
    bool isFree(const QRectF& rect) const;
    // Whether a disc other than own reaches into rect.
    bool coversDisc(const QRectF& rect, const Leaf* own) const;

    std::vector<Label> mLabels;
    struct Ranked
    {
        int mRank;
        int mWeight;
        int mIndex;
        const Leaf* mLeaf;
    };
    std::vector<Ranked> mRanked; // scratch: the candidates tried, in order
    // The discs in the view by cells of CellSize pixels, rows of mColumns.
    QRectF mGridArea;
    double mRadius = 0;
    int mColumns = 0;
    int mRows = 0;
    std::vector<std::vector<const Leaf*>> mCells;
};

// The leaves by their normalised places, which no zoom changes, built once
// per load: a zoomed view finds the few leaves in sight without a walk of a
// million.
class NormIndex
{
public:
    static constexpr int Side = 256; // cells across and down the unit square

    void clear();
    void build(const LeafList& leaves);
    bool isBuilt() const { return mBuilt; }

    // The leaves whose normalised places may lie in rect, and every leaf
    // placed otherwise (menu keys); false, with out empty, when there are
    // more than limit.
    bool gather(const QRectF& rect, int limit, std::vector<const Leaf*>& out) const;

private:
    bool mBuilt = false;
    std::vector<std::vector<const Leaf*>> mCells;
    std::vector<const Leaf*> mElsewhere; // menu leaves, and places off the square
};

} // namespace ui
