/*
 * Renders a set of curves into a stack of horizontal image bands and blits them back as one
 * picture. draw() drops the old bands, allocates new ones, computes each curve's bounds once and
 * then fills the bands, on the calling thread when there is one band and on a pool otherwise.
 * matches() and paint() read only the state that draw() leaves behind.
 */
#include "ui/leafviewlayer.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>

namespace ui {

namespace {

// Below this many curves threads cost more than they save.
constexpr size_t ThreadedCurves = 256;
constexpr int BandRows = 32;
constexpr int MaxBands = 64;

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

// Curves stay in view coordinates: the image's pixel ratio scales them and the translation lifts
// the band's top to row 0. At ratio 2 a band with top 64 starts at logical 32.
void drawBand(QImage& image, int top, qreal ratio, const std::vector<Curve>& curves,
    const std::vector<QRectF>& bounds, const QColor& color)
{
    image.fill(Qt::transparent);
    const double logicalTop = top / ratio;
    const double logicalBottom = (top + image.height()) / ratio;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.translate(0, -logicalTop);
    QPainterPath path;
    for (size_t i = 0; i < curves.size(); ++i) {
        // A curve that crosses a band's edge is drawn in both bands, each clipping it to its own
        // rows, so the halves join.
        if (bounds[i].bottom() < logicalTop || bounds[i].top() > logicalBottom)
            continue;
        setCurvePath(path, curves[i]);
        painter.drawPath(path);
    }
}

} // namespace

void CurveLayer::clear()
{
    mBands.clear();
    mValid = false;
}

bool CurveLayer::matches(const QSize& pixels, qreal ratio) const
{
    return mValid && mPixels == pixels && mRatio == ratio;
}

bool CurveLayer::draw(
    const QSize& pixels, qreal ratio, const std::vector<Curve>& curves, const QColor& color, int bands)
{
    clear();
    mPixels = pixels;
    mRatio = ratio;
    if (pixels.isEmpty())
        return false;
    if (bands <= 0) {
        // With 300 curves, 1080 rows give 33 bands.
        bands = curves.size() < ThreadedCurves ? 1 : std::clamp(pixels.height() / BandRows, 1, MaxBands);
    }
    bands = std::clamp(bands, 1, pixels.height());
    // Rounded up so that the bands cover every row: 100 rows in 3 bands become 34, 34 and 32.
    const int rows = (pixels.height() + bands - 1) / bands;
    for (int top = 0; top < pixels.height(); top += rows) {
        QImage image(
            pixels.width(), std::min(rows, pixels.height() - top), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            clear();
            return false;
        }
        image.setDevicePixelRatio(ratio);
        mBands.push_back(Band{top, std::move(image)});
    }

    std::vector<QRectF> bounds;
    bounds.reserve(curves.size());
    for (const Curve& c : curves)
        bounds.push_back(curveBounds(c));

    // mBands must not grow from here on, since the workers hold references to its elements.
    if (mBands.size() == 1) {
        drawBand(mBands[0].mImage, 0, ratio, curves, bounds, color);
    } else {
        QThreadPool pool;
        pool.setMaxThreadCount(std::min(QThread::idealThreadCount(), static_cast<int>(mBands.size())));
        for (Band& band : mBands) {
            pool.start([&band, ratio, &curves, &bounds, color] {
                drawBand(band.mImage, band.mTop, ratio, curves, bounds, color);
            });
        }
        // The tasks refer to bounds and the caller's curves, so they must end before this returns.
        // Each writes only its own image and needs no lock.
        pool.waitForDone();
    }
    mValid = true;
    return true;
}

void CurveLayer::paint(QPainter& painter) const
{
    for (const Band& band : mBands)
        painter.drawImage(QPointF(0, band.mTop / mRatio), band.mImage);
}

} // namespace ui
