/*
 * Turns CSV rows into the calls a JSON parser would make. read() plans the columns from the
 * header, then for each row decides whether the open recording ends, opens one if needed and tells
 * the event. The frame stack mirrors the JSON nesting: the bottom frame holds the caller's reader,
 * the next the recording's and the top the event's, each popped once its end is told. Errors and
 * cancels are noted in members and end the loop, after which the open recording is still closed.
 * preview() uses the same header and key code without telling any reader.
 */
#include "domain/csvlogreader.h"

#include "domain/csvtime.h"
#include "domain/gesture.h"
#include "json/reader.h"

#include <cmath>

namespace domain {

namespace {

// Any gesture other than menu and up counts as down. The names are static, so a row builds no new
// string for them.
const QString& arrayName(int gesture)
{
    static const QString down = QStringLiteral("down");
    static const QString up = QStringLiteral("up");
    static const QString menu = QStringLiteral("menu");
    return gesture == GestureMenu ? menu : gesture == GestureUp ? up : down;
}

} // namespace

CsvLogReader::CsvLogReader(const CsvOptions& options)
    : mOptions(options)
{
}

bool CsvLogReader::pushReader(json::Reader* reader)
{
    if (!reader || mFrames.empty())
        return false;
    // Replaces the reader of the top frame only. The frame below keeps its own, so popping brings
    // the parent back.
    mFrames.back().mReader = reader;
    return true;
}

int CsvLogReader::valueCount()
{
    return mFrames.empty() ? 0 : mFrames.back().mCount;
}

void CsvLogReader::stop(qint64 line, qint64 column, const QString& reason)
{
    mStopped = true;
    mStopLine = line;
    mStopColumn = column;
    mStopReason = reason;
}

bool CsvLogReader::readHeader()
{
    const CsvScanner::Result result = mScanner->next();
    // Asked after next(), once the scanner has read a row; a comma stands in when it has no
    // delimiter to tell.
    mDelimiter = mScanner->delimiter() ? mScanner->delimiter() : ',';
    if (result == CsvScanner::Cancelled) {
        mCancelled = true;
        return false;
    }
    if (result == CsvScanner::Stopped) {
        stop(mScanner->stopLine(), mScanner->stopColumn(), mScanner->stopReason());
        return false;
    }
    // No row at all returns false with no stop noted, which preview() reports as "no header line".
    if (result == CsvScanner::End)
        return false;
    mHeader.clear();
    for (int i = 0; i < mScanner->fieldCount(); ++i)
        mHeader << mScanner->fieldText(i).trimmed();
    QString error;
    // The header is stored before this can fail, so preview() can show it beside the error.
    if (!mPlan.build(mHeader, mOptions, &error)) {
        stop(mScanner->fieldLine(0), mScanner->fieldColumn(0), error);
        return false;
    }
    return true;
}

void CsvLogReader::openRecording()
{
    json::Reader* reader = mFrames.back().mReader;
    // The new frame starts with the parent's reader and must exist before beginObject(), during
    // which the parent may put a child reader in it through pushReader().
    mFrames.push_back({reader, 0});
    reader->beginObject(*this, QString());
    mOpen = true;
}

void CsvLogReader::closeRecording()
{
    // Makes a second call harmless: both a change of recording and the end of the text close
    // without asking whether one is open.
    if (!mOpen)
        return;
    mFrames.back().mReader->endObject(*this);
    mFrames.pop_back();
    mOpen = false;
}

void CsvLogReader::event(
    int gesture, bool timed, double time, const QString& timeText, const QString& key, double x, double y)
{
    json::Reader* reader = mFrames.back().mReader;
    const QString& name = arrayName(gesture);
    // The short road takes the time as a number, so a row whose time did not parse goes value by
    // value below.
    if (timed && reader->flatArrays()) {
        reader->flatEvent(*this, name, time, key, x, y);
        return;
    }
    mFrames.push_back({reader, 0});
    reader->beginArray(*this, name);
    // Fetched again after beginArray(), which may have put another reader on the frame.
    json::Reader* inner = mFrames.back().mReader;
    if (timed)
        inner->numberValue(*this, QString(), time);
    else
        inner->stringValue(*this, QString(), timeText);
    // Counted after the value is told, so during each call valueCount() is that value's place: 0
    // for the time, 1 for the key, 2 and 3 for x and y.
    ++mFrames.back().mCount;
    inner->stringValue(*this, QString(), key);
    ++mFrames.back().mCount;
    inner->numberValue(*this, QString(), x);
    ++mFrames.back().mCount;
    inner->numberValue(*this, QString(), y);
    ++mFrames.back().mCount;
    inner->endArray(*this);
    mFrames.pop_back();
}

QPointF CsvLogReader::place(const QString& key)
{
    // A key keeps its first place, even when it comes back under another application.
    const auto found = mPlaces.constFind(key);
    if (found != mPlaces.constEnd())
        return found.value();
    mPlan.application(*mScanner, mApplication);
    auto block = mBlocks.find(mApplication);
    if (block == mBlocks.end()) {
        block = mBlocks.insert(mApplication, int(mBlockCounts.size()));
        mBlockCounts.push_back(0);
    }
    // The count before this key is its place in the block. Blocks are 600 wide, so the tenth key
    // (k = 9) of the second block lands at x = 600 + 60 = 660, y = 60.
    const int k = mBlockCounts[size_t(block.value())]++;
    const QPointF at(block.value() * BlockWidth + (k % GridColumns) * GridStep, (k / GridColumns) * GridStep);
    mPlaces.insert(key, at);
    return at;
}

bool CsvLogReader::read(QIODevice* device, json::Reader* reader)
{
    CsvScanner scanner(device);
    scanner.setCancel(mCancel);
    scanner.setBytesRead(mBytesRead);
    mScanner = &scanner;
    // State from an earlier read is dropped here. mRecording and mLastTime may keep old values,
    // since they are looked at only while mOpen and mTimed are true.
    mFrames.assign(1, Frame{reader, 0});
    mOpen = false;
    mTimed = false;
    mPlaces.clear();
    mBlocks.clear();
    mBlockCounts.clear();
    mCancelled = false;
    mStopped = false;
    mStopLine = 0;
    mStopColumn = 0;
    mStopReason.clear();
    const bool header = readHeader();
    RowText text;
    while (header && nextRow())
        fileRow(text);
    closeRecording();
    mScanner = nullptr;
    mFrames.clear();
    return header && !mStopped && !mCancelled;
}

bool CsvLogReader::nextRow()
{
    const CsvScanner& scanner = *mScanner;
    const CsvScanner::Result result = mScanner->next();
    if (result == CsvScanner::End)
        return false;
    if (result == CsvScanner::Cancelled) {
        mCancelled = true;
        return false;
    }
    if (result == CsvScanner::Stopped) {
        stop(scanner.stopLine(), scanner.stopColumn(), scanner.stopReason());
        return false;
    }
    const int columns = int(mHeader.size());
    const int fields = scanner.fieldCount();
    if (fields != columns) {
        const bool more = fields > columns;
        // A row too long is reported at its first surplus field, one too short at its end.
        stop(more ? scanner.fieldLine(columns) : scanner.endLine(),
            more ? scanner.fieldColumn(columns) : scanner.endColumn(),
            QStringLiteral("a row of %1 fields where the header has %2").arg(fields).arg(columns));
        return false;
    }
    return true;
}

void CsvLogReader::fileRow(RowText& text)
{
    const CsvScanner& scanner = *mScanner;
    double time = 0;
    const int timeColumn = mPlan.timeColumn();
    const bool timed = timeColumn >= 0
        && parseCsvTime(
            scanner.fieldData(timeColumn), size_t(scanner.fieldSize(timeColumn)), &time, &text.mTimeCache);
    // Must come before mLastTime is updated, as it compares this row's time with that of the last
    // row that had one. Rows without a time in between do not reset the pause.
    followRecording(timed, time);
    if (timed) {
        mTimed = true;
        mLastTime = time;
    }
    QString& key = text.mKey;
    mPlan.key(scanner, key);
    // Every row is an event, so that a row's place is its event's.
    if (key.isEmpty())
        key = QStringLiteral("(no key)");
    if (!mOpen)
        openRecording();
    double x = 0;
    double y = 0;
    if (!mPlan.position(scanner, &x, &y)) {
        const QPointF at = place(key);
        x = at.x();
        y = at.y();
    }
    // Only untimed rows refresh this text. For a timed row it may still be an earlier row's, which
    // event() does not use.
    if (!timed) {
        text.mTime = timeColumn >= 0 ? scanner.fieldText(timeColumn).trimmed() : QString();
        CsvPlan::cleanKey(text.mTime);
        if (text.mTime.isEmpty())
            text.mTime = QStringLiteral("-");
    }
    event(mPlan.gesture(scanner), timed, time, text.mTime, key, x, y);
}

// A recording column, when there is one, decides alone and pauses are ignored. Otherwise a gap of
// 1000 after time 5000 keeps 6000 in the recording and closes it for 6001 or 3999; a gap of 0 or
// less never splits.
void CsvLogReader::followRecording(bool timed, double time)
{
    const CsvScanner& scanner = *mScanner;
    const int recording = mPlan.recordingColumn();
    if (recording >= 0) {
        const QByteArray value
            = QByteArray::fromRawData(scanner.fieldData(recording), scanner.fieldSize(recording));
        // Only neighbouring rows are compared, so the values A, B, A make three recordings.
        if (!mOpen || value != mRecording) {
            closeRecording();
            // A deep copy: value merely points at the scanner's field, and assigning it would keep
            // that pointer.
            mRecording = QByteArray(value.constData(), value.size());
        }
        return;
    }
    // Back in time by as much is where the next user's rows begin in a log
    // kept user by user.
    if (timed && mTimed && mOptions.mGapMs > 0 && std::abs(time - mLastTime) > double(mOptions.mGapMs))
        closeRecording();
}

CsvLogReader::Preview CsvLogReader::preview(QIODevice* device, const CsvOptions& options, int rows)
{
    Preview preview;
    CsvLogReader reader(options);
    CsvScanner scanner(device);
    reader.mScanner = &scanner;
    if (!reader.readHeader()) {
        preview.mError = reader.mStopped ? QStringLiteral("line %1, column %2: %3")
                                               .arg(reader.mStopLine)
                                               .arg(reader.mStopColumn)
                                               .arg(reader.mStopReason)
                                         : QStringLiteral("no header line");
        preview.mHeader = reader.mHeader;
        preview.mDelimiter = reader.mDelimiter;
        return preview;
    }
    preview.mShape = reader.mPlan.shape();
    preview.mHeader = reader.mHeader;
    preview.mDelimiter = reader.mDelimiter;
    QString key;
    // The limit counts keys gathered, not rows read, so rows with an empty key let the scan run
    // further.
    while (preview.mKeys.size() < rows && scanner.next() == CsvScanner::Row) {
        reader.mPlan.key(scanner, key);
        if (!key.isEmpty())
            preview.mKeys << key;
    }
    // A stop after the header leaves the keys found so far in place beside the error.
    if (scanner.stopReason().size())
        preview.mError = QStringLiteral("line %1, column %2: %3")
                             .arg(scanner.stopLine())
                             .arg(scanner.stopColumn())
                             .arg(scanner.stopReason());
    return preview;
}

} // namespace domain
