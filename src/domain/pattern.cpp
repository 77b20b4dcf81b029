/*
 * Compares runs of branch indices by content, counts repeat sightings of a pattern and prints one
 * through Qt's message handler, without owning or copying the steps.
 */
#include "domain/pattern.h"

#include <QDebug>
#include <QMessageLogContext>
#include <QString>

#include <cstring>

namespace domain {

bool StepSpan::operator==(const StepSpan& other) const
{
    // The pointer and zero-count tests come before memcmp, so the null data of an empty span never
    // reaches it.
    return mCount == other.mCount
        && (mData == other.mData || mCount == 0
            || std::memcmp(mData, other.mData, sizeof(int) * static_cast<size_t>(mCount)) == 0);
}

void Pattern::reset()
{
    mFirst = nullptr;
    mLength = 0;
    mCount = 0;
}

void Pattern::assign(const Pattern& other)
{
    *this = other;
}

bool Pattern::sameSteps(const Pattern& other) const
{
    return steps() == other.steps();
}

void Pattern::merge(const Pattern&)
{
    // Equal steps are not checked here; a caller that needs them equal has to compare first.
    ++mCount;
}

void Pattern::dump() const
{
    // Built in a string so that every item keeps its trailing space.
    QString message;
    {
        QDebug debug(&message);
        debug << "Pattern size=" << mLength;
    }
    qt_message_output(QtDebugMsg, QMessageLogContext(), message);
    for (int i = 0; i < mLength; ++i) {
        QString step;
        {
            QDebug debug(&step);
            debug << "\t" << i << "=" << mFirst[i];
        }
        qt_message_output(QtDebugMsg, QMessageLogContext(), step);
    }
}

} // namespace domain
