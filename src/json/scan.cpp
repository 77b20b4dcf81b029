#include "json/scan.h"

namespace json {

namespace {

int hexValue(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The code unit of a \uXXXX at p (p at the backslash), or -1 when four hex
// digits do not follow; *next is set past what it used up.
int unicodeEscape(const QChar* p, const QChar* end, const QChar** next)
{
    p += 2;
    int unit = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        // Text that ends early counts as a bad digit, so p is never read at end.
        const int digit = p == end ? -1 : hexValue(p->unicode());
        if (digit < 0) {
            *next = p;
            return -1;
        }
        unit = unit * 16 + digit;
    }
    *next = p;
    return unit;
}

char16_t shortEscape(char16_t c)
{
    switch (c) {
    case u'"':
    case u'\\':
    case u'/':
        return c;
    case u'b':
        return u'\b';
    case u'f':
        return u'\f';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u't':
        return u'\t';
    default:
        // No short escape decodes to NUL, so 0 can mean unknown.
        return 0;
    }
}

inline bool isHigh(char16_t u)
{
    return (u & 0xfc00) == 0xd800;
}

inline bool isLow(char16_t u)
{
    return (u & 0xfc00) == 0xdc00;
}

} // namespace

QChar* unescape(const QChar* p, const QChar* end, QChar* out)
{
    constexpr char16_t Replacement = 0xfffd;
    while (p != end) {
        // A backslash that is the last character has nothing to escape and is copied.
        if (p->unicode() != u'\\' || p + 1 == end) {
            *out++ = *p++;
            continue;
        }
        const char16_t c = p[1].unicode();
        if (c != u'u') {
            if (const char16_t simple = shortEscape(c)) {
                *out++ = QChar(simple);
            } else { // kept as it stands
                *out++ = p[0];
                *out++ = p[1];
            }
            p += 2;
            continue;
        }
        const QChar* after = nullptr;
        const int unit = unicodeEscape(p, end, &after);
        p = after;
        if (unit < 0 || isLow(char16_t(unit))) {
            *out++ = QChar(Replacement);
        } else if (!isHigh(char16_t(unit))) {
            *out++ = QChar(char16_t(unit));
        } else {
            const QChar* afterLow = nullptr;
            // The length is checked first because unicodeEscape() skips two characters without
            // looking.
            const int low
                = end - p >= 2 && p[0] == u'\\' && p[1] == u'u' ? unicodeEscape(p, end, &afterLow) : -1;
            if (low >= 0 && isLow(char16_t(low))) {
                *out++ = QChar(char16_t(unit));
                *out++ = QChar(char16_t(low));
                p = afterLow;
            } else {
                *out++ = QChar(Replacement); // the next escape is read on its own
            }
        }
    }
    return out;
}

inline void TextPosition::step(char16_t u)
{
    if (u == u'\n') {
        if (!mAfterCr) // CR LF is one line break
            ++mLine;
        mColumn = 0;
    } else if (u == u'\r') {
        ++mLine;
        // The high surrogate before it has already counted the column of the pair.
        mColumn = 0;
    } else if (!(isLow(u) && mAfterHigh)) {
        ++mColumn;
    }
    mAfterCr = u == u'\r';
    mAfterHigh = isHigh(u);
}

// Eight characters a step: most steps hold no line break and no surrogate,
// and one that holds breaks only is counted from its bits.
void TextPosition::advance(const QChar* p, const QChar* end)
{
    if (p == end)
        return;
    // This step also uses the flags of the previous call, so a CR LF or a surrogate pair split
    // between two calls still counts once.
    step(p->unicode()); // so that the character before each step is there to load
    ++p;
#ifdef JSON_SSE2
    if (end - p >= 8) {
        const __m128i high5 = _mm_set1_epi16(short(0xf800));
        const __m128i surrogate = _mm_set1_epi16(short(0xd800));
        const auto specials = [&](__m128i chars) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\n')),
                                    _mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\r'))),
                _mm_cmpeq_epi16(_mm_and_si128(chars, high5), surrogate));
        };
        for (; end - p >= 8;) {
            if (end - p >= 16
                && !_mm_movemask_epi8(_mm_or_si128(specials(load8(p)), specials(load8(p + 8))))) {
                mColumn += 16;
                p += 16;
                continue;
            }
            const __m128i chars = load8(p);
            const unsigned lf = equalMask(chars, u'\n');
            const unsigned cr = equalMask(chars, u'\r');
            const unsigned surrogates
                = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, high5), surrogate)));
            if (surrogates) {
                // The block branches leave both flags stale, so they are taken from the character
                // before p ahead of step().
                mAfterCr = p[-1].unicode() == u'\r';
                mAfterHigh = isHigh(p[-1].unicode());
                for (int i = 0; i < 8; ++i)
                    step(p[i].unicode());
            } else if (lf | cr) {
                const bool crBefore = cr || p[-1].unicode() == u'\r';
                // Loading from p - 1 puts a CR on the bit of the character after it, which drops
                // the LF of each CR LF, even when the CR ended the previous block.
                const unsigned lineFeeds = crBefore ? lf & ~equalMask(load8(p - 1), u'\r') : lf;
                // equalMask() sets two bits for a character; 0x5555 keeps one, so each break
                // counts once.
                for (unsigned breaks = (cr | lineFeeds) & 0x5555u; breaks; breaks &= breaks - 1)
                    ++mLine;
                // The column is the number of characters after the last break: with it at index 2,
                // the highest bit is 4 and 7 - 4 / 2 gives 5.
                mColumn = 7 - (31 - __builtin_clz((lf | cr) & 0x5555u)) / 2;
            } else {
                mColumn += 8;
            }
            p += 8;
        }
        mAfterCr = p[-1].unicode() == u'\r';
        mAfterHigh = isHigh(p[-1].unicode());
    }
#endif
    for (; p != end; ++p)
        step(p->unicode());
}

} // namespace json
