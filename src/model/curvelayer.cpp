#include "model/curvelayer.h"

#include "model/bandrasterizer.h"
#include "model/leaf.h"
#include "model/leaflist.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ui {

namespace {

// Below this many curves threads cost more than they save.
constexpr size_t ThreadedCurves = 256;
// Each band strokes every curve that crosses it, so more bands than this
// spend more on repeated strokes than they gain in parallel.
constexpr int MaxBands = 8;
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
            : std::min({QThread::idealThreadCount(), MaxBands, pixels.height() / MinBandRows});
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
        QThreadPool pool;
        pool.setMaxThreadCount(std::min(QThread::idealThreadCount(), bands));
        for (int top = 0; top < pixels.height(); top += rows) {
            const QRect band(0, top, pixels.width(), std::min(rows, pixels.height() - top));
            pool.start([bits, pixels, bytesPerLine, ratio, band, &curves, &bounds, color] {
                drawBand(bits, pixels, bytesPerLine, ratio, band, curves, bounds, color);
            });
        }
        pool.waitForDone();
    }
    image.setDevicePixelRatio(ratio);
    mImage = image;
    return true;
}

void CurveLayer::paint(QPainter& painter) const
{
    painter.drawImage(QPointF(0, 0), mImage);
}

namespace {

constexpr int CellPixels = 32;
// Past this many discs to redraw one by one, a whole new drawing is cheaper.
constexpr size_t MaxSpots = 4096;
// Below this many discs threads cost more than they save; a disc reaching
// into two bands is drawn twice, so bands stay many discs high.
constexpr size_t ThreadedDiscs = 4096;
constexpr int MinDiscBandRows = 64;

} // namespace

void DiscLayer::clear()
{
    mImage = QImage();
    mDiscs.clear();
    mByIndex.clear();
    mCells.clear();
}

bool DiscLayer::matches(const QSize& pixels, qreal ratio) const
{
    return isValid() && mPixels == pixels && mRatio == ratio;
}

QRect DiscLayer::spotOf(int i) const
{
    // Two pixels beyond the disc take its pen and its antialiasing.
    const QPointF& at = mDiscs[size_t(i)]->mLoc;
    const double r = mRadius + 2;
    const QRectF logical(at.x() - r, at.y() - r, 2 * r, 2 * r);
    const QRectF device(logical.topLeft() * mRatio, logical.bottomRight() * mRatio);
    return device.toAlignedRect().intersected(QRect(QPoint(0, 0), mPixels));
}

bool DiscLayer::draw(const QSize& pixels, qreal ratio, const LeafList& leaves, double radius,
    const Selection& selection, const DrawDisc& drawDisc)
{
    clear();
    mPixels = pixels;
    mRatio = ratio;
    mRadius = radius;
    mSelection = selection;
    if (pixels.isEmpty())
        return false;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);

    for (auto* node = leaves.firstNode(); node; node = node->next) {
        if (node->item && isFinitePoint(node->item->mLoc))
            mDiscs.push_back(node->item);
    }
    mColumns = (pixels.width() + CellPixels - 1) / CellPixels;
    mRows = (pixels.height() + CellPixels - 1) / CellPixels;
    mCells.assign(size_t(mColumns) * size_t(mRows), std::vector<int>());
    mByIndex.reserve(mDiscs.size());
    const QRectF bounds(0, 0, pixels.width() / ratio, pixels.height() / ratio);
    mAllInside = true;
    for (int i = 0; i < int(mDiscs.size()); ++i) {
        mByIndex.emplace_back(mDiscs[size_t(i)]->mIndex, i);
        if (!bounds.contains(mDiscs[size_t(i)]->mLoc))
            mAllInside = false;
        const QRect spot = spotOf(i);
        if (spot.isEmpty())
            continue;
        for (int row = spot.top() / CellPixels; row <= spot.bottom() / CellPixels; ++row) {
            for (int column = spot.left() / CellPixels; column <= spot.right() / CellPixels; ++column)
                mCells[size_t(row) * size_t(mColumns) + size_t(column)].push_back(i);
        }
    }
    std::sort(mByIndex.begin(), mByIndex.end());

    mImage = image;
    drawAll(drawDisc);
    return true;
}

