#pragma once

// The character scans of the parser's walk: where a string ends, where a run
// of spaces ends, how a string's escapes decode, and the line and column of
// a place in the text. The walk calls them per string or per run, so the
// hot ones are inline here.

#include <QChar>
#include <QtGlobal>

// SSE2 is part of every x86-64; elsewhere the plain loops do the scans, and
// VARNELLE_SCALAR_SCAN builds them here too, so that they are tested.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(VARNELLE_SCALAR_SCAN)
#define JSON_SSE2 1
#include <emmintrin.h>
#endif

namespace json {

#ifdef JSON_SSE2
// Bit 2i set for each of the eight characters at p equal to c.
inline unsigned equalMask(__m128i chars, char16_t c)
{
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(chars, _mm_set1_epi16(short(c)))));
}

inline __m128i load8(const QChar* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// The first quote or NUL from p on, or end.
inline const QChar* quoteOrNul(const QChar* p, const QChar* end)
{
#ifdef JSON_SSE2
    for (; end - p >= 8; p += 8) {
        const __m128i chars = load8(p);
        if (const unsigned mask = (equalMask(chars, u'"') | equalMask(chars, 0)) & 0x5555u)
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    for (; p != end; ++p) {
        if (p->unicode() == u'"' || p->unicode() == 0)
            return p;
    }
    return end;
}

// The first quote, backslash or NUL from p on, or end.
inline const QChar* quoteBackslashOrNul(const QChar* p, const QChar* end)
{
#ifdef JSON_SSE2
    for (; end - p >= 8; p += 8) {
        const __m128i chars = load8(p);
        if (const unsigned mask
            = (equalMask(chars, u'"') | equalMask(chars, u'\\') | equalMask(chars, 0)) & 0x5555u)
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    for (; p != end; ++p) {
        const char16_t u = p->unicode();
        if (u == u'"' || u == u'\\' || u == 0)
            return p;
    }
    return end;
}

// The first character from p on that is not an ASCII space, or end. Other
// spaces are left to the caller's class check.
inline const QChar* skipAsciiSpaces(const QChar* p, const QChar* end)
{
    if (p != end && p->unicode() > u' ')
        return p; // no run at all, as after most commas of a compact log
    if (end - p >= 2 && p->unicode() == u' ' && p[1].unicode() > u' ')
        return p + 1; // one space, as after the commas and colons of an indented log
#ifdef JSON_SSE2
    for (; end - p >= 8; p += 8) {
        const __m128i chars = load8(p);
        const __m128i control = _mm_sub_epi16(chars, _mm_set1_epi16(9)); // tab to carriage return: 0 to 4
        const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u' ')),
            _mm_and_si128(
                _mm_cmpgt_epi16(control, _mm_set1_epi16(-1)), _mm_cmplt_epi16(control, _mm_set1_epi16(5))));
        if (const unsigned mask = ~unsigned(_mm_movemask_epi8(spaces)) & 0x5555u)
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    while (p != end && (p->unicode() == u' ' || (p->unicode() >= 9 && p->unicode() <= 13)))
        ++p;
    return p;
}

// Decodes JSON's escapes in the string characters from p to end (which hold
// no unescaped quote) to out, which has room for end - p characters; returns
// the end of what it wrote. A lone or malformed \u escape gives U+FFFD, and an
// unknown escape stays as it is.
QChar* unescape(const QChar* p, const QChar* end, QChar* out);

// A place in the text as lines and code points: LF, CR LF and a lone CR
// each end a line, and a surrogate pair is one column.
class TextPosition
{
public:
    // Moves the place over the characters from p to end.
    void advance(const QChar* p, const QChar* end);

    qint64 line() const { return mLine; } // 1-based
    qint64 column() const { return mColumn + 1; } // 1-based

private:
    void step(char16_t u);

    qint64 mLine = 1;
    qint64 mColumn = 0; // code points since the line began
    bool mAfterCr = false; // the last character was a CR
    bool mAfterHigh = false; // the last character was a high surrogate
};

} // namespace json
