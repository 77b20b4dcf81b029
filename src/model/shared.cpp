/*
 * Holds state the views share and announces changes of selection, pattern, threshold and routine
 * path with one signal. Those setters return silently when nothing differs and store everything
 * before they emit, so a listener already reads the new values. The step methods only work out a
 * target and leave storing and emitting to setSelection or setPatternIndex.
 */
#include "model/shared.h"

#include "domain/branch.h"
#include "domain/routines.h"

namespace ui {

Shared::Shared(QObject* parent)
    : QObject(parent)
{
}

Shared::~Shared() = default;

const domain::Pattern* Shared::shownPattern() const
{
    const domain::Branch* focus = mLeaves.branchOf(mSelection.mFocus);
    return focus ? focus->pattern(mPatternIndex) : nullptr;
}

void Shared::setPatternIndex(int index)
{
    if (index == mPatternIndex)
        return;
    mPatternIndex = index;
    emit onSelectionChanged(PatternChanged);
}

void Shared::setSelection(const Selection& selection)
{
    if (selection == mSelection)
        return;
    mSelection = selection;
    mPatternIndex = 0;
    // Asked before the clear, since the mask names the path only when there was one to drop.
    const bool hadPath = !mRoutinePath.empty();
    mRoutinePath.clear();
    emit onSelectionChanged(SelectionChanged | PatternChanged | (hadPath ? RoutinePathChanged : 0));
}

void Shared::setRoutinePath(const std::vector<int>& path)
{
    if (path == mRoutinePath)
        return;
    mRoutinePath = path;
    emit onSelectionChanged(RoutinePathChanged);
}

void Shared::setSeenAtLeast(int times)
{
    times = qMax(times, 1);
    if (times == mSeenAtLeast)
        return;
    mSeenAtLeast = times;
    emit onSelectionChanged(SeenAtLeastChanged);
}

void Shared::stepFocus(int delta)
{
    if (!mLeaves.branchOf(mSelection.mFocus))
        return;
    const int count = mSelection.mIndices.count();
    if (count <= 1)
        return;
    // A focus outside the indices gives position -1: one step on lands on 0, one step back gives
    // -2 and is clamped to 0 too.
    int p = mSelection.focusPosition() + delta;
    if (p >= count)
        p = count - 1;
    else if (p < 0)
        p = 0;
    const int index = mSelection.mIndices[p];
    if (index == mSelection.mFocus)
        return;
    Selection moved(mSelection);
    moved.mFocus = index;
    setSelection(moved);
}

void Shared::stepPattern(int delta)
{
    const domain::Branch* branch = mLeaves.branchOf(mSelection.mFocus);
    if (!branch)
        return;
    const int n = branch->patternCount();
    if (n <= 0)
        return;
    qint64 index = 0;
    if (n > 1) {
        // Summed in 64 bits so that a large delta cannot overflow before the clamp.
        index = qint64(mPatternIndex) + delta;
        if (index >= n)
            index = n - 1;
        else if (index < 0)
            index = 0;
        // With patterns seen 5, 1 and 4 times and a threshold of 3, a step on from 0 reaches 1,
        // which is left out, and goes on to 2.
        if (!patternKept(int(index))) {
            index = keptPatternFrom(int(index), delta < 0 ? -1 : 1);
            if (index < 0)
                return;
        }
    }
    setPatternIndex(int(index));
}

bool Shared::patternKept(int index) const
{
    const domain::Branch* branch = mLeaves.branchOf(mSelection.mFocus);
    const domain::Pattern* pattern = branch ? branch->pattern(index) : nullptr;
    return pattern && domain::timesSeen(*pattern) >= mSeenAtLeast;
}

int Shared::keptPatternFrom(int from, int step) const
{
    const domain::Branch* branch = mLeaves.branchOf(mSelection.mFocus);
    if (!branch || step == 0)
        return -1;
    const int n = branch->patternCount();
    for (qint64 i = qint64(from) + step; i >= 0 && i < n; i += step) {
        if (patternKept(int(i)))
            return int(i);
    }
    return -1;
}

} // namespace ui
