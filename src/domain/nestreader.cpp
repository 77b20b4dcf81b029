#include "domain/nestreader.h"

#include "domain/analysis.h"
#include "domain/area.h"
#include "domain/gesture.h"
#include "domain/searchpool.h"
#include "domain/traces.h"
#include "json/stack.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace domain {

namespace {

int gestureOf(const QString& name)
{
    const QChar* c = name.constData();
    switch (name.size()) {
    case 2:
        return c[0] == u'u' && c[1] == u'p' ? GestureUp : GestureNone;
    case 4:
        if (c[0] == u'd' && c[1] == u'o' && c[2] == u'w' && c[3] == u'n')
            return GestureDown;
        if (c[0] == u'm' && c[1] == u'e' && c[2] == u'n' && c[3] == u'u')
            return GestureMenu;
        return GestureNone;
    default:
        return GestureNone;
    }
}

} // namespace

NestReader::NestReader(Analysis* analysis)
    : mAnalysis(analysis)
    , mSequence(256)
{
    assert(mAnalysis);
    clearEvent();
}

NestReader::~NestReader() = default;

bool NestReader::setNest(Nest* nest)
{
    mNest = nest;
    mEventsFiled = 0;
    mRecordingsFiled = 0;
    mKeys.clear();
    // A log cut off inside an event or a recording must not shape the next
    // one: staged events of another file would be merged into this nest
    // under indices it does not have.
    resetStage();
    mStage.resize(0);
    mSuspended.clear();
    mObjectDepth = 0;
    mEventDepths.clear();
    mOuterEvents.clear();
    clearEvent();
    mWaitingCount = 0;
    dropMark();
    mNextIndex = 0;
    if (!nest)
        return true;
    mNextIndex = nest->count();
    for (int i = 0; i < nest->count(); ++i) {
        const Branch* b = nest->branch(i);
        if (b->mGesture >= 0 && b->hasKey())
            mKeys.insert(i, b->mKey);
    }
    return true;
}

void NestReader::trim()
{
    mStage.trim();
    mUsed.shrink_to_fit();
    mSuspended.shrink_to_fit();
    mEventDepths.shrink_to_fit();
    mOuterEvents.shrink_to_fit();
}

void NestReader::beginObject(json::Stack& stack, const QString&)
{
    fileWaiting();
    stack.pushReader(this);
    if (mObjectDepth == 0) {
        mTopClean = mUsed.empty() && mSuspended.empty() && mEvent.mDepth == 0;
        mTopKeys = mKeys.count();
        mTopNextIndex = mNextIndex;
        mTopEventsFiled = mEventsFiled;
        mTopRecordingsFiled = mRecordingsFiled;
        if (mTraces)
            mTraces->noteTop();
    }
    ++mObjectDepth;
    if (mTraces)
        mTraces->openObject();
    // An object inside an event array reads its own arrays as events; the
    // event around it resumes when it closes.
    mEventDepths.push_back(mEvent.mDepth);
    if (mEvent.mDepth > 0)
        mOuterEvents.push_back(std::move(mEvent));
    clearEvent();
}

void NestReader::endObject(json::Stack&)
{
    fileWaiting();
    closeObject();
}

void NestReader::closeObject()
{
    // A stray closing brace (a log cut at its head) closes the events staged
    // outside any object as a recording.
    if (!mUsed.empty() && mStageDepth == mObjectDepth)
        finishRecording();
    if (mTraces && mObjectDepth > 0)
        mTraces->closeObject();
    if (mObjectDepth > 0)
        --mObjectDepth;
    if (mUsed.empty() && !mSuspended.empty() && mSuspended.back().mDepth == mObjectDepth)
        resumeRecording();
    const int eventDepth = mEventDepths.empty() ? 0 : mEventDepths.back();
    if (!mEventDepths.empty())
        mEventDepths.pop_back();
    if (eventDepth > 0 && !mOuterEvents.empty()) {
        mEvent = std::move(mOuterEvents.back());
        mOuterEvents.pop_back();
    } else {
        clearEvent();
    }
}

void NestReader::beginArray(json::Stack& stack, const QString& key)
{
    fileWaiting();
    stack.pushReader(this);
    // An array among an event's elements is one of its unused values; it
    // must not end the event.
    if (mEvent.mDepth > 0) {
        ++mEvent.mDepth;
        return;
    }
    clearEvent();
    mEvent.mGesture = gestureOf(key);
    if (mEvent.mGesture != GestureNone)
        mEvent.mDepth = 1;
}

