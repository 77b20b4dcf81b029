#include "domain/nestreader.h"

#include "domain/analysis.h"
#include "domain/gesture.h"
#include "json/stack.h"

#include <cassert>
#include <cmath>
#include <cstring>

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

int recentSlot(const QChar* text, qsizetype size)
{
    const unsigned mix
        = static_cast<unsigned>(size) * 7u + text[0].unicode() * 31u + text[size - 1].unicode();
    return static_cast<int>((mix ^ (mix >> 6)) & (NestReader::RecentKeys - 1));
}

} // namespace

NestReader::NestReader(Analysis* analysis)
    : mAnalysis(analysis)
    , mSequence(256)
    , mSavedDepths(16)
{
    assert(mAnalysis);
}

NestReader::~NestReader() = default;

bool NestReader::setNest(Nest* nest)
{
    mNest = nest;
    mEventsFiled = 0;
    mIndex.clear();
    mKeyOf.clear();
    for (RecentKey& recent : mRecent)
        recent = RecentKey();
    // A log cut off inside an event or a recording must not shape the next
    // one: staged events of another file would be merged into this nest
    // under indices it does not have.
    mEventDepth = 0;
    mSavedDepths.resize(0);
    mStage.resize(0);
    mSequence.resize(0);
    clearCurrent();
    if (!nest)
        return true;
    for (int i = 0; i < nest->count(); ++i) {
        const Branch* b = nest->branch(i);
        if (b && b->mGesture >= 0 && b->hasKey()) {
            mIndex.insert(b->mKey, i);
            keepKeyOf(i, b->mKey);
        }
    }
    return true;
}

void NestReader::beginObject(json::Stack& stack, const QString&)
{
    // An object inside an event array reads its own arrays as events; the
    // event around it resumes when it closes.
    if (stack.pushReader(this) && mSavedDepths.add(mEventDepth))
        mEventDepth = 0;
    mStage.resize(0);
    mSequence.resize(0);
}

void NestReader::endObject(json::Stack&)
{
    if (mSavedDepths.count() > 0) {
        mEventDepth = mSavedDepths[mSavedDepths.count() - 1];
        mSavedDepths.resize(mSavedDepths.count() - 1);
    }
    if (mStage.count() == 0)
        return;
    mAnalysis->analyse(&mStage, mSequence);
    for (int i = 0; i < mStage.count(); ++i) {
        Branch* b = mStage.branch(i);
        if (!b || b->mGesture == GestureNone)
            continue;
        if (mNest)
            mNest->mergeBranch(i, *b);
        b->mGesture = GestureNone;
    }
    mStage.resize(0);
}

void NestReader::beginArray(json::Stack& stack, const QString& key)
{
    stack.pushReader(this);
    // An array among an event's elements is one of its unused values; it
    // must not end the event.
    if (mEventDepth > 0) {
        ++mEventDepth;
        return;
    }
    clearCurrent();
    mCurrent.mGesture = gestureOf(key);
    if (mCurrent.mGesture != GestureNone)
        mEventDepth = 1;
}

void NestReader::endArray(json::Stack&)
{
    if (mEventDepth > 1) {
        --mEventDepth;
        return;
    }
    fileEvent();
    clearCurrent();
    mEventDepth = 0;
}

void NestReader::stringValue(json::Stack& stack, const QString&, const QString& value)
{
    if (mEventDepth != 1 || mCurrent.mGesture == GestureNone || stack.valueCount() != 1)
        return;
    // Most events name one of a few keys: those are found in a small table
    // of recent keys, without hashing, and only a key new to the index is
    // copied (the text may be a view into the parser's buffer). A known key
    // is carried by its index alone.
    const qsizetype size = value.size();
    if (size == 0)
        return;
    const QChar* text = value.unicode();
    RecentKey& recent = mRecent[recentSlot(text, size)];
    if (recent.key.size() == size && std::memcmp(recent.key.unicode(), text, sizeof(QChar) * size) == 0) {
        mCurrentIndex = recent.index;
        return;
    }
    const auto known = mIndex.constFind(value);
    if (known != mIndex.constEnd()) {
        recent.key = known.key();
        recent.index = known.value();
        mCurrentIndex = known.value();
    } else {
        mCurrent.mKey = QString(text, size);
        mCurrentIndex = -1;
    }
}

void NestReader::numberValue(json::Stack& stack, const QString&, double value)
{
    if (mEventDepth != 1 || mCurrent.mGesture == GestureNone)
        return;
    const int position = stack.valueCount();
    if (position != 2 && position != 3)
        return;
    // A coordinate beyond single precision (or not a number) would poison the
    // layout and geometry later; such a coordinate counts as not given.
    // From 2^128 - 2^103 on, a double rounds to infinity in single precision.
    if (!(std::fabs(value) < 0x1.ffffffp+127))
        return;
    const float coordinate = static_cast<float>(value);
    if (position == 2) {
        mCurrent.mRect.setLeft(coordinate);
        mCurrent.mRect.setWidth(1);
    } else {
        mCurrent.mRect.setTop(coordinate);
        mCurrent.mRect.setHeight(1);
    }
}

void NestReader::clearCurrent()
{
    // As Branch::reset; the event never holds patterns.
    mCurrent.mKey.clear();
    mCurrent.mGesture = GestureNone;
    mCurrent.mRect = QRectF();
    mCurrentIndex = -1;
}

void NestReader::fileEvent()
{
    if (!mNest || mCurrent.mGesture == GestureNone)
        return;
    int index = mCurrentIndex;
    if (index < 0) {
        if (mCurrent.mKey.isEmpty())
            return;
        // A key new when it was read may have been filed since by an object
        // nested in this event.
        index = mIndex.value(mCurrent.mKey, -1);
        if (index < 0) {
            index = mNest->count();
            if (!mNest->resize(index + 1))
                return;
            mIndex.insert(mCurrent.mKey, index);
            keepKeyOf(index, mCurrent.mKey);
        }
    }
    // A stage slot only ever holds the key filed under its index, so a slot
    // in use takes the event's area without comparing keys.
    Branch* slot = mStage.branch(index);
    if (slot && slot->hasKey()) {
        slot->mRect = slot->mRect.united(mCurrent.mRect);
    } else {
        if (mCurrent.mKey.isEmpty())
            mCurrent.mKey = mKeyOf.value(index);
        mStage.setBranch(index, mCurrent);
    }
    ++mEventsFiled;
    if (mCurrent.mGesture == GestureUp)
        return;
    mSequence.add(index);
}

void NestReader::keepKeyOf(int index, const QString& key)
{
    if (mKeyOf.size() <= index)
        mKeyOf.resize(index + 1);
    mKeyOf[index] = key;
}

} // namespace domain
