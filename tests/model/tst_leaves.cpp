/*
 * Checks how a nest of branches becomes a list of leaves and how those leaves get their places.
 * The builder turns the filled slots of a nest into leaves, with the highest slot at the front.
 * The layout then works in two steps: normalize writes each leaf's relative position, and place
 * maps it onto the rectangles of the view. Further tests cover the list itself: its order, the
 * reuse of its records, its walks in blocks and in parts, its maxima and the lookup of leaves by
 * index. The debug output is caught in a global list that the dump tests clear first.
 */
#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/pattern.h"
#include "model/leaf.h"
#include "model/leafbuilder.h"
#include "model/leaflayout.h"
#include "model/leaflist.h"
#include "model/segmentcounts.h"

#include <QSet>
#include <QtTest>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

// One slot of a test nest. The row's place in its list becomes the slot number, and in the tables
// below the patterns of a row begin and end with that number.
struct BranchRow
{
    QString key;
    int gesture;
    QRectF rect;
    QList<QList<int>> patterns; // steps; each seen once more per repeat in the list
};

// The steps are copied into a vector because the span takes a pointer and a length. The vector
// lives until addPattern has returned. A failing QVERIFY leaves only this helper, and the calling
// test runs on with the failure recorded.
void addPattern(domain::Branch& branch, const QList<int>& steps)
{
    const std::vector<int> run(steps.begin(), steps.end());
    QVERIFY(branch.addPattern(domain::StepSpan(run.data(), static_cast<int>(run.size()))));
}

// Replaces the whole content of the nest, slot by slot from 0. Leaves of an earlier build still
// describe the old content, so the tests build again after a refill before they look at leaves.
void fillNest(domain::Nest& nest, const QList<BranchRow>& rows)
{
    nest.clear();
    for (int i = 0; i < rows.count(); ++i) {
        domain::Branch branch;
        branch.mKey = rows[i].key;
        branch.mGesture = rows[i].gesture;
        branch.mRect = rows[i].rect;
        for (const QList<int>& steps : rows[i].patterns)
            addPattern(branch, steps);
        QVERIFY(nest.setBranch(i, branch));
    }
}

// Leaves the branch null and the weight at 0, as a new leaf has them. Tests in which the index
// plays no part let it default to 0, so several leaves of one list may share it.
ui::Leaf leafOf(const QString& key, int kind, const QRectF& rect, int index = 0)
{
    ui::Leaf leaf;
    leaf.mKey = key;
    leaf.mKind = kind;
    leaf.mRect = rect;
    leaf.mIndex = index;
    return leaf;
}

// Follows the node chain from the front, which makes the result the reference order for the other
// ways of walking the list. Since add puts a leaf at the front, leaves added as 0, 1, 2 come out
// as 2, 1, 0.
QList<int> indices(const ui::LeafList& list)
{
    QList<int> out;
    for (auto* node = list.firstNode(); node; node = node->next)
        out << node->item->mIndex;
    return out;
}

// Returns pointers to the list's own records, not copies. Tests use them to write positions into
// the list and to see whether a later build uses the same records again.
QList<ui::Leaf*> leaves(const ui::LeafList& list)
{
    QList<ui::Leaf*> out;
    for (auto* node = list.firstNode(); node; node = node->next)
        out << node->item;
    return out;
}

// Global because a Qt message handler is a plain function and cannot capture a local list. It
// keeps its content from one test to the next, so it must be cleared before each capture.
QStringList gMessages;

// Keeps debug messages and drops the other types, so while it is installed a warning from Qt
// appears nowhere.
void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        gMessages << message;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

Q_DECLARE_METATYPE(QList<QRectF>)

class TestLeaves : public QObject
{
    Q_OBJECT

private slots:
    void newLeaf()
    {
        const ui::Leaf leaf;
        QVERIFY(leaf.mBranch == nullptr);
        QVERIFY(leaf.mKey.isEmpty());
        QCOMPARE(leaf.mWeight, 0);
        QCOMPARE(leaf.mRect, QRectF(0, 0, 0, 0));
        QCOMPARE(leaf.mLoc, QPointF(0, 0));
        QCOMPARE(leaf.mNorm, QPointF(0, 0));
    }

    // Assignment copies what a leaf stands for but not where it lies: mLoc and mNorm of the target
    // stay. Code that wants the position too has to copy it separately.
    void assignmentKeepsTheTargetsPositions()
    {
        domain::Branch branch;
        ui::Leaf source = leafOf("A", domain::GestureUp, QRectF(1, 2, 3, 4), 7);
        source.mBranch = &branch;
        source.mWeight = 5;
        source.mLoc = QPointF(10, 11);
        source.mNorm = QPointF(0.1, 0.2);
        ui::Leaf target;
        target.mLoc = QPointF(50, 60);
        target.mNorm = QPointF(0.5, 0.6);
        target = source;
        QCOMPARE(target.mIndex, 7);
        QVERIFY(target.mBranch == &branch);
        QCOMPARE(target.mKey, QString("A"));
        QCOMPARE(target.mKind, int(domain::GestureUp));
        QCOMPARE(target.mWeight, 5);
        QCOMPARE(target.mRect, QRectF(1, 2, 3, 4));
        QCOMPARE(target.mLoc, QPointF(50, 60));
        QCOMPARE(target.mNorm, QPointF(0.5, 0.6));
        // Assigning a leaf to itself must not lose the key or move the leaf.
        target = target;
        QCOMPARE(target.mKey, QString("A"));
        QCOMPARE(target.mLoc, QPointF(50, 60));
    }

