/*
 * Drives ui::LoadThread with log files written to a temporary directory and checks what reaches
 * the caller, what is dropped and that the worker can be ended at awkward moments. The usual path
 * is request(), a load on the worker that passes its recordings to the analysis, a finished signal
 * counted through the relay, then takeResult() on the test's thread. A probe analysis, a device
 * that stalls and a take that fails put the worker into states that timing alone would not give
 * reliably. Semaphores mark those states, so a test waits until the worker has reached one before
 * it makes its next move.
 */
#include "domain/analysis.h"
#include "domain/blackboard.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "model/loadthread.h"
#include "support/deathtest.h"
#include "support/files.h"
#include "support/loadrelay.h"
#include "ui/uiloadthreadio.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two minutes in milliseconds, an upper bound for a wait that has gone wrong; a passing wait ends
// as soon as its signal or semaphore arrives.
const int WaitMs = 120000;

// Runs the real cycle search, notes the first key of every recording it is
// handed and can hold a recording (until released) or throw in it, so a test
// can keep the worker busy at a known point or make a load fail.
class ProbeAnalysis : public domain::Analysis
{
public:
    // Called on the worker while the test runs on its own thread. The key is stored before
    // mEntered is released, so a test that has acquired mEntered finds the recording in keys().
    // The hold comes before the throw, and a throwing recording never reaches mInner.
    void analyse(domain::Nest* nest, const RecycleArray<int>& sequence) override
    {
        {
            // The lock covers the key list alone and is dropped before the gate, so keys() can
            // still be called while a recording is held.
            QMutexLocker lock(&mMutex);
            QString key;
            // Slots may be null or have no key, so the search goes on to the first branch that has
            // one.
            for (int i = 0; i < nest->count(); ++i) {
                const domain::Branch* branch = nest->branch(i);
                if (branch && branch->hasKey()) {
                    key = branch->mKey;
                    break;
                }
            }
            // A recording without keys adds an empty string, which keeps the length of the list
            // equal to the number of recordings handed over.
            mKeys << key;
        }
        // Must come before the gate: a test acquires this first and opens the gate afterwards, so
        // the other order would leave both sides waiting.
        mEntered.release();
        // exchange() takes the flag back as it reads it, so one setting holds one recording and
        // the next passes freely.
        if (mHoldNext.exchange(false))
            mGate.acquire();
        if (mThrowNext.exchange(false)) {
            // Released ahead of the throw because nothing after it runs; a test that acquires it
            // may therefore go on while the exception is still unwinding.
            mThrown.release();
            throw std::bad_alloc();
        }
        mInner.analyse(nest, sequence);
    }

    QStringList keys()
    {
        QMutexLocker lock(&mMutex);
        return mKeys;
    }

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
    return ::waitForCount(spy, count, WaitMs);
}

