/*
 * Turns the bytes of a device into CSV rows, one for each call of next(). next() first tries
 * plainRow(), which cuts a row in place inside the current block; where that gives up, quotedRow()
 * walks the row from its start, copying field bytes into mRow and calling fill() whenever the
 * block runs out. Both ways share the position in the block, the line and column counters and the
 * CR flag, so either can take over where the other ended a row. The field pointers lead into
 * mBlock or mRow, which a later next() may overwrite.
 */
#include "domain/csvscanner.h"

#include <QIODevice>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace domain {

namespace {

// A row that crosses the end of a block cannot be cut in place and falls to the copying walk. The
// size is below MostRowBytes, so a row cut in place needs no length check.
constexpr int BlockBytes = 1 << 20;

} // namespace

CsvScanner::CsvScanner(QIODevice* device)
    : mDevice(device)
{
}

char CsvScanner::detectDelimiter(const QByteArray& head)
{
    int comma = 0;
    int semicolon = 0;
    int tab = 0;
    bool quoted = false;
    for (const char c : head) {
        // The line ends the look even inside quotes: the delimiter must not
        // hang on how much of the text a first read gives.
        if (c == '\n' || c == '\r')
            break;
        // A doubled quote inside a field turns the flag off and on again, so the text after it
        // still counts as quoted.
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == ',')
            ++comma;
        else if (c == ';')
            ++semicolon;
        else if (c == '\t')
            ++tab;
    }
    // Ties go to the tab first and to the comma before the semicolon: "a;b,c" has one of each and
    // gives a comma, "a;b;c,d" gives a semicolon by two to one.
    if (tab > 0 && tab >= comma && tab >= semicolon)
        return '\t';
    if (semicolon > comma)
        return ';';
    return ',';
}

bool CsvScanner::fill()
{
    // mEnd latches: after an end or a cancel the device is not read again, and further calls fail
    // at once.
    if (mEnd)
        return false;
    // A cancel looks like the end of the text to the caller; endOfText() reads the flag again to
    // tell the two apart.
    if (mCancel && mCancel->load(std::memory_order_relaxed)) {
        mEnd = true;
        return false;
    }
    if (mBlock.size() != BlockBytes)
        mBlock.resize(BlockBytes);
    qint64 got = mDevice->read(mBlock.data(), BlockBytes);
    if (got <= 0) {
        mEnd = true;
        return false;
    }
    // The first block holds the whole first line, whose delimiter is the
    // text's, however few bytes a read of the device gives.
    while (mFirstBlock && got < BlockBytes && !std::memchr(mBlock.constData(), '\n', size_t(got))
        && !std::memchr(mBlock.constData(), '\r', size_t(got))) {
        const qint64 more = mDevice->read(mBlock.data() + got, BlockBytes - got);
        if (more <= 0)
            break;
        got += more;
    }
    // Counts bytes when they are read, not when their rows are returned, so the figure runs ahead
    // by up to a block.
    mTaken += got;
    if (mBytesRead)
        mBytesRead->store(mTaken, std::memory_order_relaxed);
    mAt = 0;
    mSize = int(got);
    if (mFirstBlock) {
        mFirstBlock = false;
        // The mark is stepped over before the delimiter is looked for, and mColumn is left alone,
        // so the first field still begins at column 1.
        if (mSize >= 3 && std::memcmp(mBlock.constData(), "\xEF\xBB\xBF", 3) == 0)
            mAt = 3;
        if (mDelimiter == 0)
            mDelimiter = detectDelimiter(QByteArray::fromRawData(mBlock.constData() + mAt, mSize - mAt));
    }
    // A first block of nothing but the mark leaves mAt at mSize, so another read decides whether
    // any text follows.
    return mAt < mSize || fill();
}

void CsvScanner::makeTables()
{
    // Indexed by the unsigned byte. A quote is plain outside quotes, since it opens a field only
    // as its first byte; the delimiter is plain inside them. Line ends and NUL are plain in
    // neither, so they reach the walk's own tests.
    for (int c = 0; c < 256; ++c) {
        const bool lineOrNul = c == '\n' || c == '\r' || c == '\0';
        mPlainOutside[c] = !lineOrNul && c != static_cast<unsigned char>(mDelimiter);
        mPlainInside[c] = !lineOrNul && c != '"';
    }
    mTables = true;
}

void CsvScanner::endField()
{
    // Ends are kept as offsets because mRow may move while it grows; next() makes pointers of them
    // once the row is whole. The three vectors stay in step, one entry for each field.
    mFieldEnds.push_back(int(mRow.size()));
    mFieldLines.push_back(mFieldLine);
    mFieldColumns.push_back(mFieldColumn);
}

