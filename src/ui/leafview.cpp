#include "ui/leafview.h"

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/pattern.h"
#include "domain/routines.h"
#include "model/leaf.h"
#include "model/leaflayout.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"
#include "model/selection.h"
#include "model/shared.h"
#include "ui/findfield.h"
#include "ui/look.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {

constexpr int LayeredDiscs = 2000;
// Find marks drawn at most, so that a search that matches every key of a
// huge log still paints at once.
constexpr int MaxFindMarks = 20000;
// A full paint slower than this makes zooming and panning show the last
// picture moved and scaled until the view rests.
constexpr qint64 PreviewAfterNs = 40 * 1000 * 1000;
constexpr int SettleMs = 200;

// Without walking a long list to its end.
bool hasAtLeast(const LeafList& leaves, int n)
{
    for (auto* node = leaves.firstNode(); node && n > 0; node = node->next)
        --n;
    return n <= 0;
}

QString kindName(int kind)
{
    const QString name = domain::gestureName(kind);
    return name.isNull() ? QStringLiteral("none") : name;
}

// A drop is always taken as a copy: some file managers delete the source
// of a move the target accepted.
bool acceptAsCopy(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

QString leafToolTip(const Leaf& leaf)
{
    const domain::Branch* branch = leaf.mBranch;
    return QStringLiteral("%1\nkind: %2\npatterns: %3\nrank: %4")
        .arg(leaf.mKey, kindName(leaf.mKind), QString::number(branch ? branch->patternCount() : 0),
            QString::number(branch ? branch->rank() : 0));
}

LeafView::LeafView(const Look* look, Shared* shared, QWidget* parent)
    : QWidget(parent)
    , mLook(look)
    , mShared(shared)
    , mLeafPaint{look, 0}
    , mPreviewAfterNs(PreviewAfterNs)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    mSettle.setSingleShot(true);
    mSettle.setInterval(SettleMs);
    connect(&mSettle, &QTimer::timeout, this, [this] { settle(); });
}

LeafView::~LeafView() = default;

void LeafView::markStale()
{
    mStale = true;
    mPatternsStale = true;
    // It points at the leaves, which the caller has rebuilt.
    mDiscLayer.clear();
    mPreview = QImage();
    mNormIndex.clear();
    mFinder.clear();
    mFindMatches.clear();
    if (mFindField && mFindField->isVisible())
        find(mFindField->text());
}

void LeafView::setZoom(const ViewZoom& zoom)
{
    applyZoom(zoom);
}

void LeafView::zoomBy(double factor)
{
    applyZoom(zoomedAt(mZoom, QRectF(rect()).center(), factor));
}

void LeafView::zoomToFit()
{
    if (mZoom.isFitted())
        return;
    startPreview();
    mZoom = ViewZoom();
    mStale = true;
    update();
}

void LeafView::applyZoom(const ViewZoom& zoom)
{
    const QRectF content = mContent.isEmpty() ? QRectF(rect()) : mContent;
    const ViewZoom held = heldWithin(zoom, QSizeF(size()), content);
    if (held == mZoom)
        return;
    startPreview();
    mZoom = held;
    mStale = true;
    update();
}

void LeafView::setLabelsShown(bool shown)
{
    if (shown == mLabelsShown)
        return;
    mLabelsShown = shown;
    mStale = true;
    update();
}

QSize LeafView::sizeHint() const
{
    return QSize(500, 400);
}

QSize LeafView::minimumSizeHint() const
{
    return QSize(-1, -1);
}

void LeafView::selectionChanged(quint64 mask)
{
    // Fewer or more routines make the grey curves.
    if (mask & Shared::SeenAtLeastChanged)
        markStale();
    // The moved picture shows the selection it was drawn with.
    settle();
    update();
}