    void setBranchCopiesTheBranchOnly()
    {
        domain::Branch branch;
        branch.mKey = "Enter";
        branch.mGesture = domain::GestureMenu;
        branch.mRect = QRectF(5, 6, 7, 8);
        addPattern(branch, {0, 1, 0});
        // The same steps again: the branch then holds two patterns, the first with one repeat and
        // the second with none. Each pattern counts its repeats plus one, so the weight equals the
        // number of patterns added, here 3.
        addPattern(branch, {0, 1, 0});
        addPattern(branch, {0, 2, 0});
        ui::Leaf leaf;
        leaf.mIndex = 9;
        leaf.mLoc = QPointF(1, 1);
        leaf.mNorm = QPointF(2, 2);
        // setBranch takes key, gesture, rectangle and weight from the branch. The index and both
        // positions belong to the list and the layout, so they must come through unchanged.
        leaf.setBranch(&branch);
        QVERIFY(leaf.mBranch == &branch);
        QCOMPARE(leaf.mKey, QString("Enter"));
        QCOMPARE(leaf.mKind, int(domain::GestureMenu));
        QCOMPARE(leaf.mRect, QRectF(5, 6, 7, 8));
        QCOMPARE(leaf.mWeight, 3); // (1 + 1) + (0 + 1)
        QCOMPARE(leaf.mIndex, 9);
        QCOMPARE(leaf.mLoc, QPointF(1, 1));
        QCOMPARE(leaf.mNorm, QPointF(2, 2));
    }

    void isInsideIncludesTheEdges_data()
    {
        QTest::addColumn<QPointF>("loc");
        QTest::addColumn<bool>("inside");
        QTest::newRow("centre") << QPointF(15, 15) << true;
        QTest::newRow("top-left corner") << QPointF(10, 10) << true;
        // The rectangle runs from 10 to 20 both ways, and a point on its right or bottom edge
        // still counts as inside.
        QTest::newRow("bottom-right corner") << QPointF(20, 20) << true;
        QTest::newRow("left of it") << QPointF(9.99, 15) << false;
        QTest::newRow("below it") << QPointF(15, 20.01) << false;
    }
    void isInsideIncludesTheEdges()
    {
        QFETCH(QPointF, loc);
        QFETCH(bool, inside);
        ui::Leaf leaf;
        leaf.mLoc = loc;
        QCOMPARE(leaf.isInside(QRectF(10, 10, 10, 10)), inside);
    }

    void factoryResetKeepsKeyAndIndex()
    {
        domain::Branch branch;
        ui::Leaf leaf = leafOf("K", domain::GestureDown, QRectF(1, 1, 1, 1), 4);
        leaf.mBranch = &branch;
        leaf.mWeight = 3;
        // A reset clears the branch and the weight only. The old key and index stay in the record,
        // so whoever uses it again must write both.
        ui::LeafList::factory().reset(&leaf);
        QVERIFY(leaf.mBranch == nullptr);
        QCOMPARE(leaf.mWeight, 0);
        QCOMPARE(leaf.mKey, QString("K"));
        QCOMPARE(leaf.mIndex, 4);
        QVERIFY(!ui::LeafList::factory().mSort);
        QVERIFY(ui::LeafList::factory().nullValue() == nullptr);
    }

    void factoryCompare_data()
    {
        QTest::addColumn<QString>("keyA");
        QTest::addColumn<int>("kindA");
        QTest::addColumn<double>("topA");
        QTest::addColumn<QString>("keyB");
        QTest::addColumn<int>("kindB");
        QTest::addColumn<double>("topB");
        QTest::addColumn<int>("order");
        const int menu = domain::GestureMenu;
        const int down = domain::GestureDown;
        // The kind is compared first: the menu leaf comes after the other one although its key and
        // its top are both smaller.
        QTest::newRow("menu after other") << "A" << menu << 0.0 << "B" << down << 50.0 << 1;
        QTest::newRow("other before menu") << "B" << down << 50.0 << "A" << menu << 0.0 << -1;
        QTest::newRow("menus by key") << "Alpha" << menu << 9.0 << "Beta" << menu << 1.0 << -1;
        QTest::newRow("menus by key, reversed") << "Beta" << menu << 1.0 << "Alpha" << menu << 9.0 << 1;
        // Keys compare by character code, where "a" (97) comes after "B" (66). Ignoring case would
        // turn the order round.
        QTest::newRow("menu keys are case-sensitive") << "a" << menu << 0.0 << "B" << menu << 0.0 << 1;
        QTest::newRow("equal menu keys") << "M" << menu << 0.0 << "M" << menu << 5.0 << 0;
        QTest::newRow("others by top") << "Z" << down << 10.0 << "A" << down << 20.0 << -1;
        QTest::newRow("others by top, reversed") << "A" << down << 20.0 << "Z" << down << 10.0 << 1;
        // Between two leaves that are not menus the key has no say, so "A" and "Z" with the same
        // top are equal.
        QTest::newRow("others, same top") << "A" << down << 20.0 << "Z" << down << 20.0 << 0;
    }
    void factoryCompare()
    {
        QFETCH(QString, keyA);
        QFETCH(int, kindA);
        QFETCH(double, topA);
        QFETCH(QString, keyB);
        QFETCH(int, kindB);
        QFETCH(double, topB);
        QFETCH(int, order);
        ui::Leaf a = leafOf(keyA, kindA, QRectF(0, topA, 1, 1));
        ui::Leaf b = leafOf(keyB, kindB, QRectF(0, topB, 1, 1));
        QCOMPARE(ui::LeafList::factory().compare(&a, &b), order);
    }

    void factoryCompareWithNull()
    {
        ui::Leaf a;
        // A null on either side counts as equal, so the comparison does not read through it.
        QCOMPARE(ui::LeafList::factory().compare(&a, nullptr), 0);
        QCOMPARE(ui::LeafList::factory().compare(nullptr, &a), 0);
    }

