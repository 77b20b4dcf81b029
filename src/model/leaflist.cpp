#include "model/leaflist.h"

#include "domain/branch.h"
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

// A fresh block's pages are zeroed by the kernel where they are first
// written, a leaf at a time on the building thread: for a million leaves
// that zeroing outweighs the building itself. Its parts are touched first on
// the pool's threads, each faulting its own pages in.
void faultIn(void* data, size_t bytes)
{
    constexpr size_t Page = 4096;
    constexpr size_t Part = 4 * 1024 * 1024;
    if (bytes < 2 * Part)
        return;
    auto* bytesAt = static_cast<volatile char*>(data);
    const int parts = static_cast<int>((bytes + Part - 1) / Part);
    domain::parallelFor(parts, domain::processorCount(), [bytesAt, bytes](int part) {
        const size_t end = std::min(bytes, (static_cast<size_t>(part) + 1) * Part);
        for (size_t at = static_cast<size_t>(part) * Part; at < end; at += Page)
            bytesAt[at] = 0; // raw storage, constructed over later
    });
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
    for (Block& block : mBlocks) {
        for (int i = 0; i < block.mMade; ++i)
            block.mSlots[i].~Slot();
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
    faultIn(block.mSlots, sizeof(Slot) * static_cast<size_t>(size));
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
    int top = -1;
    forEachLeaf([&top](const Leaf& leaf) { top = std::max(top, leaf.mIndex); });
    // Leaf indices are positions in the nest, so the table is as long as the
    // nest; the indices of a list far sparser than that go to the hash
    // rather than into a mostly empty table.
    const int dense = static_cast<int>(std::min<long long>(top + 1LL, 4LL * count + 64));
    try {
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
    int result = 0;
    forEachLeaf([&result](const Leaf& leaf) {
        if (leaf.mBranch)
            result = std::max(result, leaf.mWeight);
    });
    return result;
}

void LeafList::dump() const
{
    qDebug() << "LeafList size=" << count();
    int position = 0;
    for (Node* node = firstNode(); node; node = node->next)
        qDebug() << "\t" << position++ << " " << *node->item;
}

} // namespace ui
