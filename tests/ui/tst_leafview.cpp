/*
 * Tests the leaf view by its pixels, its geometry helpers and its answers to mouse, key, drag and
 * tooltip events. Most tests fill a Scene with branches and leaves and call render(), which also
 * makes the view lay out its leaves, turning each normalised position into the mLoc that painting
 * and picking use. They then read pixels, or send events straight to the widget and look at the
 * selection kept in the shared state, which the view reads and writes. A mouse test therefore has
 * to render once before it aims at a leaf. The curve, arrow and rubber band functions are checked
 * with plain numbers, and the drawing tests take their pixel coordinates from the same arithmetic.
 */
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/pattern.h"
#include "model/leaf.h"
#include "model/leaflist.h"
#include "model/leafviewgeometry.h"
#include "model/segmentcounts.h"
#include "model/selection.h"
#include "model/shared.h"
#include "ui/leafview.h"
#include "ui/look.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Lets a QVariant hold a selection, the form in which Qt Test keeps signal arguments and table
// values.
Q_DECLARE_METATYPE(ui::Selection)

namespace {

// A view of 500 by 400 over leaves and branches the test makes. Its area is
// QRectF(22, 39, 456, 339), so a normalised x of 0.25 lands on 136, 0.75 on
// 364 and a normalised y of 0.5 on 208.5.
struct Scene
{
    // Needs a running QApplication for the font. The selection signal is not connected to the view
    // here, so tests that change the shared state draw by calling render() again and do not wait
    // for a repaint.
    Scene()
    {
        look.init(QFontMetrics(QApplication::font()));
        view.resize(500, 400);
    }

    // Makes a branch with one pattern per step list, each added with the same count. The Scene
    // owns the branch through a unique_ptr, so the returned pointer stays valid when the vector
    // grows and leaves can go on pointing to it.
    domain::Branch* branch(const QString& key, const std::vector<std::vector<int>>& patterns, int count = 0)
    {
        auto b = std::make_unique<domain::Branch>();
        b->mKey = key;
        b->mGesture = domain::GestureDown;
        for (const auto& steps : patterns) {
            const std::vector<int> run(steps.begin(), steps.end());
            b->addPattern(domain::StepSpan(run.data(), static_cast<int>(run.size())), count);
        }
        branches.push_back(std::move(b));
        return branches.back().get();
    }

    // Adds a leaf and returns the one in the list, not the scratch copy, so a test can read or
    // overwrite its position later. Only mNorm is set; mLoc has no useful value until a render has
    // laid the leaves out.
    ui::Leaf* leaf(
        int index, const QPointF& norm, const domain::Branch* b = nullptr, int kind = domain::GestureDown)
    {
        ui::Leaf scratch;
        if (b)
            scratch.setBranch(b);
        // Set after setBranch, so the index and kind given by the caller stand whatever the branch
        // brought with it.
        scratch.mIndex = index;
        scratch.mKind = kind;
        ui::Leaf* added = shared.leaves().add(scratch);
        added->mNorm = norm;
        return added;
    }

    // Replaces the whole selection. The focus is not added to the indices, so a caller lists it
    // there as well.
    void select(int focus, std::initializer_list<int> indices)
    {
        ui::Selection s;
        s.mFocus = focus;
        for (int i : indices)
            s.mIndices.add(i);
        shared.setSelection(s);
    }

    // Paints the view, shown or not, onto white at one image pixel per view unit. Stale leaves are
    // laid out on the way. The white ground is what darkness() measures against.
    QImage render()
    {
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
        return image;
    }

    // Delivers a left button event at once, so its effects can be checked on return. The held
    // buttons are those after the event: LeftButton for a press or a move, NoButton for a release.
    void send(QEvent::Type type, const QPointF& at, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    ui::Look look;
    ui::Shared shared;
    std::vector<std::unique_ptr<domain::Branch>> branches;
    // Declared last because it takes pointers to the look and the shared state: it is built after
    // them and destroyed before them and before the branches.
    ui::LeafView view{&look, &shared};
};

// How much a column of pixels around y is darkened from white: about 255 for
// one black stroke of width 1, about 80 for a grey one, 0 for none.
int darkness(const QImage& image, int x, int y, int reach = 6)
{
    // Adds up 2 * reach + 1 rows, 13 by default, so a stroke is found even if it lies a few pixels
    // off or is smeared by antialiasing. Only red is read, so a green arrowhead counts as dark as
    // black does. The rows must lie inside the image.
    int sum = 0;
    for (int row = y - reach; row <= y + reach; ++row)
        sum += 255 - qRed(image.pixel(x, row));
    return sum;
}

bool isGreen(QRgb c)
{
    // Leaves some room for blending, but little: green mixed half with white has a red of about
    // 127 and fails, so a test pixel must lie well inside the shape.
    return qGreen(c) > 220 && qRed(c) < 40 && qBlue(c) < 40;
}

// A failure here is recorded and leaves only this helper, so the calling test carries on to its
// next check. A NaN coordinate fails too, since its comparisons are false.
void verifyNear(const QPointF& actual, const QPointF& expected, double tolerance = 0.01)
{
    QVERIFY2(
        std::abs(actual.x() - expected.x()) < tolerance && std::abs(actual.y() - expected.y()) < tolerance,
        qPrintable(QStringLiteral("(%1, %2) is not (%3, %4)")
                       .arg(actual.x())
                       .arg(actual.y())
                       .arg(expected.x())
                       .arg(expected.y())));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestLeafView : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first test and points QStandardPaths at test locations, away from the user's
    // own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void metaObjectAndHints();
    void layoutRects();
    void layoutOnlyWhenStale();
    void resizeAndReloadRedrawCurves();

    void curveGeometry();
    void arrowGeometry();
    void arrowOnVerticalTangent();

    void leafFills();
    void shownPatternBlackWithGreenArrows();
    void otherPatternsGreyAndGaps_data();
    void otherPatternsGreyAndGaps();
    void curveOrdinalsSkipUndrawableLeaves();
    void countedStepPairsDrawAsTheWalk();
    void cachedLayerFollowsShownPattern();
    void scaledPainterDrawsCurvesDirectly();

    void clickMargin_data();
    void clickMargin();
    void dragSelectsAndShowsBand();
    void rubberBandRects();
    void moveRepaintsOnlyTheBand();

    void dropRequestsFirstUrl();
    void dragEnterNeedsUrls();
    void dropIsAlwaysACopy_data();
    void dropIsAlwaysACopy();

    void clickOnAHugeNestLooksLikeAFreshView();

    void keyboardSteps_data();
    void keyboardSteps();
    void toolTipText_data();
    void toolTipText();
    void toolTipOnADisc();
};

// Pins the interface other code connects to by name. The offset skips inherited methods, so the
// count covers what the view adds itself; a further signal, slot or invokable method would change
// it. The meta object lists signals before slots, hence the fixed positions below.
void TestLeafView::metaObjectAndHints()
{
    Scene s;
    const QMetaObject* meta = s.view.metaObject();
    QCOMPARE(meta->className(), "ui::LeafView");
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 2);
    const QMetaMethod signal = meta->method(meta->methodOffset());
    QCOMPARE(signal.methodType(), QMetaMethod::Signal);
    QCOMPARE(signal.methodSignature(), QByteArray("requestLoad(QUrl)"));
    const QMetaMethod slot = meta->method(meta->methodOffset() + 1);
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.name(), QByteArray("selectionChanged"));
    QCOMPARE(slot.parameterCount(), 1);
    QCOMPARE(slot.parameterMetaType(0), QMetaType::fromType<quint64>());
    QCOMPARE(s.view.sizeHint(), QSize(500, 400));
    QCOMPARE(s.view.minimumSizeHint(), QSize(-1, -1));
    QVERIFY(s.view.acceptDrops());
}

