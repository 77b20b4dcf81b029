#include "domain/nest.h"

#include <QDebug>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

namespace domain {

Branch* Nest::Factory::create()
{
    return new Branch;
}

void Nest::Factory::destroy(Branch* item)
{
    delete item;
}

void Nest::Factory::reset(Branch* item)
{
    if (item)
        item->reset();
}

void Nest::Factory::copy(Branch* dst, Branch* src)
{
    if (dst && src)
        dst->assign(*src);
}

Nest::Factory& Nest::factory()
{
    static Factory instance;
    return instance;
}

Nest::Nest()
    : mBranches(factory())
{
}

int Nest::count() const
{
    return mBranches.mArray.count();
}

const Branch* Nest::branch(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return mBranches.mArray[index];
}

Branch* Nest::branch(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return mBranches.mArray[index];
}

bool Nest::resize(int count)
{
    return mBranches.mArray.resize(count);
}

bool Nest::setBranch(int index, const Branch& source)
{
    if (index < 0)
        return false;
    if (index >= count() && !resize(index + 1))
        return false;
    Branch* slot = branch(index);
    if (!slot)
        return false;
    slot->assign(source);
    return true;
}

bool Nest::mergeBranch(int index, const Branch& source)
{
    Branch* slot = branch(index);
    if (slot && slot->hasKey())
        return slot->merge(source);
    return setBranch(index, source);
}

bool Nest::assign(const Nest& other)
{
    // Emptying first would reset the very slots about to be copied.
    if (&other == this)
        return true;
    resize(0);
    bool ok = true;
    for (int i = 0; i < other.count(); ++i) {
        if (const Branch* source = other.branch(i)) {
            if (!setBranch(i, *source))
                ok = false;
        }
    }
    return ok;
}

void Nest::clear()
{
    resize(0);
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
