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
            text.mEvent.push_back(static_cast<quint32>(e - recording.mFirst));
            highest = std::max(highest, int(event.mSlot));
        }
    }
    text.mSessionFirst.push_back(text.size());
    text.mKeyCount = highest + 1;
    return text;
}

qint32 EventText::sessionOf(qint32 position) const
{
    return static_cast<qint32>(
        std::upper_bound(mSessionFirst.begin(), mSessionFirst.end(), position) - mSessionFirst.begin() - 1);
}

EventText sampleText(const EventText& text, qint32 block, qint32 every, PageVector<qint32>& positions)
{
    EventText sample;
    sample.mKeyCount = text.mKeyCount;
    positions.clear();
    const qint32 sessions = static_cast<qint32>(text.mSessionFirst.size()) - 1;
    for (qint32 s = 0; s < sessions; ++s) {
        bool open = false;
        for (qint32 p = text.mSessionFirst[size_t(s)]; p < text.mSessionFirst[size_t(s) + 1]; ++p) {
            if ((p / block) % every != 0) {
                open = false;
                continue;
            }
            if (!open || p % block == 0) {
                sample.mSessionFirst.push_back(sample.size());
                sample.mSessionRecording.push_back(text.mSessionRecording[size_t(s)]);
                open = true;
            }
            sample.mKey.push_back(text.mKey[size_t(p)]);
            positions.push_back(p);
        }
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
    qint32 session = 0;
    for (qint32 p = 0; p < text.size(); ++p) {
        while (text.mSessionFirst[size_t(session) + 1] <= p)
            ++session;
        if (credited[size_t(p)])
            continue;
        const qint32 at = free.size();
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
