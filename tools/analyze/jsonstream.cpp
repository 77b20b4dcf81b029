/*
 * Streams JSON text into an OutputStream piece by piece, remembering one flag for each container
 * still open. Values, keys and opening brackets first pass through beforeValue, which writes the
 * comma and indentation they need; a key then sets mAfterKey so that its value follows on the same
 * line. Calls must nest: each begin needs its end, and a key must get its value before the next
 * key or the end.
 */
#include "jsonstream.h"

#include "outputstream.h"

#include <QLocale>

#include <cmath>

namespace analyze {

namespace {

// Takes one hex digit's worth, 0 to 15, and gives lowercase: 11 becomes 'a' + 11 - 10, which is
// 'b'.
char hexDigit(uint value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnicodeEscape(QByteArray& out, char16_t u)
{
    out += "\\u";
    out += hexDigit((u >> 12) & 0xf);
    out += hexDigit((u >> 8) & 0xf);
    out += hexDigit((u >> 4) & 0xf);
    out += hexDigit(u & 0xf);
}

} // namespace

JsonStream::JsonStream(OutputStream& out, bool compact)
    : mOut(out)
    , mCompact(compact)
{
}

void JsonStream::appendEscaped(QByteArray& out, QStringView text)
{
    const char16_t* src = text.utf16();
    const char16_t* const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                out += static_cast<char>(u);
                continue;
            }
            out += '\\';
            switch (u) {
            case u'"':
                out += '"';
                break;
            case u'\\':
                out += '\\';
                break;
            case 0x8:
                out += 'b';
                break;
            case 0xc:
                out += 'f';
                break;
            case 0xa:
                out += 'n';
                break;
            case 0xd:
                out += 'r';
                break;
            case 0x9:
                out += 't';
                break;
            default:
                out += "u00";
                out += hexDigit(u >> 4);
                out += hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            // Two bytes carry 5 + 6 bits: U+00E9 gives 0xc3 0xa9.
            out += static_cast<char>(0xc0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            out += static_cast<char>(0xe0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // The pair is joined and its second unit consumed here: d83d de00 is U+1F600, written
            // as f0 9f 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            // Not text that UTF-8 can carry; the code unit goes out as it is.
            appendUnicodeEscape(out, u);
        }
    }
}

QByteArray JsonStream::number(double value)
{
    // JSON has no infinity and no NaN (RFC 4627, section 2.4).
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void JsonStream::indent(qsizetype depth)
{
    static const char spaces[] = "                                                                ";
    qsizetype left = 4 * depth;
    while (left > 0) {
        // The -1 keeps the array's closing NUL out of the output; deeper levels take several
        // rounds.
        const qsizetype n = qMin<qsizetype>(left, sizeof(spaces) - 1);
        mOut.write(spaces, n);
        left -= n;
    }
}

void JsonStream::beforeValue()
{
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    // A value outside any container is the document itself and gets neither comma nor indentation.
    if (mFilled.empty())
        return;
    if (mFilled.back())
        mOut.write(mCompact ? "," : ",\n", mCompact ? 1 : 2);
    mFilled.back() = true;
    if (!mCompact)
        indent(static_cast<qsizetype>(mFilled.size()));
}

void JsonStream::open(char bracket)
{
    // This must run before the push below, because the comma and the flag belong to the container
    // that holds the new one.
    beforeValue();
    mOut.write(bracket);
    if (!mCompact)
        mOut.write('\n');
    mFilled.push_back(false);
}

void JsonStream::close(char bracket)
{
    Q_ASSERT(!mFilled.empty() && !mAfterKey);
    const bool filled = mFilled.back();
    mFilled.pop_back();
    if (!mCompact) {
        // open has already ended its line, so an empty container needs no second line end: an
        // empty array one level down is "[", a new line, four spaces and "]".
        if (filled)
            mOut.write('\n');
        // The entry is popped by now, so the bracket lines up with the line that opened the
        // container.
        indent(static_cast<qsizetype>(mFilled.size()));
    }
    mOut.write(bracket);
    // Only the document as a whole ends its line.
    if (mFilled.empty() && !mCompact)
        mOut.write('\n');
}

void JsonStream::beginObject()
{
    open('{');
}

void JsonStream::endObject()
{
    close('}');
}

void JsonStream::beginArray()
{
    open('[');
}

void JsonStream::endArray()
{
    close(']');
}

void JsonStream::key(QStringView name)
{
    Q_ASSERT(!mAfterKey);
    beforeValue();
    mScratch.clear();
    mScratch += '"';
    appendEscaped(mScratch, name);
    mScratch += mCompact ? "\":" : "\": ";
    mOut.write(mScratch);
    mAfterKey = true;
}

void JsonStream::value(qint64 number)
{
    beforeValue();
    mOut.write(QByteArray::number(number));
}

void JsonStream::value(double number)
{
    beforeValue();
    mOut.write(JsonStream::number(number));
}

void JsonStream::value(QStringView text)
{
    beforeValue();
    mScratch.clear();
    mScratch += '"';
    appendEscaped(mScratch, text);
    mScratch += '"';
    mOut.write(mScratch);
}

} // namespace analyze