// Uses a Look without init(), so these numbers do not hang on a font. The margin is 22 on each
// side: 500 - 44 gives the width 456, and the area ends at 39 + 339 = 378, which is 22 above the
// bottom.
void TestLeafView::layoutRects()
{
    ui::Look look;
    QRectF row;
    QRectF area;
    ui::leafViewRects(500, 400, look.mSpacing, look.mLeafRadius, row, area);
    QCOMPARE(row, QRectF(22, 22, 456, 1));
    QCOMPARE(area, QRectF(22, 39, 456, 339));
}

void TestLeafView::layoutOnlyWhenStale()
{
    Scene s;
    ui::Leaf* leaf = s.leaf(0, QPointF(0.25, 0.5));
    s.render();
    QCOMPARE(leaf->mLoc, QPointF(136, 208.5));

    // A position no layout would give here. It survives the next render only if that render skips
    // the layout.
    leaf->mLoc = QPointF(1, 1);
    s.render();
    QCOMPARE(leaf->mLoc, QPointF(1, 1));

    s.view.markStale();
    s.render();
    QCOMPARE(leaf->mLoc, QPointF(136, 208.5));

    // A new size makes the layout stale without a call to markStale: 544 - 44 = 500, and 22 + 0.25
    // * 500 = 147.
    s.view.resize(544, 400); // area 500 wide
    s.render();
    QCOMPARE(leaf->mLoc, QPointF(147, 208.5));
}

void TestLeafView::resizeAndReloadRedrawCurves()
{
    Scene s;
    const domain::Branch* four = s.branch("four", {{4, 7, 4}});
    s.leaf(4, QPointF(0.25, 0.5), four);
    s.leaf(7, QPointF(0.75, 0.5), s.branch("seven", {}));
    // Accepts one grey stroke, about 80, and turns down both an empty column at 0 and a black
    // stroke at about 255.
    auto isGrey = [](int dark) { return dark > 50 && dark < 130; };
    QVERIFY(isGrey(darkness(s.render(), 226, 154)));

    // 500 wide: the leaves move to 147 and 397, the way there peaks near
    // (245, 149).
    s.view.resize(544, 400);
    QVERIFY(isGrey(darkness(s.render(), 245, 149)));

    // A load rebuilds the leaves, now without patterns.
    s.shared.leaves().clear();
    s.leaf(4, QPointF(0.25, 0.5), s.branch("four", {}));
    s.leaf(7, QPointF(0.75, 0.5), s.branch("seven", {}));
    // The new leaves have not been laid out and the view has drawn curves for the old ones, so it
    // has to be told. The old branches still exist in the Scene; the curve must vanish because no
    // leaf refers to them any more.
    s.view.markStale();
    QCOMPARE(darkness(s.render(), 245, 149), 0);
}

