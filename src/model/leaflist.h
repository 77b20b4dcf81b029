#pragma once

#include "collections/managedlist.h"
#include "model/leaf.h"

#include <QHash>

#include <vector>

namespace domain {
class Branch;
}

namespace ui {

// The leaves of the nest on show, the last added at the front. Iterate with
// firstNode() and Node::next; node->item is the leaf.
class LeafList : public ManagedList<Leaf*>
{
public:
    class Factory : public ManagedFactory<Leaf*>
    {
    public:
        Factory()
            : ManagedFactory<Leaf*>(false)
        {
        }
        Leaf* nullValue() override { return nullptr; }
        Leaf* create() override;
        void destroy(Leaf* leaf) override;
        void reset(Leaf* leaf) override;
        void copy(Leaf* dst, Leaf* src) override;
        // Menu leaves after all others, by key; the others by the top of
        // their rectangle.
        int compare(Leaf* a, Leaf* b) override;
    };

    // The one factory every leaf list uses.
    static Factory& factory();

    LeafList();

    void clear() override;
    // A recycled or new leaf at the front, made a copy of leaf.
    Leaf* add(const Leaf& leaf);
    // Menu leaves added since the last clear().
    int menuCount() const { return mMenuCount; }

    // The first leaf from the front with this index; null for a negative
    // index or one that no leaf carries. Through the index when it is
    // built, else by walking the list.
    const Leaf* leafOf(int index) const;
    // That leaf's branch, or null.
    const domain::Branch* branchOf(int index) const;
    // Builds the index that leafOf, branchOf and the ordinals answer from,
    // once the list holds a load's leaves: the views ask per paint, per
    // selection change and per pattern step, and a walk per question is
    // linear in the keys. add() and clear() drop it; the list's other edits
    // are not used on leaves.
    void indexBranches();
    bool isIndexed() const { return mIndexed; }
    // Changes whenever the index is built or dropped, so that what was
    // worked out from its ordinals can tell it is out of date.
    quint64 indexGeneration() const { return mIndexGeneration; }

    // The leaves leafOf answers with, numbered 0 .. indexedCount() - 1 from
    // the front: one per index that some leaf carries. Empty without an index.
    int indexedCount() const { return static_cast<int>(mIndexedLeaves.size()); }
    const Leaf* indexedLeaf(int ordinal) const { return mIndexedLeaves[static_cast<size_t>(ordinal)]; }
    // The ordinal of leafOf(index); -1 when that is null or no index is built.
    int ordinalOf(int index) const
    {
        if (!mIndexed || index < 0)
            return -1;
        if (index < static_cast<int>(mOrdinals.size()))
            return mOrdinals[static_cast<size_t>(index)];
        return mSparseOrdinals.value(index, -1);
    }

    // Largest branch rank() and leaf mWeight over the leaves that have a
    // branch; 0 when there are none.
    int maxRank() const;
    int maxWeight() const;

    // Debug listing: "LeafList size=" n, then one message per leaf.
    void dump() const;

private:
    void dropIndex();

    int mMenuCount = 0;
    bool mIndexed = false;
    quint64 mIndexGeneration = 0;
    std::vector<int> mOrdinals; // by index below its size, -1 for none
    QHash<int, int> mSparseOrdinals; // the indices past it, in a list far sparser than its nest
    std::vector<const Leaf*> mIndexedLeaves; // by ordinal
};

} // namespace ui