    void builderOrderAndDump()
    {
        domain::Nest nest;
        fillNest(nest,
            {{"A", domain::GestureDown, QRectF(10, 20, 1, 1), {}},
                {"B", domain::GestureUp, QRectF(30, 40, 1, 1), {{1, 0, 1}}},
                {"C", domain::GestureDown, QRectF(50, 60, 1, 1), {}}});
        ui::LeafList list;
        ui::LeafBuilder(&list).build(nest);
        // The slots were filled as 0, 1, 2, and the list holds them from the highest down.
        // Position i in the list is therefore slot 2 - i, which the loop below uses to find the
        // branch.
        QCOMPARE(indices(list), QList<int>({2, 1, 0}));
        const QList<ui::Leaf*> all = leaves(list);
        QCOMPARE(all[0]->mKey, QString("C"));
        QCOMPARE(all[1]->mKey, QString("B"));
        QCOMPARE(all[1]->mKind, int(domain::GestureUp));
        QCOMPARE(all[1]->mWeight, 1);
        QCOMPARE(all[2]->mRect, QRectF(10, 20, 1, 1));
        for (int i = 0; i < 3; ++i)
            QVERIFY(all[i]->mBranch == nest.branch(2 - i));
        QCOMPARE(list.menuCount(), 0);

        gMessages.clear();
        all[1]->mLoc = QPointF(3.5, 4);
        // No check stands between installing the handler and putting the old one back: a failing
        // QCOMPARE returns at once and would leave the collector in place for the tests that
        // follow.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        list.dump();
        qInstallMessageHandler(previous);
        QCOMPARE(gMessages.count(), 4);
        QCOMPARE(gMessages[0], QString("LeafList size= 3"));
        // The number after the tab is the position in the list, not the leaf's index: "C" has
        // index 2 and is printed as 0. The values l and t are the left and top of its rectangle.
        QCOMPARE(gMessages[1], QString("\t 0   key= \"C\" l= 50 t= 60 loc= QPointF(0,0)"));
        QCOMPARE(gMessages[2], QString("\t 1   key= \"B\" l= 30 t= 40 loc= QPointF(3.5,4)"));
        QCOMPARE(gMessages[3], QString("\t 2   key= \"A\" l= 10 t= 20 loc= QPointF(0,0)"));
    }

    void dumpOfAnEmptyList()
    {
        ui::LeafList list;
        gMessages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        list.dump();
        qInstallMessageHandler(previous);
        // An empty list still prints its size line, and nothing after it.
        QCOMPARE(gMessages, QStringList({"LeafList size= 0"}));
    }

    void menuCountFollowsTheBuild()
    {
        domain::Nest nest;
        fillNest(nest,
            {{"File", domain::GestureMenu, QRectF(0, 0, 1, 1), {}},
                {"A", domain::GestureDown, QRectF(10, 20, 1, 1), {}},
                {"Edit", domain::GestureMenu, QRectF(0, 0, 1, 1), {}},
                {"B", domain::GestureUp, QRectF(30, 40, 1, 1), {}}});
        ui::LeafList list;
        ui::LeafBuilder builder(&list);
        builder.build(nest);
        QCOMPARE(list.menuCount(), 2);
        QCOMPARE(list.count(), 4);
        // These pointers are kept across the next build on purpose. The records stay but their
        // content changes, so a pointer taken before a build may describe another branch after it.
        const QList<ui::Leaf*> first = leaves(list);

        fillNest(nest,
            {{"X", domain::GestureDown, QRectF(1, 1, 1, 1), {}},
                {"Y", domain::GestureDown, QRectF(2, 2, 1, 1), {}}});
        builder.build(nest);
        // The count belongs to the latest build alone: the two menu leaves of the first nest must
        // not be carried over.
        QCOMPARE(list.menuCount(), 0);
        QCOMPARE(indices(list), QList<int>({1, 0}));
        // The records of the previous load are reused, not made anew.
        for (ui::Leaf* leaf : leaves(list))
            QVERIFY(first.contains(leaf));

        domain::Nest empty;
        // Building from an empty nest is how a list is emptied by the builder; the leaves of the
        // previous nest must not stay behind.
        builder.build(empty);
        QVERIFY(list.isEmpty());
        QCOMPARE(list.menuCount(), 0);
    }

    // Walked through the blocks, the leaves come as the chain gives them:
    // past a first block that was reserved, over one grown without a
    // reserve, and again once the list is cleared and filled anew.
    void forEachLeafFollowsTheChain_data()
    {
        QTest::addColumn<int>("reserved");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("empty") << 0 << 0 << 0;
        QTest::newRow("within one block") << 10 << 7 << 3;
        // Room for 5 leaves and then 300 added, so the walk has to cross from the reserved block
        // into grown ones.
        QTest::newRow("grown past the reserve") << 5 << 300 << 200;
        QTest::newRow("refilled further") << 0 << 70 << 500;
    }

