#pragma once

#include "discovery/routine.h"

#include <atomic>

namespace domain {
class Traces;
}

namespace discovery {

struct Settings
{
    int mMinSeen = 3; // occurrences
    int mMinKeys = 3;
    // A pause longer than this cuts a recording into sessions.
    double mPauseMs = 4.0 * 3600 * 1000;
    // Threads that align beside the calling one: -1 as many as the machine
    // has. Every count gives the same routines.
    int mThreads = -1;
};

struct Control
{
    const std::atomic<bool>* mCancel = nullptr;
    std::atomic<int>* mPerMille = nullptr; // progress, 0 to 1000
};

// The routines of the traces, greedily: each round takes the candidate that
// covers the most events not yet credited to a routine, and credits them to
// it, until a round gains less than a twentieth of the first (a fiftieth
// while fewer than ten are chosen). Memory that
// runs out gives no routines and mOutOfMemory.
Discovery discover(
    const domain::Traces& traces, const Settings& settings = Settings(), const Control& control = Control());

} // namespace discovery
