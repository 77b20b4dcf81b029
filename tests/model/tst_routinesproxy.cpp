/*
 * Fills a model with made-up routines, lets the proxy sort and filter them, and compares the rows
 * it shows with a result worked out here by plainer means. The comparison is made in source row
 * numbers: the proxy's rows are mapped back to the model, and the expected list is built from the
 * model's routines directly. The proxy may still be filtering after a call returns, so the tests
 * wait for it, or finish it by hand, before they compare. The one exception is a model without
 * routines, where nothing may be left running.
 */
#include "discovery/routine.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "model/foundroutinesmodel.h"
#include "model/routinesproxy.h"
#include "support/loadrelay.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

// An upper limit that is spent only when the filter never finishes; a normal wait ends with the
// signal.
const int WaitMs = 120000;

// Five keys named e to a; routines whose keys spell their number in base 5
// after a first key, most covered first, with ties in every other column.
void fill(int count, domain::Nest& nest, discovery::Discovery& found)
{
    nest.clear();
    nest.resize(5);
    // Slot 0 is e and slot 4 is a, so the order of the slots is the reverse of the order of the
    // texts. A proxy that sorted keys by slot number would give a wrong order here.
    for (int b = 0; b < 5; ++b)
        nest.branch(b)->mKey = QString(QChar('e' - b));
    found.mRoutines.clear();
    // A fixed start value makes every run produce the same routines, so a failing row can be
    // repeated.
    quint64 state = 7;
    const auto next = [&state](int bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 31 bits, so the remainder is never negative and lies in 0 to bound - 1.
        return static_cast<int>((state >> 33) % static_cast<quint64>(bound));
    };
    for (int n = 0; n < count; ++n) {
        discovery::Routine routine;
        routine.mKeys.push_back(next(5));
        // The digits go in lowest first: n = 7 adds 2, then 1. For n = 0 the loop adds nothing and
        // the first key stands alone.
        for (int rest = n; rest > 0; rest /= 5)
            routine.mKeys.push_back(rest % 5);
        // Up to seven more 2s vary the lengths and can make two routines equal in their keys: n =
        // 0 with one extra 2 and n = 2 with none are the same if their first keys match.
        for (int i = next(8); i > 0; --i)
            routine.mKeys.push_back(2);
        routine.mSeen = 3 + next(4);
        routine.mCovered = count - n;
        routine.mRecordings = 1 + next(3);
        routine.mTimed = next(3) != 0;
        // Drawn for untimed routines too, so a sort that forgot to look at mTimed would be caught.
        routine.mMedianMs = next(100) * 10.5;
        found.mRoutines.push_back(routine);
    }
}

// The source rows in the order the proxy shows them, which makes a sorted or filtered result
// comparable with a plain list of numbers.
std::vector<int> shownRows(const ui::RoutinesProxy& proxy)
{
    std::vector<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row)
        rows.push_back(proxy.mapToSource(proxy.index(row, 0)).row());
    return rows;
}