void TestLeafView::curveGeometry()
{
    // From leaf 4 to leaf 7 on one level: the curve leaves and meets the
    // circles 45 degrees above the line between them and bulges upward, to
    // the left of travel; the way back bulges downward.
    const double r = std::sqrt(32.0); // 8 at 45 degrees
    const ui::Curve there = ui::curveBetween(QPointF(136, 208.5), QPointF(364, 208.5), 8);
    verifyNear(there.mStart, QPointF(136 + r, 208.5 - r));
    verifyNear(there.mEnd, QPointF(364 - r, 208.5 - r));
    // The distance between the two ends of the curve, about 216.7. The control points sit at 0.25
    // and 0.45 of it along the way and 0.3 of it to the side, so the bulge grows with the distance
    // and peaks nearer the start.
    const double d = 228 - 2 * r;
    // Halfway through its parameter the cubic lies 0.3875 * d along and 0.225 * d above its start,
    // at about (225.6, 154.1). That is why the drawing tests look for the way there at (226, 154)
    // and, mirrored, for the way back at (274, 263).
    verifyNear(there.mControl1, QPointF(136 + r + 0.25 * d, 208.5 - r - 0.3 * d), 0.02);
    verifyNear(there.mControl2, QPointF(136 + r + 0.45 * d, 208.5 - r - 0.3 * d), 0.02);

    const ui::Curve back = ui::curveBetween(QPointF(364, 208.5), QPointF(136, 208.5), 8);
    verifyNear(back.mStart, QPointF(364 - r, 208.5 + r));
    verifyNear(back.mEnd, QPointF(136 + r, 208.5 + r));
    // The control point should be r + 0.3 * d below the line, about 70.7, so 60 tells the side
    // without pinning the value again.
    QVERIFY(back.mControl1.y() > 208.5 + 60);

    // Going down the screen the left of travel is to the right (larger x).
    const ui::Curve down = ui::curveBetween(QPointF(100, 100), QPointF(100, 300), 8);
    // Here d is about 188.7, which puts the control point at about 100 + 5.7 + 56.6 = 162.3.
    QVERIFY(down.mControl1.x() > 150);
}

// A slope gives a line but not a direction, so the target decides on which side of the tip the
// base lies. Swapping the side would draw the arrowhead beyond the curve's end.
void TestLeafView::arrowGeometry()
{
    // A curve ending at (10, 0) with slope 0 while heading for a target to
    // its right: the base lies 8 back, away from the target, 8 wide.
    const ui::Arrow a = ui::arrowAt(QPointF(10, 0), 0, QPointF(20, 0), 8);
    verifyNear(a.mTip, QPointF(10, 0));
    verifyNear(a.mCorner1, QPointF(2, -4));
    verifyNear(a.mCorner2, QPointF(2, 4));

    // A slope of 1 toward a target down to the right.
    const double h = 8 / std::sqrt(2.0);
    const ui::Arrow b = ui::arrowAt(QPointF(0, 0), 1, QPointF(5, 5), 8);
    // The middle of the two corners is the middle of the base, which must lie 8 back along the
    // diagonal, about 5.66 in x and in y. Their distance, checked next, is the width.
    const QPointF base((b.mCorner1.x() + b.mCorner2.x()) / 2, (b.mCorner1.y() + b.mCorner2.y()) / 2);
    verifyNear(base, QPointF(-h, -h));
    const QPointF side = b.mCorner2 - b.mCorner1;
    QVERIFY(std::abs(std::hypot(side.x(), side.y()) - 8) < 1e-9);

    QPainterPath path;
    ui::setArrowPath(path, b);
    QCOMPARE(path.elementCount(), 4);
    QCOMPARE(QPointF(path.elementAt(0)), b.mTip);
    QCOMPARE(QPointF(path.elementAt(1)), b.mCorner1);
}

// An infinite slope would turn into NaN if it were multiplied by zero on the way to the corners.
// With the target below, the base must lie 8 above the tip at y = 2, with a corner 4 to either
// side.
void TestLeafView::arrowOnVerticalTangent()
{
    const double inf = std::numeric_limits<double>::infinity();
    const ui::Arrow a = ui::arrowAt(QPointF(0, 10), inf, QPointF(0, 20), 8);
    verifyNear(a.mCorner1, QPointF(-4, 2));
    verifyNear(a.mCorner2, QPointF(4, 2));
}

// Checks which fill wins: the focus is green, a leaf with patterns is black at an opacity that
// grows with its weight, and a leaf without patterns or on the menu row has a brush of its own.
void TestLeafView::leafFills()
{
    Scene s;
    // Pattern steps naming no leaf keep the picture free of curves.
    const domain::Branch* light = s.branch("light", {{1, 99, 1}}, 2); // weight 3
    const domain::Branch* heavy = s.branch("heavy", {{2, 99, 2}}, 5); // weight 6
    const domain::Branch* bare = s.branch("bare", {});
    s.leaf(1, QPointF(0.1, 0.5), light);
    s.leaf(2, QPointF(0.3, 0.5), heavy);
    s.leaf(3, QPointF(0.5, 0.5), bare);
    s.leaf(4, QPointF(0, 0), nullptr, domain::GestureMenu); // alone on the menu row, at (22, 22)
    s.leaf(5, QPointF(0.7, 0.5), light);
    // Leaves 1 and 5 share the light branch and are both selected, so the green of leaf 5 can come
    // only from the focus.
    s.select(5, {5, 1});
    const QImage image = s.render();
    // The leaves' centre is at y = 208.5, which is the middle of pixel row 208.
    auto centre = [&](double nx) { return image.pixel(qRound(22 + 456 * nx), 208); };

    // Weight 3 against the heaviest 6. Both opacities fit 0.5 + 0.25 * weight / heaviest: 0.625
    // leaves 255 * 0.375, rounded to 96, and 0.75 leaves 64 for the heavy leaf below.
    QCOMPARE(qRed(centre(0.1)), 96); // black at 0.625 over white
    QCOMPARE(qGreen(centre(0.1)), 96);
    QVERIFY(isGreen(centre(0.7))); // the focus, whatever its weight
    QCOMPARE(qRed(centre(0.3)), 64); // black at 0.75: the heaviest
    QCOMPARE(qRed(centre(0.5)), 205); // mLeafBrush
    const QRgb menu = image.pixel(22, 22);
    QCOMPARE(qRed(menu), 255);
    QCOMPARE(qGreen(menu), 205);

    // Outlines: selected leaves darker than the rest.
    const int selectedEdge = qRed(image.pixel(qRound(22 + 456 * 0.1), 200));
    const int plainEdge = qRed(image.pixel(qRound(22 + 456 * 0.5), 200));
    QVERIFY2(selectedEdge < plainEdge, qPrintable(QStringLiteral("%1 %2").arg(selectedEdge).arg(plainEdge)));
}

