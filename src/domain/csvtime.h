#pragma once

#include <cstddef>

namespace domain {

// The time a CSV cell gives, as milliseconds since 1970-01-01 UTC. Reads
// ISO-8601 dates with a time (T or a space between, seconds and fraction
// optional, Z or an offset optional), "YYYY-MM-DD HH:MM[:SS]", day first
// "D-M-YYYY HH:MM[:SS]" (also with / or .), and whole or fractional epoch
// seconds or, from 10^11 on, milliseconds. A time without a zone is taken as
// UTC: the log's own clock, which keeps the pauses between its rows right.
// False, *ms untouched, for anything else.
// cache, when given, keeps the last date read, which the next rows most
// often share.
struct CsvTimeCache
{
    char mDate[10] = {};
    double mDayMs = 0;
};
bool parseCsvTime(const char* text, std::size_t size, double* ms, CsvTimeCache* cache = nullptr);

} // namespace domain
