/*
 * Turns the leaves whose branches have patterns into a selection ordered by rank, collecting rank
 * and index pairs first and sorting them before any index is added.
 */
#include "model/rankselection.h"

#include "domain/branch.h"
#include "model/leaflist.h"
#include "model/shared.h"

#include <QList>

#include <algorithm>
#include <exception>

namespace ui {

bool rankLessThan(const RankedLeaf& a, const RankedLeaf& b)
{
    // The larger rank sorts first: (5, 9) comes before (3, 1), and (5, 2) before (5, 9).
    if (a.first != b.first)
        return a.first > b.first;
    return a.second < b.second;
}

void sortByRank(const LeafList& leaves, Selection& selection)
{
    selection.mIndices.resize(0);
    QList<RankedLeaf> ranked;
    try {
        for (auto* node = leaves.firstNode(); node; node = node->next) {
            const Leaf* leaf = node->item;
            if (!leaf || !leaf->mBranch || !leaf->mBranch->hasPatterns())
                continue;
            ranked.append(RankedLeaf(leaf->mBranch->rank(), leaf->mIndex));
        }
    } catch (const std::exception&) {
        // Out of memory: rank the leaves collected so far.
    }
    std::sort(ranked.begin(), ranked.end(), rankLessThan);
    for (const RankedLeaf& pair : ranked) {
        // Stopping here, not skipping, keeps the selection an unbroken run of the highest ranks
        // collected.
        if (!selection.mIndices.add(pair.second))
            break;
    }
}

void selectByRank(Shared& shared)
{
    Selection selection;
    sortByRank(shared.leaves(), selection);
    if (selection.mIndices.count() > 0)
        selection.mFocus = selection.mIndices[0];
    // Also reached with no ranked leaf, so an empty selection is handed over then.
    shared.setSelection(selection);
}

} // namespace ui
