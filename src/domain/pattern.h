#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

namespace domain {

// A run of branch indices seen through a pointer and a length; the storage
// belongs to someone else.
class StepSpan
{
public:
    StepSpan() = default;
    StepSpan(const int* data, int count)
        : mData(data)
        , mCount(count)
    {
    }

    const int* data() const { return mData; }
    int count() const { return mCount; }
    bool isEmpty() const { return mCount == 0; }
    int operator[](int index) const { return mData[index]; }
    const int* begin() const { return mData; }
    const int* end() const { return mData + mCount; }
    // The same indices in the same order.
    bool operator==(const StepSpan& other) const;
    bool operator!=(const StepSpan& other) const { return !(*this == other); }

private:
    const int* mData = nullptr;
    int mCount = 0;
};

// Where patterns' steps lie: a run of branch indices, most often the event
// order of the recording the patterns were found in. Nothing changes the
// indices a pattern views; every list holding such a pattern shares the
// block, so a copied or merged list never copies steps.
using StepBlock = std::shared_ptr<const std::vector<int>>;

// One repeated run of events: the branch indices of a cycle, first and last
// being the branch that holds it, with how often it was seen again. A
// pattern views its steps where they lie; the list that holds it keeps that
// storage alive.
class Pattern
{
public:
    Pattern() = default;
    explicit Pattern(StepSpan steps, int count = 0)
        : mCount(count)
        , mFirst(steps.data())
        , mLength(steps.count())
    {
    }

    // No steps, count 0.
    void reset();
    // The other's steps (the same storage) and count.
    void assign(const Pattern& other);
    // Equality of patterns: the same steps; the count plays no part.
    bool sameSteps(const Pattern& other) const;
    // One more sighting, whatever the other's count.
    void merge(const Pattern& other);
    void dump() const;

    StepSpan steps() const { return StepSpan(mFirst, mLength); }
    void setSteps(StepSpan steps)
    {
        mFirst = steps.data();
        mLength = steps.count();
    }

    int mCount = 0;

private:
    const int* mFirst = nullptr;
    int mLength = 0;
};

} // namespace domain
