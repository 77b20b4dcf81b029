#include "model/curvelayer.h"

#include "domain/workpool.h"
#include "model/bandrasterizer.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <algorithm>

namespace ui {

namespace {

// Below this many curves threads cost more than they save.
constexpr size_t ThreadedCurves = 256;
// Each band strokes every curve that crosses it, so more bands than this
// spend more on repeated strokes than they gain in parallel.
constexpr int MaxCurveBands = 8;
constexpr int MinBandRows = 16;

QRectF curveBounds(const Curve& c)
{
    // A cubic lies inside the hull of its control points; the margin takes
    // the pen and its antialiasing.
    const double left = std::min({c.mStart.x(), c.mControl1.x(), c.mControl2.x(), c.mEnd.x()});
    const double right = std::max({c.mStart.x(), c.mControl1.x(), c.mControl2.x(), c.mEnd.x()});
    const double top = std::min({c.mStart.y(), c.mControl1.y(), c.mControl2.y(), c.mEnd.y()});
    const double bottom = std::max({c.mStart.y(), c.mControl1.y(), c.mControl2.y(), c.mEnd.y()});
    return QRectF(left - 2, top - 2, right - left + 4, bottom - top + 4);
}

// Far beyond the picture a line's steps would be counted in millions; Qt
// clips such curves before it walks them.
bool isNear(const QRectF& bounds, const QSize& size)
{
    constexpr double Reach = 1 << 16;
    return bounds.left() > -Reach && bounds.top() > -Reach && bounds.right() < size.width() + Reach
        && bounds.bottom() < size.height() + Reach;
}

// Paints through an image of its own over the shared pixels, so that
// painters of different bands share no Qt state.
void drawBand(uchar* pixels, const QSize& size, qsizetype bytesPerLine, qreal ratio, const QRect& band,
    const std::vector<Curve>& curves, const std::vector<QRectF>& bounds, const QColor& color)
{
    const QRectF logical(band.x() / ratio, band.y() / ratio, band.width() / ratio, band.height() / ratio);
    const bool ours = ratio == 1 && color.alpha() == 255;
    bool farCurves = false;
    if (ours) {
        BandRasterizer rasterizer(pixels, size, bytesPerLine, band, color);
        for (size_t i = 0; i < curves.size(); ++i) {
            if (bounds[i].bottom() < logical.top() || bounds[i].top() > logical.bottom())
                continue;
            if (isNear(bounds[i], size))
                rasterizer.curve(curves[i]);
            else
                farCurves = true;
        }
        if (!farCurves)
            return;
    }
    QImage image(pixels, size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    if (band.height() < size.height())
        painter.setClipRect(logical);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    for (size_t i = 0; i < curves.size(); ++i) {
        if (bounds[i].bottom() < logical.top() || bounds[i].top() > logical.bottom())
            continue;
        if (ours && isNear(bounds[i], size))
            continue;
        setCurvePath(path, curves[i]);
        painter.drawPath(path);
    }
}

} // namespace

void CurveLayer::clear()
{
    mImage = QImage();
}

bool CurveLayer::matches(const QSize& pixels, qreal ratio) const
{
    return isValid() && mPixels == pixels && mRatio == ratio;
}

bool CurveLayer::draw(
    const QSize& pixels, qreal ratio, const std::vector<Curve>& curves, const QColor& color, int bands)
{
    clear();
    mPixels = pixels;
    mRatio = ratio;
    if (pixels.isEmpty())
        return false;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.fill(Qt::transparent);
    if (bands <= 0)
        bands = curves.size() < ThreadedCurves
            ? 1
            : std::min({domain::processorCount(), MaxCurveBands, pixels.height() / MinBandRows});
    bands = std::clamp(bands, 1, pixels.height());

    std::vector<QRectF> bounds;
    bounds.reserve(curves.size());
    for (const Curve& c : curves)
        bounds.push_back(curveBounds(c));

    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int rows = (pixels.height() + bands - 1) / bands;
    if (rows >= pixels.height()) {
        drawBand(bits, pixels, bytesPerLine, ratio, QRect(QPoint(0, 0), pixels), curves, bounds, color);
    } else {
        const int count = (pixels.height() + rows - 1) / rows;
        domain::parallelFor(count, std::min(domain::processorCount(), count),
            [bits, pixels, bytesPerLine, ratio, rows, &curves, &bounds, color](int band) {
                const int top = band * rows;
                drawBand(bits, pixels, bytesPerLine, ratio,
                    QRect(0, top, pixels.width(), std::min(rows, pixels.height() - top)), curves, bounds,
                    color);
            });
    }
    image.setDevicePixelRatio(ratio);
    mImage = image;
    return true;
}

void CurveLayer::paint(QPainter& painter) const
{
    painter.drawImage(QPointF(0, 0), mImage);
}

} // namespace ui
