#include "json/parser.h"

#include "json/decode.h"
#include "json/reader.h"

#include <QIODevice>
#include <QStringView>

#include <cfloat>
#include <cstdint>
#include <exception>

namespace json {

namespace {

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

const QString& nullString()
{
    static const QString null;
    return null;
}

// Exact powers of ten: every one up to 1e22 is representable as a double.
constexpr double sPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals such as 120, -3 or 40.25, which make up nearly every number
// of a log, without the general conversion. The digits form an integer m of
// at most 2^53 and the token means m / 10^f with f <= 22: both operands are
// exact doubles and the division rounds correctly, so the result is the
// correctly rounded value that QString::toDouble gives too. Anything else
// (exponents, leading zeros, a bare dot, a plus sign, words) is left to it.
bool plainDecimal(const QChar* p, const QChar* end, double* value)
{
#if FLT_EVAL_METHOD != 0
    return false;
#endif
    const bool negative = p != end && *p == u'-';
    if (negative)
        ++p;
    if (p == end)
        return false;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    if (*p == u'0') {
        ++p;
    } else {
        while (p != end && p->unicode() >= u'0' && p->unicode() <= u'9') {
            if (++digits > 19)
                return false;
            mantissa = mantissa * 10 + (p->unicode() - u'0');
            ++p;
        }
        if (digits == 0)
            return false;
    }
    if (p != end && *p == u'.') {
        ++p;
        while (p != end && p->unicode() >= u'0' && p->unicode() <= u'9') {
            if (++digits > 19)
                return false;
            mantissa = mantissa * 10 + (p->unicode() - u'0');
            ++fraction;
            ++p;
        }
        if (fraction == 0)
            return false;
    }
    if (p != end || mantissa > (std::uint64_t(1) << 53) || fraction > 22)
        return false;
    double v = double(mantissa);
    if (fraction)
        v /= sPow10[fraction];
    *value = negative ? -v : v;
    return true;
}

} // namespace

Parser::Parser()
    : mStates(StateFactory::instance())
{
}

// The list's destructor destroys every frame record through the factory; no
// reader is called.
Parser::~Parser()
{
    mStates.clear();
}

bool Parser::parse(QIODevice* device, Reader* reader)
{
    if (!device || !reader)
        return false;
    if (!begin(reader))
        return false;
    const QString text = decodeText(device->readAll());
    const bool done = parseText(text);
    // Drop the views before the text goes.
    mKey = QString();
    mTokenStart = nullptr;
    return done;
}

bool Parser::parse(const QString& text, Reader* reader)
{
    if (!reader)
        return false;
    if (!begin(reader))
        return false;
    const bool done = parseText(text);
    mKey = QString();
    mTokenStart = nullptr;
    return done;
}

bool Parser::begin(Reader* reader)
{
    mStates.clear();
    mReader = nullptr;
    if (!pushReader(reader))
        return false;
    mColon = false;
    mTokenStart = nullptr;
    mKey = QString();
    mText = QString();
    return true;
}

bool Parser::pushReader(Reader* reader)
{
    if (!reader)
        return false;
    try {
        State* state = mStates.add();
        state->mReader = reader;
        state->mKind = State::KindReader;
        state->mCount = 0;
    } catch (const std::exception&) {
        return false;
    }
    mReader = reader;
    return true;
}

int Parser::valueCount()
{
    return mStates.isEmpty() ? 0 : mStates.first()->mCount;
}

bool Parser::pushContainer(int kind)
{
    mColon = false;
    try {
        State* state = mStates.add();
        state->mReader = nullptr;
        state->mKind = kind;
        state->mCount = 0;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool Parser::closeContainer(int kind)
{
    mReader = nullptr;
    mColon = false;
    for (;;) {
        if (mStates.isEmpty())
            return false;
        if (Reader* reader = mStates.first()->mReader) {
            if (kind == State::KindObject)
                reader->endObject(*this);
            else
                reader->endArray(*this);
            reader->released();
        }
        const int popped = mStates.first()->mKind;
        mStates.removeFirst();
        if (popped & kind)
            break;
    }
    for (auto* node = mStates.firstNode(); node; node = node->next) {
        if (node->item->mReader) {
            mReader = node->item->mReader;
            return true;
        }
    }
    return false;
}

bool Parser::readNumber(const QChar* end, double* value)
{
    const QChar* start = mTokenStart;
    mTokenStart = nullptr;
    if (!start || start == end)
        return false;
    if (plainDecimal(start, end, value))
        return true;
    bool ok = false;
    *value = QStringView(start, end - start).toDouble(&ok);
    return ok;
}

// The value that ends at end, in the innermost container; outside any
// container the document behaves like the inside of an object.
void Parser::flush(const QChar* end)
{
    if (!mTokenStart && mKey.isEmpty())
        return; // nothing can be pending
    for (auto* node = mStates.firstNode(); node; node = node->next) {
        const int kind = node->item->mKind;
        if (kind == State::KindArray) {
            flushArray(end);
            return;
        }
        if (kind == State::KindObject)
            break;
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

void Parser::flushArray(const QChar* end)
{
    if (!mKey.isEmpty()) {
        if (mReader)
            mReader->stringValue(*this, nullString(), mKey);
        if (!mStates.isEmpty())
            ++mStates.first()->mCount;
        mKey = QString();
    }
    double value = 0;
    if (!readNumber(end, &value))
        return;
    if (mReader) {
        mReader->numberValue(*this, nullString(), value);
        if (!mStates.isEmpty())
            ++mStates.first()->mCount;
    }
}

bool Parser::parseText(const QString& text)
{
    const QChar* const begin = text.constData();
    qsizetype length = text.size();
    // The text ends at its first NUL character.
    const qsizetype nul = QStringView(text).indexOf(QChar(u'\0'));
    if (nul >= 0)
        length = nul;
    if (length == 0)
        return true;
    if (!mReader)
        return false;
    const QStringView view(begin, length);
    const QChar* const end = begin + length;

    for (const QChar* p = begin;;) {
        switch (classOf(*p)) {
        case ClassOpenObject:
            if (!pushContainer(State::KindObject))
                return false;
            mReader->beginObject(*this, mKey);
            mKey = QString();
            break;
        case ClassCloseObject:
            flush(p);
            if (!closeContainer(State::KindObject))
                return false;
            break;
        case ClassOpenArray:
            if (!pushContainer(State::KindArray))
                return false;
            mReader->beginArray(*this, mKey);
            mKey = QString();
            break;
        case ClassCloseArray:
            flushArray(p);
            if (!closeContainer(State::KindArray))
                return false;
            break;
        case ClassColon:
            mColon = true;
            break;
        case ClassComma:
            flush(p);
            mColon = false;
            break;
        case ClassQuote: {
            const QChar* const first = p + 1;
            if (first == end)
                return false;
            // No escapes: the next quote always closes the string.
            const qsizetype quote = view.indexOf(QChar(u'"'), first - begin);
            if (quote < 0)
                return false;
            const QChar* const last = begin + quote;
            if (!mColon) {
                mKey = last == first ? QString() : QString::fromRawData(first, last - first);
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
            p = last;
            break;
        }
        case ClassSpace:
            flush(p);
            // A second flush in a row finds nothing pending.
            while (p + 1 != end && classOf(p[1]) == ClassSpace)
                ++p;
            break;
        default:
            if (!mTokenStart)
                mTokenStart = p;
            // Ordinary characters inside a token change nothing.
            while (p + 1 != end && classOf(p[1]) == ClassOther)
                ++p;
            break;
        }
        ++p;
        if (p == end)
            return true;
        if (!mReader)
            return false;
    }
}

} // namespace json
