#pragma once

#include "domain/branch.h"

#include <memory>
#include <vector>

namespace domain {

// The model of a loaded log: one branch per key, addressed by slot index.
class Nest
{
public:
    Nest();
    ~Nest();
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    // Exchanges the whole contents, slots kept for reuse included.
    void swap(Nest& other) noexcept;

    int count() const { return mCount; }
    // Null when index is out of range.
    const Branch* branch(int index) const;
    Branch* branch(int index);
    // Grows or shrinks the slots; slots brought into use come back reset.
    // Storage grows geometrically, and branches left behind by a shrink are
    // kept for reuse. False when memory ran out; the count is then unchanged.
    bool resize(int count);
    bool setBranch(int index, const Branch& source);
    bool mergeBranch(int index, const Branch& source);
    // As mergeBranch, but an empty slot takes source's contents by swap and
    // source comes back empty: nothing is copied.
    bool takeBranch(int index, Branch& source);
    // A copy of other; false when not everything could be copied.
    bool assign(const Nest& other);
    // No slots; the branch objects stay for reuse.
    void clear();
    // Gives back the branches kept for reuse and the slack of the ones in
    // use, so that a small load after a big one holds only what it needs.
    void trim();
    void dump() const;

private:
    std::vector<std::unique_ptr<Branch>> mSlots;
    int mCount = 0;
};

} // namespace domain
