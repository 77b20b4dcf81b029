#include "model/leaflist.h"

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"
#include "domain/workpool.h"

#include <QDebug>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace ui {

namespace {

// On whole cache lines: a walk that reads a leaf's first fields reads one
// line a leaf.
constexpr std::align_val_t SlotAlignment{64};

// The leaves of a nest are counted and written in parts of this many
// branches, each on a thread of its own.
constexpr int BranchPart = 16384;

// A slot that a cut-off recording left empty is no key.
bool keptAsLeaf(const domain::Branch* branch)
{
    return branch->hasKey() || branch->mGesture != domain::GestureNone;
}

struct PartCount
{
    int mEnd = 0; // the part's first empty slot, or its end
    int mKept = 0; // before mEnd
    int mMenus = 0;
    int mFirst = 0; // the position of its first leaf
};

std::vector<PartCount> countParts(const domain::Nest& nest)
{
    const int parts = (nest.count() + BranchPart - 1) / BranchPart;
    std::vector<PartCount> counted(static_cast<size_t>(parts));
    domain::parallelFor(parts, domain::processorCount(), [&](int part) {
        PartCount& c = counted[static_cast<size_t>(part)];
        const int end = std::min(nest.count(), (part + 1) * BranchPart);
        int index = part * BranchPart;
        for (; index < end; ++index) {
            const domain::Branch* branch = nest.branch(index);
            if (!branch)
                break;
            if (keptAsLeaf(branch)) {
                ++c.mKept;
                if (branch->mGesture == domain::GestureMenu)
                    ++c.mMenus;
            }
        }
        c.mEnd = index;
    });
    return counted;
}

// Each part's first position, up to the part where an empty slot ends the
// nest; the number of parts that hold leaves.
int placeParts(std::vector<PartCount>& counted, int nestCount, int* used, int* menus)
{
    int parts = 0;
    while (parts < static_cast<int>(counted.size())) {
        PartCount& c = counted[static_cast<size_t>(parts++)];
        c.mFirst = *used;
        *used += c.mKept;
        *menus += c.mMenus;
        if (c.mEnd < std::min(nestCount, parts * BranchPart))
            break;
    }
    return parts;
}

// The block that holds a position, given where each block starts.
size_t blockOf(const std::vector<int>& starts, int position)
{
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1);
}

