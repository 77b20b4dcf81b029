/*
 * Keeps the branches of a log in chunks of 1024 slots, reached through a table of atomic chunk
 * pointers. Resizing sizes the table and resets the slots that enter or leave use; a chunk is made
 * only when one of its slots is first filled, so lookups allow for a missing chunk or an empty
 * slot. Adopting and taking move branch pointers between slots and nests, while setting, merging
 * and assigning work on contents. A chunk counts its branches, so the one that loses its last
 * becomes a spare or is deleted.
 */
#include "domain/nest.h"

#include <QDebug>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <new>

namespace domain {

Nest::Nest() = default;

Nest::~Nest()
{
    // The table holds raw pointers, so its chunks need deleting by hand; the spares are owned by
    // their vector.
    freeChunks();
}

void Nest::freeChunks()
{
    for (size_t i = 0; i < mChunkCount; ++i)
        delete mChunks[i].exchange(nullptr, std::memory_order_relaxed);
}

void Nest::swap(Nest& other) noexcept
{
    // Only the table changes hands, so pointers to branches stay valid but now belong to the other
    // nest. The mutex stays with its own nest.
    mChunks.swap(other.mChunks);
    std::swap(mChunkCount, other.mChunkCount);
    mSpare.swap(other.mSpare);
    std::swap(mCount, other.mCount);
}

void Nest::cover(int count)
{
    // Rounds up to whole chunks: 1024 slots need 1, 1025 need 2.
    const size_t needed = (static_cast<size_t>(count) + ChunkSlots - 1) >> ChunkBits;
    if (needed <= mChunkCount)
        return;
    // The table is a pointer for every thousand slots: growing it by half
    // again keeps resizes rare without holding much unused.
    const size_t size = std::max(needed, mChunkCount + mChunkCount / 2);
    auto grown = std::make_unique<std::atomic<Chunk*>[]>(size);
    for (size_t i = 0; i < mChunkCount; ++i)
        grown[i].store(mChunks[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (size_t i = mChunkCount; i < size; ++i)
        grown[i].store(nullptr, std::memory_order_relaxed);
    // Replaced only once the new table is filled, so a failed allocation leaves the old one in
    // force. The chunks themselves don't move.
    mChunks = std::move(grown);
    mChunkCount = size;
}

std::unique_ptr<Branch>* Nest::slotAt(int index) const
{
    Chunk* chunk = chunkOf(index);
    return chunk ? &chunk->mSlots[index & (ChunkSlots - 1)] : nullptr;
}

// The index must be below the count, as the table is not checked here. May throw bad_alloc, with
// the table entry still null.
std::unique_ptr<Branch>& Nest::slotMade(int index)
{
    std::atomic<Chunk*>& entry = mChunks[static_cast<size_t>(index) >> ChunkBits];
    Chunk* chunk = entry.load(std::memory_order_acquire);
    if (!chunk) {
        std::lock_guard lock(mMaking);
        // Looked up again under the lock, since another thread may have made the chunk in the
        // meantime; a second one would replace it and lose its branches.
        chunk = entry.load(std::memory_order_acquire);
        if (!chunk) {
            if (mSpare.empty()) {
                chunk = new Chunk;
            } else {
                chunk = mSpare.back().release();
                mSpare.pop_back();
            }
            // The release pairs with the acquire loads, so a thread that sees the pointer also
            // sees the chunk's slots built.
            entry.store(chunk, std::memory_order_release);
        }
    }
    return chunk->mSlots[index & (ChunkSlots - 1)];
}

// The chunk must exist already, so callers go through slotMade first. The caller's pointer comes
// back null.
void Nest::put(int index, std::unique_ptr<Branch>& branch)
{
    Chunk* chunk = chunkOf(index);
    chunk->mSlots[index & (ChunkSlots - 1)] = std::move(branch);
    chunk->mBranches.fetch_add(1, std::memory_order_relaxed);
}

void Nest::lost(int index)
{
    std::atomic<Chunk*>& entry = mChunks[static_cast<size_t>(index) >> ChunkBits];
    Chunk* chunk = entry.load(std::memory_order_acquire);
    // fetch_sub gives the count before the subtraction: 1 means the last branch has just left,
    // anything above means others remain.
    if (chunk->mBranches.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // Every slot of it is empty: it can be used again as it is.
    std::lock_guard lock(mMaking);
    entry.store(nullptr, std::memory_order_release);
    if (mSpare.size() < SpareChunks) {
        try {
            // If the vector cannot grow, the chunk has no owner yet, and control falls through to
            // the delete below.
            mSpare.emplace_back(chunk);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    delete chunk;
}

const Branch* Nest::branch(int index) const
{
    if (index < 0 || index >= mCount)
        return nullptr;
    const std::unique_ptr<Branch>* slot = slotAt(index);
    return slot ? slot->get() : nullptr;
}

Branch* Nest::branch(int index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    const std::unique_ptr<Branch>* slot = slotAt(index);
    return slot ? slot->get() : nullptr;
}

bool Nest::resize(int count)
{
    const int before = mCount;
    if (!resizeEmpty(count))
        return false;
    for (int i = before; i < count; ++i) {
        if (!ensureBranch(i)) {
            // Branches made before the failure stay in their slots beyond the count, where a later
            // resize finds them.
            mCount = before;
            return false;
        }
    }
    return true;
}

bool Nest::resizeEmpty(int count)
{
    if (count < 0)
        return false;
    try {
        cover(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reset on the way out as well, so that slots kept for reuse hold no
    // steps of a log that is gone; chunks never made hold no branch.
    const int to = std::max(mCount, count);
    for (int i = std::min(mCount, count); i < to;) {
        // Steps chunk by chunk, so a missing chunk is skipped in one go. Shrinking from 3000 to
        // 1000 visits 1000 to 1023, 1024 to 2047 and 2048 to 2999.
        const int chunkEnd = std::min(to, ((i >> ChunkBits) + 1) << ChunkBits);
        if (Chunk* chunk = chunkOf(i)) {
            for (; i < chunkEnd; ++i) {
                if (Branch* b = chunk->mSlots[i & (ChunkSlots - 1)].get())
                    b->reset();
            }
        }
        i = chunkEnd;
    }
    mCount = count;
    return true;
}

Branch* Nest::ensureBranch(int index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    try {
        std::unique_ptr<Branch>& slot = slotMade(index);
        if (!slot) {
            auto made = std::make_unique<Branch>();
            put(index, made);
        }
        return slot.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Branch* Nest::ensureBranch(int index, std::unique_ptr<Branch>& spare)
{
    if (spare && index >= 0 && index < mCount) {
        try {
            // A slot that already has a branch leaves spare with the caller; the call below then
            // just returns the slot's own.
            if (!slotMade(index))
                put(index, spare);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return ensureBranch(index);
}

bool Nest::makeBranches()
{
    for (int i = 0; i < mCount; ++i) {
        if (!ensureBranch(i))
            return false;
    }
    return true;
}

std::unique_ptr<Branch> Nest::takeSlot(int index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    std::unique_ptr<Branch>* slot = slotAt(index);
    if (!slot || !*slot)
        return nullptr;
    std::unique_ptr<Branch> taken = std::move(*slot);
    // This may let go of the whole chunk, so the slot pointer must not be used afterwards.
    lost(index);
    return taken;
}

bool Nest::adoptBranch(int index, std::unique_ptr<Branch>& source, const std::atomic<bool>* cancel)
{
    if (!source || index < 0 || index >= mCount)
        return false;
    std::unique_ptr<Branch>* slot = slotAt(index);
    if (slot && *slot && (*slot)->hasKey())
        return (*slot)->merge(*source, cancel);
    if (slot && *slot) {
        // One branch replaces another, so the chunk's count stays as it is; the keyless one ends
        // up in source and is destroyed.
        slot->swap(source);
        source.reset();
        return true;
    }
    try {
        slotMade(index);
    } catch (const std::bad_alloc&) {
        return false;
    }
    put(index, source);
    return true;
}

bool Nest::setBranch(int index, const Branch& source)
{
    if (index < 0)
        return false;
    if (index >= count() && !resize(index + 1))
        return false;
    return branch(index)->assign(source);
}

bool Nest::mergeBranch(int index, const Branch& source)
{
    Branch* slot = branch(index);
    if (slot && slot->hasKey())
        return slot->merge(source);
    return setBranch(index, source);
}

bool Nest::adoptBranch(int index, Nest& from)
{
    if (index < 0 || index >= mCount || index >= from.mCount)
        return false;
    std::unique_ptr<Branch>* source = from.slotAt(index);
    if (!source || !*source)
        return false;
    std::unique_ptr<Branch>* slot = slotAt(index);
    if (slot && *slot && (*slot)->hasKey()) {
        const bool ok = (*slot)->merge(**source);
        (*source)->reset();
        return ok;
    }
    std::unique_ptr<Branch> taken = from.takeSlot(index);
    return adoptBranch(index, taken);
}

bool Nest::assign(const Nest& other)
{
    // Emptying first would reset the very slots about to be copied.
    if (&other == this)
        return true;
    // Going through 0 makes the second resize run over every slot, so each one holds a reset
    // branch to copy into.
    if (!resize(0) || !resize(other.count()))
        return false;
    // other may hold slots without a branch while it is being filled.
    bool ok = true;
    for (int i = 0; i < other.count(); ++i) {
        const Branch* source = other.branch(i);
        if (source && !branch(i)->assign(*source))
            ok = false;
    }
    return ok;
}

void Nest::clear()
{
    // Shrinking to 0 needs no table growth, so there is no allocation to fail.
    resize(0);
}

bool Nest::countStepPairs(const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    for (int i = 0; i < mCount; ++i) {
        if (cancelled())
            return false;
        Branch* b = branch(i);
        try {
            if (b)
                b->mPatterns.countStepPairs(mCount, cancel);
        } catch (const std::bad_alloc&) {
            // A list without its pairs is walked by whoever needs them.
        }
    }
    // Asked once more because the last branch's count may itself have been cut short.
    return !cancelled();
}

void Nest::trim()
{
    const size_t kept = (static_cast<size_t>(mCount) + ChunkSlots - 1) >> ChunkBits;
    for (size_t c = 0; c < mChunkCount; ++c) {
        Chunk* chunk = mChunks[c].load(std::memory_order_relaxed);
        if (!chunk)
            continue;
        const int first = static_cast<int>(c << ChunkBits);
        // With 1500 slots in use, the second chunk starts at 1024 and is emptied from its slot 476
        // on; chunks past the kept ones are emptied from slot 0.
        for (int k = std::max(0, mCount - first); k < ChunkSlots; ++k) {
            if (chunk->mSlots[k]) {
                chunk->mSlots[k].reset();
                chunk->mBranches.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        if (c >= kept || chunk->mBranches.load(std::memory_order_relaxed) == 0) {
            delete chunk;
            mChunks[c].store(nullptr, std::memory_order_relaxed);
        }
    }
    mSpare.clear();
    if (kept < mChunkCount) {
        try {
            auto fitted = std::make_unique<std::atomic<Chunk*>[]>(kept);
            for (size_t c = 0; c < kept; ++c)
                fitted[c].store(mChunks[c].load(std::memory_order_relaxed), std::memory_order_relaxed);
            // The entries dropped are all null by now. If the smaller table cannot be allocated,
            // the larger one simply stays.
            mChunks = std::move(fitted);
            mChunkCount = kept;
        } catch (const std::bad_alloc&) {
        }
    }
}

qint64 Nest::heldSlots() const
{
    qint64 chunks = static_cast<qint64>(mSpare.size());
    for (size_t c = 0; c < mChunkCount; ++c) {
        if (mChunks[c].load(std::memory_order_relaxed))
            ++chunks;
    }
    return chunks * ChunkSlots;
}

void Nest::dump() const
{
    // Built in strings so that every item keeps its trailing space.
    QString message;
    {
        QDebug debug(&message);
        debug << "Nest size=" << count();
    }
    qt_message_output(QtDebugMsg, QMessageLogContext(), message);
    for (int i = 0; i < count(); ++i) {
        QString slot;
        {
            QDebug debug(&slot);
            debug << "\t" << i;
            if (const Branch* b = branch(i))
                b->dump(debug);
        }
        qt_message_output(QtDebugMsg, QMessageLogContext(), slot);
    }
}

} // namespace domain
