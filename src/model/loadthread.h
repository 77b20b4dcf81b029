#pragma once

#include "domain/logloader.h"
#include "ui/uiloadthreadio.h"

#include <QMutex>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <utility>

namespace ui {

// Reads and analyses logs on a worker thread of its own. Requests pile up in
// the pending list; each batch the worker takes serves only its newest one.
// The thread starts with the first request. A newer request, and the
// destructor, stop the load that runs; a stopped load is dropped unseen.
class LoadThread : public QThread
{
    Q_OBJECT

public:
    // For tests, before the first request: loads build no traces to find
    // routines in, to measure the loader alone.
    void setFindRoutines(bool find) { mFindRoutines = find; }
    // What a take found.
    enum class Take {
        Nothing, // no finished load was waiting
        Taken, // the newest finished load is the caller's now
        Failed, // there was one, but it could not be handed over
        NotLoaded, // the newest load gave no log (its file did not open, memory ran out)
    };

    explicit LoadThread(QObject* parent = nullptr);
    ~LoadThread() override;

    // UI thread. False only when the request could not be queued.
    bool request(const QUrl& url);

    // UI thread. Hands the newest finished load to nest (nest's old content
    // goes back to the loader for reuse) and drops older ones. On Failed,
    // nest is left empty and report says why; on NotLoaded, nest is left as
    // it was and report says why; url is set either way. On Nothing,
    // nothing changes. Stopped and superseded loads are not told.
    // With traces, the log's traces, to find its routines in, go there too
    // (its old content goes back to the loader).
    Take takeResult(
        domain::Nest& nest, QUrl& url, domain::LoadReport& report, domain::Traces* traces = nullptr);
    // The same, for callers that need no report: true when taken.
    bool takeResult(domain::Nest& nest, QUrl& url);

    // Any thread. A request is waiting or being served, or a result is
    // waiting to be taken.
    bool isBusy() const;
    // Any thread. Bytes read of the file now loading and its size; false
    // when no load runs or its size is not known yet.
    bool progress(qint64& read, qint64& size) const;

signals:
    // Emitted on the worker after each load that ended, with a nest or
    // without one, and was neither stopped nor superseded: takeResult says
    // how it ended.
    void loadFinished();

protected:
    // For tests: every recording goes through analysis (not owned) instead
    // of the loader's own cycle search.
    LoadThread(domain::Analysis* analysis, QObject* parent);

    void run() override;

    // Worker. Fills nest from the local file at path under control, whose
    // cancel flag and byte count are the loader's.
    domain::LoadReport load(const QString& path, domain::Nest& nest, const domain::LoadControl& control);
    // Worker. The loader's one road from bytes to nest.
    domain::LogLoader& logLoader() { return mLogLoader; }
    // For tests, before the first request: loads go through function in
    // place of load(), to read from devices of their own. No virtual call
    // here: the worker may still run while a subclass is destroyed.
    using LoadFunction
        = std::function<domain::LoadReport(const QString&, domain::Nest&, const domain::LoadControl&)>;
    void setLoadFunction(LoadFunction function) { mLoadFunction = std::move(function); }
    // Stops the running load and joins the worker, for good. A subclass
    // whose members the worker reaches calls it in its own destructor.
    void stop();

    // UI thread, with the list locked. Makes to hold from's log; false when
    // it could not, with to then empty. Tests replace it to fail.
    virtual bool takeNest(domain::Nest& to, domain::Nest& from);

private:
    void serveRequests();
    // False when the load gave no nest; io's report says why.
    bool loadFile(LoadIo& io);

    // Never held together with mWakeMutex.
    mutable QMutex mListMutex;
    QMutex mWakeMutex;
    QWaitCondition mWakeCondition;
    // Read by the worker without a lock at the top of every pass.
    std::atomic<bool> mStop{false};
    bool mWake = false;
    // Set by a newer request and by the destructor; cleared, under
    // mListMutex, when the worker takes a batch.
    std::atomic<bool> mCancel{false};
    std::atomic<qint64> mBytesRead{0};
    std::atomic<qint64> mBytesTotal{-1}; // -1 while no load runs
    // Newest first. Its recycle chain holds every spare record of the loader.
    LoadIoList mPending;
    LoadIoList mDone;
    // Guarded by mListMutex.
    bool mServing = false;
    qint64 mSerial = 0; // of the last request
    domain::LogLoader mLogLoader;
    LoadFunction mLoadFunction;
    bool mFindRoutines = true;
};

} // namespace ui
