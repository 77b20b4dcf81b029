#pragma once

// The discs of the leaf view, drawn once into an image with the selection
// they show and blitted at every paint. A change of selection redraws only
// around the discs whose look it changes: each such spot is cleared and every
// disc that reaches into it drawn again in list order, clipped to it, so the
// layer ends exactly as a whole new drawing would. On a nest of a million
// keys a click then costs a few discs, not a million.
//
// Qt's antialiased ellipse costs microseconds a disc, most of it in making
// and flattening its outline; a million discs took seconds. At one device
// pixel per logical pixel the layer stamps them instead: the coverage of
// Qt's own fill and pen at each sixteenth of a pixel of the centre is taken
// from Qt once per drawing, and every disc blends its brush and then its pen
// through the mask of its centre with the arithmetic of Qt's source-over. The
// pixels are those of Qt's ellipse with the centre moved by less than a
// thirty-second of a pixel (a layer of fewer than a few thousand discs, and
// one at another ratio, draws Qt's ellipses). The rows of a black disc over
// pixels they cannot change, to the bit, are left out.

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

// How a disc is drawn: a solid brush inside and a one-pixel pen along it.
struct DiscStyle
{
    QColor mPen;
    QColor mBrush;
};

class DiscLayer
{
public:
    using StyleOf = std::function<DiscStyle(const Leaf&, const Selection&)>;

    void clear();
    bool isValid() const { return !mImage.isNull(); }
    bool matches(const QSize& pixels, qreal ratio) const;
    const Selection& selection() const { return mSelection; }

    // Every disc of leaves, radius around its place, in the style styleOf
    // gives it under selection, into a fresh layer. The layer keeps
    // pointers to the leaves: clear it before they change. bands 0 lets the
    // layer choose how many rows' bands to draw side by side. False when the
    // image cannot be had.
    bool draw(const QSize& pixels, qreal ratio, const LeafList& leaves, double radius,
        const Selection& selection, const StyleOf& styleOf, int bands = 0);
    // Brings the layer to selection.
    void update(const Selection& selection, const StyleOf& styleOf);

    // Blits the layer at the painter's origin.
    void paint(QPainter& painter) const;
    // Its pixels, premultiplied, at the ratio it was drawn for.
    const QImage& image() const { return mImage; }

    // The discs whose places may lie in rect (logical pixels), in list
    // order, a superset of those that do; false when the layer is invalid
    // or some disc lies off it.
    bool discsNear(const QRectF& rect, std::vector<const Leaf*>& out) const;

    // The pen and brush of a disc as QPainter draws them.
    static void drawDisc(QPainter& painter, const QPointF& at, double radius, const DiscStyle& style);

private:
    // Where a disc is stamped: the mask of its centre's sixteenths and the
    // device pixel of the mask's corner.
    struct Stamp
    {
        int mX;
        int mY;
        int mMask;
    };
    // What a drawing knows of its pixels' alphas, row by row.
    class Strips;
    struct Colors;
    // The coverage of Qt's fill and of its pen, by device pixel of a mask.
    struct Masks
    {
        int mSide = 0;
        std::vector<quint8> mFill;
        std::vector<quint8> mPen;
        // By mask and row, the columns from the first to past the last
        // that either covers: the rest of the row is left as it is.
        std::vector<std::pair<quint8, quint8>> mSpans;
        // By mask and row, the most coverage of the fill and of the pen.
        std::vector<std::pair<quint8, quint8>> mMost;
    };

    // The device pixels that the disc at position i of mDiscs may touch.
    QRect spotOf(int i) const;
    // Whether the layer stamps its discs rather than drawing them with Qt.
    bool stamps() const { return !mMasks.mFill.empty(); }
    void indexDiscs(const LeafList& leaves);
    void makeMasks();
    void placeStamps();
    // Every disc into mImage, with mSelection, over what it holds.
    void drawAll(int bands);
    // Draws, in list order, the discs at positions in order (all when
    // null) that reach into clip (device pixels), clipped to it.
    void drawInto(const QRect& clip, const std::vector<int>* order);
    // Leaves out the rows of a black disc that strips tells cannot change.
    void stamp(int i, const QRect& clip, const Colors& colors, Strips& strips);
    // The positions in mDiscs of the discs whose look differs between the
    // shown selection and selection; more than MaxSpots when many do.
    std::vector<int> changedDiscs(const Selection& selection) const;
    // The changed discs' spots, merged into rectangles that do not overlap.
    std::vector<QRect> spotsOf(const std::vector<int>& changed) const;
    void redrawSpot(const QRect& spot);
    // The positions in mDiscs of the discs reaching into the cells that
    // device (device pixels on the picture) touches, ascending.
    void discsInCells(const QRect& device, std::vector<int>& out) const;
    void addIndex(int index, std::vector<int>& changed) const;

    QImage mImage;
    uchar* mBits = nullptr; // mImage's, taken where it cannot be shared
    QSize mPixels;
    qreal mRatio = 1;
    double mRadius = 0;
    Selection mSelection; // the one the layer shows
    StyleOf mStyleOf;
    std::vector<const Leaf*> mDiscs; // drawable leaves in list order
    std::vector<std::pair<int, int>> mByIndex; // (leaf index, position in mDiscs), sorted
    std::vector<Stamp> mStamps; // by position in mDiscs, when the layer stamps
    Masks mMasks;
    bool mAllInside = true; // every disc's place lies on the picture
    int mColumns = 0;
    int mRows = 0;
    // Positions in mDiscs of the discs reaching into each cell, ascending,
    // one cell after another; by cell (and one past the last), where its
    // positions begin.
    std::vector<int> mCellDiscs;
    std::vector<int> mCellStarts;
};

} // namespace ui