    void forEachLeafFollowsTheChain()
    {
        QFETCH(int, reserved);
        QFETCH(int, first);
        QFETCH(int, second);
        ui::LeafList list;
        list.reserve(reserved);
        // Compares three walks over the same list: by block, by block through a const list, and in
        // parts. The checks return from the lambda only, so after a failure the test still goes on
        // to its next stage.
        const auto check = [&list](int count) {
            QList<ui::Leaf*> walked;
            list.forEachLeaf([&walked](ui::Leaf& leaf) { walked << &leaf; });
            QList<const ui::Leaf*> walkedConst;
            static_cast<const ui::LeafList&>(list).forEachLeaf(
                [&walkedConst](const ui::Leaf& leaf) { walkedConst << &leaf; });
            QCOMPARE(walked, leaves(list));
            QCOMPARE(walkedConst.size(), walked.size());
            for (int i = 0; i < walked.size(); ++i)
                QVERIFY(walkedConst[i] == walked[i]);
            // In parts on several threads, parts crossing the blocks.
            std::vector<QList<const ui::Leaf*>> parts(static_cast<size_t>(count / 7 + 1));
            // Each part appends to its own entry of the vector, which has its full size before the
            // call. The threads therefore share no list and need no lock.
            const int partCount = list.forEachLeafInParts(
                7, [&parts](int part, const ui::Leaf& leaf) { parts[static_cast<size_t>(part)] << &leaf; });
            // The count divided by 7, rounded up: 300 leaves give 306 / 7 = 43 parts, the last
            // with 6 leaves, and an empty list gives none.
            QCOMPARE(partCount, (count + 6) / 7);
            QList<const ui::Leaf*> joined;
            // Joining in order of part number must restore the order of the chain, whichever
            // thread finished first.
            for (const QList<const ui::Leaf*>& part : parts)
                joined << part;
            QCOMPARE(joined, walkedConst);
            QCOMPARE(list.count(), count);
        };
        for (int i = 0; i < first; ++i)
            list.add(leafOf("A", domain::GestureDown, QRectF(), i));
        check(first);
        list.clear();
        // After clear a walk must visit nothing, even though 300 leaves were there a moment ago in
        // the largest case.
        check(0);
        for (int i = 0; i < second; ++i)
            list.add(leafOf("B", domain::GestureDown, QRectF(), i));
        check(second);
        // The leaf added last is at the front. With no leaves the default -1 equals second - 1 =
        // -1, so the empty row passes as well.
        QCOMPARE(indices(list).value(0, -1), second - 1);
    }

    void addCountsMenuLeavesUntilClear()
    {
        ui::LeafList list;
        list.add(leafOf("M", domain::GestureMenu, QRectF()));
        list.add(leafOf("D", domain::GestureDown, QRectF()));
        list.add(leafOf("N", domain::GestureMenu, QRectF()));
        QCOMPARE(list.menuCount(), 2);
        // add puts each leaf at the front, so the last one added is the first.
        QCOMPARE(list.first()->mKey, QString("N"));
        list.clear();
        QCOMPARE(list.menuCount(), 0);
        QVERIFY(list.isEmpty());
    }

    void branchOf()
    {
        domain::Branch one, two;
        ui::LeafList list;
        // Index -1 marks a leaf that cannot be looked up. It has a branch here, so the null answer
        // for -1 below comes from the index and not from a missing branch.
        ui::Leaf leaf = leafOf("A", domain::GestureDown, QRectF(), -1);
        leaf.mBranch = &one;
        list.add(leaf);
        // add stores a copy, so the same local leaf can be changed and added again without
        // touching the one already in the list.
        leaf.mIndex = 3;
        list.add(leaf);
        leaf.mBranch = &two;
        list.add(leaf); // a second leaf with index 3, now at the front
        QVERIFY(list.branchOf(-1) == nullptr);
        QVERIFY(list.branchOf(-5) == nullptr);
        QVERIFY(list.branchOf(3) == &two);
        QVERIFY(list.branchOf(0) == nullptr);
        QVERIFY(list.branchOf(4) == nullptr);
    }

    // The index answers as the walk does: the first leaf from the front.
    void branchOfIndexed_data()
    {
        QTest::addColumn<QList<int>>("indices"); // of the leaves, in the order added
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("expected"); // position added of the answering leaf, -1 for none

        QTest::newRow("empty list") << QList<int>{} << 0 << -1;
        QTest::newRow("negative") << QList<int>{0, 1} << -1 << -1;
        QTest::newRow("one leaf") << QList<int>{0} << 0 << 0;
        // Three leaves share index 2. The one added last stands at the front, so position 2
        // answers.
        QTest::newRow("last added wins") << QList<int>{2, 2, 2} << 2 << 2;
        QTest::newRow("gap between indices") << QList<int>{0, 5} << 3 << -1;
        QTest::newRow("past the largest") << QList<int>{0, 5} << 6 << -1;
        QTest::newRow("leaf without index") << QList<int>{-1, 1} << 1 << 1;
        // Two leaves with indices far apart: the large index must be found without the indices in
        // between being present.
        QTest::newRow("sparse list") << QList<int>{1000, 1} << 1000 << 0;
    }

    void branchOfIndexed()
    {
        QFETCH(QList<int>, indices);
        QFETCH(int, asked);
        QFETCH(int, expected);
        // Sized once and not grown later, so the pointers that the leaves keep to its elements
        // stay valid for the whole test.
        std::vector<domain::Branch> branches(static_cast<size_t>(indices.count()));
        ui::LeafList list;
        for (int i = 0; i < indices.count(); ++i) {
            ui::Leaf leaf = leafOf("A", domain::GestureDown, QRectF(), indices[i]);
            leaf.mBranch = &branches[static_cast<size_t>(i)];
            list.add(leaf);
        }
        const domain::Branch* want = expected < 0 ? nullptr : &branches[static_cast<size_t>(expected)];
        // The same question is asked before and after indexBranches, because the index may change
        // how an answer is found but not the answer.
        QVERIFY(list.branchOf(asked) == want);
        list.indexBranches();
        QVERIFY(list.branchOf(asked) == want);

        // An edit drops the index, and the answers follow the list.
        domain::Branch added;
        ui::Leaf leaf = leafOf("B", domain::GestureDown, QRectF(), asked);
        leaf.mBranch = &added;
        list.add(leaf);
        // The new leaf is at the front and takes over the asked index. When that index is negative
        // the leaf cannot be found, so the answer stays null.
        QVERIFY(list.branchOf(asked) == (asked < 0 ? nullptr : &added));
        list.clear();
        QVERIFY(list.branchOf(asked) == nullptr);
        // An index over an empty list must answer like the empty list itself, with nothing left
        // from the leaves that were cleared.
        list.indexBranches();
        QVERIFY(list.branchOf(asked) == nullptr);
    }

