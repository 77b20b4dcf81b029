#pragma once

// Waiting on the loader from the test's thread: a relay for its signal, a
// loader with a test's own analysis, a wait for a number of signals, and the
// keys of a nest it hands over.
// A target that includes this lists it among its sources, for moc.

#include "domain/analysis.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "model/loadthread.h"

#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// Hands the loader's signal to this thread, so a spy on it is read and filled
// on one thread and no signal slips in between a count and a wait.
//
// Qt's event queue synchronises through code that ThreadSanitizer does not
// see, so it would take the event the worker allocates for the queued call,
// and Qt's deleting it here, for a race. The worker counts every signal
// after the event is posted (connections run in the order they were made),
// and the UI side waits for that count before it goes on: an edge the
// sanitizer sees, and a no-op otherwise, as the count is there by then.
class Relay : public QObject
{
    Q_OBJECT

public:
    // Declare the relay before the loader: the worker calls into it until
    // the loader's destructor has joined it.
    void watch(ui::LoadThread* loader) { watch(loader, &ui::LoadThread::loadFinished); }
    // The same for another worker's signal.
    template <typename Sender, typename Signal> void watch(Sender* sender, Signal signal)
    {
        connect(
            sender, signal, this,
            [this] {
                const int n = ++mDelivered;
                while (mPosted.load(std::memory_order_acquire) < n)
                    QThread::yieldCurrentThread();
                emit finished();
            },
            Qt::QueuedConnection);
        connect(
            sender, signal, this, [this] { mPosted.fetch_add(1, std::memory_order_release); },
            Qt::DirectConnection);
    }

signals:
    void finished();

private:
    std::atomic<int> mPosted{0};
    int mDelivered = 0; // UI thread
};

// A loader that runs the given analysis in place of its own.
class TestLoader : public ui::LoadThread
{
public:
    explicit TestLoader(domain::Analysis* analysis)
        : ui::LoadThread(analysis, nullptr)
    {
    }
};

// Waits until spy has seen count signals in all.
inline bool waitForCount(QSignalSpy& spy, int count, int waitMs)
{
    while (spy.count() < count) {
        if (!spy.wait(waitMs))
            return false;
    }
    return true;
}

inline QStringList keysOf(const domain::Nest& nest)
{
    QStringList keys;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        keys << (branch ? branch->mKey : QString());
    }
    return keys;
}
