/*
 * Tests the leaf bar and the pattern bar: their labels, when their arrows are enabled, and what a
 * click does to the shared state. A World builds a nest, its leaves, a Shared and both bars. A
 * test changes the selection or pattern index through the Shared, or clicks an arrow, and the
 * signal onSelectionChanged brings both bars up to date. Labels can be read at once, but the place
 * of a zone is known only after the bar has been drawn, so Probe grabs the bar before it clicks.
 */
#include "domain/nest.h"
#include "domain/pattern.h"
#include "model/leafbuilder.h"
#include "model/shared.h"
#include "ui/leafbar.h"
#include "ui/look.h"
#include "ui/patternbar.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using ui::BarView;

namespace {

// A bar with its label, buttons and real mouse clicks within reach.
template <class Bar> class Probe : public Bar
{
public:
    Probe(const ui::Look* look, ui::Shared* shared)
        : Bar(look, shared)
    {
        // The base class is a template parameter, so its members are found only through this->.
        // The fixed size gives the label the same room in each test: "Ok" fits, while the long
        // keys do not.
        this->resize(300, 28);
    }

    // The text as the bar holds it, whole even if the drawing cuts it short. It needs no paint
    // first, unlike the rectangle below.
    QString text() const { return this->zoneById(BarView::IdLabel)->mText; }
    // Holds the place from the last layout, so grab the bar before asking for it.
    QRectF labelRect() const { return this->zoneById(BarView::IdLabel)->mRect; }
    bool enabled(int id) const { return this->zoneById(id)->mEnabled; }
    int edges() const { return this->edgeFlags(); }

    void click(int id)
    {
        // The zone's centre is read after this, because a click at a place from before the layout
        // could miss the button.
        this->grab(); // lays the zones out
        const QPoint at = this->zoneById(id)->mRect.center().toPoint();
        // A disabled zone is clicked just the same, so a test can check that a faded arrow changes
        // nothing.
        QTest::mouseClick(this, Qt::LeftButton, Qt::NoModifier, at);
    }
};

using LeafBarProbe = Probe<ui::LeafBar>;
using PatternBarProbe = Probe<ui::PatternBar>;

// One branch for a World. Its position in the list becomes the branch index and with it the leaf's
// index; an empty list of counts gives a branch without patterns.
struct BranchSetup
{
    QString key;
    QList<int> counts; // mCount of each pattern, in order
};

// A nest built through the domain API, its leaves, and both bars wired to
// the shared state as the window wires them.
class World
{
public:
    // The order counts: the look and its icons come first, then the nest, the leaves built from
    // it, and last the bars that read them. With connect false the bars hear no signal and a test
    // has to call their slot itself.
    explicit World(const QList<BranchSetup>& branches, bool connect = true)
    {
        mLook.init(QFontMetrics(QApplication::font()));
        for (int i = 0; i < ui::Look::IconCount; ++i)
            mLook.mIcons[i] = solid(i);
        mNest.resize(branches.count());
        for (int b = 0; b < branches.count(); ++b) {
            domain::Branch* branch = mNest.branch(b);
            branch->mKey = branches[b].key;
            branch->mGesture = domain::GestureDown;
            branch->mRect = QRectF(10 * b, 20 * b, 10, 10);
            for (int p = 0; p < branches[b].counts.count(); ++p) {
                const int steps[] = {b, 1000 + p, b}; // distinct steps keep the patterns apart
                branch->addPattern(domain::StepSpan(steps, 3), branches[b].counts[p]);
            }
        }
        // Fills the shared state's leaves from the nest, so the nest has to stay in place for as
        // long as the leaves are used.
        ui::LeafBuilder(&mShared.leaves()).build(mNest);
        mLeafBar = std::make_unique<LeafBarProbe>(&mLook, &mShared);
        mPatternBar = std::make_unique<PatternBarProbe>(&mLook, &mShared);
        if (connect) {
            QObject::connect(
                &mShared, &ui::Shared::onSelectionChanged, mLeafBar.get(), &BarView::selectionChanged);
            QObject::connect(
                &mShared, &ui::Shared::onSelectionChanged, mPatternBar.get(), &BarView::selectionChanged);
        }
    }

