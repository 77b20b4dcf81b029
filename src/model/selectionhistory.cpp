/*
 * Keeps the steps in a vector with a cursor that undo and redo move, both returning a reference
 * into it, so at least one record must come first.
 */
#include "model/selectionhistory.h"

namespace ui {

void SelectionHistory::clear()
{
    mSteps.clear();
    mAt = -1;
    mGesture = 0;
}

void SelectionHistory::record(const Selection& selection, quint64 gesture)
{
    if (mAt >= 0 && gesture != 0 && gesture == mGesture) {
        mSteps[static_cast<size_t>(mAt)] = selection;
        return;
    }
    if (mAt >= 0 && mSteps[static_cast<size_t>(mAt)] == selection) {
        mGesture = gesture;
        return;
    }
    mSteps.resize(static_cast<size_t>(mAt + 1));
    mSteps.push_back(selection);
    // At 50 steps a new one pushes out the oldest; mAt is then taken from the size, 49 again.
    if (static_cast<int>(mSteps.size()) > Depth)
        mSteps.erase(mSteps.begin());
    mAt = static_cast<int>(mSteps.size()) - 1;
    mGesture = gesture;
}

const Selection& SelectionHistory::undo()
{
    if (canUndo())
        --mAt;
    mGesture = 0;
    return mSteps[static_cast<size_t>(mAt)];
}

const Selection& SelectionHistory::redo()
{
    if (canRedo())
        ++mAt;
    mGesture = 0;
    return mSteps[static_cast<size_t>(mAt)];
}

} // namespace ui
