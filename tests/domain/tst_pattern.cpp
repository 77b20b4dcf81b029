/*
 * Checks the step patterns and the list that gathers them by comparing them with plain Qt lists.
 * Expected content is written as rows of steps and counts. Helpers load those rows into a
 * PatternList and read it back, so one comparison covers steps, counts and order. A second,
 * deliberately simple reckoning stands beside the real one: a linear-search model for the index, a
 * plain walk for the step pairs. Longer tests replay scripts or large generated recordings, then
 * check weight, rank and index against that reckoning. Cancellable work is run with its flag set
 * and again with it clear.
 */
#include "domain/pattern.h"
#include "domain/patternlist.h"
#include "domain/stoppablesort.h"

#include <QHash>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using domain::Pattern;
using domain::PatternList;

using Steps = QList<int>;
// A list as rows of steps and counts, e.g. {{0, 1, 0}, 4}.
using Entry = QPair<Steps, int>;
using Entries = QList<Entry>;

// Lets the data tables hold Entries as a column type. The macro takes a single argument, so the
// alias is needed: the comma inside the pair type would split it in two.
Q_DECLARE_METATYPE(Entries)

namespace {

// Views the steps without copying them, so they must outlive the span. A braced list passed as the
// argument lives until the end of the full expression, which is long enough for spanOf({0, 1, 0})
// inside a collect() call but not for a span kept in a variable.
domain::StepSpan spanOf(const Steps& steps)
{
    return domain::StepSpan(steps.constData(), static_cast<int>(steps.size()));
}

// Copies the steps out one by one, so the result compares by value and no longer depends on the
// memory the pattern views.
Steps stepsOf(const Pattern& p)
{
    Steps out;
    for (const int step : p.steps())
        out << step;
    return out;
}

// Loads through append(), which does not look for equal patterns: duplicates stay separate entries
// and each count is taken as given. The list is cleared first, so its earlier content does not
// matter.
void fill(PatternList& list, const Entries& entries)
{
    list.clear();
    for (const Entry& e : entries)
        QVERIFY(list.append(spanOf(e.first), e.second));
}

// Keeps the order of the list, so comparing the result with expected rows also catches patterns in
// the wrong place.
Entries entriesOf(const PatternList& list)
{
    Entries out;
    for (const Pattern& p : list)
        out << Entry(stepsOf(p), p.mCount);
    return out;
}

// Global because a Qt message handler is a plain function and can carry no state. The dump tests
// clear it before they install capture().
QStringList gMessages;

// Keeps debug messages and drops every other type while it is installed.
void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        gMessages << message;
}

// Every pattern the index must know: for each pattern, indexOf() gives the
// first pattern of the list with those steps.
bool indexAgrees(const PatternList& list)
{
    for (int i = 0; i < list.count(); ++i) {
        int first = 0;
        // Needs no bound check: at the latest first reaches i, and a pattern has the same steps as
        // itself. For 0 1 0, 0 2 0, 0 1 0 the entry at 2 stops at 0, so indexOf() must give 0
        // there and not 2.
        while (!list.at(first).sameSteps(list.at(i)))
            ++first;
        if (list.indexOf(list.at(i).steps()) != first)
            return false;
    }
    return true;
}

// The list as the plain walk would leave it.
void collectInto(Entries& model, const Entry& found)
{
    // The first equal entry gains exactly one and the count in found is ignored; that count is
    // used only when the steps are new. Among duplicates the later ones stay as they are.
    for (Entry& e : model) {
        if (e.first == found.first) {
            ++e.second;
            return;
        }
    }
    model << found;
}

// Gives all patterns one hash, empty ones included, so a lookup can tell them apart by their steps
// alone.
quint32 oneHash(const int*, int)
{
    return 7;
}

// Uses the parity of the middle step: 0 1 0 gives 1 and 0 2 0 gives 0. The test on count keeps an
// empty pattern from reading a step that is not there.
quint32 twoHashes(const int* steps, int count)
{
    return count > 0 ? static_cast<quint32>(steps[count / 2] & 1) : 0;
}

// Turns the number in a test row into a function; anything but 1 or 2 means the real hash.
PatternList::HashFunction hashNamed(int hash)
{
    return hash == 1 ? oneHash : hash == 2 ? twoHashes : domain::PatternIndex::defaultHash;
}

