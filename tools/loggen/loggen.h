#pragma once

#include <cstdint>
#include <cstdio>

namespace loggen {

struct Options
{
    std::uint64_t bytes = 10u << 20; // the log ends with the first recording that reaches this size
    std::uint64_t seed = 1;
    bool pretty = true;
    // The same events as CSV, one row each under the header
    // recording,time,gesture,key,x,y with ISO-8601 times.
    bool csv = false;
};

// Writes one log: a JSON array of recordings, each an object of "down", "up"
// and "menu" events made by a few users repeating their routines with noise.
// The same options always give the same bytes. Returns false when writing fails.
bool generate(const Options& options, std::FILE* out);

} // namespace loggen
