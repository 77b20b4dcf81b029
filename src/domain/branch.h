#pragma once

#include "domain/gesture.h"
#include "domain/patternlist.h"

#include <QDebug>
#include <QRectF>
#include <QString>

#include <atomic>

namespace domain {

// One key of the recorded interface: the gesture of its first event, the area
// its events covered and the patterns that begin and end at it.
class Branch
{
public:
    Branch();
    Branch(const Branch&) = delete;
    Branch& operator=(const Branch&) = delete;
    void swap(Branch& other) noexcept;

    void reset();
    // reset(), for a branch to be used again soon (PatternList::recycle).
    void recycle();
    // False when not every pattern could be copied.
    bool assign(const Branch& other);
    // Folds a branch or event of the same key into this one; an empty branch
    // becomes a copy. False, and nothing changed, when the keys differ.
    // Soon after cancel turns true the patterns stop coming in.
    bool merge(const Branch& other, const std::atomic<bool>* cancel = nullptr);

    const PatternList& patterns() const { return mPatterns; }
    bool hasKey() const;
    bool hasPatterns() const;
    int patternCount() const;
    // Null when index is out of range.
    const Pattern* pattern(int index) const;
    // mCount of the pattern at index, 0 when out of range.
    int countAt(int index) const;
    // Sum of (mCount + 1) over the patterns.
    int weight() const { return mPatterns.weight(); }
    // Largest mCount among the patterns, 0 without patterns.
    int rank() const { return mPatterns.rank(); }
    // Collects a pattern of these steps (copied) with count. False only
    // when it could not be appended.
    bool addPattern(StepSpan steps, int count = 0);
    void dump(QDebug& debug) const;

    QString mKey;
    int mGesture = GestureNone;
    QRectF mRect;
    PatternList mPatterns;
};

} // namespace domain
