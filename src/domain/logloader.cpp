#include "domain/logloader.h"

#include "domain/nest.h"
#include "json/parser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <new>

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
{
}

LogLoader::~LogLoader() = default;

LoadReport LogLoader::load(QIODevice* device, Nest& nest, const LoadControl&)
{
    LoadReport report;
    nest.clear();
    mTimed.mEvents = 0;
    mTimed.mNs = 0;
    try {
        mReader.setNest(&nest);
        json::Parser parser;
        QElapsedTimer timer;
        timer.start();
        // Text that is not a well-formed log still yields whatever was read
        // up to where the parse ended.
        parser.parse(device, &mReader);
        report.mDecodeNs = parser.decodeNanoseconds();
        report.mSearchNs = mTimed.mNs;
        report.mSearchedEvents = mTimed.mEvents;
        report.mParseNs = timer.nsecsElapsed() - report.mDecodeNs - report.mSearchNs;
        report.mEventsRead = mReader.eventsFiled();
    } catch (const std::bad_alloc&) {
        report = LoadReport();
        report.mOutcome = LoadReport::OutOfMemory;
    } catch (const std::exception& e) {
        report = LoadReport();
        report.mOutcome = LoadReport::Failed;
        report.mError = QString::fromLocal8Bit(e.what());
    }
    mReader.setNest(nullptr);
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
