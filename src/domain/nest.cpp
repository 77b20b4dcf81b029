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
    if (count < 0)
        return false;
    try {
        const size_t wanted = static_cast<size_t>(count);
        if (wanted > mSlots.size()) {
            // std::vector grows its capacity geometrically; branches are
            // made only for the slots asked for.
            const size_t made = mSlots.size();
            mSlots.resize(wanted);
            for (size_t i = made; i < wanted; ++i)
                mSlots[i] = std::make_unique<Branch>();
        }
    } catch (const std::bad_alloc&) {
        // Slots made before memory ran out stay for reuse.
        while (!mSlots.empty() && !mSlots.back())
            mSlots.pop_back();
        return false;
    }
    // Reset on the way out as well, so that slots kept for reuse hold no
    // steps of a log that is gone.
    for (int i = std::min(mCount, count); i < std::max(mCount, count); ++i)
        mSlots[static_cast<size_t>(i)]->reset();
    mCount = count;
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

bool Nest::takeBranch(int index, Branch& source)
{
    Branch* slot = branch(index);
    if (slot && slot->hasKey())
        return slot->merge(source);
    if (!slot) {
        if (index < 0 || !resize(index + 1))
            return false;
        slot = branch(index);
    }
    slot->swap(source);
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
    bool ok = true;
    for (int i = 0; i < other.count(); ++i) {
        if (!branch(i)->assign(*other.branch(i)))
            ok = false;
    }
    return ok;
}

void Nest::clear()
{
    resize(0);
}

void Nest::trim()
{
    mSlots.resize(static_cast<size_t>(mCount));
    mSlots.shrink_to_fit();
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
