/*
 * Puts the patterns of a nest in one fixed listing order and works out the share of events each
 * accounts for. The pair test and the full sort use the same comparison, so they agree. It leaves
 * equal steps in one branch undecided, and both settle that by list position.
 */
#include "domain/routines.h"

#include "domain/nest.h"

#include <algorithm>

namespace domain {

namespace {

// Equal work falls through: 3 sightings of 4 moves and 6 of 2 both make 12, and the 6 sightings go
// first. False both ways round means a tie.
bool before(const Pattern& pa, int branchA, const Pattern& pb, int branchB)
{
    // Coverage shares its denominator across a nest, so the work orders it
    // exactly, without rounding.
    if (workOf(pa) != workOf(pb))
        return workOf(pa) > workOf(pb);
    if (timesSeen(pa) != timesSeen(pb))
        return timesSeen(pa) > timesSeen(pb);
    if (stepCount(pa) != stepCount(pb))
        return stepCount(pa) > stepCount(pb);
    if (branchA != branchB)
        return branchA < branchB;
    const StepSpan sa = pa.steps();
    const StepSpan sb = pb.steps();
    return std::lexicographical_compare(sa.begin(), sa.end(), sb.begin(), sb.end());
}

} // namespace

double coverage(const Pattern& pattern, qint64 searchedEvents)
{
    if (searchedEvents <= 0)
        return 0;
    // A count of 2 with 4 moves is 12 events, 25 percent of 48.
    return 100.0 * static_cast<double>(workOf(pattern)) / static_cast<double>(searchedEvents);
}

// Both routines must name a branch and pattern the nest holds, as the pointers are dereferenced
// unchecked.
bool routineBefore(const Nest& nest, const Routine& a, const Routine& b)
{
    const Pattern& pa = *nest.branch(a.mBranch)->pattern(a.mPattern);
    const Pattern& pb = *nest.branch(b.mBranch)->pattern(b.mPattern);
    if (before(pa, a.mBranch, pb, b.mBranch))
        return true;
    if (before(pb, b.mBranch, pa, a.mBranch))
        return false;
    // Equal steps in one branch: not in a nest the reader made.
    return a.mPattern < b.mPattern;
}

std::vector<Routine> sortedRoutines(const Nest& nest)
{
    // The pattern's address sits beside its routine, so comparisons need no lookup in the nest.
    struct Entry
    {
        const Pattern* mPattern;
        Routine mRoutine;
    };
    std::vector<Entry> entries;
    for (int b = 0; b < nest.count(); ++b) {
        const Branch* branch = nest.branch(b);
        // Empty slots still count in b, so mBranch stays the nest's own index.
        if (!branch)
            continue;
        int p = 0;
        for (const Pattern& pattern : branch->patterns())
            entries.push_back(Entry{&pattern, Routine{b, p++}});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (before(*a.mPattern, a.mRoutine.mBranch, *b.mPattern, b.mRoutine.mBranch))
            return true;
        if (before(*b.mPattern, b.mRoutine.mBranch, *a.mPattern, a.mRoutine.mBranch))
            return false;
        return a.mRoutine.mPattern < b.mRoutine.mPattern;
    });
    std::vector<Routine> routines;
    routines.reserve(entries.size());
    for (const Entry& entry : entries)
        routines.push_back(entry.mRoutine);
    return routines;
}

} // namespace domain
