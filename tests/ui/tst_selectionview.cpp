/*
 * Checks the strip that lists a focused branch's pattern, one key per line, by comparing what it
 * paints pixel for pixel with an image drawn by hand. A test builds leaves from a nest into a
 * shared state, sets the focus and sometimes the pattern index, then renders the view; the helpers
 * that build the expected image use the same look metrics and the widget's own font. Keys are read
 * through the leaves, so the leaves have to be built before rendering. Tests of scrolling and
 * repainting also connect the shared state's change signal to the view, since they depend on
 * changes reaching it.
 */
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "model/leafbuilder.h"
#include "model/shared.h"
#include "ui/look.h"
#include "ui/selectionview.h"

#include <QApplication>
#include <QImage>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Branches 0..7 keyed "k0".."k7"; branch 4 has the patterns 4 7 4 and
// 4 9 7 4 (no leaf carries 9); branch 7 has none.
void fillNest(domain::Nest& nest)
{
    for (int i = 0; i < 8; ++i) {
        domain::Branch branch;
        branch.mKey = QString("k%1").arg(i);
        branch.mGesture = domain::GestureDown;
        branch.mRect = QRectF(10 * i, 5 * i, 1, 1);
        if (i == 4) {
            for (const QList<int>& steps : {QList<int>{4, 7, 4}, QList<int>{4, 9, 7, 4}}) {
                branch.addPattern(domain::StepSpan(steps.constData(), static_cast<int>(steps.size())));
            }
        }
        nest.setBranch(i, branch);
    }
}

// Branch 0 keyed first, then count - 1 branches keyed "s1", "s2", ...;
// branch 0 has the one pattern 0 1 2 ... count-1 0.
void fillChain(domain::Nest& nest, const QString& first, int count)
{
    // The steps close on branch 0, so there is one more line than there are branches: a count of 3
    // gives 0 1 2 0, and 30 gives 31 lines.
    QList<int> steps;
    for (int i = 0; i < count; ++i)
        steps << i;
    steps << 0;
    for (int i = 0; i < count; ++i) {
        domain::Branch branch;
        branch.mKey = i == 0 ? first : QString("s%1").arg(i);
        branch.mGesture = domain::GestureDown;
        branch.mRect = QRectF(10 * i, 5, 1, 1);
        if (i == 0)
            branch.addPattern(domain::StepSpan(steps.constData(), static_cast<int>(steps.size())));
        nest.setBranch(i, branch);
    }
}

ui::Selection focusOn(int focus)
{
    ui::Selection selection;
    selection.mFocus = focus;
    selection.mIndices.add(focus);
    return selection;
}

QImage blank(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. Transparent rather than white
    // lets hasInk tell painted pixels by their alpha.
    image.fill(Qt::transparent);
    return image;
}

// Empty render flags leave out both the window background and child widgets, so the image holds
// only what the widget itself paints. A visible scroll bar therefore never disturbs a comparison.
QImage rendered(QWidget& widget)
{
    QImage image = blank(widget.size());
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// What the strip should show: the lines at their baselines, then the top
// edge.
QImage expected(const QWidget& widget, const QStringList& lines, const QList<QPointF>& baselines)
{
    QImage image = blank(widget.size());
    QPainter painter(&image);
    painter.setFont(widget.font());
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.count(); ++i)
        painter.drawText(baselines[i], lines[i]);
    painter.setPen(QColor(0, 0, 0, 10));
    painter.drawLine(0, 0, widget.width() - 1, 0);
    // Painting has to end before the image is returned, as the painter still refers to it.
    painter.end();
    return image;
}

// The first line starts one spacing below the margin and each later one a line height plus 4
// further down; the ascent then turns a line's top into its baseline. With a margin and spacing
// that add up to 6, a line height of 16 and an ascent of 13, the baselines are 19, 39, 59 and so
// on.
QList<QPointF> baselinesFor(const ui::Look& look, int count)
{
    QList<QPointF> out;
    const float x = look.mMarginX + look.mSpacing;
    float y = look.mMarginY;
    for (int i = 0; i < count; ++i) {
        y += i == 0 ? look.mSpacing : look.mLineHeight + 4;
        out << QPointF(x, y + look.mAscent);
    }
    return out;
}