// What the proxy must give: a stable sort of the rows by the column's sort
// role, the key texts joined for the keys.
std::vector<int> expectedOrder(const ui::FoundRoutinesModel& model, int column, Qt::SortOrder order)
{
    std::vector<int> rows(static_cast<size_t>(model.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    // The keys in the order of their texts, which is not the slots' order.
    std::vector<int> bySlot(static_cast<size_t>(model.keyCount()));
    std::iota(bySlot.begin(), bySlot.end(), 0);
    std::sort(bySlot.begin(), bySlot.end(), [&](int a, int b) { return model.keyOf(a) < model.keyOf(b); });
    // Turns a slot into the place of its text: with the keys from fill(), slot 4 (a) gets 0 and
    // slot 0 (e) gets 4. Comparing lists of these ranks then orders routines as their texts would,
    // and a list that is the start of another comes first.
    std::vector<int> textRank(bySlot.size());
    for (size_t i = 0; i < bySlot.size(); ++i)
        textRank[static_cast<size_t>(bySlot[i])] = static_cast<int>(i);
    // Both parts of the tuple are compared in turn, so a column uses one and leaves the other the
    // same for every row: numbers leave the list empty, keys leave the number at 0.
    const auto keyOf = [&](int row) {
        const discovery::Routine& routine = *model.routineAt(row);
        switch (column) {
        case ui::FoundRoutinesModel::SeenColumn:
            return std::make_tuple(double(routine.mSeen), std::vector<int>());
        case ui::FoundRoutinesModel::StepsColumn:
            return std::make_tuple(double(routine.mKeys.size()), std::vector<int>());
        case ui::FoundRoutinesModel::RecordingsColumn:
            return std::make_tuple(double(routine.mRecordings), std::vector<int>());
        case ui::FoundRoutinesModel::MedianColumn:
            // The medians made here are 0 or more, so -1 puts the untimed routines before the
            // timed ones going up and after them going down.
            return std::make_tuple(routine.mTimed ? routine.mMedianMs : -1.0, std::vector<int>());
        case ui::FoundRoutinesModel::KeysColumn: {
            std::vector<int> keys;
            for (const int slot : routine.mKeys)
                keys.push_back(textRank[static_cast<size_t>(slot)]);
            return std::make_tuple(0.0, keys);
        }
        // Covered and coverage both end here, so the two columns are expected to give the same
        // order.
        default:
            return std::make_tuple(double(routine.mCovered), std::vector<int>());
        }
    };
    // Built while rows still counts 0, 1, 2 and so on, so keys[r] belongs to source row r even
    // after the sort has moved rows about.
    std::vector<std::tuple<double, std::vector<int>>> keys;
    for (const int row : rows)
        keys.push_back(keyOf(row));
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const auto& ka = keys[static_cast<size_t>(a)];
        const auto& kb = keys[static_cast<size_t>(b)];
        // Going down swaps the operands instead of reversing the result, so ties keep their source
        // order both ways: rows 3 and 8 with equal values stay 3, 8.
        return order == Qt::AscendingOrder ? ka < kb : kb < ka;
    });
    return rows;
}

// Returns at once when no filter runs, since a spy made after the last filterFinished would wait
// for a signal that has already gone by.
bool waitForFilter(ui::RoutinesProxy& proxy)
{
    if (!proxy.isFiltering())
        return true;
    QSignalSpy finished(&proxy, &ui::RoutinesProxy::filterFinished);
    return waitForCount(finished, 1, WaitMs);
}

} // namespace

