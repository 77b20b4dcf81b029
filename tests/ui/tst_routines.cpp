#include "discovery/routine.h"
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/logloader.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "domain/routines.h"
#include "model/routinesmodel.h"
#include "model/routinesproxy.h"
#include "model/selection.h"
#include "model/shared.h"
#include "support/pixels.h"
#include "support/windowsupport.h"
#include "ui/barview.h"
#include "ui/leafbar.h"
#include "ui/leafview.h"
#include "ui/look.h"
#include "ui/patternbar.h"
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
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

struct PatternSetup
{
    std::vector<int> mSteps;
    int mCount;
};

// Keys Open, Next, Replace and Bold (no routine), over 40 searched events:
//   Open > Next > Replace > Open     seen 2, 3 steps, 15%
//   Next > Replace > Next            seen 4, 2 steps, 20%
//   Next > Bold > Next               seen 1, 2 steps, 5%
//   Replace > Next > Replace > Next > Replace   seen 2, 4 steps, 20%
const qint64 SmallEvents = 40;

void fillNest(domain::Nest& nest, const std::vector<std::pair<QString, std::vector<PatternSetup>>>& keys)
{
    nest.clear();
    nest.resize(static_cast<int>(keys.size()));
    for (int b = 0; b < static_cast<int>(keys.size()); ++b) {
        domain::Branch* branch = nest.branch(b);
        branch->mKey = keys[static_cast<size_t>(b)].first;
        branch->mGesture = domain::GestureDown;
        branch->mRect = QRectF(40 * b, 30 * (b % 2), 10, 10);
        for (const PatternSetup& setup : keys[static_cast<size_t>(b)].second) {
            const std::vector<int> steps(setup.mSteps.begin(), setup.mSteps.end());
            branch->addPattern(domain::StepSpan(steps.data(), static_cast<int>(steps.size())), setup.mCount);
        }
    }
}

void fillSmallNest(domain::Nest& nest)
{
    fillNest(nest,
        {
            {"Open", {{{0, 1, 2, 0}, 1}}},
            {"Next", {{{1, 2, 1}, 3}, {{1, 3, 1}, 0}}},
            {"Replace", {{{2, 1, 2, 1, 2}, 1}}},
            {"Bold", {}},
        });
}

QString cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// The source rows in the proxy's order.
QList<int> sourceRows(const ui::RoutinesProxy& proxy)
{
    QList<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row)
        rows << proxy.mapToSource(proxy.index(row, 0)).row();
    return rows;
}

// The rows in the order the window opens in: coverage, times seen and
// steps, each highest first, then the first key's index and the place in
// its list (the row), lowest first.
QList<int> coverageOrder(const ui::RoutinesModel& model)
{
    QList<int> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << row;
    std::sort(rows.begin(), rows.end(), [&model](int a, int b) {
        const auto figures = [&model](int row) {
            return std::make_tuple(
                -model.seenAt(row) * model.stepsAt(row), -model.seenAt(row), -model.stepsAt(row), row);
        };
        return figures(a) < figures(b);
    });
    return rows;
}

// A nest of many routines over five keys named in their order, enough
// for the proxy to sort on threads.
void fillLargeNest(domain::Nest& nest, int routines)
{
    nest.clear();
    nest.resize(5);
    quint64 state = 7;
    const auto next = [&state](int bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<quint64>(bound));
    };
    for (int b = 0; b < 5; ++b)
        nest.branch(b)->mKey = QString(QChar('a' + b));
    for (int n = 0; n < routines; ++n) {
        const int key = next(5);
        std::vector<int> steps{key};
        // Distinct within the key: the number spelled in base 5, then long
        // shared stretches that only the later steps tell apart.
        for (int rest = n; rest > 0; rest /= 5)
            steps.push_back(rest % 5);
        for (int i = next(30); i > 0; --i)
            steps.push_back(1);
        steps.push_back(key);
        const int count = next(4) == 0 ? next(6) : 0;
        nest.branch(key)->mPatterns.append(
            domain::StepSpan(steps.data(), static_cast<int>(steps.size())), count);
    }
}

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

    bool loadExample()
    {
        domain::LogLoader loader;
        const domain::LoadReport report = loader.loadFile(Example, nest);
        if (report.mOutcome != domain::LoadReport::Loaded)
            return false;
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

    int rowWithKeys(const QString& keys) const
    {
        const ui::RoutinesProxy* proxy = routines.proxy();
        for (int row = 0; row < proxy->rowCount(); ++row) {
            if (proxy->data(proxy->index(row, ui::RoutinesModel::KeysColumn)).toString() == keys)
                return row;
        }
        return -1;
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
    ui::RoutinesWindow routines{&nest, &shared};
};

// The label of a bar and a click on one of its zones, found by probing
// along its middle.
const ui::BarView::Zone* zoneOf(const ui::BarView* bar, int id)
{
    for (int x = 0; x < bar->width(); ++x) {
        const ui::BarView::Zone* zone = bar->zoneAt(QPointF(x + 0.5, bar->height() / 2.0));
        if (zone && zone->mId == id)
            return zone;
    }
    return nullptr;
}

QString labelOf(const ui::BarView* bar)
{
    const ui::BarView::Zone* zone = zoneOf(bar, ui::BarView::IdLabel);
    return zone ? zone->mText : QString("<no label>");
}

bool clickZone(ui::BarView* bar, int id)
{
    const ui::BarView::Zone* zone = zoneOf(bar, id);
    if (!zone)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, zone->mRect.center().toPoint());
    return true;
}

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

} // namespace

