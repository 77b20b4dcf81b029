/*
 * Paints the keys of the pattern on show as a column of lines, and scrolls or elides what does not
 * fit. The lines are not cached: painting, resizing and tooltips each call lines() afresh, so a
 * load needs no more than a repaint to show its keys. lineTop gives positions before scrolling;
 * painting subtracts the scroll value from them and toolTipAt adds it to the mouse position, so
 * the two must stay in step.
 */
#include "ui/selectionview.h"

#include "domain/pattern.h"
#include "model/leaf.h"
#include "model/shared.h"
#include "ui/look.h"
#include "ui/tooltip.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace ui {

SelectionView::SelectionView(const Look* look, Shared* shared, QWidget* parent)
    : QWidget(parent)
    , mLook(look)
    , mShared(shared)
    , mTextTop(look->mMarginY)
    , mScroll(new QScrollBar(Qt::Vertical, this))
{
    mScroll->hide();
    mScroll->setRange(0, 0);
    connect(mScroll, &QScrollBar::valueChanged, this, [this] { update(); });
}

void SelectionView::selectionChanged(quint64)
{
    // Another pattern starts at its first line.
    mScroll->setValue(0);
    // setValue signals only when the value changes, so a strip already at the top needs its
    // repaint asked for here.
    update();
}

QStringList SelectionView::lines() const
{
    QStringList out;
    const domain::Pattern* pattern = mShared->shownPattern();
    if (!pattern)
        return out;
    const LeafList& leaves = mShared->leaves();
    const domain::StepSpan steps = pattern->steps();
    out.reserve(steps.count());
    for (int i = 0; i < steps.count(); ++i) {
        const Leaf* leaf = leaves.leafOf(steps[i]);
        // A step without a leaf, or whose leaf has no branch, still takes a line, which keeps line
        // i on step i.
        out << (leaf && leaf->mBranch ? leaf->mKey : QStringLiteral("?"));
    }
    return out;
}

float SelectionView::lineTop(int i) const
{
    return mTextTop + mLook->mSpacing + float(i) * (mLook->mLineHeight + 4);
}

void SelectionView::updateScrollRange(int lineCount)
{
    const float bottom = lineCount > 0 ? lineTop(lineCount - 1) + mLook->mLineHeight + mLook->mSpacing : 0;
    // Rounded up so that the last fraction of a pixel can be reached: a bottom at 240.3 in a strip
    // 200 high gives a range of 41.
    const int overflow = qMax(0, int(std::ceil(bottom)) - height());
    const int width = mScroll->sizeHint().width();
    mScroll->setGeometry(this->width() - width, 0, width, height());
    mScroll->setRange(0, overflow);
    mScroll->setPageStep(qMax(1, height()));
    mScroll->setSingleStep(int(mLook->mLineHeight + 4));
    mScroll->setVisible(overflow > 0);
}

qreal SelectionView::textWidth() const
{
    const qreal x = mLook->mMarginX + mLook->mSpacing;
    // The bar lies over the strip's right edge, so while it shows the text must end at its left
    // side.
    const qreal right = mScroll->isVisible() ? mScroll->x() : width();
    return qMax<qreal>(0, right - x - mLook->mMarginX);
}

void SelectionView::paintEvent(QPaintEvent*)
{
    const QStringList keys = lines();
    // A load changes the lines without a signal; the range follows here.
    updateScrollRange(int(keys.size()));
    QPainter painter(this);
    if (!keys.isEmpty()) {
        painter.setPen(mLook->mTextColor);
        painter.setBrush(Qt::NoBrush);
        const QFontMetricsF metrics(painter.font());
        const qreal room = textWidth();
        const float x = mLook->mMarginX + mLook->mSpacing;
        const float offset = float(mScroll->value());
        for (int i = 0; i < keys.size(); ++i) {
            const float y = lineTop(i) - offset;
            if (y + mLook->mLineHeight < 0)
                continue;
            // Tops grow with i, so the first line below the strip ends the loop.
            if (y > height())
                break;
            const QString& key = keys[i];
            const QString shown = metrics.horizontalAdvance(key) <= room
                ? key
                : metrics.elidedText(key, Qt::ElideRight, room);
            painter.drawText(QPointF(x, y + mLook->mAscent), shown);
        }
    }
    mLook->drawTopEdge(painter, rect());
    painter.end();
}

QString SelectionView::toolTipAt(const QPoint& point) const
{
    const QStringList keys = lines();
    const float y = float(point.y()) + float(mScroll->value());
    for (int i = 0; i < keys.size(); ++i) {
        const float top = lineTop(i);
        // The gap of 4 below a line counts as part of it, leaving no dead space between lines.
        if (y < top || y >= top + mLook->mLineHeight + 4)
            continue;
        const QFontMetricsF metrics(font());
        return metrics.horizontalAdvance(keys[i]) > textWidth() ? keys[i] : QString();
    }
    return QString();
}

bool SelectionView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        showToolTip(this, help, toolTipAt(help->pos()));
        return true;
    }
    return QWidget::event(event);
}

void SelectionView::wheelEvent(QWheelEvent* event)
{
    if (!mScroll->isVisible()) {
        // Ignored, so that the event goes on to the parent when there is nothing to scroll.
        event->ignore();
        return;
    }
    QCoreApplication::sendEvent(mScroll, event);
}

// The strip takes the mouse so that nothing reaches the panel behind it.
void SelectionView::mousePressEvent(QMouseEvent*)
{
}

void SelectionView::mouseMoveEvent(QMouseEvent*)
{
}

void SelectionView::mouseReleaseEvent(QMouseEvent*)
{
}

void SelectionView::resizeEvent(QResizeEvent*)
{
    updateScrollRange(int(lines().size()));
}

} // namespace ui
