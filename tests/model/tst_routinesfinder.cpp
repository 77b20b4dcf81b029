#include "discovery/discover.h"
#include "discovery/routinewriter.h"
#include "domain/nest.h"
#include "domain/traces.h"
#include "model/routinesfinder.h"
#include "support/loadrelay.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

const int WaitMs = 120000;

// Traces of one recording that performs the keys of routine again and
// again, with an odd key between; events tells the traces apart.
domain::Traces tracesOf(const std::vector<int>& routine, int times, int between)
{
    domain::Traces traces;
    traces.openObject();
    double time = 0;
    for (int n = 0; n < times; ++n) {
        for (const int slot : routine)
            traces.add(slot, 1, time += 100);
        traces.add(between + n % 3, 1, time += 100);
    }
    traces.closeObject();
    traces.finish();
    return traces;
}

// Stands in for discovery: a search that holds until it is let go or sees
// its stop. Each search it enters releases entered; each stop it sees
// releases stopSeen, which may outlive the finder. A stop that never comes
// ends the hold after WaitMs, so that a test fails rather than hangs.
struct Probe
{
    std::atomic<bool> mHold{false};
    QSemaphore mEntered;
    QSemaphore mGate;
    std::shared_ptr<QSemaphore> mStopSeen = std::make_shared<QSemaphore>();

    discovery::Discovery search(const domain::Traces& traces, const discovery::Control& control)
    {
        discovery::Discovery found;
        found.mEvents = static_cast<qint64>(traces.events().size());
        // Read once: the test may change it for the next search meanwhile.
        const bool hold = mHold;
        if (hold)
            control.mPerMille->store(500); // before the test hears it entered
        mEntered.release();
        if (!hold)
            return found;
        const QDeadlineTimer failSafe(WaitMs);
        while (!mGate.tryAcquire()) {
            if (control.mCancel->load()) {
                mStopSeen->release();
                found.mCancelled = true;
                return found;
            }
            if (failSafe.hasExpired())
                return found;
            QThread::yieldCurrentThread();
        }
        return found;
    }
};

class TestFinder : public ui::RoutinesFinder
{
public:
    explicit TestFinder(Probe* probe)
    {
        setFindFunction([probe](const domain::Traces& traces, const discovery::Control& control) {
            return probe->search(traces, control);
        });
    }
};

// A finder over a probe, whose routinesFound() a relay counts.
struct Watched
{
    Probe mProbe;
    Relay mRelay;
    TestFinder mFinder{&mProbe};
    QSignalSpy mFound{&mRelay, &Relay::finished};

    Watched() { mRelay.watch(&mFinder, &ui::RoutinesFinder::routinesFound); }
};

} // namespace

class TestRoutinesFinder : public QObject
{
    Q_OBJECT

private slots:
    // The same routines, to the byte, as discovery finds on the calling
    // thread; the traces handed over are left empty.
    void findsWhatDiscoveryFinds()
    {
        domain::Traces traces = tracesOf({1, 2, 3, 4}, 12, 7);
        const discovery::Discovery expected = discovery::discover(traces);
        QVERIFY(!expected.mRoutines.empty());
        QByteArray expectedCsv;
        domain::Nest nest;
        discovery::writeRoutineCsv(expected, nest, -1, [&](const QByteArray& bytes) {
            expectedCsv += bytes;
            return true;
        });

        Relay relay;
        ui::RoutinesFinder finder;
        relay.watch(&finder, &ui::RoutinesFinder::routinesFound);
        QSignalSpy found(&relay, &Relay::finished);
        finder.find(traces);
        QVERIFY(traces.events().empty());
        QVERIFY(waitForCount(found, 1, WaitMs));
        discovery::Discovery routines;
        QVERIFY(finder.takeRoutines(routines));
        QByteArray csv;
        discovery::writeRoutineCsv(routines, nest, -1, [&](const QByteArray& bytes) {
            csv += bytes;
            return true;
        });
        QCOMPARE(csv, expectedCsv);
        QCOMPARE(routines.mEvents, expected.mEvents);
        // Taken once.
        QVERIFY(!finder.takeRoutines(routines));
        int perMille = 0;
        QVERIFY(!finder.progress(perMille));
    }

    // Newer traces stop the search of the older ones, whose routines are
    // never told.
    void newerTracesStopTheOlder()
    {
        Watched watched;
        Probe& probe = watched.mProbe;
        TestFinder& finder = watched.mFinder;
        QSignalSpy& found = watched.mFound;
        probe.mHold = true;
        domain::Traces first = tracesOf({1, 2, 3}, 5, 7);
        finder.find(first);
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        int perMille = 0;
        QVERIFY(finder.progress(perMille));
        QCOMPARE(perMille, 500);

        probe.mHold = false;
        domain::Traces second = tracesOf({1, 2, 3}, 9, 7);
        const qint64 secondEvents = static_cast<qint64>(second.events().size());
        finder.find(second);
        QVERIFY(probe.mStopSeen->tryAcquire(1, WaitMs));
        QVERIFY(waitForCount(found, 1, WaitMs));
        discovery::Discovery routines;
        QVERIFY(finder.takeRoutines(routines));
        QCOMPARE(routines.mEvents, secondEvents);
        QCOMPARE(found.count(), 1);
    }

    // A pause stops the search and keeps the traces; resume searches them
    // again from the start.
    void pauseAndResume()
    {
        Watched watched;
        Probe& probe = watched.mProbe;
        TestFinder& finder = watched.mFinder;
        QSignalSpy& found = watched.mFound;
        probe.mHold = true;
        domain::Traces traces = tracesOf({1, 2, 3}, 5, 7);
        const qint64 events = static_cast<qint64>(traces.events().size());
        finder.find(traces);
        QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        finder.pause();
        QVERIFY(probe.mStopSeen->tryAcquire(1, WaitMs));
        discovery::Discovery routines;
        QVERIFY(!finder.takeRoutines(routines));

        probe.mHold = false;
        QVERIFY(finder.resume());
        QVERIFY(waitForCount(found, 1, WaitMs));
        QVERIFY(finder.takeRoutines(routines));
        QCOMPARE(routines.mEvents, events);
        // Found: nothing is left to resume.
        QVERIFY(!finder.resume());
    }

    // Cleared, the routines found are dropped and none come.
    void clearDropsTheRoutines()
    {
        Watched watched;
        TestFinder& finder = watched.mFinder;
        QSignalSpy& found = watched.mFound;
        domain::Traces traces = tracesOf({1, 2, 3}, 5, 7);
        finder.find(traces);
        QVERIFY(waitForCount(found, 1, WaitMs));
        finder.clear();
        discovery::Discovery routines;
        QVERIFY(!finder.takeRoutines(routines));
        QVERIFY(!finder.resume());
    }

    // The destructor stops a search that would otherwise hold for good, and
    // joins the worker; the stop is what ended the search.
    void destructorStopsTheSearch()
    {
        Probe probe;
        const std::shared_ptr<QSemaphore> stopSeen = probe.mStopSeen;
        {
            TestFinder finder(&probe);
            probe.mHold = true;
            domain::Traces traces = tracesOf({1, 2, 3}, 5, 7);
            finder.find(traces);
            QVERIFY(probe.mEntered.tryAcquire(1, WaitMs));
        }
        QVERIFY(stopSeen->tryAcquire(1, 0));
    }

    void destroyBeforeAnySearch() { ui::RoutinesFinder finder; }
};

QTEST_GUILESS_MAIN(TestRoutinesFinder)
#include "tst_routinesfinder.moc"
