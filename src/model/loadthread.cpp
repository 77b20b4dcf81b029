#include "model/loadthread.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutexLocker>

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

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

namespace {

// The file of a load as the parser reads it: every read first looks at the
// cancel flag, so that a stopped load ends at its next block whatever the
// parse is doing, and notes how far the file has been read.
class WatchedFile : public QIODevice
{
public:
    WatchedFile(const QString& path, const domain::LoadControl& control)
        : mFile(path)
        , mCancel(control.mCancel)
        , mBytesRead(control.mBytesRead)
    {
    }

    bool openFile()
    {
        // Unbuffered: the parser reads in blocks of its own, and the count
        // of bytes read is then the file's position.
        return mFile.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    QString fileError() const { return mFile.errorString(); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return mFile.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && mFile.seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (mCancel && mCancel->load(std::memory_order_relaxed))
            return -1;
        const qint64 got = mFile.read(data, maxSize);
        if (got > 0 && mBytesRead)
            mBytesRead->store(mFile.pos(), std::memory_order_relaxed);
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile mFile;
    const std::atomic<bool>* mCancel;
    std::atomic<qint64>* mBytesRead;
};

domain::LoadReport cannotOpen(const QString& why)
{
    domain::LoadReport report;
    report.mOutcome = domain::LoadReport::CannotOpen;
    report.mError = why;
    return report;
}

// Why a file that did not open did not, in the words of the window's notice.
QString openFailure(const QFileInfo& info, const QString& fallback)
{
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    return fallback;
}

// The nest's own swap when it has one; a copy otherwise.
template <typename Nest> auto moveNest(Nest& to, Nest& from, int) -> decltype(to.swap(from), bool())
{
    to.swap(from);
    return true;
}

template <typename Nest> bool moveNest(Nest& to, Nest& from, long)
{
    return to.assign(from);
}

} // namespace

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
    stop();
}

void LoadThread::stop()
{
    {
        // The running load stops at its next block or budget check, so the
        // join below waits for no file, however slow or large. Under the
        // list lock, so that a batch taken just now cannot clear it again.
        QMutexLocker lock(&mListMutex);
        mStop = true;
        mCancel = true;
    }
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
            io->mSerial = ++mSerial;
        } catch (const std::exception&) {
            return false;
        }
        // Whatever runs now would be dropped for this one anyway.
        mCancel = true;
    }
    QMutexLocker lock(&mWakeMutex);
    if (mStop)
        return false; // stopped for good
    if (isRunning()) {
        mWake = true;
        mWakeCondition.wakeOne();
    } else {
        start(QThread::LowPriority);
    }
    return true;
}

LoadThread::Take LoadThread::takeResult(
    domain::Nest& nest, QUrl& url, domain::LoadReport& report, domain::Traces* traces)
{
    QMutexLocker lock(&mListMutex);
    if (mDone.isEmpty())
        return Take::Nothing;
    LoadIo* io = mDone.first();
    if (io->mReport.mOutcome != domain::LoadReport::Loaded) {
        // A newer request is the news now, whatever becomes of it.
        const bool superseded = io->mSerial < mSerial;
        if (!superseded) {
            url = io->mUrl;
            report = io->mReport;
        }
        mDone.recycleInto(mPending);
        return superseded ? Take::Nothing : Take::NotLoaded;
    }
    url = io->mUrl;
    report = io->mReport;
    Take take = Take::Taken;
    try {
        if (!takeNest(nest, io->mNest))
            take = Take::Failed;
    } catch (const std::exception&) {
        take = Take::Failed;
    }
    if (traces)
        std::swap(*traces, io->mTraces);
    else
        io->mTraces = domain::Traces(); // back whole, not kept for reuse
    if (take == Take::Failed) {
        // Half a log is no log: the caller gets none.
        nest.clear();
        report = domain::LoadReport();
        report.mOutcome = domain::LoadReport::OutOfMemory;
    }
    // The nest the caller held goes back with the record, to be cleared
    // when the record is handed out again.
    mDone.recycleInto(mPending);
    return take;
}

bool LoadThread::takeResult(domain::Nest& nest, QUrl& url)
{
    domain::LoadReport report;
    return takeResult(nest, url, report) == Take::Taken;
}

bool LoadThread::isBusy() const
{
    QMutexLocker lock(&mListMutex);
    return mServing || !mPending.isEmpty() || !mDone.isEmpty();
}

bool LoadThread::progress(qint64& read, qint64& size) const
{
    const qint64 total = mBytesTotal.load(std::memory_order_relaxed);
    if (total < 0)
        return false;
    read = mBytesRead.load(std::memory_order_relaxed);
    size = total;
    return true;
}

bool LoadThread::takeNest(domain::Nest& to, domain::Nest& from)
{
    return moveNest(to, from, 0);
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
        if (work.isEmpty())
            return;
        mServing = true;
        // Only a request that comes after this batch was taken may stop it;
        // the destructor's stop is for good.
        if (!mStop)
            mCancel = false;
    }

    LoadIo* io = work.first();
    bool loaded = false;
    try {
        loaded = loadFile(*io);
    } catch (const std::exception&) {
        // Whatever escaped the load: a load that gave no log. Its record is
        // cleared on reuse.
        io->mReport = domain::LoadReport();
        io->mReport.mOutcome = domain::LoadReport::Failed;
        io->mTraces = domain::Traces();
    }
    mBytesTotal = -1;
    const bool stopped = mCancel || io->mReport.mOutcome == domain::LoadReport::Cancelled;
    if (!loaded && io->mReport.mOutcome == domain::LoadReport::Loaded)
        io->mReport.mOutcome = domain::LoadReport::Failed;

    {
        QMutexLocker lock(&mListMutex);
        mServing = false;
        // A load that failed is told as one that loaded is, with its report.
        if (!stopped)
            work.moveFirstTo(mDone);
        // The older requests of the batch, and a stopped newest one.
        work.recycleInto(mPending);
    }

    if (!stopped)
        emit loadFinished();
}

bool LoadThread::loadFile(LoadIo& io)
{
    const QString path = io.mUrl.toLocalFile();
    if (path.isEmpty()) {
        io.mReport = cannotOpen(QStringLiteral("not a local file"));
        return false;
    }
    domain::LoadControl control;
    control.mCancel = &mCancel;
    control.mBytesRead = &mBytesRead;
    control.mCountStepPairs = true;
    control.mPartThreads = -1;
    // A CSV log's reading options ride in the URL's query.
    control.mName = path;
    control.mCsv.fromQuery(io.mUrl.query(QUrl::FullyEncoded));
    control.mTraces = mFindRoutines ? &io.mTraces : nullptr;
    io.mReport = mLoadFunction ? mLoadFunction(path, io.mNest, control) : load(path, io.mNest, control);
    if (io.mReport.mOutcome != domain::LoadReport::Loaded) {
        io.mTraces = domain::Traces();
        return false;
    }
    return true;
}

domain::LoadReport LoadThread::load(
    const QString& path, domain::Nest& nest, const domain::LoadControl& control)
{
    // A FIFO or a device could block the open itself, or never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        nest.clear();
        return cannotOpen(openFailure(info, QString()));
    }
    WatchedFile file(path, control);
    if (!file.openFile()) {
        nest.clear();
        return cannotOpen(openFailure(info, file.fileError()));
    }
    mBytesRead = 0;
    mBytesTotal = file.size();
    // The device counts the bytes itself; the loader need not.
    domain::LoadControl inner = control;
    inner.mBytesRead = nullptr;
    return mLogLoader.load(&file, nest, inner);
}

} // namespace ui
