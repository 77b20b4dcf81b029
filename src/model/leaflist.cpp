#include "model/leaflist.h"

#include "domain/branch.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace ui {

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

void LeafList::clear()
{
    ManagedList<Leaf*>::clear();
    mMenuCount = 0;
    dropIndex();
}

Leaf* LeafList::add(const Leaf& leaf)
{
    dropIndex();
    Leaf* added = ManagedList<Leaf*>::add();
    *added = leaf;
    if (leaf.isMenu())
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
    int count = 0;
    int top = -1;
    for (Node* node = firstNode(); node; node = node->next) {
        ++count;
        top = std::max(top, node->item->mIndex);
    }
    // Leaf indices are positions in the nest, so the table is as long as the
    // nest; the indices of a list far sparser than that go to the hash
    // rather than into a mostly empty table.
    const int dense = static_cast<int>(std::min<long long>(top + 1LL, 4LL * count + 64));
    try {
        mOrdinals.assign(static_cast<size_t>(std::max(dense, 0)), -1);
        for (Node* node = firstNode(); node; node = node->next) {
            const int index = node->item->mIndex;
            if (index < 0)
                continue;
            const int ordinal = static_cast<int>(mIndexedLeaves.size());
            if (index < dense) {
                int& entry = mOrdinals[static_cast<size_t>(index)];
                if (entry >= 0)
                    continue; // only the first leaf from the front counts
                mIndexedLeaves.push_back(node->item);
                entry = ordinal;
            } else if (!mSparseOrdinals.contains(index)) {
                mIndexedLeaves.push_back(node->item);
                mSparseOrdinals.insert(index, ordinal);
            }
        }
    } catch (const std::exception&) {
        dropIndex(); // out of memory: the walk still answers
        return;
    }
    mIndexed = true;
}

int LeafList::maxRank() const
{
    int result = 0;
    for (Node* node = firstNode(); node; node = node->next) {
        if (node->item->mBranch)
            result = std::max(result, node->item->mBranch->rank());
    }
    return result;
}

int LeafList::maxWeight() const
{
    int result = 0;
    for (Node* node = firstNode(); node; node = node->next) {
        if (node->item->mBranch)
            result = std::max(result, node->item->mWeight);
    }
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
