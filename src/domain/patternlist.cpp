#include "domain/patternlist.h"

#include <exception>

namespace domain {

Pattern* PatternList::Factory::create()
{
    return new Pattern;
}

void PatternList::Factory::destroy(Pattern* item)
{
    delete item;
}

void PatternList::Factory::reset(Pattern* item)
{
    if (item)
        item->reset();
}

void PatternList::Factory::copy(Pattern* dst, Pattern* src)
{
    if (dst && src)
        dst->assign(*src);
}

PatternList::Factory& PatternList::factory()
{
    static Factory instance;
    return instance;
}

PatternList::PatternList()
    : ManagedList<Pattern*>(factory())
{
}

bool PatternList::collect(const Pattern& found)
{
    for (Node* node = mHead; node; node = node->next) {
        if (node->item->sameSteps(found)) {
            node->item->merge(found);
            return true;
        }
    }
    try {
        append()->assign(found);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void PatternList::merge(const PatternList& other)
{
    for (Node* node = other.mHead; node; node = node->next)
        collect(*node->item);
}

void PatternList::assign(const PatternList& other)
{
    if (&other == this)
        return;
    clear();
    for (Node* node = other.mHead; node; node = node->next) {
        try {
            append()->assign(*node->item);
        } catch (const std::exception&) {
        }
    }
}

} // namespace domain
