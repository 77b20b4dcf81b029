#pragma once

#include "discovery/routine.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace domain {
class Nest;
}

namespace discovery {

// Takes the output piece by piece; false stops the writing.
using Sink = std::function<bool(const QByteArray&)>;

// The routines of discovery, keys named by nest's branches, most covered
// first, the first top of them (-1: all). Every writer serves the command
// line and the viewer alike.
//
// Lines for people: SEEN, STEPS, COVERED, COVERAGE% (two decimals), RECORDINGS,
// MEDIAN_MS, TOTAL_MS (empty without times), VARIANTS and the keys joined
// by " > ", tab-separated, the keys escaped to stay on one line.
bool writeRoutineLines(const Discovery& discovery, const domain::Nest& nest, qint64 top, const Sink& sink);
// CSV (RFC 4180, lines ending in CR LF) with the header
// "seen,steps,covered,coverage,recordings,median_ms,total_ms,variants,keys".
bool writeRoutineCsv(const Discovery& discovery, const domain::Nest& nest, qint64 top, const Sink& sink);
// {"file": F, "events": N, "routines": [...]}, one routine a line.
bool writeRoutineJson(
    const Discovery& discovery, const domain::Nest& nest, const QString& file, qint64 top, const Sink& sink);

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a control character; and, when it starts as a formula would
// (=, +, -, @, tab or carriage return), led by a ' so that a spreadsheet
// shows it rather than runs it. A plain negative number stays as it is.
QString csvField(const QString& text);

} // namespace discovery