    // Neither the indices nor the focus are checked against the leaves, so a test can ask for a
    // leaf that does not exist. The state is set in one call, so connected bars see indices and
    // focus change together.
    void select(const QList<int>& indices, int focus)
    {
        ui::Selection selection;
        selection.mFocus = focus;
        for (int index : indices)
            selection.mIndices.add(index);
        mShared.setSelection(selection);
    }

    QList<int> selectedIndices() const
    {
        QList<int> out;
        const ui::Selection& selection = mShared.selection();
        for (int i = 0; i < selection.mIndices.count(); ++i)
            out << selection.mIndices[i];
        return out;
    }

    // The bars come last and so are destroyed first, while the shared state and the look they
    // point to are still there. Keep that order.
    domain::Nest mNest;
    ui::Look mLook;
    ui::Shared mShared;
    std::unique_ptr<LeafBarProbe> mLeafBar;
    std::unique_ptr<PatternBarProbe> mPatternBar;

private:
    // Gives each icon a hue 60 degrees on: 0 is red, 1 yellow, 2 green. Six icons fit, as a
    // seventh would reach 360, outside the range that fromHsv takes.
    static QPixmap solid(int icon)
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor::fromHsv(icon * 60, 255, 255));
        return pixmap;
    }
};

// Counts the pixels of exactly this colour and ignores alpha, so softened edges of letters do not
// count. The far edges are cut to whole pixels and left out: a rectangle from 10 to 20.8 covers
// columns 10 to 19. They also stop at the picture's border.
int countInk(const QImage& picture, const QRectF& rect, QRgb colour)
{
    int count = 0;
    for (int y = int(rect.top()); y < int(rect.bottom()) && y < picture.height(); ++y) {
        for (int x = int(rect.left()); x < int(rect.right()) && x < picture.width(); ++x)
            count += (picture.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}

// Leaf 0 is Alpha, 1 is Ok and 2 is Cancel. No patterns are needed, as these tests look at keys
// and positions.
const QList<BranchSetup> threeKeys{{"Alpha", {}}, {"Ok", {}}, {"Cancel", {}}};

} // namespace

// Each test builds its own World, so none depends on what another selected or clicked. The _data
// slots supply the rows for the tests they are named after.
class TestBars : public QObject
{
    Q_OBJECT

private slots:
    void startEmptyAndFaded();
    void slotReactsToItsOwnBit();
    void leafBarLabel_data();
    void leafBarLabel();
    void leafBarSteps();
    void longLabelStopsBeforeTheArrows_data();
    void longLabelStopsBeforeTheArrows();
    void leafBarStepFromFocusOutsideSelection();
    void patternBarLabel_data();
    void patternBarLabel();
    void patternBarStepsFromAStaleIndex();
    void patternBarStepWithOnePattern();
    void patternBarStepsOverThinnedPatterns_data();
    void patternBarStepsOverThinnedPatterns();
    void patternBarStepWithoutPatterns();
    void leafStepShowsTheFirstPatternAgain();
    void noFocusEmptiesBothBars_data();
    void noFocusEmptiesBothBars();
};

void TestBars::startEmptyAndFaded()
{
    World world(threeKeys);
    // Without a parent widget the bars belong to the World's unique_ptrs alone.
    QCOMPARE(world.mLeafBar->parentWidget(), nullptr);
    QCOMPARE(world.mPatternBar->parentWidget(), nullptr);
    QCOMPARE(world.mLeafBar->text(), QString());
    QVERIFY(!world.mLeafBar->enabled(BarView::IdPrev));
    QVERIFY(!world.mLeafBar->enabled(BarView::IdNext));
    // The leaf bar asks for a line at its bottom only and the pattern bar for one above and one
    // below. The flags are compared as plain ints.
    QCOMPARE(world.mLeafBar->edges(), int(BarView::EdgeBottom));
    QCOMPARE(world.mPatternBar->text(), QString());
    QVERIFY(!world.mPatternBar->enabled(BarView::IdPrev));
    QVERIFY(!world.mPatternBar->enabled(BarView::IdNext));
    QCOMPARE(world.mPatternBar->edges(), int(BarView::EdgeTop | BarView::EdgeBottom));
    // Neither bar has a meta-object of its own.
    QCOMPARE(world.mLeafBar->metaObject(), &BarView::staticMetaObject);
    QCOMPARE(world.mPatternBar->metaObject(), &BarView::staticMetaObject);
}

void TestBars::slotReactsToItsOwnBit()
{
    // Not connected, so the selection made next is in the shared state but has reached neither
    // bar.
    World world({{"Ok", {1, 2}}}, false);
    world.select({0}, 0);

    // Called through the meta-object, as a connection calls it.
    QMetaObject::invokeMethod(
        world.mLeafBar.get(), "selectionChanged", Q_ARG(quint64, ui::Shared::PatternChanged));
    QMetaObject::invokeMethod(
        world.mPatternBar.get(), "selectionChanged", Q_ARG(quint64, ui::Shared::SelectionChanged));
    // Each bar was given the other's bit and must not have read the state, although there is
    // already something to show.
    QCOMPARE(world.mLeafBar->text(), QString());
    QCOMPARE(world.mPatternBar->text(), QString());

    QMetaObject::invokeMethod(
        world.mLeafBar.get(), "selectionChanged", Q_ARG(quint64, ui::Shared::SelectionChanged));
    QMetaObject::invokeMethod(
        world.mPatternBar.get(), "selectionChanged", Q_ARG(quint64, ui::Shared::PatternChanged));
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("Ok"));
    // The counts are 1 and 2, so the first pattern has half of the largest. The leaf bar shows
    // "Ok" without a position because only one leaf is selected.
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("1/2 pattern 50%"));
}

