// The leaf view's two cached layers on their own: the grey curves and the
// discs, drawn in bands on the work pool's threads, redrawn in part after a
// change of selection, and their pixels against Qt's own drawing. The
// layers' images are read directly: drawing a large image through a
// painter would run Qt's own thread pool, which ThreadSanitizer cannot see
// into.

#include "domain/gesture.h"
#include "model/curvelayer.h"
#include "model/disclayer.h"
#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"
#include "model/selection.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(ui::Selection)

namespace {

// A premultiplied layer over white, as the view's ground shows it.
QImage overWhite(const QImage& layer)
{
    QImage image(layer.size(), QImage::Format_ARGB32);
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const int keep = 255 - qAlpha(from[x]);
            to[x] = qRgb(qRed(from[x]) + (255 * keep + 127) / 255, qGreen(from[x]) + (255 * keep + 127) / 255,
                qBlue(from[x]) + (255 * keep + 127) / 255);
        }
    }
    return image;
}

// Forty curves criss-crossing a 340 by 260 picture.
std::vector<ui::Curve> scatteredCurves()
{
    std::vector<ui::Curve> curves;
    for (int i = 0; i < 40; ++i) {
        const QPointF u(20 + (i * 37) % 300, 15 + (i * 53) % 230);
        const QPointF v(20 + (i * 71) % 300, 15 + (i * 29) % 230);
        if (u != v)
            curves.push_back(ui::curveBetween(u, v, 8));
    }
    return curves;
}

// Leaves 0 .. count - 1 crowded over a small picture, so that discs overlap.
void crowdedLeaves(ui::LeafList& list, int count)
{
    quint32 state = 7;
    auto next = [&state](int bound) {
        state = state * 1103515245u + 12345u;
        return int((state >> 8) % quint32(bound));
    };
    for (int i = count - 1; i >= 0; --i) {
        ui::Leaf leaf;
        leaf.mIndex = i;
        leaf.mKind = i % 7 == 0 ? domain::GestureMenu : domain::GestureDown;
        leaf.mWeight = next(5);
        ui::Leaf* added = list.add(leaf);
        // One statement each: the order of a call's arguments is the
        // compiler's, and the places must not depend on it.
        const int y = next(1600);
        const int x = next(2400);
        added->mLoc = QPointF(x / 10.0, y / 10.0);
    }
}

ui::Selection selectionOf(int focus, const std::vector<int>& indices)
{
    ui::Selection s;
    s.mFocus = focus;
    for (int i : indices)
        s.mIndices.add(i);
    return s;
}

QImage imageOf(const ui::DiscLayer& layer)
{
    QImage image = layer.image();
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void bandsJoinSeamlessly();
    void layerLooksLikeQtStrokes();
    void discLayerRedrawsOnlyWhatChanged_data();
    void discLayerRedrawsOnlyWhatChanged();
    void discLayerDrawsAsOnePainter_data();
    void discLayerDrawsAsOnePainter();
    void discsAtTwiceThePixelsDrawAsOnePainter();
    void stampedDiscsLookLikeQtDiscs_data();
    void stampedDiscsLookLikeQtDiscs();
};

void TestLayers::bandsJoinSeamlessly()
{
    // Curves drawn whole and in bands on worker threads.
    std::vector<ui::Curve> curves = scatteredCurves();
    const QColor grey(175, 175, 175);
    auto compose = [&](int bands) {
        ui::CurveLayer layer;
        if (!layer.draw(QSize(340, 260), 1.0, curves, grey, bands))
            return QImage();
        return layer.image();
    };
    const QImage whole = compose(1);
    QVERIFY(!whole.isNull());
    QCOMPARE(compose(2), whole);
    QCOMPARE(compose(7), whole);
    QCOMPARE(compose(260), whole);

    ui::CurveLayer layer;
    QVERIFY(!layer.draw(QSize(0, 10), 1.0, curves, grey));
    QVERIFY(!layer.isValid());
}