void NestReader::endArray(json::Stack&)
{
    fileWaiting();
    if (mEvent.mDepth > 1) {
        --mEvent.mDepth;
        return;
    }
    fileEvent();
    clearEvent();
}

// A value outside an event array (where events may be waiting) changes
// nothing, nor does a number: neither needs the waiting ones filed first.
void NestReader::stringValue(json::Stack& stack, const QString&, const QString& value)
{
    if (mEvent.mDepth != 1 || mEvent.mGesture == GestureNone || stack.valueCount() != 1)
        return;
    takeKey(value);
}

void NestReader::numberValue(json::Stack& stack, const QString&, double value)
{
    if (mEvent.mDepth != 1 || mEvent.mGesture == GestureNone)
        return;
    if (stack.valueCount() == 0)
        mEvent.mTime = value;
    takeCoordinate(stack.valueCount(), value);
}

namespace {

// From 2^128 - 2^103 on, a double rounds to infinity in single precision;
// a coordinate beyond that (or not a number) would poison the layout and
// geometry later, so it counts as not given.
bool fitsSinglePrecision(double value)
{
    return std::fabs(value) < 0x1.ffffffp+127;
}

// A coordinate as takeCoordinate's setLeft and setTop place it: rounded to
// single precision, and a -0 made the 0 that their arithmetic gives. (GCC
// 12 drops the rounding from "float(v) + 0.0" behind a range check, so the
// zero is tested instead.)
qreal placed(double value)
{
    const float coordinate = static_cast<float>(value);
    return coordinate == 0 ? 0.0 : qreal(coordinate);
}

} // namespace

// What beginArray, the four values and endArray make of the array.
void NestReader::flatEvent(
    json::Stack&, const QString& arrayKey, double n0, const QString& text, double n1, double n2)
{
    // An array among an event's elements is one of its unused values.
    if (mEvent.mDepth > 0)
        return;
    // Outside an event array nothing is pending.
    assert(mEvent.mGesture == GestureNone && mEvent.mIndex < 0 && mEvent.mKey.isNull());
    const int gesture = gestureOf(arrayKey);
    // Without a nest or a key nothing is filed.
    if (gesture == GestureNone || !mNest || text.isEmpty())
        return;
    // Nearly every event names one of a few keys: it goes straight to its
    // slot, unless others wait before it.
    if (mWaitingCount == 0 && fitsSinglePrecision(n1) && fitsSinglePrecision(n2)) {
        const int index = mKeys.findRecent(text);
        if (index >= 0) {
            stage(index, gesture, QRectF(placed(n1), placed(n2), 1, 1), n0);
            return;
        }
    }
    // A table that stays in cache is looked up at once.
    if (mWaitingCount == 0 && !mKeys.isLarge()) {
        fileFlat(gesture, text, n0, n1, n2);
        return;
    }
    if (mWaitingCount == WaitingEvents)
        fileFirstWaiting();
    Waiting& waiting = mWaiting[(mWaitingFirst + mWaitingCount) % WaitingEvents];
    waiting.mGesture = gesture;
    waiting.mN0 = n0;
    waiting.mN1 = n1;
    waiting.mN2 = n2;
    waiting.mSize = text.size();
    if (text.size() <= Waiting::MaxUnits)
        std::memcpy(waiting.mText, text.unicode(), sizeof(char16_t) * static_cast<size_t>(text.size()));
    else
        waiting.mLong = QString(text.unicode(), text.size());
    ++mWaitingCount;
    mKeys.prefetch(text);
}

void NestReader::fileWaiting()
{
    while (mWaitingCount > 0)
        fileFirstWaiting();
}

void NestReader::fileFirstWaiting()
{
    Waiting& waiting = mWaiting[mWaitingFirst];
    mWaitingFirst = (mWaitingFirst + 1) % WaitingEvents;
    --mWaitingCount;
    // Nothing waits anew while this one is filed, so its text stays put.
    const QString text = waiting.mSize <= Waiting::MaxUnits
        ? QString::fromRawData(reinterpret_cast<const QChar*>(waiting.mText), waiting.mSize)
        : std::move(waiting.mLong);
    waiting.mLong = QString();
    fileFlat(waiting.mGesture, text, waiting.mN0, waiting.mN1, waiting.mN2);
}

