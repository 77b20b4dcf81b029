/*
 * Checks a list that keeps two chains, one of elements in use and one of removed elements waiting
 * for reuse. A counting factory numbers the elements from 1 and logs its calls, so the tests read
 * order and reuse from ids and log entries. The factory is declared before the lists in each test
 * because a list still calls it while being destroyed.
 */
#include "collections/managedlist.h"
#include "support/countingfactory.h"
#include "support/deathtest.h"

#include <QtTest>

using List = ManagedList<Counted*>;

namespace {

// Walks the nodes in use from the front, so recycled elements do not show up in the result.
QList<int> ids(const List& list)
{
    QList<int> out;
    for (auto* n = list.firstNode(); n; n = n->next)
        out << n->item->id;
    return out;
}

} // namespace

class TestManagedList : public QObject
{
    Q_OBJECT

private slots:
    void addCreatesThenResets()
    {
        CountingFactory f;
        List list(f);
        Counted* a = list.add();
        QCOMPARE(f.mLog, QStringList({"create 1", "reset 1"}));
        QCOMPARE(a->value, 0);
        list.removeFirst();
        f.mLog.clear();
        // Written after the removal, which keeps the element alive; the 0 found later can then
        // only come from the reset.
        a->value = 7;
        // The element just removed comes back, reset, without a new create.
        QCOMPARE(list.add(), a);
        QCOMPARE(f.mLog, QStringList({"reset 1"}));
        QCOMPARE(a->value, 0);
    }

    void addReversesAppendKeepsOrder()
    {
        CountingFactory f;
        List added(f), appended(f);
        for (int i = 0; i < 3; ++i)
            added.add();
        for (int i = 0; i < 3; ++i)
            appended.append();
        // Both lists draw on one factory, so the ids run on: add puts 1, 2, 3 each at the front,
        // append puts 4, 5, 6 each at the end.
        QCOMPARE(ids(added), QList<int>({3, 2, 1}));
        QCOMPARE(ids(appended), QList<int>({4, 5, 6}));
        QCOMPARE(added.count(), 3);
        QCOMPARE(added.first()->id, 3);
        QCOMPARE(added.at(2)->id, 1);
    }

    void clearRecyclesBehindOlderElements()
    {
        CountingFactory f;
        List list(f);
        list.add(); // 1
        list.add(); // 2, front
        list.removeFirst(); // recycle chain: 2
        list.add(); // takes 2 again
        list.add(); // 3; active 3, 2, 1
        list.removeFirst(); // recycle chain: 3
        // Cleared elements queue up behind 3, which was recycled earlier, and keep their list
        // order. The four appends below therefore get 3, 2, 1 and only then a new 4.
        list.clear(); // recycle chain: 3, then 2, 1
        QVERIFY(list.isEmpty());
        QCOMPARE(list.count(), 0);
        f.mLog.clear();
        QList<int> handed;
        for (int i = 0; i < 4; ++i)
            handed << list.append()->id;
        QCOMPARE(handed, QList<int>({3, 2, 1, 4}));
        QCOMPARE(f.mLog.filter("create"), QStringList({"create 4"}));
    }

    void emptyAndBadIndex_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("index");
        QTest::newRow("empty, 0") << 0 << 0;
        QTest::newRow("negative") << 3 << -1;
        QTest::newRow("one past the end") << 3 << 3;
    }
    void emptyAndBadIndex()
    {
        QFETCH(int, size);
        QFETCH(int, index);
        CountingFactory f;
        List list(f);
        for (int i = 0; i < size; ++i)
            list.append();
        QVERIFY_THROWS_EXCEPTION(List::bad_index, list.at(index));
        QCOMPARE(list.count(), size);
        // Ids start at 1 and append keeps order, so the last of three elements has id 3; the
        // failed lookup has disturbed nothing.
        if (size > 0)
            QCOMPARE(list.at(size - 1)->id, size);
    }

    void emptyListThrows()
    {
        CountingFactory f;
        List list(f);
        QVERIFY_THROWS_EXCEPTION(List::is_empty, list.first());
        QVERIFY_THROWS_EXCEPTION(List::is_empty, list.removeFirst());
        // Both are standard exceptions, which callers at the boundary catch.
        bool caught = false;
        try {
            list.first();
        } catch (const std::exception&) {
            caught = true;
        }
        QVERIFY(caught);
        // Neither failing call got as far as the factory.
        QVERIFY(f.mLog.isEmpty());
    }

    void transfers()
    {
        CountingFactory f;
        List a(f), b(f);
        a.append(); // 1
        a.append(); // 2
        b.append(); // 3
        // The taken elements go behind those already there: 3, then 1 and 2.
        b.takeAll(a);
        QCOMPARE(ids(b), QList<int>({3, 1, 2}));
        QVERIFY(a.isEmpty());

        b.moveFirstTo(a);
        QCOMPARE(ids(a), QList<int>({3}));
        QCOMPARE(ids(b), QList<int>({1, 2}));

        // Elements 1 and 2 land in a's recycle chain, not among its elements in use, so a still
        // lists just 3.
        b.recycleInto(a);
        QVERIFY(b.isEmpty());
        QCOMPARE(ids(a), QList<int>({3}));
        // The recycled records come back out of a, in their order.
        f.mLog.clear();
        QCOMPARE(a.add()->id, 1);
        QCOMPARE(a.add()->id, 2);
        QCOMPARE(f.mLog, QStringList({"reset 1", "reset 2"}));
    }

    void transfersThatChangeNothing()
    {
        CountingFactory f;
        List a(f), empty(f);
        a.append();
        a.append();
        // With one list as both source and target, a careless relinking could lose nodes or close
        // a loop; the order 1, 2 has to survive all three calls.
        a.takeAll(a);
        a.recycleInto(a);
        a.moveFirstTo(a);
        empty.moveFirstTo(a);
        empty.clear();
        QCOMPARE(ids(a), QList<int>({1, 2}));
        QVERIFY(empty.isEmpty());
        QVERIFY(f.mLog.filter("destroy").isEmpty());
    }

    void failedCreateLeavesListUnchanged()
    {
        CountingFactory f;
        // Lets the first create through and fails the second. The failed attempt uses up id 2,
        // which is why the next element is 3.
        f.mFailCreateAt = 1;
        List list(f);
        list.add();
        QVERIFY_THROWS_EXCEPTION(std::exception, list.add());
        QCOMPARE(ids(list), QList<int>({1}));
        QCOMPARE(list.add()->id, 3);
    }

    void sortedFactoryRefusesUnsortedInsertion()
    {
        CountingFactory sorted(true);
        QVERIFY(abortsOnAssertion([&] {
            List list(sorted);
            list.add();
        }));
        QVERIFY(abortsOnAssertion([&] {
            List list(sorted);
            list.append();
        }));
        // Shows that the helper can also answer no; otherwise the two checks above would prove
        // nothing.
        QVERIFY(!abortsOnAssertion([] {}));
    }

    void destructionDestroysBothChainsOnce()
    {
        CountingFactory f;
        {
            List a(f), b(f);
            a.append(); // 1
            a.append(); // 2
            a.append(); // 3
            a.removeFirst(); // 1 recycled
            b.append(); // 4
            b.moveFirstTo(a); // 4 now lives in a
            // a: active 4, 2, 3; recycled 1
        }
        // Elements in use go first, in list order, then the recycled one. b is destroyed before a
        // but is empty by then, so 4 is destroyed once, by a.
        QCOMPARE(f.mDestroyed, QList<int>({4, 2, 3, 1}));
    }
};

QTEST_APPLESS_MAIN(TestManagedList)
#include "tst_managedlist.moc"
