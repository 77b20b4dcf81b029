#pragma once

#include "measure.h"

namespace bench {

// The parsers a user would pick instead, each extracting what the trace
// reader reads: key, x and y of every "down", "up" and "menu" array. False
// when the peer was not built in or the file does not open.
bool rapidJsonSax(const QString& path, Sample* sample);
bool simdjsonOnDemand(const QString& path, Sample* sample);

} // namespace bench
