#include "ui/shared.h"

namespace ui {

Shared::Shared(QObject* parent)
    : QObject(parent)
{
}

Shared::~Shared() = default;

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
    emit onSelectionChanged(SelectionChanged | PatternChanged);
}

} // namespace ui
