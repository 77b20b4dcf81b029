#include "domain/pattern.h"

#include <QDebug>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

namespace domain {

Pattern::Pattern()
    : mSteps(1)
{
}

void Pattern::reset()
{
    mSteps.resize(0);
    mCount = 0;
    mHashEpoch = 0;
}

void Pattern::assign(const Pattern& other)
{
    if (&other == this)
        return;
    mSteps = other.mSteps;
    mCount = other.mCount;
    // Steps that could not grow keep their former contents.
    const bool copied = mSteps.count() == other.mSteps.count();
    mHash = other.mHash;
    mHashEpoch = copied ? other.mHashEpoch : 0;
}

bool Pattern::sameSteps(const Pattern& other) const
{
    return mSteps == other.mSteps;
}

void Pattern::merge(const Pattern&)
{
    ++mCount;
}

void Pattern::dump() const
{
    // Built in a string so that every item keeps its trailing space.
    QString message;
    {
        QDebug debug(&message);
        debug << "Pattern size=" << mSteps.count();
    }
    qt_message_output(QtDebugMsg, QMessageLogContext(), message);
    for (int i = 0; i < mSteps.count(); ++i) {
        QString step;
        {
            QDebug debug(&step);
            debug << "\t" << i << "=" << mSteps[i];
        }
        qt_message_output(QtDebugMsg, QMessageLogContext(), step);
    }
}

} // namespace domain
