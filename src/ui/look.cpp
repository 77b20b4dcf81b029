/*
 * Keeps the colours, brushes, measures and icons that drawing code shares, and paints the edge and
 * shadow rows. The constructor sets the fixed values; init() adds what depends on the font, the
 * icons and the shadow alphas, so it must run before the edge or shadow is drawn.
 */
#include "ui/look.h"

#include <QPainter>
#include <QPen>

namespace ui {

// Brushes copy colours set above them. Members are initialised in declaration order, so the
// colours must be declared before the brushes.
Look::Look()
    : mTextColor(0, 0, 0, 255)
    , mLeafColor(0, 0, 0, 50)
    , mLeafPenColor(0, 0, 0, 75)
    , mFocusColor(0, 255, 0, 255)
    , mSelectedPenColor(0, 0, 0, 250)
    , mMenuLeafColor(255, 0, 0, 50)
    , mCurveColor(175, 175, 175, 255)
    , mFocusCurveColor(0, 0, 0, 255)
    , mRubberBandColor(255, 255, 0, 100)
    , mFindColor(255, 140, 0, 255)
    , mWeightAlphaLow(0.5f)
    , mWeightAlphaHigh(0.75f)
    , mLeafBrush(mLeafColor, Qt::SolidPattern)
    , mFocusBrush(mFocusColor, Qt::SolidPattern)
    , mMenuLeafBrush(mMenuLeafColor, Qt::SolidPattern)
    , mRubberBandBrush(mRubberBandColor, Qt::SolidPattern)
    , mLabelBrush(QColor(255, 255, 255, 190), Qt::SolidPattern)
    , mMarginX(4)
    , mMarginY(4)
    , mSpacing(2)
    , mLeafRadius(8)
{
}

bool Look::init(const QFontMetrics& metrics)
{
    mLineHeight = metrics.height();
    mAscent = metrics.ascent();
    mDescent = metrics.descent();

    const int size = metrics.height();
    loadIcon(size, QStringLiteral(":/prv.png"), mIcons[IconPrev], mIcons[IconPrevFaded]);
    loadIcon(size, QStringLiteral(":/nxt.png"), mIcons[IconNext], mIcons[IconNextFaded]);

    // Truncated, not rounded: 40, 30, 22, 16, 12, 9, 7, 5, 4, 3.
    float alpha = 40;
    // alpha keeps its fraction between rows; carrying the truncated value on would turn 9 into 6
    // instead of 7.
    for (int i = 0; i < ShadowRows; ++i) {
        mShadowAlpha[i] = static_cast<int>(alpha);
        alpha *= 0.75f;
    }
    mTopEdgeAlpha = 10;
    return true;
}

void Look::loadIcon(int size, const QString& path, QPixmap& icon, QPixmap& faded)
{
    const QPixmap source(path);
    if (source.isNull())
        return;
    icon = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (icon.isNull())
        return;
    // The faded pixmap is always square, while the icon keeps its proportions: a 20 by 10 source
    // at size 16 becomes 16 by 8 and leaves the lower half transparent.
    faded = QPixmap(size, size);
    if (faded.isNull())
        return;
    faded.fill(QColor(0, 0, 0, 0));
    QPainter painter(&faded);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, icon);
    painter.end();
}

// Replaces the leaf colour's own alpha with a linear blend: t of 0 gives 0.5, 0.5 gives 0.625 and
// 1 gives 0.75.
QColor Look::weightColor(float t) const
{
    QColor color = mLeafColor;
    color.setAlphaF((1 - t) * mWeightAlphaLow + t * mWeightAlphaHigh);
    return color;
}

namespace {

// One pixel row from the left to the right column of rect. A line, not a
// zero-height rectangle, whose outline would reach one column further; and
// aliased, so that a caller's antialiasing cannot smear it over two rows.
void drawRow(QPainter& painter, const QRect& rect, int row, int alpha)
{
    // The hint is put back at the end but the pen is not, so a caller that draws on must set its
    // own.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 0, 0, alpha), 1));
    painter.drawLine(QPoint(rect.left(), row), QPoint(rect.right(), row));
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

} // namespace

void Look::drawTopEdge(QPainter& painter, const QRect& rect) const
{
    drawRow(painter, rect, rect.top(), mTopEdgeAlpha);
}

void Look::drawBottomShadow(QPainter& painter, const QRect& rect) const
{
    for (int i = 0; i < ShadowRows; ++i) {
        // QRect's bottom() is the last row inside, so the darkest row lies on the edge and the
        // shadow fades upwards: for rows 0 to 19, row 19 gets 40 and row 18 gets 30.
        drawRow(painter, rect, rect.bottom() - i, mShadowAlpha[i]);
        if (mShadowAlpha[i] <= 1)
            break;
    }
}

} // namespace ui
