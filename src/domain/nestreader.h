#pragma once

#include "collections/recyclearray.h"
#include "domain/branch.h"
#include "domain/nest.h"
#include "json/reader.h"

#include <QHash>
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

    Nest* nest() const { return mNest; }
    // The branch indices of the last recording's events, "up" left out.
    const RecycleArray<int>& sequence() const { return mSequence; }

private:
    void fileEvent();
    void clearCurrent();

    Nest* mNest = nullptr;
    Analysis* mAnalysis;
    Nest mStage;
    RecycleArray<int> mSequence;
    Branch mCurrent;
    QHash<QString, int> mIndex;
    // mIndex's entry for mCurrent's key when it was read, -1 when it had none.
    int mCurrentIndex = -1;
    // Arrays open in the event being read: 1 in the event array itself,
    // more inside arrays nested in it, 0 when no event is open.
    int mEventDepth = 0;
    // mEventDepth of the enclosing level for every object open.
    RecycleArray<int> mSavedDepths;
};

} // namespace domain
