#pragma once

#include "domain/logloader.h"
#include "ui/uiloadthreadio.h"

#include <QMutex>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>

namespace ui {

// Reads and analyses logs on a worker thread of its own. Requests pile up in
// the pending list; each batch the worker takes serves only its newest one.
// The thread starts with the first request and is stopped and joined by the
// destructor, which lets a running load finish first.
class LoadThread : public QThread
{
    Q_OBJECT

public:
    explicit LoadThread(QObject* parent = nullptr);
    ~LoadThread() override;

    // UI thread. False only when the request could not be queued.
    bool request(const QUrl& url);
    // UI thread. Copies the newest finished load out and drops older ones;
    // false, and nothing changed, when none is waiting. report, when given,
    // gets what the load made of the log besides its nest.
    bool takeResult(domain::Nest& nest, QUrl& url, domain::LoadReport* report = nullptr);

signals:
    // Emitted on the worker after each load whose file opened.
    void loadFinished();

protected:
    // For tests: every recording goes through analysis (not owned) instead
    // of the loader's own cycle search.
    LoadThread(domain::Analysis* analysis, QObject* parent);

    void run() override;

private:
    void serveRequests();
    bool loadFile(LoadIo& io);

    // Never held together with mWakeMutex.
    QMutex mListMutex;
    QMutex mWakeMutex;
    QWaitCondition mWakeCondition;
    // Read by the worker without a lock at the top of every pass.
    std::atomic<bool> mStop{false};
    bool mWake = false;
    // Newest first. Its recycle chain holds every spare record of the loader.
    LoadIoList mPending;
    LoadIoList mDone;
    domain::LogLoader mLogLoader;
};

} // namespace ui
