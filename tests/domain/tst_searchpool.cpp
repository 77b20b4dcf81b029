// Recordings searched on worker threads and merged in order, and events
// filed beside the parse, must give the nest the one-thread road gives, for
// every thread count.

#include "domain/logloader.h"
#include "domain/nest.h"
#include "support/nestdescribe.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A log of a few recordings over a handful of keys, some with objects
// nested in them and some events inside events, so that cycles repeat
// within and across recordings. With newKeys every recording brings keys
// of its own besides, so that the nest grows while recordings merge.
QByteArray randomLog(quint32 seed, bool newKeys = false)
{
    QRandomGenerator random(seed);
    const int keys = 2 + random.bounded(6);
    QByteArray out = "[";
    int depth = 0;
    const int recordings = 1 + random.bounded(12);
    for (int r = 0; r < recordings; ++r) {
        out += r ? ",{" : "{";
        ++depth;
        const int events = random.bounded(60);
        for (int e = 0; e < events; ++e) {
            const int roll = random.bounded(100);
            if (roll < 4 && depth < 4) {
                out += "\"meta\":{";
                ++depth;
                continue;
            }
            if (roll < 8 && depth > 1) {
                out += "},";
                --depth;
                continue;
            }
            const char* gesture = roll < 14 ? "up" : roll < 18 ? "menu" : "down";
            const int key = random.bounded(keys) + (newKeys && roll % 2 ? 3 * r : 0);
            out += QByteArray("\"") + gesture + "\":[" + QByteArray::number(e) + ",\"k"
                + QByteArray::number(key) + "\"," + QByteArray::number(key * 10) + ","
                + QByteArray::number(key * 7) + "],";
        }
        out += "\"end\":0";
        while (depth > 0) {
            out += "}";
            --depth;
        }
    }
    out += "]";
    return out;
}

QString loadWith(const QByteArray& log, int threads, bool filingThread = false)
{
    QBuffer buffer;
    buffer.setData(log);
    buffer.open(QIODevice::ReadOnly);
    domain::LogLoader loader;
    domain::Nest nest;
    domain::LoadControl control;
    control.mThreads = threads;
    control.mFilingThread = filingThread ? 1 : 0;
    const domain::LoadReport report = loader.load(&buffer, nest, control);
    if (report.mOutcome != domain::LoadReport::Loaded)
        return QStringLiteral("failed");
    return describe(nest);
}

} // namespace

class TestSearchPool : public QObject
{
    Q_OBJECT

private slots:
    void threadsGiveTheOneThreadNest_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("filingThread");
        QTest::addColumn<bool>("newKeys");
        for (const int threads : {1, 2, 3, 8})
            QTest::addRow("%d threads", threads) << threads << false << false;
        for (const int threads : {0, 1, 4})
            QTest::addRow("%d threads and the filing one", threads) << threads << true << false;
        for (const int threads : {2, 3})
            QTest::addRow("%d threads, new keys in every recording", threads) << threads << false << true;
        QTest::addRow("3 threads and the filing one, new keys in every recording") << 3 << true << true;
    }
    void threadsGiveTheOneThreadNest()
    {
        QFETCH(int, threads);
        QFETCH(bool, filingThread);
        QFETCH(bool, newKeys);
        int withPatterns = 0;
        for (quint32 seed = 1; seed <= 150; ++seed) {
            const QByteArray log = randomLog(seed, newKeys);
            const QString serial = loadWith(log, 0);
            QVERIFY(serial != QLatin1String("failed"));
            QCOMPARE(loadWith(log, threads, filingThread), serial);
            withPatterns += serial.contains('*');
        }
        // The logs must give the merge something to order.
        QVERIFY(withPatterns > 100);
    }

    // One loader serves loads one after another with its threads kept.
    void poolServesSeveralLoads()
    {
        domain::LogLoader loader;
        domain::LoadControl control;
        control.mThreads = 2;
        for (quint32 seed = 200; seed < 220; ++seed) {
            const QByteArray log = randomLog(seed);
            QBuffer buffer;
            buffer.setData(log);
            buffer.open(QIODevice::ReadOnly);
            domain::Nest nest;
            QCOMPARE(loader.load(&buffer, nest, control).mOutcome, domain::LoadReport::Loaded);
            QCOMPARE(describe(nest), loadWith(log, 0));
        }
    }

    void cancelledLoadSearchesNothing()
    {
        QByteArray log = "[";
        for (int r = 0; r < 2000; ++r)
            log += (r ? ",{" : "{")
                + QByteArray("\"down\":[0,\"A\",1,1],\"down\":[0,\"B\",2,2],\"down\":[0,\"A\",1,1]}");
        log += "]";
        QBuffer buffer;
        buffer.setData(log);
        buffer.open(QIODevice::ReadOnly);
        std::atomic<bool> cancel{true};
        domain::LogLoader loader;
        domain::Nest nest;
        domain::LoadControl control;
        control.mThreads = 2;
        control.mCancel = &cancel;
        loader.load(&buffer, nest, control);
        // Cancelled before it began: nothing was searched.
        for (int i = 0; i < nest.count(); ++i)
            QVERIFY(!nest.branch(i)->hasPatterns());
    }
};

QTEST_GUILESS_MAIN(TestSearchPool)
#include "tst_searchpool.moc"
