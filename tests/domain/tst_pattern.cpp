#include "domain/pattern.h"
#include "domain/patternlist.h"

#include <QStringList>
#include <QTest>

using domain::Pattern;
using domain::PatternList;

using Steps = QList<int>;
// A list as rows of steps and counts, e.g. {{0, 1, 0}, 4}.
using Entry = QPair<Steps, int>;
using Entries = QList<Entry>;

Q_DECLARE_METATYPE(Entries)

namespace {

void setSteps(Pattern& p, const Steps& steps, int count = 0)
{
    p.reset();
    for (int s : steps)
        QVERIFY(p.mSteps.add(s));
    p.mCount = count;
}

Steps stepsOf(const Pattern& p)
{
    Steps out;
    for (int i = 0; i < p.mSteps.count(); ++i)
        out << p.mSteps[i];
    return out;
}

void fill(PatternList& list, const Entries& entries)
{
    list.clear();
    for (const Entry& e : entries)
        setSteps(*list.append(), e.first, e.second);
}

Entries entriesOf(const PatternList& list)
{
    Entries out;
    for (auto* node = list.firstNode(); node; node = node->next)
        out << Entry(stepsOf(*node->item), node->item->mCount);
    return out;
}

QStringList gMessages;

void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        gMessages << message;
}

} // namespace

class TestPattern : public QObject
{
    Q_OBJECT

private slots:
    void sameSteps_data()
    {
        QTest::addColumn<Steps>("a");
        QTest::addColumn<Steps>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << Steps{0, 1, 0} << Steps{0, 1, 0} << true;
        QTest::newRow("prefix is not equal") << Steps{0, 1, 0} << Steps{0, 1, 0, 1, 0} << false;
        QTest::newRow("same length, other step") << Steps{0, 1, 0} << Steps{0, 2, 0} << false;
        QTest::newRow("both empty") << Steps{} << Steps{} << true;
        QTest::newRow("empty against steps") << Steps{} << Steps{0} << false;
    }
    void sameSteps()
    {
        QFETCH(Steps, a);
        QFETCH(Steps, b);
        QFETCH(bool, same);
        Pattern pa, pb;
        setSteps(pa, a, 7);
        setSteps(pb, b, 0);
        QCOMPARE(pa.sameSteps(pb), same);
        QCOMPARE(pb.sameSteps(pa), same);
    }

    void sameStepsIgnoresStaleStorage()
    {
        // A pattern that shrank keeps old entries beyond its length.
        Pattern a, b;
        setSteps(a, {0, 1, 0, 7, 7});
        setSteps(a, {0, 1, 0});
        setSteps(b, {0, 1, 0});
        QVERIFY(a.sameSteps(b));
    }

    void mergeAddsOneWhateverTheOtherCount()
    {
        Pattern a, b;
        setSteps(a, {0, 1, 0}, 2);
        setSteps(b, {0, 1, 0}, 40);
        a.merge(b);
        QCOMPARE(a.mCount, 3);
    }

    void assignCopiesStepsAndCount()
    {
        Pattern a, b;
        setSteps(a, {4, 4, 4, 4, 4, 4}, 1);
        setSteps(b, {0, 2, 0}, 5);
        a.assign(b);
        QCOMPARE(stepsOf(a), (Steps{0, 2, 0}));
        QCOMPARE(a.mCount, 5);
        a.assign(a);
        QCOMPARE(stepsOf(a), (Steps{0, 2, 0}));
        QCOMPARE(a.mCount, 5);
    }

    void resetEmpties()
    {
        Pattern a;
        setSteps(a, {0, 1, 0}, 3);
        a.reset();
        QCOMPARE(a.mSteps.count(), 0);
        QCOMPARE(a.mCount, 0);
    }

