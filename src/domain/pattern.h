#pragma once

#include "collections/recyclearray.h"

#include <QtGlobal>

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

private:
    const int* mData = nullptr;
    int mCount = 0;
};

// One repeated run of events: the branch indices of a cycle, first and last
// being the branch that holds it, with how often it was seen again.
class Pattern
{
public:
    Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    void reset();
    void assign(const Pattern& other);
    // Equality of patterns: the same steps; the count plays no part.
    bool sameSteps(const Pattern& other) const;
    // One more sighting, whatever the other's count.
    void merge(const Pattern& other);
    void dump() const;
    StepSpan steps() const { return StepSpan(mSteps.data(), mSteps.count()); }

    RecycleArray<int> mSteps;
    int mCount = 0;
    // Set by the pattern list that files this pattern, so that merging its
    // list elsewhere need not hash the steps again: the hash of mSteps
    // (PatternList::hashOf), valid while mHashEpoch is the lists' current
    // epoch; 0 means not known.
    quint32 mHash = 0;
    quint32 mHashEpoch = 0;
};

} // namespace domain
