#pragma once

// The geometry of the leaf view, kept apart from painting so that it can be
// checked number by number: where the view puts its two layout rectangles,
// where a curve between two discs starts, bends and ends, where its
// arrowhead goes, and the rectangles of the rubber band.

#include <QPointF>
#include <QRect>
#include <QRectF>

class QPainterPath;

namespace ui {

// Qt draws nothing sensible at a position that is not a number or infinite.
bool isFinitePoint(const QPointF& p);

// The menu row along the top and the area for all other leaves, inset from
// a view of w by h pixels by spacing + radius + 12.
void leafViewRects(int w, int h, float spacing, float radius, QRectF& menuRow, QRectF& area);

// A cubic curve from the circle of radius around u to the one around v. It
// leaves u 45 degrees counter-clockwise of the direction toward v and meets v
// 45 degrees clockwise of the direction back toward u, bulging to the left
// of travel, so the two ways between two discs form a lens.
struct Curve
{
    QPointF mStart;
    QPointF mControl1;
    QPointF mControl2;
    QPointF mEnd;
};
Curve curveBetween(const QPointF& u, const QPointF& v, double radius);

// Empties path and fills it with the curve.
void setCurvePath(QPainterPath& path, const Curve& curve);

// A triangle with its tip at a curve's end, `radius` long back along the
// tangent (away from the target centre) and `radius` wide.
struct Arrow
{
    QPointF mTip;
    QPointF mCorner1; // the corner reached first from the tip
    QPointF mCorner2;
};
// slope is dy/dx of the curve at tip; it may be infinite.
Arrow arrowAt(const QPointF& tip, double slope, const QPointF& target, double radius);

// Empties path and fills it with the closed triangle.
void setArrowPath(QPainterPath& path, const Arrow& arrow);

// The one-pixel rubber band of a press, in whole pixels truncated toward zero.
QRect pressRect(const QPointF& press);
// The rubber band between press and drag: corner and size each truncated
// toward zero, so a drag back onto the press point is empty.
QRect rubberBandRect(const QPointF& press, const QPointF& drag);

// What a move of the rubber band must repaint: both rectangles and the pixel
// around them that the antialiased outline touches.
QRect rubberBandRepaint(const QRect& before, const QRect& after);

// The rectangle whose leaves a press or sweep selects: the swept rectangle
// grown by margin on every side.
QRectF pickRect(const QPointF& press, const QPointF& drag, double margin);

} // namespace ui