// A file that gives its first bytes and then nothing more until the load is
// stopped, as a file on a stalled network share does. stopSeen (if any) is
// released once, when the stop first reaches it; a stop that never comes
// ends the stall after WaitMs without it, so that the test fails rather than
// hangs.
class StalledDevice : public QIODevice
{
public:
    // The pointers are borrowed and must outlive the device. Unbuffered mode sends reads straight
    // to readData() instead of through a buffer of QIODevice that would try to fill itself first.
    StalledDevice(
        const QByteArray& head, const std::atomic<bool>* cancel, QSemaphore* stalled, QSemaphore* stopSeen)
        : mHead(head)
        , mCancel(cancel)
        , mStalled(stalled)
        , mStopSeen(stopSeen)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // pos() stays 0 on a sequential device, and readData() would then hand out the head again and
    // again instead of reaching the stall.
    bool isSequential() const override { return false; }
    // Claims far more than the head holds, so a reader comparing position with size sees an
    // unfinished file: a head of 28 bytes gives 28000.
    qint64 size() const override { return 1000 * mHead.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // pos() moves on after each successful read, so a small maxSize gets the head in pieces:
        // with 28 bytes and a maxSize of 20, the reads give 20 and then 8.
        if (pos() < mHead.size()) {
            const qint64 n = qMin<qint64>(maxSize, mHead.size() - pos());
            std::memcpy(data, mHead.constData() + pos(), size_t(n));
            return n;
        }
        // Comes before the wait, so acquiring it tells a test that the worker is inside a read
        // that only the stop or the timeout will end.
        mStalled->release();
        const QDeadlineTimer failSafe(WaitMs);
        while (!mCancel->load()) {
            if (failSafe.hasExpired())
                return -1;
            QThread::yieldCurrentThread();
        }
        // One release per device matters because a test compares the semaphore's count with
        // exactly 1 after the load has ended.
        if (mStopSeen && !mToldStop) {
            mToldStop = true;
            mStopSeen->release();
        }
        return -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray mHead;
    const std::atomic<bool>* mCancel;
    QSemaphore* mStalled;
    QSemaphore* mStopSeen;
    bool mToldStop = false; // reads after the stop see it again
};

// A loader whose loads of files named "stalled*" read a stalled device, and
// whose takes can be made to fail as when memory runs out mid-copy.
class StallingLoader : public TestLoader
{
public:
    // stopSeen (not owned, may be null) is released each time a stalled
    // load sees its stop; it may outlive the loader.
    explicit StallingLoader(domain::Analysis* analysis, QSemaphore* stopSeen = nullptr)
        : TestLoader(analysis)
    {
        // Runs on the worker for each load and captures this, so the loader must stay whole until
        // the worker has ended. The file name alone selects the stall; other files take the normal
        // path.
        setLoadFunction([this, stopSeen](
                            const QString& path, domain::Nest& nest, const domain::LoadControl& control) {
            if (!QFileInfo(path).fileName().startsWith("stalled"))
                return load(path, nest, control);
            // The head is an open array with one complete recording and a trailing comma, so the
            // parser has something to analyse and still needs more input. The device lives for
            // this load only, which gives each load a fresh mToldStop.
            StalledDevice device("[{\"down\":[0,\"Stalled\",1,1]},", control.mCancel, &mStalled, stopSeen);
            return logLoader().load(&device, nest, control);
        });
    }
    // The worker uses mStalled until it has stopped.
    ~StallingLoader() override { stop(); }

    QSemaphore mStalled;
    std::atomic<bool> mFailTakes{false};

protected:
    // Stands in for the copy step of takeResult(). The failing path leaves a half-filled target on
    // purpose, so the caller has something to clean up: a log with branches One and Two is copied
    // whole, then cut down to One.
    bool takeNest(domain::Nest& to, domain::Nest& from) override
    {
        if (!mFailTakes)
            return ui::LoadThread::takeNest(to, from);
        // Part of the log copied, then no more memory.
        to.assign(from);
        to.resize(1);
        return false;
    }
};

// Waits through the signals for a log to take; a load told as failed on
// the way fails the wait.
bool waitAndTake(ui::LoadThread& loader, QSignalSpy& spy, domain::Nest& nest, QUrl& url)
{
    domain::LoadReport report;
    for (int count = 1;; ++count) {
        if (!waitForCount(spy, count, WaitMs))
            return false;
        switch (loader.takeResult(nest, url, report)) {
        case ui::LoadThread::Take::Taken:
            return true;
        case ui::LoadThread::Take::Nothing:
            break;
        default:
            return false;
        }
    }
}

} // namespace

