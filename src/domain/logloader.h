#pragma once

#include "domain/blackboard.h"
#include "domain/nestreader.h"
#include "json/stringmode.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QIODevice;

namespace json {
class Parser;
}

namespace domain {

class Analysis;
class Nest;
class SearchPool;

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
    qint64 mSearchedEvents = 0; // "down" and "menu" events of the recordings searched
    qint64 mDecodeNs = 0; // bytes to text
    qint64 mParseNs = 0; // the parse with the reader, the search left out
    qint64 mSearchNs = 0; // the cycle search with its pattern filing, summed over threads
    int mThreads = 0; // threads that searched beside the reading one
    bool mFilingThread = false; // events were filed on a thread beside the parse
};

// How a caller steers a load while it runs.
struct LoadControl
{
    // The load stops soon after this turns true (another thread may set it).
    const std::atomic<bool>* mCancel = nullptr;
    // Bytes of the device read so far, for a caller that shows progress.
    std::atomic<qint64>* mBytesRead = nullptr;
    // loadFile refuses a FIFO, a device or a socket without opening it.
    bool mRegularFileOnly = false;
    // Threads searching recordings beside the reading one: -1 as many as
    // help on this machine, 0 none (the search runs on the reading thread).
    // Every count gives the same nest.
    int mThreads = -1;
    // Files the events on a thread of their own while the reading thread
    // parses on: -1 when the machine has processors enough for it and the
    // searchers (three or more), 0 never, 1 always. Gives the same nest.
    int mFilingThread = -1;
    // Counts every branch's step pairs when the load is done, for a view
    // that draws segments (Nest::countStepPairs).
    bool mCountStepPairs = false;
};

// The one road from a log's bytes to its nest, for the viewer's loader and
// every tool. Keeps its reader and search from one load to the next, so it
// serves loads one at a time.
class LogLoader
{
public:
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
    bool mCustomAnalysis;
    const std::atomic<bool>* mCancel = nullptr; // of the load running
};

} // namespace domain
