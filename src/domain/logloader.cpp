#include "domain/logloader.h"

#include "domain/nest.h"
#include "domain/searchpool.h"
#include "json/parser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace domain {

void LogLoader::TimedAnalysis::analyse(Nest* nest, const RecycleArray<int>& sequence)
{
    mEvents += sequence.count();
    QElapsedTimer timer;
    timer.start();
    mInner->analyse(nest, sequence);
    mNs += timer.nsecsElapsed();
}

LogLoader::LogLoader(Analysis* analysis)
    // Members are made in order; each one only keeps the address of the last.
    : mTimed(analysis ? analysis : &mSearch)
    , mReader(&mTimed)
    , mCustomAnalysis(analysis != nullptr)
{
}

LogLoader::~LogLoader() = default;

LoadReport LogLoader::load(QIODevice* device, Nest& nest, const LoadControl& control)
{
    LoadReport report;
    nest.clear();
    mTimed.mEvents = 0;
    mTimed.mNs = 0;
    mSearch.setCancel(control.mCancel);
    // A test's own analysis runs where the reader is.
    const int threads = mCustomAnalysis ? 0
        : control.mThreads < 0          ? SearchPool::threadsToUse()
                                        : control.mThreads;
    try {
        if (threads > 0 && (!mPool || mPool->threadCount() != threads))
            mPool = std::make_unique<SearchPool>(threads);
        mReader.setSearchPool(threads > 0 ? mPool.get() : nullptr);
        if (threads > 0)
            mPool->begin(&nest, control.mCancel);
        mReader.setNest(&nest);
        json::Parser parser;
        QElapsedTimer timer;
        timer.start();
        // Text that is not a well-formed log still yields whatever was read
        // up to where the parse ended.
        parser.parse(device, &mReader);
        const bool searched = mReader.finishLoad();
        report.mDecodeNs = parser.decodeNanoseconds();
        report.mSearchNs = threads > 0 ? mPool->searchNs() : mTimed.mNs;
        report.mSearchedEvents = threads > 0 ? mPool->searchedEvents() : mTimed.mEvents;
        report.mParseNs = timer.nsecsElapsed() - report.mDecodeNs - (threads > 0 ? 0 : report.mSearchNs);
        report.mEventsRead = mReader.eventsFiled();
        report.mThreads = threads;
        if (!searched)
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        report = LoadReport();
        report.mOutcome = LoadReport::OutOfMemory;
    } catch (const std::exception& e) {
        report = LoadReport();
        report.mOutcome = LoadReport::Failed;
        report.mError = QString::fromLocal8Bit(e.what());
    }
    // Nothing may still be merging into the nest once the load returns.
    if (threads > 0 && mPool)
        mPool->finish();
    mReader.setNest(nullptr);
    mReader.setSearchPool(nullptr);
    // What a big load left in the reader's and the allocator's pools goes
    // back, so that a small load after it does not hold gigabytes.
    mReader.trim();
    nest.trim();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return report;
}

LoadReport LogLoader::loadFile(const QString& path, Nest& nest, const LoadControl& control)
{
    if (control.mRegularFileOnly) {
        const QFileInfo info(path);
        if (info.exists() && !info.isDir() && !info.isFile()) {
            LoadReport report;
            report.mOutcome = LoadReport::CannotOpen;
            report.mError = QStringLiteral("not a regular file");
            return report;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        nest.clear();
        LoadReport report;
        report.mOutcome = LoadReport::CannotOpen;
        report.mError = file.errorString();
        return report;
    }
    return load(&file, nest, control);
}

} // namespace domain