class TestRoutines : public QObject
{
    Q_OBJECT

    // Made once: a nest large enough for the proxy to sort on threads.
    domain::Nest mLarge;
    ui::RoutinesModel mLargeModel;
    QList<int> mLargeByCoverage;

private slots:
    void initTestCase()
    {
        fillLargeNest(mLarge, 70000);
        mLargeModel.reset(&mLarge, 1000);
        mLargeByCoverage = coverageOrder(mLargeModel);
    }

    void modelRows_data();
    void modelRows();
    void modelSortRoleIsNumeric();
    void modelFindsRowsOfRoutines_data();
    void modelFindsRowsOfRoutines();
    void modelResetDropsSelection();
    void modelWithoutNest();

    void proxyOpensSortedByCoverage();
    void proxySorts_data();
    void proxySorts();
    void proxySortsManyRoutines_data();
    void proxySortsManyRoutines();
    void proxySortsKeysPastThePackedSteps();
    void proxyFilters_data();
    void proxyFilters();
    void proxyCarriesSelection();
    void proxyFollowsReset();

    void windowOpensSortedByCoverage();
    void windowRowChoiceShowsTheRoutine_data();
    void windowRowChoiceShowsTheRoutine();
    void windowFollowsTheViews_data();
    void windowFollowsTheViews();
    void windowSeenAtLeastIsShared();
    void windowClosesOnEscape();
    void windowActivationKeepsTheSelection();
    void windowFilterScrollsToTheTop();
    void windowListsFoundRoutines();
    void windowFollowsEachLoad();
    void exampleRowChoiceReadsAsTheArrows_data();
    void exampleRowChoiceReadsAsTheArrows();
    void mainWindowOpensRoutines();

    void thinnedDrawingLeavesOutTheRare_data();
    void thinnedDrawingLeavesOutTheRare();
    void thinnedDrawingKeepsTheRoutineOnShow();

    void picture();
};

void TestRoutines::modelRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("coverage");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("keys");
    QTest::newRow("Open's only") << 0 << "2"
                                 << "3"
                                 << "15.00%"
                                 << "Open"
                                 << "Open > Next > Replace > Open";
    QTest::newRow("Next's first") << 1 << "4"
                                  << "2"
                                  << "20.00%"
                                  << "Next"
                                  << "Next > Replace > Next";
    QTest::newRow("Next's second") << 2 << "1"
                                   << "2"
                                   << "5.00%"
                                   << "Next"
                                   << "Next > Bold > Next";
    QTest::newRow("Replace's only") << 3 << "2"
                                    << "4"
                                    << "20.00%"
                                    << "Replace"
                                    << "Replace > Next > Replace > Next > Replace";
}

void TestRoutines::modelRows()
{
    QFETCH(int, row);
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 5);
    QTEST(cell(model, row, ui::RoutinesModel::SeenColumn), "seen");
    QTEST(cell(model, row, ui::RoutinesModel::StepsColumn), "steps");
    QTEST(cell(model, row, ui::RoutinesModel::CoverageColumn), "coverage");
    QTEST(cell(model, row, ui::RoutinesModel::FirstKeyColumn), "firstKey");
    QTEST(cell(model, row, ui::RoutinesModel::KeysColumn), "keys");
}