void TestLayers::layerLooksLikeQtStrokes()
{
    // The layer strokes the curves itself: the same lines as Qt's
    // antialiased pen, apart from how the coverage at their edges is split.
    std::vector<ui::Curve> curves = scatteredCurves();
    // One beyond the picture and one far beyond it.
    curves.push_back(ui::curveBetween(QPointF(-50, 100), QPointF(400, 120), 8));
    curves.push_back(ui::curveBetween(QPointF(-1e6, 100), QPointF(200, 120), 8));
    const QColor grey(175, 175, 175);
    ui::CurveLayer layer;
    QVERIFY(layer.draw(QSize(340, 260), 1.0, curves, grey, 3));
    const QImage ours = overWhite(layer.image());

    QImage qt(340, 260, QImage::Format_ARGB32);
    qt.fill(Qt::white);
    QPainter painter(&qt);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(grey);
    QPainterPath path;
    for (const ui::Curve& c : curves) {
        ui::setCurvePath(path, c);
        painter.drawPath(path);
    }
    painter.end();

    long long oursDark = 0;
    long long qtDark = 0;
    int far = 0;
    for (int y = 0; y < 260; ++y) {
        for (int x = 0; x < 340; ++x) {
            const int a = 255 - qRed(ours.pixel(x, y));
            const int b = 255 - qRed(qt.pixel(x, y));
            oursDark += a;
            qtDark += b;
            // A pixel of one stroke that the other misses altogether: Qt's
            // square caps reach half a pixel past each curve's end.
            if ((a == 0) != (b == 0) && std::max(a, b) > 40)
                ++far;
        }
    }
    QVERIFY(qtDark > 0);
    QVERIFY2(std::abs(oursDark - qtDark) < qtDark / 20,
        qPrintable(QString::number(oursDark) + " " + QString::number(qtDark)));
    QVERIFY2(far < 2 * static_cast<int>(curves.size()), qPrintable(QString::number(far)));
}

// The view's colours: a faint pen, a darker one for the selected discs, a
// green brush for the focus and grey by weight for the others.
static ui::DiscStyle styleOf(const ui::Leaf& leaf, const ui::Selection& s)
{
    QColor brush(0, 0, 0);
    brush.setAlphaF(0.5f + 0.25f * (leaf.mWeight / 4.0f));
    return ui::DiscStyle{s.contains(leaf.mIndex) ? QColor(0, 0, 0, 250) : QColor(0, 0, 0, 75),
        leaf.mIndex == s.mFocus ? QColor(0, 255, 0) : brush};
}

void TestLayers::discLayerRedrawsOnlyWhatChanged_data()
{
    QTest::addColumn<int>("leaves");
    QTest::addColumn<ui::Selection>("before");
    QTest::addColumn<ui::Selection>("after");
    std::vector<int> many(5000);
    for (int i = 0; i < 5000; ++i)
        many[size_t(i)] = i;
    QTest::newRow("first click") << 300 << ui::Selection() << selectionOf(12, {12, 40});
    QTest::newRow("focus moves") << 300 << selectionOf(12, {12, 40}) << selectionOf(40, {12, 40});
    QTest::newRow("band grows") << 300 << selectionOf(12, {12}) << selectionOf(12, {12, 3, 250, 99});
    QTest::newRow("cleared") << 300 << selectionOf(5, {5, 6, 7}) << ui::Selection();
    QTest::newRow("focus on no leaf") << 300 << selectionOf(5, {5}) << selectionOf(9999, {9999});
    // The list draws the highest indices last, over the others.
    QTest::newRow("stamped click") << 6000 << selectionOf(5990, {5990}) << selectionOf(5999, {5999, 5998, 3});
    QTest::newRow("most discs change") << 6000 << ui::Selection() << selectionOf(0, many);
}

// A layer brought from one selection to another holds exactly what one
// drawn for the second from scratch holds.
void TestLayers::discLayerRedrawsOnlyWhatChanged()
{
    QFETCH(int, leaves);
    QFETCH(ui::Selection, before);
    QFETCH(ui::Selection, after);
    ui::LeafList list;
    crowdedLeaves(list, leaves);
    const ui::DiscLayer::StyleOf style = styleOf;
    const QSize size(240, 160);
    ui::DiscLayer layer;
    QVERIFY(layer.draw(size, 1, list, 8, before, style));
    layer.update(after, style);
    QVERIFY(layer.selection() == after);
    ui::DiscLayer fresh;
    QVERIFY(fresh.draw(size, 1, list, 8, after, style));
    QCOMPARE(imageOf(layer), imageOf(fresh));
    if (before != after)
        QVERIFY(imageOf(layer) != [&] {
            ui::DiscLayer old;
            old.draw(size, 1, list, 8, before, style);
            return imageOf(old);
        }());
}

