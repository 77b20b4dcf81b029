/*
 * Lays out, paints and hit-tests a row of pooled zones. Adding a zone or resizing only marks the
 * layout as stale; the next paint or tooltip request works out the rectangles, which the mouse
 * handlers then use as they are. A press and a release on the same zone end in zoneClicked. Zones
 * are placed and searched in list order, which therefore decides both the layout and which of two
 * overlapping zones is hit.
 */
#include "ui/barview.h"

#include "ui/look.h"
#include "ui/tooltip.h"
#include "ui/zonebuilder.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <exception>

namespace ui {

namespace {

bool isIconIndex(int index)
{
    return index >= 0 && index < Look::IconCount;
}

} // namespace

void BarView::Zone::paint(QPainter& painter, const Look& look) const
{
    // Without a valid icon for its current state the zone falls back to its text, so -1 in both
    // icon fields makes it a label.
    const int icon = mEnabled ? mIcon : mDisabledIcon;
    if (isIconIndex(icon)) {
        painter.drawPixmap(
            QPointF(mRect.left(), mRect.top() + look.mSpacing + look.mMarginY), look.mIcons[icon]);
    } else if (!mText.isEmpty()) {
        // Elided to the zone, so that a long key never runs under the arrows.
        painter.setPen(look.mTextColor);
        // drawText takes the baseline, so the descent is lifted off the bottom margin as well.
        painter.drawText(
            QPointF(mRect.left(), mRect.bottom() - look.mSpacing - look.mMarginY - look.mDescent),
            shownText(QFontMetricsF(painter.font())));
    }
}

QString BarView::Zone::shownText(const QFontMetricsF& metrics) const
{
    // The text fits when it ends at the zone's edge at the latest.
    if (mText.isEmpty() || metrics.horizontalAdvance(mText) <= mRect.width())
        return mText;
    return metrics.elidedText(mText, Qt::ElideRight, qMax<qreal>(0, mRect.width()));
}

BarView::Zone* BarView::Factory::create()
{
    return new Zone;
}

void BarView::Factory::destroy(Zone* zone)
{
    delete zone;
}

void BarView::Factory::reset(Zone* zone)
{
    if (!zone)
        return;
    // mEnabled and mRect survive: a reused zone is filled by its builder and
    // placed by the next layout anyway.
    zone->mId = -1;
    zone->mText = QString();
    zone->mPlacement = 0;
    zone->mIcon = -1;
    zone->mDisabledIcon = -1;
}

BarView::Factory& BarView::factory()
{
    static Factory instance;
    return instance;
}

BarView::BarView(const Look* look, QWidget* parent)
    : QWidget(parent)
    , mLook(look)
    , mZones(factory())
{
    if (mLook)
        setMaximumHeight(int(2 * (mLook->mSpacing + mLook->mMarginY) + mLook->mLineHeight));
}

BarView::~BarView() = default;

QSize BarView::minimumSizeHint() const
{
    // With a look, the maximum height the constructor set is the minimum hint too, which keeps the
    // bar one line high in a layout; -1 gives no hint for the width.
    return QSize(-1, maximumHeight());
}

void BarView::setEdgeFlags(int flags)
{
    mEdgeFlags = flags;
}

void BarView::addZone(ZoneBuilder& builder)
{
    try {
        Zone* zone = mZones.append();
        builder.build(zone, mLook);
        mLayoutStale = true;
    } catch (const std::exception&) {
        // The zone, if one was appended, stays as the reset left it.
    }
}

BarView::Zone* BarView::zoneById(int id) const
{
    for (auto* node = mZones.firstNode(); node; node = node->next) {
        if (node->item && node->item->mId == id)
            return node->item;
    }
    return nullptr;
}

void BarView::setZoneEnabled(int id, bool enabled)
{
    Zone* zone = zoneById(id);
    if (!zone || zone->mEnabled == enabled)
        return;
    // A repaint is enough: iconWidth reads mIcon in either state, so the rectangles do not depend
    // on mEnabled.
    zone->mEnabled = enabled;
    update();
}

void BarView::setZoneText(int id, const QString& text)
{
    Zone* zone = zoneById(id);
    if (!zone || zone->mText == text)
        return;
    zone->mText = text;
    update();
}

double BarView::iconWidth(const Zone* zone) const
{
    if (!zone || !mLook || !isIconIndex(zone->mIcon))
        return 0;
    return mLook->mIcons[zone->mIcon].width();
}

QString BarView::toolTipAt(const QPointF& point)
{
    if (mLayoutStale)
        layoutZones();
    const Zone* zone = zoneAt(point);
    // Picks the icon as paint does, since a zone drawn as an icon shows no text that could be cut.
    if (!zone || isIconIndex(zone->mEnabled ? zone->mIcon : zone->mDisabledIcon))
        return QString();
    return zone->shownText(QFontMetricsF(font())) != zone->mText ? zone->mText : QString();
}

bool BarView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(this, help, toolTipAt(help->pos()));
        return true;
    }
    return QWidget::event(event);
}

