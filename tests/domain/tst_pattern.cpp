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

// Every pattern the table must know: for each entry, find() gives the first
// pattern of the list with those steps.
bool indexAgrees(PatternList& list)
{
    for (auto* node = list.firstNode(); node; node = node->next) {
        Pattern* first = nullptr;
        for (auto* other = list.firstNode(); other && !first; other = other->next) {
            if (other->item->sameSteps(*node->item))
                first = other->item;
        }
        if (list.find(*node->item) != first)
            return false;
    }
    return true;
}

// The list as the plain walk would leave it.
void collectInto(Entries& model, const Entry& found)
{
    for (Entry& e : model) {
        if (e.first == found.first) {
            ++e.second;
            return;
        }
    }
    model << found;
}

quint32 oneHash(const int*, int)
{
    return 7;
}

quint32 twoHashes(const int* steps, int count)
{
    return count > 0 ? static_cast<quint32>(steps[count / 2] & 1) : 0;
}

// Puts the real hash back however a test ends.
struct HashGuard
{
    explicit HashGuard(PatternList::HashFunction f) { PatternList::setHashFunction(f); }
    ~HashGuard() { PatternList::setHashFunction(nullptr); }
};

// "c 0 1 0" collects those steps with count 0 (or "c 0 1 0 *4" with count 4),
// "x" clears, "a" assigns the side list, "m" merges it in, "s 0 2 0 *3" adds
// an entry to the side list, "p 0 3 0" appends through append() and fills the
// steps afterwards (as a copy would), "r" resets the side list.
using Script = QStringList;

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

    void indexFollowsTheList_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("hash"); // 0 real, 1 every pattern collides, 2 two buckets
        const Script recycle{
            "c 0 1 0", "c 0 2 0", "c 0 1 0", "x", "c 0 2 0", "c 0 2 0", "c 0 1 0", "x", "x", "c 0 1 0"};
        QTest::newRow("collect after clear") << recycle << 0;
        QTest::newRow("collect after clear, colliding") << recycle << 1;
        const Script assign{
            "c 5 5 5", "s 0 1 0 *4", "s 0 2 0", "a", "c 0 1 0", "c 0 2 0", "c 5 5 5", "c 0 2 0"};
        QTest::newRow("assign then collect equal ones") << assign << 0;
        QTest::newRow("assign then collect, colliding") << assign << 1;
        const Script merge{
            "c 0 1 0", "s 0 2 0 *2", "s 0 1 0 *9", "m", "m", "c 0 2 0", "r", "s 0 3 0", "m", "c 0 3 0"};
        QTest::newRow("merge twice then collect") << merge << 0;
        QTest::newRow("merge, two buckets") << merge << 2;
        const Script appended{
            "p 0 1 0", "p 0 2 0", "c 0 2 0", "p 0 1 0", "c 0 1 0", "c 0 3 0", "p 0 3 0", "c 0 3 0"};
        QTest::newRow("filled after append, duplicates") << appended << 0;
        QTest::newRow("filled after append, colliding") << appended << 1;
        const Script empties{"p", "c", "c 0 1 0", "c", "x", "c", "p"};
        QTest::newRow("patterns without steps") << empties << 1;
        const Script self{"c 0 1 0", "c 0 2 0", "s 0 1 0", "a", "a", "m", "c 0 1 0", "c 0 9 0"};
        QTest::newRow("assign over an assigned list") << self << 0;
    }
    void indexFollowsTheList()
    {
        QFETCH(Script, script);
        QFETCH(int, hash);
        const HashGuard guard(hash == 1 ? oneHash : hash == 2 ? twoHashes : nullptr);
        PatternList list;
        PatternList side;
        Entries model;
        Entries sideModel;
        Pattern scratch;
        for (const QString& line : script) {
            QStringList words = line.split(' ', Qt::SkipEmptyParts);
            const QString op = words.takeFirst();
            int count = 0;
            if (!words.isEmpty() && words.last().startsWith('*'))
                count = words.takeLast().mid(1).toInt();
            Steps steps;
            for (const QString& w : words)
                steps << w.toInt();
            if (op == "c") {
                setSteps(scratch, steps, count);
                QVERIFY(list.collect(scratch));
                collectInto(model, Entry(steps, count));
            } else if (op == "x") {
                list.clear();
                model.clear();
            } else if (op == "a") {
                list.assign(side);
                model = sideModel;
            } else if (op == "m") {
                list.merge(side);
                for (const Entry& e : sideModel)
                    collectInto(model, e);
            } else if (op == "s") {
                setSteps(*side.append(), steps, count);
                sideModel << Entry(steps, count);
            } else if (op == "r") {
                side.clear();
                sideModel.clear();
            } else if (op == "p") {
                setSteps(*list.append(), steps, count);
                model << Entry(steps, count);
            }
            QCOMPARE(entriesOf(list), model);
            QVERIFY2(indexAgrees(list), qPrintable(line));
        }
    }

    void manyPatternsGrowTheIndex_data()
    {
        QTest::addColumn<int>("hash");
        QTest::newRow("real hash") << 0;
        QTest::newRow("two buckets") << 2;
    }
    void manyPatternsGrowTheIndex()
    {
        QFETCH(int, hash);
        const HashGuard guard(hash == 2 ? twoHashes : nullptr);
        const int n = hash == 0 ? 5000 : 600;
        PatternList list;
        Pattern scratch;
        // Every pattern twice, the second round backwards, then once more
        // after a clear that recycles them all.
        for (int round = 0; round < 3; ++round) {
            if (round == 2)
                list.clear();
            for (int i = 0; i < n; ++i) {
                const int k = round == 1 ? n - 1 - i : i;
                setSteps(scratch, {0, k + 1, k % 7 + 1, 0});
                QVERIFY(list.collect(scratch));
            }
        }
        QCOMPARE(list.count(), n);
        int i = 0;
        for (auto* node = list.firstNode(); node; node = node->next, ++i) {
            QCOMPARE(stepsOf(*node->item), (Steps{0, i + 1, i % 7 + 1, 0}));
            QCOMPARE(node->item->mCount, 0);
        }
        QVERIFY(indexAgrees(list));
        setSteps(scratch, {0, 1, 1, 0});
        QVERIFY(list.collect(scratch));
        QCOMPARE(list.at(0)->mCount, 1);
        QCOMPARE(list.count(), n);
    }

    void recycledPatternsAreReusedThroughTheIndex()
    {
        PatternList list;
        Pattern scratch;
        QList<Pattern*> made;
        for (int i = 0; i < 40; ++i) {
            setSteps(scratch, {0, i + 1, 0});
            QVERIFY(list.collect(scratch));
        }
        for (auto* node = list.firstNode(); node; node = node->next)
            made << node->item;
        list.clear();
        for (int i = 0; i < 40; ++i) {
            setSteps(scratch, {0, 100 + i, 0});
            QVERIFY(list.collect(scratch));
            QVERIFY(list.collect(scratch));
        }
        QList<Pattern*> reused;
        for (auto* node = list.firstNode(); node; node = node->next) {
            reused << node->item;
            QCOMPARE(node->item->mCount, 1);
        }
        QCOMPARE(reused, made);
        setSteps(scratch, {0, 1, 0});
        QCOMPARE(list.find(scratch), static_cast<Pattern*>(nullptr));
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
