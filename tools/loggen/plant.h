#pragma once

#include <cstdint>
#include <cstdio>

namespace loggen {

// How the planted routines are performed, after the kinds of log that
// people record.
enum class PlantShape {
    Mixed, // several routines of 4-30 keys, variants, a few users
    Forms, // one or two forms filled some fifty times, back to back
    Alternate, // two routines performed strictly in turn
    Office, // many short routines sharing keys, in heavy unrelated work
    Long, // routines of 20-30 steps
    Users, // many users, many short recordings
    Optional, // a quarter of the steps done only now and then
    Swapped, // neighbouring steps often done the other way round
    Window, // window switches: long stays in a window, pauses overnight
};

// A log with known routines planted in it, and where every instance lies.
struct PlantOptions
{
    std::uint64_t bytes = 10u << 20;
    std::uint64_t seed = 1;
    bool pretty = true;
    double noise = 0.1; // share of an instance's events that are changed, left out or added
    double interleave = 0; // share of instances interleaved with the next one
    PlantShape shape = PlantShape::Mixed;
    // CSV rows in place of JSON: an action logger's (typed text, cells,
    // generated ids and addresses that differ every time), or a window
    // tracker's for the window shape. Recordings are a user's work between
    // pauses of many hours.
    bool csv = false;
};

// The shapes' names on the command line, "mixed", "forms", ...; false for
// a name it does not know.
bool parseShape(const char* name, PlantShape* shape);
const char* shapeName(PlantShape shape);

// Writes the log to out and every planted instance to truth, a line each:
// routine, recording (its object's place, from 0; in CSV, the recordings
// as the reader splits them), first and last event (places among the
// recording's events, from 0), tab-separated. The same options always give
// the same bytes.
bool plant(const PlantOptions& options, std::FILE* out, std::FILE* truth);

} // namespace loggen
