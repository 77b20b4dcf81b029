#include "discovery/discover.h"
#include "discovery/routine.h"
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "domain/traces.h"
#include "model/foundroutinesmodel.h"
#include "model/routinesproxy.h"
#include "model/selection.h"
#include "model/shared.h"
#include "support/loadrelay.h"
#include "support/patternnest.h"
#include "support/pixels.h"
#include "support/windowsupport.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/routineswindow.h"
#include "ui/viewassembly.h"
#include "ui/win.h"

#include <cmath>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <vector>

namespace {

const int WaitMs = 120000;

const QString Example = QStringLiteral(VARNELLE_SOURCE_DIR "/examples/editing-session.json");

QList<int> indicesOf(const ui::Selection& selection)
{
    QList<int> out;
    for (int i = 0; i < selection.mIndices.count(); ++i)
        out << selection.mIndices[i];
    return out;
}

ui::Selection selectionOf(int focus, const QList<int>& indices)
{
    ui::Selection selection;
    selection.mFocus = focus;
    for (int index : indices)
        selection.mIndices.add(index);
    return selection;
}

// The main window's views over a nest of the test's, and the routines
// window beside them, wired as the main window wires them.
struct Views
{
    Views()
    {
        look.init(QFontMetrics(QApplication::font()));
        splitter.setStyleSheet(ui::WindowStyleSheet);
        views = ui::assembleViews(&look, &shared, &splitter);
        splitter.resize(900, 600);
        routines.resize(640, 420);
    }

    void load(qint64 searchedEvents)
    {
        ui::rebuildLeaves(nest, shared, views.mLeafView);
        shared.setSearchedEvents(searchedEvents);
        routines.nestChanged();
    }

    // The example's nest and the routines discovery finds in it.
    bool loadExample()
    {
        domain::LogLoader loader;
        domain::Traces traces;
        domain::LoadControl control;
        control.mTraces = &traces;
        const domain::LoadReport report = loader.loadFile(Example, nest, control);
        if (report.mOutcome != domain::LoadReport::Loaded)
            return false;
        found = discovery::discover(traces);
        routines.setDiscovery(&found);
        load(report.mSearchedEvents);
        return true;
    }

    bool show()
    {
        routines.show();
        return QTest::qWaitForWindowExposed(&routines);
    }