void TestBars::leafBarLabel_data()
{
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");

    QTest::newRow("second of three") << QList<int>{0, 1, 2} << 1 << "2/3 Ok" << true << true;
    QTest::newRow("first of three") << QList<int>{0, 1, 2} << 0 << "1/3 Alpha" << false << true;
    QTest::newRow("last of three") << QList<int>{0, 1, 2} << 2 << "3/3 Cancel" << true << false;
    // The position is the place in the selection: leaf 0 comes second in 2, 0, so it is "2/2" and
    // only the previous arrow is enabled.
    QTest::newRow("selection order, not index order")
        << QList<int>{2, 0} << 0 << "2/2 Alpha" << true << false;
    QTest::newRow("one selected") << QList<int>{1} << 1 << "Ok" << false << false;
    // The focus alone decides whose key is shown. The position appears only with more than one
    // leaf selected.
    QTest::newRow("focus only, nothing selected") << QList<int>{} << 2 << "Cancel" << false << false;
    QTest::newRow("empty selection") << QList<int>{} << -1 << "" << false << false;
    // Index 7 is selected and has the focus, but there are three leaves, so there is no key to
    // show and both arrows are off.
    QTest::newRow("focus that no leaf carries") << QList<int>{0, 7} << 7 << "" << false << false;
    // A focus outside the selected indices has position -1.
    QTest::newRow("focus not among the selected") << QList<int>{0, 2} << 1 << "0/2 Ok" << false << true;
}

void TestBars::leafBarLabel()
{
    QFETCH(QList<int>, indices);
    QFETCH(int, focus);
    QFETCH(QString, text);
    QFETCH(bool, previous);
    QFETCH(bool, next);

    World world(threeKeys);
    world.select({2, 1, 0}, 1); // something else first, so that the row is a change
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("2/3 Ok"));
    world.select(indices, focus);
    QCOMPARE(world.mLeafBar->text(), text);
    QCOMPARE(world.mLeafBar->enabled(BarView::IdPrev), previous);
    QCOMPARE(world.mLeafBar->enabled(BarView::IdNext), next);
}

void TestBars::longLabelStopsBeforeTheArrows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short key") << "Ok" << false;
    QTest::newRow("long key") << QString("Format > Paragraph > Indents and Spacing > Special > Hanging")
                              << true;
    // There is no space to break at, so the text has to be cut within the word.
    QTest::newRow("one long word") << QString(200, QChar('W')) << true;
}

