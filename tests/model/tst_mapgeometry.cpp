// The map's geometry and search without a window: zoom and pan limits, and
// the key finder.

#include "model/keyfinder.h"
#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/viewzoom.h"

#include <QTest>

#include <vector>

// Cells of a test table are stored by meta type, so the vector needs one before it can be a column
// and be fetched.
Q_DECLARE_METATYPE(std::vector<int>)

class TestMapGeometry : public QObject
{
    Q_OBJECT

private slots:
    void zoomKeepsThePointUnderTheCursor();
    void heldWithin_data();
    void heldWithin();
    void find_data();
    void find();
};

// The drawn point under the cursor is taken once, before any zoom, and has to map back to the
// cursor after each step. The zoom is carried from step to step, so errors would add up.
void TestMapGeometry::zoomKeepsThePointUnderTheCursor()
{
    ui::ViewZoom zoom;
    const QPointF at(120, 80);
    const QPointF drawn = zoom.unmap(at);
    for (double factor : {1.25, 3.0, 0.5, 100.0}) {
        zoom = ui::zoomedAt(zoom, at, factor);
        const QPointF back = zoom.map(drawn);
        QVERIFY(qAbs(back.x() - at.x()) < 1e-9 && qAbs(back.y() - at.y()) < 1e-9);
    }
    // In and out by the same steps is the fitted view, exactly.
    ui::ViewZoom there;
    for (int i = 0; i < 7; ++i)
        there = ui::zoomedAt(there, at, ui::ZoomStep);
    for (int i = 0; i < 7; ++i)
        there = ui::zoomedAt(there, at, 1 / ui::ZoomStep);
    // Seven steps in and seven out can leave the scale a rounding error away from 1, so the zoom
    // is held within the view before isFitted() is asked.
    there = ui::heldWithin(there, QSizeF(500, 400), QRectF(0, 0, 500, 400));
    QVERIFY(there.isFitted());
}

void TestMapGeometry::heldWithin_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QRectF>("content");
    QTest::addColumn<double>("heldScale");
    QTest::addColumn<QPointF>("heldOffset");

    const QRectF view(0, 0, 500, 400);
    QTest::newRow("fitted stays") << 1.0 << QPointF(0, 0) << view << 1.0 << QPointF(0, 0);
    QTest::newRow("no pan past the edges when fitted")
        << 1.0 << QPointF(30, -20) << view << 1.0 << QPointF(0, 0);
    QTest::newRow("no zoom out past the whole") << 0.5 << QPointF(0, 0) << view << 1.0 << QPointF(0, 0);
    // At scale 2 the content is 1000 by 800 in a view of 500 by 400, so the offset may run from
    // -500 to 0 across and from -400 to 0 down: -900 is held at -500, while -100 stays.
    QTest::newRow("zoomed pans up to the far edge")
        << 2.0 << QPointF(-900, -100) << view << 2.0 << QPointF(-500, -100);
    QTest::newRow("zoomed pans up to the near edge") << 2.0 << QPointF(10, 5) << view << 2.0 << QPointF(0, 0);
    // The content starts at -50, so an offset of 50 brings its top to the view's edge; 80 goes
    // past that.
    QTest::newRow("a curve above the top lets the fitted view pan down")
        << 1.0 << QPointF(0, 80) << QRectF(0, -50, 500, 450) << 1.0 << QPointF(0, 50);
    // The height of 450 limits the scale to 400 / 450, about 0.889. The width is then about 444,
    // and half of the spare 56 goes to the left.
    QTest::newRow("and zoom out until the curve is in, centred across")
        << 0.1 << QPointF(0, 0) << QRectF(0, -50, 500, 450) << 400.0 / 450
        << QPointF((500 - 500 * 400.0 / 450) / 2, 50 * 400.0 / 450);
    QTest::newRow("no deeper than the largest scale")
        << 1e9 << QPointF(0, 0) << view << ui::MaxZoomScale << QPointF(0, 0);
    QTest::newRow("not a number") << qQNaN() << QPointF(0, 0) << view << 1.0 << QPointF(0, 0);
}

void TestMapGeometry::heldWithin()
{
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    QFETCH(QRectF, content);
    QFETCH(double, heldScale);
    QFETCH(QPointF, heldOffset);
    ui::ViewZoom zoom;
    zoom.mScale = scale;
    zoom.mOffset = offset;
    const ui::ViewZoom held = ui::heldWithin(zoom, QSizeF(500, 400), content);
    QVERIFY(qAbs(held.mScale - heldScale) < 1e-9);
    QVERIFY(qAbs(held.mOffset.x() - heldOffset.x()) < 1e-6);
    QVERIFY(qAbs(held.mOffset.y() - heldOffset.y()) < 1e-6);
}

void TestMapGeometry::find_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<std::vector<int>>("found");

    // The list holds, front to back: 4 "Page Down", 3 "Paste", 2 "next",
    // 1 "NEXT tab", 0 "Straße".
    QTest::newRow("any case") << "NeXt" << std::vector<int>{2, 1};
    QTest::newRow("inside a key") << "ge d" << std::vector<int>{4};
    QTest::newRow("one match per key") << "a" << std::vector<int>{4, 3, 1, 0};
    QTest::newRow("folded") << "STRAßE" << std::vector<int>{0};
    // Keys 2 and 1 joined front to back would read "nextNEXT tab", which holds the needle across
    // the join.
    QTest::newRow("not across two keys") << "tnext" << std::vector<int>{};
    QTest::newRow("empty finds nothing") << "" << std::vector<int>{};
    QTest::newRow("nothing") << "zz" << std::vector<int>{};
}

void TestMapGeometry::find()
{
    QFETCH(QString, needle);
    QFETCH(std::vector<int>, found);
    ui::LeafList leaves;
    const QStringList keys{"Straße", "NEXT tab", "next", "Paste", "Page Down"};
    // The leaf added last is the front one, which is why the expected indexes descend.
    for (int i = 0; i < keys.size(); ++i) {
        ui::Leaf leaf;
        leaf.mIndex = i;
        leaf.mKey = keys[i];
        leaves.add(leaf);
    }
    ui::KeyFinder finder;
    finder.build(leaves);
    // The 99 must be gone afterwards, also when nothing is found: find() replaces what the vector
    // held.
    std::vector<int> out{99};
    finder.find(needle, out);
    QCOMPARE(out, found);
}

QTEST_APPLESS_MAIN(TestMapGeometry)
#include "tst_mapgeometry.moc"