    // A real click on the row's first cell.
    void click(int row)
    {
        QTableView* table = routines.table();
        const QRect cell = table->visualRect(routines.proxy()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    int chosenRow() const
    {
        const QModelIndexList rows = routines.table()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    QImage picture()
    {
        QImage image(splitter.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        splitter.render(&image);
        return image;
    }

    ui::Look look;
    ui::Shared shared;
    domain::Nest nest;
    QSplitter splitter{Qt::Horizontal};
    ui::AssembledViews views;
    discovery::Discovery found;
    ui::RoutinesWindow routines{&nest, &shared};
};

// Keys far apart on the screen, each routine seen a different number of
// times: Open > Next > Open once, Open > Replace > Open 3 times, Next > Bold
// > Next twice, Replace > Bold > Replace 5 times. A routine seen fewer times
// than keep is replaced by one of the same key and count that draws no
// curve (a key repeated), so that the discs' shades and the positions in
// each list stay.
void fillSpreadNest(domain::Nest& nest, qint64 keep)
{
    std::vector<std::pair<QString, std::vector<PatternSetup>>> keys{
        {"Open", {{{0, 1, 0}, 0}, {{0, 2, 0}, 2}}},
        {"Next", {{{1, 3, 1}, 1}}},
        {"Replace", {{{2, 3, 2}, 4}}},
        {"Bold", {}},
    };
    for (int b = 0; b < static_cast<int>(keys.size()); ++b) {
        int dropped = 0;
        for (PatternSetup& setup : keys[static_cast<size_t>(b)].second) {
            if (setup.mCount + 1 < keep)
                setup.mSteps.assign(static_cast<size_t>(2 + dropped++), b);
        }
    }
    fillNest(nest, keys);
    const QRectF places[] = {{0, 0, 10, 10}, {400, 20, 10, 10}, {60, 300, 10, 10}, {380, 330, 10, 10}};
    for (int b = 0; b < 4; ++b)
        nest.branch(b)->mRect = places[b];
}

// Pixels of about black: the curve on show, outlines, the darkest discs.
int countDark(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            count += qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60 ? 1 : 0;
        }
    }
    return count;
}

QImage leafPicture(Views& v)
{
    v.picture(); // lays the splitter out
    QWidget* view = v.views.mLeafView;
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Two routines over the small nest's keys: Replace > Bold > Replace, seen
// twice, the most covered, and Open > Next, seen 5 times.
discovery::Discovery twoRoutines()
{
    discovery::Discovery found;
    discovery::Routine first;
    first.mKeys = {2, 3, 2};
    first.mSeen = 2;
    first.mCovered = 6;
    first.mVariants = {discovery::Variant{{2, 3, 2}, 2}};
    first.mOccurrences
        = {discovery::Occurrence{0, 1, 3, 5, 40}, discovery::Occurrence{0, 4, 6, 90, std::nan("")}};
    discovery::Routine second;
    second.mKeys = {0, 1};
    second.mSeen = 5;
    second.mCovered = 5;
    second.mVariants = {discovery::Variant{{0, 1}, 5}};
    found.mRoutines = {first, second};
    return found;
}

// Many routines over five keys named a to e, each its number spelled in
// base 5.
discovery::Discovery manyRoutines(int count)
{
    discovery::Discovery found;
    for (int n = 0; n < count; ++n) {
        discovery::Routine routine;
        for (int rest = n + 25; rest > 0; rest /= 5)
            routine.mKeys.push_back(rest % 5);
        routine.mSeen = 3 + n % 7;
        routine.mCovered = count - n;
        found.mRoutines.push_back(routine);
    }
    return found;
}

void fillFiveKeys(domain::Nest& nest)
{
    nest.clear();
    nest.resize(5);
    for (int b = 0; b < 5; ++b) {
        nest.branch(b)->mKey = QString(QChar('a' + b));
        nest.branch(b)->mGesture = domain::GestureDown;
        nest.branch(b)->mRect = QRectF(40 * b, 0, 10, 10);
    }
}

bool waitForFilter(ui::RoutinesProxy* proxy)
{
    if (!proxy->isFiltering())
        return true;
    QSignalSpy finished(proxy, &ui::RoutinesProxy::filterFinished);
    return waitForCount(finished, 1, WaitMs);
}

} // namespace

class TestRoutines : public QObject
{
    Q_OBJECT

private slots:
    void windowListsFoundRoutinesOnly();
    void windowSaysWhileFinding();
    void windowKeepsTheChosenRoutineThroughTheFilter();
    void windowFilterScrollsToTheTop();
    void windowClosesOnEscape();
    void windowActivationKeepsTheSelection();
    void mainWindowOpensRoutines();

    void thinnedDrawingLeavesOutTheRare_data();
    void thinnedDrawingLeavesOutTheRare();
    void thinnedDrawingKeepsTheRoutineOnShow();

    void picture();
};

// The routines found, not the cycle patterns: choosing one selects its
// keys, draws it over the map and shows its variants and occurrences; the
// filter keeps those through a key that contains its text.
void TestRoutines::windowListsFoundRoutinesOnly()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    const discovery::Discovery found = twoRoutines();
    v.routines.setDiscovery(&found);
    // Built when first shown, not at every load before.
    QCOMPARE(v.routines.proxy()->rowCount(), 0);
    QVERIFY(v.show());
    QVERIFY(waitForFilter(v.routines.proxy()));
    QCOMPARE(v.routines.proxy()->rowCount(), 2);
    QCOMPARE(v.routines.proxy()->columnCount(), int(ui::FoundRoutinesModel::ColumnCount));
    const QHeaderView* header = v.routines.table()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), int(ui::FoundRoutinesModel::CoveredColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(!v.routines.isModal());
    QVERIFY(v.routines.statusLine()->isHidden());

    v.click(0);
    QCOMPARE(v.shared.selection().mFocus, 2);
    QCOMPARE(indicesOf(v.shared.selection()), QList<int>({2, 3}));
    QCOMPARE(v.shared.routinePath(), found.mRoutines[0].mKeys);
    QTreeWidget* details = v.routines.details();
    QCOMPARE(details->topLevelItemCount(), 2);
    QCOMPARE(details->topLevelItem(1)->childCount(), 2);
    QCOMPARE(details->topLevelItem(1)->child(0)->text(2), QStringLiteral("40"));
    QCOMPARE(details->topLevelItem(1)->child(1)->text(2), QString());
    // Another row, chosen in its turn, stays chosen.
    v.click(1);
    QCOMPARE(v.chosenRow(), 1);
    QCOMPARE(v.shared.routinePath(), found.mRoutines[1].mKeys);
    v.click(0);
    QCOMPARE(v.chosenRow(), 0);
    QCOMPARE(v.shared.routinePath(), found.mRoutines[0].mKeys);
    // Drawn over the map; gone with the next selection.
    const QImage withPath = v.picture();
    v.shared.setRoutinePath({});
    QVERIFY(v.picture() != withPath);
    v.shared.setRoutinePath(found.mRoutines[0].mKeys);
    v.shared.setSelection(selectionOf(0, {0}));
    QVERIFY(v.shared.routinePath().empty());
    QCOMPARE(v.chosenRow(), -1);

    v.routines.filterField()->setText(v.nest.branch(3)->mKey.toUpper());
    QVERIFY(waitForFilter(v.routines.proxy()));
    QCOMPARE(v.routines.proxy()->rowCount(), 1);
    v.routines.filterField()->setText(QStringLiteral("no such key"));
    QVERIFY(waitForFilter(v.routines.proxy()));
    QCOMPARE(v.routines.proxy()->rowCount(), 0);
    v.routines.filterField()->clear();
    v.routines.seenAtLeastBox()->setValue(3);
    QVERIFY(waitForFilter(v.routines.proxy()));
    QCOMPARE(v.routines.proxy()->rowCount(), 1);
    QCOMPARE(v.routines.proxy()->sourceRowAt(0), 1);
}

void TestRoutines::windowSaysWhileFinding()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    const discovery::Discovery found = twoRoutines();
    v.routines.setDiscovery(&found);
    v.routines.setFinding(true);
    QVERIFY(v.show());
    QVERIFY(v.routines.statusLine()->isVisible());
    QCOMPARE(v.routines.proxy()->rowCount(), 0);
    v.routines.setFinding(false);
    QVERIFY(waitForFilter(v.routines.proxy()));
    QVERIFY(v.routines.statusLine()->isHidden());
    QCOMPARE(v.routines.proxy()->rowCount(), 2);
}

// The filter shows its rows anew; the routine chosen is chosen again once
// it shows, and the map keeps it, without a choice of the user's.
void TestRoutines::windowKeepsTheChosenRoutineThroughTheFilter()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    const discovery::Discovery found = twoRoutines();
    v.routines.setDiscovery(&found);
    QVERIFY(v.show());
    QVERIFY(waitForFilter(v.routines.proxy()));
    v.click(1);
    QCOMPARE(v.shared.routinePath(), found.mRoutines[1].mKeys);
    QSignalSpy changes(&v.shared, &ui::Shared::onSelectionChanged);
    v.routines.filterField()->setText(QStringLiteral("nex"));
    QVERIFY(waitForFilter(v.routines.proxy()));
    QCOMPARE(v.routines.proxy()->rowCount(), 1);
    QCOMPARE(v.chosenRow(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(v.shared.routinePath(), found.mRoutines[1].mKeys);
}

void TestRoutines::windowFilterScrollsToTheTop()
{
    Views v;
    fillFiveKeys(v.nest);
    v.load(1000);
    const discovery::Discovery found = manyRoutines(400);
    v.routines.setDiscovery(&found);
    QVERIFY(v.show());
    QVERIFY(waitForFilter(v.routines.proxy()));
    QTableView* table = v.routines.table();
    table->scrollToBottom();
    QVERIFY(table->verticalScrollBar()->value() > 0);
    v.routines.filterField()->setText(QStringLiteral("a"));
    QCOMPARE(table->verticalScrollBar()->value(), 0);
}

void TestRoutines::windowClosesOnEscape()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    QVERIFY(v.show());
    v.routines.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&v.routines));
    QTest::keyClick(v.routines.table(), Qt::Key_Escape);
    QVERIFY(!v.routines.isVisible());
}

