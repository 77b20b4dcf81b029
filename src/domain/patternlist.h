#pragma once

#include "collections/managedlist.h"
#include "domain/pattern.h"

namespace domain {

// The patterns of one branch, in the order in which each was first added.
class PatternList : public ManagedList<Pattern*>
{
public:
    class Factory : public ManagedFactory<Pattern*>
    {
    public:
        Factory()
            : ManagedFactory<Pattern*>(false)
        {
        }
        Pattern* nullValue() override { return nullptr; }
        Pattern* create() override;
        void destroy(Pattern* item) override;
        void reset(Pattern* item) override;
        void copy(Pattern* dst, Pattern* src) override;
    };

    // The one factory shared by every pattern list.
    static Factory& factory();

    PatternList();

    // Counts `found` against an equal pattern, or appends a copy of it.
    // False only when appending failed.
    bool collect(const Pattern& found);
    void merge(const PatternList& other);
    void assign(const PatternList& other);
};

} // namespace domain
