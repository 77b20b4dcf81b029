/*
 * Checks the cycle search on small recordings written as text. Recording turns names into a nest
 * of branches and a sequence of branch indices; the builder takes both in init, and run or single
 * scans then leave spans on its steps and patterns on the branches. Tests compare the patterns,
 * printed by found(), with an expected string, or read the builder's spans and last scanned
 * distance. init comes before a run, scan or isCycle, and distances go from short to long, because
 * a longer cycle is judged by the spans that shorter ones left.
 */
#include "domain/blackboard.h"
#include "domain/cyclebuilderiterative.h"
#include "domain/gesture.h"
#include "domain/nest.h"

#include <QHash>
#include <QStringList>
#include <QTest>

#include <atomic>

using namespace domain;

namespace {

// A recording written as space-separated names, one branch per distinct
// name in order of first appearance. Names listed in `menus` are menu keys.
struct Recording
{
    Nest nest;
    RecycleArray<int> sequence;
    QStringList names;

    Recording(const QString& text, const QStringList& menus = {})
    {
        QHash<QString, int> index;
        const QStringList tokens = text.split(' ', Qt::SkipEmptyParts);
        for (const QString& t : tokens) {
            // names.size() is read before the name is appended, so a name's branch number, its
            // value in index and its place in names agree: "A B A" gives A = 0, B = 1 and the
            // sequence 0, 1, 0.
            if (!index.contains(t)) {
                index.insert(t, names.size());
                Branch b;
                b.mKey = t;
                b.mGesture = menus.contains(t) ? GestureMenu : GestureDown;
                nest.setBranch(names.size(), b);
                names << t;
            }
            sequence.add(index.value(t));
        }
    }

    // "A: A B A*1, A B A B A*0; B: B A B*0" for every branch with patterns.
    QString found() const
    {
        QStringList branches;
        for (int i = 0; i < nest.count(); ++i) {
            const Branch* b = nest.branch(i);
            if (!b->hasPatterns())
                continue;
            QStringList patterns;
            for (int p = 0; p < b->patternCount(); ++p) {
                QStringList steps;
                const Pattern* pattern = b->pattern(p);
                for (const int step : pattern->steps())
                    steps << names.value(step, "?");
                // mCount is 0 for a pattern seen once and grows with each further sighting, so A B
                // A*1 stands for two sightings.
                patterns << steps.join(' ') + '*' + QString::number(pattern->mCount);
            }
            branches << b->mKey + ": " + patterns.join(", ");
        }
        return branches.join("; ");
    }
};

// name f1 ... f<gap> name: a cycle of distance gap + 1 with names no one else uses.
QString loop(const QString& name, int gap, const QString& filler)
{
    // A gap of 4 gives A a1 a2 a3 a4 A, six steps with the name at 0 and 5.
    QStringList parts{name};
    for (int i = 1; i <= gap; ++i)
        parts << filler + QString::number(i);
    parts << name;
    return parts.join(' ');
}

// Fills text up to length steps with z0, z1 and so on, each used once, so the filler moves the
// distance limit without adding cycles. Text that is already long enough keeps its steps.
QString pad(const QString& text, int length)
{
    QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; parts.size() < length; ++i)
        parts << "z" + QString::number(i);
    return parts.join(' ');
}

} // namespace

class TestCycleBuilder : public QObject
{
    Q_OBJECT

private slots:
    void search_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QStringList>("menus");
        QTest::addColumn<int>("budget");
        QTest::addColumn<QString>("found");
        const int full = CycleBuilderIterative::BudgetMs;

        QTest::newRow("empty") << "" << QStringList() << full << "";
        QTest::newRow("one step") << "A" << QStringList() << full << "";
        QTest::newRow("two steps") << "A B" << QStringList() << full << "";
        QTest::newRow("A B A") << "A B A" << QStringList() << full << "A: A B A*0";
        QTest::newRow("A A A repeats immediately") << "A A A" << QStringList() << full << "";
        // Distance 2 finds A B A at 0 and 2 and B A B at 1; distance 4 then takes all five steps,
        // since the A at 2 has a span of 2 that lands on the end.
        QTest::newRow("A B A B A") << "A B A B A" << QStringList() << full
                                   << "A: A B A*1, A B A B A*0; B: B A B*0";
        QTest::newRow("A B A X A") << "A B A X A" << QStringList() << full
                                   << "A: A B A*0, A X A*0, A B A X A*0";
        QTest::newRow("A B Y A, distance 3") << "A B Y A" << QStringList() << full << "A: A B Y A*0";
        QTest::newRow("menu branch gets no pattern") << "A B A" << QStringList{"A"} << full << "";
        QTest::newRow("menu branch, others still found")
            << "A B A B" << QStringList{"A"} << full << "B: B A B*0";
        // At distance 3 the pairs 0 and 3, then 2 and 5, are both A, but each has another A just
        // inside one of its ends.
        QTest::newRow("no immediate repetition at either end")
            << "A B A A B A" << QStringList() << full << "A: A B A*1";
        // Step 0 has a span of 2 after the first scan, so the scan at distance 3 goes from 0
        // straight to 2 and finds A C D A there.
        QTest::newRow("a found cycle is jumped over as a start")
            << "A B A C D A" << QStringList() << full << "A: A B A*0, A C D A*0";
        QTest::newRow("rotations on three branches")
            << "A B C A B C A" << QStringList() << full << "A: A B C A*1; B: B C A B*0; C: C A B C*0";
        QTest::newRow("short recording stops at distance 4") << "A B C D E A" << QStringList() << full << "";
        QTest::newRow("distance 4 is the longest under 40 steps")
            << "A B C D A" << QStringList() << full << "A: A B C D A*0";