// A block for a million leaves costs more in page faults than in filling
// it; huge pages cut their number by 512.
void adviseHugePages(void* data, size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t Huge = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(Huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace

Leaf* LeafList::Factory::create()
{
    return new Leaf; // std::bad_alloc is the std::exception callers catch
}

void LeafList::Factory::destroy(Leaf* leaf)
{
    delete leaf;
}

void LeafList::Factory::reset(Leaf* leaf)
{
    if (!leaf)
        return;
    leaf->mBranch = nullptr;
    leaf->mWeight = 0;
}

void LeafList::Factory::copy(Leaf* dst, Leaf* src)
{
    if (dst && src)
        *dst = *src;
}

int LeafList::Factory::compare(Leaf* a, Leaf* b)
{
    if (!a || !b)
        return 0;
    const bool aMenu = a->isMenu();
    const bool bMenu = b->isMenu();
    if (aMenu != bMenu)
        return aMenu ? 1 : -1;
    if (aMenu) {
        const int order = QString::compare(a->mKey, b->mKey, Qt::CaseSensitive);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const qreal aTop = a->mRect.top();
    const qreal bTop = b->mRect.top();
    if (aTop < bTop)
        return -1;
    if (aTop > bTop)
        return 1;
    return 0;
}

LeafList::Factory& LeafList::factory()
{
    static Factory instance;
    return instance;
}

LeafList::LeafList()
    : ManagedList<Leaf*>(factory())
{
}

LeafList::~LeafList()
{
    // The chain's nodes are the blocks' own: the base must free none.
    mHead = nullptr;
    // A million keys' slots each let go of a key: on the pool's threads.
    for (Block& block : mBlocks) {
        const int made = block.mMade;
        Slot* held = block.mSlots;
        domain::parallelFor(
            (made + WalkPart - 1) / WalkPart, domain::processorCount(), [held, made](int part) {
                const int end = std::min(made, (part + 1) * WalkPart);
                for (int i = part * WalkPart; i < end; ++i)
                    held[i].~Slot();
            });
        ::operator delete(block.mSlots, SlotAlignment);
    }
}

void LeafList::clear()
{
    mHead = nullptr;
    mBlock = 0;
    mInBlock = 0;
    mUsed = 0;
    mMenuCount = 0;
    dropIndex();
}

void LeafList::addBlock(int size)
{
    Block block;
    block.mSlots
        = static_cast<Slot*>(::operator new(sizeof(Slot) * static_cast<size_t>(size), SlotAlignment));
    block.mSize = size;
    adviseHugePages(block.mSlots, sizeof(Slot) * static_cast<size_t>(size));
    try {
        mBlocks.push_back(block);
    } catch (...) {
        ::operator delete(block.mSlots, SlotAlignment);
        throw;
    }
    mCapacity += size;
}

void LeafList::reserve(int count)
{
    if (count > mCapacity)
        addBlock(count - mCapacity);
}

Leaf* LeafList::takeSlot()
{
    while (mBlock < mBlocks.size() && mInBlock == mBlocks[mBlock].mSize) {
        ++mBlock;
        mInBlock = 0;
    }
    if (mBlock == mBlocks.size()) {
        // Geometric growth for lists built without a reserve.
        addBlock(std::max(64, mCapacity));
        mInBlock = 0;
    }
    Block& block = mBlocks[mBlock];
    Slot* slot = block.mSlots + mInBlock;
    if (mInBlock == block.mMade) {
        new (slot) Slot;
        slot->mNode.item = &slot->mLeaf;
        ++block.mMade;
    }
    ++mInBlock;
    ++mUsed;
    slot->mNode.next = mHead;
    mHead = &slot->mNode;
    return &slot->mLeaf;
}

Leaf* LeafList::add(const Leaf& leaf)
{
    dropIndex();
    Leaf* added = takeSlot();
    *added = leaf;
    if (leaf.isMenu())
        ++mMenuCount;
    return added;
}

Leaf* LeafList::addBranch(const domain::Branch* branch, int index)
{
    dropIndex();
    Leaf* added = takeSlot();
    added->setBranch(branch);
    added->mIndex = index;
    if (added->isMenu())
        ++mMenuCount;
    return added;
}

bool LeafList::addBranchesOf(const domain::Nest& nest)
{
    if (mUsed != 0 || mBlocks.empty())
        return false;
    std::vector<PartCount> counted = countParts(nest);
    int used = 0;
    int menus = 0;
    const int usedParts = placeParts(counted, nest.count(), &used, &menus);
    if (used > mCapacity)
        return false;
    dropIndex();
    // Positions run block after block; where a block starts, and its
    // slots constructed before.
    std::vector<int> starts(mBlocks.size());
    std::vector<int> made(mBlocks.size());
    for (size_t b = 0, start = 0; b < mBlocks.size(); start += static_cast<size_t>(mBlocks[b++].mSize)) {
        starts[b] = static_cast<int>(start);
        made[b] = mBlocks[b].mMade;
    }
    domain::parallelFor(usedParts, domain::processorCount(), [&](int part) {
        const PartCount& c = counted[static_cast<size_t>(part)];
        if (c.mKept == 0)
            return;
        size_t b = blockOf(starts, c.mFirst);
        int at = c.mFirst - starts[b];
        Node* before = nullptr;
        if (c.mFirst > 0) {
            const size_t previous = blockOf(starts, c.mFirst - 1);
            before = &mBlocks[previous].mSlots[c.mFirst - 1 - starts[previous]].mNode;
        }
        for (int index = part * BranchPart; index < c.mEnd; ++index) {
            const domain::Branch* branch = nest.branch(index);
            if (!keptAsLeaf(branch))
                continue;
            if (at == mBlocks[b].mSize) {
                ++b;
                at = 0;
            }
            Slot* slot = mBlocks[b].mSlots + at;
            if (at >= made[b]) {
                new (slot) Slot;
                slot->mNode.item = &slot->mLeaf;
            }
            slot->mNode.next = before;
            slot->mLeaf.setBranch(branch);
            slot->mLeaf.mIndex = index;
            before = &slot->mNode;
            ++at;
        }
    });
    endAfter(used, starts, made);
    mMenuCount = menus;
    return true;
}

void LeafList::endAfter(int used, const std::vector<int>& starts, const std::vector<int>& made)
{
    mBlock = 0;
    mInBlock = 0;
    mHead = nullptr;
    if (used > 0) {
        mBlock = blockOf(starts, used - 1);
        mInBlock = used - starts[mBlock];
        mHead = &mBlocks[mBlock].mSlots[mInBlock - 1].mNode;
        for (size_t b = 0; b <= mBlock; ++b)
            mBlocks[b].mMade = std::max(made[b], b == mBlock ? mInBlock : mBlocks[b].mSize);
    }
    mUsed = used;
}

void LeafList::dropIndex()
{
    if (!mIndexed && mIndexedLeaves.empty())
        return;
    mIndexed = false;
    ++mIndexGeneration;
    mOrdinals.clear();
    mSparseOrdinals.clear();
    mIndexedLeaves.clear();
}

const Leaf* LeafList::leafOf(int index) const
{
    if (index < 0)
        return nullptr;
    if (mIndexed) {
        const int ordinal = ordinalOf(index);
        return ordinal < 0 ? nullptr : indexedLeaf(ordinal);
    }
    for (Node* node = firstNode(); node; node = node->next) {
        if (node->item->mIndex == index)
            return node->item;
    }
    return nullptr;
}

const domain::Branch* LeafList::branchOf(int index) const
{
    const Leaf* leaf = leafOf(index);
    return leaf ? leaf->mBranch : nullptr;
}

void LeafList::indexBranches()
{
    dropIndex();
    ++mIndexGeneration;
    const int count = mUsed;
    try {
        std::vector<int> tops(static_cast<size_t>(count / WalkPart + 1), -1);
        forEachLeafInParts(WalkPart, [&tops](int part, const Leaf& leaf) {
            tops[static_cast<size_t>(part)] = std::max(tops[static_cast<size_t>(part)], leaf.mIndex);
        });
        const int top = *std::max_element(tops.begin(), tops.end());
        // Leaf indices are positions in the nest, so the table is as long as
        // the nest; the indices of a list far sparser than that go to the
        // hash rather than into a mostly empty table.
        const int dense = static_cast<int>(std::min<long long>(top + 1LL, 4LL * count + 64));
        mOrdinals.assign(static_cast<size_t>(std::max(dense, 0)), -1);
        mIndexedLeaves.reserve(static_cast<size_t>(count));
        forEachLeaf([this, dense](const Leaf& leaf) {
            const int index = leaf.mIndex;
            if (index < 0)
                return;
            const int ordinal = static_cast<int>(mIndexedLeaves.size());
            if (index < dense) {
                int& entry = mOrdinals[static_cast<size_t>(index)];
                if (entry >= 0)
                    return; // only the first leaf from the front counts
                mIndexedLeaves.push_back(&leaf);
                entry = ordinal;
            } else if (!mSparseOrdinals.contains(index)) {
                mIndexedLeaves.push_back(&leaf);
                mSparseOrdinals.insert(index, ordinal);
            }
        });
    } catch (const std::exception&) {
        dropIndex(); // out of memory: the walk still answers
        return;
    }
    mIndexed = true;
}

int LeafList::maxRank() const
{
    int result = 0;
    forEachLeaf([&result](const Leaf& leaf) {
        if (leaf.mBranch)
            result = std::max(result, leaf.mBranch->rank());
    });
    return result;
}

int LeafList::maxWeight() const
{
    std::vector<int> largest(static_cast<size_t>(mUsed / WalkPart + 1), 0);
    forEachLeafInParts(WalkPart, [&largest](int part, const Leaf& leaf) {
        if (leaf.mBranch)
            largest[static_cast<size_t>(part)] = std::max(largest[static_cast<size_t>(part)], leaf.mWeight);
    });
    return *std::max_element(largest.begin(), largest.end());
}

void LeafList::dump() const
{
    qDebug() << "LeafList size=" << count();
    int position = 0;
    for (Node* node = firstNode(); node; node = node->next)
        qDebug() << "\t" << position++ << " " << *node->item;
}

} // namespace ui