void LeafView::layout(int w, int h)
{
    mStale = false;
    LeafList& leaves = mShared->leaves();
    QRectF menuRow;
    QRectF area;
    leafViewRects(w, h, mLook->mSpacing, mLook->mLeafRadius, menuRow, area);
    // The fitted view keeps the rectangles as they are, to the last bit.
    if (!mZoom.isFitted()) {
        menuRow = mZoom.map(menuRow);
        area = mZoom.map(area);
    }
    LeafLayout(&leaves).place(menuRow, area);

    // A load indexes its leaves; a list put together otherwise is indexed
    // here, since the steps find their leaves through the index.
    if (!leaves.isIndexed())
        leaves.indexBranches();

    // Every segment has the same geometry in each pattern that passes it,
    // so the segments are gathered here once instead of at every paint, and
    // only again when the leaves that the steps name change.
    drawnLeaves(leaves, mNextDrawnLeaves);
    if (mPatternsStale || leaves.indexGeneration() != mIndexGeneration || mNextDrawnLeaves != mDrawnLeaves) {
        mPatternsStale = false;
        mLeafPaint.mMaxWeight = leaves.maxWeight();
        mIndexGeneration = leaves.indexGeneration();
        std::swap(mDrawnLeaves, mNextDrawnLeaves);
        gatherSegments();
    }
    const double radius = mLook->mLeafRadius;
    mCurves.clear();
    mCurves.reserve(mSegments.segments().size());
    for (const Segment& segment : mSegments.segments())
        mCurves.push_back(curveBetween(
            leaves.indexedLeaf(segment.mFrom)->mLoc, leaves.indexedLeaf(segment.mTo)->mLoc, radius));

    // How far the curves reach past the view's edges, where a pan may go.
    QRectF reach;
    for (const Curve& curve : mCurves) {
        setCurvePath(mCurvePath, curve);
        reach |= mCurvePath.boundingRect();
    }
    // The stroke's width and an arrowhead's half width.
    const double grow = 1 + radius / 2;
    mContent = QRectF(0, 0, w, h);
    if (!reach.isNull())
        mContent |= mZoom.unmap(reach.adjusted(-grow, -grow, grow, grow));

    mLayer.clear();
    mDiscLayer.clear();
    if (mLabelsShown) {
        if (!mNormIndex.isBuilt() || mNormIndexGeneration != leaves.indexGeneration()) {
            mNormIndex.build(leaves);
            mNormIndexGeneration = leaves.indexGeneration();
        }
        // The view's rectangle in normalised places, by the area's mapping.
        const double margin = radius / std::max(1e-9, std::min<double>(area.width(), area.height()));
        const QRectF norm(
            -area.left() / area.width(), -area.top() / area.height(), w / area.width(), h / area.height());
        if (!(area.width() > 0 && area.height() > 0)
            || !mNormIndex.gather(
                norm.adjusted(-margin, -margin, margin, margin), KeyLabels::MaxDiscsInView, mLabelOrder))
            mLabelOrder.clear();
        const QFontMetricsF metrics(font());
        mLabels.place(mLabelOrder, QRectF(0, 0, w, h), radius, metrics, 12 * metrics.averageCharWidth());
    }
}

void LeafView::gatherSegments()
{
    ui::gatherSegments(mShared->leaves(), mShared->seenAtLeast(), mSegments);
}

void LeafView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QElapsedTimer clock;
    clock.start();
    // Leaves added or cleared since the layout took with them the index
    // that the segments name their leaves by.
    if (mStale || mShared->leaves().indexGeneration() != mIndexGeneration)
        layout(width(), height());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!drawPreview(painter)) {
        const bool redrawn = !mLayer.isValid() || !mDiscLayer.isValid();
        drawPatterns(painter);
        if (!drawDiscLayer(painter)) {
            const Selection& selection = mShared->selection();
            for (auto* node = mShared->leaves().firstNode(); node; node = node->next) {
                if (node->item)
                    drawLeaf(*node->item, painter, selection);
            }
        }
        if (redrawn)
            mFullPaintNs = clock.nsecsElapsed();
    }
    drawFindMarks(painter);
    drawRoutinePath(painter);
    drawLabels(painter);
    if (mDragging) {
        painter.setPen(mLook->mSelectedPenColor);
        painter.setBrush(mLook->mRubberBandBrush);
        painter.drawRects(&mRubberBand, 1);
    }
}

