#pragma once

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace ui {

// The drawing resources every custom-painted view reads. The window makes
// one, calls init once, and hands out const pointers; nothing changes it
// afterwards.
class Look
{
public:
    enum Icon { IconPrev = 0, IconPrevFaded = 1, IconNext = 2, IconNextFaded = 3, IconCount = 4 };
    static constexpr int ShadowRows = 10;

    Look();

    // Font metrics, icons scaled to the font height with faded copies, and
    // the edge alphas. Always true.
    bool init(const QFontMetrics& metrics);

    // mLeafColor with an alpha between mWeightAlphaLow (t = 0) and
    // mWeightAlphaHigh (t = 1).
    QColor weightColor(float t) const;
    // The top pixel row of rect in black at mTopEdgeAlpha. Changes the pen.
    void drawTopEdge(QPainter& painter, const QRect& rect) const;
    // The bottom ShadowRows rows of rect, darkest at the bottom. Changes the pen.
    void drawBottomShadow(QPainter& painter, const QRect& rect) const;

    QColor mTextColor;
    QColor mLeafColor;
    QColor mLeafPenColor;
    QColor mFocusColor;
    QColor mSelectedPenColor;
    QColor mMenuLeafColor;
    QColor mCurveColor;
    QColor mFocusCurveColor;
    QColor mRubberBandColor;
    QColor mFindColor; // the ring around a key the find field matches
    float mWeightAlphaLow;
    float mWeightAlphaHigh;
    QBrush mLeafBrush;
    QBrush mFocusBrush;
    QBrush mMenuLeafBrush;
    QBrush mRubberBandBrush;
    QBrush mLabelBrush; // behind a key's name, so that it reads over curves
    float mMarginX;
    float mMarginY;
    float mSpacing;
    float mLineHeight = 0; // set by init
    float mAscent = 0; // set by init
    float mDescent = 0; // set by init
    float mLeafRadius;
    QPixmap mIcons[IconCount]; // null until init finds the resources
    int mTopEdgeAlpha = 0; // set by init
    int mShadowAlpha[ShadowRows] = {}; // set by init

private:
    static void loadIcon(int size, const QString& path, QPixmap& icon, QPixmap& faded);
};

} // namespace ui
