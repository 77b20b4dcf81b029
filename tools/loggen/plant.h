#pragma once

#include <cstdint>
#include <cstdio>

namespace loggen {

// A log with known routines planted in it, and where every instance lies.
struct PlantOptions
{
    std::uint64_t bytes = 10u << 20;
    std::uint64_t seed = 1;
    bool pretty = true;
    double noise = 0.1; // share of an instance's events that are changed, left out or added
    double interleave = 0; // share of instances interleaved with the next one
};

// Writes the log to out and every planted instance to truth, a line each:
// routine, recording (its object's place, from 0), first and last event
// (places among the recording's events, from 0), tab-separated. The same
// options always give the same bytes.
bool plant(const PlantOptions& options, std::FILE* out, std::FILE* truth);

} // namespace loggen
