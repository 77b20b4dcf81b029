#pragma once

// The leaf view's zoom and pan, kept apart from painting so that it can be
// checked number by number. A zoom maps the fitted drawing (the one the
// layout rectangles give at the view's size) onto the view: a point p of the
// fitted drawing shows at p * scale + offset. Scale 1 and offset 0 are the
// fitted view, where the drawing is exactly what it is without a zoom.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace ui {

struct ViewZoom
{
    double mScale = 1;
    QPointF mOffset{0, 0};

    bool isFitted() const { return mScale == 1 && mOffset == QPointF(0, 0); }
    QPointF map(const QPointF& p) const { return p * mScale + mOffset; }
    QRectF map(const QRectF& r) const;
    // The fitted drawing's point shown at view point p.
    QPointF unmap(const QPointF& p) const { return (p - mOffset) / mScale; }
    QRectF unmap(const QRectF& r) const { return QRectF(unmap(r.topLeft()), r.size() / mScale); }
    bool operator==(const ViewZoom& other) const
    {
        return mScale == other.mScale && mOffset == other.mOffset;
    }
    bool operator!=(const ViewZoom& other) const { return !(*this == other); }
};

// Largest scale a zoom reaches: a million keys over a screen's width are a
// few hundredths of a pixel apart in the fitted drawing.
constexpr double MaxZoomScale = 4096;
// One step of Ctrl++ and Ctrl+-, and of one notch of the wheel.
constexpr double ZoomStep = 1.25;

// zoom scaled by factor about the view point at, which keeps showing the
// same point of the drawing; then held within limits.
ViewZoom zoomedAt(const ViewZoom& zoom, const QPointF& at, double factor);

// zoom moved by delta view pixels.
ViewZoom panned(const ViewZoom& zoom, const QPointF& delta);

// zoom held so that content (in the fitted drawing's coordinates) covers the
// view of size view where it is larger, and is centred where it is smaller;
// the scale held between the one that shows all of content and
// MaxZoomScale. Content is the view's own rectangle, grown by whatever
// sticks out of it (a curve bulging over an edge), so a fitted view may pan
// just far enough to show every curve whole.
ViewZoom heldWithin(const ViewZoom& zoom, const QSizeF& view, const QRectF& content);

// The smallest scale that shows all of content in view.
double smallestScale(const QSizeF& view, const QRectF& content);

} // namespace ui