void TestBars::longLabelStopsBeforeTheArrows()
{
    QFETCH(QString, key);
    QFETCH(bool, cut);
    World world({{"Alpha", {}}, {key, {}}});
    // Two leaves are selected to put "2/2 " before the key, so the position takes up room as well.
    world.select({0, 1}, 1);
    LeafBarProbe& bar = *world.mLeafBar;
    const QString whole = "2/2 " + key;
    QCOMPARE(bar.text(), whole);

    // Taken before the label's rectangle is read, since drawing is what lays the zones out.
    const QImage picture = bar.grab().toImage();
    const QRectF label = world.mLeafBar->labelRect();
    const QPointF inLabel = label.center();
    // The tool tip offers the whole text only where the bar could not show it, so it also tells
    // whether the label was cut.
    QCOMPARE(bar.toolTipAt(inLabel), cut ? whole : QString());
    // Nothing of the text right of the label: not under the arrows, not in the margin.
    const QRgb text = world.mLook.mTextColor.rgb();
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // Rounding up starts the count at the first column wholly outside the label: a right edge
        // at 250.4 gives column 251. A column shared with the label is left out.
        for (int x = int(std::ceil(label.right())); x < picture.width(); ++x)
            inked += (picture.pixel(x, y) & 0xffffff) == (text & 0xffffff);
    }
    QCOMPARE(inked, 0);
    // The label itself carries ink either way.
    QVERIFY(countInk(picture, label, text) > 0);
}

void TestBars::leafBarSteps()
{
    World world(threeKeys);
    world.select({0, 1, 2}, 1);
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("2/3 Ok"));
    QSignalSpy spy(&world.mShared, &ui::Shared::onSelectionChanged);

    world.mLeafBar->click(BarView::IdNext);
    QCOMPARE(spy.count(), 1);
    // The value 3 is two bits at once, while a step between patterns sends 2 alone, as
    // patternBarStepsFromAStaleIndex shows. A leaf step needs both, because the pattern bar does
    // not react to the selection bit by itself. takeFirst also empties the spy for the next count.
    QCOMPARE(spy.takeFirst().at(0).toULongLong(), quint64(3));
    QCOMPARE(world.mShared.selection().mFocus, 2);
    QCOMPARE(world.selectedIndices(), (QList<int>{0, 1, 2}));
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("3/3 Cancel"));
    QVERIFY(world.mLeafBar->enabled(BarView::IdPrev));
    QVERIFY(!world.mLeafBar->enabled(BarView::IdNext));

    // The faded button is still clicked, and at the end it changes nothing.
    world.mLeafBar->click(BarView::IdNext);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("3/3 Cancel"));

    world.mLeafBar->click(BarView::IdPrev);
    world.mLeafBar->click(BarView::IdPrev);
    // From the last leaf back to the first, 2 to 1 to 0, with one signal for each step.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("1/3 Alpha"));
    QVERIFY(!world.mLeafBar->enabled(BarView::IdPrev));
    QVERIFY(world.mLeafBar->enabled(BarView::IdNext));
    spy.clear();
    world.mLeafBar->click(BarView::IdPrev);
    QCOMPARE(spy.count(), 0);

    // The label is no button.
    world.mLeafBar->click(BarView::IdLabel);
    QCOMPARE(spy.count(), 0);

    // With one leaf selected the buttons do nothing.
    world.select({1}, 1);
    spy.clear();
    world.mLeafBar->click(BarView::IdNext);
    world.mLeafBar->click(BarView::IdPrev);
    QCOMPARE(spy.count(), 0);
}

void TestBars::leafBarStepFromFocusOutsideSelection()
{
    World world(threeKeys);
    // Leaf 1 has the focus but is not in the selection 0, 2, so its position counts as -1.
    world.select({0, 2}, 1);
    // Position -1 + 1 is the first selected index.
    world.mLeafBar->click(BarView::IdNext);
    QCOMPARE(world.mShared.selection().mFocus, 0);
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("1/2 Alpha"));

    // -1 - 1 clamps to the first as well.
    world.select({0, 2}, 1);
    // -2 is no position, so the step stops at the first place and selects leaf 0, the same as a
    // step forward.
    world.mLeafBar->click(BarView::IdPrev);
    QCOMPARE(world.mShared.selection().mFocus, 0);
}