void TestLeafView::shownPatternBlackWithGreenArrows()
{
    Scene s;
    const domain::Branch* four = s.branch("four", {{4, 7, 4}});
    const domain::Branch* seven = s.branch("seven", {});
    s.leaf(4, QPointF(0.25, 0.5), four);
    s.leaf(7, QPointF(0.75, 0.5), seven);
    // The focus on leaf 4 puts its pattern on show, which makes it black with arrowheads; without
    // a focus the same pattern would be grey.
    s.select(4, {4});
    const QImage image = s.render();

    // The way there bulges up to about y = 154 halfway, the way back down to
    // about y = 263; both black.
    QVERIFY2(darkness(image, 226, 154) > 200, qPrintable(QString::number(darkness(image, 226, 154))));
    QVERIFY2(darkness(image, 274, 263) > 200, qPrintable(QString::number(darkness(image, 274, 263))));
    // Between the two curves the lens is empty.
    QCOMPARE(darkness(image, 250, 208, 30), 0);

    // Each curve ends in a green triangle touching the circle it points to:
    // the arrival at 7 comes in from the upper left, the one at 4 from the
    // lower right.
    QVERIFY(isGreen(image.pixel(353, 200)));
    QVERIFY(isGreen(image.pixel(146, 216)));
    // No arrowheads where the curves leave.
    QVERIFY(!isGreen(image.pixel(146, 200)));
    QVERIFY(!isGreen(image.pixel(353, 216)));
}

void TestLeafView::otherPatternsGreyAndGaps_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<bool>("there"); // 4 -> 7, above
    QTest::addColumn<bool>("back"); // 7 -> 4, below

    QTest::newRow("both ways") << QList<int>{4, 7, 4} << true << true;
    // The pairs 4-4 and 7-7 are dropped without breaking the chain, so 4-7 and 7-4 are still
    // drawn.
    QTest::newRow("repeated step draws nothing") << QList<int>{4, 4, 7, 7, 4} << true << true;
    // Both pairs that touch 9 are lost. The gap is not bridged by a curve from 4 to 7, so only the
    // way back remains.
    QTest::newRow("step without a leaf") << QList<int>{4, 9, 7, 4} << false << true;
    QTest::newRow("negative step") << QList<int>{4, 7, -1, 4} << true << false;
    QTest::newRow("only missing leaves") << QList<int>{9, 10, 9} << false << false;
}

void TestLeafView::otherPatternsGreyAndGaps()
{
    QFETCH(QList<int>, steps);
    QFETCH(bool, there);
    QFETCH(bool, back);

    Scene s;
    const domain::Branch* four = s.branch("four", {std::vector<int>(steps.begin(), steps.end())});
    const domain::Branch* seven = s.branch("seven", {});
    s.leaf(4, QPointF(0.25, 0.5), four);
    s.leaf(7, QPointF(0.75, 0.5), seven);
    const QImage image = s.render(); // nothing has focus: every pattern is grey

    auto grey = [](int dark) { return dark > 50 && dark < 130; };
    const int up = darkness(image, 226, 154);
    const int down = darkness(image, 274, 263);
    // A missing curve must leave the column at exactly 0, while a drawn one may vary within the
    // grey range.
    QVERIFY2(there ? grey(up) : up == 0, qPrintable(QString::number(up)));
    QVERIFY2(back ? grey(down) : down == 0, qPrintable(QString::number(down)));
    if (there)
        QVERIFY(!isGreen(image.pixel(353, 200)));
}

// The loader counts each branch's step pairs; drawn from them, the grey
// curves are the walk's to the pixel, steps without a leaf and repeated
// steps included.
void TestLeafView::countedStepPairsDrawAsTheWalk()
{
    QImage pictures[2];
    // The same scene is drawn twice, first by walking the patterns and then from the counted
    // pairs.
    for (int counted = 0; counted < 2; ++counted) {
        Scene s;
        // Covers several patterns passing the same way (1 to 0 comes up three times), a step 9
        // that names no leaf, and a repeated 1. A difference in how often or in what order curves
        // are drawn could show where antialiased edges overlap.
        domain::Branch* a = s.branch("a", {{0, 1, 0}, {0, 2, 1, 0}, {0, 9, 2, 0}, {0, 1, 1, 0}}, 2);
        domain::Branch* b = s.branch("b", {{1, 2, 1}, {1, 0, 2, 1}});
        domain::Branch* c = s.branch("c", {{2, 0, 2}});
        if (counted) {
            for (domain::Branch* branch : {a, b, c}) {
                branch->mPatterns.countStepPairs(3);
                QVERIFY(branch->patterns().hasStepPairs());
            }
        }
        s.leaf(0, QPointF(0.2, 0.3), a);
        s.leaf(1, QPointF(0.8, 0.4), b);
        s.leaf(2, QPointF(0.5, 0.9), c);
        pictures[counted] = s.render();
    }
    QCOMPARE(pictures[1], pictures[0]);
}

