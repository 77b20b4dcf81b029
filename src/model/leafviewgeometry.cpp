/*
 * Works out the shapes of a leaf view as plain values: the two rectangles leaves are placed in,
 * curves, arrow heads and mouse rectangles. Nothing is kept between calls. curveBetween and
 * arrowAt return points, which setCurvePath and setArrowPath then write into a painter path the
 * caller owns.
 */
#include "model/leafviewgeometry.h"

#include "math/mathdefs.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

// One subtraction is enough for sums up to 720: 400 becomes 40, while 360 stays 360.
double wrapDegrees(double a)
{
    return a > 360 ? a - 360 : a;
}

QPointF atAngle(const QPointF& from, double degrees, double length)
{
    double x = 0;
    double y = 0;
    pointAtAngle(from.x(), from.y(), degrees, length, x, y);
    return {x, y};
}

QPointF onSlope(const QPointF& from, double slope, double distance)
{
    double x = 0;
    double y = 0;
    pointOnSlope(from.x(), from.y(), slope, distance, x, y);
    return {x, y};
}

QPointF between(const QPointF& a, const QPointF& b, double t)
{
    double x = 0;
    double y = 0;
    interpolate(a.x(), a.y(), b.x(), b.y(), t, x, y);
    return {x, y};
}

double squaredDistance(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// Mouse positions outside the int range cannot occur, but a cast of one
// would be undefined.
int truncated(double v)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Negated so that NaN, which fails every comparison, returns here and never reaches the cast.
    if (!(v > lo))
        return std::numeric_limits<int>::min();
    if (!(v < hi))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

bool isFinitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// With spacing 4 and radius 10, f is 26 and t is 47; a 200 by 200 view then gets an area 148 wide
// and 127 high, ending 26 short of the bottom.
void leafViewRects(int w, int h, float spacing, float radius, QRectF& menuRow, QRectF& area)
{
    const float f = spacing + radius + 12;
    const float t = 2 * radius + f + 1;
    const float width = static_cast<float>(w) - 2 * f;
    menuRow = QRectF(f, f, width, 1);
    area = QRectF(f, t, width, static_cast<float>(h) - f - t);
}

Curve curveBetween(const QPointF& u, const QPointF& v, double radius)
{
    Curve c;
    const double a = angleDegrees(v.x() - u.x(), v.y() - u.y());
    // Both ends sit 45 degrees off the line from u to v, on the same side of it. Swapping u and v
    // picks the other side, so curves in opposite directions stay apart.
    c.mStart = atAngle(u, wrapDegrees(a + 315), radius);
    c.mEnd = atAngle(v, wrapDegrees(a + 225), radius);
    const double b = angleDegrees(c.mEnd.x() - c.mStart.x(), c.mEnd.y() - c.mStart.y());
    const double d = std::sqrt(squaredDistance(c.mStart, c.mEnd));
    const double side = wrapDegrees(b + 270);
    const QPointF h1 = atAngle(c.mStart, side, 0.3 * d);
    const QPointF h2 = atAngle(c.mEnd, side, 0.3 * d);
    // Fractions 0.25 and 0.45 are not symmetric about the middle, so the bulge is lopsided.
    c.mControl1 = between(h1, h2, 0.25);
    c.mControl2 = between(h1, h2, 0.45);
    return c;
}

void setCurvePath(QPainterPath& path, const Curve& curve)
{
    path.clear();
    path.moveTo(curve.mStart);
    path.cubicTo(curve.mControl1, curve.mControl2, curve.mEnd);
}

Arrow arrowAt(const QPointF& tip, double slope, const QPointF& target, double radius)
{
    const QPointF p1 = onSlope(tip, slope, radius);
    const QPointF p2 = onSlope(tip, slope, -radius);
    // A slope has no direction, so both points at radius from the tip are tried; the one farther
    // from target becomes the base, and the head points towards target.
    const QPointF base = squaredDistance(p2, target) > squaredDistance(p1, target) ? p2 : p1;
    const double across = -1.0 / slope;
    Arrow arrow;
    arrow.mTip = tip;
    arrow.mCorner1 = onSlope(base, across, -radius / 2);
    arrow.mCorner2 = onSlope(base, across, radius / 2);
    return arrow;
}

void setArrowPath(QPainterPath& path, const Arrow& arrow)
{
    path.clear();
    path.moveTo(arrow.mTip);
    path.lineTo(arrow.mCorner1);
    path.lineTo(arrow.mCorner2);
    path.closeSubpath();
}

QRect pressRect(const QPointF& press)
{
    const QPoint p(truncated(press.x()), truncated(press.y()));
    // Two equal corners make a 1 by 1 rectangle, since QRect counts both corners as inside.
    return QRect(p, p);
}

// A drag from (10, 20) to (4, 50) gives left 4, top 20, width 6, height 30.
QRect rubberBandRect(const QPointF& press, const QPointF& drag)
{
    return QRect(truncated(std::min(press.x(), drag.x())), truncated(std::min(press.y(), drag.y())),
        truncated(std::abs(press.x() - drag.x())), truncated(std::abs(press.y() - drag.y())));
}

QRect rubberBandRepaint(const QRect& before, const QRect& after)
{
    // The extra pixel on each side covers an outline, which QPainter draws past a QRect's right
    // and bottom edges.
    return (before | after).adjusted(-1, -1, 1, 1);
}

// The margin gives a press without movement an extent: margin 3 makes a 6 by 6 square centred on
// it.
QRectF pickRect(const QPointF& press, const QPointF& drag, double margin)
{
    const double left = std::min(press.x(), drag.x());
    const double top = std::min(press.y(), drag.y());
    const double width = std::abs(press.x() - drag.x());
    const double height = std::abs(press.y() - drag.y());
    return QRectF(left - margin, top - margin, width + 2 * margin, height + 2 * margin);
}

} // namespace ui
