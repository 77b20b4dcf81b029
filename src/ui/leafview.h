#pragma once

#include "ui/leafviewsegments.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <vector>

class QPainter;

namespace domain {
class Pattern;
}

namespace ui {

class Leaf;
class Look;
class Selection;
class Shared;

// The drawing area: every leaf as a disc at its place, every pattern as a
// chain of curves between the discs, and the pattern on show on top in the
// focus colours. Selects by click or rubber band and takes dropped files.
class LeafView : public QWidget
{
    Q_OBJECT

public:
    LeafView(const Look* look, Shared* shared, QWidget* parent = nullptr);
    ~LeafView() override;

    // The leaves changed: lay them out again before the next paint. Does not
    // repaint by itself.
    void markStale();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct LeafPaint
    {
        const Look* mLook;
        int mMaxWeight; // largest leaf weight at the last layout
    };

    void layout(int w, int h);
    void select();
    void drawLeaf(const Leaf& leaf, QPainter& painter, const Selection& selection) const;
    void drawPatterns(QPainter& painter);
    const domain::Pattern* shownPattern() const;
    void markDrawnSegments(const domain::Pattern* shown);
    bool drawLayer(QPainter& painter);
    void drawSegments(QPainter& painter);
    void drawSegment(QPainter& painter, const QPointF& from, const QPointF& to, bool arrow);

    const Look* mLook; // not owned
    Shared* mShared; // not owned
    LeafPaint mLeafPaint;
    bool mStale = true;
    QPointF mPressPoint{0, 0};
    QPointF mDragPoint{0, 0};
    bool mDragging = false;
    QRect mRubberBand;
    QPainterPath mCurvePath; // scratch, one segment at a time
    QPainterPath mArrowPath; // scratch, one arrowhead at a time

    // Built by each layout: steps to leaves, and the distinct segments that
    // all patterns together pass.
    LeafSlots mSlots;
    SegmentCounts mSegments;
    std::vector<int> mShownPassages; // per segment, passages of the shown pattern
    std::vector<char> mDrawn; // per segment, drawn in the curve colour

    // The curves of the patterns not on show, drawn once. Valid while the
    // layout, the size and the set of segments it shows stay the same.
    QImage mLayer;
    std::vector<char> mLayerDrawn;
    bool mLayerValid = false;
};

} // namespace ui
