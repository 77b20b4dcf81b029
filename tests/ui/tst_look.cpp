/*
 * Checks the drawing constants of the look and the few things it paints itself. Colours, brushes
 * and sizes are there from construction, while font metrics, shadow alphas and icons are checked
 * after init has been given a font. The painting tests draw onto a transparent image and read the
 * alpha of whole pixel rows back, so both the strength and the exact place of an edge are pinned.
 * Tests with a _data twin run once for each of its rows.
 */
#include "ui/look.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A new QImage holds undefined pixels. Cleared to transparent, it gives back as alpha exactly what
// was painted on it.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Alpha of every pixel of a row, or -1 when the row's pixels differ, or are
// not black.
int rowAlpha(const QImage& image, int row, int from, int to)
{
    // Both from and to are included and must lie within the image.
    const QRgb first = image.pixel(from, row);
    for (int x = from; x <= to; ++x) {
        const QRgb pixel = image.pixel(x, row);
        if (pixel != first)
            return -1;
    }
    // The colour of a fully transparent pixel is ignored, since it shows nothing.
    if (qAlpha(first) != 0 && (qRed(first) || qGreen(first) || qBlue(first)))
        return -1;
    return qAlpha(first);
}

bool rowIsEmpty(const QImage& image, int row)
{
    // Looks at the full width, so ink beside the painted rectangle counts as well.
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, row)) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