bool LeafView::drawPreview(QPainter& painter)
{
    if (mPreview.isNull())
        return false;
    // The picture of the last full paint, moved and scaled from the zoom it
    // was drawn at to the one now on show.
    const double scale = mZoom.mScale / mPreviewZoom.mScale;
    const QPointF shift = mZoom.mOffset - mPreviewZoom.mOffset * scale;
    painter.save();
    painter.translate(shift);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(0, 0), mPreview);
    painter.restore();
    drawShownPattern(painter);
    return true;
}

void LeafView::startPreview()
{
    // Worth it only where a full paint takes longer than a frame, and only
    // while both layers hold what is on show.
    if (!mPreview.isNull()) {
        mSettle.start();
        return;
    }
    if (mFullPaintNs < mPreviewAfterNs || !mLayer.isValid() || !mDiscLayer.isValid())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage image(
        QSize(qRound(width() * ratio), qRound(height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    mLayer.paint(painter);
    mDiscLayer.paint(painter);
    painter.end();
    mPreview = image;
    mPreviewZoom = mZoom;
    mSettle.start();
}

void LeafView::settle()
{
    if (mPreview.isNull())
        return;
    mPreview = QImage();
    update();
}

void LeafView::resizeEvent(QResizeEvent*)
{
    mStale = true;
    placeFindField();
}

void LeafView::drawFindMarks(QPainter& painter)
{
    if (mFindMatches.empty())
        return;
    const LeafList& leaves = mShared->leaves();
    const double r = mLook->mLeafRadius + 3;
    const QRectF reach = QRectF(rect()).adjusted(-r, -r, r, r);
    painter.setPen(QPen(mLook->mFindColor, 2));
    painter.setBrush(Qt::NoBrush);
    int drawn = 0;
    for (int index : mFindMatches) {
        const Leaf* leaf = leaves.leafOf(index);
        if (!leaf || !isFinitePoint(leaf->mLoc) || !reach.contains(leaf->mLoc))
            continue;
        painter.drawEllipse(leaf->mLoc, r, r);
        if (++drawn >= MaxFindMarks)
            break;
    }
}

void LeafView::drawRoutinePath(QPainter& painter)
{
    const std::vector<int>& path = mShared->routinePath();
    if (path.empty())
        return;
    const LeafList& leaves = mShared->leaves();
    std::vector<QPointF> points;
    for (const int index : path) {
        const Leaf* leaf = leaves.leafOf(index);
        points.push_back(leaf && isFinitePoint(leaf->mLoc) ? leaf->mLoc : QPointF(qQNaN(), qQNaN()));
    }
    painter.save();
    painter.setPen(QPen(mLook->mFindColor, 2));
    for (size_t i = 1; i < points.size(); ++i) {
        if (isFinitePoint(points[i - 1]) && isFinitePoint(points[i]))
            painter.drawLine(points[i - 1], points[i]);
    }
    painter.setPen(mLook->mTextColor);
    const double r = mLook->mLeafRadius;
    for (size_t i = 0; i < points.size(); ++i) {
        if (isFinitePoint(points[i]))
            painter.drawText(
                points[i] + QPointF(r + 2, -r - 2 - 10.0 * double(i % 2)), QString::number(i + 1));
    }
    painter.restore();
}

void LeafView::drawLabels(QPainter& painter)
{
    if (!mLabelsShown)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(mLook->mLabelBrush);
    for (const KeyLabels::Label& label : mLabels.labels())
        painter.drawRect(label.mRect);
    painter.setPen(mLook->mTextColor);
    for (const KeyLabels::Label& label : mLabels.labels())
        painter.drawText(label.mRect, Qt::AlignCenter, label.mText);
}

void LeafView::drawLeaf(const Leaf& leaf, QPainter& painter, const Selection& selection) const
{
    // Qt has no disc to draw at a position that is not a number.
    if (!isFinitePoint(leaf.mLoc))
        return;
    DiscLayer::drawDisc(painter, leaf.mLoc, mLeafPaint.mLook->mLeafRadius, leafStyle(leaf, selection));
}

DiscStyle LeafView::leafStyle(const Leaf& leaf, const Selection& selection) const
{
    const Look* look = mLeafPaint.mLook;
    if (leaf.mIndex == selection.mFocus)
        return {look->mSelectedPenColor, look->mFocusBrush.color()};
    const QColor pen = selection.contains(leaf.mIndex) ? look->mSelectedPenColor : look->mLeafPenColor;
    if (leaf.mWeight >= 1 && mLeafPaint.mMaxWeight >= 1) {
        const float t = static_cast<float>(leaf.mWeight) / static_cast<float>(mLeafPaint.mMaxWeight);
        return {pen, look->weightColor(t)};
    }
    return {pen, leaf.isMenu() ? look->mMenuLeafBrush.color() : look->mLeafBrush.color()};
}

void LeafView::markDrawnSegments(const domain::Pattern* shown)
{
    const std::vector<Segment>& segments = mSegments.segments();
    mShownPassages.assign(segments.size(), 0);
    // A routine thinned out of the grey curves took no part in their counts.
    if (shown && domain::timesSeen(*shown) >= mShared->seenAtLeast()) {
        forEachSegment(*shown, mShared->leaves(), [this](int from, int to) {
            const int at = mSegments.find(from, to);
            if (at >= 0)
                ++mShownPassages[static_cast<size_t>(at)];
        });
    }
    mDrawn.resize(segments.size());
    for (size_t i = 0; i < segments.size(); ++i)
        mDrawn[i] = segments[i].mCount > mShownPassages[i];
}

void LeafView::drawPatterns(QPainter& painter)
{
    const LeafList& leaves = mShared->leaves();
    const domain::Pattern* shown = mShared->shownPattern();
    if (!drawLayer(painter)) {
        markDrawnSegments(shown);
        painter.setPen(mLook->mCurveColor);
        painter.setBrush(Qt::NoBrush);
        const std::vector<Segment>& segments = mSegments.segments();
        for (size_t i = 0; i < segments.size(); ++i) {
            if (mDrawn[i])
                drawCurve(painter, mCurves[i], leaves.indexedLeaf(segments[i].mTo)->mLoc, false);
        }
    }
    drawShownPattern(painter);
}

void LeafView::drawShownPattern(QPainter& painter)
{
    const LeafList& leaves = mShared->leaves();
    const domain::Pattern* shown = mShared->shownPattern();
    if (shown) {
        painter.setPen(mLook->mFocusCurveColor);
        painter.setBrush(Qt::NoBrush);
        const double radius = mLook->mLeafRadius;
        forEachSegment(*shown, leaves, [this, &leaves, &painter, radius](int from, int to) {
            const QPointF& target = leaves.indexedLeaf(to)->mLoc;
            drawCurve(painter, curveBetween(leaves.indexedLeaf(from)->mLoc, target, radius), target, true);
        });
    }
}

bool LeafView::onPixelGrid(const QPainter& painter)
{
    // A vector target (an SVG export) gets shapes, not pictures of them.
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    const QTransform& transform = painter.transform();
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy());
}

bool LeafView::drawDiscLayer(QPainter& painter)
{
    // A layer composites its discs over the curves with one rounding where
    // drawing them does one per disc, so its pixels may differ by a unit or
    // two. Below this many discs drawing them is quick, and the picture
    // stays exactly what it always was.
    if (!mDiscLayer.isValid() && !hasAtLeast(mShared->leaves(), LayeredDiscs))
        return false;
    if (!onPixelGrid(painter))
        return false;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (pixels.isEmpty())
        return true;
    const DiscLayer::StyleOf styleOf
        = [this](const Leaf& leaf, const Selection& selection) { return leafStyle(leaf, selection); };
    const Selection& selection = mShared->selection();
    if (mDiscLayer.matches(pixels, ratio))
        mDiscLayer.update(selection, styleOf);
    else if (!mDiscLayer.draw(pixels, ratio, mShared->leaves(), mLook->mLeafRadius, selection, styleOf))
        return false;
    mDiscLayer.paint(painter);
    return true;
}

bool LeafView::drawLayer(QPainter& painter)
{
    // The layer holds device pixels; a painter that would resample it
    // (scaled, rotated, off the pixel grid) gets the curves drawn directly.
    if (!onPixelGrid(painter))
        return false;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (pixels.isEmpty())
        return true;
    if (!mLayer.matches(pixels, ratio) && !mLayer.draw(pixels, ratio, mCurves, mLook->mCurveColor))
        return false;
    mLayer.paint(painter);
    return true;
}

void LeafView::drawCurve(QPainter& painter, const Curve& curve, const QPointF& target, bool arrow)
{
    setCurvePath(mCurvePath, curve);
    painter.drawPath(mCurvePath);
    if (!arrow)
        return;
    // A curve shrunk to a point has no direction for its arrowhead.
    const double slope = mCurvePath.slopeAtPercent(1.0);
    if (std::isnan(slope))
        return;
    const double radius = mLook->mLeafRadius;
    setArrowPath(mArrowPath, arrowAt(curve.mEnd, slope, target, radius));
    painter.setBrush(mLook->mFocusBrush);
    painter.drawPath(mArrowPath);
    painter.setBrush(Qt::NoBrush);
}

void LeafView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && mSpaceHeld)) {
        mPanning = true;
        mPanFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (mPanning)
        return;
    ++mPressCount;
    mPressPoint = event->position();
    mDragPoint = mPressPoint;
    mDragging = true;
    mRubberBand = pressRect(mPressPoint);
    select();
}