void NestReader::fileFlat(int gesture, const QString& text, double n0, double n1, double n2)
{
    if (fitsSinglePrecision(n1) && fitsSinglePrecision(n2)) {
        const int index = mKeys.find(text);
        if (index >= 0) {
            stage(index, gesture, QRectF(placed(n1), placed(n2), 1, 1), n0);
            return;
        }
    }
    mEvent.mGesture = gesture;
    mEvent.mDepth = 1;
    mEvent.mTime = n0;
    takeKey(text);
    takeCoordinate(2, n1);
    takeCoordinate(3, n2);
    fileEvent();
    clearEvent();
}

void NestReader::takeKey(const QString& value)
{
    if (value.isEmpty())
        return;
    // A known key is carried by its index alone; only a key new to the table
    // is copied (the text may be a view into the parser's buffer).
    mEvent.mIndex = mKeys.find(value);
    if (mEvent.mIndex < 0)
        mEvent.mKey = QString(value.unicode(), value.size());
}

void NestReader::takeCoordinate(int position, double value)
{
    if (position != 2 && position != 3)
        return;
    if (!fitsSinglePrecision(value))
        return;
    const float coordinate = static_cast<float>(value);
    if (position == 2) {
        mEvent.mRect.setLeft(coordinate);
        mEvent.mRect.setWidth(1);
    } else {
        mEvent.mRect.setTop(coordinate);
        mEvent.mRect.setHeight(1);
    }
}

void NestReader::clearEvent()
{
    mEvent.mGesture = GestureNone;
    mEvent.mIndex = -1;
    mEvent.mKey.clear();
    mEvent.mRect = QRectF();
    mEvent.mTime = std::numeric_limits<double>::quiet_NaN();
    mEvent.mDepth = 0;
}

void NestReader::fileEvent()
{
    if (!mNest || mEvent.mGesture == GestureNone)
        return;
    int index = mEvent.mIndex;
    if (index < 0) {
        if (mEvent.mKey.isEmpty())
            return;
        // A key new when it was read may have been filed since by an object
        // nested in this event.
        index = mKeys.find(mEvent.mKey);
        if (index < 0) {
            index = mNextIndex;
            if (!mPool && !mPart && !mNest->resizeEmpty(index + 1))
                throw std::bad_alloc();
            mKeys.insert(index, mEvent.mKey);
            ++mNextIndex;
        }
    }
    stage(index, mEvent.mGesture, mEvent.mRect, mEvent.mTime);
}

void NestReader::stage(int index, int gesture, const QRectF& rect, double time)
{
    if (!mUsed.empty() && mStageDepth != mObjectDepth)
        suspendRecording();
    // The last recording's sequence stays readable until the next one
    // stages its first event.
    if (mUsed.empty())
        mSequence.resize(0);
    if (index >= mStage.count() && !mStage.resizeEmpty(index + 1))
        throw std::bad_alloc();
    // A stage slot only ever holds the key filed under its index, so a slot
    // in use takes the event's area without comparing keys.
    Branch* slot = mStage.ensureBranch(index);
    if (!slot)
        throw std::bad_alloc();
    if (slot->hasKey()) {
        slot->mRect = unitedArea(slot->mRect, rect);
    } else {
        slot->mKey = mKeys.keyOf(index);
        slot->mGesture = gesture;
        slot->mRect = rect;
        mUsed.push_back(index);
    }
    mStageDepth = mObjectDepth;
    ++mEventsFiled;
    if (mTraces)
        mTraces->add(index, gesture, time);
    if (gesture == GestureUp)
        return;
    if (!mSequence.add(index))
        throw std::bad_alloc();
}

void NestReader::mark(int objectsOpen)
{
    fileWaiting();
    dropMark();
    // Only objects opened since the parser's { and none closed: the counts
    // kept at this reader's last top-level { are those of that one.
    if (!mPool || !mTopClean || mObjectDepth < 1 || mObjectDepth != objectsOpen)
        return;
    mPool->hold();
    mMarkHeld = true;
    mMarkKeys = mTopKeys;
    mMarkNextIndex = mTopNextIndex;
    mMarkEventsFiled = mTopEventsFiled;
    mMarkRecordingsFiled = mTopRecordingsFiled;
    if (mTraces)
        mTraces->keepMark();
}

