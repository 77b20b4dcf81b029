/*
 * Holds the state the views share and emits one signal for each real change; setting a value
 * already held emits nothing.
 */
#include "ui/shared.h"

#include "domain/branch.h"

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
    // Reset before the signal, so that listeners calling shownPattern see the new focus with its
    // first pattern.
    mPatternIndex = 0;
    emit onSelectionChanged(SelectionChanged | PatternChanged);
}

void Shared::setSeenAtLeast(int times)
{
    // Zero and negative thresholds count as 1.
    times = qMax(times, 1);
    if (times == mSeenAtLeast)
        return;
    mSeenAtLeast = times;
    emit onSelectionChanged(SeenAtLeastChanged);
}

} // namespace ui
