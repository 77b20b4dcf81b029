#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <vector>

class QIODevice;

namespace domain {

// Cuts a CSV text into rows of fields as RFC 4180 writes them: fields
// quoted or not, "" for a quote inside a quoted field, line ends (LF, CR LF,
// a lone CR) inside quotes kept. A UTF-8 byte-order mark is dropped; blank
// lines are skipped. Reads the device in blocks and holds one row at a time,
// so a row longer than MostRowBytes stops the scan rather than the memory.
class CsvScanner
{
public:
    enum Result { Row, End, Stopped, Cancelled };

    explicit CsvScanner(QIODevice* device);

    // Told by the first line (detectDelimiter) unless set before the first row.
    void setDelimiter(char delimiter) { mDelimiter = delimiter; }
    char delimiter() const { return mDelimiter; }
    // The delimiter of the first line (',' ';' or tab, outside quotes, the
    // most frequent; ',' when it has none).
    static char detectDelimiter(const QByteArray& head);
    void setCancel(const std::atomic<bool>* cancel) { mCancel = cancel; }
    void setBytesRead(std::atomic<qint64>* bytesRead) { mBytesRead = bytesRead; }

    Result next();

    int fieldCount() const { return int(mFieldCount); }
    // Valid until the next row is asked for.
    const char* fieldData(int i) const { return mFields[size_t(i)].mData; }
    int fieldSize(int i) const { return mFields[size_t(i)].mSize; }
    QString fieldText(int i) const { return QString::fromUtf8(fieldData(i), fieldSize(i)); }
    // Where field i of the row began in the text: its line, and its column
    // in characters from 1.
    qint64 fieldLine(int i) const { return mPlainRow ? mRowLine : mFieldLines[size_t(i)]; }
    qint64 fieldColumn(int i) const
    {
        return mPlainRow ? 1 + characters(mLineStart, fieldData(i)) : mFieldColumns[size_t(i)];
    }
    // Where the row ended: the character after its last field.
    qint64 endLine() const { return mPlainRow ? mRowLine : mEndLine; }
    qint64 endColumn() const { return mPlainRow ? 1 + characters(mLineStart, mLineEnd) : mEndColumn; }

    // After Stopped: where and why.
    qint64 stopLine() const { return mStopLine; }
    qint64 stopColumn() const { return mStopColumn; }
    const QString& stopReason() const { return mStopReason; }

    static constexpr int MostRowBytes = 4 << 20;

private:
    struct Field
    {
        const char* mData;
        int mSize;
    };

    static qint64 characters(const char* first, const char* end);
    bool fill();
    // A row on one line within the block and without quotes, its fields
    // left where they are; false for any other, which the byte-by-byte
    // walk takes.
    bool plainRow();
    void endField();
    // The byte-by-byte walk of a row, in steps: where in a field it is,
    // and what became of the byte looked at.
    enum WalkState { FieldStart, Unquoted, Quoted, QuoteSeen };
    enum Step {
        Taken, // the byte goes on the field (or opens or closes a quote)
        Again, // go on from where the walk is now, in the new state
        RowEnded,
    };
    Result quotedRow();
    // Takes the bytes that need no look of their own; false for none.
    bool takeRun(WalkState state);
    Step walkByte(WalkState& state, char c);
    void lineBreak(char c);
    Result endOfText(WalkState state);
    Result tooLong(WalkState state);
    void makeTables();
    Result stop(qint64 line, qint64 column, const QString& reason);

    QIODevice* mDevice;
    char mDelimiter = 0;
    // The bytes that go on a field's run as they are, outside quotes and
    // inside them; made once the delimiter is known.
    bool mPlainOutside[256];
    bool mPlainInside[256];
    bool mTables = false;
    const std::atomic<bool>* mCancel = nullptr;
    std::atomic<qint64>* mBytesRead = nullptr;
    qint64 mTaken = 0;

    QByteArray mBlock;
    int mAt = 0;
    int mSize = 0;
    bool mEnd = false;
    bool mFirstBlock = true;
    bool mStoppedOnce = false;

    std::vector<Field> mFields; // the first mFieldCount are the row's
    size_t mFieldCount = 0;
    bool mPlainRow = false; // the fields are in the block, on one line
    qint64 mRowLine = 0;
    const char* mLineStart = nullptr;
    const char* mLineEnd = nullptr;

    std::vector<char> mRow; // a walked row's fields, unquoted, one after another
    std::vector<int> mFieldEnds;
    std::vector<qint64> mFieldLines;
    std::vector<qint64> mFieldColumns;
    qint64 mLine = 1;
    qint64 mColumn = 1;
    bool mAfterCr = false; // the last character was a CR: an LF now is part of it
    qint64 mEndLine = 0;
    qint64 mEndColumn = 0;

    qint64 mFieldLine = 1; // where the field being read began
    qint64 mFieldColumn = 1;
    qint64 mQuoteLine = 0; // where the quote of the field being read opened
    qint64 mQuoteColumn = 0;

    qint64 mStopLine = 0;
    qint64 mStopColumn = 0;
    QString mStopReason;
};

} // namespace domain
