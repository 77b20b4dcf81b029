#pragma once

#include "domain/csvoptions.h"
#include "domain/csvplan.h"
#include "domain/csvscanner.h"
#include "domain/csvtime.h"
#include "json/stack.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class QIODevice;

namespace json {
class Reader;
}

namespace domain {

// Reads a CSV log as the JSON parser reads the log format: it tells a
// json::Reader one object per recording and one event array per row,
// ["down" or "menu": time, key, x, y], so the rows take the JSON events'
// road (the nest reader, its filing thread, the search). The time is the
// row's in milliseconds since 1970 when it parses, else the cell's text (or
// "-"), so a row keeps its place without one.
//
// A key without a position on screen gets one on a grid: one block per
// application, side by side in the order they first appear, the keys of a
// block in rows in the order they first appear.
class CsvLogReader : public json::Stack
{
public:
    explicit CsvLogReader(const CsvOptions& options);

    void setCancel(const std::atomic<bool>* cancel) { mCancel = cancel; }
    void setBytesRead(std::atomic<qint64>* bytesRead) { mBytesRead = bytesRead; }

    // False when it stopped before the end of the text (stopped() says so)
    // or was cancelled. Whatever came before a stop is told as usual, the
    // recording it was in closed.
    bool read(QIODevice* device, json::Reader* reader);

    bool cancelled() const { return mCancelled; }
    bool stopped() const { return mStopped; }
    qint64 stopLine() const { return mStopLine; }
    qint64 stopColumn() const { return mStopColumn; }
    const QString& stopReason() const { return mStopReason; }
    // The shape read, once the header is.
    CsvShape shape() const { return mPlan.shape(); }
    char delimiter() const { return mDelimiter; }
    const QStringList& header() const { return mHeader; }

    // What the import dialog shows before a load: the shape, the header and
    // the keys of the first rows (the rows without one left out), or why
    // the text cannot be read.
    struct Preview
    {
        CsvShape mShape = CsvShape::Generic;
        char mDelimiter = ',';
        QStringList mHeader;
        QStringList mKeys;
        QString mError;
    };
    static Preview preview(QIODevice* device, const CsvOptions& options, int rows);

    // Grid of the keys without a position.
    static constexpr double GridStep = 60;
    static constexpr int GridColumns = 8;
    static constexpr double BlockWidth = GridColumns * GridStep + 2 * GridStep;

    bool pushReader(json::Reader* reader) override;
    int valueCount() override;

private:
    struct Frame
    {
        json::Reader* mReader;
        int mCount;
    };

    // A row's key and, when it does not read, its time's text: kept from
    // one row to the next, and so is their storage.
    struct RowText
    {
        QString mKey;
        QString mTime;
        CsvTimeCache mTimeCache;
    };

    bool readHeader();
    // The next row, when there is one of the header's width; else false,
    // with the stop or the cancel noted.
    bool nextRow();
    // The row as an event of its recording.
    void fileRow(RowText& text);
    // Closes the recording the row does not belong to: another value of the
    // recording column, another user, or a pause longer than the gap.
    void followRecording(bool timed, double time);
    void stop(qint64 line, qint64 column, const QString& reason);
    void openRecording();
    void closeRecording();
    void event(int gesture, bool timed, double time, const QString& timeText, const QString& key, double x,
        double y);
    QPointF place(const QString& key);

    CsvOptions mOptions;
    CsvPlan mPlan;
    CsvScanner* mScanner = nullptr;
    const std::atomic<bool>* mCancel = nullptr;
    std::atomic<qint64>* mBytesRead = nullptr;
    std::vector<Frame> mFrames;
    bool mOpen = false;
    QByteArray mRecording; // the recording column's value of the open recording
    bool mTimed = false;
    double mLastTime = 0;
    QStringList mHeader;
    char mDelimiter = ',';

    QHash<QString, QPointF> mPlaces;
    QHash<QString, int> mBlocks;
    std::vector<int> mBlockCounts;
    QString mApplication;

    bool mCancelled = false;
    bool mStopped = false;
    qint64 mStopLine = 0;
    qint64 mStopColumn = 0;
    QString mStopReason;
};

} // namespace domain
