#pragma once

#include "domain/logloader.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace domain {
class Nest;
class Traces;
} // namespace domain

namespace analyze {

// Where a load's time went, as its report tells.
struct LoadTiming
{
    qint64 events = 0; // events of the searched recordings, "up" events left out
    qint64 decodeNs = 0; // bytes to text
    qint64 parseNs = 0; // the parse with the reader, the search not included
    qint64 searchNs = 0; // the cycle search with its pattern filing
};

// Reads the log at path by the viewer's road (domain::LogLoader) into nest,
// which is cleared first, and tells all that the loader told. The path is
// opened by its bytes, as the command line gave them, so that a name that
// is not valid in the locale's encoding opens too. A FIFO, a pipe or a
// device is read as a file is; a folder cannot be opened.
// A CSV log (by its name or its first bytes, or as the options ask) is read
// as they say. With traces, every recording's events are kept there too.
domain::LoadReport loadLog(const QByteArray& path, domain::Nest& nest,
    const domain::CsvOptions& csv = domain::CsvOptions(), domain::Traces* traces = nullptr);

} // namespace analyze