// Taking the focus moves the table's current row to the top; that is no
// choice of the user's.
void TestRoutines::windowActivationKeepsTheSelection()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    const discovery::Discovery found = twoRoutines();
    v.routines.setDiscovery(&found);
    v.shared.setSelection(selectionOf(3, {3, 0}));
    QVERIFY(v.show());
    QVERIFY(waitForFilter(v.routines.proxy()));
    QSignalSpy changes(&v.shared, &ui::Shared::onSelectionChanged);
    v.routines.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&v.routines));
    v.routines.table()->setFocus(Qt::TabFocusReason);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(v.shared.selection().mFocus, 3);
}

void TestRoutines::mainWindowOpensRoutines()
{
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    QVERIFY(isolateSettings(settings.path()));
    clearSettings();
    ui::Win win(nullptr);
    QAction* action = menuAction(win, "&Select", "R&outines...");
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QVERIFY(!win.findChild<ui::RoutinesWindow*>());
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    // Nothing to list before a log is on show.
    QVERIFY(!action->isEnabled());
    QSignalSpy shown(&win, &ui::Win::routinesShown);
    QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, QUrl::fromLocalFile(Example))));
    QVERIFY(waitForLastFile(QUrl::fromLocalFile(Example)));
    QVERIFY(action->isEnabled());
    action->trigger();
    auto* routines = win.findChild<ui::RoutinesWindow*>();
    QVERIFY(routines);
    QVERIFY(routines->isVisible());
    QVERIFY(routines->isWindow());
    QVERIFY(!routines->isModal());
    QCOMPARE(routines->isFinding(), win.findingRoutines());
    QVERIFY(waitForCount(shown, 1, WaitMs));
    QVERIFY(!routines->isFinding());
    QVERIFY(waitForFilter(routines->proxy()));
    QCOMPARE(routines->proxy()->rowCount(), 1);
    action->trigger();
    QCOMPARE(win.findChildren<ui::RoutinesWindow*>().size(), 1);

    // Choosing a routine selects its keys as one step of the history.
    QAction* undo = menuAction(win, "&Select", "&Undo Selection");
    QVERIFY(undo);
    const auto keys = [&win]() {
        QList<int> indices;
        const ui::Selection& selection = win.shared().selection();
        for (int i = 0; i < selection.mIndices.count(); ++i)
            indices.append(selection.mIndices[i]);
        return indices;
    };
    const QList<int> before = keys();
    QTableView* table = routines->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
        table->visualRect(routines->proxy()->index(0, 0)).center());
    QVERIFY(keys() != before);
    QVERIFY(!keys().isEmpty());
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(keys(), before);
}

