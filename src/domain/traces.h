#pragma once

#include <QtGlobal>

#include <cmath>
#include <deque>
#include <vector>

namespace domain {

// One event of a recording as it came: its key's slot, its gesture and its
// time (the event's first element when that is a number, else NaN).
struct TraceEvent
{
    double mTime;
    qint32 mSlot;
    qint8 mGesture;
};
static_assert(sizeof(TraceEvent) <= 16, "a trace event must stay small: a log holds millions");

// A recording's events, in text order, as a stretch of Traces::events().
struct TraceRecording
{
    // The object's place among all objects of the text, in the order their
    // "{" comes, from 0; -1 for events outside any object.
    qint64 mNumber;
    qint64 mFirst;
    qint64 mCount;
};

// Every recording's events in order, built by the nest reader while it files
// them. Recordings are kept in the order they close (an object inside
// another closes first) and only when they hold events.
class Traces
{
public:
    void clear();
    const std::vector<TraceEvent>& events() const { return mEvents; }
    const std::vector<TraceRecording>& recordings() const { return mRecordings; }
    qint64 bytes() const;

    // For the reader, in text order: an object opens, an event of the
    // innermost open object is filed, an object closes; finish closes what
    // is still open, innermost first, and the events outside any object.
    void openObject();
    void add(int slot, int gesture, double time)
    {
        std::vector<TraceEvent>& open = mOpen.empty() ? mOutside : mPending;
        open.push_back(TraceEvent{time, static_cast<qint32>(slot), static_cast<qint8>(gesture)});
    }
    void closeObject();
    void finish();
    // For a read that may go back to the { of a top-level recording: where
    // the traces stood at the last top-level {, kept as the mark, and back
    // to the mark.
    void noteTop();
    void keepMark();
    void rollback();
    // Between two top-level objects: takes in the recordings of traces made
    // of the text that follows, their slots put through keySlots and their
    // objects' numbers counted on from here.
    void append(const Traces& part, const std::vector<int>& keySlots);

private:
    // An open object's events are the stretch of mPending from mFirst: the
    // objects inside it have closed, and taken theirs, by the time it files
    // more. One buffer for them all keeps a text of millions of nested
    // objects at sixteen bytes an open one.
    struct Open
    {
        qint64 mNumber;
        size_t mFirst;
    };
    void keep(qint64 number, const TraceEvent* first, size_t count);

    std::vector<TraceEvent> mEvents;
    std::vector<TraceRecording> mRecordings;
    // A deque: a stack of millions grows without a copy of itself.
    std::deque<Open> mOpen;
    std::vector<TraceEvent> mPending;
    std::vector<TraceEvent> mOutside;
    qint64 mObjects = 0;
    struct Place
    {
        size_t mEvents = 0;
        size_t mRecordings = 0;
        size_t mOutside = 0;
        qint64 mObjects = 0;
    };
    Place mTop;
    Place mMark;
};

// A time that is a number.
inline bool hasTime(double time)
{
    return std::isfinite(time);
}

} // namespace domain
