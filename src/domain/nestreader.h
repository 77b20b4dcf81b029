#pragma once

#include "collections/recyclearray.h"
#include "domain/keytable.h"
#include "domain/nest.h"
#include "domain/searchpool.h"
#include "json/reader.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace domain {

class Analysis;
class Traces;

// What a nest reader filed from one part of a text read apart from the rest:
// its recordings in the order they closed, under the part's own key indices,
// the order its keys were first filed in (their texts by index), and, when
// asked for, its traces under the same indices.
struct FiledPart
{
    std::vector<QString> mKeys;
    std::vector<StagedRecording> mRecordings;
    qint64 mEvents = 0;
    Traces* mTraces = nullptr; // not owned
    // Where the recordings' storage comes from, not owned; null for new.
    SearchPool* mSpares = nullptr;
};

// Turns the events of a trace log into a nest. Every JSON object is a
// recording; every array under a member "down", "up" or "menu" is an event
// (position 1 the key, 2 and 3 the left and top edge).
//
// An object that opens inside a recording is a recording of its own: the
// one around it resumes, with its staged events, its sequence and the event
// it was reading, when it closes. A recording is searched and merged into the
// nest once, when its object closes.
class NestReader : public json::Reader
{
public:
    // analysis is not owned and must not be null.
    explicit NestReader(Analysis* analysis);
    ~NestReader() override;
    NestReader(const NestReader&) = delete;
    NestReader& operator=(const NestReader&) = delete;

    // The target of the next load, not owned. Always true.
    bool setNest(Nest* nest);
    // Closed recordings go to pool, searched on its threads in place of the
    // analysis, until set to null; not owned.
    void setSearchPool(SearchPool* pool) { mPool = pool; }
    SearchPool* searchPool() const { return mPool; }
    // Every event filed also goes, in text order, to traces (not owned;
    // null for none), which finishLoad finishes.
    void setTraces(Traces* traces) { mTraces = traces; }
    // Ends a load: waits for the pool's merges and gives every key read its
    // slot; the nest is whole only after it. False when memory ran out in
    // the search.
    bool finishLoad();
    // Where the text ended early: the event being read is dropped and every
    // recording still open is closed as by its brace, innermost first (and
    // events staged outside any object as a stray brace closes them), so
    // that every event filed shows in the nest. True when a recording was
    // open.
    bool closeOpenRecordings();

    void beginObject(json::Stack& stack, const QString& key) override;
    void endObject(json::Stack& stack) override;
    void beginArray(json::Stack& stack, const QString& key) override;
    void endArray(json::Stack& stack) override;
    void stringValue(json::Stack& stack, const QString& key, const QString& value) override;
    void numberValue(json::Stack& stack, const QString& key, double value) override;
    bool flatArrays() const override { return true; }
    // Keeps what the reader had at the { of the top-level recording being
    // read, and has the pool hold every recording from here unmerged, so
    // that rollback() can go back there. Only with a pool.
    void mark(int objectsOpen) override;
    // The mark still holds: nothing since it reached the nest.
    bool markHeld() const { return mMarkHeld; }
    // Back to the mark, the pool's held recordings dropped.
    bool rollback();
    void flatEvent(json::Stack& stack, const QString& arrayKey, double n0, const QString& text, double n1,
        double n2) override;

    // Files into part in place of the nest and the search: every recording
    // that closes is kept there as it would go to a pool; null ends it.
    // Set after setNest (a nest that stays empty), not owned.
    void setPart(FiledPart* part);
    // Fills part's keys once its text is read.
    void endPart();
    // Between two top-level objects: nothing open, staged or being read.
    bool atRecordEdge() const;
    // Takes in the part as if this reader had read its text here: its keys
    // get their indices in the order they were first filed, its recordings
    // go to the pool in order under them, and its traces follow. Only with
    // a pool, between two top-level objects.
    void adoptPart(FiledPart& part);

