#pragma once

#include "domain/blackboard.h"
#include "domain/csvoptions.h"
#include "domain/nestreader.h"
#include "json/stringmode.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;

namespace json {
class Parser;
class Reader;
} // namespace json

namespace domain {

class Analysis;
class Nest;
class ParallelRead;
class SearchPool;
class Traces;

// What a load made of a log, besides its nest.
struct LoadReport
{
    enum Outcome {
        Loaded, // the text was read; the nest holds what it gave
        CannotOpen, // the file did not open; mError says why
        Cancelled, // stopped by its caller; the nest holds no whole log
        OutOfMemory, // memory ran out; the nest holds no whole log
        Failed, // another fault; mError says what
    };

    Outcome mOutcome = Loaded;
    QString mError;
    json::StringMode mMode = json::StringMode::Raw;
    // The text stopped being a log before its end: where, with the line
    // 1-based and the column counting characters from 1.
    bool mStoppedEarly = false;
    qint64 mStopLine = 0;
    qint64 mStopColumn = 0;
    // Why it stopped, where the reader can tell (a CSV log's); else empty.
    QString mStopReason;
    // The text was read as CSV, of this shape.
    bool mCsv = false;
    CsvShape mCsvShape = CsvShape::Auto;
    // The text ended, or the read stopped, inside a recording: it was closed
    // there, and its complete events are in the nest.
    bool mUnclosed = false;
    // The read stopped at a NUL character, which no UTF-8 text holds.
    bool mStoppedAtNul = false;
    // With the mode Mixed: where escapes began, the { of the top-level
    // recording that showed them.
    qint64 mEscapesLine = 0;
    qint64 mEscapesColumn = 0;
    // The search of some recording ran out of its time budget: what it
    // found depends on the machine's speed.
    bool mBudgetSpent = false;
    // The escaped read a tell asked for went on from this byte of the
    // device, a checkpoint of the raw read, instead of its start; -1 else.
    qint64 mResumedAt = -1;
    qint64 mEventsRead = 0; // events filed into recordings, "up" included
    qint64 mRecordings = 0; // recordings that filed an event
    qint64 mSearchedEvents = 0; // "down" and "menu" events of the recordings searched
    qint64 mDecodeNs = 0; // bytes to text
    qint64 mParseNs = 0; // the parse with the reader, the search left out
    qint64 mSearchNs = 0; // the cycle search with its pattern filing, summed over threads
    int mThreads = 0; // threads that searched beside the reading one
    bool mFilingThread = false; // events were filed on a thread beside the parse
    int mPartThreads = 0; // threads that parsed parts of the text beside the reading one
    qint64 mPartBytes = 0; // bytes of the text those parsed, from its start
};

// How a caller steers a load while it runs.
struct LoadControl
{
    // The load stops soon after this turns true (another thread may set it).
    const std::atomic<bool>* mCancel = nullptr;
    // Bytes of the device read so far, for a caller that shows progress.
    std::atomic<qint64>* mBytesRead = nullptr;
    // Threads searching recordings beside the reading one: -1 as many as
    // help on this machine, 0 none (the search runs on the reading thread).
    // Every count gives the same nest.
    int mThreads = -1;
    // Files the events on a thread of their own while the reading thread
    // parses on: -1 when the machine has processors enough for it and the
    // searchers (three or more), 0 never, 1 always. Gives the same nest.
    int mFilingThread = -1;
    // Parses the raw text in parts on threads of their own, with the search
    // threads (ParallelRead): 0 never, -1 when the machine has processors
    // for it and the text is large, n > 0 on n threads whenever there are
    // search threads. Gives the same nest and report. 0 here, so that a
    // caller asks for the extra threads; the viewer and varnelle-analyze
    // choose -1.
    int mPartThreads = 0;
    // The bytes of a part, about; 0 chooses by the size of the text.
    qint64 mPartBytes = 0;
    // Counts every branch's step pairs when the load is done, for a view
    // that draws segments (Nest::countStepPairs).
    bool mCountStepPairs = false;
    // The file's name, which tells a CSV log (.csv, .tsv) from the log
    // format where its first bytes leave it open; loadFile sets it.
    QString mName;
    // How a CSV log is read.
    CsvOptions mCsv;
    // When given, filled with every recording's events in order (not
    // owned), for routine discovery.
    Traces* mTraces = nullptr;
};

// The one road from a log's bytes to its nest, for the viewer's loader and
// every tool. Keeps its reader and search from one load to the next, so it
// serves loads one at a time.
class LogLoader
{
public:
    // Whether the text that begins with head (the first few kilobytes, or
    // all of a shorter text) is read as a CSV log: the options ask for it,
    // the name ends in .csv or .tsv, or the text is a header line of
    // delimited names with no brace or bracket in sight.
    static bool isCsv(const QByteArray& head, const LoadControl& control);

