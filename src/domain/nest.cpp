#include "domain/nest.h"

#include <QDebug>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <new>

namespace domain {

Nest::Nest() = default;

Nest::~Nest() = default;

void Nest::swap(Nest& other) noexcept
{
    mSlots.swap(other.mSlots);
    std::swap(mCount, other.mCount);
}

const Branch* Nest::branch(int index) const
{
    if (index < 0 || index >= mCount)
        return nullptr;
    return mSlots[static_cast<size_t>(index)].get();
}

Branch* Nest::branch(int index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    return mSlots[static_cast<size_t>(index)].get();
}

bool Nest::resize(int count)
{
    const int before = mCount;
    if (!resizeEmpty(count))
        return false;
    for (int i = before; i < count; ++i) {
        if (!ensureBranch(i)) {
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
        // std::vector grows its capacity geometrically.
        if (static_cast<size_t>(count) > mSlots.size())
            mSlots.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reset on the way out as well, so that slots kept for reuse hold no
    // steps of a log that is gone.
    for (int i = std::min(mCount, count); i < std::max(mCount, count); ++i) {
        if (Branch* b = mSlots[static_cast<size_t>(i)].get())
            b->reset();
    }
    mCount = count;
    return true;
}

Branch* Nest::ensureBranch(int index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    std::unique_ptr<Branch>& slot = mSlots[static_cast<size_t>(index)];
    if (!slot) {
        try {
            slot = std::make_unique<Branch>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return slot.get();
}

Branch* Nest::ensureBranch(int index, std::unique_ptr<Branch>& spare)
{
    if (spare && index >= 0 && index < mCount && !mSlots[static_cast<size_t>(index)])
        mSlots[static_cast<size_t>(index)] = std::move(spare);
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
    return std::move(mSlots[static_cast<size_t>(index)]);
}

bool Nest::adoptBranch(int index, std::unique_ptr<Branch>& source, const std::atomic<bool>* cancel)
{
    if (!source || index < 0 || index >= mCount)
        return false;
    std::unique_ptr<Branch>& slot = mSlots[static_cast<size_t>(index)];
    if (slot && slot->hasKey())
        return slot->merge(*source, cancel);
    slot.swap(source);
    source.reset();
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
    std::unique_ptr<Branch>& source = from.mSlots[static_cast<size_t>(index)];
    if (!source)
        return false;
    std::unique_ptr<Branch>& slot = mSlots[static_cast<size_t>(index)];
    if (slot && slot->hasKey()) {
        const bool ok = slot->merge(*source);
        source->reset();
        return ok;
    }
    slot.swap(source);
    source.reset();
    return true;
}

bool Nest::assign(const Nest& other)
{
    // Emptying first would reset the very slots about to be copied.
    if (&other == this)
        return true;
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
    resize(0);
}

bool Nest::countStepPairs(const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    for (int i = 0; i < mCount; ++i) {
        if (cancelled())
            return false;
        Branch* b = mSlots[static_cast<size_t>(i)].get();
        try {
            if (b)
                b->mPatterns.countStepPairs(mCount, cancel);
        } catch (const std::bad_alloc&) {
            // A list without its pairs is walked by whoever needs them.
        }
    }
    return !cancelled();
}

void Nest::trim()
{
    try {
        mSlots.resize(static_cast<size_t>(mCount));
        mSlots.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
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
