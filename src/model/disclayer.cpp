#include "model/disclayer.h"

#include "domain/workpool.h"
#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ui {

namespace {

constexpr int CellPixels = 32;
// Past this many discs to redraw one by one, a whole new drawing is cheaper.
constexpr size_t MaxSpots = 4096;
// Below this many discs threads cost more than they save; a disc reaching
// into two bands is drawn twice, so bands stay many discs high.
constexpr size_t ThreadedDiscs = 4096;
constexpr int MaxBands = 8;
constexpr int MinDiscBandRows = 64;
// Discs indexed or placed on one thread at a time.
constexpr int DiscBlock = 4096;
// A centre's place within its pixel, in steps of 1/Steps on each axis.
constexpr int Steps = 16;
// Past this a disc's masks would outweigh what stamping saves.
constexpr int MaxMaskSide = 96;

// Qt's multiplication of the four channels by a / 255, rounded.
inline QRgb byteMul(QRgb x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Qt's source-over of a solid premultiplied colour at a coverage of 0 .. 255.
inline void blendOver(QRgb* pixel, QRgb color, uint coverage)
{
    if (coverage == 0)
        return;
    if (coverage != 255)
        color = byteMul(color, coverage);
    *pixel = color + byteMul(*pixel, qAlpha(~color));
}

// A row of pixels under a solid colour through a row of coverage. The
// coverage scales the colour and the colour's alpha the pixel, as above;
// a coverage of 0 leaves the pixel and one of 255 takes the colour whole,
// so no case needs a branch.
void blendRow(QRgb* pixels, const quint8* coverage, int count, QRgb color)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    // Qt's multiplication by a / 255 in lanes of 16 bits.
    const auto mul = [half](__m128i v, __m128i a) {
        __m128i t = _mm_mullo_epi16(v, a);
        t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
        return _mm_srli_epi16(_mm_add_epi16(t, half), 8);
    };
    const auto blend = [&](__m128i dst, __m128i cover) {
        const __m128i source = mul(colour, cover);
        __m128i alpha = _mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(source, mul(dst, _mm_sub_epi16(full, alpha)));
    };
    for (; x + 4 <= count; x += 4) {
        qint32 four;
        std::memcpy(&four, coverage + x, sizeof four);
        if (four == 0)
            continue;
        __m128i cover = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
        cover = _mm_unpacklo_epi16(cover, cover);
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        const __m128i low = blend(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(cover, cover));
        const __m128i high = blend(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(cover, cover));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x)
        blendOver(pixels + x, color, coverage[x]);
}

QRgb premultiplied(const QColor& color)
{
    return qPremultiply(color.rgba());
}

// Black over a black pixel of alpha A leaves it as it is, to the last bit
// of Qt's arithmetic, when the alpha s it blends at is small enough: the
// colour adds nothing, and the pixel's 255 - s share of A rounds back to
// A - s. Each A has its largest such s (alphaKeptUpTo), and every smaller one
// keeps it too: 255 keeps any, 254 up to 127, 253 up to 64. A picture of a
// million discs turns nearly opaque black under the first few dozen over
// each pixel, so the strips of a drawing (a row's pixels, sixteen at a time)
// note the least alpha of their pixels while all are black, and a black
// disc leaves out each of its rows over such strips alone that every one of
// them keeps at the most the row blends at: the pixels are those of
// stamping it. The discs of a log come in the order of its events, often a
// sweep over the screen, so a disc's rows behind the sweep are left out
// while those ahead of it are drawn.
int alphaKeptUpTo(int alpha)
{
    static const std::array<quint8, 256> table = [] {
        std::array<quint8, 256> kept{};
        for (int a = 0; a < 256; ++a) {
            int s = 0;
            while (s < 255 && int(s + 1 + qAlpha(byteMul(qRgba(0, 0, 0, a), uint(255 - (s + 1))))) == a)
                ++s;
            kept[size_t(a)] = quint8(s);
        }
        return kept;
    }();
    return table[size_t(alpha)];
}

} // namespace

class DiscLayer::Strips
{
public:
    explicit Strips(const QRect& clip)
        : mClip(clip)
        , mColumns((clip.width() + Side - 1) / Side)
        , mStates(size_t(mColumns) * size_t(clip.height()))
    {
    }

    // The most alpha a black row over the pixels left .. right of row y
    // (all within the clip) may blend at and leave each as it is; -1 when
    // some of them are not known black.
    int keptUpTo(int y, int left, int right) const
    {
        int kept = 255;
        for (int column = columnOf(left); column <= columnOf(right); ++column)
            kept = std::min(kept, int(at(y, column).mKeptUpTo));
        return kept;
    }

