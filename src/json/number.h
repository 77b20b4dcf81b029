#pragma once

// Number tokens to doubles: the plain decimals that make up nearly every
// number of a log on a fast road, the rest as QString::toDouble reads them.

#include <QChar>

#include <cfloat>
#include <cstdint>

namespace json {

// Exact powers of ten: every one up to 1e22 is representable as a double.
extern const double sPow10[23];

// Plain decimals such as 120, -3 or 40.25 without the general conversion.
// Reads -?(0|[1-9][0-9]*)(.[0-9]+)? from p and returns where that pattern
// stops, or null when p does not start with it or it is not exact. The
// digits form an integer m of at most 2^53 and the pattern means m / 10^f
// with f <= 22: both operands are exact doubles and the division rounds
// correctly, so the result is the correctly rounded value that
// QString::toDouble gives too. Anything else (exponents, leading zeros, a
// bare dot, a plus sign, words) is left to it.
inline const QChar* scanDecimal(const QChar* p, const QChar* end, double* value)
{
#if FLT_EVAL_METHOD != 0
    return nullptr;
#endif
    const bool negative = p != end && *p == u'-';
    if (negative)
        ++p;
    if (p == end)
        return nullptr;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    if (*p == u'0') {
        ++p;
    } else {
        while (p != end && p->unicode() >= u'0' && p->unicode() <= u'9') {
            if (++digits > 19)
                return nullptr;
            mantissa = mantissa * 10 + (p->unicode() - u'0');
            ++p;
        }
        if (digits == 0)
            return nullptr;
    }
    if (p != end && *p == u'.') {
        ++p;
        while (p != end && p->unicode() >= u'0' && p->unicode() <= u'9') {
            if (++digits > 19)
                return nullptr;
            mantissa = mantissa * 10 + (p->unicode() - u'0');
            ++fraction;
            ++p;
        }
        if (fraction == 0)
            return nullptr;
    }
    if (mantissa > (std::uint64_t(1) << 53) || fraction > 22)
        return nullptr;
    double v = double(mantissa);
    if (fraction)
        v /= sPow10[fraction];
    *value = negative ? -v : v;
    return p;
}

// Any other token, as QString::toDouble converts it; false when it does not.
bool convertNumber(const QChar* p, const QChar* end, double* value);

} // namespace json