// Drawn in bands side by side, the discs come out as one band gives them,
// and where Qt draws them, as one painter drawing them all in list order.
static void checkDrawsAsOnePainter(int leaves, qreal ratio)
{
    ui::LeafList list;
    crowdedLeaves(list, leaves);
    const ui::DiscLayer::StyleOf style = styleOf;
    const QSize size(QSize(240, 640) * ratio);
    const auto drawn = [&](int bands) {
        ui::DiscLayer layer;
        if (!layer.draw(size, ratio, list, 8, ui::Selection(), style, bands))
            return QImage();
        return imageOf(layer);
    };
    const QImage whole = drawn(1);
    QVERIFY(!whole.isNull());
    QCOMPARE(drawn(3), whole);
    QCOMPARE(drawn(8), whole);
    if (leaves >= 4096 && ratio == 1)
        return;
    QImage one(size, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    one.setDevicePixelRatio(ratio);
    {
        QPainter painter(&one);
        painter.setRenderHint(QPainter::Antialiasing);
        for (auto* node = list.firstNode(); node; node = node->next)
            ui::DiscLayer::drawDisc(painter, node->item->mLoc, 8, style(*node->item, ui::Selection()));
    }
    one.setDevicePixelRatio(1);
    QCOMPARE(whole, one);
}

void TestLayers::discLayerDrawsAsOnePainter_data()
{
    QTest::addColumn<int>("leaves");
    QTest::newRow("drawn by Qt") << 600;
    QTest::newRow("stamped") << 6000;
}

void TestLayers::discLayerDrawsAsOnePainter()
{
    QFETCH(int, leaves);
    checkDrawsAsOnePainter(leaves, 1);
}

// At two device pixels a logical one Qt draws every disc.
void TestLayers::discsAtTwiceThePixelsDrawAsOnePainter()
{
    checkDrawsAsOnePainter(800, 2);
}

void TestLayers::stampedDiscsLookLikeQtDiscs_data()
{
    QTest::addColumn<int>("bands");
    QTest::newRow("one band") << 1;
    QTest::newRow("three bands") << 3;
}

// A layer of many discs stamps them through masks of Qt's coverage: the
// picture is Qt's with each centre moved to the nearest sixteenth of a pixel.
// Most of the discs' rows here land on pixels they cannot change and are
// left out.
void TestLayers::stampedDiscsLookLikeQtDiscs()
{
    QFETCH(int, bands);
    ui::LeafList list;
    crowdedLeaves(list, 6000);
    // Some off the picture, partly or wholly.
    int k = 0;
    for (auto* node = list.firstNode(); node; node = node->next, ++k) {
        if (k % 500 == 0)
            node->item->mLoc += QPointF(k % 1000 == 0 ? -6 : 250, 3.03);
    }
    const ui::DiscLayer::StyleOf style = styleOf;
    const QSize size(240, 160);
    ui::DiscLayer layer;
    QVERIFY(layer.draw(size, 1, list, 8, selectionOf(12, {12, 40}), style, bands));
    const QImage ours = imageOf(layer);
    const auto qt = [&](double step) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (auto* node = list.firstNode(); node; node = node->next) {
            const QPointF at = node->item->mLoc;
            const QPointF placed
                = step > 0 ? QPointF(std::round(at.x() / step) * step, std::round(at.y() / step) * step) : at;
            ui::DiscLayer::drawDisc(painter, placed, 8, style(*node->item, selectionOf(12, {12, 40})));
        }
        return image;
    };
    // Qt at the sixteenths themselves.
    QCOMPARE(ours, qt(1.0 / 16));
    // And near Qt at the places as they are.
    const QImage exact = qt(0);
    int largest = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = exact.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                std::abs(qGreen(a) - qGreen(b))});
        }
    }
    QVERIFY2(largest <= 24, qPrintable(QString::number(largest)));
}

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