    // After a row was blended over those pixels: a strip that took a colour
    // may no longer be black; one that took black often is looked at again.
    void blended(int y, int left, int right, bool black, const uchar* bits, qsizetype bytesPerLine)
    {
        for (int column = columnOf(left); column <= columnOf(right); ++column) {
            State& state = at(y, column);
            if (!black) {
                state = State();
                continue;
            }
            if (++state.mSince < LookEvery)
                continue;
            state.mSince = 0;
            state.mKeptUpTo = qint16(lookAt(y, column, bits, bytesPerLine));
        }
    }

private:
    static constexpr int Side = 16;
    static constexpr int LookEvery = 8;
    struct State
    {
        qint16 mKeptUpTo = -1; // the alpha a black disc may have to leave the strip as it is
        quint16 mSince = 0;
    };

    // Every x asked for lies within the clip.
    int columnOf(int x) const { return int(uint(x - mClip.left()) / Side); }
    State& at(int y, int column)
    {
        return mStates[size_t(y - mClip.top()) * size_t(mColumns) + size_t(column)];
    }
    const State& at(int y, int column) const
    {
        return mStates[size_t(y - mClip.top()) * size_t(mColumns) + size_t(column)];
    }

    int lookAt(int y, int column, const uchar* bits, qsizetype bytesPerLine) const
    {
        const int left = mClip.left() + column * Side;
        const int right = std::min(left + Side - 1, mClip.right());
        const QRgb* line = reinterpret_cast<const QRgb*>(bits + y * bytesPerLine);
        uint least = 255;
        for (int x = left; x <= right; ++x) {
            if ((line[x] & 0x00ffffff) != 0)
                return -1;
            least = std::min(least, uint(qAlpha(line[x])));
        }
        return alphaKeptUpTo(int(least));
    }

    QRect mClip;
    int mColumns;
    std::vector<State> mStates;
};

// A disc's premultiplied pen and brush, and for a black one, by coverage,
// the alpha each blends at.
struct DiscLayer::Colors
{
    void set(QRgb pen, QRgb brush)
    {
        mPen = pen;
        mBrush = brush;
        mBlack = ((pen | brush) & 0x00ffffff) == 0;
        if (!mBlack)
            return;
        for (uint c = 0; c < 256; ++c) {
            mPenAt[c] = c == 0 ? 0 : quint8(qAlpha(c == 255 ? pen : byteMul(pen, c)));
            mBrushAt[c] = c == 0 ? 0 : quint8(qAlpha(c == 255 ? brush : byteMul(brush, c)));
        }
    }

    QRgb mPen = 0;
    QRgb mBrush = 0;
    bool mBlack = false;
    std::array<quint8, 256> mPenAt{};
    std::array<quint8, 256> mBrushAt{};
};

void DiscLayer::drawDisc(QPainter& painter, const QPointF& at, double radius, const DiscStyle& style)
{
    painter.setPen(style.mPen);
    painter.setBrush(QBrush(style.mBrush, Qt::SolidPattern));
    painter.drawEllipse(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius));
}

void DiscLayer::clear()
{
    mImage = QImage();
    mDiscs.clear();
    mByIndex.clear();
    mStamps.clear();
    mCellStarts.clear();
    mCellDiscs.clear();
    mStyleOf = StyleOf();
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
    const Selection& selection, const StyleOf& styleOf, int bands)
{
    clear();
    mPixels = pixels;
    mRatio = ratio;
    mRadius = radius;
    mSelection = selection;
    mStyleOf = styleOf;
    if (pixels.isEmpty())
        return false;
    mImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (mImage.isNull())
        return false;
    mImage.fill(Qt::transparent);
    mImage.setDevicePixelRatio(ratio);
    indexDiscs(leaves);
    makeMasks();
    placeStamps();
    drawAll(bands);
    return true;
}

