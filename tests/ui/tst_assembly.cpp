/*
 * Tests selecting leaves by rank and the views put together around one shared state, from single
 * calls up to the whole window. The first tests fill a nest, turn it into leaves and check what
 * selectByRank leaves in the selection. The next ones build an Assembly and read the outcome back
 * through label zones, paint counts and rendered pictures. The last two drive ui::Win, checking
 * its layout and then loading copies of the example file. Label zones have a place only after a
 * paint or render, so a test shows or renders the views before it reads a label.
 */
#include "domain/nest.h"
#include "domain/pattern.h"
#include "model/rankselection.h"
#include "model/shared.h"
#include "support/pixels.h"
#include "support/windowsupport.h"
#include "ui/leafbar.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/patternbar.h"
#include "ui/selectionview.h"
#include "ui/viewassembly.h"
#include "ui/win.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so only a failing
// wait lasts this long.
const int WaitMs = 120000;
// VARNELLE_SOURCE_DIR has to be a string literal set by the build, since it is joined to the path
// at compile time.
const QString Example = QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json");
const QRgb Green = qRgb(0, 255, 0);

// Shared with a count of the views that listen to it.
class CountingShared : public ui::Shared
{
public:
    // receivers() is protected in QObject, hence the subclass. It counts connections, so a view
    // connected twice would count as two, and the signature in SIGNAL must match the signal's or
    // the result is 0.
    int changeListeners() const { return receivers(SIGNAL(onSelectionChanged(quint64))); }
};

// Ranks per leaf for the tables: a rank of NoPatterns gives the leaf's
// branch no pattern, NoBranch gives the leaf no branch at all.
const int NoPatterns = -1;
const int NoBranch = -2;

// A nest whose branch i sits at (40 i, 30 (i % 3)) and holds, for a rank
// r >= 0, the patterns i, 100, i seen r times and i, 101, i seen once.
void fillNest(domain::Nest& nest, const std::map<int, int>& ranks, int size)
{
    // size is the number of branches, not of ranks: a branch whose index is not in the map still
    // gets its key, gesture and place.
    nest.resize(size);
    for (int i = 0; i < size; ++i) {
        domain::Branch* branch = nest.branch(i);
        branch->mKey = QStringLiteral("Key%1").arg(i);
        branch->mGesture = domain::GestureDown;
        branch->mRect = QRectF(40 * i, 30 * (i % 3), 10, 10);
        const auto rank = ranks.find(i);
        // An index missing from the map, NoPatterns and NoBranch all end here with a branch that
        // has no patterns. What sets NoBranch apart happens in byRank, which does not hand that
        // branch to its leaf.
        if (rank == ranks.end() || rank->second < 0)
            continue;
        for (int p = 0; p < 2; ++p) {
            // The middle step keeps the two patterns apart: branch 2 gets 2, 100, 2 and 2, 101, 2.
            // The second is added with count 0, which the pattern bar shows as "<1%" when another
            // count is above 0.
            const int steps[] = {i, 100 + p, i};
            branch->addPattern(domain::StepSpan(steps, 3), p == 0 ? rank->second : 0);
        }
    }
}

QList<int> indicesOf(const ui::Selection& selection)
{
    // Keeps the selection's own order, because By Rank is tested on order as well as on content,
    // and gives a list that QCOMPARE can compare.
    QList<int> out;
    for (int i = 0; i < selection.mIndices.count(); ++i)
        out << selection.mIndices[i];
    return out;
}

ui::Selection selectionOf(const QList<int>& indices, int focus)
{
    // The focus is taken as given and need not be among the indices; -1 stands for no focus.
    ui::Selection selection;
    selection.mFocus = focus;
    for (int index : indices)
        selection.mIndices.add(index);
    return selection;
}

int countNonWhite(const QImage& image)
{
    // Brings the picture to a format without alpha, so that white has one value to compare with.
    // The result is the whole area minus the white pixels.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return rgb.width() * rgb.height() - countPixels(rgb, qRgb(255, 255, 255));
}

