#pragma once

// The grey curves of the leaf view, drawn once into an image and blitted at
// every paint. A large log gives thousands of distinct segments whose
// antialiased strokes take far longer to draw than a frame, so worker
// threads draw them side by side, each into its own band of rows of the one
// image: every worker paints over the whole image's geometry, clipped to its
// band, so the strokes come out exactly as one painter would draw them.
// Workers see only plain copies of the curves.

#include "model/leafviewgeometry.h"
#include "model/selection.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace ui {

class Leaf;
class LeafList;

class CurveLayer
{
public:
    void clear();
    bool isValid() const { return !mImage.isNull(); }
    // Whether the layer was drawn for a target of this size and ratio.
    bool matches(const QSize& pixels, qreal ratio) const;

    // Draws every curve, stroked with a one-pixel pen of color, into a fresh
    // layer of pixels device pixels at ratio. bands 0 lets the layer choose.
    // False when the image cannot be had; the layer is then invalid.
    bool draw(const QSize& pixels, qreal ratio, const std::vector<Curve>& curves, const QColor& color,
        int bands = 0);

    // Blits the layer at the painter's origin.
    void paint(QPainter& painter) const;

private:
    QImage mImage;
    QSize mPixels;
    qreal mRatio = 1;
};

// The discs of the leaf view, drawn once into an image with the selection
// they show and blitted at every paint. A change of selection redraws only
// around the discs whose look it changes: each such spot is cleared and every
// disc that reaches into it drawn again in list order, clipped to it, so the
// layer ends exactly as a whole new drawing would. On a nest of a million
// keys a click then costs a few discs, not a million.
class DiscLayer
{
public:
    using DrawDisc = std::function<void(QPainter&, const Leaf&, const Selection&)>;

    void clear();
    bool isValid() const { return !mImage.isNull(); }
    bool matches(const QSize& pixels, qreal ratio) const;
    const Selection& selection() const { return mSelection; }

    // Every disc of leaves, radius around its place, with drawDisc for the
    // selection, into a fresh layer. The layer keeps pointers to the leaves:
    // clear it before they change. False when the image cannot be had.
    bool draw(const QSize& pixels, qreal ratio, const LeafList& leaves, double radius,
        const Selection& selection, const DrawDisc& drawDisc);
    // Brings the layer to selection.
    void update(const Selection& selection, const DrawDisc& drawDisc);

    // Blits the layer at the painter's origin.
    void paint(QPainter& painter) const;

    // The discs whose places may lie in rect (logical pixels), in list
    // order, a superset of those that do; false when the layer is invalid
    // or some disc lies off it.
    bool discsNear(const QRectF& rect, std::vector<const Leaf*>& out) const;

private:
    // The device pixels that the disc at position i of mDiscs may touch.
    QRect spotOf(int i) const;
    // Every disc into mImage, with mSelection, over what it holds.
    void drawAll(const DrawDisc& drawDisc);
    void addIndex(int index, std::vector<int>& changed) const;

    QImage mImage;
    QSize mPixels;
    qreal mRatio = 1;
    double mRadius = 0;
    Selection mSelection; // the one the layer shows
    std::vector<const Leaf*> mDiscs; // drawable leaves in list order
    std::vector<std::pair<int, int>> mByIndex; // (leaf index, position in mDiscs), sorted
    // Positions in mDiscs of the discs reaching into each cell, ascending.
    bool mAllInside = true; // every disc's place lies on the picture
    int mColumns = 0;
    int mRows = 0;
    std::vector<std::vector<int>> mCells;
};

} // namespace ui