// Tests that run a loader declare the probe, relay and semaphores it uses ahead of it. Locals are
// destroyed in reverse order, so the worker has ended before anything it touches goes away.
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
            text += QStringLiteral("\"down\":[0,\"%1\",%2,40]").arg(keys[i]).arg(10 * i).toUtf8();
        }
        text += "}\n";
        return writeFile(name, text);
    }

    QUrl writeFile(const QString& name, const QByteArray& text)
    {
        return ::writeFile(mDir.filePath(name), text);
    }

    // Shared by all tests and removed with the test object. A name used twice is the same file, as
    // with before.log, which is written anew for each data row.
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

    // A new record would be empty anyway; comparing the pointers shows that the checks after it
    // look at the record that was filled.
    void resetEmptiesTheRecord()
    {
        ui::LoadIoList list;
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

    // Construction does not start the thread, so both the take and the destructor meet a worker
    // that never ran. A take without a result must leave the caller's url alone.
    void destroyBeforeAnyRequest()
    {
        auto loader = std::make_unique<ui::LoadThread>(nullptr);
        QVERIFY(!loader->isRunning());
        domain::Nest nest;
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
        QCOMPARE(keysOf(nest), QStringList({"Save", "Edit"}));
        // The loader's own analysis ran: Save, Edit, Save is a cycle of Save.
        QVERIFY(nest.branch(0)->hasPatterns());
        // Edit occurs once, so nothing repeats around it.
        QVERIFY(!nest.branch(1)->hasPatterns());
        // A result is handed over once; the second take finds nothing although no new request was
        // made.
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
        // The target starts with a branch of its own, so a count of 0 proves that the take
        // replaced the contents and did not merely skip an empty log.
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
            // The spy is never cleared, so the total to wait for equals the round. Waiting and
            // taking before the next request lets the worker run out of work each time.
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
        // Without this wait the next requests could replace the busy one before it starts, and its
        // key would be absent from the list checked at the end.
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));

        const QUrl first = writeLog("first.log", {"First"});
        const QUrl second = writeLog("second.log", {"Second"});
        const QUrl third = writeLog("third.log", {"Third"});
        QVERIFY(loader.request(first));
        QVERIFY(loader.request(second));
        QVERIFY(loader.request(third));
        // The gate opens only after all three requests are in; opened earlier, the worker could
        // begin on the first or second.
        probe.mGate.release();

        // The newer requests stopped the busy load, which gives no signal:
        // had it given one, it would have come first.
        QVERIFY(waitForCount(spy, 1));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, third);
        QCOMPARE(keysOf(nest), QStringList({"Third"}));
        // First and Second left no key, so they were skipped before analysis and not loaded and
        // thrown away.
        QCOMPARE(probe.keys(), QStringList({"Busy", "Third"}));
        QVERIFY(!loader.takeResult(nest, taken));
        QCOMPARE(spy.count(), 1); // stopped is not failed
    }

    // Both loads signal, but the older result was never collected, so the newer one takes its
    // place: two signals, one successful take.
    void twoFinishedLoadsBeforeTakeGiveTheNewer()
    {
        Relay relay;
        ui::LoadThread loader(nullptr);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl older = writeLog("older.log", {"Older"});
        const QUrl newer = writeLog("newer.log", {"Newer"});
        QVERIFY(loader.request(older));
        QVERIFY(waitForCount(spy, 1));
        QVERIFY(loader.request(newer));
        QVERIFY(waitForCount(spy, 2));

        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, newer);
        QCOMPARE(keysOf(nest), QStringList({"Newer"}));

        QUrl again("file:///untouched");
        QVERIFY(!loader.takeResult(nest, again));
        QCOMPARE(again, QUrl("file:///untouched"));
        QCOMPARE(keysOf(nest), QStringList({"Newer"}));
    }

    void unservableRequestIsAFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing"
                                      << "no such file";
        QTest::newRow("folder") << "folder"
                                << "it is a folder";
        QTest::newRow("no permission") << "unreadable"
                                       << "permission denied";
        QTest::newRow("fifo") << "fifo"
                              << "not a regular file";
        QTest::newRow("not a local file") << "remote"
                                          << "not a local file";
        QTest::newRow("empty url") << "empty"
                                   << "not a local file";
    }

    void unservableRequestIsAFailure()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The "empty" kind matches no branch below and keeps this default-constructed url.
        QUrl url;
        const QString path = mDir.filePath(kind + ".log");
        if (kind == "missing") {
            url = QUrl::fromLocalFile(path);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
            url = QUrl::fromLocalFile(path);
        } else if (kind == "unreadable") {
            if (geteuid() == 0)
                QSKIP("running as root, which reads any file whatever its permissions");
            url = writeLog(kind + ".log", {"A", "B", "A"});
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else if (kind == "fifo") {
            // mkfifo() fails if the path already exists.
            QFile::remove(path);
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            url = QUrl::fromLocalFile(path);
        } else if (kind == "remote") {
            url = QUrl("https://example.org/a.log");
        }
        ProbeAnalysis probe;
        Relay relay;
        TestLoader loader(&probe);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);

        // The nest taken before stays as it was.
        const QUrl before = writeLog("before.log", {"Before"});
        QVERIFY(loader.request(before));
        QVERIFY(waitForCount(spy, 1));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader.takeResult(nest, taken));

        // A FIFO would hold the worker in its open() until the join, forever.
        QVERIFY(loader.request(url));
        // A failed load signals like a finished one, so the count goes from 1 to 2 and the caller
        // learns of it through the take.
        QVERIFY(waitForCount(spy, 2));
        QUrl failed;
        domain::LoadReport report;
        QCOMPARE(loader.takeResult(nest, failed, report), ui::LoadThread::Take::NotLoaded);
        QCOMPARE(failed, url);
        QCOMPARE(report.mOutcome, domain::LoadReport::CannotOpen);
        QCOMPARE(report.mError, reason);
        QCOMPARE(keysOf(nest), QStringList({"Before"}));
        // A failure is told once, and after that the loader counts as idle.
        QCOMPARE(loader.takeResult(nest, failed, report), ui::LoadThread::Take::Nothing);
        QVERIFY(!loader.isBusy());

        const QUrl after = writeLog("after.log", {"After"});
        QVERIFY(loader.request(after));
        QVERIFY(waitForCount(spy, 3));
        QVERIFY(loader.takeResult(nest, taken));
        QCOMPARE(taken, after);
        QCOMPARE(keysOf(nest), QStringList({"After"}));
        QCOMPARE(spy.count(), 3);
    }

    void failureOlderThanANewerRequestIsNotTold()
    {
        ProbeAnalysis probe;
        Relay relay;
        TestLoader loader(&probe);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        // Served on its own or dropped in one batch with the next: either
        // way the later request is the news.
        QVERIFY(loader.request(QUrl::fromLocalFile(mDir.filePath("gone.log"))));
        const QUrl after = writeLog("later.log", {"Later"});
        QVERIFY(loader.request(after));
        domain::Nest nest;
        QUrl taken;
        // waitAndTake() returns false on NotLoaded, so being told of the missing file would fail
        // the test here.
        QVERIFY(waitAndTake(loader, spy, nest, taken));
        QCOMPARE(taken, after);
        QVERIFY(!loader.isBusy());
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
        // Makes sure the throw hits the first load. Requesting the good log sooner could overtake
        // that load and leave mThrowNext set for the wrong one.
        QVERIFY(probe.mThrown.tryAcquire(1, WaitMs));

        const QUrl good = writeLog("good.log", {"Good", "Fine", "Good"});
        QVERIFY(loader.request(good));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(waitAndTake(loader, spy, nest, taken));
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
                // Squares modulo 7 are 0, 1, 2 or 4, so each recording repeats four keys: r = 0
                // gives 0, 1, 4, 2, 2, 4, 1, 0, 1, 4, 2, 2. The value of r shifts them, which
                // brings in all seven over the file.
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
        QVERIFY(text.size() > 3 * 1024 * 1024);
        const QUrl url = writeFile("large.log", text);

        ProbeAnalysis probe;
        auto loader = std::make_unique<TestLoader>(&probe);
        QVERIFY(loader->request(url));
        // The load must be under way; destroying the loader before it starts would pass without
        // testing a stop.
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        loader.reset();
        // The destructor stopped the load: the file's later blocks were
        // never read, so their recordings were never analysed.
        QVERIFY(probe.keys().size() < recordings);
    }

    void progressOfTheRunningLoad()
    {
        // Recordings over several of the parser's read blocks.
        QByteArray text = "[";
        // Each recording takes 22 bytes with its comma, the first 21, so the text with its
        // brackets comes to 440001 bytes.
        for (int r = 0; r < 20000; ++r)
            text += QStringLiteral("%1{\"down\":[0,\"K%2\",1,1]}").arg(r ? "," : "").arg(r % 9).toUtf8();
        text += "]";
        const QUrl url = writeFile("progress.log", text);

        ProbeAnalysis probe;
        TestLoader loader(&probe);
        qint64 read = -1;
        qint64 size = -1;
        QVERIFY(!loader.progress(read, size));
        probe.mHoldNext = true;
        QVERIFY(loader.request(url));
        // With the worker held in its first recording the counters stand still, so read must lie
        // above 0 and below the full size.
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        QVERIFY(loader.isBusy());
        QVERIFY(loader.progress(read, size));
        QCOMPARE(size, qint64(text.size()));
        QVERIFY2(read > 0 && read < size, qPrintable(QStringLiteral("%1 of %2").arg(read).arg(size)));
        // The loader is destroyed at the end of this scope, and a worker still waiting at the gate
        // could not end.
        probe.mGate.release();
    }

    void stoppedLoads_data()
    {
        QTest::addColumn<bool>("byRequest"); // else by the destructor
        QTest::newRow("newer request") << true;
        QTest::newRow("destructor") << false;
    }

    void stoppedLoads()
    {
        QFETCH(bool, byRequest);
        ProbeAnalysis probe;
        Relay relay;
        QSemaphore stopSeen;
        auto loader = std::make_unique<StallingLoader>(&probe, &stopSeen);
        relay.watch(loader.get());
        QSignalSpy spy(&relay, &Relay::finished);
        // The counter belongs to the factory and not to this loader, so only the difference from
        // here on counts.
        const int created = ui::LoadIoList::Factory::createdCount();
        // The file on disk is empty; its name makes the loader read the stalled device in its
        // place.
        QVERIFY(loader->request(writeFile("stalled.log", QByteArray())));
        QVERIFY(loader->mStalled.tryAcquire(1, WaitMs));
        if (!byRequest) {
            // stopSeen belongs to the test and can be read after this, whereas mStalled is gone
            // with the loader.
            loader.reset();
            // The file would never have ended: the destructor returned
            // because the worker saw the stop.
            QCOMPARE(stopSeen.available(), 1);
            QCOMPARE(spy.count(), 0);
            return;
        }
        const QUrl after = writeLog("after-stall.log", {"After"});
        QVERIFY(loader->request(after));
        QVERIFY(stopSeen.tryAcquire(1, WaitMs));
        QVERIFY(waitForCount(spy, 1));
        domain::Nest nest;
        QUrl taken;
        QVERIFY(loader->takeResult(nest, taken));
        QCOMPARE(taken, after);
        QCOMPARE(keysOf(nest), QStringList({"After"}));
        QVERIFY(!loader->isBusy());
        // The stopped load's record was recycled, not leaked or kept.
        QVERIFY(loader->request(after));
        QVERIFY(waitForCount(spy, 2));
        // Three requests were served, so a limit of two new records holds only if at least one was
        // used again.
        QVERIFY(ui::LoadIoList::Factory::createdCount() - created <= 2);
    }

    void failedTakeShowsNoPartialNest()
    {
        ProbeAnalysis probe;
        Relay relay;
        StallingLoader loader(&probe);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl url = writeLog("copied.log", {"One", "Two", "One"});
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));

        // Set once the load has finished, so it is the copy to the caller that fails and not the
        // load.
        loader.mFailTakes = true;
        domain::Nest nest;
        QUrl taken;
        domain::LoadReport report;
        QCOMPARE(loader.takeResult(nest, taken, report), ui::LoadThread::Take::Failed);
        QCOMPARE(taken, url);
        QCOMPARE(report.mOutcome, domain::LoadReport::OutOfMemory);
        // The failing copy left one branch behind, so 0 shows that takeResult() emptied the nest.
        // The url and report are still filled in, to tell which log was lost and why.
        QCOMPARE(nest.count(), 0);
        // The record went back; nothing is left to take.
        QCOMPARE(loader.takeResult(nest, taken, report), ui::LoadThread::Take::Nothing);
        QVERIFY(!loader.isBusy());
    }

    void reportComesWithTheResult()
    {
        Relay relay;
        ui::LoadThread loader(nullptr);
        relay.watch(&loader);
        QSignalSpy spy(&relay, &Relay::finished);
        const QUrl url = writeLog("reported.log", {"Save", "Edit", "Save"});
        QVERIFY(loader.request(url));
        QVERIFY(waitForCount(spy, 1));
        domain::Nest nest;
        QUrl taken;
        domain::LoadReport report;
        QCOMPARE(loader.takeResult(nest, taken, report), ui::LoadThread::Take::Taken);
        QCOMPARE(report.mOutcome, domain::LoadReport::Loaded);
        // Counts events and not distinct keys: Save, Edit, Save is 3 although the nest has two
        // branches.
        QCOMPARE(report.mEventsRead, qint64(3));
        QVERIFY(!loader.isBusy());
    }
};

// Runs the tests under a QCoreApplication, which gives the signal waits an event loop without
// needing a display. The moc include after it is required because a Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(tst_LoadThread)
#include "tst_loadthread.moc"
