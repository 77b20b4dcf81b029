/*
 * Gathers events into one recording per object and lays the recordings end to end in mEvents.
 * Events wait in mPending while their object is open; closing it moves its stretch, the tail of
 * mPending, into mEvents, so inner objects land before outer ones. Events outside any object wait
 * in mOutside until finish(). Going back to a mark is a truncation to saved sizes.
 */
#include "domain/traces.h"

#include <algorithm>
#include <limits>

namespace domain {

void Traces::clear()
{
    mEvents.clear();
    mRecordings.clear();
    mOpen.clear();
    mPending.clear();
    mOutside.clear();
    mObjects = 0;
    mTop = Place();
    mMark = Place();
}

void Traces::noteTop()
{
    mTop = Place{mEvents.size(), mRecordings.size(), mOutside.size(), mObjects};
}

void Traces::keepMark()
{
    mMark = mTop;
}

void Traces::rollback()
{
    mEvents.resize(mMark.mEvents);
    mRecordings.resize(mMark.mRecordings);
    // finish() may have emptied mOutside since the mark; growing it back would invent events.
    mOutside.resize(std::min(mOutside.size(), mMark.mOutside));
    mObjects = mMark.mObjects;
    mOpen.clear();
    mPending.clear();
}

// With 5 objects and 40 events here, the part's object 2 starting at 10 becomes object 7 starting
// at 50.
void Traces::append(const Traces& part, const std::vector<int>& keySlots)
{
    const auto first = static_cast<qint64>(mEvents.size());
    for (const TraceRecording& recording : part.mRecordings)
        mRecordings.push_back(
            TraceRecording{recording.mNumber + mObjects, recording.mFirst + first, recording.mCount});
    for (TraceEvent event : part.mEvents) {
        event.mSlot = static_cast<qint32>(keySlots[static_cast<size_t>(event.mSlot)]);
        mEvents.push_back(event);
    }
    mObjects += part.mObjects;
}

qint64 Traces::bytes() const
{
    return static_cast<qint64>(
        mEvents.capacity() * sizeof(TraceEvent) + mRecordings.capacity() * sizeof(TraceRecording));
}

void Traces::openObject()
{
    mOpen.push_back(Open{mObjects++, mPending.size()});
}

void Traces::closeObject()
{
    // A stray closing brace closes nothing here.
    if (mOpen.empty())
        return;
    const Open& open = mOpen.back();
    // Opened with 3 events pending and closed with 5, an object takes the last 2 and leaves the
    // outer one its 3.
    keep(open.mNumber, mPending.data() + open.mFirst, mPending.size() - open.mFirst);
    mPending.resize(open.mFirst);
    mOpen.pop_back();
}

void Traces::finish()
{
    while (!mOpen.empty())
        closeObject();
    keep(-1, mOutside.data(), mOutside.size());
    mOutside.clear();
    // Swapping with an empty container gives the storage back, which clear() need not do.
    std::deque<Open>().swap(mOpen);
    std::vector<TraceEvent>().swap(mPending);
}

void Traces::keep(qint64 number, const TraceEvent* first, size_t count)
{
    if (count == 0)
        return;
    mRecordings.push_back(
        TraceRecording{number, static_cast<qint64>(mEvents.size()), static_cast<qint64>(count)});
    mEvents.insert(mEvents.end(), first, first + count);
}

} // namespace domain
