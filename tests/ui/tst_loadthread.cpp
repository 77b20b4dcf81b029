/*
 * Drives a background log loader from the test's own thread. A request hands over a url, the
 * worker reads and analyses the log, a relayed finished signal is counted by a spy, and the result
 * is then fetched as a nest together with the url it came from. Tests wait for the signal count
 * before they fetch, since the load runs beside them. Where a test has to catch the worker in the
 * middle of a load, it passes in a probe analysis whose semaphores report and hold the worker's
 * position. Relay and probe are declared before the loader, so the loader is destroyed first and
 * they outlive its worker.
 */
#include "domain/analysis.h"
#include "domain/blackboard.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "support/deathtest.h"
#include "support/files.h"
#include "support/loadrelay.h"
#include "ui/loadthread.h"
#include "ui/uiloadthreadio.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <memory>
#include <new>

namespace {

// Upper bound of one wait, 120 seconds. A wait that succeeds ends as soon as its event arrives, so
// the size costs time only when a test fails.
const int WaitMs = 120000;

// Runs the real cycle search, notes the first key of every recording it is
// handed and can hold a recording (until released) or throw in it, so a test
// can keep the worker busy at a known point or make a load fail.
class ProbeAnalysis : public domain::Analysis
{
public:
    // Called on the worker's thread. The key is noted before mEntered is released, so a test that
    // has acquired mEntered finds the recording in keys().
    void analyse(domain::Nest* nest, const RecycleArray<int>& sequence) override
    {
        {
            // The inner block ends the lock before the worker may park on mGate. Held any longer,
            // it would block keys() for as long as the recording is held.
            QMutexLocker lock(&mMutex);
            QString key;
            for (int i = 0; i < nest->count(); ++i) {
                // Empty slots and branches without a key are passed over. If no branch has a key,
                // an empty string is noted, so mKeys still grows by one per call.
                const domain::Branch* branch = nest->branch(i);
                if (branch && branch->hasKey()) {
                    key = branch->mKey;
                    break;
                }
            }
            mKeys << key;
        }
        mEntered.release();
        // The exchange reads and clears the flag in one step, so a single recording is held and
        // the next one runs through.
        if (mHoldNext.exchange(false))
            mGate.acquire();
        if (mThrowNext.exchange(false)) {
            // Released before the throw because nothing after it runs. Acquiring it tells a test
            // that the throw is due, not that the worker has already dealt with it.
            mThrown.release();
            throw std::bad_alloc();
        }
        mInner.analyse(nest, sequence);
    }

    // Returns a copy taken under the lock, since the worker may be appending meanwhile.
    QStringList keys()
    {
        QMutexLocker lock(&mMutex);
        return mKeys;
    }

    // Both flags are set on the test's thread and read on the worker's, hence atomic. Set them
    // before the request, or the recording may pass the check first.
    std::atomic<bool> mHoldNext{false};
    std::atomic<bool> mThrowNext{false};
    QSemaphore mEntered; // one per recording analysed
    QSemaphore mGate; // releases a held recording
    QSemaphore mThrown;

private:
    domain::Blackboard mInner;
    QMutex mMutex;
    QStringList mKeys;
};

bool waitForCount(QSignalSpy& spy, int count)
{
    // The leading :: is needed: plain lookup would stop at this two-argument function and the call
    // would not compile.
    return ::waitForCount(spy, count, WaitMs);
}

} // namespace

class tst_LoadThread : public QObject
{
    Q_OBJECT

private:
    // A log of one recording whose events all name the given keys in order.
    QUrl writeLog(const QString& name, const QStringList& keys)
    {
        QByteArray text = "{";
        for (int i = 0; i < keys.size(); ++i) {
            if (i)
                text += ",";
            // Each event repeats the name "down" in one object: Save, Edit gives
            // {"down":[0,"Save",0,40],"down":[0,"Edit",10,40]}. Keys go in unescaped, so they must
            // hold no quote or backslash.
            text += QStringLiteral("\"down\":[0,\"%1\",%2,40]").arg(keys[i]).arg(10 * i).toUtf8();
        }
        text += "}\n";
        return writeFile(name, text);
    }

    QUrl writeFile(const QString& name, const QByteArray& text)
    {
        // Without the leading :: this would call itself without end, as the arguments fit the
        // member too.
        return ::writeFile(mDir.filePath(name), text);
    }

    // Shared by the tests of a run, so each log needs a file name of its own.
    QTemporaryDir mDir;

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void copyingARecordIsRefused()
    {
        ui::LoadIoList::Factory& factory = ui::LoadIoList::factory();
        QVERIFY(!factory.mSort);
        QVERIFY(abortsOnAssertion([&] {
            ui::LoadIo* a = factory.create();
            ui::LoadIo* b = factory.create();
            factory.copy(a, b);
        }));
    }

