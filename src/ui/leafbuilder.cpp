#include "ui/leafbuilder.h"

#include "domain/nest.h"

#include <exception>

namespace ui {

void LeafBuilder::build(const domain::Nest& nest)
{
    mLeaves->clear();
    Leaf scratch;
    try {
        for (int index = 0;; ++index) {
            const domain::Branch* branch = nest.branch(index);
            if (!branch)
                break;
            scratch.setBranch(branch);
            scratch.mIndex = index;
            mLeaves->add(scratch);
        }
    } catch (const std::exception&) {
        // Out of memory: keep the leaves made so far.
    }
}

} // namespace ui
