#pragma once

#include "model/curvelayer.h"
#include "model/disclayer.h"
#include "model/keyfinder.h"
#include "model/keylabels.h"
#include "model/leafviewgeometry.h"
#include "model/segmentcounts.h"
#include "model/viewzoom.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <vector>

class QPainter;
class QWheelEvent;

namespace domain {
class Pattern;
}

namespace ui {

class FindField;
class Leaf;
class Look;
class Selection;
class Shared;

// What resting the mouse on a disc tells: its key, its kind (down, up,
// menu), how many patterns start at it and its rank, one a line.
QString leafToolTip(const Leaf& leaf);

// The drawing area: every leaf as a disc at its place, every pattern as a
// chain of curves between the discs (those seen fewer times than shared's
// seenAtLeast() left out), and the pattern on show on top in the focus
// colours. Selects by click or rubber band and takes dropped files.
class LeafView : public QWidget
{
    Q_OBJECT

public:
    LeafView(const Look* look, Shared* shared, QWidget* parent = nullptr);
    ~LeafView() override;

    // The leaves were rebuilt (after every load): lay them out and gather
    // their patterns' segments again before the next paint. Does not repaint
    // by itself.
    void markStale();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The view's zoom and pan over the fitted drawing; fitted at start. The
    // leaves are laid out at the zoom, so clicks, bands and tooltips meet
    // the discs where they are drawn.
    const ViewZoom& zoom() const { return mZoom; }
    void setZoom(const ViewZoom& zoom);
    void zoomBy(double factor); // about the middle of the view
    void zoomToFit();

    // How slow a full paint must be for zooms and pans to show the last
    // picture moved and scaled until the view rests; 40 ms unless a test
    // asks for another.
    void setPreviewAfter(qint64 ns) { mPreviewAfterNs = ns; }
    bool isPreviewing() const { return !mPreview.isNull(); }
    // The next paint is a full one, as for a picture that is exported.
    void paintInFull() { settle(); }

    // Key names beside the discs where they fit; off unless asked for.
    void setLabelsShown(bool shown);
    bool labelsShown() const { return mLabelsShown; }
    // The names placed by the last layout.
    const std::vector<KeyLabels::Label>& labels() const { return mLabels.labels(); }

    // The find field over the top of the drawing: typing marks the keys
    // whose text holds it, Enter selects them, Escape closes it.
    void openFind();
    FindField* findField() const { return mFindField; }
    // Leaf indices the find field marks, in list order.
    const std::vector<int>& findMatches() const { return mFindMatches; }

    // A mouse button is held for a click or a band: the selections it makes
    // are one gesture, numbered by pressCount.
    bool isDragging() const { return mDragging; }
    quint64 pressCount() const { return mPressCount; }

signals:
    void requestLoad(QUrl url);

public slots:
    void selectionChanged(quint64 mask);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Left and Right step the focus key's patterns, Up and Down the
    // selected keys, as the bars' arrows do; Escape clears the selection.
    // Space held makes a drag with the left button pan.
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The one hit test of tooltips and clicks: the disc drawn on top whose
    // centre lies within the pick margin of p, or null.
    const Leaf* leafAt(const QPointF& p);
    // The leaves whose places lie in rect, in list order (bottom first).
    void leavesIn(const QRectF& rect, std::vector<const Leaf*>& out);

    struct LeafPaint
    {
        const Look* mLook;
        int mMaxWeight; // largest leaf weight at the last layout
    };

    void layout(int w, int h);
    void gatherSegments();
    void select();
    void drawLeaf(const Leaf& leaf, QPainter& painter, const Selection& selection) const;
    // The pen and brush of a leaf's disc under selection.
    DiscStyle leafStyle(const Leaf& leaf, const Selection& selection) const;
    void drawPatterns(QPainter& painter);
    void drawShownPattern(QPainter& painter);
    bool drawPreview(QPainter& painter);
    void startPreview();
    void settle();
    void markDrawnSegments(const domain::Pattern* shown);
    bool drawLayer(QPainter& painter);
    bool drawDiscLayer(QPainter& painter);
    // Whether the painter rasterises and maps the view's pixels onto whole
    // device pixels, so that a layer blitted through it is not resampled.
    static bool onPixelGrid(const QPainter& painter);
    void drawCurve(QPainter& painter, const Curve& curve, const QPointF& target, bool arrow);
    void drawFindMarks(QPainter& painter);
    // The found routine of shared's routine path, as lines from key to key
    // and each step's number.
    void drawRoutinePath(QPainter& painter);
    void drawLabels(QPainter& painter);
    void applyZoom(const ViewZoom& zoom);
    void placeFindField();
    void find(const QString& text);
    void selectFound();
    void closeFind();

    const Look* mLook; // not owned
    Shared* mShared; // not owned
    LeafPaint mLeafPaint;
    bool mStale = true;
    // The leaves or their patterns may have changed since the segments were
    // gathered; a resize alone moves the leaves but keeps the segments.
    bool mPatternsStale = true;
    QPointF mPressPoint{0, 0};
    QPointF mDragPoint{0, 0};
    bool mDragging = false;
    QRect mRubberBand;
    QPainterPath mCurvePath; // scratch, one segment at a time
    QPainterPath mArrowPath; // scratch, one arrowhead at a time
    quint64 mPressCount = 0;

    ViewZoom mZoom;
    // The fitted drawing's extent: the view's rectangle and every curve
    // that bulges out of it, which a pan may bring into sight.
    QRectF mContent;
    bool mSpaceHeld = false;
    bool mPanning = false;
    QPointF mPanFrom{0, 0};

    // While a zoom or pan goes on over a log whose full paint is slow: the
    // last full picture, the zoom it was drawn at, and the timer that
    // paints in full once the view rests.
    qint64 mFullPaintNs = 0;
    qint64 mPreviewAfterNs;
    QImage mPreview;
    ViewZoom mPreviewZoom;
    QTimer mSettle;

    bool mLabelsShown = false;
    NormIndex mNormIndex; // built for the names once per load
    quint64 mNormIndexGeneration = 0; // the leaf index generation it was built for
    std::vector<const Leaf*> mLabelOrder; // scratch of the layout
    KeyLabels mLabels;

    FindField* mFindField = nullptr; // a child, hidden until asked for
    KeyFinder mFinder;
    quint64 mFinderGeneration = 0; // the leaf index generation it was built for
    std::vector<int> mFindMatches;

    // Built by each layout: the distinct segments that all patterns together
    // pass, between the leaves the index gives for their steps, and the curve
    // of each. The index's generation and which of its leaves could be drawn
    // tell the next layout whether the segments still hold.
    quint64 mIndexGeneration = 0;
    std::vector<char> mDrawnLeaves;
    std::vector<char> mNextDrawnLeaves; // scratch of the layout, kept for its storage
    SegmentCounts mSegments;
    std::vector<Curve> mCurves;
    std::vector<int> mShownPassages; // per segment, passages of the shown pattern
    std::vector<char> mDrawn; // per segment, passed by a pattern not on show

    // Every segment's grey curve, drawn once per layout and size. Under a
    // curve on show it differs from the curve's absence only in the
    // antialiased edge pixels, which the black stroke on top nearly hides.
    CurveLayer mLayer;
    // Every disc, with the selection it was drawn for; a change of selection
    // redraws only around the discs it changes.
    DiscLayer mDiscLayer;
    std::vector<const Leaf*> mNearDiscs; // scratch of select()
};

} // namespace ui