void TestRoutines::modelSortRoleIsNumeric()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    const int role = ui::RoutinesModel::SortRole;
    QCOMPARE(model.data(model.index(1, ui::RoutinesModel::SeenColumn), role).toLongLong(), 4);
    QCOMPARE(model.data(model.index(3, ui::RoutinesModel::StepsColumn), role).toInt(), 4);
    QCOMPARE(model.data(model.index(0, ui::RoutinesModel::CoverageColumn), role).metaType(),
        QMetaType::fromType<double>());
    QCOMPARE(model.data(model.index(0, ui::RoutinesModel::CoverageColumn), role).toDouble(), 15.0);
    QCOMPARE(cell(model, 2, ui::RoutinesModel::FirstKeyColumn, role), QString("Next"));
    QCOMPARE(model.headerData(ui::RoutinesModel::KeysColumn, Qt::Horizontal).toString(), QString("Keys"));
}

void TestRoutines::modelFindsRowsOfRoutines_data()
{
    QTest::addColumn<int>("branch");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("row");
    QTest::newRow("first of all") << 0 << 0 << 0;
    QTest::newRow("second of a key") << 1 << 1 << 2;
    QTest::newRow("past a key's list") << 1 << 2 << -1;
    QTest::newRow("key without routines") << 3 << 0 << -1;
    QTest::newRow("no such key") << 4 << 0 << -1;
    QTest::newRow("no focus") << -1 << 0 << -1;
    QTest::newRow("negative position") << 1 << -1 << -1;
}

void TestRoutines::modelFindsRowsOfRoutines()
{
    QFETCH(int, branch);
    QFETCH(int, pattern);
    QFETCH(int, row);
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    QCOMPARE(model.rowOf(branch, pattern), row);
    if (row >= 0) {
        QCOMPARE(model.routineAt(row).mBranch, branch);
        QCOMPARE(model.routineAt(row).mPattern, pattern);
    }
}

void TestRoutines::modelResetDropsSelection()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    QItemSelectionModel selection(&model);
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(selection.hasSelection());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    fillNest(nest, {{"Open", {{{0, 1, 0}, 2}}}, {"Next", {}}});
    model.reset(&nest, 10);
    QCOMPARE(resets.count(), 1);
    QVERIFY(!selection.hasSelection());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(cell(model, 0, ui::RoutinesModel::CoverageColumn), QString("60.00%"));
}

void TestRoutines::modelWithoutNest()
{
    ui::RoutinesModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.rowOf(0, 0), -1);
    QCOMPARE(model.routineAt(0).mBranch, -1);
    domain::Nest nest;
    fillSmallNest(nest);
    // No searched events: nothing to take a share of.
    model.reset(&nest, 0);
    QCOMPARE(cell(model, 1, ui::RoutinesModel::CoverageColumn), QString("0.00%"));
    model.reset(nullptr, 0);
    QCOMPARE(model.rowCount(), 0);
}

void TestRoutines::proxyOpensSortedByCoverage()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&model);
    QCOMPARE(proxy.sortColumn(), int(ui::RoutinesModel::CoverageColumn));
    QCOMPARE(proxy.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(sourceRows(proxy), QList<int>({1, 3, 0, 2}));
    // As the domain lists them, the steps left out.
    QList<int> domainRows;
    for (const domain::Routine& routine : domain::sortedRoutines(nest))
        domainRows << model.rowOf(routine.mBranch, routine.mPattern);
    QCOMPARE(sourceRows(proxy), domainRows);
    QCOMPARE(proxy.data(proxy.index(0, ui::RoutinesModel::KeysColumn)).toString(),
        QString("Next > Replace > Next"));
    QCOMPARE(proxy.headerData(ui::RoutinesModel::SeenColumn, Qt::Horizontal).toString(), QString("Seen"));
}

