#pragma once

#include <QRectF>

#include <algorithm>

namespace domain {

// QRectF::united, in line: the reader unites every event's area with its
// key's, and Qt's is a call into the library per event. Same results for
// every rectangle, null and negative sizes included.
inline QRectF unitedArea(const QRectF& a, const QRectF& b)
{
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    qreal left = a.x();
    qreal right = a.x();
    if (a.width() < 0)
        left += a.width();
    else
        right += a.width();
    if (b.width() < 0) {
        left = std::min(left, b.x() + b.width());
        right = std::max(right, b.x());
    } else {
        left = std::min(left, b.x());
        right = std::max(right, b.x() + b.width());
    }
    qreal top = a.y();
    qreal bottom = a.y();
    if (a.height() < 0)
        top += a.height();
    else
        bottom += a.height();
    if (b.height() < 0) {
        top = std::min(top, b.y() + b.height());
        bottom = std::max(bottom, b.y());
    } else {
        top = std::min(top, b.y());
        bottom = std::max(bottom, b.y() + b.height());
    }
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace domain