class TestRoutinesProxy : public QObject
{
    Q_OBJECT

private slots:
    void sorts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        const std::vector<std::pair<const char*, int>> columns{{"seen", ui::FoundRoutinesModel::SeenColumn},
            {"steps", ui::FoundRoutinesModel::StepsColumn},
            {"covered", ui::FoundRoutinesModel::CoveredColumn},
            {"coverage", ui::FoundRoutinesModel::CoverageColumn},
            {"recordings", ui::FoundRoutinesModel::RecordingsColumn},
            {"median", ui::FoundRoutinesModel::MedianColumn}, {"keys", ui::FoundRoutinesModel::KeysColumn}};
        for (const auto& [name, column] : columns) {
            QTest::newRow(qPrintable(QStringLiteral("%1, up").arg(name)))
                << 300 << column << int(Qt::AscendingOrder);
            QTest::newRow(qPrintable(QStringLiteral("%1, down").arg(name)))
                << 300 << column << int(Qt::DescendingOrder);
        }
        // Enough rows for the pool.
        QTest::newRow("keys, many") << 70000 << int(ui::FoundRoutinesModel::KeysColumn)
                                    << int(Qt::AscendingOrder);
        QTest::newRow("seen, many") << 70000 << int(ui::FoundRoutinesModel::SeenColumn)
                                    << int(Qt::DescendingOrder);
    }

    void sorts()
    {
        QFETCH(int, count);
        QFETCH(int, column);
        QFETCH(int, order);
        // The model is given the addresses of these two, so they are declared before it and the
        // proxy and outlive both.
        domain::Nest nest;
        discovery::Discovery found;
        fill(count, nest, found);
        ui::FoundRoutinesModel model;
        ui::RoutinesProxy proxy;
        proxy.setSourceModel(&model);
        // The tester reads every row at each change: the many rows go without.
        std::unique_ptr<QAbstractItemModelTester> tester;
        if (count < 10000)
            tester = std::make_unique<QAbstractItemModelTester>(
                &proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reset(&found, &nest);
        // Both the reset and the sort are followed by a wait, so the sort starts from a settled
        // proxy and the comparison sees its final order.
        QVERIFY(waitForFilter(proxy));
        proxy.sort(column, Qt::SortOrder(order));
        QVERIFY(waitForFilter(proxy));
        QCOMPARE(shownRows(proxy), expectedOrder(model, column, Qt::SortOrder(order)));
    }

    // The filter passes over the rows a slice at a time, showing those
    // that pass as it goes, and ends with all of them.
    void filterShowsPartialResults()
    {
        domain::Nest nest;
        discovery::Discovery found;
        fill(20000, nest, found);
        ui::FoundRoutinesModel model;
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reset(&found, &nest);
        ui::RoutinesProxy proxy;
        proxy.setSourceModel(&model);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(waitForFilter(proxy));
        QCOMPARE(proxy.rowCount(), 20000);

        QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
        // The key with slot 4 is a lower-case a, so the capital also checks that the match ignores
        // case. The second filter is set without a wait in between, and the result must obey both.
        proxy.setKeyFilter(QStringLiteral("A"));
        proxy.setSeenAtLeast(5);
        QVERIFY(waitForFilter(proxy));
        std::vector<int> expected;
        for (int row = 0; row < model.rowCount(); ++row) {
            const discovery::Routine& routine = *model.routineAt(row);
            // mSeen runs from 3 to 6 in these routines, so the limit of 5 keeps some and drops
            // others.
            if (routine.mSeen >= 5 && std::count(routine.mKeys.begin(), routine.mKeys.end(), 4) > 0)
                expected.push_back(row);
        }
        // No sort was asked for, so the rows that pass must stand in source order.
        QCOMPARE(shownRows(proxy), expected);
        QVERIFY(inserted.count() >= 1);
        // The last row that passes must be found at the last proxy row, and a source row of -1
        // must give -1.
        QCOMPARE(proxy.rowOfSource(expected.back()), int(expected.size()) - 1);
        QCOMPARE(proxy.rowOfSource(-1), -1);

        proxy.setKeyFilter(QStringLiteral("no such key"));
        // Finishes the filter within the call: right after it, without a wait, the proxy must be
        // idle and already empty.
        proxy.finishFilter();
        QVERIFY(!proxy.isFiltering());
        QCOMPARE(proxy.rowCount(), 0);
        proxy.setKeyFilter(QString());
        // Every routine has mSeen of at least 3, so with an empty key text this limit lets all
        // 20000 through again.
        proxy.setSeenAtLeast(1);
        QVERIFY(waitForFilter(proxy));
        QCOMPARE(proxy.rowCount(), 20000);
    }

    // A model reset with null pointers counts as empty. Sorting and filtering it must be harmless,
    // and the row count is right without a wait.
    void withoutRoutines()
    {
        ui::FoundRoutinesModel model;
        ui::RoutinesProxy proxy;
        proxy.setSourceModel(&model);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reset(nullptr, nullptr);
        QCOMPARE(proxy.rowCount(), 0);
        QVERIFY(!proxy.isFiltering());
        proxy.sort(ui::FoundRoutinesModel::KeysColumn, Qt::AscendingOrder);
        proxy.setKeyFilter(QStringLiteral("x"));
        QCOMPARE(proxy.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRoutinesProxy)
#include "tst_routinesproxy.moc"
