#pragma once

// What the leaf view's curves are made of, worked out once per layout: which
// leaf stands for each pattern step, and every distinct directed segment
// between two leaves with the number of times the patterns pass it. A log
// may hold millions of steps over a few dozen keys, so painting works on
// these segments instead of walking every step.

#include <QHash>

#include <vector>

namespace domain {
class Pattern;
}

namespace ui {

class Leaf;
class LeafList;

// Leaf index -> the first leaf from the front of the list with that index,
// numbered by slot. A leaf whose drawing position is not finite has no slot:
// the steps that name it take no part in curve drawing.
class LeafSlots
{
public:
    void build(const LeafList& leaves);
    void clear();

    // -1 when no leaf carries the index, or when that leaf cannot be drawn.
    int slotOf(int index) const
    {
        if (index >= 0 && index < static_cast<int>(mDense.size()))
            return mDense[static_cast<size_t>(index)];
        return mSparse.value(index, -1);
    }
    const Leaf* leaf(int slot) const { return mLeaves[static_cast<size_t>(slot)]; }
    int count() const { return static_cast<int>(mLeaves.size()); }

    // The same leaves for the same indices.
    bool operator==(const LeafSlots& other) const
    {
        return mLeaves == other.mLeaves && mDense == other.mDense && mSparse == other.mSparse;
    }
    bool operator!=(const LeafSlots& other) const { return !(*this == other); }

private:
    std::vector<int> mDense; // slot by index for indices 0 .. size - 1
    QHash<int, int> mSparse; // slot by index for the rest
    std::vector<const Leaf*> mLeaves;
};

// Calls f(fromSlot, toSlot) for every segment that a pattern draws: between
// consecutive steps that name two different leaves. A step without a slot
// draws no segment to or from it.
template <typename F> void forEachSegment(const domain::Pattern& pattern, const LeafSlots& table, F f);

struct Segment
{
    int mFrom; // slots
    int mTo;
    int mCount; // how many times the patterns pass it
};

// The distinct directed segments of a set of patterns, in the order first met.
class SegmentCounts
{
public:
    void clear(int slotCount);
    // Counts passages (one by default); returns the segment's position.
    int add(int from, int to, int passages = 1);
    // Position of the segment, -1 when no pattern passes it.
    int find(int from, int to) const;

    const std::vector<Segment>& segments() const { return mSegments; }

private:
    int mSlotCount = 0;
    std::vector<int> mDense; // position by from * mSlotCount + to, when small
    QHash<quint64, int> mSparse; // otherwise
    std::vector<Segment> mSegments;
};

} // namespace ui

#include "domain/pattern.h"

template <typename F> void ui::forEachSegment(const domain::Pattern& pattern, const LeafSlots& table, F f)
{
    const int n = pattern.steps().count();
    const int* steps = pattern.steps().data();
    int previous = -1;
    for (int i = 0; i < n; ++i) {
        const int slot = table.slotOf(steps[i]);
        // One slot per leaf index, so different slots are different leaves.
        if (previous >= 0 && slot >= 0 && previous != slot)
            f(previous, slot);
        previous = slot;
    }
}