void DiscLayer::indexDiscs(const LeafList& leaves)
{
    mDiscs.reserve(size_t(leaves.count()));
    leaves.forEachLeaf([this](const Leaf& leaf) {
        if (isFinitePoint(leaf.mLoc))
            mDiscs.push_back(&leaf);
    });
    mColumns = (mPixels.width() + CellPixels - 1) / CellPixels;
    mRows = (mPixels.height() + CellPixels - 1) / CellPixels;
    const QRectF bounds(0, 0, mPixels.width() / mRatio, mPixels.height() / mRatio);
    // Each disc's cells, apart on the pool's threads in blocks; then the
    // cells' counts and lists in list order on this one.
    const int count = int(mDiscs.size());
    const int blocks = (count + DiscBlock - 1) / DiscBlock;
    mByIndex.resize(mDiscs.size());
    std::vector<QRect> cellsOf(mDiscs.size());
    std::vector<char> outside(size_t(blocks), 0);
    domain::parallelFor(blocks, std::min(domain::processorCount(), MaxBands), [&](int block) {
        for (int i = block * DiscBlock; i < std::min(count, (block + 1) * DiscBlock); ++i) {
            mByIndex[size_t(i)] = {mDiscs[size_t(i)]->mIndex, i};
            if (!bounds.contains(mDiscs[size_t(i)]->mLoc))
                outside[size_t(block)] = 1;
            const QRect spot = spotOf(i);
            if (!spot.isEmpty())
                cellsOf[size_t(i)] = QRect(QPoint(spot.left() / CellPixels, spot.top() / CellPixels),
                    QPoint(spot.right() / CellPixels, spot.bottom() / CellPixels));
        }
    });
    mAllInside = std::find(outside.begin(), outside.end(), 1) == outside.end();
    mCellStarts.assign(size_t(mColumns) * size_t(mRows) + 1, 0);
    for (const QRect& cells : cellsOf) {
        for (int row = cells.top(); row <= cells.bottom(); ++row) {
            for (int column = cells.left(); column <= cells.right(); ++column)
                ++mCellStarts[size_t(row) * size_t(mColumns) + size_t(column) + 1];
        }
    }
    // Every cell's discs one after another, in list order.
    for (size_t c = 1; c < mCellStarts.size(); ++c)
        mCellStarts[c] += mCellStarts[c - 1];
    mCellDiscs.resize(mCellStarts.back());
    std::vector<int> filled(mCellStarts.begin(), mCellStarts.end() - 1);
    for (int i = 0; i < int(mDiscs.size()); ++i) {
        const QRect& cells = cellsOf[size_t(i)];
        for (int row = cells.top(); row <= cells.bottom(); ++row) {
            for (int column = cells.left(); column <= cells.right(); ++column)
                mCellDiscs[size_t(filled[size_t(row) * size_t(mColumns) + size_t(column)]++)] = i;
        }
    }
    // A list built from a nest holds its leaves last index first.
    if (std::is_sorted(mByIndex.rbegin(), mByIndex.rend()))
        std::reverse(mByIndex.begin(), mByIndex.end());
    else if (!std::is_sorted(mByIndex.begin(), mByIndex.end()))
        std::sort(mByIndex.begin(), mByIndex.end());
}