    // Every index a leaf carries has one ordinal, the index's first leaf
    // from the front, through the table and through the hash alike. The
    // curves take none when that leaf cannot be drawn, even with a drawable
    // leaf of the same index behind it.
    void ordinalsThroughTheIndex_data()
    {
        QTest::addColumn<QList<int>>("indices"); // of the leaves, in the order added
        QTest::addColumn<QList<int>>("undrawable"); // positions added whose place is not finite
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("expected"); // position added of the answering leaf, -1 for none
        QTest::addColumn<bool>("drawn"); // whether the curves take it

        QTest::newRow("one leaf") << QList<int>{0} << QList<int>{} << 0 << 0 << true;
        QTest::newRow("absent") << QList<int>{0, 5} << QList<int>{} << 3 << -1 << false;
        QTest::newRow("negative") << QList<int>{0, 1} << QList<int>{} << -1 << -1 << false;
        QTest::newRow("duplicate: the front") << QList<int>{2, 2} << QList<int>{} << 2 << 1 << true;
        // Position 1 was added last and is the front leaf of index 2. It has no finite place, so
        // the lookup still answers with it, but the curves get -1 and do not fall back on position
        // 0.
        QTest::newRow("undrawable front, drawable behind")
            << QList<int>{2, 2} << QList<int>{1} << 2 << 1 << false;
        // The same pair the other way round: the front leaf can be drawn, and the one behind it
        // does not matter.
        QTest::newRow("drawable front, undrawable behind")
            << QList<int>{2, 2} << QList<int>{0} << 2 << 1 << true;
        QTest::newRow("undrawable among others") << QList<int>{0, 1, 2} << QList<int>{1} << 2 << 2 << true;
        QTest::newRow("sparse") << QList<int>{1000000, 1} << QList<int>{} << 1000000 << 0 << true;
        // Index 1000000 occurs twice, and position 1 is in front of position 0. The rule for
        // duplicates has to hold for an index far from the others too.
        QTest::newRow("sparse duplicate, undrawable front")
            << QList<int>{1000000, 1000000, 1} << QList<int>{1} << 1000000 << 1 << false;
        QTest::newRow("sparse, the dense part") << QList<int>{1000000, 1} << QList<int>{} << 1 << 1 << true;
        QTest::newRow("leaf without index") << QList<int>{-1, 1} << QList<int>{} << 1 << 1 << true;
    }

    void ordinalsThroughTheIndex()
    {
        QFETCH(QList<int>, indices);
        QFETCH(QList<int>, undrawable);
        QFETCH(int, asked);
        QFETCH(int, expected);
        QFETCH(bool, drawn);
        ui::LeafList list;
        QList<const ui::Leaf*> added;
        for (int i = 0; i < indices.count(); ++i) {
            ui::Leaf* leaf = list.add(leafOf("A", domain::GestureDown, QRectF(), indices[i]));
            // A NaN in x alone is enough to make a leaf undrawable. The place is written through
            // the pointer that add returns, so it goes into the list's record.
            leaf->mLoc = undrawable.contains(i) ? QPointF(std::nan(""), 0) : QPointF(i, i);
            added << leaf;
        }
        const ui::Leaf* want = expected < 0 ? nullptr : added[expected];
        QVERIFY(list.leafOf(asked) == want);
        QCOMPARE(list.ordinalOf(asked), -1); // no index, no ordinals
        list.indexBranches();
        QVERIFY(list.leafOf(asked) == want);
        const int ordinal = list.ordinalOf(asked);
        // An ordinal must lead back to the expected leaf, and -1 is accepted only where no leaf is
        // expected.
        QVERIFY(ordinal >= 0 ? list.indexedLeaf(ordinal) == want : !want);
        // The curves use the list's own ordinal or none; they do not number the leaves again.
        QCOMPARE(ui::curveOrdinalOf(list, asked), drawn ? ordinal : -1);

        // One ordinal per index that a leaf carries, each back to its index.
        QSet<int> carried;
        for (int index : indices) {
            if (index >= 0)
                carried.insert(index);
        }
        QCOMPARE(list.indexedCount(), carried.count());
        // Ordinals run from 0 without gaps, and each maps to a leaf whose index maps back to the
        // same ordinal. This lets them serve as positions in an array.
        for (int at = 0; at < list.indexedCount(); ++at)
            QCOMPARE(list.ordinalOf(list.indexedLeaf(at)->mIndex), at);
    }

    void maxRankAndWeight()
    {
        ui::LeafList list;
        // An empty list has no largest value, and 0 stands in for it.
        QCOMPARE(list.maxRank(), 0);
        QCOMPARE(list.maxWeight(), 0);

        domain::Nest nest;
        fillNest(nest,
            {{"A", domain::GestureDown, QRectF(), {}},
                {"B", domain::GestureDown, QRectF(), {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}},
                {"C", domain::GestureDown, QRectF(), {{2, 0, 2}, {2, 1, 2}, {2, 0, 1, 2}}}});
        ui::LeafBuilder(&list).build(nest);
        QCOMPARE(list.maxRank(), 2); // B's pattern, seen twice again
        QCOMPARE(list.maxWeight(), 3); // B: 3; C: 1 + 1 + 1
        // A leaf without a branch takes no part.
        ui::Leaf stray = leafOf("S", domain::GestureDown, QRectF(), 9);
        stray.mWeight = 100;
        list.add(stray);
        QCOMPARE(list.maxWeight(), 3);

        // The maxima follow the new build: neither the old branches nor the stray leaf may keep
        // them up.
        fillNest(nest, {{"A", domain::GestureDown, QRectF(), {}}});
        ui::LeafBuilder(&list).build(nest);
        QCOMPARE(list.maxRank(), 0);
        QCOMPARE(list.maxWeight(), 0);
    }

