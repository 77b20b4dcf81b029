#pragma once

#include "collections/recyclearray.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "json/reader.h"

#include <QHash>
#include <QList>
#include <QString>

namespace domain {

class Analysis;

// Turns the events of a trace log into a nest. Every JSON object is a
// recording; every array under a member "down", "up" or "menu" is an event
// (position 1 the key, 2 and 3 the left and top edge).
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

    void beginObject(json::Stack& stack, const QString& key) override;
    void endObject(json::Stack& stack) override;
    void beginArray(json::Stack& stack, const QString& key) override;
    void endArray(json::Stack& stack) override;
    void stringValue(json::Stack& stack, const QString& key, const QString& value) override;
    void numberValue(json::Stack& stack, const QString& key, double value) override;

    static constexpr int RecentKeys = 64;

    Nest* nest() const { return mNest; }
    // Events staged into a recording since the last setNest, "up" included.
    qint64 eventsFiled() const { return mEventsFiled; }
    // The branch indices of the last recording's events, "up" left out.
    const RecycleArray<int>& sequence() const { return mSequence; }

private:
    void fileEvent();
    void clearCurrent();
    void keepKeyOf(int index, const QString& key);

    struct RecentKey
    {
        QString key;
        int index = -1;
    };

    Nest* mNest = nullptr;
    Analysis* mAnalysis;
    qint64 mEventsFiled = 0;
    Nest mStage;
    RecycleArray<int> mSequence;
    Branch mCurrent;
    QHash<QString, int> mIndex;
    // mIndex's entry for the key of the event being read when it was read,
    // -1 when it had none; with an entry, mCurrent's key stays empty until
    // the stage needs it.
    int mCurrentIndex = -1;
    // Keys recently found in mIndex, by a cheap sum of their text.
    RecentKey mRecent[RecentKeys];
    // The key of every index in mIndex.
    QList<QString> mKeyOf;
    // Arrays open in the event being read: 1 in the event array itself,
    // more inside arrays nested in it, 0 when no event is open.
    int mEventDepth = 0;
    // mEventDepth of the enclosing level for every object open.
    RecycleArray<int> mSavedDepths;
};

} // namespace domain
