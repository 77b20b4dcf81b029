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
    mIndexed = false;
    mByIndex.clear();
}

Leaf* LeafList::add(const Leaf& leaf)
{
    mIndexed = false;
    Leaf* added = ManagedList<Leaf*>::add();
    *added = leaf;
    if (leaf.isMenu())
        ++mMenuCount;
    return added;
}

const domain::Branch* LeafList::branchOf(int index) const
{
    if (index < 0)
        return nullptr;
    if (mIndexed) {
        if (index >= static_cast<int>(mByIndex.size()))
            return nullptr;
        const Leaf* leaf = mByIndex[static_cast<size_t>(index)];
        return leaf ? leaf->mBranch : nullptr;
    }
    for (Node* node = firstNode(); node; node = node->next) {
        if (node->item->mIndex == index)
            return node->item->mBranch;
    }
    return nullptr;
}

void LeafList::indexBranches()
{
    mIndexed = false;
    mByIndex.clear();
    int top = -1;
    for (Node* node = firstNode(); node; node = node->next)
        top = std::max(top, node->item->mIndex);
    // Leaf indices are positions in the nest, so the table is as long as the
    // nest; a list far sparser than that keeps the walk rather than the memory.
    if (top >= 4 * count() + 64)
        return;
    try {
        mByIndex.assign(static_cast<size_t>(top + 1), nullptr);
    } catch (const std::exception&) {
        mByIndex.clear(); // out of memory: the walk still answers
        return;
    }
    for (Node* node = firstNode(); node; node = node->next) {
        const int index = node->item->mIndex;
        if (index >= 0 && !mByIndex[static_cast<size_t>(index)])
            mByIndex[static_cast<size_t>(index)] = node->item;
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
            result = std::max(result, node->item->mBranch->weight());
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