void TestRoutines::proxySorts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QList<int>>("rows");
    // Ties keep the order of coverage: 1, 3, 0, 2.
    const Qt::SortOrder up = Qt::AscendingOrder;
    const Qt::SortOrder down = Qt::DescendingOrder;
    QTest::newRow("coverage, highest first")
        << int(ui::RoutinesModel::CoverageColumn) << down << QList<int>{1, 3, 0, 2};
    QTest::newRow("coverage, lowest first")
        << int(ui::RoutinesModel::CoverageColumn) << up << QList<int>{2, 0, 1, 3};
    QTest::newRow("seen, most first") << int(ui::RoutinesModel::SeenColumn) << down << QList<int>{1, 3, 0, 2};
    QTest::newRow("seen, fewest first") << int(ui::RoutinesModel::SeenColumn) << up << QList<int>{2, 3, 0, 1};
    QTest::newRow("steps, most first")
        << int(ui::RoutinesModel::StepsColumn) << down << QList<int>{3, 0, 1, 2};
    QTest::newRow("steps, fewest first")
        << int(ui::RoutinesModel::StepsColumn) << up << QList<int>{1, 2, 0, 3};
    QTest::newRow("first key, A to Z")
        << int(ui::RoutinesModel::FirstKeyColumn) << up << QList<int>{1, 2, 0, 3};
    QTest::newRow("first key, Z to A")
        << int(ui::RoutinesModel::FirstKeyColumn) << down << QList<int>{3, 0, 1, 2};
    QTest::newRow("keys, A to Z") << int(ui::RoutinesModel::KeysColumn) << up << QList<int>{2, 1, 0, 3};
    QTest::newRow("keys, Z to A") << int(ui::RoutinesModel::KeysColumn) << down << QList<int>{3, 0, 1, 2};
}

void TestRoutines::proxySorts()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&model);
    QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
    proxy.sort(column, order);
    QTEST(sourceRows(proxy), "rows");
    QCOMPARE(proxy.sortColumn(), column);
    QCOMPARE(proxy.sortOrder(), order);
    // Back to the opening order.
    proxy.sort(ui::RoutinesModel::CoverageColumn, Qt::DescendingOrder);
    QCOMPARE(sourceRows(proxy), QList<int>({1, 3, 0, 2}));
    QCOMPARE(
        layouts.count(), column == ui::RoutinesModel::CoverageColumn && order == Qt::DescendingOrder ? 0 : 2);
}

void TestRoutines::proxySortsManyRoutines_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    for (int column = 0; column < ui::RoutinesModel::ColumnCount; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const QString name = QStringLiteral("column %1, %2")
                                     .arg(column)
                                     .arg(order == Qt::AscendingOrder ? "lowest first" : "highest first");
            QTest::newRow(qPrintable(name)) << column << order;
        }
    }
}

void TestRoutines::proxySortsManyRoutines()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    const ui::RoutinesModel& model = mLargeModel;
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&mLargeModel);
    const QList<int> byCoverage = sourceRows(proxy);
    QCOMPARE(byCoverage, mLargeByCoverage);
    std::vector<int> rank(static_cast<size_t>(model.rowCount()));
    for (int i = 0; i < byCoverage.size(); ++i)
        rank[static_cast<size_t>(byCoverage[i])] = i;

    proxy.sort(column, order);
    QCOMPARE(proxy.rowCount(), model.rowCount());
    // Keys are named in the order of their indices, so steps compare as keys do.
    const auto value = [&model, column](int row) -> std::vector<qint64> {
        const domain::StepSpan steps = model.patternAt(row)->steps();
        switch (column) {
        case ui::RoutinesModel::SeenColumn:
            return {model.seenAt(row)};
        case ui::RoutinesModel::StepsColumn:
            return {model.stepsAt(row)};
        case ui::RoutinesModel::CoverageColumn:
            return {model.seenAt(row) * model.stepsAt(row)};
        case ui::RoutinesModel::FirstKeyColumn:
            return {model.routineAt(row).mBranch};
        default:
            return std::vector<qint64>(steps.begin(), steps.end());
        }
    };
    int wrong = 0;
    for (int i = 1; i < proxy.rowCount(); ++i) {
        const int a = proxy.sourceRowAt(i - 1);
        const int b = proxy.sourceRowAt(i);
        const std::vector<qint64> va = value(a);
        const std::vector<qint64> vb = value(b);
        const bool inOrder = va == vb ? rank[static_cast<size_t>(a)] < rank[static_cast<size_t>(b)]
                                      : (order == Qt::AscendingOrder ? va < vb : va > vb);
        wrong += inOrder ? 0 : 1;
    }
    QCOMPARE(wrong, 0);
}

void TestRoutines::proxySortsKeysPastThePackedSteps()
{
    // Four keys pack 21 steps into the sort key; these routines differ only
    // later, or in their length.
    std::vector<int> common(23, 1);
    common.front() = 0;
    std::vector<int> low = common, high = common, shorter = common;
    low.insert(low.end(), {2, 0});
    high.insert(high.end(), {3, 0});
    shorter.push_back(0);
    domain::Nest nest;
    fillNest(nest, {{"A", {{high, 0}, {low, 0}, {shorter, 0}}}, {"B", {}}, {"C", {}}, {"D", {}}});
    ui::RoutinesModel model;
    model.reset(&nest, 100);
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(ui::RoutinesModel::KeysColumn, Qt::AscendingOrder);
    QCOMPARE(sourceRows(proxy), QList<int>({2, 1, 0}));
    proxy.sort(ui::RoutinesModel::KeysColumn, Qt::DescendingOrder);
    QCOMPARE(sourceRows(proxy), QList<int>({0, 1, 2}));
}

