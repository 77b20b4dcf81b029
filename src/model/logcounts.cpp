/*
 * Tallies a finished load into a LogCounts, taking some figures from the load report and the rest
 * from a walk over the nest's branches, and words such a record as one line of text. The routine
 * count is not filled in here, so it stays at -1 and the line says "finding routines" until it is
 * set.
 */
#include "model/logcounts.h"

#include "domain/branch.h"
#include "domain/logloader.h"
#include "domain/nest.h"

#include <QLocale>

namespace ui {

LogCounts countLog(
    const QString& name, const domain::Nest& nest, const domain::LoadReport& report, qint64 loadMs)
{
    LogCounts counts;
    counts.mName = name;
    counts.mRecordings = report.mRecordings;
    counts.mEvents = report.mEventsRead;
    counts.mMode = report.mMode;
    counts.mLoadMs = loadMs;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch)
            continue;
        if (branch->hasKey())
            ++counts.mKeys;
        // Patterns count even for a branch without a key, so this sum does not depend on mKeys.
        counts.mPatterns += branch->patternCount();
    }
    return counts;
}

QString countsLine(const LogCounts& c)
{
    const QLocale locale = QLocale::system();
    const auto n = [&locale](qint64 value, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(locale.toString(value), QLatin1String(value == 1 ? one : many));
    };
    // All eight values go into a single arg() call, which replaces the markers in one pass: a file
    // name that itself contains "%2" is shown as it is and shifts nothing.
    return QStringLiteral("%1: %2, %3, %4, %5, %6, strings %7, read in %8 ms")
        .arg(c.mName, n(c.mRecordings, "recording", "recordings"), n(c.mEvents, "event", "events"),
            n(c.mKeys, "key", "keys"), n(c.mPatterns, "pattern", "patterns"),
            c.mRoutines < 0 ? QStringLiteral("finding routines") : n(c.mRoutines, "routine", "routines"),
            QLatin1String(c.mMode == json::StringMode::Escaped ? "escaped"
                    : c.mMode == json::StringMode::Mixed       ? "mixed"
                                                               : "raw"),
            locale.toString(c.mLoadMs));
}

} // namespace ui