void TestRoutines::thinnedDrawingLeavesOutTheRare_data()
{
    QTest::addColumn<int>("seenAtLeast");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("pattern"); // on show
    QTest::newRow("1: all, as ever") << 1 << -1 << 0;
    QTest::newRow("2: the one seen once out") << 2 << -1 << 0;
    QTest::newRow("3: seen once and twice out") << 3 << -1 << 0;
    QTest::newRow("5: only the most seen") << 5 << -1 << 0;
    QTest::newRow("6: none") << 6 << -1 << 0;
    QTest::newRow("2, a kept one on show") << 2 << 0 << 1;
    QTest::newRow("5, a kept one on show") << 5 << 2 << 0;
    QTest::newRow("1, one on show") << 1 << 0 << 1;
}

void TestRoutines::thinnedDrawingLeavesOutTheRare()
{
    QFETCH(int, seenAtLeast);
    QFETCH(int, focus);
    QFETCH(int, pattern);
    Views v;
    fillSpreadNest(v.nest, 1);
    v.load(100);
    v.shared.setSelection(selectionOf(focus, focus >= 0 ? QList<int>{focus} : QList<int>{}));
    v.shared.setPatternIndex(pattern);
    leafPicture(v); // drawn once with every routine
    v.shared.setSeenAtLeast(seenAtLeast);
    const QImage thinned = leafPicture(v);

    // As if the rare ones had never been found.
    Views kept;
    fillSpreadNest(kept.nest, seenAtLeast);
    kept.load(100);
    kept.shared.setSelection(selectionOf(focus, focus >= 0 ? QList<int>{focus} : QList<int>{}));
    kept.shared.setPatternIndex(pattern);
    QCOMPARE(thinned, leafPicture(kept));

    // And back: at 1 as before.
    v.shared.setSeenAtLeast(1);
    Views whole;
    fillSpreadNest(whole.nest, 1);
    whole.load(100);
    whole.shared.setSelection(selectionOf(focus, focus >= 0 ? QList<int>{focus} : QList<int>{}));
    whole.shared.setPatternIndex(pattern);
    QCOMPARE(leafPicture(v), leafPicture(whole));
}