void TestBars::patternBarLabel_data()
{
    QTest::addColumn<QList<int>>("counts"); // of the focus branch's patterns
    QTest::addColumn<QList<int>>("otherCounts"); // of another branch
    QTest::addColumn<int>("patternIndex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");

    // The share is taken of the largest count in any branch, not in the focus branch alone: 3 of 9
    // is 33%, although 3 is the largest here.
    QTest::newRow("five patterns, 3 of 9")
        << QList<int>{3, 1, 1, 1, 1} << QList<int>{9} << 0 << "1/5 pattern 33%" << false << true;
    // 2 of 3 is 66.67 percent, and the fraction is dropped.
    QTest::newRow("truncated, not rounded")
        << QList<int>{2, 1} << QList<int>{3} << 0 << "1/2 pattern 66%" << false << true;
    QTest::newRow("one pattern at the largest")
        << QList<int>{4} << QList<int>{2} << 0 << "pattern 100%" << false << false;
    // With a largest count of 0 there is nothing to take a share of, so the label goes without a
    // percentage.
    QTest::newRow("one pattern, largest count 0")
        << QList<int>{0} << QList<int>{0} << 0 << "pattern" << false << false;
    // The index is brought into range for display, so 5 shows the only pattern. With one pattern
    // there is no position and no arrow.
    QTest::newRow("one pattern, index left at 5")
        << QList<int>{4} << QList<int>{} << 5 << "pattern 100%" << false << false;
    // Index 7 is shown as the last pattern, 3 of 3, whose count is 1 of 5, or 20%.
    QTest::newRow("index past the end")
        << QList<int>{2, 5, 1} << QList<int>{} << 7 << "3/3 pattern 20%" << true << false;
    // A negative index is shown as the first pattern: 2 of 5 is 40%.
    QTest::newRow("negative index") << QList<int>{2, 5, 1} << QList<int>{} << -3 << "1/3 pattern 40%" << false
                                    << true;
    QTest::newRow("middle") << QList<int>{2, 5, 1} << QList<int>{} << 1 << "2/3 pattern 100%" << true << true;
    QTest::newRow("shown pattern seen once")
        << QList<int>{0, 5} << QList<int>{} << 0 << "1/2 pattern <1%" << false << true;
    // 1 of 300 would be cut to 0%, so a share under one percent gets a text of its own. The next
    // row marks the limit: 1 of 100 is a plain 1%.
    QTest::newRow("a share below one in a hundred")
        << QList<int>{1} << QList<int>{300} << 0 << "pattern <1%" << false << false;
    QTest::newRow("exactly one in a hundred")
        << QList<int>{1} << QList<int>{100} << 0 << "pattern 1%" << false << false;
    // The focus leaf exists but has no pattern, so the label is empty even though another branch
    // has counts.
    QTest::newRow("no patterns") << QList<int>{} << QList<int>{3} << 0 << "" << false << false;
}

void TestBars::patternBarLabel()
{
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, otherCounts);
    QFETCH(int, patternIndex);
    QFETCH(QString, text);
    QFETCH(bool, previous);
    QFETCH(bool, next);

    // The second branch is never selected; it is here because its counts can raise the largest
    // one.
    World world({{"Ok", counts}, {"Other", otherCounts}});
    world.select({0}, 0);
    // Set after the selection, so that the row's index is the one in force when the label is read.
    world.mShared.setPatternIndex(patternIndex);
    QCOMPARE(world.mPatternBar->text(), text);
    QCOMPARE(world.mPatternBar->enabled(BarView::IdPrev), previous);
    QCOMPARE(world.mPatternBar->enabled(BarView::IdNext), next);
}