CsvScanner::Result CsvScanner::stop(qint64 line, qint64 column, const QString& reason)
{
    // Latches the scan: each later next() returns Stopped, with the first place and reason kept.
    mStoppedOnce = true;
    mStopLine = line;
    mStopColumn = column;
    mStopReason = reason;
    return Stopped;
}

qint64 CsvScanner::characters(const char* first, const char* end)
{
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). In "a,é,b" four
    // characters in five bytes come before b, which puts it at column 5.
    qint64 n = 0;
    for (const char* c = first; c < end; ++c)
        n += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    return n;
}

bool CsvScanner::plainRow()
{
    for (;;) {
        // The delimiter is unknown until fill() has seen the first block, so the first row goes
        // through the walk unless setDelimiter() was called, and even then the empty block sends
        // it there.
        if (mAt == mSize || mDelimiter == 0)
            return false;
        const char* first = mBlock.constData() + mAt;
        const char* blockEnd = mBlock.constData() + mSize;
        // The walk ended the last line at a CR; this LF belongs to it and must not count as a
        // blank line.
        if (mAfterCr && *first == '\n') {
            ++mAt;
            mAfterCr = false;
            continue;
        }
        // The fields go into mFields by count, its size only ever grown.
        size_t count = 0;
        const char* field = first;
        const auto addField = [&](const char* end) {
            if (count == mFields.size())
                mFields.resize(count * 2 + 16);
            mFields[count++] = {field, int(end - field)};
            field = end + 1;
        };
        // The first line end, quote, CR or NUL; the delimiters before it cut
        // the fields.
        const char* stop = nullptr;
        const char* p = first;
#ifdef __SSE2__
        const __m128i delimiter = _mm_set1_epi8(mDelimiter);
        while (!stop && blockEnd - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            unsigned delimiters = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, delimiter)));
            const unsigned stops = unsigned(_mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                _mm_or_si128(
                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())))));
            if (stops) {
                // Delimiters at or after the stop are not part of this row's cutting: with the
                // stop at bit 5 the mask is 0x1F and keeps bits 0 to 4.
                const int at = __builtin_ctz(stops);
                delimiters &= (1u << at) - 1;
                stop = p + at;
            }
            while (delimiters) {
                addField(p + __builtin_ctz(delimiters));
                // Clears the lowest set bit, so the fields are added from left to right.
                delimiters &= delimiters - 1;
            }
            p += 16;
        }
#endif
        // Takes the last bytes of the block, fewer than 16, or the whole search where SSE2 is not
        // there.
        for (; !stop && p < blockEnd; ++p) {
            const char b = *p;
            if (b == mDelimiter)
                addField(p);
            else if (b == '\n' || b == '\r' || b == '"' || b == '\0')
                stop = p;
        }
        // Only a line end within the block makes a plain row.
        const char* next = nullptr;
        // A lone CR, or a CR as the block's last byte, is left to the walk, which can look for the
        // LF in the next block.
        if (stop && *stop == '\n')
            next = stop + 1;
        else if (stop && *stop == '\r' && stop + 1 < blockEnd && stop[1] == '\n')
            next = stop + 2;
        // Neither mAt nor mLine has moved for this row, so the walk starts again at its first
        // byte.
        if (!next) {
            mFields.clear();
            return false;
        }
        mAt = int(next - mBlock.constData());
        mAfterCr = false;
        const qint64 line = mLine++;
        mColumn = 1;
        if (stop == first)
            continue; // a blank line
        // The last field has no delimiter after it; "a," thus gives two fields, the second empty.
        addField(stop);
        mFieldCount = count;
        mPlainRow = true;
        mRowLine = line;
        mLineStart = first;
        mLineEnd = stop;
        return true;
    }
}

CsvScanner::Result CsvScanner::next()
{
    if (mStoppedOnce)
        return Stopped;
    mPlainRow = false;
    if (plainRow())
        return Row;
    const Result result = quotedRow();
    if (result == Row) {
        // The walk is over and mRow no longer grows, so pointers into it hold now. Ends of 1, 1
        // and 3 give fields of 1, 0 and 2 bytes.
        if (mFields.size() < mFieldEnds.size())
            mFields.resize(mFieldEnds.size());
        int start = 0;
        for (size_t i = 0; i < mFieldEnds.size(); ++i) {
            mFields[i] = {mRow.data() + start, mFieldEnds[i] - start};
            start = mFieldEnds[i];
        }
        mFieldCount = mFieldEnds.size();
    }
    return result;
}