void TestRoutines::proxyFilters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seenAtLeast");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("nothing kept out") << "" << 1 << QList<int>{1, 3, 0, 2};
    QTest::newRow("a key passed on the way") << "bold" << 1 << QList<int>{2};
    QTest::newRow("in any case") << "BoLd" << 1 << QList<int>{2};
    QTest::newRow("part of a key") << "pla" << 1 << QList<int>{1, 3, 0};
    QTest::newRow("only where it starts") << "pen" << 1 << QList<int>{0};
    QTest::newRow("in every key") << "e" << 1 << QList<int>{1, 3, 0, 2};
    QTest::newRow("in no key") << "zzz" << 1 << QList<int>{};
    QTest::newRow("seen twice") << "" << 2 << QList<int>{1, 3, 0};
    QTest::newRow("seen four times") << "" << 4 << QList<int>{1};
    QTest::newRow("seen more than any") << "" << 5 << QList<int>{};
    QTest::newRow("both") << "open" << 2 << QList<int>{0};
    QTest::newRow("both, none left") << "bold" << 2 << QList<int>{};
}

void TestRoutines::proxyFilters()
{
    QFETCH(QString, text);
    QFETCH(int, seenAtLeast);
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setKeyFilter(text);
    proxy.setSeenAtLeast(seenAtLeast);
    QTEST(sourceRows(proxy), "rows");
    for (int row = 0; row < model.rowCount(); ++row) {
        const int at = proxy.rowOfSource(row);
        QCOMPARE(at < 0 ? -1 : proxy.sourceRowAt(at), at < 0 ? -1 : row);
    }
    // A sort keeps the filter.
    proxy.sort(ui::RoutinesModel::KeysColumn, Qt::AscendingOrder);
    QList<int> kept = sourceRows(proxy);
    std::sort(kept.begin(), kept.end());
    QList<int> expected = *static_cast<QList<int>*>(QTest::qData("rows", qMetaTypeId<QList<int>>()));
    std::sort(expected.begin(), expected.end());
    QCOMPARE(kept, expected);
}

void TestRoutines::proxyCarriesSelection()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&model);
    QItemSelectionModel selection(&proxy);
    // Open's routine, third by coverage.
    selection.setCurrentIndex(
        proxy.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    proxy.sort(ui::RoutinesModel::KeysColumn, Qt::AscendingOrder);
    QCOMPARE(selection.currentIndex().row(), 2);
    QCOMPARE(proxy.sourceRowAt(selection.currentIndex().row()), 0);
    QVERIFY(selection.isRowSelected(2));
    proxy.sort(ui::RoutinesModel::StepsColumn, Qt::DescendingOrder);
    QCOMPARE(selection.currentIndex().row(), 1);
    QVERIFY(selection.isRowSelected(1));
    proxy.setKeyFilter("bold");
    QVERIFY(!selection.currentIndex().isValid());
    QVERIFY(!selection.hasSelection());
}

void TestRoutines::proxyFollowsReset()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    model.reset(&nest, SmallEvents);
    ui::RoutinesProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setKeyFilter("next");
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    fillNest(nest, {{"Next", {{{0, 1, 0}, 0}, {{0, 2, 0}, 5}}}, {"Open", {}}, {"Save", {}}});
    model.reset(&nest, 12);
    QCOMPARE(resets.count(), 1);
    // The filter stays.
    QCOMPARE(sourceRows(proxy), QList<int>({1, 0}));
    QCOMPARE(
        proxy.data(proxy.index(0, ui::RoutinesModel::KeysColumn)).toString(), QString("Next > Save > Next"));
    QCOMPARE(sourceRows(proxy), coverageOrder(model));
}

