/*
 * Checks the table model over discovered routines: the text and the sort value of its cells, and
 * its row count through resets. Each test hands a discovery and a nest to the model by pointer,
 * then reads cells back through the ordinary model interface. A model tester is attached before
 * the first reset, so inconsistent signals fail the test as well.
 */
#include "domain/nest.h"
#include "model/foundroutinesmodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

// The coverage is ten times the covered count, so 5 shows as 50.00%. The median is set even when
// timed is false, which lets a test see that the flag decides and not the number.
discovery::Routine routine(std::vector<int> keys, qint64 seen, qint64 covered, bool timed)
{
    discovery::Routine r;
    r.mKeys = keys;
    r.mSeen = seen;
    r.mCovered = covered;
    r.mCoverage = covered * 10.0;
    r.mRecordings = 1;
    r.mTimed = timed;
    r.mMedianMs = 1234.4;
    return r;
}

} // namespace

class TestFoundRoutinesModel : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void resetAndEmpty();
};

void TestFoundRoutinesModel::rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("sort");
    QTest::newRow("seen") << 0 << int(ui::FoundRoutinesModel::SeenColumn) << "4" << QVariant(qint64(4));
    QTest::newRow("steps") << 0 << int(ui::FoundRoutinesModel::StepsColumn) << "3" << QVariant(qint64(3));
    QTest::newRow("coverage") << 0 << int(ui::FoundRoutinesModel::CoverageColumn) << "50.00%"
                              << QVariant(50.0);
    QTest::newRow("median") << 0 << int(ui::FoundRoutinesModel::MedianColumn) << "1234" << QVariant(1234.4);
    // Row 1 is untimed: the cell is empty although a median is stored, and -1 sorts it below a
    // median of zero.
    QTest::newRow("median without times")
        << 1 << int(ui::FoundRoutinesModel::MedianColumn) << "" << QVariant(-1.0);
    // The nest has branches 0 and 1 only, so key 9 has no name and appears as its number.
    QTest::newRow("keys") << 0 << int(ui::FoundRoutinesModel::KeysColumn) << "a > b > #9"
                          << QVariant("a > b > #9");
}

void TestFoundRoutinesModel::rows()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QVariant, sort);
    domain::Nest nest;
    nest.resize(2);
    nest.branch(0)->mKey = "a";
    nest.branch(1)->mKey = "b";
    discovery::Discovery found;
    found.mRoutines = {routine({0, 1, 9}, 4, 5, true), routine({1, 0, 1}, 3, 3, false)};
    ui::FoundRoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(&found, &nest);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(row, column)).toString(), text);
    QCOMPARE(model.data(model.index(row, column), ui::FoundRoutinesModel::SortRole), sort);
}

void TestFoundRoutinesModel::resetAndEmpty()
{
    ui::FoundRoutinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    discovery::Discovery found;
    found.mRoutines = {routine({0}, 3, 3, false)};
    domain::Nest nest;
    model.reset(&found, &nest);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.routineAt(0));
    QVERIFY(!model.routineAt(1));
    // Null pointers empty the model before the nest and the discovery, declared after it, are
    // destroyed.
    model.reset(nullptr, nullptr);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestFoundRoutinesModel)
#include "tst_foundroutinesmodel.moc"
