#pragma once

// What the leaf view's curves are made of, worked out once per layout: which
// leaf stands for each pattern step, through the leaves' index, and every
// distinct directed segment between two leaves with the number of times the
// patterns pass it. A log may hold millions of steps over a few dozen keys,
// so painting works on these segments instead of walking every step.

#include "model/leaflist.h"
#include "model/leafviewgeometry.h"

#include <QHash>

#include <vector>

namespace domain {
class Pattern;
}

namespace ui {

// The ordinal (LeafList::ordinalOf) of the leaf that stands for a step in
// the curves: the first leaf from the front with the step's index. -1 when
// no leaf carries it, or when that leaf's drawing position is not finite:
// such a step takes no part in curve drawing.
inline int curveOrdinalOf(const LeafList& leaves, int index)
{
    const int ordinal = leaves.ordinalOf(index);
    return ordinal >= 0 && isFinitePoint(leaves.indexedLeaf(ordinal)->mLoc) ? ordinal : -1;
}

// Per ordinal of the leaves' index, whether curveOrdinalOf answers it: the
// segments between leaves hold while this and the index stay the same.
void drawnLeaves(const LeafList& leaves, std::vector<char>& drawn);

// Calls f(fromOrdinal, toOrdinal) for every segment that a pattern draws:
// between consecutive steps that name two different leaves. A step without
// a curve ordinal draws no segment to or from it.
template <typename F> void forEachSegment(const domain::Pattern& pattern, const LeafList& leaves, F f);

class SegmentCounts;

// The segments of every leaf's branch's patterns seen at least seenAtLeast
// times, in the order the leaves, their patterns and steps meet them, into
// segments. The step pairs the loader counted serve when no pattern is left
// out; otherwise each branch's pairs are counted anew, in time that follows
// the positions its patterns cover, not their lengths.
void gatherSegments(const LeafList& leaves, qint64 seenAtLeast, SegmentCounts& segments);

struct Segment
{
    int mFrom; // curve ordinals of the leaves
    int mTo;
    int mCount; // how many times the patterns pass it
};

// The distinct directed segments of a set of patterns, in the order first met.
class SegmentCounts
{
public:
    // For segments between ordinals 0 .. ordinalCount - 1.
    void clear(int ordinalCount);
    // Counts passages (one by default); returns the segment's position.
    int add(int from, int to, int passages = 1);
    // Position of the segment, -1 when no pattern passes it.
    int find(int from, int to) const;

    const std::vector<Segment>& segments() const { return mSegments; }

private:
    int mOrdinalCount = 0;
    std::vector<int> mDense; // position by from * mOrdinalCount + to, when small
    QHash<quint64, int> mSparse; // otherwise
    std::vector<Segment> mSegments;
};

} // namespace ui

#include "domain/pattern.h"

template <typename F> void ui::forEachSegment(const domain::Pattern& pattern, const LeafList& leaves, F f)
{
    const int n = pattern.steps().count();
    const int* steps = pattern.steps().data();
    int previous = -1;
    for (int i = 0; i < n; ++i) {
        const int ordinal = curveOrdinalOf(leaves, steps[i]);
        // One ordinal per leaf index, so different ordinals are different leaves.
        if (previous >= 0 && ordinal >= 0 && previous != ordinal)
            f(previous, ordinal);
        previous = ordinal;
    }
}