void TestBars::patternBarStepsFromAStaleIndex()
{
    World world({{"Ok", {2, 5, 1}}});
    world.select({0}, 0);
    world.mShared.setPatternIndex(7);
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("3/3 pattern 20%"));

    world.mPatternBar->click(BarView::IdPrev);
    // The arrow steps from the stored 7 and not from the shown 2: 7 - 1 = 6 is brought back to 2.
    // The state changes while the label stays the same, and it takes a second click to move the
    // label.
    QCOMPARE(world.mShared.patternIndex(), 2);
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("3/3 pattern 20%"));
    world.mPatternBar->click(BarView::IdPrev);
    QCOMPARE(world.mShared.patternIndex(), 1);
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("2/3 pattern 100%"));

    world.mPatternBar->click(BarView::IdNext);
    QVERIFY(!world.mPatternBar->enabled(BarView::IdNext));
    QSignalSpy spy(&world.mShared, &ui::Shared::onSelectionChanged);
    world.mPatternBar->click(BarView::IdNext);
    // At the last pattern the step ends on the same index, and setting an equal index sends no
    // signal.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(world.mShared.patternIndex(), 2);

    world.mPatternBar->click(BarView::IdPrev);
    world.mPatternBar->click(BarView::IdPrev);
    QCOMPARE(spy.count(), 2);
    // 2 is the pattern bit alone: the selection has not changed, so the leaf bar has nothing to
    // read again.
    QCOMPARE(spy.last().at(0).toULongLong(), quint64(2));
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("1/3 pattern 40%"));
    world.mPatternBar->click(BarView::IdPrev);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(world.mShared.patternIndex(), 0);
}

void TestBars::patternBarStepsOverThinnedPatterns_data()
{
    QTest::addColumn<int>("seenAtLeast");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta"); // the arrow clicked
    QTest::addColumn<int>("index"); // after the click
    QTest::addColumn<bool>("previous"); // enabled after it
    QTest::addColumn<bool>("next");
    // Seen 5, 1, 1, 4 and 1 times: at 2 and more only the first and the fourth are drawn.
    QTest::newRow("forward over two left out") << 2 << 0 << +1 << 3 << true << false;
    QTest::newRow("back over two left out") << 2 << 3 << -1 << 0 << false << true;
    // When no drawn pattern lies in the arrow's direction the index stays and that arrow is off,
    // even though pattern 4 follows in the list.
    QTest::newRow("nothing drawn ahead") << 2 << 3 << +1 << 3 << true << false;
    QTest::newRow("nothing drawn behind") << 2 << 0 << -1 << 0 << false << true;
    // The start itself need not be drawn: from 1 the search passes 2, which is left out as well,
    // and ends at 3.
    QTest::newRow("forward from one left out") << 2 << 1 << +1 << 3 << true << false;
    QTest::newRow("back from one left out") << 2 << 2 << -1 << 0 << false << true;
    QTest::newRow("all drawn, one step") << 1 << 0 << +1 << 1 << true << true;
    // No pattern was seen 6 times, so the index stays where it is and both arrows are off.
    QTest::newRow("none drawn") << 6 << 2 << +1 << 2 << false << false;
}

void TestBars::patternBarStepsOverThinnedPatterns()
{
    QFETCH(int, seenAtLeast);
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, index);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    // The counts are one less than the times seen: 4, 0, 0, 3, 0 stand for 5, 1, 1, 4, 1.
    World world({{"Ok", {4, 0, 0, 3, 0}}});
    world.select({0}, 0);
    world.mShared.setSeenAtLeast(seenAtLeast);
    world.mShared.setPatternIndex(start);
    // Only the sign of delta is used, to choose the arrow.
    world.mPatternBar->click(delta < 0 ? BarView::IdPrev : BarView::IdNext);
    QCOMPARE(world.mShared.patternIndex(), index);
    QCOMPARE(world.mPatternBar->enabled(BarView::IdPrev), previous);
    QCOMPARE(world.mPatternBar->enabled(BarView::IdNext), next);
}

