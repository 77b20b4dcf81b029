#include "loadnest.h"

#include "domain/logloader.h"
#include "domain/nest.h"

namespace analyze {

LoadResult loadNest(const QString& path, domain::Nest& nest, QString* error, LoadTiming* timing)
{
    if (timing)
        *timing = LoadTiming();
    domain::LogLoader loader;
    const domain::LoadReport report = loader.loadFile(path, nest);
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