void NestReader::dropMark()
{
    if (mMarkHeld && mPool)
        mPool->release();
    mMarkHeld = false;
}

bool NestReader::rollback()
{
    if (!mMarkHeld || !mPool->rollback())
        return false;
    mMarkHeld = false;
    mWaitingCount = 0;
    mKeys.truncate(mMarkKeys);
    mNextIndex = mMarkNextIndex;
    mEventsFiled = mMarkEventsFiled;
    mRecordingsFiled = mMarkRecordingsFiled;
    if (mTraces)
        mTraces->rollback();
    resetStage();
    mSuspended.clear();
    mObjectDepth = 0;
    mEventDepths.clear();
    mOuterEvents.clear();
    clearEvent();
    return true;
}

bool NestReader::closeOpenRecordings()
{
    fileWaiting();
    const bool open = mObjectDepth > 0;
    // An event whose closing bracket never came is no event, nor are those
    // around the objects inside it.
    mOuterEvents.clear();
    mEventDepths.assign(static_cast<size_t>(mObjectDepth), 0);
    clearEvent();
    while (mObjectDepth > 0)
        closeObject();
    if (!mUsed.empty())
        finishRecording();
    return open;
}

bool NestReader::finishLoad()
{
    fileWaiting();
    dropMark();
    bool ok = true;
    if (mPool)
        ok = mPool->finish();
    if (mTraces)
        mTraces->finish();
    if (mNest && mNest->count() < mNextIndex && !mNest->resizeEmpty(mNextIndex))
        ok = false;
    // The merges left slots of keys never merged without a branch.
    if (mNest && !mNest->makeBranches())
        ok = false;
    return ok;
}

void NestReader::finishRecording()
{
    ++mRecordingsFiled;
    // A recording that stages many keys is searched here once the pool has
    // merged everything before it: threads gain nothing on one recording,
    // and a copy of its stage would be as big as the nest.
    if (mPool && mUsed.size() > BigRecording) {
        dropMark(); // this one goes to the nest at once
        if (!mPool->drain())
            throw std::bad_alloc();
        if (mNest && mNest->count() < mNextIndex && !mNest->resizeEmpty(mNextIndex))
            throw std::bad_alloc();
    } else if (mPool || mPart) {
        SearchPool* spares = mPool ? mPool : mPart->mSpares;
        StagedRecording recording = spares ? spares->spareRecording() : StagedRecording();
        recording.mSlots.reserve(mUsed.size());
        for (const int index : mUsed) {
            const Branch* staged = mStage.branch(index);
            recording.mSlots.push_back({index, staged->mGesture, staged->mRect, staged->mKey});
        }
        recording.mSequence.assign(mSequence.data(), mSequence.data() + mSequence.count());
        recording.mKeyCount = mNextIndex;
        if (mPart)
            mPart->mRecordings.push_back(std::move(recording));
        else
            mPool->submit(std::move(recording));
        // The stage keeps the branches of the first keys for the next
        // recordings; past them a key's branch goes, or a log of a new key
        // in every recording would keep one for each key beside the nest's.
        for (const int index : mUsed) {
            if (index < KeptStageBranches)
                mStage.branch(index)->reset();
            else
                mStage.takeSlot(index);
        }
        mUsed.clear();
        mStageDepth = 0;
        return;
    }
    searchStage();
}

void NestReader::searchStage()
{
    mAnalysis->analyse(&mStage, mSequence);
    bool merged = true;
    for (const int index : mUsed) {
        if (!mNest || !mNest->adoptBranch(index, mStage)) {
            // A slot's key is the one filed under its index: only memory
            // keeps a branch from its nest.
            merged = merged && !mNest;
            if (Branch* staged = mStage.branch(index))
                staged->reset();
        }
    }
    mUsed.clear();
    mStageDepth = 0;
    if (!merged)
        throw std::bad_alloc();
}

void NestReader::suspendRecording()
{
    Suspended suspended;
    suspended.mDepth = mStageDepth;
    suspended.mSlots.reserve(mUsed.size());
    for (const int index : mUsed) {
        const Branch* staged = mStage.branch(index);
        suspended.mSlots.push_back(StagedSlot{index, staged->mGesture, staged->mRect});
    }
    suspended.mSequence.assign(mSequence.data(), mSequence.data() + mSequence.count());
    mSuspended.push_back(std::move(suspended));
    resetStage();
}