void TestRoutines::windowOpensSortedByCoverage()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    // Built when first shown, not at every load before.
    QCOMPARE(v.routines.proxy()->rowCount(), 0);
    QVERIFY(v.show());
    QCOMPARE(sourceRows(*v.routines.proxy()), QList<int>({1, 3, 0, 2}));
    const QHeaderView* header = v.routines.table()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), int(ui::RoutinesModel::CoverageColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(v.routines.table()->isSortingEnabled());
    QCOMPARE(v.chosenRow(), -1);
    QVERIFY(!v.routines.isModal());
    QCOMPARE(v.routines.seenAtLeastBox()->value(), 1);

    // A click on a header sorts by its column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(header->sectionViewportPosition(ui::RoutinesModel::StepsColumn) + 10, header->height() / 2));
    QCOMPARE(v.routines.proxy()->sortColumn(), int(ui::RoutinesModel::StepsColumn));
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
    v.shared.setSelection(selectionOf(3, {3, 0}));
    QVERIFY(v.show());
    QSignalSpy changes(&v.shared, &ui::Shared::onSelectionChanged);
    v.routines.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&v.routines));
    v.routines.table()->setFocus(Qt::TabFocusReason);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(v.shared.selection().mFocus, 3);
}

void TestRoutines::windowFilterScrollsToTheTop()
{
    Views v;
    fillLargeNest(v.nest, 400);
    v.load(400 * 20);
    QVERIFY(v.show());
    QTableView* table = v.routines.table();
    table->scrollToBottom();
    QVERIFY(table->verticalScrollBar()->value() > 0);
    v.routines.filterField()->setText(QStringLiteral("a"));
    QCOMPARE(table->verticalScrollBar()->value(), 0);
}

// The routines discovery found, listed above the patterns: choosing one
// selects its keys and shows its variants and occurrences; the filter
// keeps those through a key that contains its text.
void TestRoutines::windowListsFoundRoutines()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    discovery::Discovery found;
    discovery::Routine routine;
    routine.mKeys = {2, 3, 2};
    routine.mSeen = 2;
    routine.mCovered = 6;
    routine.mVariants = {discovery::Variant{{2, 3, 2}, 2}};
    routine.mOccurrences
        = {discovery::Occurrence{0, 1, 3, 5, 40}, discovery::Occurrence{0, 4, 6, 90, std::nan("")}};
    found.mRoutines = {routine};
    v.routines.setDiscovery(&found);
    QVERIFY(v.show());
    QCOMPARE(v.routines.foundProxy()->rowCount(), 1);
    QTableView* table = v.routines.foundTable();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
        table->visualRect(v.routines.foundProxy()->index(0, 0)).center());
    QCOMPARE(v.shared.selection().mFocus, 2);
    QCOMPARE(indicesOf(v.shared.selection()), QList<int>({2, 3}));
    QCOMPARE(v.shared.routinePath(), routine.mKeys);
    // Drawn over the map; gone with the next selection.
    const QImage withPath = v.picture();
    v.shared.setRoutinePath({});
    QVERIFY(v.picture() != withPath);
    v.shared.setRoutinePath(routine.mKeys);
    v.shared.setSelection(selectionOf(0, {0}));
    QVERIFY(v.shared.routinePath().empty());
    QTreeWidget* details = v.routines.details();
    QCOMPARE(details->topLevelItemCount(), 2);
    QCOMPARE(details->topLevelItem(1)->childCount(), 2);
    QCOMPARE(details->topLevelItem(1)->child(0)->text(2), QStringLiteral("40"));
    QCOMPARE(details->topLevelItem(1)->child(1)->text(2), QString());
    v.routines.filterField()->setText(v.nest.branch(3)->mKey.toUpper());
    QCOMPARE(v.routines.foundProxy()->rowCount(), 1);
    v.routines.filterField()->setText(QStringLiteral("no such key"));
    QCOMPARE(v.routines.foundProxy()->rowCount(), 0);
}

void TestRoutines::windowRowChoiceShowsTheRoutine_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("pattern");
    QTest::newRow("top row, Next's first") << 0 << 1 << 0;
    QTest::newRow("Replace's only") << 1 << 2 << 0;
    QTest::newRow("Open's only") << 2 << 0 << 0;
    QTest::newRow("Next's second") << 3 << 1 << 1;
}

void TestRoutines::windowRowChoiceShowsTheRoutine()
{
    QFETCH(int, row);
    QFETCH(int, focus);
    QFETCH(int, pattern);
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    v.shared.setSelection(selectionOf(3, {3, 0}));
    QVERIFY(v.show());
    QSignalSpy changes(&v.shared, &ui::Shared::onSelectionChanged);
    v.click(row);
    QCOMPARE(v.shared.selection().mFocus, focus);
    QCOMPARE(indicesOf(v.shared.selection()), QList<int>({focus}));
    QCOMPARE(v.shared.patternIndex(), pattern);
    QCOMPARE(v.chosenRow(), row);
    QCOMPARE(changes.count(), pattern == 0 ? 1 : 2);
    // The same row again changes nothing.
    v.click(row);
    QCOMPARE(changes.count(), pattern == 0 ? 1 : 2);
}