QImage renderOf(QWidget* widget)
{
    // The white ground makes pixels that the widget leaves unpainted count as white. Rendering
    // needs no visible window, and it lays out the widget and its children on the way, which some
    // tests rely on before they read a label.
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

// The text of a bar's label zone, found by probing along its middle.
QString labelOf(const ui::BarView* bar)
{
    // Probes the middle of each pixel column at half the bar's height and takes the first label
    // zone it meets, so the answer comes from the layout as it stands now.
    for (int x = 0; x < bar->width(); ++x) {
        const ui::BarView::Zone* zone = bar->zoneAt(QPointF(x + 0.5, bar->height() / 2.0));
        if (zone && zone->mId == ui::BarView::IdLabel)
            return zone->mText;
    }
    // A text of its own, so that a bar not yet laid out cannot pass for one with an empty label.
    // The wait in everyViewHearsAChange depends on that difference.
    return QString("<no label>");
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    void watch(QWidget* widget)
    {
        // The entry made here is needed later: count() looks the widget up with at(), which throws
        // for a widget that was not watched.
        widget->installEventFilter(this);
        mCounts[widget] = 0;
    }
    int count(QWidget* widget) const { return mCounts.at(widget); }
    void reset()
    {
        // Sets the counts to 0 but keeps the entries, so the widgets stay watched for the next
        // round.
        for (auto& entry : mCounts)
            entry.second = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because watch() accepts widgets only. The pointer turns back into a
        // QObject pointer as the map's key.
        if (event->type() == QEvent::Paint)
            ++mCounts[static_cast<QWidget*>(watched)];
        // False passes the event on, so the widget still paints; true would swallow it.
        return false;
    }

private:
    std::map<QObject*, int> mCounts;
};

// The views assembled over their own look and shared state.
struct Assembly
{
    Assembly()
    {
        // The look is set up from the application's font before the views are made with it, so an
        // Assembly needs a running QApplication.
        look.init(QFontMetrics(QApplication::font()));
        splitter = std::make_unique<QSplitter>(Qt::Horizontal);
        splitter->setStyleSheet(ui::WindowStyleSheet);
        views = ui::assembleViews(&look, &shared, splitter.get());
    }

    // Members are destroyed in reverse order, so the splitter deletes its widgets while the nest,
    // the shared state and the look they were given still exist. Keep these three above the
    // splitter.
    ui::Look look;
    CountingShared shared;
    domain::Nest nest;
    std::unique_ptr<QSplitter> splitter; // goes first, with the views
    ui::AssembledViews views;
};

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data supplies the rows for the slot of the same name without the ending.
class tst_Assembly : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    // Kept apart from the copies of the example, so that settings and loaded files never share a
    // directory. QTemporaryDir removes each with the test object.
    QTemporaryDir mSettingsDir;

    // Gives the example under a path of its own, so that the window can be offered the same
    // content as a different file.
    QUrl copyOfExample(const QString& name)
    {
        const QString path = mDir.filePath(name);
        // QFile::copy does not overwrite, and first.json is wanted again by the second row of the
        // window test, so an older copy has to go first.
        QFile::remove(path);
        if (!QFile::copy(Example, path))
            qFatal("cannot copy the example to %s", qPrintable(path));
        return QUrl::fromLocalFile(path);
    }

private slots:
    // Runs once before the tests. If a check fails here Qt Test does not run them, so no window is
    // opened on settings that were not isolated.
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        QVERIFY(mSettingsDir.isValid());
        QVERIFY(isolateSettings(mSettingsDir.path()));
    }

    // Qt Test calls init before every test and every data row, so a file remembered by one row is
    // not there for the next.
    void init() { clearSettings(); }

    void rankOrder_data()
    {
        QTest::addColumn<int>("rankA");
        QTest::addColumn<int>("indexA");
        QTest::addColumn<int>("rankB");
        QTest::addColumn<int>("indexB");
        QTest::addColumn<bool>("before");
        // Rank is compared before index: 5 beats 3 although its index 9 is the higher one.
        QTest::newRow("higher rank first") << 5 << 9 << 3 << 1 << true;
        QTest::newRow("lower rank after") << 3 << 1 << 5 << 9 << false;
        QTest::newRow("equal rank, lower index first") << 3 << 4 << 3 << 7 << true;
        QTest::newRow("equal rank, higher index after") << 3 << 7 << 3 << 4 << false;
        // Two equal pairs must give false both ways round. Sorting needs a strict order, and a
        // "less or equal" here would break it.
        QTest::newRow("equal pairs") << 3 << 4 << 3 << 4 << false;
    }

    void rankOrder()
    {
        QFETCH(int, rankA);
        QFETCH(int, indexA);
        QFETCH(int, rankB);
        QFETCH(int, indexB);
        QFETCH(bool, before);
        QCOMPARE(ui::rankLessThan(ui::RankedLeaf(rankA, indexA), ui::RankedLeaf(rankB, indexB)), before);
    }

    void byRank_data()
    {
        QTest::addColumn<QList<int>>("leaves"); // leaf indices, front to back
        QTest::addColumn<QList<int>>("ranks"); // per leaf, or NoPatterns / NoBranch
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<int>("focus");
        // Leaf 1 leads with rank 5. Leaves 4 and 7 tie at rank 3, so the lower index goes first,
        // giving 1, 4, 7. The focus is the front of that order, not the front of the list.
        QTest::newRow("leaves 4, 1, 7 of ranks 3, 5, 3")
            << QList<int>{4, 1, 7} << QList<int>{3, 5, 3} << QList<int>{1, 4, 7} << 1;
        QTest::newRow("equal ranks by index, whatever the list order")
            << QList<int>{9, 3, 6} << QList<int>{2, 2, 2} << QList<int>{3, 6, 9} << 3;
        // Ranks 2 and 9 belong to leaves 1 and 3, so the result is 3, 1; leaves 0 and 2 have
        // nothing to rank.
        QTest::newRow("leaves without patterns are left out")
            << QList<int>{0, 1, 2, 3} << QList<int>{NoPatterns, 2, NoPatterns, 9} << QList<int>{3, 1} << 3;
        QTest::newRow("a leaf without a branch is left out")
            << QList<int>{5, 2} << QList<int>{NoBranch, 4} << QList<int>{2} << 2;
        // Rank 0 is still a rank: leaf 2 has patterns, though all with count 0, while leaf 8 has
        // none and drops out.
        QTest::newRow("patterns seen once rank 0 and still count")
            << QList<int>{2, 8} << QList<int>{0, NoPatterns} << QList<int>{2} << 2;
        QTest::newRow("no ranked leaf")
            << QList<int>{1, 2} << QList<int>{NoPatterns, NoBranch} << QList<int>{} << -1;
        QTest::newRow("no leaves") << QList<int>{} << QList<int>{} << QList<int>{} << -1;
    }

    void byRank()
    {
        QFETCH(QList<int>, leaves);
        QFETCH(QList<int>, ranks);
        QFETCH(QList<int>, indices);
        QFETCH(int, focus);

        std::map<int, int> rankOf;
        int size = 0;
        for (int i = 0; i < leaves.count(); ++i) {
            rankOf[leaves[i]] = ranks[i];
            // The nest needs a branch for the highest index used: leaves 4, 1 and 7 give size 8.
            // With no leaves it stays 0.
            size = qMax(size, leaves[i] + 1);
        }
        domain::Nest nest;
        fillNest(nest, rankOf, size);
        ui::Shared shared(nullptr);
        // The list adds at the front, so add back to front.
        for (int i = leaves.count() - 1; i >= 0; --i) {
            ui::Leaf leaf;
            // The nest has a branch at this index all the same; leaving it unset is what makes a
            // leaf without a branch.
            if (ranks[i] != NoBranch)
                leaf.setBranch(nest.branch(leaves[i]));
            leaf.mIndex = leaves[i];
            QVERIFY(shared.leaves().add(leaf));
        }
        // Made after the leaves are in, so that it records only what selectByRank causes.
        QSignalSpy changes(&shared, &ui::Shared::onSelectionChanged);

        ui::selectByRank(shared);
        QCOMPARE(indicesOf(shared.selection()), indices);
        QCOMPARE(shared.selection().mFocus, focus);
        // From an empty selection, an empty result is no change.
        QCOMPARE(changes.count(), indices.isEmpty() ? 0 : 1);

        // The same result again changes nothing.
        ui::selectByRank(shared);
        QCOMPARE(changes.count(), indices.isEmpty() ? 0 : 1);
    }

    // None of the three branches has a pattern, so nothing can be ranked. The old selection must
    // not survive that: it is emptied in a single change and the focus goes to -1.
    void byRankWithoutRankedLeavesClearsASelection()
    {
        domain::Nest nest;
        fillNest(nest, {}, 3);
        ui::Shared shared(nullptr);
        ui::rebuildLeaves(nest, shared, nullptr);
        shared.setSelection(selectionOf({1, 2}, 1));
        QSignalSpy changes(&shared, &ui::Shared::onSelectionChanged);

        ui::selectByRank(shared);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(indicesOf(shared.selection()), QList<int>());
        QCOMPARE(shared.selection().mFocus, -1);
    }

    // Leaf 1 has rank 6 and leaf 0 rank 2, so the selection goes from 0 to 1, 0. The new focus
    // leaf must start at pattern 0, not at the index left from the old one.
    void byRankStartsAtTheFirstPattern()
    {
        domain::Nest nest;
        fillNest(nest, {{0, 2}, {1, 6}}, 2);
        ui::Shared shared(nullptr);
        ui::rebuildLeaves(nest, shared, nullptr);
        shared.setSelection(selectionOf({0}, 0));
        // Set after the selection, so that the index is 1 here whatever selecting does to it.
        shared.setPatternIndex(1);

        ui::selectByRank(shared);
        QCOMPARE(indicesOf(shared.selection()), QList<int>({1, 0}));
        QCOMPARE(shared.patternIndex(), 0);
    }

    void panelAndLeafViewInTheSplitter()
    {
        Assembly assembly;
        QSplitter* splitter = assembly.splitter.get();
        QCOMPARE(splitter->count(), 2);
        QWidget* panel = splitter->widget(0);
        QCOMPARE(panel, assembly.views.mPanel);
        QCOMPARE(splitter->widget(1), static_cast<QWidget*>(assembly.views.mLeafView));

        QCOMPARE(panel->styleSheet(), QString("background-color: rgb(200, 200, 200);"));
        // Qt's style sheets take over auto-fill once the panel has a parent;
        // what counts is the grey behind the views.
        splitter->resize(600, 400);
        const QImage image = renderOf(splitter);
        // Two pixels in from the lower corners: on the left the panel's grey behind the bars and
        // the strip, on the right the leaf view, white while it has no leaves.
        QCOMPARE(image.pixel(2, image.height() - 2), qRgb(200, 200, 200));
        QCOMPARE(image.pixel(image.width() - 2, image.height() - 2), qRgb(255, 255, 255));
        auto* column = qobject_cast<QBoxLayout*>(panel->layout());
        // QVERIFY leaves the test on failure, so the lines below never use a null layout.
        QVERIFY(column);
        QCOMPARE(column->direction(), QBoxLayout::TopToBottom);
        QCOMPARE(column->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(column->spacing(), 0);
        QCOMPARE(column->count(), 3);
        const QList<QWidget*> order{
            assembly.views.mLeafBar, assembly.views.mPatternBar, assembly.views.mSelectionView};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(column->itemAt(i)->widget(), order[i]);
            // Stretch 0 and no alignment for each view: none claims more of the spare height than
            // another by stretch, and each fills the cell it is given.
            QCOMPARE(column->stretch(i), 0);
            QCOMPARE(column->itemAt(i)->alignment(), Qt::Alignment());
        }
        // One listener per view; the views never talk to each other.
        QCOMPARE(assembly.shared.changeListeners(), 4);
    }

    void everyViewHearsAChange()
    {
        Assembly assembly;
        fillNest(assembly.nest, {{0, 4}, {2, 1}}, 3);
        ui::rebuildLeaves(assembly.nest, assembly.shared, assembly.views.mLeafView);
        assembly.splitter->resize(600, 300);
        assembly.splitter->show();
        // Qt sends paint events to visible widgets only, so counting has to wait until the window
        // is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(assembly.splitter.get()));

        PaintCounter paints;
        // The order matters: the second round of paint checks picks its views by position in this
        // list and passes over the leaf bar at 1.
        const QList<QWidget*> views{assembly.views.mSelectionView, assembly.views.mLeafBar,
            assembly.views.mPatternBar, assembly.views.mLeafView};
        for (QWidget* view : views)
            paints.watch(view);
        // Before the first paint labelOf gives "<no label>"; afterwards it gives an empty text, as
        // nothing is selected. Resetting the counts after this wait keeps that first paint out of
        // them.
        QVERIFY(QTest::qWaitFor([&] { return labelOf(assembly.views.mLeafBar) == QString(""); }, WaitMs));
        paints.reset();

        // Leaf 0 stands second in the selection 2, 0, hence "2/2 Key0". Its patterns have the
        // counts 4 and 0, and 4 is the largest of all, hence "1/2 pattern 100%".
        assembly.shared.setSelection(selectionOf({2, 0}, 0));
        QCOMPARE(labelOf(assembly.views.mLeafBar), QString("2/2 Key0"));
        QCOMPARE(labelOf(assembly.views.mPatternBar), QString("1/2 pattern 100%"));
        // The class name tells which view failed to repaint, except between the two bars, which
        // both report BarView.
        for (QWidget* view : views)
            QVERIFY2(QTest::qWaitFor([&] { return paints.count(view) > 0; }, WaitMs),
                view->metaObject()->className());

        // The leaf bar's label stays, so it alone need not repaint.
        paints.reset();
        assembly.shared.setPatternIndex(1);
        renderOf(assembly.splitter.get()); // lays the bars' zones out
        QCOMPARE(labelOf(assembly.views.mLeafBar), QString("2/2 Key0"));
        // The second pattern has count 0 against a largest of 4, which is shown as "<1%" and not
        // as 0%.
        QCOMPARE(labelOf(assembly.views.mPatternBar), QString("2/2 pattern <1%"));
        for (QWidget* view : {views[0], views[2], views[3]})
            QVERIFY2(QTest::qWaitFor([&] { return paints.count(view) > 0; }, WaitMs),
                view->metaObject()->className());
    }

    void rebuildKeepsSelectionAndPattern()
    {
        Assembly assembly;
        fillNest(assembly.nest, {{0, 4}, {1, 2}}, 3);
        ui::rebuildLeaves(assembly.nest, assembly.shared, assembly.views.mLeafView);
        assembly.splitter->resize(600, 300);
        assembly.shared.setSelection(selectionOf({1, 0}, 0));
        assembly.shared.setPatternIndex(1);
        const QImage before = renderOf(assembly.views.mLeafView);
        QSignalSpy changes(&assembly.shared, &ui::Shared::onSelectionChanged);

        // Another log: more keys, other places, other patterns.
        domain::Nest other;
        // Five leaves instead of three: leaf 1 loses its patterns, leaf 3 gains some with rank 7,
        // and leaf 0 moves from (0, 0) to (300, 200). The kept selection 1, 0 exists in both logs.
        fillNest(other, {{0, 1}, {3, 7}}, 5);
        other.branch(0)->mRect = QRectF(300, 200, 10, 10);
        ui::rebuildLeaves(other, assembly.shared, assembly.views.mLeafView);

        // No signal tells the views of the rebuild, which is why rebuildLeaves is handed the leaf
        // view.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(indicesOf(assembly.shared.selection()), QList<int>({1, 0}));
        QCOMPARE(assembly.shared.selection().mFocus, 0);
        QCOMPARE(assembly.shared.patternIndex(), 1);
        QCOMPARE(assembly.shared.leaves().count(), 5);

        // The next paint shows the new leaves, as a view made for them would.
        const QImage after = renderOf(assembly.views.mLeafView);
        // Without this check the comparison with the fresh view could not show that the old view's
        // picture changed at all.
        QVERIFY(after != before);
        Assembly fresh;
        fillNest(fresh.nest, {{0, 1}, {3, 7}}, 5);
        fresh.nest.branch(0)->mRect = QRectF(300, 200, 10, 10);
        ui::rebuildLeaves(fresh.nest, fresh.shared, fresh.views.mLeafView);
        fresh.shared.setSelection(selectionOf({1, 0}, 0));
        fresh.shared.setPatternIndex(1);
        fresh.splitter->resize(600, 300);
        // The panel's width decides the leaf view's width. Copying the sizes after the resize
        // gives both views the same area, without which their pictures could not be equal.
        fresh.splitter->setSizes(assembly.splitter->sizes());
        QCOMPARE(fresh.views.mLeafView->size(), assembly.views.mLeafView->size());
        QCOMPARE(renderOf(fresh.views.mLeafView), after);
    }

    // A second log: the bars read from its leaves at once, the selection
    // and the pattern index kept, nothing emitted.
    void viewsShowTheNewLogAfterALoad()
    {
        Assembly assembly;
        fillNest(assembly.nest, {{0, 4}, {1, 2}}, 3);
        // Passes all the views, where the test before passes the leaf view alone, so the bars are
        // brought up to date as well.
        ui::rebuildLeaves(assembly.nest, assembly.shared, assembly.views);
        assembly.splitter->resize(600, 300);
        assembly.shared.setSelection(selectionOf({1, 0}, 0));
        assembly.shared.setPatternIndex(1);
        renderOf(assembly.splitter.get()); // lays the bars' zones out
        QCOMPARE(labelOf(assembly.views.mLeafBar), QString("2/2 Key0"));
        QCOMPARE(labelOf(assembly.views.mPatternBar), QString("2/2 pattern <1%"));
        QSignalSpy changes(&assembly.shared, &ui::Shared::onSelectionChanged);

        domain::Nest other;
        fillNest(other, {{0, 1}, {1, 9}}, 2);
        other.branch(0)->mKey = "Other";
        ui::rebuildLeaves(other, assembly.shared, assembly.views);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(assembly.shared.patternIndex(), 1);
        // Nothing is rendered between the rebuild and this line, so the new text must already be
        // in the bar. The changed key is what proves it; the pattern label reads the same for both
        // logs.
        QCOMPARE(labelOf(assembly.views.mLeafBar), QString("2/2 Other"));
        QCOMPARE(labelOf(assembly.views.mPatternBar), QString("2/2 pattern <1%"));

        // A log without the focus key: empty labels, as for no focus.
        domain::Nest none;
        // An empty nest gives no leaves, so the kept focus 0 finds none.
        ui::rebuildLeaves(none, assembly.shared, assembly.views);
        QCOMPARE(labelOf(assembly.views.mLeafBar), QString());
        QCOMPARE(labelOf(assembly.views.mPatternBar), QString());
    }

    void windowHoldsTheAssembly()
    {
        ui::Win win(nullptr);
        auto* grid = qobject_cast<QGridLayout*>(win.centralWidget()->layout());
        QVERIFY(grid);
        auto* splitter = qobject_cast<QSplitter*>(grid->itemAtPosition(0, 0)->widget());
        QVERIFY(splitter);
        QCOMPARE(splitter->count(), 2);
        QCOMPARE(splitter->widget(0)->styleSheet(), QString("background-color: rgb(200, 200, 200);"));
        QVERIFY(qobject_cast<ui::LeafView*>(splitter->widget(1)));
        QLayout* column = splitter->widget(0)->layout();
        QVERIFY(column);
        // The three views of the assembly plus two labels that the window adds below them.
        QCOMPARE(column->count(), 5);
        // The bars share BarView's meta-object, so they are told apart by place.
        QVERIFY(dynamic_cast<ui::LeafBar*>(column->itemAt(0)->widget()));
        QVERIFY(dynamic_cast<ui::PatternBar*>(column->itemAt(1)->widget()));
        QVERIFY(qobject_cast<ui::SelectionView*>(column->itemAt(2)->widget()));
        // The notice line under the strip, hidden while it has nothing to say.
        auto* notice = qobject_cast<QLabel*>(column->itemAt(3)->widget());
        QVERIFY(notice);
        QCOMPARE(notice->objectName(), QString("notice"));
        QVERIFY(notice->isHidden());
        // The counts under it, hidden while no log is on show.
        auto* counts = qobject_cast<QLabel*>(column->itemAt(4)->widget());
        QVERIFY(counts);
        QCOMPARE(counts->objectName(), QString("counts"));
        QVERIFY(counts->isHidden());
        // findChildren also finds objects of derived classes, so the two bars are the leaf bar and
        // the pattern bar. The counts rule out a second set of views elsewhere in the window.
        QCOMPARE(win.findChildren<ui::BarView*>().count(), 2);
        QCOMPARE(win.findChildren<ui::SelectionView*>().count(), 1);
        QCOMPARE(win.findChildren<ui::LeafView*>().count(), 1);
    }

    // The road of the window: a file dropped on the leaf view loads and shows
    // its discs, By Rank gives a focus disc, and a reload of the same file
    // keeps it, while another file, even with the same keys, starts with
    // nothing selected.
    void windowLoadsShowsAndSelectsByRank_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("reload of the file on show") << true;
        QTest::newRow("another file") << false;
    }
    void windowLoadsShowsAndSelectsByRank()
    {
        QFETCH(bool, reload);
        ui::Win win(nullptr);
        win.resize(900, 600);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        auto* leafView = win.findChild<ui::LeafView*>();
        QVERIFY(leafView);
        // With no file loaded the leaf view shows nothing but white, so what is painted later
        // comes from the load.
        QCOMPARE(countNonWhite(renderOf(leafView)), 0);
        QLayout* column = win.findChild<ui::SelectionView*>()->parentWidget()->layout();
        auto* leafBar = dynamic_cast<ui::LeafBar*>(column->itemAt(0)->widget());
        auto* patternBar = dynamic_cast<ui::PatternBar*>(column->itemAt(1)->widget());
        QVERIFY(leafBar && patternBar);

        const QUrl first = copyOfExample("first.json");
        emit leafView->requestLoad(first);
        QVERIFY(waitForLastFile(first));
        const QImage loaded = renderOf(leafView);
        QVERIFY(countNonWhite(loaded) > 0);
        // No green before By Rank, so the green counted afterwards must be the focus disc.
        QCOMPARE(countPixels(loaded, Green), 0);

        QAction* byRank = menuAction(win, "&Select", "By &Rank");
        QVERIFY(byRank);
        QVERIFY(byRank->isEnabled());
        byRank->trigger();
        const QImage ranked = renderOf(leafView);
        // A lower bound is enough to show that a disc is there without tying the test to its exact
        // size. On failure the message gives the count.
        QVERIFY2(countPixels(ranked, Green) > 100, qPrintable(QString::number(countPixels(ranked, Green))));
        const QString label = labelOf(leafBar);
        QVERIFY2(label.startsWith("1/"), qPrintable(label));
        const QString pattern = labelOf(patternBar);
        // The focus leaf has the highest rank and shows its first pattern, so the share is 100%.
        // The leading "1/" also shows that there is more than one pattern to step through.
        QVERIFY2(pattern.startsWith("1/") && pattern.endsWith(" 100%"), qPrintable(pattern));

        if (reload) {
            // The setting already names this file from the first load. Emptying it makes the wait
            // below end only once the reload has stored it again.
            QSettings().setValue(LastFileKey, QUrl());
            menuAction(win, "&File", "&Reload")->trigger();
            QVERIFY(waitForLastFile(first));
            QCOMPARE(labelOf(leafBar), label);
            QCOMPARE(labelOf(patternBar), pattern);
            QCOMPARE(renderOf(leafView), ranked);
        } else {
            const QUrl second = copyOfExample("second.json");
            emit leafView->requestLoad(second);
            QVERIFY(waitForLastFile(second));
            QCOMPARE(labelOf(leafBar), QString());
            QCOMPARE(labelOf(patternBar), QString());
            // Both files have the same content, so with nothing selected the picture must equal
            // the one taken before By Rank, pixel for pixel.
            QCOMPARE(renderOf(leafView), loaded);
        }
    }
};

// Supplies main() with a QApplication, which the widgets and fonts need. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_Assembly)
#include "tst_assembly.moc"