void DiscLayer::discsInCells(const QRect& device, std::vector<int>& out) const
{
    out.clear();
    for (int row = device.top() / CellPixels; row <= device.bottom() / CellPixels; ++row) {
        for (int column = device.left() / CellPixels; column <= device.right() / CellPixels; ++column) {
            const size_t cell = size_t(row) * size_t(mColumns) + size_t(column);
            out.insert(out.end(), mCellDiscs.begin() + mCellStarts[cell],
                mCellDiscs.begin() + mCellStarts[cell + 1]);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void DiscLayer::makeMasks()
{
    mMasks = Masks();
    // Qt's raster engine is the reference at a whole device pixel per
    // logical one; elsewhere it draws the discs itself.
    if (mRatio != 1 || mDiscs.size() < ThreadedDiscs)
        return;
    const int reach = int(std::ceil(mRadius)) + 2;
    const int side = 2 * reach + 1;
    if (side > MaxMaskSide)
        return;
    mMasks.mSide = side;
    const size_t area = size_t(side) * size_t(side);
    mMasks.mFill.resize(area * Steps * Steps);
    mMasks.mPen.resize(area * Steps * Steps);
    mMasks.mSpans.resize(size_t(side) * Steps * Steps);
    mMasks.mMost.resize(size_t(side) * Steps * Steps);
    const auto render = [this, side, reach, area](int mask) {
        const QPointF centre(reach + double(mask % Steps) / Steps, reach + double(mask / Steps) / Steps);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        for (int pen = 0; pen < 2; ++pen) {
            // Opaque white over nothing leaves the coverage in the alpha.
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(pen ? QPen(Qt::white) : QPen(Qt::NoPen));
                painter.setBrush(pen ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
                painter.drawEllipse(
                    QRectF(centre.x() - mRadius, centre.y() - mRadius, 2 * mRadius, 2 * mRadius));
            }
            quint8* out = (pen ? mMasks.mPen : mMasks.mFill).data() + area * size_t(mask);
            for (int y = 0; y < side; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < side; ++x)
                    out[size_t(y) * size_t(side) + size_t(x)] = quint8(qAlpha(line[x]));
            }
        }
        const quint8* fill = mMasks.mFill.data() + area * size_t(mask);
        const quint8* pen = mMasks.mPen.data() + area * size_t(mask);
        for (int y = 0; y < side; ++y) {
            int first = side;
            int last = -1;
            std::pair<quint8, quint8> most(0, 0);
            for (int x = 0; x < side; ++x) {
                const size_t at = size_t(y) * size_t(side) + size_t(x);
                most = {std::max(most.first, fill[at]), std::max(most.second, pen[at])};
                if (fill[at] != 0 || pen[at] != 0) {
                    first = std::min(first, x);
                    last = x;
                }
            }
            mMasks.mMost[size_t(mask) * size_t(side) + size_t(y)] = most;
            mMasks.mSpans[size_t(mask) * size_t(side) + size_t(y)] = last < first
                ? std::make_pair(quint8(0), quint8(0))
                : std::make_pair(quint8(first), quint8(last + 1));
        }
    };
    domain::parallelFor(Steps * Steps, std::min(domain::processorCount(), MaxBands), render);
}

void DiscLayer::placeStamps()
{
    mStamps.clear();
    if (!stamps())
        return;
    const int reach = mMasks.mSide / 2;
    const int count = int(mDiscs.size());
    mStamps.resize(mDiscs.size());
    const int blocks = (count + DiscBlock - 1) / DiscBlock;
    domain::parallelFor(blocks, std::min(domain::processorCount(), MaxBands), [&](int block) {
        for (int i = block * DiscBlock; i < std::min(count, (block + 1) * DiscBlock); ++i) {
            const Leaf* leaf = mDiscs[size_t(i)];
            // The nearest sixteenth; a centre far off the picture stamps nothing.
            const double x = std::clamp(leaf->mLoc.x(), -1e6, 1e6);
            const double y = std::clamp(leaf->mLoc.y(), -1e6, 1e6);
            const long long sx = std::llround(x * Steps);
            const long long sy = std::llround(y * Steps);
            const long long px = sx >= 0 ? sx / Steps : -((-sx + Steps - 1) / Steps);
            const long long py = sy >= 0 ? sy / Steps : -((-sy + Steps - 1) / Steps);
            const int fx = int(sx - px * Steps);
            const int fy = int(sy - py * Steps);
            mStamps[size_t(i)] = {int(px) - reach, int(py) - reach, fy * Steps + fx};
        }
    });
}

void DiscLayer::stamp(int i, const QRect& clip, const Colors& colors, Strips& strips)
{
    const QRgb pen = colors.mPen;
    const QRgb brush = colors.mBrush;
    const Stamp& at = mStamps[size_t(i)];
    const int side = mMasks.mSide;
    const int left = std::max(at.mX, clip.left());
    const int right = std::min(at.mX + side - 1, clip.right());
    const int top = std::max(at.mY, clip.top());
    const int bottom = std::min(at.mY + side - 1, clip.bottom());
    if (left > right || top > bottom)
        return;
    const size_t area = size_t(side) * size_t(side);
    const quint8* fill = mMasks.mFill.data() + area * size_t(at.mMask);
    const quint8* stroke = mMasks.mPen.data() + area * size_t(at.mMask);
    const std::pair<quint8, quint8>* spans = mMasks.mSpans.data() + size_t(at.mMask) * size_t(side);
    const std::pair<quint8, quint8>* most = mMasks.mMost.data() + size_t(at.mMask) * size_t(side);
    const qsizetype bytesPerLine = mImage.bytesPerLine();
    const bool black = colors.mBlack;
    for (int y = top; y <= bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(mBits + y * bytesPerLine) + at.mX;
        const size_t row = size_t(y - at.mY) * size_t(side);
        const int from = std::max(left - at.mX, int(spans[y - at.mY].first));
        const int to = std::min(right - at.mX + 1, int(spans[y - at.mY].second));
        if (from >= to)
            continue;
        if (black) {
            const std::pair<quint8, quint8>& rowMost = most[y - at.mY];
            const int blends = std::max(colors.mBrushAt[rowMost.first], colors.mPenAt[rowMost.second]);
            if (strips.keptUpTo(y, at.mX + from, at.mX + to - 1) >= blends)
                continue;
        }
        // Qt fills the whole disc, then strokes its outline over it.
        blendRow(line + from, fill + row + size_t(from), to - from, brush);
        blendRow(line + from, stroke + row + size_t(from), to - from, pen);
        strips.blended(y, at.mX + from, at.mX + to - 1, black, mBits, bytesPerLine);
    }
}

void DiscLayer::drawInto(const QRect& clip, const std::vector<int>* order)
{
    const int count = order ? int(order->size()) : int(mDiscs.size());
    const auto discAt = [order](int k) { return order ? (*order)[size_t(k)] : k; };
    if (stamps()) {
        Strips strips(clip);
        Colors colors;
        DiscStyle last{QColor(), QColor()};
        const int side = mMasks.mSide;
        for (int k = 0; k < count; ++k) {
            const int i = discAt(k);
            const Stamp& at = mStamps[size_t(i)];
            if (at.mX > clip.right() || at.mY > clip.bottom() || at.mX + side <= clip.left()
                || at.mY + side <= clip.top())
                continue;
            // Most discs share their style with the one before.
            const DiscStyle style = mStyleOf(*mDiscs[size_t(i)], mSelection);
            if (k == 0 || style.mPen != last.mPen || style.mBrush != last.mBrush) {
                colors.set(premultiplied(style.mPen), premultiplied(style.mBrush));
                last = style;
            }
            stamp(i, clip, colors, strips);
        }
        return;
    }
    // Each painter paints through an image of its own over the shared
    // pixels, so that painters of different bands share no Qt state.
    QImage image(
        mBits, mPixels.width(), mPixels.height(), mImage.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(mRatio);
    QPainter painter(&image);
    if (clip != QRect(QPoint(0, 0), mPixels)) {
        // The painter works in logical pixels; the clip is whole device pixels.
        painter.setClipRect(QRectF(QPointF(clip.topLeft()) / mRatio, QSizeF(clip.size()) / mRatio));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < count; ++k) {
        const int i = discAt(k);
        if (!spotOf(i).intersects(clip))
            continue;
        drawDisc(painter, mDiscs[size_t(i)]->mLoc, mRadius, mStyleOf(*mDiscs[size_t(i)], mSelection));
    }
}

void DiscLayer::drawAll(int bands)
{
    // As the curves do: bands of rows side by side, each drawing, in list
    // order, every disc that reaches into it, clipped to it, so the pixels
    // are those of one painter drawing them all.
    const int height = mPixels.height();
    // At a ratio that is not a whole number a band's edge falls between
    // logical pixels, where Qt's clip could round either way.
    const bool wholeRatio = mRatio == std::floor(mRatio);
    if (bands <= 0)
        bands = mDiscs.size() < ThreadedDiscs
            ? 1
            : std::min({domain::processorCount(), MaxBands, height / MinDiscBandRows});
    if (!wholeRatio)
        bands = 1;
    bands = std::clamp(bands, 1, std::max(1, height));
    const int rows = (height + bands - 1) / bands;
    const int count = (height + rows - 1) / rows;
    // Once, here: bits() copies an image that is shared, which must not
    // happen on the bands' threads.
    mBits = mImage.bits();
    domain::parallelFor(count, std::min(domain::processorCount(), count), [this, rows, height](int band) {
        const int top = band * rows;
        drawInto(QRect(0, top, mPixels.width(), std::min(rows, height - top)), nullptr);
    });
}

void DiscLayer::addIndex(int index, std::vector<int>& changed) const
{
    auto at = std::lower_bound(mByIndex.begin(), mByIndex.end(), std::make_pair(index, -1));
    for (; at != mByIndex.end() && at->first == index; ++at)
        changed.push_back(at->second);
}

std::vector<int> DiscLayer::changedDiscs(const Selection& selection) const
{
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
    return changed;
}

std::vector<QRect> DiscLayer::spotsOf(const std::vector<int>& changed) const
{
    // The spots of a click's discs overlap: they are merged into rectangles
    // that do not, since a rectangle clips far faster than a region.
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
    return spots;
}

void DiscLayer::redrawSpot(const QRect& spot)
{
    std::vector<int> discs;
    discsInCells(spot, discs);
    mBits = mImage.bits();
    for (int y = spot.top(); y <= spot.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(mBits + y * mImage.bytesPerLine());
        std::fill(line + spot.left(), line + spot.right() + 1, QRgb(0));
    }
    drawInto(spot, &discs);
}

void DiscLayer::update(const Selection& selection, const StyleOf& styleOf)
{
    if (!isValid() || selection == mSelection)
        return;
    const std::vector<int> changed = changedDiscs(selection);
    mSelection = selection;
    mStyleOf = styleOf;
    if (changed.size() > MaxSpots) {
        // Many discs changed: one drawing of them all, as draw() does.
        mImage.fill(Qt::transparent);
        drawAll(0);
        return;
    }
    for (const QRect& spot : spotsOf(changed))
        redrawSpot(spot);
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
    discsInCells(cells, discs);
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
