#pragma once

#include <QtGlobal>

#include <vector>

namespace discovery {

// One stretch of a recording that performs a routine.
struct Occurrence
{
    qint64 mRecording; // the object's place among all objects of the text, from 0
    qint64 mFirst; // places among the recording's own events, inclusive
    qint64 mLast;
    double mTime; // of its first event; NaN when not a number
    double mDurationMs; // last event's time less the first's; NaN when either is not a number
};

// A distinct sequence of keys among a routine's occurrences.
struct Variant
{
    std::vector<int> mKeys; // slots
    qint64 mSeen = 0;
};

struct Routine
{
    std::vector<int> mKeys; // slots of the most common variant
    qint64 mSeen = 0; // occurrences
    qint64 mCovered = 0; // events credited to it
    double mCoverage = 0; // mCovered as a percentage of the key events
    qint64 mRecordings = 0; // recordings it occurs in
    bool mTimed = false; // some occurrence has a duration
    double mMedianMs = 0;
    double mTotalMs = 0;
    std::vector<Variant> mVariants; // most common first
    std::vector<Occurrence> mOccurrences; // in the order of the text
};

struct Discovery
{
    qint64 mEvents = 0; // key events ("down" and "menu") of every recording
    std::vector<Routine> mRoutines; // most covered first
    bool mCancelled = false;
    bool mOutOfMemory = false; // memory ran out; no routines
};

} // namespace discovery