void TestRoutines::thinnedDrawingKeepsTheRoutineOnShow()
{
    // Open > Next > Open, seen once, on show with the threshold at 3: drawn
    // in black with its arrowheads, as it is with nothing left out.
    Views v;
    fillSpreadNest(v.nest, 1);
    v.load(100);
    v.shared.setSelection(selectionOf(0, {0}));
    const QImage whole = leafPicture(v);
    v.shared.setSeenAtLeast(3);
    const QImage thinned = leafPicture(v);
    // Arrowheads and the focus disc, drawn over all else.
    QCOMPARE(countPixels(thinned, qRgb(0, 255, 0)), countPixels(whole, qRgb(0, 255, 0)));
    QVERIFY(countPixels(thinned, qRgb(0, 255, 0)) > 100);
    // The black curve, against the same drawing with nothing on show.
    v.shared.setPatternIndex(5);
    const QImage none = leafPicture(v);
    QVERIFY(countDark(thinned) > countDark(none) + 200);
    // Next > Bold > Next, seen twice, is gone: fewer grey pixels.
    QVERIFY(countPixels(thinned, qRgb(175, 175, 175)) < countPixels(whole, qRgb(175, 175, 175)));
}

// The README's picture of the routines window, drawn without a screen:
//   VARNELLE_ROUTINES_PICTURE=docs/routines.png build-test/tests/ui/tst_routines picture
// Without the variable the picture is only drawn, not written.
void TestRoutines::picture()
{
    Views v;
    QVERIFY(v.loadExample());
    // As over the main window, whose white it takes on.
    v.routines.setStyleSheet(ui::WindowStyleSheet);
    v.routines.resize(900, 290);
    QVERIFY(v.show());
    QVERIFY(waitForFilter(v.routines.proxy()));
    v.click(0);
    QVERIFY(!v.shared.routinePath().empty());
    QImage image(v.routines.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    v.routines.render(&image);
    QCOMPARE(countPixels(image, qRgb(255, 255, 255)) < image.width() * image.height(), true);
    const QString path = qEnvironmentVariable("VARNELLE_ROUTINES_PICTURE");
    if (!path.isEmpty())
        QVERIFY(image.convertToFormat(QImage::Format_RGB32).save(path, "PNG"));
}

QTEST_MAIN(TestRoutines)
#include "tst_routines.moc"