bool hasInk(const QImage& image)
{
    // Row 0 is skipped because the top edge is drawn there even when no key is.
    for (int y = 1; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)))
                return true;
        }
    }
    return false;
}

// Stands in as the strip's parent. Qt passes a mouse event that a child ignores on to its parent,
// so a count above zero means the strip let one through.
class MouseRecorder : public QWidget
{
public:
    int mEvents = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++mEvents; }
    void mouseMoveEvent(QMouseEvent*) override { ++mEvents; }
    void mouseReleaseEvent(QMouseEvent*) override { ++mEvents; }
};

class PaintCounter : public QObject
{
public:
    int mPaints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++mPaints;
        // Returning false lets the paint event go on to the watched widget; the filter only
        // counts.
        return false;
    }
};

} // namespace

class TestSelectionView : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and filled once in initTestCase, so a test that needs other keys or
    // metrics makes its own nest or a copy of the look.
    domain::Nest mNest;
    ui::Look mLook;

private slots:
    void initTestCase()
    {
        mLook.init(QFontMetrics(QApplication::font()));
        fillNest(mNest);
    }

    void metaObjectAndHints()
    {
        const QMetaObject& meta = ui::SelectionView::staticMetaObject;
        QCOMPARE(meta.className(), "ui::SelectionView");
        // Subtracting the offset leaves out inherited methods, so a second slot, signal or
        // invokable method added to the view fails here.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), 1);
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 0);
        const QMetaMethod slot = meta.method(meta.methodOffset());
        QCOMPARE(slot.methodType(), QMetaMethod::Slot);
        QCOMPARE(slot.access(), QMetaMethod::Public);
        QCOMPARE(slot.name(), QByteArray("selectionChanged"));
        QCOMPARE(slot.parameterMetaType(0), QMetaType::fromType<quint64>());

        ui::Shared shared;
        ui::SelectionView view(&mLook, &shared);
        QCOMPARE(view.sizeHint(), QSize(190, 0));
        QCOMPARE(view.minimumSizeHint(), QSize(20, 0));
        QVERIFY(view.parentWidget() == nullptr);
    }

    void showsThePatternOnShow_data()
    {
        QTest::addColumn<int>("patternIndex");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("first pattern, last step included") << 0 << QStringList{"k4", "k7", "k4"};
        QTest::newRow("a step without a leaf") << 1 << QStringList{"k4", "?", "k7", "k4"};
    }
    void showsThePatternOnShow()
    {
        QFETCH(int, patternIndex);
        QFETCH(QStringList, lines);
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        shared.setSelection(focusOn(4));
        // Set after the selection, because a new selection also reports a change of the pattern
        // (mask 3 in repaintsOnEveryMask).
        shared.setPatternIndex(patternIndex);
        ui::SelectionView view(&mLook, &shared);
        view.resize(190, 200);
        const QImage image = rendered(view);
        // Both images use the same font, so they would also match if no text were drawn at all;
        // this rules that out.
        QVERIFY(hasInk(image));
        QCOMPARE(image, expected(view, lines, baselinesFor(mLook, lines.count())));
    }

    void linePositionsFollowTheMetrics()
    {
        // A look for a font of line height 16 and ascent 13.
        ui::Look look = mLook;
        look.mLineHeight = 16;
        look.mAscent = 13;
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        shared.setSelection(focusOn(4));
        shared.setPatternIndex(1);
        ui::SelectionView view(&look, &shared);
        view.resize(190, 120);
        const QList<QPointF> baselines{{6, 19}, {6, 39}, {6, 59}, {6, 79}};
        // Ties the helper to numbers worked out by hand, as the other tests take their baselines
        // from it.
        QCOMPARE(baselinesFor(look, 4), baselines);
        QCOMPARE(rendered(view), expected(view, {"k4", "?", "k7", "k4"}, baselines));
    }

    void linesBelowTheStripAreClipped()
    {
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        shared.setSelection(focusOn(4));
        ui::SelectionView view(&mLook, &shared);
        // Just high enough for one line: the second starts at 6 + line height + 4, which is the
        // strip's bottom edge. For a line height of 16 that is 26.
        view.resize(60, int(mLook.mLineHeight) + 10);
        QCOMPARE(rendered(view), expected(view, {"k4", "k7", "k4"}, baselinesFor(mLook, 3)));
    }

    // A pattern longer than the strip scrolls down to its last line, which
    // then ends inside the strip; another pattern starts at the top again.
    void longPatternScrolls()
    {
        domain::Nest nest;
        fillChain(nest, "s0", 30);
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(nest);
        shared.setSelection(focusOn(0));
        ui::SelectionView view(&mLook, &shared);
        connect(&shared, &ui::Shared::onSelectionChanged, &view, &ui::SelectionView::selectionChanged);
        view.resize(190, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* bar = view.findChild<QScrollBar*>();
        QVERIFY(bar);
        // The bar may show only once pending events are handled, so this waits instead of checking
        // at once.
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);

        QStringList keys;
        for (int i = 0; i < 30; ++i)
            keys << QString("s%1").arg(i);
        keys << "s0";
        // An angle delta of -120 is one notch of a usual wheel, turned to scroll down.
        QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QVERIFY(bar->value() > 0);

        bar->setValue(bar->maximum());
        QList<QPointF> baselines = baselinesFor(mLook, int(keys.size()));
        // The bar's value counts pixels, so scrolling moves each baseline up by exactly that much.
        for (QPointF& point : baselines)
            point.ry() -= bar->maximum();
        QVERIFY(baselines.last().y() + mLook.mDescent <= view.height());
        QCOMPARE(rendered(view), expected(view, keys, baselines));

        shared.setSelection(ui::Selection());
        // Checked without running the event loop, so the reset has to happen while the signal is
        // delivered, not at the next paint.
        QCOMPARE(bar->value(), 0);
    }

    void shortPatternDoesNotScroll()
    {
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        shared.setSelection(focusOn(4));
        ui::SelectionView view(&mLook, &shared);
        view.resize(190, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Forces a paint first, so that a bar shown only while painting would be caught. The view
        // is shown for the same reason: a child of a hidden window is never visible.
        rendered(view);
        QVERIFY(!view.findChild<QScrollBar*>()->isVisible());
    }

    // A key wider than the strip is cut short within it, and its tooltip
    // holds it whole.
    void longKeyIsElided_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short key") << "Ok" << false;
        QTest::newRow("long key") << "Format > Paragraph > Indents and Spacing > Special" << true;
        // Has no space to break at, so it must be cut inside the word.
        QTest::newRow("one long word") << QString(120, QChar('W')) << true;
    }
    void longKeyIsElided()
    {
        QFETCH(QString, key);
        QFETCH(bool, cut);
        domain::Nest nest;
        // Gives the lines key, s1, key, so a line that may be cut stands right above one that
        // fits.
        fillChain(nest, key, 2);
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(nest);
        shared.setSelection(focusOn(0));
        ui::SelectionView view(&mLook, &shared);
        view.resize(120, 200);
        const QImage image = rendered(view);
        const QList<QPointF> baselines = baselinesFor(mLook, 3);
        // Two pixels above the baseline lies inside the line's own height, whatever the font.
        const QPoint first(30, int(baselines[0].y()) - 2);
        const QPoint second(30, int(baselines[1].y()) - 2);
        QCOMPARE(view.toolTipAt(first), cut ? key : QString());
        QCOMPARE(view.toolTipAt(second), QString());
        // Well below the last line: at a line height of 16 the three lines end at 62.
        QCOMPARE(view.toolTipAt(QPoint(30, 190)), QString());
        // No ink in the right margin.
        for (int y = 1; y < image.height(); ++y) {
            for (int x = image.width() - int(mLook.mMarginX); x < image.width(); ++x)
                QVERIFY2(!qAlpha(image.pixel(x, y)), qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }

    void onlyTheTopEdgeWithoutAPattern_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("patternIndex");
        QTest::newRow("no focus") << -1 << 0;
        QTest::newRow("focus that no leaf carries") << 12 << 0;
        QTest::newRow("focus branch without patterns") << 7 << 0;
        QTest::newRow("pattern index past the end") << 4 << 2;
        QTest::newRow("negative pattern index") << 4 << -1;
    }
    void onlyTheTopEdgeWithoutAPattern()
    {
        QFETCH(int, focus);
        QFETCH(int, patternIndex);
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        // Built by hand instead of with focusOn, which would also add -1 to the indices.
        ui::Selection selection;
        selection.mFocus = focus;
        shared.setSelection(selection);
        shared.setPatternIndex(patternIndex);
        ui::SelectionView view(&mLook, &shared);
        view.resize(100, 80);
        const QImage image = rendered(view);
        QVERIFY(!hasInk(image));
        QCOMPARE(image, expected(view, {}, {}));
    }

    void keysComeFromTheCurrentLeaves()
    {
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        shared.setSelection(focusOn(4));
        ui::SelectionView view(&mLook, &shared);
        // The view exists before the leaves are rebuilt and no signal follows, so keys kept from
        // its construction would show up as the old ones.
        view.resize(190, 100);
        // Rebuilt from a nest where leaf 7 is gone: its step shows "?".
        domain::Nest smaller;
        fillNest(smaller);
        QVERIFY(smaller.resize(7));
        domain::Branch four;
        // Takes over branch 4's patterns, so the first is still 4 7 4 and only the key differs.
        four.assign(*mNest.branch(4));
        four.mKey = "four";
        QVERIFY(smaller.setBranch(4, four));
        ui::LeafBuilder(&shared.leaves()).build(smaller);
        QCOMPARE(rendered(view), expected(view, {"four", "?", "four"}, baselinesFor(mLook, 3)));
    }

    void mouseStopsAtTheStrip()
    {
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        shared.setSelection(focusOn(4));
        // Created after the selection is set, so its count starts at zero and only the mouse could
        // raise it.
        QSignalSpy spy(&shared, &ui::Shared::onSelectionChanged);
        MouseRecorder panel;
        panel.resize(300, 300);
        auto* view = new ui::SelectionView(&mLook, &shared, &panel);
        view->setGeometry(10, 10, 190, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::mouseMove(view, QPoint(60, 80));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 80));
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(panel.mEvents, 0);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(shared.selection().mFocus, 4);

        // The recorder itself does see the mouse outside the strip.
        QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(250, 250));
        // One click is a press and a release.
        QCOMPARE(panel.mEvents, 2);
    }

    void repaintsOnEveryMask()
    {
        ui::Shared shared;
        ui::LeafBuilder(&shared.leaves()).build(mNest);
        ui::SelectionView view(&mLook, &shared);
        connect(&shared, &ui::Shared::onSelectionChanged, &view, &ui::SelectionView::selectionChanged);
        view.resize(190, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        PaintCounter counter;
        view.installEventFilter(&counter);

        shared.setPatternIndex(1); // mask 2 alone
        QTRY_VERIFY_WITH_TIMEOUT(counter.mPaints >= 1, 10000);
        // Each later step waits for a count above the one noted here, so an earlier paint can't
        // satisfy it.
        const int afterPattern = counter.mPaints;
        shared.setSelection(focusOn(4)); // mask 3
        QTRY_VERIFY_WITH_TIMEOUT(counter.mPaints > afterPattern, 10000);
        const int afterSelection = counter.mPaints;
        // Called directly with no bit set: even an empty mask must lead to a repaint.
        view.selectionChanged(0);
        QTRY_VERIFY_WITH_TIMEOUT(counter.mPaints > afterSelection, 10000);
    }
};

// Creates the QApplication before the tests run, which the fonts and widgets need.
QTEST_MAIN(TestSelectionView)
#include "tst_selectionview.moc"
