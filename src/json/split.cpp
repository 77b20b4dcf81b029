#include "json/split.h"

#include "json/scan.h" // JSON_SSE2, and the scalar build's switch

namespace json {

namespace {

// Bit i set where an odd number of the bits up to i are: inside a string,
// its opening quote included and its closing one not.
inline std::uint64_t prefixXor(std::uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Without a popcnt instruction in the baseline, the compiler's builtin
// calls a library routine.
inline int bitCount(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return int((x * 0x0101010101010101ull) >> 56);
}

inline bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

} // namespace

RecordSplitter::Masks RecordSplitter::masksOf(const unsigned char* p, int n)
{
    Masks m;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (c == '"')
            m.mQuote |= bit;
        else if (c == '\\' || c == 0)
            m.mBad |= bit;
        else if (c == '{' || c == '[')
            m.mOpen |= bit;
        else if (c == '}' || c == ']')
            m.mClose |= bit;
        else if (c >= 0x80)
            m.mHigh |= bit;
    }
    return m;
}

RecordSplitter::Masks RecordSplitter::masksOf64(const unsigned char* p)
{
#ifdef JSON_SSE2
    Masks m;
    const auto bits
        = [](__m128i match, int shift) { return std::uint64_t(unsigned(_mm_movemask_epi8(match))) << shift; };
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // { and [ differ in one bit only, as do } and ].
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const int shift = 16 * k;
        m.mQuote |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), shift);
        m.mBad |= bits(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_setzero_si128())),
            shift);
        m.mOpen |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), shift);
        m.mClose |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')), shift);
        m.mHigh |= bits(v, shift);
    }
    return m;
#else
    return masksOf(p, 64);
#endif
}

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF. A
// sequence may go on into the next block.
bool RecordSplitter::validUtf8(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (mNeed > 0) {
            if (c < mLow || c > mHighest)
                return false;
            mLow = 0x80;
            mHighest = 0xbf;
            --mNeed;
            continue;
        }
        if (c < 0x80)
            continue;
        if (c < 0xc2 || c > 0xf4)
            return false;
        if (c < 0xe0) {
            mNeed = 1;
        } else if (c < 0xf0) {
            mNeed = 2;
            mLow = c == 0xe0 ? 0xa0 : 0x80;
            mHighest = c == 0xed ? 0x9f : 0xbf;
        } else {
            mNeed = 3;
            mLow = c == 0xf0 ? 0x90 : 0x80;
            mHighest = c == 0xf4 ? 0x8f : 0xbf;
        }
    }
    return true;
}

// Only spaces and at most one comma between the { at begin + at and a }
// before it, all within what the caller kept.
bool RecordSplitter::cutBefore(const char* begin, qsizetype at) const
{
    const auto* b = reinterpret_cast<const unsigned char*>(begin);
    qsizetype i = at - 1;
    while (i >= 0 && isAsciiSpace(b[i]))
        --i;
    if (i >= 0 && b[i] == ',') {
        --i;
        while (i >= 0 && isAsciiSpace(b[i]))
            --i;
    }
    return i >= 0 && b[i] == '}';
}

bool RecordSplitter::block(const char* begin, qsizetype at, int n, qint64 base)
{
    const auto* p = reinterpret_cast<const unsigned char*>(begin) + at;
    const Masks m = n == 64 ? masksOf64(p) : masksOf(p, n);
    const qint64 place = base + at;
    if (m.mBad || ((m.mHigh || mNeed > 0) && !validUtf8(p, n))) {
        mUnsafe = place;
        return false;
    }
    const std::uint64_t inside = prefixXor(m.mQuote) ^ (mInString ? ~std::uint64_t(0) : 0);
    mInString = (inside >> (n - 1)) & 1;
    const std::uint64_t open = m.mOpen & ~inside;
    const std::uint64_t close = m.mClose & ~inside;
    if (!(open | close))
        return true;
    if (mOuter < 0) {
        const int first = __builtin_ctzll(open | close);
        if (!((open >> first) & 1)) {
            mUnsafe = place;
            return false;
        }
        mOuter = p[first] == '{' ? 0 : 1;
    }
    if (mCut >= 0 || place + n <= mLookFrom) {
        // Most blocks need only the count.
        mDepth += bitCount(open) - bitCount(close);
    } else {
        for (std::uint64_t all = open | close; all; all &= all - 1) {
            const int i = __builtin_ctzll(all);
            if ((open >> i) & 1) {
                if (mCut < 0 && p[i] == '{' && mDepth == mOuter && place + i >= mLookFrom
                    && cutBefore(begin, at + i))
                    mCut = place + i;
                ++mDepth;
            } else {
                --mDepth;
            }
        }
    }
    if (mDepth < mOuter) {
        mUnsafe = place;
        return false;
    }
    return true;
}

void RecordSplitter::scan(const char* begin, qsizetype from, qsizetype n, qint64 base)
{
    if (mUnsafe >= 0)
        return;
    qsizetype at = from;
    const qsizetype end = from + n;
    while (at < end) {
        const int size = int(qMin<qsizetype>(64, end - at));
        if (!block(begin, at, size, base))
            return;
        at += size;
        mScanned = base + at;
    }
}

} // namespace json
