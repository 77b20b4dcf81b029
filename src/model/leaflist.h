#pragma once

#include "collections/managedlist.h"
#include "model/leaf.h"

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

    // Branch of the first leaf from the front with this index; null for a
    // negative index or one that no leaf carries. Through the index when it
    // is built, else by walking the list.
    const domain::Branch* branchOf(int index) const;
    // Builds the index branchOf answers from, once the list holds a load's
    // leaves: the views ask per paint and per selection change, and a walk
    // per question is linear in the keys. add() and clear() drop it; the
    // list's other edits are not used on leaves.
    void indexBranches();
    // Largest rank() / weight() over the leaves' branches; 0 when empty.
    int maxRank() const;
    int maxWeight() const;

    // Debug listing: "LeafList size=" n, then one message per leaf.
    void dump() const;

private:
    int mMenuCount = 0;
    bool mIndexed = false;
    std::vector<const Leaf*> mByIndex; // first leaf from the front, by index
};

} // namespace ui