// Curves address leaves by ordinals, not by the indices in the patterns. This pins who gets one: a
// leaf with a finite position that an index lookup finds.
void TestLeafView::curveOrdinalsSkipUndrawableLeaves()
{
    ui::LeafList leaves;
    ui::Leaf scratch;
    // The index 3 appears twice, and 1000000 shows that an index may be far larger than the number
    // of leaves.
    for (int index : {3, 5, 3, 1000000}) {
        scratch.mIndex = index;
        leaves.add(scratch)->mLoc = QPointF(index, 1);
    }
    ui::Leaf nan;
    nan.mIndex = 8;
    leaves.add(nan)->mLoc = QPointF(std::nan(""), 0);
    // Comes after the last add, so that the lookups below see each of the five leaves.
    leaves.indexBranches();
    std::vector<char> drawn;
    ui::drawnLeaves(leaves, drawn);

    // Five leaves but three marked: the hidden leaf with index 3 and the one at NaN are left out.
    QCOMPARE(std::count(drawn.begin(), drawn.end(), char(1)), 3);
    // The answer is -1 in three cases: a leaf that cannot be drawn, an index without a leaf, and a
    // negative index.
    QCOMPARE(ui::curveOrdinalOf(leaves, 8), -1);
    QCOMPARE(ui::curveOrdinalOf(leaves, 4), -1);
    QCOMPARE(ui::curveOrdinalOf(leaves, -1), -1);
    // The front leaf with index 3 is the one added last.
    QCOMPARE(leaves.indexedLeaf(ui::curveOrdinalOf(leaves, 3)), leaves.at(2));
    QCOMPARE(leaves.indexedLeaf(ui::curveOrdinalOf(leaves, 1000000))->mIndex, 1000000);

    const int steps[] = {3, 8, 5, 5, 3, 1000000, 4, 3};
    const domain::Pattern pattern(domain::StepSpan(steps, 8));
    QList<QPair<int, int>> segments;
    // Walks neighbouring pairs and passes ordinals to the callback, which turns them back into
    // indices. Of the seven pairs, 3-8 and 8-5 touch the NaN leaf, 5-5 goes nowhere, and 1000000-4
    // and 4-3 touch an index without a leaf. That leaves 5-3 and 3-1000000.
    ui::forEachSegment(pattern, leaves, [&](int from, int to) {
        segments.append({leaves.indexedLeaf(from)->mIndex, leaves.indexedLeaf(to)->mIndex});
    });
    QCOMPARE(segments, (QList<QPair<int, int>>{{5, 3}, {3, 1000000}}));
}

void TestLeafView::cachedLayerFollowsShownPattern()
{
    // Pattern 0 passes both ways between 4 and 7, pattern 1 passes nothing
    // drawable: the grey layer is empty while 0 is on show and holds both
    // curves while 1 is. Each picture must match a fresh view's.
    auto build = [](Scene& scene) {
        const domain::Branch* four = scene.branch("four", {{4, 7, 4}, {4, 9, 4}});
        scene.leaf(4, QPointF(0.25, 0.5), four);
        scene.leaf(7, QPointF(0.75, 0.5), scene.branch("seven", {}));
        scene.select(4, {4});
    };
    auto isGrey = [](int dark) { return dark > 50 && dark < 130; };

    Scene s;
    build(s);
    const QImage first = s.render();
    QVERIFY(darkness(first, 226, 154) > 200);

    // There is no markStale here: the view has to notice by itself that its grey layer was drawn
    // for another pattern.
    s.shared.setPatternIndex(1);
    const QImage second = s.render();
    QVERIFY(isGrey(darkness(second, 226, 154)));
    QVERIFY(isGrey(darkness(second, 274, 263)));
    QVERIFY(!isGreen(second.pixel(353, 200)));
    Scene fresh;
    build(fresh);
    fresh.shared.setPatternIndex(1);
    QCOMPARE(second, fresh.render());

    s.shared.setPatternIndex(0);
    // Going back must give the first picture to the pixel, so nothing of the other pattern may
    // linger in a cached layer.
    QCOMPARE(s.render(), first);
}

// Under a scale the curves must still appear in the right places at the painter's resolution. The
// coordinates are twice those of the plain scene, and a grey stroke is about twice as thick, hence
// the wider reach and a limit above a single grey stroke.
void TestLeafView::scaledPainterDrawsCurvesDirectly()
{
    Scene s;
    const domain::Branch* four = s.branch("four", {{4, 7, 4}});
    s.leaf(4, QPointF(0.25, 0.5), four);
    s.leaf(7, QPointF(0.75, 0.5), s.branch("seven", {}));
    QImage image(1000, 800, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    s.view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // Twice the size: the way there peaks near (452, 308), the way back near (548, 526).
    QVERIFY(darkness(image, 452, 308, 10) > 100);
    QVERIFY(darkness(image, 548, 526, 10) > 100);
    QCOMPARE(darkness(image, 500, 417, 40), 0);
}

// The offsets show that the hit area is a square reaching 6 each way, edges included. A press 6 up
// is at y = 202.5 and its square ends at 208.5, right on the centre. The corner at (-6, 6) is
// about 8.5 away and still hits, which a circle of radius 6 would miss.
void TestLeafView::clickMargin_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("selected");

    QTest::newRow("6 right") << QPointF(6, 0) << true;
    QTest::newRow("6.5 right") << QPointF(6.5, 0) << false;
    QTest::newRow("6 up") << QPointF(0, -6) << true;
    QTest::newRow("6.5 down") << QPointF(0, 6.5) << false;
    QTest::newRow("6 left and 6 down") << QPointF(-6, 6) << true;
    QTest::newRow("centre") << QPointF(0, 0) << true;
}

void TestLeafView::clickMargin()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, selected);

    Scene s;
    s.leaf(3, QPointF(0.25, 0.5));
    s.leaf(5, QPointF(0.75, 0.5));
    // Lays the leaves out; before that a click has no positions to compare with.
    s.render();
    const QPointF centre(136, 208.5);
    QSignalSpy changes(&s.shared, &ui::Shared::onSelectionChanged);

    s.send(QEvent::MouseButtonPress, centre + offset, Qt::LeftButton);
    s.send(QEvent::MouseButtonRelease, centre + offset, Qt::NoButton);
    if (selected) {
        QCOMPARE(s.shared.selection().mFocus, 3);
        QCOMPARE(s.shared.selection().mIndices.count(), 1);
        QCOMPARE(s.shared.selection().mIndices[0], 3);
        QCOMPARE(changes.count(), 1); // the release selects the same again
    } else {
        QCOMPARE(s.shared.selection().mFocus, -1);
        QCOMPARE(s.shared.selection().mIndices.count(), 0);
        QCOMPARE(changes.count(), 0);
    }
}

