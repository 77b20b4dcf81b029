#include "loadnest.h"

#include "domain/nest.h"

namespace analyze {

domain::LoadReport loadLog(const QString& path, domain::Nest& nest)
{
    domain::LogLoader loader;
    return loader.loadFile(path, nest);
}

LoadResult loadNest(const QString& path, domain::Nest& nest, QString* error, LoadTiming* timing)
{
    if (timing)
        *timing = LoadTiming();
    const domain::LoadReport report = loadLog(path, nest);
    switch (report.mOutcome) {
    case domain::LoadReport::Loaded:
        break;
    case domain::LoadReport::CannotOpen:
        if (error)
            *error = report.mError;
        return LoadResult::CannotOpen;
    default:
        if (error)
            *error = report.mOutcome == domain::LoadReport::OutOfMemory ? QStringLiteral("out of memory")
                                                                        : report.mError;
        return LoadResult::Failed;
    }
    if (timing) {
        timing->events = report.mSearchedEvents;
        timing->decodeNs = report.mDecodeNs;
        timing->parseNs = report.mParseNs;
        timing->searchNs = report.mSearchNs;
    }
    return LoadResult::Loaded;
}

} // namespace analyze
