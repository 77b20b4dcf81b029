#pragma once

#include "model/selection.h"

#include <QPair>

namespace ui {

class LeafList;
class Shared;

// (rank of the leaf's branch, leaf index)
using RankedLeaf = QPair<int, int>;

// Higher rank first; equal ranks by the lower leaf index. A total order, so
// any sort gives the same result.
bool rankLessThan(const RankedLeaf& a, const RankedLeaf& b);

// Replaces selection's indices with those of every leaf whose branch has
// patterns, highest rank first. When an index cannot be added the ones so
// far stay. The focus is left alone.
void sortByRank(const LeafList& leaves, Selection& selection);

// Every ranked leaf of shared's leaves selected, the highest-ranked one as
// focus (-1 when none is ranked), handed to setSelection.
void selectByRank(Shared& shared);

} // namespace ui
