#pragma once

#include "model/selection.h"

#include <QtGlobal>

#include <vector>

namespace ui {

// The last selections, for stepping back and forth through them; kept in
// memory only and dropped with the log they were made on. Selections made by
// one gesture (the moves of one rubber band) are one step.
class SelectionHistory
{
public:
    static constexpr int Depth = 50;

    void clear();
    // A selection now in place. gesture 0 is a step of its own; the same
    // nonzero gesture as the last one replaces that step.
    void record(const Selection& selection, quint64 gesture = 0);

    bool canUndo() const { return mAt > 0; }
    bool canRedo() const { return mAt + 1 < static_cast<int>(mSteps.size()); }
    // The selection before or after the one in place; moves there.
    const Selection& undo();
    const Selection& redo();

private:
    std::vector<Selection> mSteps;
    int mAt = -1; // the step in place
    quint64 mGesture = 0; // of the step in place
};

} // namespace ui