        // The distance limit: 5 below 40 steps, n / 8 from 40 on.
        QTest::newRow("39 steps: distance 5 not scanned")
            << pad(loop("A", 4, "a"), 39) << QStringList() << full << "";
        QTest::newRow("40 steps: limit 5 still") << pad(loop("A", 4, "a"), 40) << QStringList() << full << "";
        // 48 / 8 is 6 and the limit itself is not scanned, so 5 is the last distance.
        QTest::newRow("48 steps: distance 5 scanned")
            << pad(loop("A", 4, "a"), 48) << QStringList() << full << "A: " + loop("A", 4, "a") + "*0";
        QTest::newRow("80 steps: distance 9 scanned, 10 not")
            << pad(loop("A", 8, "a") + " " + loop("B", 9, "b"), 80) << QStringList() << full
            << "A: " + loop("A", 8, "a") + "*0";

        // A scan that has started is finished; the clock is read only after it.
        QTest::newRow("budget spent after the first scan")
            << "A B A C D E C" << QStringList() << -1 << "A: A B A*0";
        QTest::newRow("same with the full budget")
            << "A B A C D E C" << QStringList() << full << "A: A B A*0; C: C D E C*0";
    }
    void search()
    {
        QFETCH(QString, sequence);
        QFETCH(QStringList, menus);
        QFETCH(int, budget);
        QFETCH(QString, found);
        Recording recording(sequence, menus);
        CycleBuilderIterative builder(budget);
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QCOMPARE(recording.found(), found);
        QCOMPARE(recording.nest.count(), recording.names.size());
        // Only a search that left distances unscanned for its time says so.
        QCOMPARE(builder.budgetSpent(),
            QByteArray(QTest::currentDataTag()) == "budget spent after the first scan");
    }

    // No distance wider than the widest return of a key can hold a cycle:
    // the search ends there instead of scanning to its budget.
    void searchEndsAtTheWidestReturn_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<int>("reached");
        QTest::addColumn<QString>("found");
        QTest::newRow("no key comes back") << pad("", 400) << 0 << "";
        // The limit for 400 steps is 50, but the only return is 30 wide, so the search ends at 30
        // rather than at 49.
        QTest::newRow("one key back after 30")
            << pad(loop("A", 29, "f"), 400) << 30 << "A: " + loop("A", 29, "f") + "*0";
        // Here the return is 399 wide, past the limit, so the limit decides: 400 / 8 is 50 and 49
        // is the last distance scanned.
        QTest::newRow("a key back at the far end") << loop("A", 398, "f") << 400 / 8 - 1 << "";
    }
    void searchEndsAtTheWidestReturn()
    {
        QFETCH(QString, sequence);
        QFETCH(int, reached);
        QFETCH(QString, found);
        Recording recording(sequence);
        CycleBuilderIterative builder(60 * 60 * 1000);
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QCOMPARE(builder.mReached, reached);
        QCOMPARE(recording.found(), found);
    }

    // One key between new ones: past the first scans the road along the
    // spans is shorter than a scan's own checks count, and a recording is
    // scanned at every distance up to its widest return.
    void cancelIsSeenBetweenScans()
    {
        QStringList events;
        for (int i = 0; i < 500; ++i)
            events << "A"
                   << "k" + QString::number(i);
        Recording recording(events.join(' '));
        CycleBuilderIterative builder(60 * 60 * 1000);
        // Set before run, so the search has to give up before its first scan; mReached at 0 shows
        // that it did.
        const std::atomic<bool> cancel{true};
        builder.setCancel(&cancel);
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QCOMPARE(builder.mReached, 0);
        QVERIFY(!builder.budgetSpent());
        const std::atomic<bool> going{false};
        builder.setCancel(&going);
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QCOMPARE(builder.mReached, 1000 / 8 - 1);
    }

    // Follows one candidate by hand: an A inside it is allowed only when that A starts a known
    // shorter cycle, so the answer for 0 to 5 depends on which scans have run.
    void innerRepetitionNeedsAShorterCycle()
    {
        Recording recording("A B A C D A");
        CycleBuilderIterative builder;
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        QVERIFY(!builder.isCycle(0, 5));
        builder.scan(2);
        QCOMPARE(builder.mSteps[0].mSpan, 2);
        QVERIFY(!builder.isCycle(0, 5)); // the A at 2 starts no cycle yet
        builder.scan(3);
        QCOMPARE(builder.mSteps[2].mSpan, 3);
        // The span of 3 carries the walk from the A at 2 to the A at 5, so the candidate holds.
        QVERIFY(builder.isCycle(0, 5));
        QVERIFY(!builder.isCycle(0, 4));
    }

    void blackboardRunsTheSearch()
    {
        Recording recording("A B A B A");
        Blackboard board;
        Analysis* analysis = &board;
        analysis->analyse(&recording.nest, recording.sequence);
        QCOMPARE(recording.found(), QString("A: A B A*1, A B A B A*0; B: B A B*0"));
    }

    // A long recording whose keys never come back is left unsearched; one
    // whose last keys do is searched as any other.
    void blackboardOnALongRecording_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("found");
        QTest::newRow("no key comes back") << ""
                                           << "";
        // The two keys already end the long run, so the tail makes five alternating steps: k69998
        // at three places, k69999 at two.
        QTest::newRow("the last keys come back")
            << "k69998 k69999 k69998"
            << "k69998: k69998 k69999 k69998*1, k69998 k69999 k69998 k69999 k69998*0; "
               "k69999: k69999 k69998 k69999*0";
    }
    void blackboardOnALongRecording()
    {
        QFETCH(QString, tail);
        QFETCH(QString, found);
        QStringList keys;
        for (int i = 0; i < 70000; ++i)
            keys << QStringLiteral("k%1").arg(i);
        Recording recording(keys.join(' ') + ' ' + tail);
        Blackboard board;
        board.analyse(&recording.nest, recording.sequence);
        QCOMPARE(recording.found(), found);
        QVERIFY(!board.budgetSpent());
    }

    void baseAnalysisDoesNothing()
    {
        Recording recording("A B A");
        Analysis analysis;
        analysis.analyse(&recording.nest, recording.sequence);
        QCOMPARE(recording.found(), QString());
    }

    // A menu branch files no pattern, yet its cycle still sets the span, which later scans use to
    // choose their starts and to judge longer cycles.
    void menuCycleStillSetsTheSpan()
    {
        Recording recording("A B A", {"A"});
        CycleBuilderIterative builder;
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QCOMPARE(builder.mSteps.count(), 3);
        QCOMPARE(builder.mSteps[0].mSpan, 2);
        QCOMPARE(builder.mSteps[1].mSpan, 1);
        QVERIFY(!recording.nest.branch(0)->hasPatterns());
    }

    // In 0 7 0 7 both indices form a cycle at distance 2. Only branch 0 exists to take a pattern;
    // the cycle of 7 sets the span of step 1 and must not make the nest grow.
    void indexOutsideTheNestIsNotRecorded()
    {
        // The sequence may name indices the nest does not hold.
        Nest nest;
        Branch b;
        b.mKey = "A";
        b.mGesture = GestureDown;
        nest.setBranch(0, b);
        RecycleArray<int> sequence;
        for (int v : {0, 7, 0, 7})
            sequence.add(v);
        CycleBuilderIterative builder;
        QVERIFY(builder.init(&nest, sequence));
        builder.run();
        QCOMPARE(nest.count(), 1);
        QCOMPARE(nest.branch(0)->patternCount(), 1);
        QCOMPARE(builder.mSteps[1].mSpan, 2);
    }

    // A builder can take one recording after another. The first leaves eight steps, some with
    // spans above 1; init for the second must leave three, all back at 1, or old spans would skip
    // starts.
    void initReplacesTheSteps()
    {
        CycleBuilderIterative builder;
        Recording first("A B A B A C D E");
        QVERIFY(builder.init(&first.nest, first.sequence));
        builder.run();
        Recording second("A B A");
        QVERIFY(builder.init(&second.nest, second.sequence));
        QCOMPARE(builder.mSteps.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(builder.mSteps[i].mSpan, 1);
        builder.run();
        QCOMPARE(second.found(), QString("A: A B A*0"));
        QCOMPARE(first.found(), QString("A: A B A*1, A B A B A*0; B: B A B*0"));
    }

    // init resets the spans but not the patterns in the nest, so the same A B A is found again and
    // its count goes from 0 to 1.
    void searchingTwiceCountsOncePerSighting()
    {
        // A branch that already holds the pattern counts each sighting.
        Recording recording("A B A");
        CycleBuilderIterative builder;
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QVERIFY(builder.init(&recording.nest, recording.sequence));
        builder.run();
        QCOMPARE(recording.found(), QString("A: A B A*1"));
    }
};

QTEST_GUILESS_MAIN(TestCycleBuilder)
#include "tst_cyclebuilder.moc"