void TestLeafView::dragSelectsAndShowsBand()
{
    Scene s;
    ui::Leaf* corner = s.leaf(0, QPointF(0, 0));
    ui::Leaf* farCorner = s.leaf(1, QPointF(0, 0));
    ui::Leaf* left = s.leaf(2, QPointF(0, 0));
    ui::Leaf* below = s.leaf(3, QPointF(0, 0));
    s.render();
    // Picked by hand after the layout, which leaves them alone until stale.
    corner->mLoc = QPointF(4, 4);
    farCorner->mLoc = QPointF(36, 31);
    left->mLoc = QPointF(3.9, 10);
    below->mLoc = QPointF(33, 31.1);

    s.send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    s.send(QEvent::MouseMove, QPointF(30, 25), Qt::LeftButton);
    // Both corners of QRectF(4, 4, 32, 27), in list order: the front first.
    QCOMPARE(s.shared.selection().mFocus, 1);
    QCOMPARE(s.shared.selection().mIndices.count(), 2);
    QCOMPARE(s.shared.selection().mIndices[0], 1);
    QCOMPARE(s.shared.selection().mIndices[1], 0);

    // While the button is held the band is drawn: left 10, top 10, 20 by 15.
    QImage image = s.render();
    const QRgb inside = image.pixel(20, 17);
    // Alpha 100 keeps 155 / 255 of the white in the blue channel and leaves red at 255.
    QCOMPARE(qBlue(inside), 155); // yellow at alpha 100 over white
    QCOMPARE(qRed(inside), 255);
    // The band is 20 wide from x = 10, and its outline runs one pixel past the filled part, at x =
    // 30. The repaint rectangle has to allow for that.
    QVERIFY(qRed(image.pixel(30, 17)) < 200); // the right edge, on x = 30
    QCOMPARE(image.pixel(31, 17), qRgb(255, 255, 255));
    QVERIFY(qRed(image.pixel(15, 25)) < 200); // the bottom edge, on y = 25
    QCOMPARE(image.pixel(15, 26), qRgb(255, 255, 255));

    s.send(QEvent::MouseButtonRelease, QPointF(200, 200), Qt::NoButton);
    QCOMPARE(s.shared.selection().mIndices.count(), 2); // the release point is not used
    image = s.render();
    QCOMPARE(image.pixel(20, 17), qRgb(255, 255, 255));
}

void TestLeafView::rubberBandRects()
{
    QCOMPARE(ui::pressRect(QPointF(10.7, 10.2)), QRect(QPoint(10, 10), QPoint(10, 10)));
    QCOMPARE(ui::rubberBandRect(QPointF(10, 10), QPointF(30, 25)), QRect(10, 10, 20, 15));
    // The size is cut from the exact difference and not from the cut corners: 25.5 - 10.8 = 14.7
    // gives 14, where 25 - 10 would give 15. The two points may come in either order.
    QCOMPARE(ui::rubberBandRect(QPointF(30.9, 25.5), QPointF(10.2, 10.8)), QRect(10, 10, 20, 14));
    // The union of the old and new band, grown by 1 on each side. The result covers x from 9 to
    // 30, which takes in the outline at 30; without the extra pixel a moving band would leave
    // traces.
    QCOMPARE(ui::rubberBandRepaint(QRect(10, 10, 1, 1), QRect(10, 10, 20, 15)), QRect(9, 9, 22, 17));
    QCOMPARE(ui::rubberBandRepaint(QRect(10, 10, 20, 15), QRect(5, 10, 5, 5)), QRect(4, 9, 27, 17));
    QCOMPARE(ui::pickRect(QPointF(30, 25), QPointF(10, 10), 6), QRectF(4, 4, 32, 27));
}

namespace {

// Notes the rectangle of each paint event before the view handles it, so a test can tell a partial
// repaint from a full one.
class RecordingView : public ui::LeafView
{
public:
    using ui::LeafView::LeafView;
    QList<QRect> mPainted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        mPainted.append(event->rect());
        ui::LeafView::paintEvent(event);
    }
};

} // namespace

void TestLeafView::moveRepaintsOnlyTheBand()
{
    ui::Look look;
    look.init(QFontMetrics(QApplication::font()));
    ui::Shared shared;
    ui::Leaf scratch;
    scratch.mIndex = 0;
    shared.leaves().add(scratch)->mNorm = QPointF(0.5, 0.5);
    RecordingView view(&look, &shared);
    // This test waits for real repaints, so the selection signal is wired to the view here.
    QObject::connect(&shared, &ui::Shared::onSelectionChanged, &view, &ui::LeafView::selectionChanged);
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The first paints come from showing the window. They must be over and forgotten before the
    // moves, or they would be counted with the band's.
    QTRY_VERIFY(!view.mPainted.isEmpty());
    view.mPainted.clear();

    auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton); // empty space: nothing changes
    send(QEvent::MouseMove, QPointF(30, 25), Qt::LeftButton);
    // Repaints are queued and may be merged, hence the waiting check. The list must hold exactly
    // one rectangle, the band grown by 1, as nothing was picked.
    QTRY_COMPARE(view.mPainted, QList<QRect>{QRect(9, 9, 22, 17)});

    view.mPainted.clear();
    // The leaf's centre is (22 + 228, 208.5), so the drag now ends on it and the selection
    // changes. Any leaf may then look different, so the band's rectangle would not be enough.
    send(QEvent::MouseMove, QPointF(250, 208.5), Qt::LeftButton); // reaches the leaf: a full repaint
    QCOMPARE(shared.selection().mFocus, 0);
    QTRY_VERIFY(!view.mPainted.isEmpty());
    QCOMPARE(view.mPainted.last(), view.rect());

    view.mPainted.clear();
    send(QEvent::MouseButtonRelease, QPointF(250, 208.5), Qt::NoButton);
    QTRY_COMPARE(view.mPainted, QList<QRect>{view.rect()});
}

