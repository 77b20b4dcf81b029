/*
 * Lays the recordings out as one run of key positions cut into sessions, and derives two smaller
 * texts from it: a sample of spaced blocks, and the positions not yet credited. Session starts
 * ascend and end with the text's size, so session s spans mSessionFirst[s] up to mSessionFirst[s +
 * 1], the last one included. Both derived texts keep each position's place in the source text. The
 * free text is a snapshot: credits given after it was built do not show in it.
 */
#include "discovery/eventtext.h"

#include "domain/workpool.h"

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
            // Pauses are measured from the last timed key, so untimed keys neither cut a session
            // nor hide a pause. With a limit of 4 hours, keys at 0 h, no time and 5 h cut at the
            // third. A recording without keys opens no session.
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
    // No keys leaves highest at -1 and the count at 0.
    text.mKeyCount = highest + 1;
    return text;
}

qint32 EventText::sessionOf(qint32 position) const
{
    // The session before the first one that starts after position. With starts 0, 5 and the
    // closing 9, position 5 gives 2 - 1 = 1. Position must lie below size(), since 9 would give 2,
    // which is no session.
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
            // With block 4 and every 3, positions 0 to 3, 12 to 15 and 24 to 27 stay.
            if ((p / block) % every != 0) {
                open = false;
                continue;
            }
            // The block test cuts even between neighbouring blocks, as when every is 1, so no
            // sample session spans two blocks.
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

void buildFreeText(const EventText& text, const PageVector<char>& credited, FreeText& free, int threads)
{
    // Fixed blocks, so that every thread count makes the same text.
    constexpr qint32 Block = 1 << 16;
    const qint32 blocks = (text.size() + Block - 1) / Block;
    PageVector<qint32> first(size_t(blocks) + 1, 0); // per block, its first free index
    domain::parallelFor(blocks, threads, [&](int b) {
        const qint32 end = std::min(text.size(), (b + 1) * Block);
        qint32 kept = 0;
        for (qint32 p = b * Block; p < end; ++p)
            kept += credited[size_t(p)] == 0;
        // Counts go one slot up, so that the running sum turns them into starts: 3, 0 and 2 kept
        // become 0, 3, 3, 5. Each block then writes only its own range, and the threads need no
        // lock.
        first[size_t(b) + 1] = kept;
    });
    for (size_t b = 1; b < first.size(); ++b)
        first[b] += first[b - 1];
    const size_t size = size_t(first.back());
    free.mPosition.resize(size);
    free.mKey.resize(size);
    free.mSession.resize(size);
    domain::parallelFor(blocks, threads, [&](int b) {
        const qint32 end = std::min(text.size(), (b + 1) * Block);
        qint32 at = first[size_t(b)];
        qint32 session = text.sessionOf(b * Block);
        for (qint32 p = b * Block; p < end; ++p) {
            // One search per block, then steps forward. The closing entry exceeds every p, which
            // ends the loop in the last session.
            while (text.mSessionFirst[size_t(session) + 1] <= p)
                ++session;
            if (credited[size_t(p)])
                continue;
            free.mPosition[size_t(at)] = p;
            free.mKey[size_t(at)] = text.mKey[size_t(p)];
            free.mSession[size_t(at)] = session;
            ++at;
        }
    });
    const size_t sessions = text.mSessionFirst.size() - 1;
    free.mSessionLow.resize(sessions);
    free.mSessionHigh.resize(sessions);
    constexpr int SessionBlock = 1 << 12;
    domain::parallelFor(int((sessions + SessionBlock - 1) / SessionBlock), threads, [&](int b) {
        const size_t end = std::min(sessions, size_t(b + 1) * SessionBlock);
        for (size_t s = size_t(b) * SessionBlock; s < end; ++s) {
            // A session with nothing free gets equal bounds, hence a high one below its low: free
            // positions 2 and 7 with a session from 3 to 5 give low 1, high 0.
            const auto low
                = std::lower_bound(free.mPosition.begin(), free.mPosition.end(), text.mSessionFirst[s]);
            const auto high = std::lower_bound(low, free.mPosition.end(), text.mSessionFirst[s + 1]);
            free.mSessionLow[s] = qint32(low - free.mPosition.begin());
            free.mSessionHigh[s] = qint32(high - free.mPosition.begin()) - 1;
        }
    });
    free.mKeyCount.assign(size_t(text.mKeyCount), 0);
    for (const qint32 key : free.mKey)
        ++free.mKeyCount[size_t(key)];
}

} // namespace discovery