    // analysis, when given, runs over every recording in place of the cycle
    // search (tests); not owned.
    explicit LogLoader(Analysis* analysis = nullptr);
    ~LogLoader();
    LogLoader(const LogLoader&) = delete;
    LogLoader& operator=(const LogLoader&) = delete;

    // Clears nest and fills it from the device, which is open for reading.
    LoadReport load(QIODevice* device, Nest& nest, const LoadControl& control = LoadControl());
    // The same for the file at path, opened read-only.
    LoadReport loadFile(const QString& path, Nest& nest, const LoadControl& control = LoadControl());

private:
    // resuming: from the parser's checkpoint, the reader rolled back to it.
    bool read(QIODevice* device, Nest& nest, json::Parser& parser, json::StringMode mode, bool filingThread,
        LoadReport& report, bool resuming = false);
    // rewind() puts the device at the text's start, seek(at) at a byte the
    // parser names (false where it cannot).
    void readJson(QIODevice* device, Nest& nest, const LoadControl& control, bool filingThread,
        const std::function<void()>& rewind, const std::function<bool(qint64 at)>& seek, LoadReport& report);
    bool readCsv(
        QIODevice* device, Nest& nest, const LoadControl& control, bool filingThread, LoadReport& report);
    // With the parts' threads asked for: reads the text in parts into the
    // reader and puts the device where one parse goes on (the text's start
    // when no part was taken in); the byte there, -1 else.
    qint64 readParts(QIODevice* device, LoadReport& report, qint64* chars, bool* inArray);
    int choosePartThreads(QIODevice* device, const LoadControl& control, int searchers);
    // Lets go of what the load used, however it ended.
    void endLoad(Nest& nest, const LoadReport& report);
    // Readies the nest and the reader for a read from the start of the text.
    void beginRead(Nest& nest);
    // Runs walk, which tells a reader the log's calls, through the nest
    // reader (on the filing thread when asked); the same for every kind of
    // text. False where the text stopped being a log.
    bool walkInto(bool filingThread, const std::function<bool(json::Reader*)>& walk);
    // After a walk: the pool's last merges end unless hold keeps them for a
    // resumed read, and the report gets the walk's counts and times.
    void endWalk(bool hold, qint64 searchBefore, qint64 poolBefore, qint64 walkNs, LoadReport& report);

    // The analysis with a stopwatch and a count of the events it is given.
    class TimedAnalysis : public Analysis
    {
    public:
        explicit TimedAnalysis(Analysis* inner)
            : mInner(inner)
        {
        }
        void analyse(Nest* nest, const RecycleArray<int>& sequence) override;

        Analysis* mInner;
        qint64 mEvents = 0;
        qint64 mNs = 0;
        bool mBudgetSpent = false;
    };

    Blackboard mSearch;
    TimedAnalysis mTimed;
    NestReader mReader;
    // Made on the first load that wants threads, kept for the next ones.
    std::unique_ptr<SearchPool> mPool;
    std::unique_ptr<ParallelRead> mParts;
    int mPartThreads = 0; // for the next raw read of the load running
    qint64 mPartBytes = 0;
    qint64 mTextStart = 0;
    bool mCustomAnalysis;
    const std::atomic<bool>* mCancel = nullptr; // of the load running
    std::atomic<qint64>* mBytesRead = nullptr; // of the load running
    Traces* mTraces = nullptr; // of the load running
};

} // namespace domain
