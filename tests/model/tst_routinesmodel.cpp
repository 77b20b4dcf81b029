/*
 * Checks a table model that shows the routines of a nest, one per row, branch after branch and in
 * pattern order within a branch. Each test fills a nest, hands its address and the number of
 * searched events to reset(), and then reads cells, sort values or row lookups back. The expected
 * rows and lookups all rest on the same small nest, so a change to that nest has to be followed in
 * both tables. QAbstractItemModelTester watches the model alongside and turns a breach of the item
 * model rules into a test failure.
 */
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "domain/routines.h"
#include "model/routinesmodel.h"
#include "support/patternnest.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <utility>
#include <vector>

namespace {

// Goes through data() as a view would and turns the value into text, so numeric columns can be
// compared with strings too.
QString cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

} // namespace

// The cycle patterns as rows, which the counts line of the window counts.
class TestRoutinesModel : public QObject
{
    Q_OBJECT

private slots:
    void modelRows_data();
    void modelRows();
    void modelSortRoleIsNumeric();
    void modelFindsRowsOfRoutines_data();
    void modelFindsRowsOfRoutines();
    void modelResetDropsSelection();
    void modelWithoutNest();
};

void TestRoutinesModel::modelRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("coverage");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("keys");
    // Steps count the moves between keys, one less than the keys listed. Coverage is seen times
    // steps as a share of the searched events: 2 * 3 = 6 gives 15% here and 4 * 2 = 8 gives 20% in
    // the next row, which both fit 40 events.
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
    // A key may come back inside a routine; its repeats are listed and counted as steps like the
    // others.
    QTest::newRow("Replace's only") << 3 << "2"
                                    << "4"
                                    << "20.00%"
                                    << "Replace"
                                    << "Replace > Next > Replace > Next > Replace";
}

void TestRoutinesModel::modelRows()
{
    QFETCH(int, row);
    // The nest is declared before the model, so it is destroyed after it, and the pointer given to
    // reset() stays valid for the model's whole life.
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(&nest, SmallEvents);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 5);
    QTEST(cell(model, row, ui::RoutinesModel::SeenColumn), "seen");
    QTEST(cell(model, row, ui::RoutinesModel::StepsColumn), "steps");
    QTEST(cell(model, row, ui::RoutinesModel::CoverageColumn), "coverage");
    QTEST(cell(model, row, ui::RoutinesModel::FirstKeyColumn), "firstKey");
    QTEST(cell(model, row, ui::RoutinesModel::KeysColumn), "keys");
}

// Sorting needs the bare numbers: as text, "5.00%" would sort above "20.00%". Coverage comes as a
// double in percent, 15.0 and not 0.15, while a text column gives its text under this role as
// well.
void TestRoutinesModel::modelSortRoleIsNumeric()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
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

void TestRoutinesModel::modelFindsRowsOfRoutines_data()
{
    QTest::addColumn<int>("branch");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("row");
    QTest::newRow("first of all") << 0 << 0 << 0;
    // The one routine of branch 0 comes first, so position 1 in branch 1 is row 1 + 1 = 2.
    QTest::newRow("second of a key") << 1 << 1 << 2;
    // Branch 1 has two routines. Simply adding the position would give 1 + 2 = 3, the row of
    // Replace's routine, so the position must be checked against the branch's own list.
    QTest::newRow("past a key's list") << 1 << 2 << -1;
    QTest::newRow("key without routines") << 3 << 0 << -1;
    QTest::newRow("no such key") << 4 << 0 << -1;
    QTest::newRow("no focus") << -1 << 0 << -1;
    // Unchecked, this would land on row 0, which belongs to branch 0.
    QTest::newRow("negative position") << 1 << -1 << -1;
}

void TestRoutinesModel::modelFindsRowsOfRoutines()
{
    QFETCH(int, branch);
    QFETCH(int, pattern);
    QFETCH(int, row);
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(&nest, SmallEvents);
    QCOMPARE(model.rowOf(branch, pattern), row);
    // Where a row exists, routineAt() has to lead back to the same branch and position, so the two
    // lookups stay inverse to each other.
    if (row >= 0) {
        QCOMPARE(model.routineAt(row).mBranch, branch);
        QCOMPARE(model.routineAt(row).mPattern, pattern);
    }
}

void TestRoutinesModel::modelResetDropsSelection()
{
    domain::Nest nest;
    fillSmallNest(nest);
    ui::RoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(&nest, SmallEvents);
    QItemSelectionModel selection(&model);
    // Row 3 is selected because the smaller nest that follows has no such row; a selection that
    // survived would point past the end.
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(selection.hasSelection());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The nest the model was given is refilled in place, so reset() has to follow before the model
    // is read again.
    fillNest(nest, {{"Open", {{{0, 1, 0}, 2}}}, {"Next", {}}});
    model.reset(&nest, 10);
    QCOMPARE(resets.count(), 1);
    QVERIFY(!selection.hasSelection());
    QCOMPARE(model.rowCount(), 1);
    // Seen 2 times with 3 steps makes 6 of 10 events.
    QCOMPARE(cell(model, 0, ui::RoutinesModel::CoverageColumn), QString("60.00%"));
}

void TestRoutinesModel::modelWithoutNest()
{
    ui::RoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.rowOf(0, 0), -1);
    // A row that does not exist gives a routine with branch -1, which callers can test for.
    QCOMPARE(model.routineAt(0).mBranch, -1);
    domain::Nest nest;
    fillSmallNest(nest);
    // No searched events: nothing to take a share of.
    model.reset(&nest, 0);
    // Row 1 would be 8 events out of 0; the model has to give a plain zero instead of dividing.
    QCOMPARE(cell(model, 1, ui::RoutinesModel::CoverageColumn), QString("0.00%"));
    // A null nest is allowed and empties a model that had rows.
    model.reset(nullptr, 0);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestRoutinesModel)
#include "tst_routinesmodel.moc"
