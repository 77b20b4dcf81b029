#include "ui/patternbar.h"

#include "domain/branch.h"
#include "model/shared.h"

namespace ui {

PatternBar::PatternBar(const Look* look, Shared* shared)
    : NavigationBar(look, shared, EdgeTop | EdgeBottom)
{
}

void PatternBar::selectionChanged(quint64 mask)
{
    // The threshold decides which arrows lead anywhere.
    if (!(mask & (Shared::PatternChanged | Shared::SeenAtLeastChanged)))
        return;
    refresh();
}

void PatternBar::refresh()
{
    QString text;
    bool previous = false;
    bool next = false;
    if (mShared) {
        const domain::Branch* branch = mShared->leaves().branchOf(mShared->selection().mFocus);
        const int n = branch ? branch->patternCount() : 0;
        int shown = 0;
        if (n == 1) {
            text = QStringLiteral("pattern");
        } else if (n >= 2) {
            // An index left over from an earlier state still shows a pattern:
            // the nearest end of this branch's list.
            const int c = mShared->patternIndex();
            shown = c < n ? (c < 0 ? 0 : c) : n - 1;
            text = QStringLiteral("%1/%2 pattern").arg(qlonglong(shown + 1)).arg(qlonglong(n));
            // Patterns the drawing leaves out are stepped over.
            previous = mShared->keptPatternFrom(shown, -1) >= 0;
            next = mShared->keptPatternFrom(shown, +1) >= 0;
        }
        if (!text.isEmpty()) {
            // Without any pattern seen twice there is nothing to scale by.
            const float largest = float(mShared->leaves().maxRank());
            if (largest > 0) {
                const float count = float(branch->countAt(shown));
                const qlonglong percent = qlonglong(count / largest * 100.0f);
                // Every pattern was seen; a share that truncates to nothing is small, not none.
                text += percent < 1 ? QStringLiteral(" <1%") : QStringLiteral(" %1%").arg(percent);
            }
        }
    }
    setZoneText(IdLabel, text);
    setZoneEnabled(IdPrev, previous);
    setZoneEnabled(IdNext, next);
}

void PatternBar::step(int delta)
{
    if (mShared)
        mShared->stepPattern(delta);
}

} // namespace ui