void TestRoutines::windowFollowsTheViews_data()
{
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("seenAtLeast");
    QTest::addColumn<int>("row");
    QTest::newRow("a disc chosen") << 1 << 0 << "" << 1 << 0;
    QTest::newRow("stepped to its second") << 1 << 1 << "" << 1 << 3;
    QTest::newRow("another disc") << 0 << 0 << "" << 1 << 2;
    QTest::newRow("under a filter") << 1 << 1 << "bold" << 1 << 0;
    QTest::newRow("filtered out by key") << 1 << 1 << "replace" << 1 << -1;
    QTest::newRow("filtered out by times seen") << 1 << 1 << "" << 2 << -1;
    QTest::newRow("no focus") << -1 << 0 << "" << 1 << -1;
    QTest::newRow("a disc without routines") << 3 << 0 << "" << 1 << -1;
    QTest::newRow("an index past its list") << 1 << 2 << "" << 1 << -1;
}

void TestRoutines::windowFollowsTheViews()
{
    QFETCH(int, focus);
    QFETCH(int, pattern);
    QFETCH(QString, filter);
    QFETCH(int, seenAtLeast);
    QFETCH(int, row);
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    QVERIFY(v.show());
    // Some other row chosen first, which the views then leave.
    v.click(1);
    QCOMPARE(v.chosenRow(), 1);
    v.routines.filterField()->setText(filter);
    v.routines.seenAtLeastBox()->setValue(seenAtLeast);

    // Two discs selected, as a sweep would: the table follows, and leaves
    // the selection as it is.
    const ui::Selection swept = selectionOf(focus, focus >= 0 ? QList<int>{focus, 2} : QList<int>{});
    v.shared.setSelection(swept);
    v.shared.setPatternIndex(pattern);
    QCOMPARE(v.chosenRow(), row);
    QCOMPARE(v.shared.selection(), swept);
    QCOMPARE(v.shared.patternIndex(), pattern);

    // Without the filter the row is there again.
    v.routines.filterField()->clear();
    v.routines.seenAtLeastBox()->setValue(1);
    const int sourceRow = v.routines.model()->rowOf(focus, pattern);
    QCOMPARE(v.chosenRow(), v.routines.proxy()->rowOfSource(sourceRow));
    QCOMPARE(v.shared.selection(), swept);
}

void TestRoutines::windowSeenAtLeastIsShared()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    QVERIFY(v.show());
    QSignalSpy changes(&v.shared, &ui::Shared::onSelectionChanged);
    v.routines.seenAtLeastBox()->setValue(3);
    QCOMPARE(v.shared.seenAtLeast(), 3);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().toULongLong(), quint64(ui::SeenAtLeastChanged));
    QCOMPARE(sourceRows(*v.routines.proxy()), QList<int>({1}));

    // Set from elsewhere (a tool), the box and the table follow.
    v.shared.setSeenAtLeast(2);
    QCOMPARE(v.routines.seenAtLeastBox()->value(), 2);
    QCOMPARE(sourceRows(*v.routines.proxy()), QList<int>({1, 3, 0}));
    v.shared.setSeenAtLeast(0);
    QCOMPARE(v.shared.seenAtLeast(), 1);
    QCOMPARE(v.routines.seenAtLeastBox()->value(), 1);
    QCOMPARE(changes.count(), 3);
}

void TestRoutines::windowFollowsEachLoad()
{
    Views v;
    fillSmallNest(v.nest);
    v.load(SmallEvents);
    QVERIFY(v.show());
    v.routines.filterField()->setText("re");
    v.click(1); // Replace's only
    QCOMPARE(v.shared.selection().mFocus, 2);

    // The new log has no routine at Replace's place: the choice goes.
    fillNest(v.nest, {{"Next", {{{0, 1, 0}, 1}}}, {"Replace", {{{1, 0, 1}, 0}}}, {"Save", {}}});
    v.load(4);
    QCOMPARE(v.routines.model()->rowCount(), 2);
    QCOMPARE(sourceRows(*v.routines.proxy()), QList<int>({0, 1}));
    QCOMPARE(v.chosenRow(), -1);
    QCOMPARE(v.routines.filterField()->text(), QString("re"));
    QCOMPARE(
        v.routines.proxy()->data(v.routines.proxy()->index(0, ui::RoutinesModel::CoverageColumn)).toString(),
        QString("100.00%"));

    // One that has it: chosen again.
    v.shared.setSelection(selectionOf(1, {1}));
    QCOMPARE(v.chosenRow(), 1);
    fillSmallNest(v.nest);
    v.routines.hide();
    v.load(SmallEvents);
    // Hidden, it waits for the next show.
    QCOMPARE(v.routines.model()->rowCount(), 2);
    QVERIFY(v.show());
    QCOMPARE(v.routines.model()->rowCount(), 4);
    QCOMPARE(v.chosenRow(), v.routines.proxy()->rowOfSource(v.routines.model()->rowOf(1, 0)));
}