    // The leaf view shades a disc by its leaf's weight over the largest, so
    // both come from the leaves: a branch changed after the build (no load
    // changes one) cannot push a share past 1.
    void maxWeightIsReadFromTheLeaves()
    {
        domain::Nest nest;
        fillNest(nest, {{"A", domain::GestureDown, QRectF(), {{0, 1, 0}}}});
        ui::LeafList list;
        ui::LeafBuilder(&list).build(nest);
        QCOMPARE(list.maxWeight(), 1);
        // This changes the branch in the nest behind the built list. The leaf keeps the weight of
        // 1 that it took at the build, and only the next build brings it to 2.
        addPattern(*nest.branch(0), {0, 2, 0});
        QCOMPARE(list.maxWeight(), 1);
        QCOMPARE(list.first()->mWeight, 1);
        ui::LeafBuilder(&list).build(nest);
        QCOMPARE(list.maxWeight(), 2);
    }

    void builderSkipsEmptySlots_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<bool>("leaf");
        // A slot is empty only when it has neither a key nor a gesture. Either one alone makes a
        // leaf, as the next two rows show.
        QTest::newRow("empty slot") << "" << int(domain::GestureNone) << false;
        QTest::newRow("empty key, a gesture") << "" << int(domain::GestureDown) << true;
        QTest::newRow("a key, no gesture") << "K" << int(domain::GestureNone) << true;
    }
    void builderSkipsEmptySlots()
    {
        QFETCH(QString, key);
        QFETCH(int, gesture);
        QFETCH(bool, leaf);
        domain::Nest nest;
        fillNest(nest,
            {{"A", domain::GestureDown, QRectF(10, 20, 1, 1), {}}, {key, gesture, QRectF(), {}},
                {"C", domain::GestureDown, QRectF(50, 60, 1, 1), {}}});
        ui::LeafList list;
        ui::LeafBuilder(&list).build(nest);
        // Skipping the middle slot does not renumber the rest: the leaf of slot 2 keeps index 2,
        // so an index always leads back to its slot.
        QCOMPARE(indices(list), leaf ? QList<int>({2, 1, 0}) : QList<int>({2, 0}));
    }

    // Large nests are built in parts on several threads: the leaves still
    // come in the order of their indices, up to the first empty slot, into
    // the blocks the list already has and one reserved beyond them.
    void builderInPartsAsOneByOne_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("gap");
        QTest::newRow("one block") << 0 << 40000 << -1;
        QTest::newRow("past a smaller build") << 5000 << 40000 << -1;
        // The list already has more records than this build needs, so the surplus must not show up
        // in the walk or in the count.
        QTest::newRow("a larger build before") << 50000 << 40000 << -1;
        // Slots after 20000 are filled but must give no leaves. The build ends at the slot that
        // was taken out, while the default branches before it are merely skipped.
        QTest::newRow("an empty slot ends it") << 0 << 40000 << 20000;
    }
    void builderInPartsAsOneByOne()
    {
        QFETCH(int, before);
        QFETCH(int, count);
        QFETCH(int, gap);
        ui::LeafList list;
        ui::LeafBuilder builder(&list);
        domain::Nest nest;
        // Two sorts of gap are made here. Every third slot gets a default branch, which the
        // builder passes over, and takeSlot then removes one slot entirely, which ends the build.
        const auto fill = [&nest](int branches, int skip) {
            nest.clear();
            for (int i = 0; i < branches; ++i) {
                domain::Branch branch;
                if (i % 3 != 2) { // every third an empty slot
                    branch.mKey = QString::number(i);
                    branch.mGesture = i % 7 == 0 ? domain::GestureMenu : domain::GestureDown;
                }
                QVERIFY(nest.setBranch(i, branch));
            }
            if (skip >= 0)
                nest.takeSlot(skip);
        };
        // The first build only prepares the list: it leaves records behind for the second build to
        // fill. With a count of 0 the list stays empty.
        fill(before, -1);
        builder.build(nest);
        fill(count, gap);
        builder.build(nest);
        QList<int> expected;
        int menus = 0;
        // Works out the expected leaves independently of the builder. prepend puts the highest
        // index first, as the list has it; without a gap 40000 slots give 26667 leaves.
        for (int i = 0; i < (gap < 0 ? count : gap); ++i) {
            if (i % 3 != 2) {
                expected.prepend(i);
                menus += i % 7 == 0 ? 1 : 0;
            }
        }
        QCOMPARE(indices(list), expected);
        QCOMPARE(list.count(), int(expected.size()));
        QCOMPARE(list.menuCount(), menus);
        QList<int> walked;
        // The walk by blocks is checked apart from the chain, because the parts fill the blocks
        // directly and both orders have to agree.
        list.forEachLeaf([&walked](const ui::Leaf& leaf) { walked << leaf.mIndex; });
        QCOMPARE(walked, expected);
        for (ui::Leaf* leaf : leaves(list)) {
            QVERIFY(leaf->mBranch == nest.branch(leaf->mIndex));
            QCOMPARE(leaf->mKey, QString::number(leaf->mIndex));
        }
        // Added to one by one afterwards, the chain goes on from the front.
        list.add(leafOf("Z", domain::GestureDown, QRectF(), -5));
        QCOMPARE(indices(list).value(0), -5);
        QCOMPARE(indices(list).value(1), expected.value(0, -7));
    }

    void normalizeClampsIntoTheUnitSquare_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("norm");
        // The box is that of (100, 100, 1, 1) and (300, 200, 1, 1).
        QTest::newRow("no coordinates") << QRectF() << QPointF(0, 0);
        // The box runs from 100 to 301 and from 100 to 201, since the size of the last rectangle
        // counts: (150 - 100) / 201 and (150 - 100) / 101.
        QTest::newRow("inside stays") << QRectF(150, 150, 1, 1) << QPointF(50.0 / 201, 50.0 / 101);
    }
    void normalizeClampsIntoTheUnitSquare()
    {
        QFETCH(QRectF, rect);
        QFETCH(QPointF, norm);
        ui::LeafList list;
        list.add(leafOf("a", domain::GestureDown, QRectF(100, 100, 1, 1), 0));
        list.add(leafOf("b", domain::GestureDown, QRectF(300, 200, 1, 1), 1));
        ui::Leaf* probe = list.add(leafOf("probe", domain::GestureDown, rect, 2));
        ui::LeafLayout(&list).normalize();
        // qFuzzyCompare is relative and next to 0 accepts hardly any difference. Adding 1 to both
        // sides turns it into a fixed small tolerance.
        QVERIFY2(
            qFuzzyCompare(1 + probe->mNorm.x(), 1 + norm.x()), qPrintable(QString::number(probe->mNorm.x())));
        QVERIFY2(
            qFuzzyCompare(1 + probe->mNorm.y(), 1 + norm.y()), qPrintable(QString::number(probe->mNorm.y())));
    }

    void normalizeOtherLeaves_data()
    {
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<QList<QPointF>>("norms"); // of rects, front first
        // The box is 300 - 100 = 200 wide and 111 - 10 = 101 high. The last leaf gets 199 / 200 =
        // 0.995, short of 1 because its left edge is measured and not its right one.
        QTest::newRow("box 200 wide from x 100") << QList<QRectF>{{100, 10, 1, 1}, {150, 60, 1, 1},
            {299, 110, 1, 1}} << QList<QPointF>{{0, 0}, {0.25, 50.0 / 101}, {0.995, 100.0 / 101}};
        // With one left edge in common there is nothing to spread in x, and the leaves go to the
        // middle, 0.5, instead of the left end.
        QTest::newRow("one left edge, width 1")
            << QList<QRectF>{{40, 0, 1, 1}, {40, 100, 1, 1}} << QList<QPointF>{{0.5, 0}, {0.5, 100.0 / 101}};
        QTest::newRow("one top edge, height 1")
            << QList<QRectF>{{0, 7, 1, 1}, {50, 7, 1, 1}} << QList<QPointF>{{0, 0.5}, {50.0 / 51, 0.5}};
        QTest::newRow("single leaf") << QList<QRectF>{{123, 456, 1, 1}} << QList<QPointF>{{0.5, 0.5}};
        // The box is 40 by 40, and the second leaf gets 20 / 40 = 0.5. Its top-left corner
        // decides; its centre would give 30 / 40.
        QTest::newRow("wide rectangles")
            << QList<QRectF>{{0, 0, 10, 10}, {20, 20, 20, 20}} << QList<QPointF>{{0, 0}, {0.5, 0.5}};
    }
    void normalizeOtherLeaves()
    {
        QFETCH(QList<QRectF>, rects);
        QFETCH(QList<QPointF>, norms);
        ui::LeafList list;
        // Added back to front so that the list's front is rects[0].
        for (int i = rects.count() - 1; i >= 0; --i)
            list.add(leafOf(QString::number(i), domain::GestureDown, rects[i], i));
        ui::LeafLayout(&list).normalize();
        const QList<ui::Leaf*> all = leaves(list);
        for (int i = 0; i < all.count(); ++i) {
            QVERIFY2(qFuzzyCompare(1 + all[i]->mNorm.x(), 1 + norms[i].x()), qPrintable(QString::number(i)));
            QVERIFY2(qFuzzyCompare(1 + all[i]->mNorm.y(), 1 + norms[i].y()), qPrintable(QString::number(i)));
        }
    }

    void normalizeNumbersMenuLeavesApart()
    {
        ui::LeafList list;
        list.add(leafOf("a", domain::GestureDown, QRectF(100, 0, 1, 1)));
        // The rectangle lies far outside the others on purpose: if it entered the box, the values
        // of "a" and "b" would change.
        list.add(leafOf("m2", domain::GestureMenu, QRectF(-5000, -5000, 1, 1)));
        list.add(leafOf("b", domain::GestureDown, QRectF(300, 200, 1, 1)));
        list.add(leafOf("m1", domain::GestureMenu, QRectF(9000, 9000, 1, 1)));
        list.add(leafOf("m0", domain::GestureMenu, QRectF(0, 0, 1, 1)));
        ui::LeafLayout(&list).normalize();
        const QList<ui::Leaf*> all = leaves(list); // m0 m1 b m2 a
        // Menu leaves get their running number from the front as x and 0 as y. Their mNorm is thus
        // not confined to the unit square; place turns the number into a position in the row.
        QCOMPARE(all[0]->mNorm, QPointF(0, 0));
        QCOMPARE(all[1]->mNorm, QPointF(1, 0));
        QCOMPARE(all[3]->mNorm, QPointF(2, 0));
        // The menu rectangles take no part in the box of 100..301 by 0..201.
        QCOMPARE(all[2]->mNorm, QPointF(200.0 / 201, 200.0 / 201));
        QCOMPARE(all[4]->mNorm, QPointF(0, 0));
    }

    void placeThreeMenuLeavesAndOthers()
    {
        ui::LeafList list;
        list.add(leafOf("m2", domain::GestureMenu, QRectF()));
        list.add(leafOf("a", domain::GestureDown, QRectF(0, 0, 1, 1)));
        list.add(leafOf("m1", domain::GestureMenu, QRectF()));
        list.add(leafOf("b", domain::GestureDown, QRectF(100, 50, 1, 1)));
        list.add(leafOf("m0", domain::GestureMenu, QRectF()));
        ui::LeafLayout layout(&list);
        // normalize has to come before place, which works from the relative positions and knows
        // nothing of the rectangles' box.
        layout.normalize();
        // The leaf view's rows for a 500 by 400 widget.
        layout.place(QRectF(22, 22, 456, 1), QRectF(22, 39, 456, 339));
        const QList<ui::Leaf*> all = leaves(list); // m0 b m1 a m2
        QCOMPARE(all[0]->mLoc, QPointF(22, 22));
        // Menu leaf n of three stands at left + width * n / 2: 22 + 456 / 2 = 250, and the last
        // one at 22 + 456 = 478.
        QCOMPARE(all[2]->mLoc, QPointF(250, 22));
        QCOMPARE(all[4]->mLoc, QPointF(478, 22));
        QCOMPARE(all[1]->mLoc, QPointF(22 + 456 * (100.0 / 101), 39 + 339 * (50.0 / 51)));
        QCOMPARE(all[3]->mLoc, QPointF(22, 39));
    }

    void placeSingleMenuLeafAtTheRowsLeftEnd()
    {
        ui::LeafList list;
        list.add(leafOf("a", domain::GestureDown, QRectF(5, 5, 1, 1)));
        list.add(leafOf("only", domain::GestureMenu, QRectF()));
        ui::LeafLayout layout(&list);
        layout.normalize();
        layout.place(QRectF(22, 22, 456, 1), QRectF(22, 39, 456, 339));
        // With one menu leaf the divisor, count - 1, would be 0. The leaf goes to the left end of
        // the row.
        QCOMPARE(list.first()->mLoc, QPointF(22, 22));
        // The only other leaf has the relative position (0.5, 0.5) and so lands in the middle of
        // the area.
        QCOMPARE(list.at(1)->mLoc, QPointF(22 + 456 * 0.5, 39 + 339 * 0.5));
    }

    void placeTwoMenuLeavesAtTheEnds()
    {
        ui::LeafList list;
        list.add(leafOf("back", domain::GestureMenu, QRectF()));
        list.add(leafOf("front", domain::GestureMenu, QRectF()));
        ui::LeafLayout layout(&list);
        layout.normalize();
        layout.place(QRectF(10, 5, 100, 40), QRectF(0, 0, 10, 10));
        QCOMPARE(list.first()->mLoc, QPointF(10, 5));
        // The second of two leaves stands at 10 + 100 * 1 / 1 = 110. The row's height of 40 is not
        // used, and both leaves lie on its top edge.
        QCOMPARE(list.at(1)->mLoc, QPointF(110, 5));
    }

    void positionsStayFinite_data()
    {
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<int>("menus");
        QTest::addColumn<QRectF>("menuRow");
        QTest::addColumn<QRectF>("area");
        const QRectF row(22, 22, 456, 1);
        const QRectF area(22, 39, 456, 339);
        QTest::newRow("single menu leaf") << QList<QRectF>{} << 1 << row << area;
        // An empty row has width 0 and comes with a single leaf, so both the width and the number
        // of gaps are 0.
        QTest::newRow("single menu leaf, empty row") << QList<QRectF>{} << 1 << QRectF() << QRectF();
        QTest::newRow("infinite left") << QList<QRectF>{{kInf, 0, 1, 1}, {0, 0, 1, 1}} << 0 << row << area;
        QTest::newRow("infinite width") << QList<QRectF>{{0, 0, kInf, 1}, {5, 5, 1, 1}} << 2 << row << area;
        QTest::newRow("minus infinity")
            << QList<QRectF>{{-kInf, -kInf, 1, 1}, {3, 3, 1, 1}} << 0 << row << area;
        QTest::newRow("not a number") << QList<QRectF>{{kNaN, kNaN, 1, 1}, {3, 3, 1, 1}} << 1 << row << area;
        // Each edge is finite, but the width, 3.4e308, is beyond the largest double of about
        // 1.8e308 and overflows to infinity.
        QTest::newRow("huge spread") << QList<QRectF>{{-1.7e308, 0, 1, 1}, {1.7e308, 1e308, 1, 1}} << 3 << row
                                     << area;
        // 1e300 fits a double but not a float, so a step through single precision would produce
        // infinity.
        QTest::newRow("area beyond single precision") << QList<QRectF>{{0, 0, 1, 1}, {10, 10, 1, 1}} << 2
                                                      << QRectF(0, 0, 1e300, 1) << QRectF(0, 0, 1e300, 1e300);
        // Here the leaves are ordinary and the target rectangles are not, so place has to guard
        // its own input, apart from what normalize does.
        QTest::newRow("area at infinity") << QList<QRectF>{{0, 0, 1, 1}, {10, 10, 1, 1}} << 2
                                          << QRectF(kInf, kNaN, 1, 1) << QRectF(kNaN, kInf, 1, 1);
    }
    void positionsStayFinite()
    {
        QFETCH(QList<QRectF>, rects);
        QFETCH(int, menus);
        QFETCH(QRectF, menuRow);
        QFETCH(QRectF, area);
        ui::LeafList list;
        for (const QRectF& rect : rects)
            list.add(leafOf("k", domain::GestureDown, rect));
        for (int i = 0; i < menus; ++i)
            list.add(leafOf(QString("m%1").arg(i), domain::GestureMenu, QRectF()));
        ui::LeafLayout layout(&list);
        layout.normalize();
        layout.place(menuRow, area);
        // Only finiteness is required, not a particular place. It matters because a leaf without a
        // finite place is left out by the curves.
        for (ui::Leaf* leaf : leaves(list)) {
            const QString where = leaf->mKey;
            QVERIFY2(qIsFinite(leaf->mNorm.x()) && qIsFinite(leaf->mNorm.y()), qPrintable(where));
            QVERIFY2(qIsFinite(leaf->mLoc.x()) && qIsFinite(leaf->mLoc.y()), qPrintable(where));
        }
    }
};

QTEST_APPLESS_MAIN(TestLeaves)
#include "tst_leaves.moc"
