#include "ui/leafbar.h"

#include "model/leaf.h"
#include "model/shared.h"

namespace ui {

LeafBar::LeafBar(const Look* look, Shared* shared)
    : NavigationBar(look, shared, EdgeBottom)
{
}

void LeafBar::selectionChanged(quint64 mask)
{
    if (!(mask & Shared::SelectionChanged))
        return;
    refresh();
}

void LeafBar::refresh()
{
    QString text;
    bool previous = false;
    bool next = false;
    if (mShared) {
        const Selection& selection = mShared->selection();
        const Leaf* focus = mShared->leaves().leafOf(selection.mFocus);
        // Only a focus with a branch, as Shared::stepFocus steps from.
        if (focus && focus->mBranch) {
            const int count = selection.mIndices.count();
            if (count <= 1) {
                text = focus->mKey;
            } else {
                const int pos = selection.focusPosition();
                // The key goes in last, so a '%' in it is never taken for a marker.
                text = QStringLiteral("%1/%2 %3")
                           .arg(qlonglong(pos + 1))
                           .arg(qlonglong(count))
                           .arg(focus->mKey);
                previous = pos > 0;
                next = pos < count - 1;
            }
        }
    }
    setZoneText(IdLabel, text);
    setZoneEnabled(IdPrev, previous);
    setZoneEnabled(IdNext, next);
}

void LeafBar::step(int delta)
{
    if (mShared)
        mShared->stepFocus(delta);
}

} // namespace ui
