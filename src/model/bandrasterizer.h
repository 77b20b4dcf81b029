#pragma once

#include "model/curvelayer.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace ui {

// Qt blends an antialiased stroke a pixel or two at a time through its
// span functions, which costs tens of nanoseconds a pixel; the grey layer
// of a large log covers every pixel several times over. At one device pixel
// per logical pixel the layer draws its strokes itself instead: each curve
// flattened into short lines, each line rasterised two pixels per step along
// its major axis with the coverage split by distance, as Qt's own one-pixel
// antialiased lines do. Only the rows of the band are written.
//
// Its reference is the QPainter road it stands in for (drawBand in
// curvelayer.cpp): an antialiased QPainterPath of each curve stroked with a
// pen of width 1 in the layer's colour. The layer's tests hold the
// two roads to the same picture.
class BandRasterizer
{
public:
    BandRasterizer(
        uchar* pixels, const QSize& size, qsizetype bytesPerLine, const QRect& band, const QColor& color)
        : mPixels(pixels)
        , mWidth(size.width())
        , mTop(band.top())
        , mBottom(band.bottom() + 1)
        , mBytesPerLine(bytesPerLine)
        , mColor(qPremultiply(color.rgba()))
    {
    }

    void curve(const Curve& c)
    {
        // The polyline's distance from the cubic is at most an eighth of the
        // largest second difference (times six) over the square of the steps.
        const QPointF d1 = c.mStart - 2 * c.mControl1 + c.mControl2;
        const QPointF d2 = c.mControl1 - 2 * c.mControl2 + c.mEnd;
        const double d = std::sqrt(std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2)));
        const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(6 * d / (8 * Flatness)))), 1, 256);
        // Forward differences of the cubic's polynomial form.
        const QPointF a = c.mEnd - c.mStart + 3 * (c.mControl1 - c.mControl2);
        const QPointF b = 3 * (c.mStart - 2 * c.mControl1 + c.mControl2);
        const QPointF k = 3 * (c.mControl1 - c.mStart);
        const double h = 1.0 / steps;
        QPointF f1 = a * (h * h * h) + b * (h * h) + k * h;
        QPointF f2 = a * (6 * h * h * h) + b * (2 * h * h);
        const QPointF f3 = a * (6 * h * h * h);
        QPointF previous = c.mStart;
        QPointF point = c.mStart;
        for (int i = 1; i <= steps; ++i) {
            point += f1;
            f1 += f2;
            f2 += f3;
            const QPointF next = i == steps ? c.mEnd : point;
            line(previous, next);
            previous = next;
        }
    }

private:
    static constexpr double Flatness = 0.1;
    // Keeps coordinates positive for the fixed point; isNear() keeps them above -Offset.
    static constexpr int Offset = 1 << 17;

    // Source-over of the opaque colour at coverage 0 .. 256.
    void blend(int x, int y, int coverage)
    {
        if (x < 0 || x >= mWidth || y < mTop || y >= mBottom || coverage <= 0)
            return;
        QRgb* pixel = reinterpret_cast<QRgb*>(mPixels + y * mBytesPerLine) + x;
        const quint32 keep = 256 - static_cast<quint32>(std::min(coverage, 256));
        const quint32 take = 256 - keep;
        const quint32 dst = *pixel;
        const quint32 rb = (((dst & 0xff00ff) * keep + (mColor & 0xff00ff) * take) >> 8) & 0xff00ff;
        const quint32 ag
            = ((((dst >> 8) & 0xff00ff) * keep + ((mColor >> 8) & 0xff00ff) * take)) & 0xff00ff00;
        *pixel = rb | ag;
    }

    // Pixel centres lie at half-integers. Each step along the major axis
    // takes the centres from the line's start up to, not including, its end,
    // so joined lines meet without a doubled pixel.
    void line(QPointF a, QPointF b)
    {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        if (std::abs(dx) >= std::abs(dy)) {
            if (dx == 0)
                return;
            if (std::max(a.y(), b.y()) < mTop - 1 || std::min(a.y(), b.y()) > mBottom + 1)
                return;
            const double slope = dy / dx;
            int first, last; // columns whose centres the line passes
            if (dx > 0) {
                first = static_cast<int>(std::ceil(a.x() - 0.5));
                last = static_cast<int>(std::ceil(b.x() - 0.5)) - 1;
            } else {
                first = static_cast<int>(std::floor(b.x() - 0.5)) + 1;
                last = static_cast<int>(std::floor(a.x() - 0.5));
            }
            // Fixed point in 1/256 pixel, offset so that truncation floors.
            const double start = a.y() + (first + 0.5 - a.x()) * slope - 0.5 + Offset;
            const qint64 step = static_cast<qint64>(slope * 256 + (slope < 0 ? -0.5 : 0.5));
            qint64 y = static_cast<qint64>(start * 256 + 0.5);
            if (first < 0) {
                y -= step * first;
                first = 0;
            }
            last = std::min(last, mWidth - 1);
            // The columns before the line reaches the band's rows are
            // stepped over at once, and those after it left them are not
            // walked: the same fixed point, so the same pixels.
            const qint64 above = (static_cast<qint64>(mTop - 1) + Offset) << 8;
            const qint64 below = (static_cast<qint64>(mBottom) + Offset) << 8;
            if (step > 0 && y < above) {
                const qint64 skip = (above - y) / step;
                y += step * skip;
                first += static_cast<int>(std::min<qint64>(skip, last - first + 1));
            } else if (step < 0 && y >= below) {
                const qint64 skip = (y - below) / -step;
                y += step * skip;
                first += static_cast<int>(std::min<qint64>(skip, last - first + 1));
            }
            for (int x = first; x <= last; ++x, y += step) {
                if ((step > 0 && y >= below) || (step < 0 && y < above))
                    break;
                const int row = static_cast<int>(y >> 8) - Offset;
                const int f = static_cast<int>(y & 255);
                blend(x, row, 256 - f);
                blend(x, row + 1, f);
            }
        } else {
            const double slope = dx / dy;
            int first, last;
            if (dy > 0) {
                first = static_cast<int>(std::ceil(a.y() - 0.5));
                last = static_cast<int>(std::ceil(b.y() - 0.5)) - 1;
            } else {
                first = static_cast<int>(std::floor(b.y() - 0.5)) + 1;
                last = static_cast<int>(std::floor(a.y() - 0.5));
            }
            // Stepped from the line's own first row, so that every band
            // rounds alike.
            const double start = a.x() + (first + 0.5 - a.y()) * slope - 0.5 + Offset;
            const qint64 step = static_cast<qint64>(slope * 256 + (slope < 0 ? -0.5 : 0.5));
            qint64 x = static_cast<qint64>(start * 256 + 0.5);
            if (first < mTop) {
                x += step * (mTop - first);
                first = mTop;
            }
            last = std::min(last, mBottom - 1);
            for (int y = first; y <= last; ++y, x += step) {
                const int column = static_cast<int>(x >> 8) - Offset;
                const int f = static_cast<int>(x & 255);
                blend(column, y, 256 - f);
                blend(column + 1, y, f);
            }
        }
    }

    uchar* mPixels;
    int mWidth;
    int mTop;
    int mBottom;
    qsizetype mBytesPerLine;
    QRgb mColor;
};

} // namespace ui
