#include "model/leafbuilder.h"

#include "domain/branch.h"
#include "domain/gesture.h"
#include "domain/nest.h"

#include <exception>

namespace ui {

void LeafBuilder::build(const domain::Nest& nest)
{
    mLeaves->clear();
    try {
        mLeaves->reserve(nest.count());
    } catch (const std::exception&) {
        // No one block for them all: they come in smaller ones while they can.
    }
    try {
        if (mLeaves->addBranchesOf(nest))
            return;
        for (int index = 0;; ++index) {
            const domain::Branch* branch = nest.branch(index);
            if (!branch)
                break;
            // A slot that a cut-off recording left empty is no key.
            if (!branch->hasKey() && branch->mGesture == domain::GestureNone)
                continue;
            mLeaves->addBranch(branch, index);
        }
    } catch (const std::exception&) {
        // Out of memory: keep the leaves made so far.
    }
}

} // namespace ui
