#pragma once

#include "collections/managedlist.h"
#include "domain/workpool.h"
#include "model/leaf.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace domain {
class Branch;
class Nest;
} // namespace domain

namespace ui {

// The leaves of the nest on show, the last added at the front. Iterate with
// firstNode() and Node::next (node->item is the leaf), or forEachLeaf.
//
// The list keeps its leaves and their nodes side by side in a few blocks of
// its own rather than one allocation each: a nest of a million keys gets its
// leaves in one block sized for it. A block lives as long as the list, so a
// pointer to a leaf stays valid for the list's life; clear() parks every
// leaf for the adds that follow, which reuse them from the first added on.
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
    ~LeafList() override;

    void clear() override;
    // Room for count leaves in all, in one block for those beyond what the
    // list holds already; std::bad_alloc when it cannot be had.
    void reserve(int count);
    // A recycled or new leaf at the front, made a copy of leaf.
    Leaf* add(const Leaf& leaf);
    // The same for the leaf of branch (not null) at index in its nest.
    Leaf* addBranch(const domain::Branch* branch, int index);
    // On a list just cleared, the leaves of nest's branches by index up to
    // the first empty slot, each one that has a key or a gesture, as
    // addBranch would add them one by one; made on the pool's threads,
    // each writing (and so faulting in) its own part of the blocks. False,
    // adding nothing, where the blocks cannot hold them all.
    bool addBranchesOf(const domain::Nest& nest);
    // Leaves added since the last clear(), without walking them.
    int count() const { return mUsed; }

    // Calls visit with every leaf from the front, as the chain gives them,
    // read from the blocks rather than by following the chain: over a
    // million leaves one node's load need not wait for the one before.
    template <typename Visit> void forEachLeaf(Visit&& visit)
    {
        for (size_t b = usedBlocks(); b-- > 0;) {
            Slot* held = mBlocks[b].mSlots;
            for (int k = usedIn(b); k-- > 0;)
                visit(held[k].mLeaf);
        }
    }
    template <typename Visit> void forEachLeaf(Visit&& visit) const
    {
        for (size_t b = usedBlocks(); b-- > 0;) {
            const Slot* held = mBlocks[b].mSlots;
            for (int k = usedIn(b); k-- > 0;)
                visit(static_cast<const Leaf&>(held[k].mLeaf));
        }
    }
    // The walk of forEachLeaf cut into parts of partSize leaves (the last
    // may hold fewer), visit(part, leaf) called for each on the pool's
    // threads: part p holds the leaves that come before part p + 1's, each
    // part visited in the walk's order. Returns the number of parts.
    template <typename Visit> int forEachLeafInParts(int partSize, const Visit& visit) const
    {
        const int parts = partSize > 0 ? (mUsed + partSize - 1) / partSize : 0;
        domain::parallelFor(parts, domain::processorCount(), [&](int part) {
            // The walk's position q is the slot taken mUsed - 1 - q-th.
            int slot = mUsed - 1 - part * partSize;
            int left = std::min(partSize, mUsed - part * partSize);
            size_t b = 0;
            while (slot >= usedIn(b)) {
                slot -= mBlocks[b].mSize;
                ++b;
            }
            for (;;) {
                const Slot* held = mBlocks[b].mSlots;
                for (; slot >= 0 && left > 0; --slot, --left)
                    visit(part, static_cast<const Leaf&>(held[slot].mLeaf));
                if (left == 0 || b == 0)
                    return;
                --b;
                slot = mBlocks[b].mSize - 1;
            }
        });
        return parts;
    }
    // The parts of the walks that go over every leaf on several threads.
    static constexpr int WalkPart = 32768;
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
    // The list's own storage stands behind every node: the chains' edits
    // that would move a node to another list or free it alone are closed.
    using ManagedList<Leaf*>::add;
    using ManagedList<Leaf*>::append;
    using ManagedList<Leaf*>::removeFirst;
    using ManagedList<Leaf*>::takeAll;
    using ManagedList<Leaf*>::moveFirstTo;
    using ManagedList<Leaf*>::recycleInto;

    struct Slot
    {
        Node mNode;
        Leaf mLeaf;
    };
    struct Block
    {
        Slot* mSlots = nullptr; // raw storage for mSize slots
        int mSize = 0;
        int mMade = 0; // slots constructed, from the first on
    };

    // The blocks that hold leaves, and the leaves in block b of them: the
    // slots are taken in order, block after block.
    size_t usedBlocks() const { return mBlocks.empty() ? 0 : std::min(mBlock + 1, mBlocks.size()); }
    int usedIn(size_t b) const { return b == mBlock ? mInBlock : mBlocks[b].mSize; }
    void dropIndex();
    // After addBranchesOf: the list ends at position used, its blocks
    // starting at starts, with made slots constructed before it began.
    void endAfter(int used, const std::vector<int>& starts, const std::vector<int>& made);
    void addBlock(int size);
    // The next slot at the front of the chain, its leaf as it was left.
    Leaf* takeSlot();

    std::vector<Block> mBlocks;
    size_t mBlock = 0; // where the next slot is taken
    int mInBlock = 0;
    int mUsed = 0;
    int mCapacity = 0;

    int mMenuCount = 0;
    bool mIndexed = false;
    quint64 mIndexGeneration = 0;
    std::vector<int> mOrdinals; // by index below its size, -1 for none
    QHash<int, int> mSparseOrdinals; // the indices past it, in a list far sparser than its nest
    std::vector<const Leaf*> mIndexedLeaves; // by ordinal
};

} // namespace ui
