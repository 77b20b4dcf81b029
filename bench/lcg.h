#pragma once

#include <QtGlobal>

namespace bench {

// A small deterministic generator, so that every run draws the same nest.
class Lcg
{
public:
    quint32 next(quint32 bound)
    {
        mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(mState >> 33) % bound;
    }

private:
    quint64 mState = 0x5eed;
};

} // namespace bench