void TestLeafView::dropRequestsFirstUrl()
{
    Scene s;
    QSignalSpy requests(&s.view, &ui::LeafView::requestLoad);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.log"), QUrl::fromLocalFile("/tmp/b.json"),
        QUrl::fromLocalFile("/tmp/c.txt")});
    QMimeData text;
    text.setText("/tmp/a.log");
    QMimeData none;
    none.setUrls({});

    // Qt hands a drop only to the widget that accepted the drag's entry.
    auto drop = [&](const QMimeData* data) {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.view, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.view, &event);
    };
    drop(&files);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toUrl(), QUrl::fromLocalFile("/tmp/a.log"));

    drop(&text);
    drop(&none);
    // Still the one request from the files: plain text that looks like a path and an empty list of
    // URLs ask for nothing.
    QCOMPARE(requests.count(), 1);
}

void TestLeafView::dragEnterNeedsUrls()
{
    Scene s;
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.log")});
    QDragEnterEvent accepted(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &accepted);
    QVERIFY(accepted.isAccepted());
}

void TestLeafView::dropIsAlwaysACopy_data()
{
    // The Qt actions are stored as plain ints and cast back in the test.
    QTest::addColumn<int>("proposed");
    QTest::addColumn<int>("possible");
    QTest::addColumn<bool>("taken");
    QTest::newRow("copy offered") << int(Qt::CopyAction) << int(Qt::CopyAction) << true;
    // The view must settle on a copy even though a move was proposed. In Qt the source of a drag
    // may remove its data after a move, so a move must not be reported for a file that is just
    // read.
    QTest::newRow("move proposed, copy possible")
        << int(Qt::MoveAction) << int(Qt::CopyAction | Qt::MoveAction) << true;
    // With no copy on offer the drag is refused on entry, on each move and on the drop, and
    // nothing is loaded.
    QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::MoveAction) << false;
}

void TestLeafView::dropIsAlwaysACopy()
{
    QFETCH(int, proposed);
    QFETCH(int, possible);
    QFETCH(bool, taken);
    Scene s;
    QSignalSpy requests(&s.view, &ui::LeafView::requestLoad);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.log")});
    const auto actions = Qt::DropActions(possible);
    QDragEnterEvent enter(QPoint(50, 50), actions, &files, Qt::LeftButton, Qt::NoModifier);
    // Sets the proposed action apart from the possible ones, so the row with both actions starts
    // from a move.
    enter.setDropAction(Qt::DropAction(proposed));
    QCoreApplication::sendEvent(&s.view, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QDragMoveEvent move(QPoint(60, 60), actions, &files, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::DropAction(proposed));
    QCoreApplication::sendEvent(&s.view, &move);
    QCOMPARE(move.isAccepted(), taken);
    QDropEvent drop(QPointF(60, 60), actions, &files, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::DropAction(proposed));
    QCoreApplication::sendEvent(&s.view, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    QCOMPARE(requests.count(), taken ? 1 : 0);
    if (taken) {
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }
}

// Leaf 1 has three patterns, leaf 2 one, leaf 3 none; all three are
// selected, the focus on the first.
void TestLeafView::keyboardSteps_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("focusBefore");
    QTest::addColumn<int>("patternBefore");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("selected");
    QTest::newRow("right: next pattern") << int(Qt::Key_Right) << 1 << 0 << 1 << 1 << 3;
    QTest::newRow("right at the last pattern") << int(Qt::Key_Right) << 1 << 2 << 1 << 2 << 3;
    QTest::newRow("left: previous pattern") << int(Qt::Key_Left) << 1 << 2 << 1 << 1 << 3;
    QTest::newRow("left at the first pattern") << int(Qt::Key_Left) << 1 << 0 << 1 << 0 << 3;
    // Moving the focus to another leaf starts at its first pattern: the index goes from 2 to 0. At
    // the first or last key nothing moves, so the pattern index stays too.
    QTest::newRow("down: next key") << int(Qt::Key_Down) << 1 << 2 << 2 << 0 << 3;
    QTest::newRow("down at the last key") << int(Qt::Key_Down) << 3 << 0 << 3 << 0 << 3;
    QTest::newRow("up: previous key") << int(Qt::Key_Up) << 2 << 0 << 1 << 0 << 3;
    QTest::newRow("up at the first key") << int(Qt::Key_Up) << 1 << 1 << 1 << 1 << 3;
    QTest::newRow("escape clears") << int(Qt::Key_Escape) << 2 << 0 << -1 << 0 << 0;
}

void TestLeafView::keyboardSteps()
{
    QFETCH(int, key);
    QFETCH(int, focusBefore);
    QFETCH(int, patternBefore);
    QFETCH(int, focus);
    QFETCH(int, pattern);
    QFETCH(int, selected);
    Scene s;
    // The steps 90 to 92 name no leaf; what counts here is that the branches have three, one and
    // no patterns.
    s.leaf(1, QPointF(0.2, 0.5), s.branch("one", {{1, 90, 1}, {1, 91, 1}, {1, 92, 1}}));
    s.leaf(2, QPointF(0.5, 0.5), s.branch("two", {{2, 90, 2}}));
    s.leaf(3, QPointF(0.8, 0.5), s.branch("three", {}));
    // The order 1, 2, 3 given here is the order in which the up and down keys step.
    s.select(focusBefore, {1, 2, 3});
    s.shared.setPatternIndex(patternBefore);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &press);
    // The key is accepted even at either end, where nothing changes, so it does not travel on to a
    // parent widget.
    QVERIFY(press.isAccepted());
    QCOMPARE(s.shared.selection().mFocus, focus);
    QCOMPARE(s.shared.patternIndex(), pattern);
    QCOMPARE(s.shared.selection().mIndices.count(), selected);
    QCOMPARE(s.view.focusPolicy(), Qt::StrongFocus);
}