BarView::Zone* BarView::zoneAt(const QPointF& point) const
{
    for (auto* node = mZones.firstNode(); node; node = node->next) {
        if (node->item && node->item->mRect.contains(point))
            return node->item;
    }
    return nullptr;
}

void BarView::selectionChanged(quint64)
{
}

void BarView::zoneClicked(Zone*)
{
}

void BarView::layoutZones()
{
    mLayoutStale = false;
    if (!mLook)
        return;
    const float margin = mLook->mSpacing + mLook->mMarginX;
    const qreal height = this->height();
    const float width = this->width();
    float left = margin;
    float right = width;

    for (auto* node = mZones.firstNode(); node; node = node->next) {
        Zone* zone = node->item;
        if (!zone)
            continue;
        // QRectF::setTop moves the top edge alone, so the height has to be set after it; left edge
        // and width below follow the same order.
        zone->mRect.setTop(0);
        zone->mRect.setHeight(height);
        const bool placeLeft = zone->mPlacement & PlaceLeft;
        const bool placeRight = zone->mPlacement & PlaceRight;
        if (placeLeft && placeRight) {
            // A zone placed both ways takes the space between the edges reached so far and moves
            // neither. It has to come before the right-placed zones, whose widths would otherwise
            // already be counted in right and make it run under them.
            zone->mRect.setLeft(left);
            zone->mRect.setRight(right);
        } else if (placeLeft) {
            const float w = iconWidth(zone);
            zone->mRect.setLeft(left);
            zone->mRect.setWidth(w);
            left += w;
        } else if (placeRight) {
            const float w = iconWidth(zone);
            zone->mRect.setLeft(right);
            zone->mRect.setWidth(w);
            right += w;
        }
    }

    // The right-placed zones were packed from the right edge outwards; pull
    // them back in so that the last one ends one margin before the edge.
    if (width < right) {
        // Example: in a bar 200 wide with a margin of 4, two icons of 16 are first placed at 200
        // and 216, and right ends at 232. The shift is 200 - 232 - 4 = -36, so they move to 164
        // and 180 and the last ends at 196. A label that spanned up to 200 now ends at 164, where
        // the first icon starts. Without right-placed icons right equals width and nothing moves.
        const float shift = width - right - margin;
        for (auto* node = mZones.firstNode(); node; node = node->next) {
            Zone* zone = node->item;
            if (!zone)
                continue;
            const int placement = zone->mPlacement & (PlaceLeft | PlaceRight);
            if (placement == PlaceRight)
                zone->mRect.translate(shift, 0);
            else if (placement == (PlaceLeft | PlaceRight))
                zone->mRect.setRight(zone->mRect.right() + shift);
        }
    }
}

void BarView::paintEvent(QPaintEvent*)
{
    if (mLayoutStale)
        layoutZones();
    if (!mLook)
        return;
    QPainter painter(this);
    for (auto* node = mZones.firstNode(); node; node = node->next) {
        if (node->item)
            node->item->paint(painter, *mLook);
    }
    const QRect edges = rect();
    if (mEdgeFlags & EdgeTop)
        mLook->drawTopEdge(painter, edges);
    if (mEdgeFlags & EdgeBottom)
        mLook->drawBottomShadow(painter, edges);
}

void BarView::resizeEvent(QResizeEvent* event)
{
    mLayoutStale = true;
    QWidget::resizeEvent(event);
}

void BarView::mousePressEvent(QMouseEvent* event)
{
    mPressedZone = zoneAt(event->position());
}

void BarView::mouseReleaseEvent(QMouseEvent* event)
{
    // Forgotten before the click is handled, so a press counts for one release at most.
    Zone* pressed = mPressedZone;
    mPressedZone = nullptr;
    Zone* released = zoneAt(event->position());
    if (released && released == pressed)
        zoneClicked(released);
}

// Left empty instead of calling QWidget's handler, which ignores the event; this way moves over
// the bar are not passed on to its parent.
void BarView::mouseMoveEvent(QMouseEvent*)
{
}

} // namespace ui