void NestReader::resumeRecording()
{
    Suspended suspended = std::move(mSuspended.back());
    mSuspended.pop_back();
    for (const StagedSlot& staged : suspended.mSlots)
        stageSlot(staged.mIndex, mKeys.keyOf(staged.mIndex), staged.mGesture, staged.mRect);
    stageSequence(suspended.mSequence);
    mStageDepth = suspended.mDepth;
}

void NestReader::stageSlot(int index, const QString& key, int gesture, const QRectF& rect)
{
    Branch* slot = mStage.ensureBranch(index);
    if (!slot)
        throw std::bad_alloc();
    slot->mKey = key;
    slot->mGesture = gesture;
    slot->mRect = rect;
    mUsed.push_back(index);
}

void NestReader::stageSequence(const std::vector<int>& sequence)
{
    const int n = static_cast<int>(sequence.size());
    if (!mSequence.resize(n))
        throw std::bad_alloc();
    if (n > 0)
        std::memcpy(mSequence.data(), sequence.data(), sizeof(int) * static_cast<size_t>(n));
}

void NestReader::resetStage()
{
    for (const int index : mUsed) {
        if (Branch* staged = mStage.branch(index))
            staged->reset();
    }
    mUsed.clear();
    mSequence.resize(0);
    mStageDepth = 0;
}

} // namespace domain

namespace domain {

void NestReader::setPart(FiledPart* part)
{
    mPart = part;
    if (part) {
        part->mKeys.clear();
        part->mRecordings.clear();
        part->mEvents = 0;
    }
}

void NestReader::endPart()
{
    fileWaiting();
    mPart->mEvents = mEventsFiled;
    mPart->mKeys.reserve(static_cast<size_t>(mKeys.count()));
    for (int i = 0; i < mKeys.count(); ++i)
        mPart->mKeys.push_back(mKeys.keyOf(i));
}

bool NestReader::atRecordEdge() const
{
    return mObjectDepth == 0 && mWaitingCount == 0 && mUsed.empty() && mSuspended.empty()
        && mEvent.mDepth == 0 && mEventDepths.empty() && mOuterEvents.empty();
}

void NestReader::adoptPart(FiledPart& part)
{
    fileWaiting();
    const size_t keys = part.mKeys.size();
    mPartIndex.resize(keys);
    mPartCount.resize(keys);
    const int before = mNextIndex;
    for (size_t i = 0; i < keys; ++i) {
        int index = mKeys.find(part.mKeys[i]);
        if (index < 0) {
            index = mNextIndex++;
            mKeys.insert(index, part.mKeys[i]);
        }
        mPartIndex[i] = index;
        mPartCount[i] = mNextIndex;
    }
    mEventsFiled += part.mEvents;
    if (mTraces && part.mTraces)
        mTraces->append(*part.mTraces, mPartIndex);
    const int* const map = mPartIndex.data();
    for (StagedRecording& recording : part.mRecordings) {
        ++mRecordingsFiled;
        for (StagedRecording::Slot& slot : recording.mSlots) {
            slot.mIndex = map[slot.mIndex];
            slot.mKey = mKeys.keyOf(slot.mIndex);
        }
        for (int& index : recording.mSequence)
            index = map[index];
        recording.mKeyCount
            = recording.mKeyCount == 0 ? before : mPartCount[static_cast<size_t>(recording.mKeyCount - 1)];
        if (recording.mSlots.size() > BigRecording)
            searchHere(recording);
        else
            mPool->submit(std::move(recording));
    }
    part.mRecordings.clear();
}

// What finishRecording does with a recording of many keys: searched here
// once the pool has merged everything before it.
void NestReader::searchHere(StagedRecording& recording)
{
    dropMark();
    if (!mPool->drain())
        throw std::bad_alloc();
    if (mNest->count() < recording.mKeyCount && !mNest->resizeEmpty(recording.mKeyCount))
        throw std::bad_alloc();
    if (mStage.count() < recording.mKeyCount && !mStage.resizeEmpty(recording.mKeyCount))
        throw std::bad_alloc();
    for (const StagedRecording::Slot& staged : recording.mSlots)
        stageSlot(staged.mIndex, staged.mKey, staged.mGesture, staged.mRect);
    stageSequence(recording.mSequence);
    searchStage();
}

} // namespace domain
