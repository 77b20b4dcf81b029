#pragma once

#include "domain/branch.h"

#include <atomic>
#include <memory>
#include <mutex>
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
    // Storage grows a chunk of slots at a time, and branches left behind by
    // a shrink are kept for reuse. False when memory ran out; the count is
    // then unchanged.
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
    // Slots the nest holds storage for (its chunks, spares included), in
    // use or not.
    qint64 heldSlots() const;
    void dump() const;

private:
    // The slots lie in chunks, made when a branch first goes into one and
    // let go when the last leaves, so that a stage indexed by key holds only
    // the chunks of the keys it stages, and a nest of millions of keys grows
    // without copying or doubling a slot array. Between two resizes threads
    // may put branches into distinct slots at once (the search pool's
    // lanes): the chunks' table is sized by the resize, a chunk is made
    // under a lock, and a chunk's count of branches is atomic.
    static constexpr int ChunkBits = 10;
    static constexpr int ChunkSlots = 1 << ChunkBits;
    struct Chunk
    {
        std::unique_ptr<Branch> mSlots[ChunkSlots];
        std::atomic<int> mBranches{0}; // slots holding a branch
    };
    // Chunks kept, every slot empty, for the next one needed.
    static constexpr size_t SpareChunks = 2;

    Chunk* chunkOf(int index) const
    {
        const size_t at = static_cast<size_t>(index) >> ChunkBits;
        return at < mChunkCount ? mChunks[at].load(std::memory_order_acquire) : nullptr;
    }
    std::unique_ptr<Branch>* slotAt(int index) const;
    // The slot of an index below count(), its chunk made when it has none.
    std::unique_ptr<Branch>& slotMade(int index);
    // The slot, which holds no branch, takes branch.
    void put(int index, std::unique_ptr<Branch>& branch);
    // After the slot at index lost its branch.
    void lost(int index);
    // The chunks' table covers count slots.
    void cover(int count);
    void freeChunks();

    std::unique_ptr<std::atomic<Chunk*>[]> mChunks;
    size_t mChunkCount = 0;
    std::vector<std::unique_ptr<Chunk>> mSpare;
    std::mutex mMaking;
    int mCount = 0;
};

} // namespace domain