CsvScanner::Result CsvScanner::quotedRow()
{
    WalkState state = FieldStart;
    mRow.clear();
    mFieldEnds.clear();
    mFieldLines.clear();
    mFieldColumns.clear();
    mFieldLine = mLine;
    mFieldColumn = mColumn;
    for (;;) {
        if (mAt == mSize && !fill())
            return endOfText(state);
        if (!mTables)
            makeTables();
        // FieldStart and QuoteSeen are left out because their next byte decides the state.
        if ((state == Unquoted || state == Quoted) && takeRun(state)) {
            if (mRow.size() > size_t(MostRowBytes))
                return tooLong(state);
            continue;
        }
        const char c = mBlock.constData()[mAt];
        if (c == '\0')
            return stop(mLine, mColumn, QStringLiteral("binary data (a NUL byte), not CSV text"));
        if (c == '\n' && mAfterCr) {
            // the LF of a CR LF whose CR ended a line already
            mAfterCr = false;
            // Inside quotes both bytes of a CR LF are kept, yet the line was already counted at
            // the CR.
            if (state == Quoted)
                mRow.push_back(c);
            ++mAt;
            continue;
        }
        mAfterCr = false;
        const Step step = walkByte(state, c);
        if (step == RowEnded)
            return Row;
        // walkByte() has either moved mAt itself or wants the same byte looked at in the new
        // state.
        if (step == Again)
            continue;
        ++mAt;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++mColumn;
        if (mRow.size() > size_t(MostRowBytes))
            return tooLong(state);
    }
}

bool CsvScanner::takeRun(WalkState state)
{
    // A run of bytes that need no look of their own, taken at once.
    const bool* plain = state == Unquoted ? mPlainOutside : mPlainInside;
    const unsigned char* first = reinterpret_cast<const unsigned char*>(mBlock.constData()) + mAt;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(mBlock.constData()) + mSize;
    const unsigned char* r = first;
    qint64 characters = 0;
    while (r != end && plain[*r]) {
        characters += (*r & 0xC0) != 0x80;
        ++r;
    }
    if (r == first)
        return false;
    mRow.insert(mRow.end(), first, r);
    mAt += int(r - first);
    mColumn += characters;
    mAfterCr = false;
    return true;
}

CsvScanner::Step CsvScanner::walkByte(WalkState& state, char c)
{
    switch (state) {
    case FieldStart:
        if (c == '"') {
            state = Quoted;
            mQuoteLine = mLine;
            mQuoteColumn = mColumn;
            return Taken;
        }
        // With a field already ended the line is not blank: after "a," the line end must still
        // close an empty second field.
        if ((c == '\n' || c == '\r') && mFieldEnds.empty()) {
            // a blank line
            lineBreak(c);
            mFieldLine = mLine;
            mFieldColumn = mColumn;
            return Again;
        }
        state = Unquoted;
        return Again;
    case QuoteSeen:
        if (c == '"') {
            mRow.push_back('"');
            state = Quoted;
            return Taken;
        }
        // what follows the closing quote belongs to the field as it stands
        state = Unquoted;
        return Again;
    case Unquoted:
        if (c == mDelimiter) {
            endField();
            ++mAt;
            ++mColumn;
            mFieldLine = mLine;
            mFieldColumn = mColumn;
            state = FieldStart;
            return Again;
        }
        if (c == '\n' || c == '\r') {
            endField();
            // Taken before lineBreak(), which moves the counters to the next line.
            mEndLine = mLine;
            mEndColumn = mColumn;
            lineBreak(c);
            return RowEnded;
        }
        mRow.push_back(c);
        return Taken;
    case Quoted:
        if (c == '"') {
            state = QuoteSeen;
            return Taken;
        }
        mRow.push_back(c);
        if (c == '\n' || c == '\r') {
            lineBreak(c);
            return Again;
        }
        return Taken;
    }
    return Taken;
}

void CsvScanner::lineBreak(char c)
{
    ++mAt;
    ++mLine;
    mColumn = 1;
    mAfterCr = c == '\r';
}

CsvScanner::Result CsvScanner::endOfText(WalkState state)
{
    // Must come first: a cancelled scan may be halfway through a field and would otherwise pass
    // for a row or an unclosed quote.
    if (mCancel && mCancel->load(std::memory_order_relaxed))
        return Cancelled;
    if (state == Quoted)
        return stop(mQuoteLine, mQuoteColumn, QStringLiteral("a quoted field that does not close"));
    // Nothing was begun, so there is no row. Text that ends in "a," has a field ended already and
    // still gets its empty last one below.
    if (state == FieldStart && mFieldEnds.empty())
        return End;
    endField();
    mEndLine = mLine;
    mEndColumn = mColumn;
    return Row;
}

CsvScanner::Result CsvScanner::tooLong(WalkState state)
{
    // The opening quote is the useful place to report: a quote left open swallows the lines after
    // it, far from where the limit is hit.
    if (state == Quoted || state == QuoteSeen)
        return stop(mQuoteLine, mQuoteColumn,
            QStringLiteral("a quoted field of more than %1 MB; its quote may not close")
                .arg(MostRowBytes >> 20));
    return stop(mLine, mColumn, QStringLiteral("a line of more than %1 MB").arg(MostRowBytes >> 20));
}

} // namespace domain
