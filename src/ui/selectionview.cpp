#include "ui/selectionview.h"

#include "domain/pattern.h"
#include "model/leaf.h"
#include "model/shared.h"
#include "ui/look.h"

#include <QPainter>

namespace ui {

SelectionView::SelectionView(const Look* look, Shared* shared, QWidget* parent)
    : QWidget(parent)
    , mLook(look)
    , mShared(shared)
    , mTextTop(look->mMarginY)
{
}

void SelectionView::selectionChanged(quint64)
{
    update();
}

void SelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const LeafList& leaves = mShared->leaves();
    if (const domain::Pattern* pattern = mShared->shownPattern()) {
        painter.setPen(mLook->mTextColor);
        painter.setBrush(Qt::NoBrush);
        const float x = mLook->mMarginX + mLook->mSpacing;
        float y = mTextTop;
        const domain::StepSpan steps = pattern->steps();
        for (int i = 0; i < steps.count(); ++i) {
            y += i == 0 ? mLook->mSpacing : mLook->mLineHeight + 4;
            const Leaf* leaf = leaves.leafOf(steps[i]);
            const QString text = leaf && leaf->mBranch ? leaf->mKey : QStringLiteral("?");
            painter.drawText(QPointF(x, y + mLook->mAscent), text);
        }
    }
    mLook->drawTopEdge(painter, rect());
    painter.end();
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
}

} // namespace ui
