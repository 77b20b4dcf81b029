/*
 * Tests how branches, and the nest that holds them, store, merge, reuse and hand over their data.
 * Helpers build a branch from plain lists and turn its patterns back into lists, so input and
 * expected result are stated in the same form. Several tests depend on order: a slot's pointer or
 * the held storage is noted, the nest is cleared, shrunk or refilled, and the note is compared
 * afterwards. The dump tests route Qt's debug output through a global list shared by the message
 * handler and its caller.
 */
#include "domain/area.h"
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/pattern.h"

#include <QRandomGenerator>
#include <QRectF>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace domain;

using Steps = QList<int>;
using Entry = QPair<Steps, int>;
using Entries = QList<Entry>;

// Lets Entries serve as a test data column. The alias matters here, because the comma inside
// QPair<Steps, int> would otherwise split the macro's argument in two.
Q_DECLARE_METATYPE(Entries)

namespace {

// Appends straight to mPatterns instead of going through addPattern, so the given counts land
// unchanged. A failed QVERIFY returns from this helper only; the calling test is marked as failed
// but runs on.
void addPatterns(Branch& b, const Entries& entries)
{
    for (const Entry& e : entries)
        QVERIFY(
            b.mPatterns.append(StepSpan(e.first.constData(), static_cast<int>(e.first.size())), e.second));
}

Entries entriesOf(const Branch& b)
{
    Entries out;
    for (const Pattern& p : b.patterns()) {
        Steps steps;
        for (const int step : p.steps())
            steps << step;
        out << Entry(steps, p.mCount);
    }
    return out;
}

// Resets first, so one Branch can be filled repeatedly without keeping patterns of the previous
// fill.
void fillBranch(Branch& b, const QString& key, int gesture, const QRectF& rect, const Entries& entries = {})
{
    b.reset();
    b.mKey = key;
    b.mGesture = gesture;
    b.mRect = rect;
    addPatterns(b, entries);
}

// False for a null pointer, so nest.branch(i) can be passed unchecked. The key must be null, not
// merely empty. QRectF's == is approximate, hence the extra exact checks of x and y.
bool isDefault(const Branch* b)
{
    return b && b->mKey.isNull() && b->mGesture == GestureNone && b->mRect == QRectF() && b->mRect.x() == 0
        && b->mRect.y() == 0 && !b->hasPatterns();
}

// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList gMessages;

void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        gMessages << message;
}

