#pragma once

#include <QtGlobal>

#include <vector>

namespace domain {

class Nest;
class Pattern;

// A routine is a pattern of a nest, named by the branch that holds it (its
// first key) and its position in that branch's list.
struct Routine
{
    int mBranch = -1;
    int mPattern = -1;
};

// The first sighting and every repeat.
inline qint64 timesSeen(const Pattern& pattern);
// The moves from key to key: A > B > A has two.
inline int stepCount(const Pattern& pattern);
// Times seen x steps: the events of the log the routine accounts for.
inline qint64 workOf(const Pattern& pattern);
// workOf as a percentage of searchedEvents ("down" and "menu" events of the
// searched recordings); 0 when there are none.
double coverage(const Pattern& pattern, qint64 searchedEvents);

// Whether a comes before b in the order routines are listed in: coverage,
// then times seen, then steps, each highest first; then the first key's
// index and then the steps, lowest first. A total order.
bool routineBefore(const Nest& nest, const Routine& a, const Routine& b);

// Every routine of the nest in that order.
std::vector<Routine> sortedRoutines(const Nest& nest);

} // namespace domain

#include "domain/pattern.h"

inline qint64 domain::timesSeen(const Pattern& pattern)
{
    return static_cast<qint64>(pattern.mCount) + 1;
}

inline int domain::stepCount(const Pattern& pattern)
{
    return pattern.steps().count() > 0 ? pattern.steps().count() - 1 : 0;
}

inline qint64 domain::workOf(const Pattern& pattern)
{
    return timesSeen(pattern) * stepCount(pattern);
}