// Adds one for each pattern because a count of 0 already stands for one sighting. Counts 4 and 0
// weigh 5 + 1 = 6, and an empty list weighs 0.
int weightOf(const Entries& entries)
{
    int sum = 0;
    for (const Entry& e : entries)
        sum += e.second + 1;
    return sum;
}

// The highest single count, and 0 for an empty list as well as for one whose counts are all 0.
int rankOf(const Entries& entries)
{
    int most = 0;
    for (const Entry& e : entries)
        most = std::max(most, e.second);
    return most;
}

// "c 0 1 0" collects those steps with count 0 (or "c 0 1 0 *4" with count 4),
// "x" clears, "a" assigns the side list, "m" merges it in, "s 0 2 0 *3" adds
// an entry to the side list, "p 0 3 0" appends without looking for an equal
// one, "r" resets the side list.
using Script = QStringList;

} // namespace

// Qt Test runs the private slots as tests; a slot whose name has a _data twin runs once for each
// row the twin adds.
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
        // A comparison that stopped at the end of the shorter pattern would call these two equal.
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
        // The counts differ on purpose, 7 against 0, to show that they play no part in equality.
        // The comparison is made both ways because the length check has to hold from either side.
        const Pattern pa(spanOf(a), 7);
        const Pattern pb(spanOf(b), 0);
        QCOMPARE(pa.sameSteps(pb), same);
        QCOMPARE(pb.sameSteps(pa), same);
    }

    void sameStepsLooksOnlyAtTheViewedSteps()
    {
        // A pattern views a part of a longer run.
        const Steps run{0, 1, 0, 7, 7};
        const Steps other{0, 1, 0};
        // The span ends after three steps though the run goes on with 7 7. Reading past the count
        // would make the two differ.
        const Pattern a(domain::StepSpan(run.constData(), 3));
        const Pattern b(spanOf(other));
        QVERIFY(a.sameSteps(b));
    }

    void mergeAddsOneWhateverTheOtherCount()
    {
        const Steps steps{0, 1, 0};
        Pattern a(spanOf(steps), 2);
        const Pattern b(spanOf(steps), 40);
        // One merge is one more sighting: 2 becomes 3, not 42.
        a.merge(b);
        QCOMPARE(a.mCount, 3);
    }

    void assignCopiesStepsAndCount()
    {
        // Longer than the second run, so steps left over from the old content would show after
        // assign().
        const Steps first{4, 4, 4, 4, 4, 4};
        const Steps second{0, 2, 0};
        Pattern a(spanOf(first), 1);
        const Pattern b(spanOf(second), 5);
        a.assign(b);
        QCOMPARE(stepsOf(a), (Steps{0, 2, 0}));
        QCOMPARE(a.mCount, 5);
        // Assigning a pattern to itself must not empty it before its steps are read.
        a.assign(a);
        QCOMPARE(stepsOf(a), (Steps{0, 2, 0}));
        QCOMPARE(a.mCount, 5);
    }

    void resetEmpties()
    {
        const Steps steps{0, 1, 0};
        Pattern a(spanOf(steps), 3);
        a.reset();
        QCOMPARE(a.steps().count(), 0);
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
        // The count 9 that comes with the found pattern is dropped since its steps are known: 3
        // becomes 4. The match sits at the second place, so looking at the first entry alone would
        // not do.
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
        for (const Entry& e : found)
            QVERIFY(list.collect(spanOf(e.first), e.second));
        QCOMPARE(entriesOf(list), after);
        // Weight and rank are worked out afresh from the expected rows. For counts 0 and 4 the
        // weight is 1 + 5 = 6 and the rank 4, so totals that missed a change would differ.
        QCOMPARE(list.weight(), weightOf(after));
        QCOMPARE(list.rank(), rankOf(after));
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
        // Patterns already in the target keep their place. 0 3 0 is appended with its count 1, 0 1
        // 0 goes from 0 to 1 whatever the 5 says, and 0 2 0 follows 0 3 0.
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
        // The list merged in must come out unchanged, since its patterns may be merged again
        // elsewhere.
        QCOMPARE(entriesOf(b), other);
        QCOMPARE(a.weight(), weightOf(after));
        QCOMPARE(a.rank(), rankOf(after));
    }

    void assign_data()
    {
        QTest::addColumn<Entries>("target");
        QTest::addColumn<Entries>("other");
        QTest::newRow("copy in order with counts")
            << Entries{{{9, 9, 9}, 1}} << Entries{{{0, 1, 0}, 4}, {{0, 2, 0}, 0}};
        QTest::newRow("empty other empties the target") << Entries{{{0, 1, 0}, 4}} << Entries{};
        // Goes from three entries to one; the two surplus ones must vanish from the weight as well
        // as from the list.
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
        QVERIFY(a.assign(b));
        QCOMPARE(entriesOf(a), other);
        QCOMPARE(entriesOf(b), other);
        QCOMPARE(a.weight(), weightOf(other));
        QCOMPARE(a.rank(), rankOf(other));
    }

    void assignToItselfChangesNothing()
    {
        PatternList a;
        const Entries entries{{{0, 1, 0}, 4}, {{0, 2, 0}, 1}};
        fill(a, entries);
        // Clearing the target before copying would lose everything here, because target and source
        // are one list.
        a.assign(a);
        QCOMPARE(entriesOf(a), entries);
    }

    void clearedListStartsOver()
    {
        PatternList a;
        fill(a, {{{0, 1, 0}, 4}, {{0, 2, 0}, 1}});
        a.clear();
        QCOMPARE(a.weight(), 0);
        QCOMPARE(a.rank(), 0);
        // -1 is the answer for steps the list does not hold; after clear() the old patterns must
        // no longer be found.
        QCOMPARE(a.indexOf(spanOf({0, 1, 0})), -1);
        // collect() without a count starts a new pattern at 0, so the second sighting of 5 6 5
        // makes 1. A count left over from before the clear, such as the 4, would show in the
        // comparison below.
        QVERIFY(a.collect(spanOf({5, 6, 5})));
        QVERIFY(a.collect(spanOf({5, 6, 5})));
        QVERIFY(a.collect(spanOf({7, 8, 7})));
        QCOMPARE(entriesOf(a), (Entries{{{5, 6, 5}, 1}, {{7, 8, 7}, 0}}));
        QVERIFY(indexAgrees(a));
    }

    // Steps found in a block are viewed where they lie, by every list that
    // takes the pattern over, and live as long as a list views them.
    void patternsViewTheirBlock()
    {
        auto run = std::make_shared<std::vector<int>>(std::vector<int>{0, 1, 0, 2, 0});
        // Shares ownership of the vector, so the steps outlive run.reset() further down.
        const domain::StepBlock block = run;
        PatternList found;
        QVERIFY(found.collect(domain::StepSpan(run->data(), 3), 0, block));
        // Starts at the third step, so both patterns use the 0 at position 2 of the same run.
        QVERIFY(found.collect(domain::StepSpan(run->data() + 2, 3), 0, block));
        QCOMPARE(found.at(0).steps().data(), run->data());
        PatternList copy;
        PatternList merged;
        QVERIFY(copy.assign(found));
        merged.merge(found);
        // Taken before run is reset, as the pointer cannot be had from run afterwards. Equal
        // addresses below prove that copy and merged view the block itself and did not duplicate
        // the steps.
        const int* first = run->data();
        run.reset();
        found.release();
        QCOMPARE(copy.at(0).steps().data(), first);
        QCOMPARE(merged.at(1).steps().data(), first + 2);
        QCOMPARE(entriesOf(copy), (Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 0}}));
        QCOMPARE(entriesOf(merged), (Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 0}}));
    }

    void looseStepsAreCopied()
    {
        PatternList list;
        {
            // Destroyed at the end of this scope. No block is passed along, so the list has to
            // make its own copy to return these steps later.
            const Steps steps{3, 4, 3};
            QVERIFY(list.collect(spanOf(steps)));
        }
        // Enough loose patterns to need more than one chunk of storage.
        for (int i = 0; i < 2000; ++i)
            QVERIFY(list.collect(spanOf({3, 100 + i, 3})));
        QCOMPARE(stepsOf(list.at(0)), (Steps{3, 4, 3}));
        // The first pattern took place 0, so the one made with i = 1999 stands at 2000 and its
        // middle step is 100 + 1999 = 2099.
        QCOMPARE(stepsOf(list.at(2000)), (Steps{3, 2099, 3}));
    }

    void indexFollowsTheList_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("hash"); // 0 real, 1 every pattern collides, 2 two buckets
        // After the first clear the patterns come back in the other order, so place 0 now holds 0
        // 2 0. An index entry left from the first round would lead to the wrong pattern. Clearing
        // twice in a row must do no harm.
        const Script recycle{
            "c 0 1 0", "c 0 2 0", "c 0 1 0", "x", "c 0 2 0", "c 0 2 0", "c 0 1 0", "x", "x", "c 0 1 0"};
        QTest::newRow("collect after clear") << recycle << 0;
        QTest::newRow("collect after clear, colliding") << recycle << 1;
        // After "a" the list holds 0 1 0 with 4 and 0 2 0 with 0, and 5 5 5 must be gone from the
        // index: collecting it again makes a new entry. The end is 0 1 0 with 5, 0 2 0 with 2 and
        // 5 5 5 with 0.
        const Script assign{
            "c 5 5 5", "s 0 1 0 *4", "s 0 2 0", "a", "c 0 1 0", "c 0 2 0", "c 5 5 5", "c 0 2 0"};
        QTest::newRow("assign then collect equal ones") << assign << 0;
        QTest::newRow("assign then collect, colliding") << assign << 1;
        // The first merge appends 0 2 0 with 2 and raises 0 1 0 to 1; the second raises them to 3
        // and 2. The end is 0 1 0 with 2, 0 2 0 with 4 and 0 3 0 with 1.
        const Script merge{
            "c 0 1 0", "s 0 2 0 *2", "s 0 1 0 *9", "m", "m", "c 0 2 0", "r", "s 0 3 0", "m", "c 0 3 0"};
        QTest::newRow("merge twice then collect") << merge << 0;
        QTest::newRow("merge, two buckets") << merge << 2;
        // The second 0 1 0 is appended as a duplicate at place 2, yet the collect that follows
        // must count at place 0. Likewise the last line counts at the collected 0 3 0, not at the
        // one appended after it.
        const Script appended{
            "p 0 1 0", "p 0 2 0", "c 0 2 0", "p 0 1 0", "c 0 1 0", "c 0 3 0", "p 0 3 0", "c 0 3 0"};
        QTest::newRow("filled after append, duplicates") << appended << 0;
        QTest::newRow("filled after append, colliding") << appended << 1;
        // A bare "p" or "c" gives a pattern of no steps. It is collected like any other: the first
        // two lines leave one entry with count 1, and 0 1 0 stays apart from it despite the equal
        // hash.
        const Script empties{"p", "c", "c 0 1 0", "c", "x", "c", "p"};
        QTest::newRow("patterns without steps") << empties << 1;
        const Script self{"c 0 1 0", "c 0 2 0", "s 0 1 0", "a", "a", "m", "c 0 1 0", "c 0 9 0"};
        QTest::newRow("assign over an assigned list") << self << 0;
    }
    void indexFollowsTheList()
    {
        QFETCH(Script, script);
        QFETCH(int, hash);
        PatternList list(hashNamed(hash));
        PatternList side(hashNamed(hash));
        Entries model;
        Entries sideModel;
        for (const QString& line : script) {
            // The operation comes off the front and a "*4" off the back before the rest is read as
            // steps. A line without a star means count 0.
            QStringList words = line.split(' ', Qt::SkipEmptyParts);
            const QString op = words.takeFirst();
            int count = 0;
            if (!words.isEmpty() && words.last().startsWith('*'))
                count = words.takeLast().mid(1).toInt();
            Steps steps;
            for (const QString& w : words)
                steps << w.toInt();
            if (op == "c") {
                QVERIFY(list.collect(spanOf(steps), count));
                collectInto(model, Entry(steps, count));
            } else if (op == "x") {
                list.clear();
                model.clear();
            } else if (op == "a") {
                list.assign(side);
                model = sideModel;
            } else if (op == "m") {
                list.merge(side);
                // Replays the merge entry by entry in the order of the side list, which fixes the
                // order of newly appended patterns.
                for (const Entry& e : sideModel)
                    collectInto(model, e);
            } else if (op == "s") {
                QVERIFY(side.append(spanOf(steps), count));
                sideModel << Entry(steps, count);
            } else if (op == "r") {
                side.clear();
                sideModel.clear();
            } else if (op == "p") {
                QVERIFY(list.append(spanOf(steps), count));
                model << Entry(steps, count);
            }
            // Compared after each line, also after "s" and "r", which touch the side list alone
            // and must leave this one as it was.
            QCOMPARE(entriesOf(list), model);
            QCOMPARE(list.weight(), weightOf(model));
            QCOMPARE(list.rank(), rankOf(model));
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
        // With two hash values hundreds of patterns share each one and lookups grow long, so that
        // row makes do with fewer patterns.
        const int n = hash == 0 ? 5000 : 600;
        PatternList list(hashNamed(hash));
        // Every pattern twice, the second round backwards, then once more
        // after a clear that recycles them all.
        for (int round = 0; round < 3; ++round) {
            if (round == 2)
                list.clear();
            for (int i = 0; i < n; ++i) {
                const int k = round == 1 ? n - 1 - i : i;
                // The step k + 1 makes each pattern unique, while k % 7 + 1 sets the parity
                // twoHashes() looks at: k = 7 gives 0 8 1 0.
                QVERIFY(list.collect(spanOf({0, k + 1, k % 7 + 1, 0})));
            }
        }
        QCOMPARE(list.count(), n);
        for (int i = 0; i < list.count(); ++i) {
            QCOMPARE(stepsOf(list.at(i)), (Steps{0, i + 1, i % 7 + 1, 0}));
            // The second round had raised the counts to 1; the clear before the third must bring
            // them back to 0.
            QCOMPARE(list.at(i).mCount, 0);
        }
        QVERIFY(indexAgrees(list));
        // These are the steps of k = 0, so the sighting has to land on the first pattern and add
        // no entry.
        QVERIFY(list.collect(spanOf({0, 1, 1, 0})));
        QCOMPARE(list.at(0).mCount, 1);
        QCOMPARE(list.count(), n);
    }

    void stepPairs_data()
    {
        QTest::addColumn<Entries>("patterns");
        QTest::addColumn<QString>("pairs");
        QTest::newRow("none") << Entries{} << "";
        QTest::newRow("one cycle") << Entries{{{0, 1, 0}, 3}} << "0>1*1 1>0*1";
        // 0 2 1 0 gives 0>2, 2>1 and 1>0; then 0 1 0 adds 0>1 and a second 1>0, and 0 2 0 a second
        // 0>2 and 2>0. The count 9 does not multiply any of them.
        QTest::newRow("in the order met, counts unweighted")
            << Entries{{{0, 2, 1, 0}, 9}, {{0, 1, 0}, 0}, {{0, 2, 0}, 0}} << "0>2*2 2>1*1 1>0*2 0>1*1 2>0*1";
        QTest::newRow("repeated steps make no pair") << Entries{{{0, 1, 1, 0}, 0}} << "0>1*1 1>0*1";
    }
    void stepPairs()
    {
        QFETCH(Entries, patterns);
        QFETCH(QString, pairs);
        PatternList list;
        fill(list, patterns);
        // The bound must lie above every step in the list; the rows and the 7 8 7 added later stay
        // below 10.
        list.countStepPairs(10);
        QStringList seen;
        if (list.hasStepPairs()) {
            for (const domain::StepPair& pair : list.stepPairs())
                seen << QStringLiteral("%1>%2*%3").arg(pair.mFrom).arg(pair.mTo).arg(pair.mPassages);
        }
        QCOMPARE(seen.join(' '), pairs);
        // Without a bound on the keys the pairs go through a hash: the same.
        PatternList hashed;
        fill(hashed, patterns);
        hashed.countStepPairs(0);
        QStringList viaHash;
        if (hashed.hasStepPairs()) {
            for (const domain::StepPair& pair : hashed.stepPairs())
                viaHash << QStringLiteral("%1>%2*%3").arg(pair.mFrom).arg(pair.mTo).arg(pair.mPassages);
        }
        QCOMPARE(viaHash, seen);
        // A sighting changes no pair; a new pattern makes them stale.
        if (!patterns.isEmpty()) {
            QVERIFY(list.collect(spanOf(patterns.first().first)));
            QVERIFY(list.hasStepPairs());
            QVERIFY(list.collect(spanOf({7, 8, 7})));
            QVERIFY(!list.hasStepPairs());
        }
    }

    // Patterns that view one recording's steps, overlapping at will, some
    // loose, some thinned out by their count: the pairs, their passages and
    // their order are those of walking every step of every pattern kept.
    void stepPairsOfSharedSteps_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("patterns");
        QTest::addColumn<int>("leastCount");
        QTest::addColumn<int>("longest");
        QTest::newRow("few keys, dense table") << 6 << 300 << 400 << 0 << 60;
        QTest::newRow("many keys, hashed") << 5000 << 2000 << 300 << 0 << 60;
        QTest::newRow("thinned by count") << 8 << 500 << 600 << 3 << 60;
        // With two keys the recording is strictly 0 1 0 1 and not random, so there are just two
        // possible pairs however much the patterns overlap.
        QTest::newRow("alternation") << 2 << 1000 << 500 << 0 << 200;
        QTest::newRow("short patterns") << 8 << 500 << 600 << 1 << 8;
        QTest::newRow("few patterns far apart") << 50 << 100000 << 40 << 0 << 60;
    }
    void stepPairsOfSharedSteps()
    {
        QFETCH(int, keys);
        QFETCH(int, events);
        QFETCH(int, patterns);
        QFETCH(int, leastCount);
        QFETCH(int, longest);
        quint32 state = 11;
        // A fixed seed gives the same recording and patterns on every run. The multiplication
        // wraps at 32 bits, and the low eight bits are shifted out because they repeat after short
        // periods in such a generator. The bound must be above 0; results run from 0 to bound - 1.
        const auto next = [&state](int bound) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 8) % static_cast<quint32>(bound));
        };
        auto recording = std::make_shared<std::vector<int>>();
        // Filled completely before any span is made, since push_back() may move the steps and
        // leave earlier pointers dangling.
        for (int i = 0; i < events; ++i)
            recording->push_back(keys == 2 ? i % 2 : next(keys));
        const domain::StepBlock block = recording;
        PatternList list;
        for (int p = 0; p < patterns; ++p) {
            const int length = 1 + next(std::min(events, longest));
            // The + 1 lets a pattern end on the last event: with 300 events and a length of 60 the
            // start runs from 0 to 240, and 240 + 60 = 300.
            const int start = next(events - length + 1);
            const domain::StepSpan span(recording->data() + start, length);
            // Patterns 4, 13, 22 and so on are passed without their block, so the list holds them
            // as loose copies among those that share the recording.
            if (p % 9 == 4) {
                QVERIFY(list.append(span, next(6)));
            } else {
                QVERIFY(list.append(span, next(6), block));
            }
        }
        // The walk over every step, as views once did.
        QStringList walked;
        QList<QPair<int, int>> order;
        QHash<QPair<int, int>, int> passages;
        for (const Pattern& pattern : list) {
            if (pattern.mCount < leastCount)
                continue;
            const domain::StepSpan steps = pattern.steps();
            for (int i = 1; i < steps.count(); ++i) {
                if (steps[i - 1] == steps[i])
                    continue;
                const QPair<int, int> pair(steps[i - 1], steps[i]);
                // Has to come before the increment, which inserts the pair. The separate list is
                // needed because a QHash keeps no order of first meeting.
                if (!passages.contains(pair))
                    order << pair;
                ++passages[pair];
            }
        }
        for (const auto& pair : order)
            walked << QStringLiteral("%1>%2*%3").arg(pair.first).arg(pair.second).arg(passages[pair]);
        std::vector<domain::StepPair> pairs;
        list.stepPairsOf(keys, leastCount, pairs);
        QStringList counted;
        for (const domain::StepPair& pair : pairs)
            counted << QStringLiteral("%1>%2*%3").arg(pair.mFrom).arg(pair.mTo).arg(pair.mPassages);
        QCOMPARE(counted, walked);
        // countStepPairs() takes no least count, so its result can be compared only when no
        // pattern was left out.
        if (leastCount == 0) {
            list.countStepPairs(keys);
            QVERIFY(list.hasStepPairs());
            QCOMPARE(list.stepPairs().size(), pairs.size());
        }
    }

    void countingStopsOnCancel()
    {
        auto recording = std::make_shared<std::vector<int>>();
        // Gives 0 1 0 3 0 5 and so on: every odd place brings a new key, which makes the number of
        // different pairs very large.
        for (int i = 0; i < 200000; ++i)
            recording->push_back(i % 2 == 0 ? 0 : i);
        const domain::StepBlock block = recording;
        PatternList list;
        for (int start = 0; start + 41 <= 200000; start += 2)
            QVERIFY(list.append(domain::StepSpan(recording->data() + start, 41), 0, block));
        const std::atomic<bool> cancel{true};
        std::vector<domain::StepPair> pairs;
        // The flag is set before the call, so the count must report failure and hand out no
        // partial pairs.
        QVERIFY(!list.stepPairsOf(0, 0, pairs, &cancel));
        QVERIFY(pairs.empty());
        list.countStepPairs(0, &cancel);
        QVERIFY(!list.hasStepPairs());
        // A flag that is present but clear must not cut the count short.
        const std::atomic<bool> going{false};
        list.countStepPairs(0, &going);
        QVERIFY(list.hasStepPairs());
        // The last pattern starts at 199958 and ends at 199998, so the odd keys 1 to 199997 are
        // covered. These are 99999 keys with one pair into and one out of each: 199998.
        QCOMPARE(list.stepPairs().size(), size_t(199998));
    }

    // A branch of the nest may hold hundreds of thousands of patterns, and
    // a recording bring as many.
    void mergeStopsOnCancel()
    {
        auto recording = std::make_shared<std::vector<int>>();
        for (int i = 0; i < 40000; ++i)
            recording->push_back(i % 2 == 0 ? 0 : i);
        const domain::StepBlock block = recording;
        PatternList found;
        // Starts on even places, so the patterns are 0 1 0, 0 3 0, 0 5 0 and so on, 19999 in all
        // and no two equal. The full merge must therefore append every one.
        for (int start = 0; start + 3 <= 40000; start += 2)
            QVERIFY(found.collect(domain::StepSpan(recording->data() + start, 3), 0, block));
        PatternList nest;
        const std::atomic<bool> cancel{true};
        QVERIFY(!nest.merge(found, &cancel));
        // A cancelled merge may leave some patterns behind, so the test asks for fewer than all
        // and not for none.
        QVERIFY(nest.count() < found.count());
        const std::atomic<bool> going{false};
        PatternList whole;
        QVERIFY(whole.merge(found, &going));
        QCOMPARE(whole.count(), found.count());
    }

    void sortStopsOnCancel_data()
    {
        QTest::addColumn<bool>("stable");
        QTest::newRow("sort") << false;
        QTest::newRow("stable sort") << true;
    }
    void sortStopsOnCancel()
    {
        QFETCH(bool, stable);
        std::vector<int> items(200000);
        // 7919 and 200000 have no common factor, so each value from 0 to 199999 occurs once, in
        // scattered order: 0, 7919, 15838. That is why the sorted ends must be 0 and 199999.
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = static_cast<int>((i * 7919) % items.size());
        // The cancelled sort works on a copy, so the second sort still starts from the scattered
        // order.
        std::vector<int> sorted = items;
        const std::atomic<bool> cancel{true};
        QVERIFY(
            !domain::sortUnlessCancelled(sorted.begin(), sorted.end(), std::less<int>(), &cancel, stable));
        QVERIFY(!std::is_sorted(sorted.begin(), sorted.end()));
        const std::atomic<bool> going{false};
        QVERIFY(domain::sortUnlessCancelled(items.begin(), items.end(), std::less<int>(), &going, stable));
        QVERIFY(std::is_sorted(items.begin(), items.end()));
        QCOMPARE(items.front(), 0);
        QCOMPARE(items.back(), 199999);
    }

    void dump()
    {
        const Steps steps{3, 5, 3};
        const Pattern p(spanOf(steps));
        gMessages.clear();
        // The earlier handler is put back before the comparison, because a failing QCOMPARE
        // returns at once and would leave capture() swallowing later messages.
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
        // Without steps the size line stands alone.
        QCOMPARE(gMessages, QStringList{"Pattern size= 0 "});
    }
};

// Supplies a main() that runs the tests without a GUI. The moc output is included after it because
// a class with Q_OBJECT declared in a .cpp file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestPattern)
#include "tst_pattern.moc"
