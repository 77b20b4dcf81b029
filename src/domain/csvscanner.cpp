#include "domain/csvscanner.h"

#include <QIODevice>

#include <cstring>

namespace domain {

namespace {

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
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\n' || c == '\r')
            break;
        else if (c == ',')
            ++comma;
        else if (c == ';')
            ++semicolon;
        else if (c == '\t')
            ++tab;
    }
    if (tab > 0 && tab >= comma && tab >= semicolon)
        return '\t';
    if (semicolon > comma)
        return ';';
    return ',';
}

bool CsvScanner::fill()
{
    if (mEnd)
        return false;
    if (mCancel && mCancel->load(std::memory_order_relaxed)) {
        mEnd = true;
        return false;
    }
    if (mBlock.size() != BlockBytes)
        mBlock.resize(BlockBytes);
    const qint64 got = mDevice->read(mBlock.data(), BlockBytes);
    if (got <= 0) {
        mEnd = true;
        return false;
    }
    mTaken += got;
    if (mBytesRead)
        mBytesRead->store(mTaken, std::memory_order_relaxed);
    mAt = 0;
    mSize = int(got);
    if (mFirstBlock) {
        mFirstBlock = false;
        if (mSize >= 3 && std::memcmp(mBlock.constData(), "\xEF\xBB\xBF", 3) == 0)
            mAt = 3;
        if (mDelimiter == 0)
            mDelimiter = detectDelimiter(QByteArray::fromRawData(mBlock.constData() + mAt, mSize - mAt));
    }
    return mAt < mSize || fill();
}

void CsvScanner::endField()
{
    mFieldEnds.push_back(int(mRow.size()));
    mFieldLines.push_back(mFieldLine);
    mFieldColumns.push_back(mFieldColumn);
}

CsvScanner::Result CsvScanner::stop(qint64 line, qint64 column, const QString& reason)
{
    mStoppedOnce = true;
    mStopLine = line;
    mStopColumn = column;
    mStopReason = reason;
    return Stopped;
}

CsvScanner::Result CsvScanner::next()
{
    if (mStoppedOnce)
        return Stopped;
    enum State { FieldStart, Unquoted, Quoted, QuoteSeen };
    State state = FieldStart;
    mRow.clear();
    mFieldEnds.clear();
    mFieldLines.clear();
    mFieldColumns.clear();
    mFieldLine = mLine;
    mFieldColumn = mColumn;
    qint64 quoteLine = 0;
    qint64 quoteColumn = 0;
    for (;;) {
        if (mAt == mSize && !fill()) {
            if (mCancel && mCancel->load(std::memory_order_relaxed))
                return Cancelled;
            if (state == Quoted)
                return stop(quoteLine, quoteColumn, QStringLiteral("a quoted field that does not close"));
            if (state == FieldStart && mFieldEnds.empty())
                return End;
            endField();
            mEndLine = mLine;
            mEndColumn = mColumn;
            return Row;
        }
        const char c = mBlock.constData()[mAt];
        if (c == '\0')
            return stop(mLine, mColumn, QStringLiteral("binary data (a NUL byte), not CSV text"));
        if (c == '\n' && mAfterCr) {
            // the LF of a CR LF whose CR ended a line already
            mAfterCr = false;
            ++mAt;
            continue;
        }
        mAfterCr = false;
        switch (state) {
        case FieldStart:
            if (c == '"') {
                state = Quoted;
                quoteLine = mLine;
                quoteColumn = mColumn;
                break;
            }
            if ((c == '\n' || c == '\r') && mFieldEnds.empty()) {
                // a blank line
                ++mAt;
                ++mLine;
                mColumn = 1;
                mAfterCr = c == '\r';
                mFieldLine = mLine;
                mFieldColumn = mColumn;
                continue;
            }
            state = Unquoted;
            continue;
        case QuoteSeen:
            if (c == '"') {
                mRow.push_back('"');
                state = Quoted;
                break;
            }
            // what follows the closing quote belongs to the field as it stands
            state = Unquoted;
            continue;
        case Unquoted:
            if (c == mDelimiter) {
                endField();
                ++mAt;
                ++mColumn;
                mFieldLine = mLine;
                mFieldColumn = mColumn;
                state = FieldStart;
                continue;
            }
            if (c == '\n' || c == '\r') {
                endField();
                mEndLine = mLine;
                mEndColumn = mColumn;
                ++mAt;
                ++mLine;
                mColumn = 1;
                mAfterCr = c == '\r';
                return Row;
            }
            mRow.push_back(c);
            break;
        case Quoted:
            if (c == '"') {
                state = QuoteSeen;
                break;
            }
            mRow.push_back(c);
            if (c == '\n' || c == '\r') {
                ++mAt;
                ++mLine;
                mColumn = 1;
                mAfterCr = c == '\r';
                continue;
            }
            break;
        }
        // c is taken
        ++mAt;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++mColumn;
        if (mRow.size() > size_t(MostRowBytes)) {
            if (state == Quoted || state == QuoteSeen)
                return stop(quoteLine, quoteColumn,
                    QStringLiteral("a quoted field of more than %1 MB; its quote may not close")
                        .arg(MostRowBytes >> 20));
            return stop(mLine, mColumn, QStringLiteral("a line of more than %1 MB").arg(MostRowBytes >> 20));
        }
    }
}

} // namespace domain
