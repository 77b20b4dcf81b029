#include "model/leaflist.h"

#include "domain/branch.h"

#include <QDebug>
#include <algorithm>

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
}

Leaf* LeafList::add(const Leaf& leaf)
{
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
    for (Node* node = firstNode(); node; node = node->next) {
        if (node->item->mIndex == index)
            return node->item->mBranch;
    }
    return nullptr;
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