void TestBars::patternBarStepWithOnePattern()
{
    World world({{"Ok", {1}}});
    world.select({0}, 0);
    // A stale index, so that the first click has something to correct. That click sends the one
    // signal; the second finds 0 already set and sends none.
    world.mShared.setPatternIndex(5);
    QSignalSpy spy(&world.mShared, &ui::Shared::onSelectionChanged);
    // One pattern: either button goes to index 0.
    world.mPatternBar->click(BarView::IdNext);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(world.mShared.patternIndex(), 0);
    world.mPatternBar->click(BarView::IdPrev);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("pattern 100%"));
}

void TestBars::patternBarStepWithoutPatterns()
{
    // The other branch has a pattern, so there is a largest count. The bar still has nothing to
    // step through, because the focus branch is empty.
    World world({{"Ok", {}}, {"Other", {4}}});
    world.select({0}, 0);
    world.mShared.setPatternIndex(3);
    QSignalSpy spy(&world.mShared, &ui::Shared::onSelectionChanged);
    world.mPatternBar->click(BarView::IdPrev);
    world.mPatternBar->click(BarView::IdNext);
    QCOMPARE(spy.count(), 0);
    // The stale 3 is left alone and not brought to 0, as there is no pattern it could point to.
    QCOMPARE(world.mShared.patternIndex(), 3);

    // Nor without a focus.
    world.select({}, -1);
    // Set again after the selection changed, so that the last click also starts from 3.
    world.mShared.setPatternIndex(3);
    spy.clear();
    world.mPatternBar->click(BarView::IdPrev);
    QCOMPARE(spy.count(), 0);
}

void TestBars::leafStepShowsTheFirstPatternAgain()
{
    World world({{"Ok", {2, 5, 1}}, {"Other", {3, 4}}});
    world.select({0, 1}, 0);
    world.mShared.setPatternIndex(2);
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("3/3 pattern 20%"));

    world.mLeafBar->click(BarView::IdNext);
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("2/2 Other"));
    QCOMPARE(world.mShared.patternIndex(), 0);
    // The index goes from 2 back to 0 with the new leaf. Its first pattern has count 3 against the
    // largest, 5, which belongs to the leaf just left, hence 60%.
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("1/2 pattern 60%"));

    // Moves the second leaf to its other pattern first, so that going back has an index to reset:
    // leaf 0 then shows 2 of 5, or 40%, and not its second pattern.
    world.mPatternBar->click(BarView::IdNext);
    world.mLeafBar->click(BarView::IdPrev);
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("1/3 pattern 40%"));
}

void TestBars::noFocusEmptiesBothBars_data()
{
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<int>("focus");

    QTest::newRow("empty selection") << QList<int>{} << -1;
    QTest::newRow("focus that no leaf carries") << QList<int>{9} << 9;
    // Both indices have leaves, but the bars go by the focus, so a selection without one shows
    // nothing.
    QTest::newRow("indices without focus") << QList<int>{0, 1} << -1;
}

void TestBars::noFocusEmptiesBothBars()
{
    QFETCH(QList<int>, indices);
    QFETCH(int, focus);

    World world({{"Ok", {2, 5, 1}}, {"Other", {3}}});
    world.select({0, 1}, 0);
    world.mShared.setPatternIndex(1);
    // Both bars show something first, so that the empty texts below prove that they were cleared
    // and not merely never filled.
    QCOMPARE(world.mLeafBar->text(), QStringLiteral("1/2 Ok"));
    QCOMPARE(world.mPatternBar->text(), QStringLiteral("2/3 pattern 100%"));

    world.select(indices, focus);
    QCOMPARE(world.mLeafBar->text(), QString());
    QCOMPARE(world.mPatternBar->text(), QString());
    QVERIFY(!world.mLeafBar->enabled(BarView::IdPrev));
    QVERIFY(!world.mLeafBar->enabled(BarView::IdNext));
    QVERIFY(!world.mPatternBar->enabled(BarView::IdPrev));
    QVERIFY(!world.mPatternBar->enabled(BarView::IdNext));
}

// Supplies main() with a QApplication, needed for the font that sets up the look and for the bars
// themselves. The moc file belongs here because TestBars is declared in this source file.
QTEST_MAIN(TestBars)
#include "tst_bars.moc"
