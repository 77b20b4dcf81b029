#include "domain/nestreader.h"

#include "domain/analysis.h"
#include "domain/gesture.h"
#include "json/stack.h"

#include <cassert>
#include <cmath>

namespace domain {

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
    mIndex.clear();
    // A log cut off inside an event or a recording must not shape the next
    // one: staged events of another file would be merged into this nest
    // under indices it does not have.
    mEventDepth = 0;
    mSavedDepths.resize(0);
    mStage.resize(0);
    mSequence.resize(0);
    mCurrent.reset();
    if (!nest)
        return true;
    for (int i = 0; i < nest->count(); ++i) {
        const Branch* b = nest->branch(i);
        if (b && b->mGesture >= 0 && b->hasKey())
            mIndex.insert(b->mKey, i);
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
    mCurrent.reset();
    if (key == QLatin1String("down"))
        mCurrent.mGesture = GestureDown;
    else if (key == QLatin1String("up"))
        mCurrent.mGesture = GestureUp;
    else if (key == QLatin1String("menu"))
        mCurrent.mGesture = GestureMenu;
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
    mCurrent.reset();
    mEventDepth = 0;
}

void NestReader::stringValue(json::Stack& stack, const QString&, const QString& value)
{
    if (mEventDepth != 1 || mCurrent.mGesture == GestureNone || stack.valueCount() != 1)
        return;
    // The text may be a view into the parser's buffer; keep a copy of its own.
    mCurrent.mKey = QString(value.unicode(), value.size());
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

void NestReader::fileEvent()
{
    if (!mNest || mCurrent.mGesture == GestureNone || mCurrent.mKey.isEmpty())
        return;
    int index = mIndex.value(mCurrent.mKey, -1);
    if (index < 0) {
        index = mNest->count();
        if (!mNest->resize(index + 1))
            return;
        mIndex.insert(mCurrent.mKey, index);
    }
    mStage.mergeBranch(index, mCurrent);
    if (mCurrent.mGesture == GestureUp)
        return;
    mSequence.add(index);
}

} // namespace domain
