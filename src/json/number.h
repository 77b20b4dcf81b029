#pragma once

// Number tokens to doubles: the plain decimals that make up nearly every
// number of a log on a fast road, the rest as QString::toDouble reads them.

#include "json/scan.h"

#include <QChar>

#include <cfloat>
#include <cstdint>

namespace json {

// Exact powers of ten: every one up to 1e22 is representable as a double.
extern const double sPow10[23];

inline bool isDecimalDigit(char16_t u)
{
    return char16_t(u - u'0') < 10;
}

// mantissa / 10^fraction when both are exact doubles, so that the one
// division rounds correctly; false otherwise.
inline bool exactDecimal(std::uint64_t mantissa, int fraction, bool negative, double* value)
{
    if (mantissa > (std::uint64_t(1) << 53) || fraction > 22)
        return false;
    double v = double(mantissa);
    if (fraction)
        v /= sPow10[fraction];
    *value = negative ? -v : v;
    return true;
}

// How many of the four characters at c are digits before the first that is
// not, and their value: the usual number of a log has four digits or fewer,
// and this takes them in a few vector steps instead of a loop.
inline int leadingDigits4(const char16_t* c, std::uint64_t* value)
{
#ifdef JSON_SSE2
    const __m128i digits
        = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)), _mm_set1_epi16(u'0'));
    // digit - '0' below 10 as unsigned lanes: flip the sign bit, compare signed.
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const unsigned isDigit = unsigned(
        _mm_movemask_epi8(_mm_cmplt_epi16(_mm_xor_si128(digits, flip), _mm_set1_epi16(short(0x8000 + 10)))));
    // The upper four lanes hold 0 - '0': never digits, so the count stops at 4.
    const int n = __builtin_ctz(~isDigit) / 2;
    if (n == 0)
        return 0;
    // Lane i holds the i-th character's digit; shifted so the n digits end
    // at the top lane, pairs and then the two pairs are joined.
    std::uint64_t lanes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits)) << (16 * (4 - n));
    lanes = (lanes * 10 + (lanes >> 16)) & 0x0000ffff0000ffffull;
    *value = ((lanes * 100 + (lanes >> 32)) & 0xffffffffull);
    return n;
#else
    int n = 0;
    std::uint64_t v = 0;
    while (n < 4 && isDecimalDigit(c[n]))
        v = v * 10 + (c[n++] - u'0');
    *value = v;
    return n;
#endif
}

// scanDecimal where the text holds at least 22 more characters: the most
// the pattern reads (a sign, 19 digits with a dot among them, and the
// character after them; the first look at the digits reads four), so only
// the digit budget bounds the loops.
inline const QChar* scanDecimalInside(const QChar* p, double* value)
{
    const char16_t* c = reinterpret_cast<const char16_t*>(p);
    const bool negative = *c == u'-';
    c += negative;
    std::uint64_t mantissa = 0;
    int digits = 0;
    if (*c == u'0') {
        ++c;
    } else {
        const char16_t* const first = c;
        const char16_t* const limit = c + 19;
        const int lead = leadingDigits4(c, &mantissa);
        if (lead == 0)
            return nullptr;
        c += lead;
        if (lead == 4) {
            while (c != limit && isDecimalDigit(*c))
                mantissa = mantissa * 10 + (*c++ - u'0');
        }
        digits = static_cast<int>(c - first);
        if (c == limit && isDecimalDigit(*c))
            return nullptr;
    }
    int fraction = 0;
    if (*c == u'.') {
        ++c;
        const char16_t* const first = c;
        const char16_t* const limit = c + (19 - digits);
        while (c != limit && isDecimalDigit(*c))
            mantissa = mantissa * 10 + (*c++ - u'0');
        fraction = static_cast<int>(c - first);
        if (fraction == 0 || (c == limit && isDecimalDigit(*c)))
            return nullptr;
    }
    if (!exactDecimal(mantissa, fraction, negative, value))
        return nullptr;
    return reinterpret_cast<const QChar*>(c);
}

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
    if (end - p >= 22)
        return scanDecimalInside(p, value);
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
    if (!exactDecimal(mantissa, fraction, negative, value))
        return nullptr;
    return p;
}

// Any other token, as QString::toDouble converts it; false when it does not.
bool convertNumber(const QChar* p, const QChar* end, double* value);

} // namespace json