void LeafView::mouseMoveEvent(QMouseEvent* event)
{
    if (mPanning) {
        applyZoom(panned(mZoom, event->position() - mPanFrom));
        mPanFrom = event->position();
        return;
    }
    if (!mDragging)
        return;
    mDragPoint = event->position();
    const QRect before = mRubberBand;
    mRubberBand = rubberBandRect(mPressPoint, mDragPoint);
    update(rubberBandRepaint(before, mRubberBand));
    select();
}

void LeafView::mouseReleaseEvent(QMouseEvent*)
{
    if (mPanning) {
        mPanning = false;
        unsetCursor();
        return;
    }
    if (!mDragging)
        return;
    mDragging = false;
    select();
    update();
}

void LeafView::leavesIn(const QRectF& rect, std::vector<const Leaf*>& out)
{
    // The disc layer knows which discs lie near the rectangle, in list
    // order; a leaf whose place is not a finite point is inside nothing.
    if (mStale || !mDiscLayer.discsNear(rect, out)) {
        out.clear();
        for (auto* node = mShared->leaves().firstNode(); node; node = node->next) {
            if (node->item && node->item->isInside(rect))
                out.push_back(node->item);
        }
        return;
    }
    out.erase(std::remove_if(out.begin(), out.end(),
                  [&rect](const Leaf* leaf) { return !leaf || !leaf->isInside(rect); }),
        out.end());
}

