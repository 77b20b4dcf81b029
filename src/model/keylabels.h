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
    static constexpr int MaxDiscsInView = 200000;

    // The drawable leaves by rank, then weight (each highest first), then
    // index: the order names are given in.
    static void rankOrder(const LeafList& leaves, std::vector<const Leaf*>& out);

    // Places names for the discs of order, radius around their places, that
    // lie in view, measured with metrics and elided to maxWidth.
    void place(const std::vector<const Leaf*>& order, const QRectF& view, double radius,
        const QFontMetricsF& metrics, double maxWidth);
    const std::vector<Label>& labels() const { return mLabels; }

private:
    bool isFree(const QRectF& rect) const;
    // Whether a disc other than own reaches into rect.
    bool coversDisc(const QRectF& rect, const Leaf* own) const;

    std::vector<Label> mLabels;
    // The discs in the view by cells of CellSize pixels, rows of mColumns.
    QRectF mGridArea;
    double mRadius = 0;
    int mColumns = 0;
    int mRows = 0;
    std::vector<std::vector<const Leaf*>> mCells;
};

} // namespace ui
