#include "json/parser.h"

#include "json/decode.h"
#include "json/reader.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QStringView>

#include <algorithm>
#include <memory>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

// SSE2 is part of every x86-64; elsewhere the plain loops do the scans.
#if defined(__SSE2__) && defined(__GNUC__)
#define JSON_SSE2 1
#include <emmintrin.h>
#endif

// The walk's steps are small and run per character; inlined into the walk
// they cost a fifth less.
#if defined(__GNUC__)
#define JSON_STEP inline __attribute__((always_inline))
#else
#define JSON_STEP inline
#endif

namespace json {

namespace {

// Characters of text the walk sees at once, and the bytes decoded at a time.
// The tiny window (a build for the fuzzer and the tests) makes almost every
// input cross a window's edge.
#ifdef VARNELLE_TINY_WINDOW
constexpr qsizetype WindowChars = 64;
constexpr qsizetype DecodePiece = 16;
#else
constexpr qsizetype WindowChars = 64 * 1024;
constexpr qsizetype DecodePiece = 16384;
#endif

enum CharClass : unsigned char {
    ClassOther,
    ClassOpenObject,
    ClassCloseObject,
    ClassOpenArray,
    ClassCloseArray,
    ClassColon,
    ClassComma,
    ClassQuote,
    ClassSpace,
    ClassEnd, // NUL: the text ends at its first one
};

struct ClassTable
{
    unsigned char mClass[128];
};

// ASCII classes; the spaces are those QChar::isSpace names below 128.
constexpr ClassTable makeClassTable()
{
    ClassTable table{};
    for (int c = 0; c < 128; ++c)
        table.mClass[c] = (c == 0x20 || (c >= 0x09 && c <= 0x0d)) ? ClassSpace : ClassOther;
    table.mClass[int('{')] = ClassOpenObject;
    table.mClass[int('}')] = ClassCloseObject;
    table.mClass[int('[')] = ClassOpenArray;
    table.mClass[int(']')] = ClassCloseArray;
    table.mClass[int(':')] = ClassColon;
    table.mClass[int(',')] = ClassComma;
    table.mClass[int('"')] = ClassQuote;
    table.mClass[0] = ClassEnd;
    return table;
}

constexpr ClassTable sClassTable = makeClassTable();

inline unsigned char classOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return sClassTable.mClass[u];
    return c.isSpace() ? ClassSpace : ClassOther;
}

const QString sNull;

inline const QString& nullString()
{
    return sNull;
}

// Exact powers of ten: every one up to 1e22 is representable as a double.
constexpr double sPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals such as 120, -3 or 40.25, which make up nearly every number
// of a log, without the general conversion. Reads -?(0|[1-9][0-9]*)(.[0-9]+)?
// from p and returns where that pattern stops, or null when p does not start
// with it or it is not exact. The digits form an integer m of at most 2^53
// and the pattern means m / 10^f with f <= 22: both operands are exact
// doubles and the division rounds correctly, so the result is the correctly
// rounded value that QString::toDouble gives too. Anything else (exponents,
// leading zeros, a bare dot, a plus sign, words) is left to it.
const QChar* scanDecimal(const QChar* p, const QChar* end, double* value)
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

// A view of n characters at p, the same as QString::fromRawData gives but
// without the call.
inline void setView(QString& s, const QChar* p, qsizetype n)
{
    s.data_ptr()
        = QString::DataPointer(nullptr, const_cast<char16_t*>(reinterpret_cast<const char16_t*>(p)), n);
}

#ifdef JSON_SSE2
// Bit i set for each of the eight characters at p that is a quote or a NUL.
inline unsigned quoteOrNulMask(const QChar* p)
{
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(
        _mm_cmpeq_epi16(chars, _mm_set1_epi16(u'"')), _mm_cmpeq_epi16(chars, _mm_setzero_si128()));
    return unsigned(_mm_movemask_epi8(hits)) & 0x5555u;
}

// Bit i set for each of the eight characters at p that is not an ASCII space.
inline unsigned notAsciiSpaceMask(const QChar* p)
{
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_sub_epi16(chars, _mm_set1_epi16(9)); // tab to carriage return: 0 to 4
    const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u' ')),
        _mm_and_si128(
            _mm_cmpgt_epi16(control, _mm_set1_epi16(-1)), _mm_cmplt_epi16(control, _mm_set1_epi16(5))));
    return ~unsigned(_mm_movemask_epi8(spaces)) & 0x5555u;
}
#endif

