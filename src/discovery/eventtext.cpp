#include "discovery/eventtext.h"

#include "domain/gesture.h"
#include "domain/traces.h"

#include <algorithm>

namespace discovery {

EventText buildEventText(const domain::Traces& traces, double pauseMs)
{
    EventText text;
    const std::vector<domain::TraceEvent>& events = traces.events();
    size_t keys = 0;
    for (const domain::TraceEvent& event : events)
        keys += event.mGesture != domain::GestureUp;
    text.mKey.reserve(keys);
    text.mSession.reserve(keys);
    text.mEvent.reserve(keys);
    int highest = -1;
    for (size_t r = 0; r < traces.recordings().size(); ++r) {
        const domain::TraceRecording& recording = traces.recordings()[r];
        double last = 0;
        bool lastTimed = false;
        bool open = false;
        for (qint64 e = recording.mFirst; e < recording.mFirst + recording.mCount; ++e) {
            const domain::TraceEvent& event = events[size_t(e)];
            if (event.mGesture == domain::GestureUp)
                continue;
            const bool timed = domain::hasTime(event.mTime);
            if (!open || (timed && lastTimed && event.mTime - last > pauseMs)) {
                text.mSessionFirst.push_back(text.size());
                text.mSessionRecording.push_back(static_cast<qint32>(r));
                open = true;
            }
            if (timed) {
                last = event.mTime;
                lastTimed = true;
            }
            text.mKey.push_back(event.mSlot);
            text.mSession.push_back(static_cast<qint32>(text.mSessionFirst.size() - 1));
            text.mEvent.push_back(e);
            highest = std::max(highest, int(event.mSlot));
        }
    }
    text.mSessionFirst.push_back(text.size());
    text.mKeyCount = highest + 1;
    return text;
}

EventText sampleText(const EventText& text, qint32 block, qint32 every, PageVector<qint32>& positions)
{
    positions.clear();
    EventText sample;
    sample.mKeyCount = text.mKeyCount;
    for (qint32 p = 0; p < text.size(); ++p) {
        if ((p / block) % every != 0) {
            p += block - 1 - p % block;
            continue;
        }
        const qint32 session = text.mSession[size_t(p)];
        if (p % block == 0 || p == 0 || text.mSession[size_t(p - 1)] != session) {
            sample.mSessionFirst.push_back(sample.size());
            sample.mSessionRecording.push_back(text.mSessionRecording[size_t(session)]);
        }
        sample.mKey.push_back(text.mKey[size_t(p)]);
        sample.mSession.push_back(static_cast<qint32>(sample.mSessionFirst.size() - 1));
        sample.mEvent.push_back(text.mEvent[size_t(p)]);
        positions.push_back(p);
    }
    sample.mSessionFirst.push_back(sample.size());
    return sample;
}

void buildFreeText(const EventText& text, const PageVector<char>& credited, FreeText& free)
{
    free.mPosition.clear();
    free.mKey.clear();
    free.mSession.clear();
    const size_t sessions = text.mSessionFirst.size() - 1;
    free.mSessionLow.assign(sessions, 0);
    free.mSessionHigh.assign(sessions, -1);
    PageVector<qint32> counts(size_t(text.mKeyCount) + 1, 0);
    for (qint32 p = 0; p < text.size(); ++p) {
        if (credited[size_t(p)])
            continue;
        const qint32 at = free.size();
        const qint32 session = text.mSession[size_t(p)];
        if (free.mSessionHigh[size_t(session)] < free.mSessionLow[size_t(session)])
            free.mSessionLow[size_t(session)] = at;
        free.mSessionHigh[size_t(session)] = at;
        free.mPosition.push_back(p);
        free.mKey.push_back(text.mKey[size_t(p)]);
        free.mSession.push_back(session);
        ++counts[size_t(text.mKey[size_t(p)]) + 1];
    }
    for (size_t k = 1; k < counts.size(); ++k)
        counts[k] += counts[k - 1];
    free.mKeyFirst = counts;
    free.mKeyAt.assign(free.mKey.size(), 0);
    for (qint32 i = 0; i < free.size(); ++i)
        free.mKeyAt[size_t(counts[size_t(free.mKey[size_t(i)])]++)] = i;
}

} // namespace discovery
