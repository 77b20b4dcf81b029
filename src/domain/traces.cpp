#include "domain/traces.h"

#include <algorithm>
#include <limits>

namespace domain {

void Traces::clear()
{
    mEvents.clear();
    mRecordings.clear();
    mOpen.clear();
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
    mOutside.resize(std::min(mOutside.size(), mMark.mOutside));
    mObjects = mMark.mObjects;
    while (!mOpen.empty()) {
        mOpen.back().mEvents.clear();
        mSpare.push_back(std::move(mOpen.back().mEvents));
        mOpen.pop_back();
    }
}

qint64 Traces::bytes() const
{
    return static_cast<qint64>(
        mEvents.capacity() * sizeof(TraceEvent) + mRecordings.capacity() * sizeof(TraceRecording));
}

void Traces::openObject()
{
    Open open;
    open.mNumber = mObjects++;
    if (!mSpare.empty()) {
        open.mEvents = std::move(mSpare.back());
        mSpare.pop_back();
    }
    mOpen.push_back(std::move(open));
}

void Traces::closeObject()
{
    // A stray closing brace closes nothing here.
    if (mOpen.empty())
        return;
    keep(mOpen.back().mNumber, mOpen.back().mEvents);
    mSpare.push_back(std::move(mOpen.back().mEvents));
    mOpen.pop_back();
}

void Traces::finish()
{
    while (!mOpen.empty())
        closeObject();
    keep(-1, mOutside);
    mSpare.clear();
    mSpare.shrink_to_fit();
}

void Traces::keep(qint64 number, std::vector<TraceEvent>& events)
{
    if (events.empty())
        return;
    mRecordings.push_back(
        TraceRecording{number, static_cast<qint64>(mEvents.size()), static_cast<qint64>(events.size())});
    mEvents.insert(mEvents.end(), events.begin(), events.end());
    events.clear();
}

} // namespace domain