private slots:
    void colours_data()
    {
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        // No init here: the colours must be right in a look that was only constructed.
        const ui::Look look;
        QTest::newRow("text") << look.mTextColor << QColor(0, 0, 0, 255);
        QTest::newRow("leaf") << look.mLeafColor << QColor(0, 0, 0, 50);
        QTest::newRow("leaf pen") << look.mLeafPenColor << QColor(0, 0, 0, 75);
        QTest::newRow("focus") << look.mFocusColor << QColor(0, 255, 0, 255);
        QTest::newRow("selected pen") << look.mSelectedPenColor << QColor(0, 0, 0, 250);
        QTest::newRow("menu leaf") << look.mMenuLeafColor << QColor(255, 0, 0, 50);
        QTest::newRow("curve") << look.mCurveColor << QColor(175, 175, 175, 255);
        QTest::newRow("focus curve") << look.mFocusCurveColor << QColor(0, 0, 0, 255);
        QTest::newRow("rubber band") << look.mRubberBandColor << QColor(255, 255, 0, 100);
    }
    void colours()
    {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        // Compared as 8-bit channels. QColor's own equality also looks at the colour spec and the
        // finer 16-bit values.
        QCOMPARE(actual.rgba(), expected.rgba());
    }

    void brushes_data()
    {
        QTest::addColumn<QBrush>("brush");
        QTest::addColumn<QColor>("colour");
        const ui::Look look;
        QTest::newRow("leaf") << look.mLeafBrush << QColor(0, 0, 0, 50);
        QTest::newRow("focus") << look.mFocusBrush << QColor(0, 255, 0, 255);
        QTest::newRow("menu leaf") << look.mMenuLeafBrush << QColor(255, 0, 0, 50);
        QTest::newRow("rubber band") << look.mRubberBandBrush << QColor(255, 255, 0, 100);
    }
    void brushes()
    {
        QFETCH(QBrush, brush);
        QFETCH(QColor, colour);
        // The colour alone would not do: a brush of style NoBrush can carry the right colour and
        // still paint nothing.
        QCOMPARE(brush.style(), Qt::SolidPattern);
        QCOMPARE(brush.color().rgba(), colour.rgba());
    }

    void constants()
    {
        const ui::Look look;
        QCOMPARE(look.mWeightAlphaLow, 0.5f);
        QCOMPARE(look.mWeightAlphaHigh, 0.75f);
        QCOMPARE(look.mMarginX, 4.0f);
        QCOMPARE(look.mMarginY, 4.0f);
        QCOMPARE(look.mSpacing, 2.0f);
        QCOMPARE(look.mLeafRadius, 8.0f);
        // The values are array indexes into mIcons, and the faded twin has to follow its icon
        // directly, as the icon tests reach it with pair + 1.
        QCOMPARE(int(ui::Look::IconPrev), 0);
        QCOMPARE(int(ui::Look::IconPrevFaded), 1);
        QCOMPARE(int(ui::Look::IconNext), 2);
        QCOMPARE(int(ui::Look::IconNextFaded), 3);
        // Icons are made for a font height, so before init there are none.
        for (const QPixmap& icon : look.mIcons)
            QVERIFY(icon.isNull());
    }

    void initTakesTheFontMetrics()
    {
        ui::Look look;
        const QFontMetrics metrics = QFontMetrics(QApplication::font());
        QVERIFY(look.init(metrics));
        QCOMPARE(look.mLineHeight, float(metrics.height()));
        QCOMPARE(look.mAscent, float(metrics.ascent()));
        QCOMPARE(look.mDescent, float(metrics.descent()));
        QCOMPARE(look.mTopEdgeAlpha, 10);
        // Copies the plain array into a list, so that its length, ShadowRows, is compared along
        // with the values.
        const QList<int> shadow(look.mShadowAlpha, look.mShadowAlpha + ui::Look::ShadowRows);
        QCOMPARE(shadow, QList<int>({40, 30, 22, 16, 12, 9, 7, 5, 4, 3}));
    }

    void iconsFollowTheFontHeight_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("small") << 9;
        QTest::newRow("medium") << 13;
        QTest::newRow("large") << 40;
    }
    void iconsFollowTheFontHeight()
    {
        QFETCH(int, pixelSize);
        if (!QFile::exists(":/prv.png") || !QFile::exists(":/nxt.png"))
            QSKIP("icon resources are not built in");
        QFont font = QApplication::font();
        // A pixel size, unlike a point size, does not depend on the screen's resolution.
        font.setPixelSize(pixelSize);
        const QFontMetrics metrics(font);
        const int size = metrics.height();
        ui::Look look;
        look.init(metrics);
        for (const QPixmap& icon : look.mIcons)
            QCOMPARE(icon.size(), QSize(size, size));

        // Takes each icon with its faded twin: indexes 0 and 1, then 2 and 3.
        for (int pair : {int(ui::Look::IconPrev), int(ui::Look::IconNext)}) {
            const QImage icon = look.mIcons[pair].toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage faded = look.mIcons[pair + 1].toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0, clear = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const int a = qAlpha(icon.pixel(x, y));
                    const int f = qAlpha(faded.pixel(x, y));
                    // Painter opacity works in steps of 1/256.
                    QVERIFY2(qAbs(f - a * 0.35) <= 2.5,
                        qPrintable(
                            QString("icon %1 at %2,%3: %4 vs %5").arg(pair).arg(x).arg(y).arg(f).arg(a)));
                    // Each comparison adds 0 or 1.
                    opaque += a == 255;
                    clear += a == 0;
                }
            }
            // A triangle on a transparent ground.
            QVERIFY(opaque > 0);
            QVERIFY(clear > 0);
        }
    }

    void iconsPointLeftAndRight()
    {
        if (!QFile::exists(":/prv.png") || !QFile::exists(":/nxt.png"))
            QSKIP("icon resources are not built in");
        ui::Look look;
        QFont font = QApplication::font();
        font.setPixelSize(40);
        look.init(QFontMetrics(font));
        // A left-pointing triangle has more ink in its right half.
        auto inkRightOfCentre = [](const QPixmap& pixmap) {
            // Sums alpha instead of counting pixels, so soft edges weigh in proportion. With an
            // odd width the middle column falls to the right half: of 47 columns, 23 are left and
            // 24 right.
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            long left = 0, right = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    (x < image.width() / 2 ? left : right) += qAlpha(image.pixel(x, y));
            }
            return right - left;
        };
        // A positive difference means more ink on the right, so the tip is on the left.
        QVERIFY(inkRightOfCentre(look.mIcons[ui::Look::IconPrev]) > 0);
        QVERIFY(inkRightOfCentre(look.mIcons[ui::Look::IconNext]) < 0);
    }

    void weightColor_data()
    {
        QTest::addColumn<float>("t");
        QTest::addColumn<double>("alpha");
        QTest::newRow("none") << 0.0f << 0.5;
        // The alpha runs linearly from the low to the high weight: 0.5 + 0.5 * (0.75 - 0.5) =
        // 0.625.
        QTest::newRow("half") << 0.5f << 0.625;
        QTest::newRow("full") << 1.0f << 0.75;
    }
    void weightColor()
    {
        QFETCH(float, t);
        QFETCH(double, alpha);
        const ui::Look look;
        const QColor colour = look.weightColor(t);
        // QColor keeps 16 bits per channel, a step of about 0.000015, so the tolerance lets that
        // rounding pass but not a rounding to 8 bits.
        QVERIFY2(qAbs(colour.alphaF() - alpha) < 1e-4, qPrintable(QString::number(colour.alphaF())));
        QCOMPARE(colour.red(), 0);
        QCOMPARE(colour.green(), 0);
        QCOMPARE(colour.blue(), 0);
        // The weighted colour is a separate value; the look's own leaf colour keeps its alpha.
        QCOMPARE(look.mLeafColor.alpha(), 50);
    }

    void bottomShadowRows()
    {
        ui::Look look;
        look.init(QFontMetrics(QApplication::font()));
        // Ten columns wider than the rectangle, so that ink spilling over its right edge would
        // show.
        QImage image = canvas(110, 20);
        QPainter painter(&image);
        // A brush of the caller's, which must neither tint the shadow nor be changed by drawing
        // it.
        painter.setBrush(Qt::red);
        look.drawBottomShadow(painter, QRect(QPoint(0, 0), QPoint(99, 19)));
        QCOMPARE(painter.brush().color(), QColor(Qt::red));
        painter.end();
        const QList<int> alphas{40, 30, 22, 16, 12, 9, 7, 5, 4, 3};
        // Counts up from the bottom row: row 19 has alpha 40, row 10 has 3, and rows 0 to 9 stay
        // empty.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(rowAlpha(image, 19 - i, 0, 99), alphas[i]);
            // Nothing beyond the right column.
            QCOMPARE(rowAlpha(image, 19 - i, 100, 109), 0);
        }
        for (int row = 0; row < 10; ++row)
            QVERIFY2(rowIsEmpty(image, row), qPrintable(QString::number(row)));
    }

    void topEdgeRow()
    {
        ui::Look look;
        look.init(QFontMetrics(QApplication::font()));
        QImage image = canvas(110, 20);
        QPainter painter(&image);
        look.drawTopEdge(painter, QRect(QPoint(0, 0), QPoint(99, 19)));
        painter.end();
        QCOMPARE(rowAlpha(image, 0, 0, 99), 10);
        QCOMPARE(rowAlpha(image, 0, 100, 109), 0);
        for (int row = 1; row < 20; ++row)
            QVERIFY2(rowIsEmpty(image, row), qPrintable(QString::number(row)));
    }

    void edgesStayOnTheirRowsWhenAntialiased()
    {
        ui::Look look;
        look.init(QFontMetrics(QApplication::font()));
        QImage image = canvas(60, 30);
        QPainter painter(&image);
        // Antialiasing spreads a shape that is off the pixel grid over two rows at partial
        // strength. The edges must keep their full alpha on one row each even so.
        painter.setRenderHint(QPainter::Antialiasing);
        // Corner points are inclusive: columns 10 to 49 and rows 5 to 24. Lying away from the
        // origin, the rectangle also shows a position that was left out.
        const QRect rect(QPoint(10, 5), QPoint(49, 24));
        look.drawTopEdge(painter, rect);
        look.drawBottomShadow(painter, rect);
        // The caller's hint must still be set after both calls.
        QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
        painter.end();
        QCOMPARE(rowAlpha(image, 5, 10, 49), 10);
        QCOMPARE(rowAlpha(image, 24, 10, 49), 40);
        // The tenth and last shadow row is 24 - 9 = 15, with alpha 3; row 14 has to be empty
        // again.
        QCOMPARE(rowAlpha(image, 15, 10, 49), 3);
        QVERIFY(rowIsEmpty(image, 4));
        QVERIFY(rowIsEmpty(image, 14));
        QVERIFY(rowIsEmpty(image, 25));
        QCOMPARE(qAlpha(image.pixel(9, 24)), 0);
        QCOMPARE(qAlpha(image.pixel(50, 24)), 0);
    }
};

// Needs a QApplication, since the tests use its font and build pixmaps.
QTEST_MAIN(TestLook)
#include "tst_look.moc"
