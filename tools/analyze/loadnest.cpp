#include "loadnest.h"

#include "domain/blackboard.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "json/parser.h"

#include <QElapsedTimer>
#include <QFile>

#include <exception>

namespace analyze {
namespace {

// The program's analysis, with a stopwatch around it when a timing is asked for.
class TimedAnalysis : public domain::Analysis
{
public:
    explicit TimedAnalysis(LoadTiming* timing)
        : mTiming(timing)
    {
    }

    void analyse(domain::Nest* nest, const RecycleArray<int>& sequence) override
    {
        if (!mTiming) {
            mInner.analyse(nest, sequence);
            return;
        }
        mTiming->events += sequence.count();
        QElapsedTimer timer;
        timer.start();
        mInner.analyse(nest, sequence);
        mTiming->searchNs += timer.nsecsElapsed();
    }

private:
    domain::Blackboard mInner;
    LoadTiming* mTiming;
};

} // namespace

LoadResult loadNest(const QString& path, domain::Nest& nest, QString* error, LoadTiming* timing)
{
    if (timing)
        *timing = LoadTiming();
    nest.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return LoadResult::CannotOpen;
    }
    try {
        TimedAnalysis analysis(timing);
        domain::NestReader reader(&analysis);
        reader.setNest(&nest);
        json::Parser parser;
        // As in the viewer, text that is not a well-formed log still yields
        // whatever was read up to where the parse ended. The parser decodes
        // as it walks and says how long the decoding took, so the whole text
        // is never held at once.
        QElapsedTimer timer;
        timer.start();
        parser.parse(&file, &reader);
        if (timing) {
            timing->decodeNs = parser.decodeNanoseconds();
            timing->parseNs = timer.nsecsElapsed() - timing->decodeNs - timing->searchNs;
        }
    } catch (const std::exception& e) {
        if (timing)
            *timing = LoadTiming();
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

} // namespace analyze