void TestLeafView::toolTipText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("patterns");
    QTest::addColumn<QString>("text");
    // Each pattern is added with a count of 4. Two of them still give rank 4, so the counts are
    // not added up, and without patterns the rank is 0. The name's angle brackets stay as they are
    // in this plain text.
    QTest::newRow("down with patterns")
        << int(domain::GestureDown) << 2 << "Save <b>\nkind: down\npatterns: 2\nrank: 4";
    QTest::newRow("up without") << int(domain::GestureUp) << 0 << "Save <b>\nkind: up\npatterns: 0\nrank: 0";
    QTest::newRow("menu") << int(domain::GestureMenu) << 1 << "Save <b>\nkind: menu\npatterns: 1\nrank: 4";
}

void TestLeafView::toolTipText()
{
    QFETCH(int, kind);
    QFETCH(int, patterns);
    QFETCH(QString, text);
    Scene s;
    std::vector<std::vector<int>> steps;
    for (int i = 0; i < patterns; ++i)
        steps.push_back({0, 10 + i, 0});
    domain::Branch* b = s.branch("Save <b>", steps, 4);
    b->mGesture = kind;
    ui::Leaf leaf;
    leaf.setBranch(b);
    QCOMPARE(ui::leafToolTip(leaf), text);
}

void TestLeafView::toolTipOnADisc()
{
    Scene s;
    s.leaf(1, QPointF(0.25, 0.5), s.branch("Save", {{1, 2, 1}}, 3));
    s.leaf(2, QPointF(0.75, 0.5), s.branch("Edit", {}));
    // The tooltip is checked as really visible, which calls for a view that is on screen.
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.render(); // lays the leaves out
    // About 3.9 from the centre at (136, 208.5), so well within the radius of 8.
    const QPoint onDisc(136 + 3, 208 - 2);
    QHelpEvent over(QEvent::ToolTip, onDisc, s.view.mapToGlobal(onDisc));
    QCoreApplication::sendEvent(&s.view, &over);
    QVERIFY(QToolTip::isVisible());
    // On screen the text is rich text: the line breaks have become br tags inside a qt element.
    QCOMPARE(QToolTip::text(), QString("<qt>Save<br>kind: down<br>patterns: 1<br>rank: 3</qt>"));

    const QPoint between(250, 208);
    QHelpEvent away(QEvent::ToolTip, between, s.view.mapToGlobal(between));
    QCoreApplication::sendEvent(&s.view, &away);
    QVERIFY(!away.isAccepted());
    // A tooltip may take a moment to close, so the check waits for it.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestLeafView::clickOnAHugeNestLooksLikeAFreshView()
{
    auto scene = [](Scene& s) {
        const domain::Branch* b = s.branch("k", {{0, 1, 0}});
        for (int i = 0; i < 3000; ++i)
            s.leaf(i, QPointF((i % 60) / 59.0, (i / 60) / 49.0), i == 0 ? b : nullptr);
    };
    Scene clicked;
    scene(clicked);
    clicked.render(); // both layers drawn
    // The front leaf is the one added last, number 2999, in the lower right corner. Its neighbours
    // are about 7.7 and 6.9 away, more than the margin of 6, so the click takes exactly one leaf.
    const QPointF at = clicked.shared.leaves().firstNode()->item->mLoc;
    clicked.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    clicked.send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    QCOMPARE(clicked.shared.selection().mIndices.count(), 1);
    const QImage after = clicked.render();

    Scene fresh;
    scene(fresh);
    // The fresh view never had another selection, so equal pictures show that the click left
    // nothing stale in the layers already drawn.
    fresh.shared.setSelection(clicked.shared.selection());
    QCOMPARE(after, fresh.render());

    // A sweep picks from the layer's cells what a walk of the list picks.
    clicked.send(QEvent::MouseButtonPress, QPointF(50, 60), Qt::LeftButton);
    clicked.send(QEvent::MouseMove, QPointF(230, 170), Qt::LeftButton);
    const QRectF swept = ui::pickRect(QPointF(50, 60), QPointF(230, 170), 6);
    QList<int> walked;
    for (auto* node = clicked.shared.leaves().firstNode(); node; node = node->next) {
        if (node->item->isInside(swept))
            walked << node->item->mIndex;
    }
    QList<int> picked;
    const ui::Selection& selection = clicked.shared.selection();
    for (int i = 0; i < selection.mIndices.count(); ++i)
        picked << selection.mIndices[i];
    // Keeps the comparison from passing on next to nothing. The sweep covers 25 columns by 17
    // rows, 425 leaves.
    QVERIFY(walked.size() > 100);
    // The order has to match as well, because the first leaf picked becomes the focus.
    QCOMPARE(picked, walked);
    QCOMPARE(selection.mFocus, walked.first());
}

// Supplies main() with the application object the widgets need. The moc file comes after it
// because the test class is defined in this source file and not in a header.
QTEST_MAIN(TestLeafView)
#include "tst_leafview.moc"
