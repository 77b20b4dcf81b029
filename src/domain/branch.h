#pragma once

#include "domain/gesture.h"
#include "domain/patternlist.h"

#include <QDebug>
#include <QRectF>
#include <QString>

namespace domain {

class Pattern;

// One key of the recorded interface: the gesture of its first event, the area
// its events covered and the patterns that begin and end at it.
class Branch
{
public:
    Branch();
    Branch(const Branch&) = delete;
    Branch& operator=(const Branch&) = delete;

    void reset();
    void assign(const Branch& other);
    // Folds a branch or event of the same key into this one; an empty branch
    // becomes a copy. False, and nothing changed, when the keys differ.
    bool merge(const Branch& other);

    const PatternList& patterns() const { return mPatterns; }
    bool hasKey() const;
    bool hasPatterns() const;
    int patternCount() const;
    // Null when index is out of range.
    const Pattern* pattern(int index) const;
    Pattern* pattern(int index);
    // mCount of the pattern at index, 0 when out of range.
    int countAt(int index) const;
    // Sum of (mCount + 1) over the patterns.
    int weight() const;
    // Largest mCount among the patterns, 0 without patterns.
    int rank() const;
    // False only when a copy could not be appended.
    bool addPattern(const Pattern& found);
    // The same with the hash of found's steps known (PatternList::hashOf).
    bool addPattern(const Pattern& found, quint32 hash);
    void dump(QDebug& debug) const;

    QString mKey;
    int mGesture = GestureNone;
    QRectF mRect;
    PatternList mPatterns;
};

} // namespace domain
