#include "ui/loadthread.h"

#include "json/parser.h"

#include <QFile>
#include <QMutexLocker>

#include <exception>

namespace ui {

LoadThread::LoadThread(QObject* parent)
    : LoadThread(nullptr, parent)
{
}

LoadThread::LoadThread(domain::Analysis* analysis, QObject* parent)
    : QThread(parent)
    // mAnalysis is constructed after the reader; the reader only keeps its address.
    , mNestReader(analysis ? analysis : &mAnalysis)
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

bool LoadThread::takeResult(domain::Nest& nest, QUrl& url)
{
    QMutexLocker lock(&mListMutex);
    try {
        LoadIo* io = mDone.first();
        nest.assign(io->mNest);
        url = io->mUrl;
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
        if (!mWake)
            mWakeCondition.wait(&mWakeMutex);
        mWake = false;
    }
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
        bool loaded = false;
        try {
            loaded = loadFile(*work.first());
        } catch (const std::exception&) {
            // Out of memory, say: drop the request as if its file had not
            // opened. Its record is recycled below and cleared on reuse.
            loaded = false;
        }
        if (loaded) {
            QMutexLocker lock(&mListMutex);
            work.moveFirstTo(mDone);
            served = true;
        }
    }

    {
        // The older requests of the batch, and a failed newest one.
        QMutexLocker lock(&mListMutex);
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    mNestReader.setNest(&io.mNest);
    json::Parser parser;
    parser.parse(&file, &mNestReader);
    return true;
}

} // namespace ui