    void resetEmptiesTheRecord()
    {
        ui::LoadIoList list;
        // The pointer is kept to show below that the list hands out the same record again.
        ui::LoadIo* io = list.add();
        io->mUrl = QUrl::fromLocalFile("/tmp/a.log");
        domain::Branch branch;
        branch.mKey = "Save";
        branch.mGesture = domain::GestureDown;
        QVERIFY(io->mNest.setBranch(0, branch));
        list.clear();
        QCOMPARE(list.add(), io); // recycled, and reset on the way out
        QVERIFY(io->mUrl.isEmpty());
        QCOMPARE(io->mNest.count(), 0);
    }

    void destroyBeforeAnyRequest()
    {
        // Held by pointer so that destruction is a step of the test: here the destructor has to
        // return although no worker was ever started.
        auto loader = std::make_unique<ui::LoadThread>(nullptr);
        QVERIFY(!loader->isRunning());
        domain::Nest nest;
        // A marker value: a refused take must leave the caller's url as it was.
        QUrl url("file:///untouched");
        QVERIFY(!loader->takeResult(nest, url));
        QCOMPARE(url, QUrl("file:///untouched"));
        loader.reset();
    }

    void logIsReadAndAnalysed()
    {
        Relay relay;
        ui::LoadThread loader(nullptr);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl url = writeLog("cycle.log", {"Save", "Edit", "Save"});
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));

        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, url);
        // Three events give two branches, as the second Save falls on the first one's.
        QCOMPARE(keysOf(nest), QStringList({"Save", "Edit"}));
        // The loader's own analysis ran: Save, Edit, Save is a cycle of Save.
        QVERIFY(nest.branch(0)->hasPatterns());
        QVERIFY(!nest.branch(1)->hasPatterns());
        // A result is handed over once; a second take finds nothing.
        QVERIFY(!loader.takeResult(nest, taken));
    }

    void zeroByteFileGivesEmptyNest()
    {
        Relay relay;
        ui::LoadThread loader(nullptr);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl url = writeFile("empty.log", QByteArray());
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));

        domain::Nest nest;
        // A stale branch in the target shows that taking an empty result replaces the contents
        // instead of leaving them.
        domain::Branch old;
        old.mKey = "Old";
        old.mGesture = domain::GestureDown;
        QVERIFY(nest.setBranch(0, old));
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, url);
        QCOMPARE(nest.count(), 0);
    }

    void requestWhileSleepingIsServed()
    {
        Relay relay;
        ui::LoadThread loader(nullptr);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        for (int round = 1; round <= 3; ++round) {
            const QString key = QStringLiteral("K%1").arg(round);
            const QUrl url = writeLog(key + ".log", {key});
            QVERIFY(loader.request(url));
            // The spy's count runs on over the rounds, so round 3 waits for 3 signals, not for 1.
            QVERIFY(waitForCount(spy, round));
            domain::Nest nest;
            QUrl taken;
            QVERIFY(loader.takeResult(nest, taken));
            QCOMPARE(taken, url);
            QCOMPARE(keysOf(nest), QStringList({key}));
        }
        QCOMPARE(spy.count(), 3);
    }

    void requestsWhileBusyServeOnlyTheNewest()
    {
        ProbeAnalysis probe;
        Relay relay;
        TestLoader loader(&probe);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        probe.mHoldNext = true;
        QVERIFY(loader.request(writeLog("busy.log", {"Busy"})));
        // From here the worker stands inside the analysis of Busy, so the next three requests meet
        // a loader that can't start on them.
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));

        const QUrl first = writeLog("first.log", {"First"});
        const QUrl second = writeLog("second.log", {"Second"});
        const QUrl third = writeLog("third.log", {"Third"});
        QVERIFY(loader.request(first));
        QVERIFY(loader.request(second));
        QVERIFY(loader.request(third));
        probe.mGate.release();

        // Four requests give two signals, Busy and Third. The result of Busy was not taken, and
        // the later one has replaced it.
        QVERIFY(waitForCount(spy, 2));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, third);
        QCOMPARE(keysOf(nest), QStringList({"Third"}));
        // First and Second never reached the analysis: they were dropped as requests, not as
        // results.
        QCOMPARE(probe.keys(), QStringList({"Busy", "Third"}));
        QVERIFY(!loader.takeResult(nest, taken));
        QCOMPARE(spy.count(), 2);
    }

    void twoFinishedLoadsBeforeTakeGiveTheNewer()
    {
        Relay relay;
        ui::LoadThread loader(nullptr);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl older = writeLog("older.log", {"Older"});
        const QUrl newer = writeLog("newer.log", {"Newer"});
        QVERIFY(loader.request(older));
        // Waiting keeps the requests apart. Made back to back, the newer could displace the older
        // before it was loaded, and the second signal would not come.
        QVERIFY(waitForCount(spy, 1));
        QVERIFY(loader.request(newer));
        QVERIFY(waitForCount(spy, 2));

        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, newer);
        QCOMPARE(keysOf(nest), QStringList({"Newer"}));

        QUrl again("file:///untouched");
        // The older result is not queued behind the newer: nothing is left, and neither url nor
        // nest is touched.
        QVERIFY(!loader.takeResult(nest, again));
        QCOMPARE(again, QUrl("file:///untouched"));
        QCOMPARE(keysOf(nest), QStringList({"Newer"}));
    }

    void unservableRequestGivesNoSignal_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("missing file") << QUrl::fromLocalFile(mDir.filePath("no-such.log"));
        QTest::newRow("folder") << QUrl::fromLocalFile(mDir.path());
        QTest::newRow("not a local file") << QUrl("https://example.org/a.log");
        QTest::newRow("empty url") << QUrl();
    }

    void unservableRequestGivesNoSignal()
    {
        QFETCH(QUrl, url);
        ProbeAnalysis probe;
        Relay relay;
        TestLoader loader(&probe);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);

        // Held busy so that the bad request forms a batch of its own.
        probe.mHoldNext = true;
        const QUrl before = writeLog("before.log", {"Before"});
        QVERIFY(loader.request(before));
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        // The request is accepted even when its url can't be served; the failure shows only in the
        // missing signal.
        QVERIFY(loader.request(url));
        probe.mGate.release();
        QVERIFY(waitForCount(spy, 1));

        const QUrl after = writeLog("after.log", {"After"});
        QVERIFY(loader.request(after));
        QVERIFY(waitForCount(spy, 2));
        // Had the bad request been signalled, its signal would have come
        // before the one of the later load.
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, after);
        QCOMPARE(keysOf(nest), QStringList({"After"}));
        QCOMPARE(spy.count(), 2);
    }

    void failingLoadIsDroppedAndTheWorkerGoesOn()
    {
        ProbeAnalysis probe;
        Relay relay;
        TestLoader loader(&probe);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);

        probe.mThrowNext = true;
        QVERIFY(loader.request(writeLog("throws.log", {"Lost", "Gone"})));
        // Waits until the load has reached the throw, so that the good request can't displace the
        // bad one before it has failed.
        QVERIFY(probe.mThrown.tryAcquire(1, WaitMs));

        const QUrl good = writeLog("good.log", {"Good", "Fine", "Good"});
        QVERIFY(loader.request(good));
        QVERIFY(waitForCount(spy, 1));
        QCOMPARE(spy.count(), 1);

        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, good);
        // Nothing of the failed load leaks into the next one.
        QCOMPARE(keysOf(nest), QStringList({"Good", "Fine"}));
        QVERIFY(nest.branch(0)->hasPatterns());
    }

    void destroyDuringLongLoad()
    {
        // Some megabytes of short recordings over a handful of keys.
        const int recordings = 12000;
        const int events = 12;
        QByteArray text = "[\n";
        for (int r = 0; r < recordings; ++r) {
            text += r ? ",{" : "{";
            for (int e = 0; e < events; ++e) {
                if (e)
                    text += ",";
                // Keys repeat within a recording, which gives the analysis cycles to find: for r =
                // 0 they run 0, 1, 4, 2, 2, 4, 1, 0, 1, 4, 2, 2.
                const int key = (r + e * e) % 7;
                text += QStringLiteral("\"down\":[%1,\"key%2\",%3,%4]")
                            .arg(r * events + e)
                            .arg(key)
                            .arg(100 + 40 * key)
                            .arg(200 + (e % 3))
                            .toUtf8();
            }
            text += "}\n";
        }
        text += "]\n";
        // Guards the premise of a long load: 144000 events of about 30 bytes each come to over 4
        // million bytes.
        QVERIFY(text.size() > 3 * 1024 * 1024);
        const QUrl url = writeFile("large.log", text);

        ProbeAnalysis probe;
        auto loader = std::make_unique<TestLoader>(&probe);
        QVERIFY(loader->request(url));
        // The first recording is in analysis, so the loader is destroyed in the middle of its work
        // and not before it began.
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        loader.reset();
        // The destructor returned only after the whole file was read and
        // every recording analysed.
        QCOMPARE(probe.keys().size(), recordings);
    }
};

// Runs with a QCoreApplication only, which gives the signals an event loop without needing a
// screen.
QTEST_GUILESS_MAIN(tst_LoadThread)
#include "tst_loadthread.moc"
