#pragma once

#include <QRectF>

#include <algorithm>

namespace domain {

// One axis of QRectF::united: the span of a (from aAt over aSize, which may
// be negative) joined with b's, as Qt joins them.
inline void unitedSpan(qreal aAt, qreal aSize, qreal bAt, qreal bSize, qreal* low, qreal* high)
{
    *low = aAt;
    *high = aAt;
    if (aSize < 0)
        *low += aSize;
    else
        *high += aSize;
    if (bSize < 0) {
        *low = std::min(*low, bAt + bSize);
        *high = std::max(*high, bAt);
    } else {
        *low = std::min(*low, bAt);
        *high = std::max(*high, bAt + bSize);
    }
}

// QRectF::united, in line: the reader unites every event's area with its
// key's, and Qt's is a call into the library per event. Same results for
// every rectangle, null and negative sizes included.
inline QRectF unitedArea(const QRectF& a, const QRectF& b)
{
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    qreal left, right, top, bottom;
    unitedSpan(a.x(), a.width(), b.x(), b.width(), &left, &right);
    unitedSpan(a.y(), a.height(), b.y(), b.height(), &top, &bottom);
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace domain