    Nest* nest() const { return mNest; }
    // Recordings staging more slots than this are searched on the reading
    // thread even with a pool.
    static constexpr size_t BigRecording = 4096;
    // Keys below this index keep their stage branch from one recording to
    // the next when the pool searches.
    static constexpr int KeptStageBranches = 4096;
    // Events staged into a recording since the last setNest, "up" included
    // (those waiting to be staged too).
    qint64 eventsFiled() const { return mEventsFiled + mWaitingCount; }
    // Recordings that filed at least one event.
    qint64 recordingsFiled() const { return mRecordingsFiled; }
    // The branch indices of the last recording's events, "up" left out.
    const RecycleArray<int>& sequence() const { return mSequence; }
    // Gives back the staging storage beyond what a small load needs.
    void trim();

private:
    // The event being read.
    struct Event
    {
        int mGesture;
        int mIndex; // in mKeys; -1 while the key is new or not given
        QString mKey; // a new key's text, a deep copy
        QRectF mRect;
        double mTime; // its first element when that is a number, else NaN
        int mDepth; // arrays open in it: 1 in the event array itself
    };
    // What a recording had staged when an object inside it staged events
    // of its own.
    struct StagedSlot
    {
        int mIndex;
        int mGesture;
        QRectF mRect;
    };
    struct Suspended
    {
        int mDepth; // object depth of the recording
        std::vector<StagedSlot> mSlots;
        std::vector<int> mSequence;
    };

    // An event of the flat form whose key is not one of the recent keys,
    // waiting while the slots its key will probe in the key table are
    // fetched: a few such events wait at once, and each call but the flat
    // event itself files them first, in order, so that a log of millions of
    // keys does not wait on memory at every key.
    struct Waiting
    {
        static constexpr int MaxUnits = 32;
        int mGesture;
        double mN0;
        double mN1;
        double mN2;
        qsizetype mSize;
        char16_t mText[MaxUnits];
        QString mLong; // a longer key, a deep copy
    };
    static constexpr int WaitingEvents = 8;
    void fileWaiting();
    void fileFirstWaiting();
    // What flatEvent does with an event of a key to be looked up.
    void fileFlat(int gesture, const QString& text, double n0, double n1, double n2);
    void takeKey(const QString& text);
    void takeCoordinate(int position, double value);
    void fileEvent();
    // Files an event of a key already in the table into the stage.
    void stage(int index, int gesture, const QRectF& rect, double time);
    void clearEvent();
    void closeObject();
    void finishRecording();
    void suspendRecording();
    void resumeRecording();
    void resetStage();
    // A slot or the key sequence of a recording set aside, back on the stage.
    void stageSlot(int index, const QString& key, int gesture, const QRectF& rect);
    void stageSequence(const std::vector<int>& sequence);
    // Searches the recording on the stage and hands its branches to the nest.
    void searchStage();
    void dropMark();
    void searchHere(StagedRecording& recording);

    Nest* mNest = nullptr;
    Analysis* mAnalysis;
    SearchPool* mPool = nullptr;
    Traces* mTraces = nullptr;
    FiledPart* mPart = nullptr;
    std::vector<int> mPartIndex; // a part's index to the nest's
    std::vector<int> mPartCount; // keys known once a part's first i + 1 were filed
    // The index the next new key gets. With a pool the nest grows only on
    // the merging thread, so keys are counted here.
    int mNextIndex = 0;
    qint64 mEventsFiled = 0;
    qint64 mRecordingsFiled = 0;
    KeyTable mKeys;

    // The recording staging events: its branches by key index, the indices
    // it staged (so that closing it touches only those), its sequence and
    // the object depth it belongs to (0: none staged).
    Nest mStage;
    std::vector<int> mUsed;
    RecycleArray<int> mSequence;
    int mStageDepth = 0;
    std::vector<Suspended> mSuspended;

    int mObjectDepth = 0;
    // At the { of the last top-level recording: whether nothing else was
    // staged or being read, and the counts to go back to.
    bool mTopClean = false;
    int mTopKeys = 0;
    int mTopNextIndex = 0;
    qint64 mTopEventsFiled = 0;
    qint64 mTopRecordingsFiled = 0;
    bool mMarkHeld = false;
    int mMarkKeys = 0; // the counts above, at the mark
    int mMarkNextIndex = 0;
    qint64 mMarkEventsFiled = 0;
    qint64 mMarkRecordingsFiled = 0;
    Event mEvent;
    Waiting mWaiting[WaitingEvents];
    int mWaitingFirst = 0;
    int mWaitingCount = 0;
    // For every open object, the depth of the event around it (0: none),
    // and the events themselves, which resume when the object closes.
    std::vector<int> mEventDepths;
    std::vector<Event> mOuterEvents;
};

} // namespace domain