void LeafView::select()
{
    leavesIn(pickRect(mPressPoint, mDragPoint, 0.75 * mLook->mLeafRadius), mNearDiscs);
    // A click takes the disc it lands on, the one drawn on top, as its focus,
    // as the tooltip there names it; a band keeps the list's order.
    if (mPressPoint == mDragPoint)
        std::reverse(mNearDiscs.begin(), mNearDiscs.end());
    Selection selection;
    for (const Leaf* leaf : mNearDiscs) {
        selection.mIndices.add(leaf->mIndex);
        if (selection.mFocus < 0)
            selection.mFocus = leaf->mIndex;
    }
    mShared->setSelection(selection);
}

void LeafView::dragEnterEvent(QDragEnterEvent* event)
{
    acceptAsCopy(event);
}

void LeafView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptAsCopy(event))
        event->ignore();
}

void LeafView::dropEvent(QDropEvent* event)
{
    if (!acceptAsCopy(event))
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty())
        emit requestLoad(urls.first());
}

void LeafView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        mShared->stepPattern(-1);
        break;
    case Qt::Key_Right:
        mShared->stepPattern(+1);
        break;
    case Qt::Key_Up:
        mShared->stepFocus(-1);
        break;
    case Qt::Key_Down:
        mShared->stepFocus(+1);
        break;
    case Qt::Key_Escape:
        mShared->setSelection(Selection());
        break;
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            mSpaceHeld = true;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LeafView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        mSpaceHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void LeafView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    applyZoom(zoomedAt(mZoom, event->position(), std::pow(ZoomStep, delta / 120.0)));
    event->accept();
}

