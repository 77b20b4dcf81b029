/*
 * Does the arithmetic of zooming and panning on plain values, returning a new zoom each time.
 * zoomedAt and panned take no account of the content's edges; heldWithin does. It settles the
 * scale first, because the limits of the offset depend on it.
 */
#include "model/viewzoom.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The offset along one axis that keeps [lo, hi] * scale over [0, extent].
double heldOffset(double offset, double scale, double lo, double hi, double extent)
{
    const double shown = (hi - lo) * scale;
    if (shown <= extent)
        return (extent - shown) / 2 - lo * scale;
    // The content is larger than the extent here, so the lower limit stays below the upper: [0,
    // 100] at scale 2 over 150 allows offsets from -50 to 0.
    return std::clamp(offset, extent - hi * scale, -lo * scale);
}

} // namespace

QRectF ViewZoom::map(const QRectF& r) const
{
    return QRectF(map(r.topLeft()), r.size() * mScale);
}

double smallestScale(const QSizeF& view, const QRectF& content)
{
    // Written as negations so that a NaN size is caught as well as an empty one.
    if (!(content.width() > 0) || !(content.height() > 0))
        return 1;
    return std::min(1.0, std::min(view.width() / content.width(), view.height() / content.height()));
}

ViewZoom heldWithin(const ViewZoom& zoom, const QSizeF& view, const QRectF& content)
{
    ViewZoom held = zoom;
    if (!std::isfinite(held.mScale) || !std::isfinite(held.mOffset.x()) || !std::isfinite(held.mOffset.y()))
        return ViewZoom();
    held.mScale = std::clamp(held.mScale, smallestScale(view, content), MaxZoomScale);
    held.mOffset.setX(
        heldOffset(held.mOffset.x(), held.mScale, content.left(), content.right(), view.width()));
    held.mOffset.setY(
        heldOffset(held.mOffset.y(), held.mScale, content.top(), content.bottom(), view.height()));
    return held;
}

ViewZoom zoomedAt(const ViewZoom& zoom, const QPointF& at, double factor)
{
    ViewZoom next = zoom;
    next.mScale = std::clamp(zoom.mScale * factor, 1 / MaxZoomScale, MaxZoomScale);
    // Taken from the clamped scale, so the point at stays put even when a limit cuts the factor
    // short.
    const double ratio = next.mScale / zoom.mScale;
    next.mOffset = at - (at - zoom.mOffset) * ratio;
    // Back to the fitted view exactly, not to within a rounding of it.
    if (std::abs(next.mScale - 1) < 1e-9)
        next.mScale = 1;
    return next;
}

ViewZoom panned(const ViewZoom& zoom, const QPointF& delta)
{
    ViewZoom next = zoom;
    next.mOffset += delta;
    return next;
}

} // namespace ui
