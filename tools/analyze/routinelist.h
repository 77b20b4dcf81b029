#pragma once

#include <QString>
#include <QtGlobal>

namespace domain {
class Nest;
}

namespace analyze {

class OutputStream;

// Which routines --routines lists, and how.
struct RoutineListing
{
    qint64 mTop = -1; // the first this many; -1 for all
    qint64 mSeenAtLeast = 1; // only those seen this many times or more
    bool mCsv = false; // RFC 4180 CSV instead of lines for people
};

// The routines of nest (its patterns) in domain::sortedRoutines' order:
// coverage, times seen and steps, highest first, then the first key's index
// and the steps. One line each, "SEEN<TAB>STEPS<TAB>COVERAGE%<TAB>KEY > KEY
// > ...", the coverage with two decimals and the keys escaped as --text
// does; or, with mCsv, a header "seen,steps,coverage,first_key,keys" and a
// record per routine (the coverage without "%", the keys as they are, lines
// ending in CR LF). searchedEvents is what coverage is a share of.
void writeRoutines(
    OutputStream& out, const domain::Nest& nest, qint64 searchedEvents, const RoutineListing& listing);

// A whole number from 1 up, written in decimal digits only, as --top and
// --min-seen take it.
bool parseCount(const QString& text, qint64* value);

// One field of a CSV record, as discovery::csvField writes it.
QString csvField(const QString& text);

} // namespace analyze