    void collect_data()
    {
        QTest::addColumn<Entries>("before");
        QTest::addColumn<Entries>("found");
        QTest::addColumn<Entries>("after");
        QTest::newRow("into empty list, count 0")
            << Entries{} << Entries{{{0, 1, 0}, 0}} << Entries{{{0, 1, 0}, 0}};
        QTest::newRow("equal twice counts once more")
            << Entries{} << Entries{{{0, 1, 0}, 0}, {{0, 1, 0}, 0}} << Entries{{{0, 1, 0}, 1}};
        QTest::newRow("two different in order found") << Entries{} << Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 0}}
                                                      << Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 0}};
        QTest::newRow("new pattern keeps its count")
            << Entries{{{0, 1, 0}, 2}} << Entries{{{0, 2, 0}, 6}} << Entries{{{0, 1, 0}, 2}, {{0, 2, 0}, 6}};
        QTest::newRow("equal further down the list")
            << Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 3}} << Entries{{{0, 2, 0}, 9}}
            << Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 4}};
        QTest::newRow("longer pattern is a new entry")
            << Entries{{{0, 1, 0}, 0}} << Entries{{{0, 1, 0, 1, 0}, 0}}
            << Entries{{{0, 1, 0}, 0}, {{0, 1, 0, 1, 0}, 0}};
    }
    void collect()
    {
        QFETCH(Entries, before);
        QFETCH(Entries, found);
        QFETCH(Entries, after);
        PatternList list;
        fill(list, before);
        Pattern scratch;
        for (const Entry& e : found) {
            setSteps(scratch, e.first, e.second);
            QVERIFY(list.collect(scratch));
        }
        QCOMPARE(entriesOf(list), after);
    }

    void merge_data()
    {
        QTest::addColumn<Entries>("target");
        QTest::addColumn<Entries>("other");
        QTest::addColumn<Entries>("after");
        QTest::newRow("equal gains one, not the other's count")
            << Entries{{{0, 1, 0}, 2}} << Entries{{{0, 1, 0}, 4}} << Entries{{{0, 1, 0}, 3}};
        QTest::newRow("into empty keeps the count")
            << Entries{} << Entries{{{0, 1, 0}, 4}} << Entries{{{0, 1, 0}, 4}};
        QTest::newRow("new ones appended in the other's order")
            << Entries{{{0, 1, 0}, 0}} << Entries{{{0, 3, 0}, 1}, {{0, 1, 0}, 5}, {{0, 2, 0}, 0}}
            << Entries{{{0, 1, 0}, 1}, {{0, 3, 0}, 1}, {{0, 2, 0}, 0}};
        QTest::newRow("empty other changes nothing")
            << Entries{{{0, 1, 0}, 2}} << Entries{} << Entries{{{0, 1, 0}, 2}};
    }
    void merge()
    {
        QFETCH(Entries, target);
        QFETCH(Entries, other);
        QFETCH(Entries, after);
        PatternList a, b;
        fill(a, target);
        fill(b, other);
        a.merge(b);
        QCOMPARE(entriesOf(a), after);
        QCOMPARE(entriesOf(b), other);
    }

    void assign_data()
    {
        QTest::addColumn<Entries>("target");
        QTest::addColumn<Entries>("other");
        QTest::newRow("copy in order with counts")
            << Entries{{{9, 9, 9}, 1}} << Entries{{{0, 1, 0}, 4}, {{0, 2, 0}, 0}};
        QTest::newRow("empty other empties the target") << Entries{{{0, 1, 0}, 4}} << Entries{};
        QTest::newRow("longer target shrinks")
            << Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 0}, {{0, 3, 0}, 0}} << Entries{{{1, 0, 1}, 2}};
    }
    void assign()
    {
        QFETCH(Entries, target);
        QFETCH(Entries, other);
        PatternList a, b;
        fill(a, target);
        fill(b, other);
        a.assign(b);
        QCOMPARE(entriesOf(a), other);
        QCOMPARE(entriesOf(b), other);
    }

    void assignToItselfChangesNothing()
    {
        PatternList a;
        const Entries entries{{{0, 1, 0}, 4}, {{0, 2, 0}, 1}};
        fill(a, entries);
        a.assign(a);
        QCOMPARE(entriesOf(a), entries);
    }

    void clearedListReusesItsPatterns()
    {
        PatternList a;
        fill(a, {{{0, 1, 0}, 4}, {{0, 2, 0}, 1}});
        Pattern* first = a.at(0);
        Pattern* second = a.at(1);
        a.clear();
        Pattern found;
        setSteps(found, {5, 6, 5});
        QVERIFY(a.collect(found));
        QVERIFY(a.collect(found));
        setSteps(found, {7, 8, 7});
        QVERIFY(a.collect(found));
        QCOMPARE(a.at(0), first);
        QCOMPARE(a.at(1), second);
        QCOMPARE(entriesOf(a), (Entries{{{5, 6, 5}, 1}, {{7, 8, 7}, 0}}));
    }

    void dump()
    {
        Pattern p;
        setSteps(p, {3, 5, 3});
        gMessages.clear();
        QtMessageHandler previous = qInstallMessageHandler(capture);
        p.dump();
        qInstallMessageHandler(previous);
        QCOMPARE(gMessages, (QStringList{"Pattern size= 3 ", "\t 0 = 3 ", "\t 1 = 5 ", "\t 2 = 3 "}));
    }

    void dumpOfEmptyPattern()
    {
        Pattern p;
        gMessages.clear();
        QtMessageHandler previous = qInstallMessageHandler(capture);
        p.dump();
        qInstallMessageHandler(previous);
        QCOMPARE(gMessages, QStringList{"Pattern size= 0 "});
    }
};

QTEST_GUILESS_MAIN(TestPattern)
#include "tst_pattern.moc"
