/*
 * Checks an array in its two forms: with a null factory it holds plain values, with a factory it
 * holds elements that it creates, resets and destroys through it. Count and capacity are followed
 * separately, since shrinking keeps the storage and the elements in it. The counting factory's log
 * tells a reused element from a new one.
 */
#include "collections/recyclearray.h"
#include "support/countingfactory.h"
#include "support/deathtest.h"

#include <QtTest>

namespace {

struct Pair
{
    int a;
    int b;
};

} // namespace

class TestRecycleArray : public QObject
{
    Q_OBJECT

private slots:
    void valueGrowth_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<int>("increment");
        QTest::addColumn<QList<int>>("capacities");
        QTest::newRow("grow by one past the request") << QList<int>{3, 4, 5} << 1 << QList<int>{4, 4, 6};
        QTest::newRow("shrink keeps storage") << QList<int>{5, 0, 2} << 1 << QList<int>{6, 6, 6};
        QTest::newRow("slack of 256") << QList<int>{1, 257, 258} << 256 << QList<int>{257, 257, 514};
        // Going to 515 from a capacity of 514 gives 1028, twice the old capacity, as that is more
        // than 515 + 256 = 771.
        QTest::newRow("a slack grows by what it holds")
            << QList<int>{1, 258, 515, 1030} << 256 << QList<int>{257, 514, 1028, 2056};
        // Here the capacity does not double: 102 asked for over 101 held gives 102 + 1 = 103.
        QTest::newRow("a slack of one stays one")
            << QList<int>{100, 101, 102} << 1 << QList<int>{101, 101, 103};
    }
    void valueGrowth()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(int, increment);
        QFETCH(QList<int>, capacities);
        RecycleArray<int> a(increment, nullptr);
        for (int i = 0; i < sizes.size(); ++i) {
            QVERIFY(a.resize(sizes[i]));
            QCOMPARE(a.count(), sizes[i]);
            QCOMPARE(a.capacity(), capacities[i]);
        }
    }

    void addOnFullArray()
    {
        RecycleArray<int> a(3, nullptr);
        QVERIFY(a.add(1)); // grows to 1 + 3
        QCOMPARE(a.capacity(), 4);
        for (int v = 2; v <= 4; ++v)
            QVERIFY(a.add(v));
        QCOMPARE(a.capacity(), 4);
        QVERIFY(a.add(5)); // full: grows by exactly increment + 1
        QCOMPARE(a.capacity(), 8);
        QCOMPARE(a.count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(a[i], i + 1);
        // Adding an element of the array itself survives the move of storage.
        QVERIFY(a.resize(8));
        // The array is full at 8, so this add has to move the storage while its argument still
        // refers to an element in the old one.
        QVERIFY(a.add(a[0]));
        QCOMPARE(a[8], 1);
    }

    void assignAndCompare()
    {
        RecycleArray<Pair> a(1, nullptr), b(1, nullptr);
        QVERIFY(a == b);
        QVERIFY(b.resize(10));
        QVERIFY(b.resize(0));
        QVERIFY(a == b); // empty arrays are equal whatever their capacity
        a.add({1, 2});
        a.add({3, 4});
        a = a;
        QCOMPARE(a.count(), 2);
        b = a;
        QVERIFY(a == b);
        b[1].b = 5;
        QVERIFY(!(a == b));
        // The one element left equals a's first, {1, 2}, so the counts alone make the arrays
        // differ.
        b.resize(1);
        QVERIFY(!(a == b));
    }

    void elementArrayCreatesAndResets()
    {
        CountingFactory f;
        RecycleArray<Counted*> a(1, &f);
        QVERIFY(a.resize(2));
        QCOMPARE(a.capacity(), 3);
        // Elements are created up to the capacity, 2 + 1 = 3, not just up to the count.
        QCOMPARE(f.mCreated, 3);
        QVERIFY(a.resize(0));
        f.mLog.clear();
        QVERIFY(a.resize(2));
        // The third element stays outside the count and is not reset.
        QCOMPARE(f.mLog, QStringList({"reset 1", "reset 2"}));
    }

    void elementArrayResetsEverySlotComingIntoUse()
    {
        CountingFactory f;
        RecycleArray<Counted*> a(1, &f);
        QVERIFY(a.resize(2)); // capacity 3
        QVERIFY(a.resize(0));
        f.mLog.clear();
        QVERIFY(a.resize(1));
        QCOMPARE(f.mLog, QStringList({"reset 1"}));
        f.mLog.clear();
        a[0]->value = 9;
        // From count 1 and capacity 3 to count 5: slots 1 and 2 hold spare elements 2 and 3, which
        // are reset, and growth to 5 + 1 = 6 creates 4, 5 and 6 without a reset.
        QVERIFY(a.resize(5));
        QCOMPARE(f.mLog, QStringList({"reset 2", "reset 3", "create 4", "create 5", "create 6"}));
        QCOMPARE(a.capacity(), 6);
        QCOMPARE(a[0]->value, 9); // in use before: untouched
        for (int i = 1; i < 5; ++i)
            QCOMPARE(a[i]->value == 0 || a[i]->value == -1, true);
    }

    void failedCreateKeepsNullAndReportsFalse()
    {
        CountingFactory f;
        f.mFailCreateAt = 1;
        RecycleArray<Counted*> a(1, &f);
        // The failure does not undo the resize: the new count stands, slot 1 stays null and the
        // slot after it is still filled. After a false result, slots must be checked for null
        // before use.
        QVERIFY(!a.resize(2));
        QCOMPARE(a.count(), 2);
        QCOMPARE(a.capacity(), 3);
        QVERIFY(a[0]);
        QCOMPARE(a[1], nullptr);
        QVERIFY(a[2]);
    }

    void destructionDestroysEveryElementUpToCapacity()
    {
        CountingFactory f;
        {
            RecycleArray<Counted*> a(1, &f);
            a.resize(4); // capacity 5
            // Four elements leave the count but still belong to the array, which has to destroy
            // all five.
            a.resize(1);
        }
        QCOMPARE(f.mDestroyed.size(), 5);
        QCOMPARE(f.mCreated, 5);
    }

    void valueOperationsOnElementArrayAbort()
    {
        CountingFactory f;
        QVERIFY(abortsOnAssertion([&] {
            RecycleArray<Counted*> a(1, &f);
            a.add(nullptr);
        }));
        QVERIFY(abortsOnAssertion([&] {
            RecycleArray<Counted*> a(1, &f), b(1, &f);
            // Both arrays destroy what they hold, so copied pointers would be destroyed twice.
            a = b;
        }));
        QVERIFY(abortsOnAssertion([&] {
            RecycleArray<Counted*> a(1, &f), b(1, &f);
            (void)(a == b);
        }));
    }

    void managedArrayUsesOneFactory()
    {
        CountingFactory f;
        {
            ManagedArray<Counted*> m(f);
            QVERIFY(m.mArray.resize(2));
            QVERIFY(m.mList.isEmpty());
        }
        // Compared with the number created rather than a fixed one, so the check holds whatever
        // spare capacity the array adds.
        QCOMPARE(f.mDestroyed.size(), f.mCreated);
    }
};

QTEST_APPLESS_MAIN(TestRecycleArray)
#include "tst_recyclearray.moc"