// The first quote or NUL from p on, or end.
inline const QChar* quoteOrNul(const QChar* p, const QChar* end)
{
#ifdef JSON_SSE2
    for (; end - p >= 8; p += 8) {
        if (const unsigned mask = quoteOrNulMask(p))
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
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\\')),
            _mm_or_si128(
                _mm_cmpeq_epi16(chars, _mm_set1_epi16(u'"')), _mm_cmpeq_epi16(chars, _mm_setzero_si128())));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hits)) & 0x5555u)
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

inline int hexValue(char16_t u)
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
inline int unicodeEscape(const QChar* p, const QChar* end, const QChar** next)
{
    p += 2;
    int unit = 0;
    for (int i = 0; i < 4; ++i, ++p) {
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

// Decodes JSON's escapes in the string characters from p to end (which hold
// no unescaped quote) to out; returns the end of what it wrote. A lone or
// malformed \u escape gives U+FFFD, and an unknown escape stays as it is.
QChar* unescape(const QChar* p, const QChar* end, QChar* out)
{
    constexpr char16_t Replacement = 0xfffd;
    while (p != end) {
        if (p->unicode() != u'\\' || p + 1 == end) {
            *out++ = *p++;
            continue;
        }
        const char16_t c = p[1].unicode();
        char16_t simple = 0;
        switch (c) {
        case u'"':
        case u'\\':
        case u'/':
            simple = c;
            break;
        case u'b':
            simple = u'\b';
            break;
        case u'f':
            simple = u'\f';
            break;
        case u'n':
            simple = u'\n';
            break;
        case u'r':
            simple = u'\r';
            break;
        case u't':
            simple = u'\t';
            break;
        case u'u':
            break;
        default: // kept as it stands
            *out++ = p[0];
            *out++ = p[1];
            p += 2;
            continue;
        }
        if (simple) {
            *out++ = QChar(simple);
            p += 2;
            continue;
        }
        const QChar* after = nullptr;
        const int unit = unicodeEscape(p, end, &after);
        p = after;
        if (unit < 0 || QChar::isLowSurrogate(char32_t(unit))) {
            *out++ = QChar(Replacement);
        } else if (!QChar::isHighSurrogate(char32_t(unit))) {
            *out++ = QChar(char16_t(unit));
        } else {
            const QChar* afterLow = nullptr;
            const int low
                = end - p >= 2 && p[0] == u'\\' && p[1] == u'u' ? unicodeEscape(p, end, &afterLow) : -1;
            if (low >= 0 && QChar::isLowSurrogate(char32_t(low))) {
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

// A character that cannot follow a string in JSON, and is no end of text.
inline bool isTell(QChar c)
{
    switch (classOf(c)) {
    case ClassSpace:
    case ClassComma:
    case ClassColon:
    case ClassCloseArray:
    case ClassCloseObject:
    case ClassEnd:
        return false;
    default:
        return true;
    }
}

// The first character from p on that is not an ASCII space, or end. Other
// spaces are left to the caller's class check.
inline const QChar* skipAsciiSpaces(const QChar* p, const QChar* end)
{
    if (p != end && p->unicode() > u' ')
        return p; // no run at all, as after most commas of a compact log
#ifdef JSON_SSE2
    for (; end - p >= 8; p += 8) {
        if (const unsigned mask = notAsciiSpaceMask(p))
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    while (p != end && (p->unicode() == u' ' || (p->unicode() >= 9 && p->unicode() <= 13)))
        ++p;
    return p;
}

} // namespace

Parser::Parser() = default;

// No reader is called.
Parser::~Parser() = default;

bool Parser::parse(QIODevice* device, Reader* reader)
{
    if (!device || !reader)
        return false;
    if (!begin(reader))
        return false;
    const bool done = parseStream(device);
    dropViews(); // before the text goes
    return done;
}

// The walk of the device's text as parseText() walks it whole, but decoded
// into a window that stays in the cache: no buffer of the whole file to fault
// in and fill. At the window's end the walk suspends; the text that its views
// (pending key, open token) and the string it was in still need moves to the
// front, and more is decoded after it. The window grows only for a piece that
// does not fit.
bool Parser::parseStream(QIODevice* device)
{
    StreamDecoder decoder(device, DecodePiece);
    const qsizetype room = decoder.room();
    qsizetype size = WindowChars + room;
    std::unique_ptr<QChar[]> window(new QChar[size]);
    qsizetype filled = 0;
    qsizetype at = 0;
    mDecodeNs = 0;
    mCountedTo = window.get();
    QElapsedTimer decoding;
    for (;;) {
        if (mCancel && mCancel->load(std::memory_order_relaxed)) {
            mCancelled = true;
            countTo(window.get() + at);
            return false;
        }
        decoding.start();
        while (size - filled >= room && !decoder.atEnd())
            filled += decoder.next(window.get() + filled);
        mDecodeNs += decoding.nsecsElapsed();
        if (mBytesRead)
            mBytesRead->store(decoder.bytesRead(), std::memory_order_relaxed);
        const bool last = decoder.atEnd();
        const QChar* resume = nullptr;
        const WalkResult result = walk(window.get() + at, window.get() + filled, last, &resume);
        if (result != Suspended) {
            countTo(mStopAt);
            return result == Walked;
        }
        const QChar* keep = resume;
        if (mTokenStart && mTokenStart < keep)
            keep = mTokenStart;
        if (!mKey.isNull() && !mKeyDecoded && mKey.constData() < keep)
            keep = mKey.constData();
        countTo(keep); // the text before it goes
        const qsizetype kept = filled - (keep - window.get());
        // A piece that fills half the window doubles it, so a long one is
        // walked again only a few times.
        if (kept > (size - room) / 2) {
            const qsizetype larger = 2 * size;
            std::unique_ptr<QChar[]> grown(new QChar[larger]);
            std::copy(keep, keep + kept, grown.get());
            moveViews(keep, grown.get());
            at = resume - keep;
            window = std::move(grown);
            size = larger;
            mCountedTo = window.get();
        } else {
            std::memmove(window.get(), keep, kept * sizeof(QChar));
            moveViews(keep, window.get());
            at = resume - keep;
            mCountedTo = window.get();
        }
        filled = kept;
    }
}

// The views into the text at from now view the same characters at to.
void Parser::moveViews(const QChar* from, const QChar* to)
{
    if (mTokenStart) {
        mTokenStart = to + (mTokenStart - from);
        if (mNumberEnd)
            mNumberEnd = to + (mNumberEnd - from);
    } else {
        mNumberEnd = nullptr; // belongs to the open token only
    }
    if (!mKey.isNull() && !mKeyDecoded)
        setView(mKey, to + (mKey.constData() - from), mKey.size());
}

bool Parser::parse(const QString& text, Reader* reader)
{
    if (!reader)
        return false;
    if (!begin(reader))
        return false;
    const bool done = parseText(text);
    dropViews();
    return done;
}

void Parser::dropViews()
{
    mKey = QString();
    mTokenStart = nullptr;
    mNumberEnd = nullptr;
}

bool Parser::begin(Reader* reader)
{
    mStates.clear();
    mReader = nullptr;
    mInner = 0;
    if (!pushReader(reader))
        return false;
    mColon = false;
    mTokenStart = nullptr;
    mNumberEnd = nullptr;
    mKey = QString();
    mText = QString();
    mSawTell = false;
    mSawBackslashQuote = false;
    mCancelled = false;
    mStopAt = nullptr;
    mCountedTo = nullptr;
    mLine = 1;
    mColumn = 0;
    mAfterCr = false;
    mAfterHigh = false;
    return true;
}

bool Parser::pushReader(Reader* reader)
{
    if (!reader)
        return false;
    try {
        mStates.pushReader(reader);
    } catch (const std::exception&) {
        return false;
    }
    mReader = reader;
    return true;
}

int Parser::valueCount()
{
    return int(qMin<qint64>(mStates.topCount(), std::numeric_limits<int>::max()));
}

JSON_STEP bool Parser::pushContainer(int kind)
{
    mColon = false;
    try {
        mStates.pushContainer(kind);
    } catch (const std::exception&) {
        return false;
    }
    mInner = kind;
    return true;
}

bool Parser::closeContainer(int kind)
{
    Reader* const current = mReader;
    bool called = false;
    mReader = nullptr;
    mColon = false;
    for (;;) {
        if (mStates.isEmpty()) {
            mInner = 0;
            return false;
        }
        if (mStates.topKind() == FrameStack::KindReader) {
            Reader* const reader = mStates.reader();
            called = true;
            if (kind == FrameStack::KindObject)
                reader->endObject(*this);
            else
                reader->endArray(*this);
            reader->released();
        }
        const int popped = mStates.topKind();
        mStates.pop();
        if (popped & kind)
            break;
    }
    mInner = mStates.innermostKind();
    // The current reader is that of the nearest reader frame; when only
    // container frames went, that frame is still there.
    if (!called) {
        mReader = current;
        return true;
    }
    mReader = mStates.reader();
    return mReader != nullptr;
}

JSON_STEP bool Parser::readNumber(const QChar* end, double* value)
{
    const QChar* start = mTokenStart;
    mTokenStart = nullptr;
    if (!start || start == end)
        return false;
    if (end == mNumberEnd) {
        *value = mNumber; // the token is exactly the plain decimal read at its start
        return true;
    }
    bool ok = false;
    *value = QStringView(start, end - start).toDouble(&ok);
    return ok;
}

// The value that ends at end, in the innermost container; outside any
// container the document behaves like the inside of an object.
JSON_STEP void Parser::flush(const QChar* end)
{
    if (!mTokenStart && mKey.isEmpty())
        return; // nothing can be pending
    if (mInner == FrameStack::KindArray) {
        flushArray(end);
        return;
    }
    if (!mColon) {
        mTokenStart = nullptr; // a bare word in key position yields nothing
        return;
    }
    const bool token = mTokenStart && mTokenStart != end;
    double value = 0;
    if (readNumber(end, &value) && mReader)
        mReader->numberValue(*this, mKey, value);
    // A value token uses up the member name, as a string value does, whether
    // it is a number or a word such as true: otherwise the name of an
    // object's last member would turn up later as a stray array element.
    if (token)
        mKey = QString();
}

JSON_STEP void Parser::flushArray(const QChar* end)
{
    if (!mKey.isEmpty()) {
        if (mReader)
            mReader->stringValue(*this, nullString(), mKey);
        mStates.count();
        mKey = QString();
    }
    double value = 0;
    if (!readNumber(end, &value))
        return;
    if (mReader) {
        mReader->numberValue(*this, nullString(), value);
        mStates.count();
    }
}

// An ordinary character at p; returns the last one of its run.
JSON_STEP const QChar* Parser::token(const QChar* p, const QChar* end)
{
    if (!mTokenStart) {
        mTokenStart = p;
        mNumberEnd = nullptr;
        double number = 0;
        const QChar* const stop = scanDecimal(p, end, &number);
        if (stop && (stop == end || classOf(*stop) != ClassOther)) {
            // The token may go on past stop; the flush checks.
            mNumberEnd = stop;
            mNumber = number;
            return stop - 1;
        }
    }
    // Ordinary characters inside a token change nothing.
    while (p + 1 != end && classOf(p[1]) == ClassOther)
        ++p;
    return p;
}

namespace {

// A number of the flat shape at p: a plain decimal followed by a comma, a
// closing bracket or an ASCII space; returns where it ends, or null.
inline const QChar* flatNumber(const QChar* p, const QChar* end, double* value)
{
    const QChar* const stop = scanDecimal(p, end, value);
    if (!stop || stop == end)
        return nullptr;
    const char16_t u = stop->unicode();
    return u == u',' || u == u']' || u == u' ' || (u >= 9 && u <= 13) ? stop : nullptr;
}

// The character after what p holds, or null: the next character that is no
// ASCII space must be c.
inline const QChar* expect(const QChar* p, const QChar* end, char16_t c)
{
    p = skipAsciiSpaces(p, end);
    return p != end && p->unicode() == c ? p + 1 : nullptr;
}

} // namespace

// The array opening at p when it has exactly the flat shape within the text
// at hand: handed to the reader in one call, and the character after its
// closing bracket returned. Null for any other shape, having done nothing, so
// the general walk reads it as always.
const QChar* Parser::flatArray(const QChar* p, const QChar* end)
{
    double n0 = 0;
    double n1 = 0;
    double n2 = 0;
    p = flatNumber(skipAsciiSpaces(p + 1, end), end, &n0);
    if (!p || !(p = expect(p, end, u',')) || !(p = expect(p, end, u'"')))
        return nullptr;
    const QChar* const first = p;
    const QChar* const last = quoteBackslashOrNul(first, end);
    if (last == end || last->unicode() != u'"' || last == first)
        return nullptr;
    if (!(p = expect(last + 1, end, u',')) || !(p = flatNumber(skipAsciiSpaces(p, end), end, &n1))
        || !(p = expect(p, end, u',')) || !(p = flatNumber(skipAsciiSpaces(p, end), end, &n2))
        || !(p = expect(p, end, u']')))
        return nullptr;
    setView(mFlatText, first, last - first);
    mColon = false;
    mReader->flatEvent(*this, mKey, n0, mFlatText, n1, n2);
    mKey = QString();
    return p;
}

// The colon at p; returns the last character it used up.
JSON_STEP const QChar* Parser::colon(const QChar* p, const QChar* end)
{
    mColon = true;
    // A flush by the usual space after a colon finds nothing pending unless
    // a token is open or an array element waits.
    if (!mTokenStart && (mKey.isEmpty() || mInner != FrameStack::KindArray)) {
        p = skipAsciiSpaces(p + 1, end) - 1;
    }
    return p;
}

// The walk's position: lines and the code points of the current line over
// the text from mCountedTo to p, which is then counted.
void Parser::countTo(const QChar* p)
{
    const QChar* q = mCountedTo;
    mCountedTo = p;
    while (q != p) {
#ifdef JSON_SSE2
        // Runs without line breaks or surrogates, which most text is, in steps of eight.
        for (; p - q >= 8; q += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\n')),
                                                  _mm_cmpeq_epi16(chars, _mm_set1_epi16(u'\r'))),
                _mm_cmpeq_epi16(
                    _mm_and_si128(chars, _mm_set1_epi16(short(0xf800))), _mm_set1_epi16(short(0xd800))));
            if (_mm_movemask_epi8(hits))
                break;
            mColumn += 8;
            mAfterCr = false;
            mAfterHigh = false;
        }
        const QChar* const until = p - q >= 8 ? q + 8 : p;
#else
        const QChar* const until = p;
#endif
        for (; q != until; ++q) {
            const char16_t u = q->unicode();
            if (u == u'\n') {
                if (!mAfterCr) // CR LF is one line break
                    ++mLine;
                mColumn = 0;
            } else if (u == u'\r') {
                ++mLine;
                mColumn = 0;
            } else if (!(QChar::isLowSurrogate(u) && mAfterHigh)) {
                ++mColumn;
            }
            mAfterCr = u == u'\r';
            mAfterHigh = QChar::isHighSurrogate(u);
        }
    }
}

bool Parser::parseText(const QString& text)
{
    if (!mReader)
        return text.isEmpty() || text.front() == QChar(u'\0');
    const QChar* resume = nullptr;
    mCountedTo = text.constData();
    const bool done = walk(text.constData(), text.constData() + text.size(), true, &resume) == Walked;
    countTo(mStopAt);
    return done;
}

// Walks p to end. When more text follows (not last), stops with Suspended
// where the walk must go on once it has come, and keeps every view it holds.
Parser::WalkResult Parser::walk(const QChar* p, const QChar* const end, bool last, const QChar** resume)
{
    mMoreText = !last;

    // Each step leaves p at the next character to act on. Only a close that
    // fails can leave no current reader, and it ends the walk, so the reader
    // is not checked per character. A step that knows the usual successors
    // of its character (a comma or a bracket after a number, a colon after a
    // key) goes to them directly, which the branch predictor can follow far
    // better than one dispatch for everything.
    for (;;) {
        if (p == end)
            goto atEnd;
        switch (classOf(*p)) {
        case ClassSpace:
            flush(p);
            // A second flush in a row finds nothing pending.
            p = skipAsciiSpaces(p + 1, end);
            continue;
        case ClassOther:
            p = token(p, end) + 1;
            if (p == end)
                goto atEnd;
            if (p->unicode() == u',')
                goto comma;
            if (p->unicode() == u']')
                goto closeArray;
            continue;
        case ClassOpenObject:
        openObject:
            if (!pushContainer(FrameStack::KindObject))
                return stop(p, Stopped);
            mReader->beginObject(*this, mKey);
            mKey = QString();
            ++p;
            continue;
        case ClassCloseObject:
        closeObject:
            flush(p);
            if (!closeContainer(FrameStack::KindObject))
                return stop(p, Stopped);
            ++p;
            if (p != end && p->unicode() == u',')
                goto comma;
            continue;
        case ClassOpenArray:
        openArray:
            if (!mTokenStart && mReader->flatArrays()) {
                if (const QChar* after = flatArray(p, end)) {
                    p = after;
                    continue;
                }
            }
            if (!pushContainer(FrameStack::KindArray))
                return stop(p, Stopped);
            mReader->beginArray(*this, mKey);
            mKey = QString();
            ++p;
            continue;
        case ClassCloseArray:
        closeArray:
            flushArray(p);
            if (!closeContainer(FrameStack::KindArray))
                return stop(p, Stopped);
            ++p;
            if (p == end)
                goto atEnd;
            if (p->unicode() == u',')
                goto comma;
            if (p->unicode() == u'}')
                goto closeObject;
            continue;
        case ClassColon:
        colon:
            p = colon(p, end) + 1;
            if (p == end)
                goto atEnd;
            if (p->unicode() == u'[')
                goto openArray;
            if (p->unicode() == u'"')
                goto quote;
            if (p->unicode() == u'{')
                goto openObject;
            continue;
        case ClassComma:
        comma:
            flush(p);
            mColon = false;
            // The flush has just taken whatever was pending.
            p = skipAsciiSpaces(p + 1, end);
            if (p != end && p->unicode() == u'"')
                goto quote;
            continue;
        case ClassQuote:
        quote:
            switch (string(p, end, &p)) {
            case StringRead:
                break;
            case StringOpen:
                if (last)
                    return stop(p, Stopped);
                *resume = p; // the quote: its string goes on in the text to come
                return Suspended;
            case StringAtNul:
                return stop(p, Stopped); // the text ends inside the string
            case StringTell:
                return stop(p, Stopped);
            }
            if (p == end)
                goto atEnd;
            if (p->unicode() == u',')
                goto comma;
            if (p->unicode() == u':')
                goto colon;
            if (p->unicode() == u']')
                goto closeArray;
            continue;
        case ClassEnd:
            return stop(p, Walked);
        }
    }
atEnd:
    if (last)
        return stop(p, Walked);
    *resume = p;
    return Suspended;
}

// The string whose opening quote is at p; next is set to the character after
// its closing quote.
JSON_STEP Parser::StringResult Parser::string(const QChar* p, const QChar* end, const QChar** next)
{
    const QChar* const first = p + 1;
    const QChar* last = quoteOrNul(first, end);
    if (last == end)
        return StringOpen;
    if (last->unicode() == 0)
        return StringAtNul;
    if (last != first && last[-1].unicode() == u'\\') {
        if (mMode == StringMode::Escaped)
            return escapedString(first, end, next);
        if (last + 1 == end && mMoreText)
            return StringOpen; // what follows the quote decides, so read it with it
        mSawBackslashQuote = true;
        if (last + 1 != end && isTell(last[1])) {
            mSawTell = true;
            if (mStopAtTell) {
                *next = last + 1; // what cannot follow is where the read stops
                return StringTell;
            }
        }
    } else if (mMode == StringMode::Escaped && std::find(first, last, QChar(u'\\')) != last) {
        return escapedString(first, end, next);
    }
    if (!mColon) {
        setView(mKey, last == first ? nullptr : first, last - first);
        mKeyDecoded = false;
    } else {
        mColon = false;
        if (last == first) {
            mReader->stringValue(*this, mKey, nullString());
        } else {
            mText.setUnicode(first, last - first);
            mReader->stringValue(*this, mKey, mText);
        }
        mKey = QString();
    }
    *next = last + 1;
    return StringRead;
}

// A string with escapes, whose characters start at first: decoded into a
// scratch string of its own, the key's or the value's.
Parser::StringResult Parser::escapedString(const QChar* first, const QChar* end, const QChar** next)
{
    const QChar* last = first;
    for (;;) {
        last = quoteBackslashOrNul(last, end);
        if (last == end)
            return StringOpen;
        if (last->unicode() == 0)
            return StringAtNul;
        if (last->unicode() == u'"')
            break;
        if (last + 1 == end)
            return StringOpen;
        if (last[1].unicode() == 0)
            return StringAtNul;
        last += 2; // an escaped character never closes the string
    }
    QString& out = mColon ? mText : mKeyBuffer;
    out.resize(last - first);
    out.truncate(unescape(first, last, out.data()) - out.constData());
    if (!mColon) {
        setView(mKey, out.constData(), out.size());
        mKeyDecoded = true;
    } else {
        mColon = false;
        mReader->stringValue(*this, mKey, mText);
        mKey = QString();
    }
    *next = last + 1;
    return StringRead;
}

} // namespace json
