#include "ui/loadthread.h"

#include <QMutexLocker>

#include <exception>

// Qt's wait conditions and thread ends synchronise inside libQt6Core, which
// a ThreadSanitizer build of ours does not instrument; the loader tells the
// sanitizer what happens there.
#if defined(__SANITIZE_THREAD__)
#define VARNELLE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNELLE_TSAN 1
#endif
#endif
#ifdef VARNELLE_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace ui {

LoadThread::LoadThread(QObject* parent)
    : LoadThread(nullptr, parent)
{
}

LoadThread::LoadThread(domain::Analysis* analysis, QObject* parent)
    : QThread(parent)
    , mLogLoader(analysis)
{
}

LoadThread::~LoadThread()
{
    {
        QMutexLocker lock(&mWakeMutex);
        mStop = true;
        mWake = true;
        mWakeCondition.wakeOne();
    }
    wait();
#ifdef VARNELLE_TSAN
    __tsan_acquire(this);
#endif
}

bool LoadThread::request(const QUrl& url)
{
    {
        QMutexLocker lock(&mListMutex);
        try {
            LoadIo* io = mPending.add();
            io->reset();
            io->mUrl = url;
        } catch (const std::exception&) {
            return false;
        }
    }
    QMutexLocker lock(&mWakeMutex);
    if (isRunning()) {
        mWake = true;
        mWakeCondition.wakeOne();
    } else {
        start(QThread::LowPriority);
    }
    return true;
}

bool LoadThread::takeResult(domain::Nest& nest, QUrl& url, domain::LoadReport* report)
{
    QMutexLocker lock(&mListMutex);
    try {
        LoadIo* io = mDone.first();
        nest.assign(io->mNest);
        url = io->mUrl;
        if (report)
            *report = io->mReport;
        mDone.recycleInto(mPending);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void LoadThread::run()
{
    while (!mStop) {
        serveRequests();
        QMutexLocker lock(&mWakeMutex);
        // The flag is set before every wake-up, so one posted while a batch
        // was served is not lost.
        if (!mWake) {
#ifdef VARNELLE_TSAN
            // The wait unlocks mWakeMutex and locks it again inside Qt.
            __tsan_mutex_pre_unlock(&mWakeMutex, 0);
            __tsan_mutex_post_unlock(&mWakeMutex, 0);
#endif
            mWakeCondition.wait(&mWakeMutex);
#ifdef VARNELLE_TSAN
            __tsan_mutex_pre_lock(&mWakeMutex, 0);
            __tsan_mutex_post_lock(&mWakeMutex, 0, 0);
#endif
        }
        mWake = false;
    }
#ifdef VARNELLE_TSAN
    // Paired with the acquire after wait() in the destructor: QThread::wait
    // returns on a futex of Qt's, not on a join the sanitizer sees.
    __tsan_release(this);
#endif
}

void LoadThread::serveRequests()
{
    LoadIoList work;
    {
        QMutexLocker lock(&mListMutex);
        work.takeAll(mPending);
    }

    bool served = false;
    if (!work.isEmpty()) {
        try {
            served = loadFile(*work.first());
        } catch (const std::exception&) {
            // Out of memory, say: drop the request as if its file had not
            // opened. Its record is recycled below and cleared on reuse.
            served = false;
        }
    }

    {
        QMutexLocker lock(&mListMutex);
        if (served)
            work.moveFirstTo(mDone);
        // The older requests of the batch, and a failed newest one.
        work.recycleInto(mPending);
    }

    if (served)
        emit loadFinished();
}

bool LoadThread::loadFile(LoadIo& io)
{
    const QString path = io.mUrl.toLocalFile();
    if (path.isEmpty())
        return false;
    io.mReport = mLogLoader.loadFile(path, io.mNest);
    return io.mReport.mOutcome == domain::LoadReport::Loaded;
}

} // namespace ui
