#pragma once

#include "model/leaflist.h"

namespace domain {
class Nest;
}

namespace ui {

// Rebuilds a leaf list from a nest: one leaf per branch, the last branch at
// the front.
class LeafBuilder
{
public:
    explicit LeafBuilder(LeafList* leaves)
        : mLeaves(leaves)
    {
    }

    // A leaf that cannot be made ends the build; the leaves so far stay.
    void build(const domain::Nest& nest);

private:
    LeafList* mLeaves; // not owned
};

} // namespace ui
