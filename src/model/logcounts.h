#pragma once

#include "json/stringmode.h"

#include <QString>

namespace domain {
class Nest;
struct LoadReport;
} // namespace domain

namespace ui {

// What the log on show holds, for the window's quiet line of counts.
struct LogCounts
{
    QString mName; // the file's name without its folder
    qint64 mRecordings = 0;
    qint64 mEvents = 0;
    qint64 mKeys = 0;
    qint64 mPatterns = 0;
    qint64 mRoutines = -1; // -1 while they are being found

    json::StringMode mMode = json::StringMode::Raw;
    qint64 mLoadMs = 0; // from the request to the nest taken in
};

LogCounts countLog(
    const QString& name, const domain::Nest& nest, const domain::LoadReport& report, qint64 loadMs);

// "editing-session.json: 3 recordings, 47 events, 17 keys, 10 patterns,
// 1 routine, strings raw, read in 12 ms" ("finding routines" until they are
// found)
QString countsLine(const LogCounts& counts);

} // namespace ui
