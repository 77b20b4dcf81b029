#pragma once

#include "discovery/pages.h"

#include <QtGlobal>

#include <vector>

namespace domain {
class Traces;
}

namespace discovery {

// The key events ("down" and "menu"; "up" stays out, as in the search) of
// every recording, one session after another. A session is a recording, cut
// where a pause is longer than pauseMs: a pause inside one routine must not
// split it, so only hours count.
struct EventText
{
    PageVector<qint32> mKey; // per position, the slot
    // Per position, its place among its recording's events, "up" too (none
    // in a sample, which keeps where its positions came from instead).
    PageVector<quint32> mEvent;
    PageVector<qint32> mSessionFirst; // per session its first position; one more at the end
    PageVector<qint32> mSessionRecording; // per session, its index in the traces' recordings
    int mKeyCount = 0; // one more than the highest slot

    qint32 size() const { return static_cast<qint32>(mKey.size()); }
    qint32 sessionOf(qint32 position) const;
};

EventText buildEventText(const domain::Traces& traces, double pauseMs);

// Every every-th block of block positions of text, each block cut into
// sessions of its own; positions gets each one's position in text.
EventText sampleText(const EventText& text, qint32 block, qint32 every, PageVector<qint32>& positions);

// The positions of a text that no routine was credited with yet, as a text
// of their own, with how often each key occurs in it.
struct FreeText
{
    PageVector<qint32> mPosition; // per free index, its position in the event text
    PageVector<qint32> mKey;
    PageVector<qint32> mSession;
    PageVector<qint32> mSessionLow; // per session, its first free index
    PageVector<qint32> mSessionHigh; // its last (below mSessionLow when it has none)
    PageVector<qint32> mKeyCount; // per slot, its free indices; empty before the text is made

    qint32 size() const { return static_cast<qint32>(mKey.size()); }
    int keyCount() const { return static_cast<int>(mKeyCount.size()); }
    qint32 countOf(int key) const { return mKeyCount[size_t(key)]; }
};

// credited holds a byte per position of text; nonzero is taken. Blocks of
// the text are taken on up to threads threads.
void buildFreeText(const EventText& text, const PageVector<char>& credited, FreeText& free, int threads);

} // namespace discovery