void TestRoutines::exampleRowChoiceReadsAsTheArrows_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focusKey");
    QTest::addColumn<int>("arrowSteps");
    QTest::addColumn<QString>("patternLabel");
    QTest::newRow("Next > Replace > Next") << "Next > Replace > Next"
                                           << "Next" << 0 << "1/4 pattern 100%";
    QTest::newRow("Next > Bold > Next") << "Next > Bold > Next"
                                        << "Next" << 2 << "3/4 pattern 66%";
    QTest::newRow("Replace > Next > Replace") << "Replace > Next > Replace"
                                              << "Replace" << 0 << "pattern 33%";
}

void TestRoutines::exampleRowChoiceReadsAsTheArrows()
{
    QFETCH(QString, keys);
    QFETCH(QString, focusKey);
    QFETCH(int, arrowSteps);
    Views v;
    QVERIFY(v.loadExample());
    QVERIFY(v.show());
    QCOMPARE(sourceRows(*v.routines.proxy()), coverageOrder(*v.routines.model()));
    QCOMPARE(v.routines.proxy()->data(v.routines.proxy()->index(0, ui::RoutinesModel::KeysColumn)).toString(),
        QString("Next > Replace > Next"));

    // There with the arrows: the disc chosen, then the pattern bar's arrow.
    int focus = -1;
    for (int b = 0; b < v.nest.count(); ++b) {
        if (v.nest.branch(b)->mKey == focusKey)
            focus = b;
    }
    QVERIFY(focus >= 0);
    v.shared.setSelection(selectionOf(focus, {focus}));
    v.picture(); // lays the bars out
    for (int i = 0; i < arrowSteps; ++i)
        QVERIFY(clickZone(v.views.mPatternBar, ui::BarView::IdNext));
    const int pattern = v.shared.patternIndex();
    const QImage byArrows = v.picture();
    const QString leafLabel = labelOf(v.views.mLeafBar);
    const QString patternLabel = labelOf(v.views.mPatternBar);
    QTEST(patternLabel, "patternLabel");
    QCOMPARE(leafLabel, focusKey);
    QCOMPARE(v.chosenRow(), v.rowWithKeys(keys));

    // There by the table, from elsewhere.
    v.shared.setSelection(selectionOf(-1, {}));
    QCOMPARE(v.chosenRow(), -1);
    const int row = v.rowWithKeys(keys);
    QVERIFY(row >= 0);
    v.click(row);
    QCOMPARE(v.shared.selection().mFocus, focus);
    QCOMPARE(v.shared.patternIndex(), pattern);
    QCOMPARE(labelOf(v.views.mLeafBar), leafLabel);
    QCOMPARE(labelOf(v.views.mPatternBar), patternLabel);
    QCOMPARE(v.picture(), byArrows);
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
    QVERIFY(QMetaObject::invokeMethod(&win, "requestLoad", Q_ARG(QUrl, QUrl::fromLocalFile(Example))));
    QVERIFY(waitForLastFile(QUrl::fromLocalFile(Example)));
    QVERIFY(action->isEnabled());
    action->trigger();
    auto* routines = win.findChild<ui::RoutinesWindow*>();
    QVERIFY(routines);
    QVERIFY(routines->isVisible());
    QVERIFY(routines->isWindow());
    QVERIFY(!routines->isModal());
    // With the log's own searched events.
    QCOMPARE(routines->model()->rowCount(), 10);
    QCOMPARE(routines->model()->searchedEvents() > 0, true);
    action->trigger();
    QCOMPARE(win.findChildren<ui::RoutinesWindow*>().size(), 1);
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
    v.routines.resize(720, 290);
    QVERIFY(v.show());
    v.click(0);
    QCOMPARE(v.nest.branch(v.shared.selection().mFocus)->mKey, QString("Next"));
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