void DiscLayer::drawAll(const DrawDisc& drawDisc)
{
    // As the curves do: bands of rows side by side, each painter clipped to
    // its band and drawing, in list order, every disc that reaches into it,
    // so the pixels are those of one painter drawing them all.
    const int height = mPixels.height();
    // At a ratio that is not a whole number a band's edge falls between
    // logical pixels, where the clip could round either way.
    const bool wholeRatio = mRatio == std::floor(mRatio);
    int bands = mDiscs.size() < ThreadedDiscs || !wholeRatio
        ? 1
        : std::min({QThread::idealThreadCount(), MaxBands, height / MinDiscBandRows});
    bands = std::clamp(bands, 1, std::max(1, height));
    const int rows = (height + bands - 1) / bands;
    uchar* bits = mImage.bits();
    const qsizetype bytesPerLine = mImage.bytesPerLine();
    const auto drawBand = [this, bits, bytesPerLine, &drawDisc](const QRect& band) {
        QImage image(
            bits, mPixels.width(), mPixels.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(mRatio);
        QPainter painter(&image);
        const bool whole = band.height() >= mPixels.height();
        if (!whole)
            painter.setClipRect(
                QRectF(band.x() / mRatio, band.y() / mRatio, band.width() / mRatio, band.height() / mRatio));
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < int(mDiscs.size()); ++i) {
            if (!whole) {
                const QRect spot = spotOf(i);
                if (spot.bottom() < band.top() || spot.top() > band.bottom())
                    continue;
            }
            drawDisc(painter, *mDiscs[size_t(i)], mSelection);
        }
    };
    if (rows >= height) {
        drawBand(QRect(QPoint(0, 0), mPixels));
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(std::min(QThread::idealThreadCount(), bands));
    for (int top = 0; top < height; top += rows) {
        const QRect band(0, top, mPixels.width(), std::min(rows, height - top));
        pool.start([&drawBand, band] { drawBand(band); });
    }
    pool.waitForDone();
}

void DiscLayer::addIndex(int index, std::vector<int>& changed) const
{
    auto at = std::lower_bound(mByIndex.begin(), mByIndex.end(), std::make_pair(index, -1));
    for (; at != mByIndex.end() && at->first == index; ++at)
        changed.push_back(at->second);
}

void DiscLayer::update(const Selection& selection, const DrawDisc& drawDisc)
{
    if (!isValid() || selection == mSelection)
        return;
    // A disc looks different when it gains or loses the focus, or joins or
    // leaves the selected ones.
    std::vector<int> oldIndices(
        mSelection.mIndices.data(), mSelection.mIndices.data() + mSelection.mIndices.count());
    std::vector<int> newIndices(
        selection.mIndices.data(), selection.mIndices.data() + selection.mIndices.count());
    std::sort(oldIndices.begin(), oldIndices.end());
    std::sort(newIndices.begin(), newIndices.end());
    std::vector<int> indices;
    std::set_symmetric_difference(oldIndices.begin(), oldIndices.end(), newIndices.begin(), newIndices.end(),
        std::back_inserter(indices));
    if (mSelection.mFocus != selection.mFocus) {
        indices.push_back(mSelection.mFocus);
        indices.push_back(selection.mFocus);
    }
    std::vector<int> changed;
    for (int index : indices) {
        addIndex(index, changed);
        if (changed.size() > MaxSpots)
            break;
    }
    mSelection = selection;
    if (changed.size() > MaxSpots) {
        // Many discs changed: one drawing of them all, as draw() does.
        mImage.fill(Qt::transparent);
        drawAll(drawDisc);
        return;
    }
    // The spots of a click's discs overlap: they are merged into rectangles
    // that do not, since Qt clips to a rectangle far faster than to a
    // region, and every disc reaching into one is drawn again, clipped to it.
    std::vector<QRect> spots;
    for (int i : changed) {
        QRect spot = spotOf(i);
        if (spot.isEmpty())
            continue;
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t k = 0; k < spots.size(); ++k) {
                if (spots[k].intersects(spot)) {
                    spot |= spots[k];
                    spots[k] = spots.back();
                    spots.pop_back();
                    merged = true;
                    break;
                }
            }
        }
        spots.push_back(spot);
    }
    if (spots.empty())
        return;
    QPainter painter(&mImage);
    painter.setRenderHint(QPainter::Antialiasing);
    std::vector<int> discs;
    for (const QRect& spot : spots) {
        discs.clear();
        for (int row = spot.top() / CellPixels; row <= spot.bottom() / CellPixels; ++row) {
            for (int column = spot.left() / CellPixels; column <= spot.right() / CellPixels; ++column) {
                const std::vector<int>& cell = mCells[size_t(row) * size_t(mColumns) + size_t(column)];
                discs.insert(discs.end(), cell.begin(), cell.end());
            }
        }
        std::sort(discs.begin(), discs.end());
        discs.erase(std::unique(discs.begin(), discs.end()), discs.end());
        // The painter works in logical pixels; the spot is whole device pixels.
        const QRectF logical(QPointF(spot.topLeft()) / mRatio, QSizeF(spot.size()) / mRatio);
        painter.setClipRect(logical);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(logical, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (int i : discs) {
            if (spotOf(i).intersects(spot))
                drawDisc(painter, *mDiscs[size_t(i)], mSelection);
        }
    }
}

bool DiscLayer::discsNear(const QRectF& rect, std::vector<const Leaf*>& out) const
{
    out.clear();
    // A place off the picture is in no cell.
    if (!isValid() || !mAllInside)
        return false;
    const QRectF device(rect.topLeft() * mRatio, rect.bottomRight() * mRatio);
    const QRect cells = device.toAlignedRect().intersected(QRect(QPoint(0, 0), mPixels));
    if (cells.isEmpty())
        return true;
    std::vector<int> discs;
    for (int row = cells.top() / CellPixels; row <= cells.bottom() / CellPixels; ++row) {
        for (int column = cells.left() / CellPixels; column <= cells.right() / CellPixels; ++column) {
            const std::vector<int>& cell = mCells[size_t(row) * size_t(mColumns) + size_t(column)];
            discs.insert(discs.end(), cell.begin(), cell.end());
        }
    }
    std::sort(discs.begin(), discs.end());
    discs.erase(std::unique(discs.begin(), discs.end()), discs.end());
    out.reserve(discs.size());
    for (int i : discs)
        out.push_back(mDiscs[size_t(i)]);
    return true;
}

void DiscLayer::paint(QPainter& painter) const
{
    painter.drawImage(QPointF(0, 0), mImage);
}

} // namespace ui