void LeafView::placeFindField()
{
    if (!mFindField)
        return;
    const int width = std::max(80, std::min(320, this->width() - 16));
    mFindField->setGeometry(8, 8, width, mFindField->sizeHint().height());
}

void LeafView::openFind()
{
    if (!mFindField) {
        mFindField = new FindField(this);
        connect(mFindField, &QLineEdit::textChanged, this, [this](const QString& text) { find(text); });
        connect(mFindField, &QLineEdit::returnPressed, this, [this] { selectFound(); });
        connect(mFindField, &FindField::closeRequested, this, [this] { closeFind(); });
    }
    placeFindField();
    mFindField->show();
    mFindField->raise();
    mFindField->setFocus();
    mFindField->selectAll();
    find(mFindField->text());
}

void LeafView::find(const QString& text)
{
    const LeafList& leaves = mShared->leaves();
    if (mFinder.isEmpty() || mFinderGeneration != leaves.indexGeneration()) {
        mFinder.build(leaves);
        mFinderGeneration = leaves.indexGeneration();
    }
    mFinder.find(text, mFindMatches);
    update();
}

void LeafView::selectFound()
{
    Selection selection;
    for (int index : mFindMatches) {
        selection.mIndices.add(index);
        if (selection.mFocus < 0)
            selection.mFocus = index;
    }
    mShared->setSelection(selection);
}

void LeafView::closeFind()
{
    if (mFindField)
        mFindField->hide();
    mFindMatches.clear();
    setFocus();
    update();
}

bool LeafView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const Leaf* leaf = mStale ? nullptr : leafAt(QPointF(help->pos()));
    if (!leaf) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // As rich text, so that a key is shown as it is written, never as markup.
    QString text = leafToolTip(*leaf).toHtmlEscaped();
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    const double r = mLook->mLeafRadius;
    const QRect disc = QRectF(leaf->mLoc.x() - r, leaf->mLoc.y() - r, 2 * r, 2 * r).toAlignedRect();
    QToolTip::showText(help->globalPos(), QStringLiteral("<qt>%1</qt>").arg(text), this, disc);
    return true;
}

const Leaf* LeafView::leafAt(const QPointF& p)
{
    // Later leaves are drawn over earlier ones.
    leavesIn(pickRect(p, p, 0.75 * mLook->mLeafRadius), mNearDiscs);
    return mNearDiscs.empty() ? nullptr : mNearDiscs.back();
}

} // namespace ui
