#pragma once

#include "domain/branch.h"

#include <atomic>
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

    // A slot may also hold no branch at all while a load fills the nest, so
    // that a branch is made only where one is needed and handed on rather
    // than copied; branch() gives null for such a slot. Grows to count
    // without making the new slots' branches.
    bool resizeEmpty(int count);
    // The branch of a slot below count(), made when the slot has none; null
    // when memory ran out.
    Branch* ensureBranch(int index);
    // The same, and a slot without a branch takes spare when there is one
    // (a branch kept for reuse, reset) instead of a new one.
    Branch* ensureBranch(int index, std::unique_ptr<Branch>& spare);
    // Makes the branch of every slot that has none. False when memory ran
    // out.
    bool makeBranches();
    // Takes the slot's branch out, leaving none.
    std::unique_ptr<Branch> takeSlot(int index);
    // As mergeBranch, but a slot without a key takes source itself, which
    // then comes back null: nothing is copied. A merge stops soon after
    // cancel turns true.
    bool adoptBranch(int index, std::unique_ptr<Branch>& source, const std::atomic<bool>* cancel = nullptr);
    // The same with from's branch at index, which comes back reset (kept)
    // after a merge and null after it was taken.
    bool adoptBranch(int index, Nest& from);
    bool setBranch(int index, const Branch& source);
    bool mergeBranch(int index, const Branch& source);
    // A copy of other; false when not everything could be copied.
    bool assign(const Nest& other);
    // No slots; the branch objects stay for reuse.
    void clear();
    // Counts every branch's step pairs (PatternList::countStepPairs); a
    // branch whose pairs did not fit in memory goes without, and so does
    // every branch after cancel turned true. False when cancel stopped it.
    bool countStepPairs(const std::atomic<bool>* cancel = nullptr);
    // Gives back the branches kept for reuse and the slack of the ones in
    // use, so that a small load after a big one holds only what it needs.
    void trim();
    void dump() const;

private:
    std::vector<std::unique_ptr<Branch>> mSlots;
    int mCount = 0;
};

} // namespace domain
