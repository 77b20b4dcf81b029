// The one pool every fan-out shares: each index runs once, whoever calls,
// however many call at once, and a loop may fan out again inside.

#include "domain/workpool.h"

#include <QTest>

#include <new>
#include <thread>
#include <vector>

class TestWorkPool : public QObject
{
    Q_OBJECT

private slots:
    void processorCountIsPositive() { QVERIFY(domain::processorCount() >= 1); }

    void everyIndexOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::newRow("none") << 0 << 4;
        QTest::newRow("one thread") << 100 << 1;
        QTest::newRow("fewer items than threads") << 3 << 8;
        QTest::newRow("many") << 5000 << 4;
    }

    void everyIndexOnce()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        domain::parallelFor(count, threads, [&](int i) { runs[size_t(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i)
            QCOMPARE(runs[size_t(i)].load(), 1);
    }

    // Memory that runs out on a helper reaches the caller as on one thread,
    // after every thread has left the loop; the pool serves the next call.
    void exceptionReachesTheCaller()
    {
        std::atomic<int> done{0};
        bool thrown = false;
        try {
            domain::parallelFor(400, 4, [&](int i) {
                if (i % 97 == 13)
                    throw std::bad_alloc();
                done.fetch_add(1);
            });
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(done.load() <= 400 - 4);
        std::atomic<int> again{0};
        domain::parallelFor(400, 4, [&](int) { again.fetch_add(1); });
        QCOMPARE(again.load(), 400);
    }

    // Two threads fanning out at once and loops fanning out inside loops
    // all finish, every index done once: no call waits for a helper that
    // another holds.
    void callsAtOnceAndInside()
    {
        constexpr int Outer = 16;
        constexpr int Inner = 200;
        std::vector<std::atomic<int>> runs(2 * Outer * Inner);
        const auto fanOut = [&](int caller) {
            for (int round = 0; round < 20; ++round) {
                domain::parallelFor(Outer, 4, [&](int o) {
                    domain::parallelFor(Inner, 3, [&](int i) {
                        if (round == 0)
                            runs[size_t((caller * Outer + o) * Inner + i)].fetch_add(1);
                    });
                });
            }
        };
        std::thread other(fanOut, 1);
        fanOut(0);
        other.join();
        for (const std::atomic<int>& count : runs)
            QCOMPARE(count.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestWorkPool)
#include "tst_workpool.moc"
