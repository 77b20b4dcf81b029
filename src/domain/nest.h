#pragma once

#include "collections/recyclearray.h"
#include "domain/branch.h"

namespace domain {

// The model of a loaded log: one branch per key, addressed by slot index.
class Nest
{
public:
    class Factory : public ManagedFactory<Branch*>
    {
    public:
        Factory()
            : ManagedFactory<Branch*>(false)
        {
        }
        Branch* nullValue() override { return nullptr; }
        Branch* create() override;
        void destroy(Branch* item) override;
        void reset(Branch* item) override;
        void copy(Branch* dst, Branch* src) override;
    };

    // The one factory shared by every nest.
    static Factory& factory();

    Nest();
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

    int count() const;
    // Null when index is out of range or the slot could not be made.
    const Branch* branch(int index) const;
    Branch* branch(int index);
    // Grows or shrinks the slots; slots brought into use come back reset.
    bool resize(int count);
    bool setBranch(int index, const Branch& source);
    bool mergeBranch(int index, const Branch& source);
    bool assign(const Nest& other);
    // No slots; the branch objects stay for reuse.
    void clear();
    void dump() const;

    ManagedArray<Branch*> mBranches;
};

} // namespace domain