// Swaps the handler in for one dump() call only and puts the previous one back, so later test
// output is not swallowed by capture. Each entry returned is one debug message.
QStringList dumpOf(const Nest& nest)
{
    gMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(capture);
    nest.dump();
    qInstallMessageHandler(previous);
    return gMessages;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot
// named before the suffix, so both must be renamed together.
class TestNest : public QObject
{
    Q_OBJECT

private slots:
    // Pins the numbers themselves, because the dump tests below expect them in the printed text.
    void gestureCodes()
    {
        QCOMPARE(int(GestureNone), -1);
        QCOMPARE(int(GestureDown), 1);
        QCOMPARE(int(GestureUp), 2);
        QCOMPARE(int(GestureMenu), 3);
    }

    void newAndResetBranchAreDefault()
    {
        Branch b;
        QVERIFY(isDefault(&b));
        fillBranch(b, "Save", GestureDown, QRectF(1, 2, 3, 4), {{{0, 1, 0}, 2}});
        b.reset();
        QVERIFY(isDefault(&b));
    }

    // Each row gives the slot before the merge, then the return value and the slot after it. In
    // the first row the null key marks an empty slot, so the source's gesture and count 4 are
    // taken over whole.
    void merge_data()
    {
        QTest::addColumn<QString>("slotKey");
        QTest::addColumn<int>("slotGesture");
        QTest::addColumn<QRectF>("slotRect");
        QTest::addColumn<Entries>("slotPatterns");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<Entries>("patterns");
        // The source is always key "Save", GestureMenu, (30, 40, 1, 1), one pattern 0 1 0 counted 4.
        QTest::newRow("empty slot copies everything, gesture too")
            << QString() << int(GestureNone) << QRectF() << Entries{} << true << int(GestureMenu)
            << QRectF(30, 40, 1, 1) << Entries{{{0, 1, 0}, 4}};
        // The pattern found on both sides goes from 2 to 3: a merge adds one and ignores the
        // source's 4. The areas together span x 10 to 31 and y 20 to 41, hence 21 by 21.
        QTest::newRow("same key keeps gesture, unites, merges")
            << QString("Save") << int(GestureDown) << QRectF(10, 20, 1, 1)
            << Entries{{{0, 1, 0}, 2}, {{0, 2, 0}, 0}} << true << int(GestureDown) << QRectF(10, 20, 21, 21)
            << Entries{{{0, 1, 0}, 3}, {{0, 2, 0}, 0}};
        // Keys are compared with case, so save and Save differ and the merge must leave the slot
        // as it was.
        QTest::newRow("different key changes nothing")
            << QString("save") << int(GestureDown) << QRectF(10, 20, 1, 1) << Entries{{{0, 2, 0}, 0}} << false
            << int(GestureDown) << QRectF(10, 20, 1, 1) << Entries{{{0, 2, 0}, 0}};
    }
    void merge()
    {
        QFETCH(QString, slotKey);
        QFETCH(int, slotGesture);
        QFETCH(QRectF, slotRect);
        QFETCH(Entries, slotPatterns);
        QFETCH(bool, result);
        QFETCH(int, gesture);
        QFETCH(QRectF, rect);
        QFETCH(Entries, patterns);

        Branch source;
        fillBranch(source, "Save", GestureMenu, QRectF(30, 40, 1, 1), {{{0, 1, 0}, 4}});

        // Straight on a branch and through the nest's slot.
        Branch b;
        fillBranch(b, slotKey, slotGesture, slotRect, slotPatterns);
        QCOMPARE(b.merge(source), result);
        QCOMPARE(b.mGesture, gesture);
        QCOMPARE(b.mRect, rect);
        QCOMPARE(entriesOf(b), patterns);
        QCOMPARE(b.mKey, slotKey.isEmpty() ? QString("Save") : slotKey);

        Nest nest;
        Branch slot;
        fillBranch(slot, slotKey, slotGesture, slotRect, slotPatterns);
        // Setting slot 1 of an empty nest also makes slot 0, hence the count of 2 below; the merge
        // must not add another.
        QVERIFY(nest.setBranch(1, slot));
        QCOMPARE(nest.mergeBranch(1, source), result);
        QCOMPARE(nest.branch(1)->mGesture, gesture);
        QCOMPARE(nest.branch(1)->mRect, rect);
        QCOMPARE(entriesOf(*nest.branch(1)), patterns);
        QCOMPARE(nest.count(), 2);
    }

    // Merging past the end grows the nest: slot 3 of an empty nest gives a count of 4. A negative
    // index is refused and leaves the count alone.
    void mergeBranchBeyondTheEndSetsTheSlot()
    {
        Nest nest;
        Branch source;
        fillBranch(source, "Edit", GestureUp, QRectF(1, 1, 1, 1));
        QVERIFY(nest.mergeBranch(3, source));
        QCOMPARE(nest.count(), 4);
        QCOMPARE(nest.branch(3)->mKey, QString("Edit"));
        QCOMPARE(nest.branch(3)->mGesture, int(GestureUp));
        QVERIFY(!nest.mergeBranch(-1, source));
        QCOMPARE(nest.count(), 4);
    }

    void unite_data()
    {
        QTest::addColumn<QRectF>("a");
        QTest::addColumn<QRectF>("b");
        QTest::addColumn<QRectF>("united");
        QTest::newRow("two unit squares")
            << QRectF(10, 20, 1, 1) << QRectF(30, 40, 1, 1) << QRectF(10, 20, 21, 21);
        QTest::newRow("other inside") << QRectF(0, 0, 10, 10) << QRectF(2, 3, 1, 1) << QRectF(0, 0, 10, 10);
        QTest::newRow("null other adds nothing")
            << QRectF(10, 20, 1, 1) << QRectF(0, 0, 0, 0) << QRectF(10, 20, 1, 1);
        QTest::newRow("null other far away adds nothing")
            << QRectF(10, 20, 1, 1) << QRectF(500, 500, 0, 0) << QRectF(10, 20, 1, 1);
        QTest::newRow("null own rect takes the other")
            << QRectF(0, 0, 0, 0) << QRectF(30, 40, 1, 1) << QRectF(30, 40, 1, 1);
        // Only the height is 0, so the area is not null and takes part. The union runs from x 5 to
        // 11 and from y 0 to 21, giving 6 by 21.
        QTest::newRow("x only given still counts")
            << QRectF(10, 20, 1, 1) << QRectF(5, 0, 1, 0) << QRectF(5, 0, 6, 21);
    }
    // The stop reaches the patterns of a branch being merged in, and the
    // step pairs being counted, so that a cancelled load ends soon.
    void adoptionAndCountingStopOnCancel()
    {
        Nest nest;
        QVERIFY(nest.resize(1));
        fillBranch(*nest.branch(0), "A", GestureDown, QRectF(0, 0, 1, 1), {{{0, 1, 0}, 0}});
        auto source = std::make_unique<Branch>();
        Entries many;
        // The first of these, 0 1 0, is already in the slot, so a finished merge would hold
        // exactly 10000 patterns. Anything less shows that it broke off.
        for (int i = 0; i < 10000; ++i)
            many << Entry(Steps{0, i + 1, 0}, 0);
        fillBranch(*source, "A", GestureDown, QRectF(0, 0, 1, 1), many);
        // Set before the work starts, so the outcome does not depend on timing.
        const std::atomic<bool> cancel{true};
        // A cancelled adoption still returns true; only the pattern count tells that it stopped
        // early.
        QVERIFY(nest.adoptBranch(0, source, &cancel));
        QVERIFY(nest.branch(0)->patternCount() < 10000);
        // Counting does report the cancel, with false, and leaves no step pairs. The same nest can
        // be counted again later without the flag.
        QVERIFY(!nest.countStepPairs(&cancel));
        QVERIFY(!nest.branch(0)->patterns().hasStepPairs());
        QVERIFY(nest.countStepPairs());
        QVERIFY(nest.branch(0)->patterns().hasStepPairs());
    }

    // Both branches carry the key K, since merge unites areas only when the keys match.
    void unite()
    {
        QFETCH(QRectF, a);
        QFETCH(QRectF, b);
        QFETCH(QRectF, united);
        Branch one, other;
        fillBranch(one, "K", GestureDown, a);
        fillBranch(other, "K", GestureDown, b);
        QVERIFY(one.merge(other));
        QCOMPARE(one.mRect, united);
        QCOMPARE(one.mRect.x(), united.x());
        QCOMPARE(one.mRect.y(), united.y());
    }

    // The reader's own union must be Qt's to the bit, or areas (and the
    // pictures drawn from them) would drift; sizes are drawn from a few
    // values so that nulls, zero sides, negative sides and ties all occur.
    void unitedAreaIsQtsUnion()
    {
        QRandomGenerator random(20261219);
        const qreal sides[] = {0, 0, 1, -1, 0.5, -2.25, 1e-300, 3e38};
        auto side = [&] { return sides[random.bounded(8)]; };
        auto place = [&] { return random.bounded(4) == 0 ? 0.0 : random.bounded(2000.0) - 1000.0; };
        for (int i = 0; i < 100000; ++i) {
            const QRectF a(place(), place(), side(), side());
            const QRectF b(place(), place(), side(), side());
            const QRectF ours = unitedArea(a, b);
            const QRectF qts = a.united(b);
            const qreal got[] = {ours.x(), ours.y(), ours.width(), ours.height()};
            const qreal want[] = {qts.x(), qts.y(), qts.width(), qts.height()};
            // Compares bytes, because == on numbers would take 0.0 and -0.0 as equal, and QRectF's
            // own == is only approximate.
            if (std::memcmp(got, want, sizeof got) != 0) {
                QFAIL(qPrintable(QStringLiteral("(%1 %2 %3 %4) | (%5 %6 %7 %8)")
                                     .arg(a.x())
                                     .arg(a.y())
                                     .arg(a.width())
                                     .arg(a.height())
                                     .arg(b.x())
                                     .arg(b.y())
                                     .arg(b.width())
                                     .arg(b.height())));
            }
        }
    }

    // The rank is the largest count, and the weight is the sum of count plus one over the
    // patterns: 5, 1 and 0 give rank 5 and weight 6 + 2 + 1 = 9. The largest count comes last in
    // one row and first in another, so neither position can pass for the maximum.
    void rankAndWeight_data()
    {
        QTest::addColumn<Entries>("patterns");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("weight");
        QTest::newRow("no patterns") << Entries{} << 0 << 0;
        QTest::newRow("one counted 0") << Entries{{{0, 1, 0}, 0}} << 0 << 1;
        QTest::newRow("counts 0 and 2") << Entries{{{0, 1, 0}, 0}, {{0, 2, 0}, 2}} << 2 << 4;
        QTest::newRow("largest first") << Entries{{{0, 1, 0}, 5}, {{0, 2, 0}, 1}, {{0, 3, 0}, 0}} << 5 << 9;
    }
    void rankAndWeight()
    {
        QFETCH(Entries, patterns);
        QFETCH(int, rank);
        QFETCH(int, weight);
        Branch b;
        fillBranch(b, "K", GestureDown, QRectF(), patterns);
        QCOMPARE(b.rank(), rank);
        QCOMPARE(b.weight(), weight);
        QCOMPARE(b.patternCount(), patterns.size());
        QCOMPARE(b.hasPatterns(), !patterns.isEmpty());
    }

    // Out of range, countAt gives 0 and pattern gives null. A 0 from countAt is thus ambiguous:
    // position 0 exists with count 0, position 2 does not exist. Only pattern tells them apart.
    void patternAccessByPosition()
    {
        Branch b;
        QCOMPARE(b.countAt(0), 0);
        QVERIFY(!b.pattern(0));
        fillBranch(b, "K", GestureDown, QRectF(), {{{0, 1, 0}, 0}, {{0, 2, 0}, 2}});
        const Branch& cb = b;
        QCOMPARE(cb.countAt(1), 2);
        QCOMPARE(cb.countAt(0), 0);
        QCOMPARE(cb.countAt(2), 0);
        QCOMPARE(cb.countAt(-1), 0);
        QVERIFY(!cb.pattern(-1));
        QVERIFY(!cb.pattern(2));
        QCOMPARE(cb.pattern(1)->steps()[1], 2);
        // Compares addresses, as pattern must hand out the stored pattern and not a copy.
        QCOMPARE(b.pattern(1), &b.mPatterns.at(1));
    }

    // The first call stores the steps with the given count 7. The second finds them already there,
    // ignores its own 7 and adds one, which gives 8.
    void addPatternFollowsCollect()
    {
        Branch b;
        fillBranch(b, "K", GestureDown, QRectF());
        const int steps[] = {0, 1, 0};
        QVERIFY(b.addPattern(StepSpan(steps, 3), 7));
        QVERIFY(b.addPattern(StepSpan(steps, 3), 7));
        QCOMPARE(entriesOf(b), (Entries{{{0, 1, 0}, 8}}));
    }

    void branchOutOfRangeIsNull()
    {
        Nest nest;
        QVERIFY(!nest.branch(0));
        Branch b;
        fillBranch(b, "K", GestureDown, QRectF());
        QVERIFY(nest.setBranch(0, b));
        const Nest& cn = nest;
        QVERIFY(!cn.branch(-1));
        QVERIFY(!cn.branch(cn.count()));
        QVERIFY(cn.branch(0));
        QVERIFY(!nest.setBranch(-1, b));
        QCOMPARE(nest.count(), 1);
    }

    // The slots before the one set must be real default branches, not null; isDefault checks both.
    void setBranchGrowsWithDefaultSlots()
    {
        Nest nest;
        Branch b;
        fillBranch(b, "Save", GestureDown, QRectF(120, 40, 2, 2), {{{5, 1, 5}, 3}});
        QVERIFY(nest.setBranch(5, b));
        QCOMPARE(nest.count(), 6);
        for (int i = 0; i < 5; ++i)
            QVERIFY2(isDefault(nest.branch(i)), qPrintable(QString::number(i)));
        QCOMPARE(nest.branch(5)->mKey, QString("Save"));
        QCOMPARE(nest.branch(5)->mGesture, int(GestureDown));
        QCOMPARE(nest.branch(5)->mRect, QRectF(120, 40, 2, 2));
        QCOMPARE(entriesOf(*nest.branch(5)), (Entries{{{5, 1, 5}, 3}}));
    }

    void clearThenSetBranchReusesTheBranch()
    {
        Nest nest;
        Branch old;
        fillBranch(old, "Old", GestureMenu, QRectF(1, 2, 3, 4), {{{0, 1, 0}, 9}, {{0, 2, 0}, 1}});
        QVERIFY(nest.setBranch(0, old));
        QVERIFY(nest.setBranch(1, old));
        // Taken before clear, since branch() returns null afterwards. Getting the same addresses
        // back later shows that the Branch objects were kept and reused.
        Branch* slot0 = nest.branch(0);
        Branch* slot1 = nest.branch(1);
        nest.clear();
        QCOMPARE(nest.count(), 0);
        QVERIFY(!nest.branch(0));

        Branch b;
        fillBranch(b, "New", GestureDown, QRectF(7, 8, 1, 1));
        QVERIFY(nest.setBranch(0, b));
        QCOMPARE(nest.branch(0), slot0);
        QCOMPARE(nest.branch(0)->mKey, QString("New"));
        QCOMPARE(nest.branch(0)->mGesture, int(GestureDown));
        QCOMPARE(nest.branch(0)->mRect, QRectF(7, 8, 1, 1));
        QVERIFY(!nest.branch(0)->hasPatterns());

        // A slot brought back into use without being set is default.
        QVERIFY(nest.resize(2));
        QCOMPARE(nest.branch(1), slot1);
        QVERIFY(isDefault(nest.branch(1)));
    }

    // The target starts with five filled slots, while the source has three and never set its
    // middle one. The assign must therefore shrink the target, blank slot 1 and drop the stale
    // pattern from slot 2.
    void assignCopiesEverySlot()
    {
        Nest source;
        Branch b;
        fillBranch(b, "A", GestureDown, QRectF(1, 1, 1, 1), {{{0, 1, 0}, 2}});
        QVERIFY(source.setBranch(0, b));
        fillBranch(b, "B", GestureMenu, QRectF(2, 2, 1, 1));
        QVERIFY(source.setBranch(2, b));

        Nest target;
        fillBranch(b, "Stale", GestureUp, QRectF(9, 9, 9, 9), {{{3, 4, 3}, 1}});
        for (int i = 0; i < 5; ++i)
            QVERIFY(target.setBranch(i, b));
        QVERIFY(target.assign(source));
        QCOMPARE(target.count(), 3);
        QCOMPARE(target.branch(0)->mKey, QString("A"));
        QCOMPARE(entriesOf(*target.branch(0)), (Entries{{{0, 1, 0}, 2}}));
        QVERIFY(isDefault(target.branch(1)));
        QCOMPARE(target.branch(2)->mKey, QString("B"));
        QCOMPARE(target.branch(2)->mGesture, int(GestureMenu));
        QVERIFY(!target.branch(2)->hasPatterns());
    }

    // An assign that cleared the target before reading the source would lose everything here, as
    // both are the same object.
    void assignToItselfKeepsTheNest()
    {
        Nest nest;
        Branch b;
        fillBranch(b, "A", GestureDown, QRectF(1, 1, 1, 1), {{{0, 1, 0}, 2}});
        QVERIFY(nest.setBranch(0, b));
        QVERIFY(nest.assign(nest));
        QCOMPARE(nest.count(), 1);
        QCOMPARE(nest.branch(0)->mKey, QString("A"));
        QCOMPARE(entriesOf(*nest.branch(0)), (Entries{{{0, 1, 0}, 2}}));
    }

    // Slots lie in chunks: a shrink keeps the branches of every chunk for
    // reuse, and a slot brought back is default wherever it lies.
    void slotsAcrossChunksKeepTheirBranchesReset()
    {
        Nest nest;
        Branch b;
        fillBranch(b, "Far", GestureMenu, QRectF(5, 6, 1, 1), {{{0, 1, 0}, 4}});
        const QList<int> indices{0, 1023, 1024, 70000};
        QList<Branch*> made;
        for (const int i : indices) {
            QVERIFY(nest.setBranch(i, b));
            made << nest.branch(i);
        }
        QVERIFY(nest.resize(1));
        QVERIFY(!nest.branch(1024));
        QVERIFY(nest.resize(80000));
        // Starts at 1 because slot 0 survived the shrink to one slot and keeps its content, as the
        // last check confirms.
        for (int k = 1; k < indices.size(); ++k) {
            QCOMPARE(nest.branch(indices[k]), made[k]);
            QVERIFY2(isDefault(nest.branch(indices[k])), qPrintable(QString::number(indices[k])));
        }
        QVERIFY(isDefault(nest.branch(79999)));
        QCOMPARE(nest.branch(0)->mKey, QString("Far"));
    }

    // A stage indexed by key over millions of slots holds storage only for
    // the keys it stages: branches taken out leave no slots behind, and a
    // trim gives back the rest.
    void takenBranchesLeaveNoSlotsBehind()
    {
        Nest stage;
        QVERIFY(stage.resizeEmpty(4 << 20));
        QCOMPARE(stage.heldSlots(), 0);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<Branch>> taken;
            for (int i = round; i < 4 << 20; i += 40000) {
                Branch* made = stage.ensureBranch(i);
                QVERIFY(made);
                made->mKey = QString::number(i);
                // Ownership moves to the vector and the slot then reads as null. The taken
                // branches live until the round ends, so held slots are checked while those
                // branches still exist.
                taken.push_back(stage.takeSlot(i));
                QCOMPARE(taken.back()->mKey, QString::number(i));
                QVERIFY(!stage.branch(i));
            }
            QVERIFY(stage.heldSlots() <= 4096);
        }
        // Leaves one branch at 3145728, far beyond the coming count of 10, so that resizing and
        // trimming have something to give back.
        QVERIFY(stage.ensureBranch(3 << 20));
        stage.resizeEmpty(10);
        stage.trim();
        QCOMPARE(stage.heldSlots(), 0);
        QCOMPARE(stage.count(), 10);
    }

    // Between two resizes, threads adopt branches into distinct slots at
    // once, as the search pool's lanes do, chunks shared among them.
    void distinctSlotsAdoptedFromSeveralThreads()
    {
        constexpr int Slots = 50000;
        constexpr int Threads = 4;
        Nest nest;
        QVERIFY(nest.resizeEmpty(Slots));
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int t = 0; t < Threads; ++t) {
            // Thread t handles t, t + 4, t + 8 and so on, so no slot is shared although
            // neighbouring slots belong to different threads. adoptBranch takes the pointer by
            // reference and must leave it null on success. Failures go into an atomic counter that
            // is checked after the join.
            threads.emplace_back([&nest, &failed, t] {
                for (int i = t; i < Slots; i += Threads) {
                    auto branch = std::make_unique<Branch>();
                    branch->mKey = QString::number(i);
                    branch->mGesture = GestureDown;
                    if (!nest.adoptBranch(i, branch) || branch)
                        ++failed;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failed.load(), 0);
        for (int i = 0; i < Slots; ++i) {
            QVERIFY(nest.branch(i));
            QCOMPARE(nest.branch(i)->mKey, QString::number(i));
        }
        // All 50000 slots are in use, so at least that many are held; the upper bound limits what
        // may be held beyond them.
        QVERIFY(nest.heldSlots() >= Slots && nest.heldSlots() < Slots + 4096);
    }

    void dumpOfEmptyNest() { QCOMPARE(dumpOf(Nest()), QStringList{"Nest size= 0 "}); }

    void dumpOfOneBranch()
    {
        Nest nest;
        Branch b;
        fillBranch(b, "A", GestureDown, QRectF());
        QVERIFY(nest.setBranch(0, b));
        QCOMPARE(dumpOf(nest), (QStringList{"Nest size= 1 ", "\t 0 key= \"A\"  gesture= 1 "}));
    }

    // Slot 0 was only made by growing the nest, yet it is printed too, with its null key as an
    // empty string and gesture -1.
    void dumpOfEmptySlot()
    {
        Nest nest;
        Branch b;
        fillBranch(b, "B", GestureMenu, QRectF());
        QVERIFY(nest.setBranch(1, b));
        QCOMPARE(dumpOf(nest),
            (QStringList{"Nest size= 2 ", "\t 0 key= \"\"  gesture= -1 ", "\t 1 key= \"B\"  gesture= 3 "}));
    }
};

// Runs on a core application, without a window system. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNest)
#include "tst_nest.moc"
