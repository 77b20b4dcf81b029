#include "domain/logloader.h"

#include "domain/csvlogreader.h"
#include "domain/csvscanner.h"
#include "domain/nest.h"
#include "domain/parallelread.h"
#include "domain/searchpool.h"
#include "domain/traces.h"
#include "domain/workpool.h"
#include "json/parser.h"
#include "json/relay.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace domain {

void LogLoader::TimedAnalysis::analyse(Nest* nest, const RecycleArray<int>& sequence)
{
    mEvents += sequence.count();
    QElapsedTimer timer;
    timer.start();
    mInner->analyse(nest, sequence);
    mNs += timer.nsecsElapsed();
    if (mInner->budgetSpent())
        mBudgetSpent = true;
}

LogLoader::LogLoader(Analysis* analysis)
    // Members are made in order; each one only keeps the address of the last.
    : mTimed(analysis ? analysis : &mSearch)
    , mReader(&mTimed)
    , mCustomAnalysis(analysis != nullptr)
{
}

LogLoader::~LogLoader() = default;

namespace {

// Gives a sequential device's bytes again from the start: what was read is
// kept, so a second read takes the kept bytes first and then goes on with
// the device.
class Replay : public QIODevice
{
public:
    explicit Replay(QIODevice* source)
        : mSource(source)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    void rewind(qint64 to = 0)
    {
        close();
        mAt = qBound<qint64>(0, to, mKept.size());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        if (mAt == mKept.size()) {
            const qint64 got = mSource->read(data, size);
            if (got <= 0)
                return got;
            mKept.append(data, got);
            mAt += got;
            return got;
        }
        const qint64 n = qMin<qint64>(size, mKept.size() - mAt);
        std::memcpy(data, mKept.constData() + mAt, size_t(n));
        mAt += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* mSource;
    QByteArray mKept;
    qint64 mAt = 0;
};

} // namespace

void LogLoader::beginRead(Nest& nest)
{
    nest.clear();
    mTimed.mEvents = 0;
    mTimed.mBudgetSpent = false;
    if (SearchPool* pool = mReader.searchPool())
        pool->begin(&nest, mCancel);
    mReader.setNest(&nest);
    if (mTraces)
        mTraces->clear();
    mReader.setTraces(mTraces);
}

bool LogLoader::walkInto(bool filingThread, const std::function<bool(json::Reader*)>& walk)
{
    if (!filingThread)
        return walk(&mReader);
    // The parse alone is the reading thread's longest part once the search
    // has threads of its own; the filing goes beside it.
    json::Relay relay(&mReader, mCancel);
    const bool done = walk(relay.front());
    relay.finish();
    return done;
}

void LogLoader::endWalk(bool hold, qint64 searchBefore, qint64 poolBefore, qint64 walkNs, LoadReport& report)
{
    SearchPool* pool = mReader.searchPool();
    // The pool's last merges end before anything reads the nest or reads
    // into it again; but a tell with a checkpoint behind it keeps what the
    // pool holds, for the escaped read to go back to.
    const bool searched = hold || mReader.finishLoad();
    // The search on other threads overlaps the walk; on this one it is part
    // of the walk and counted apart.
    const qint64 hereNs = mTimed.mNs - searchBefore;
    report.mSearchNs += hereNs + (pool ? pool->searchNs() - poolBefore : 0);
    report.mParseNs += walkNs - hereNs;
    report.mSearchedEvents = mTimed.mEvents + (pool ? pool->searchedEvents() : 0);
    report.mEventsRead = mReader.eventsFiled();
    report.mRecordings = mReader.recordingsFiled();
    report.mBudgetSpent = mTimed.mBudgetSpent || (pool && pool->budgetSpent());
    if (!searched)
        throw std::bad_alloc();
}

// One read of the whole text in the given mode into the cleared nest.
bool LogLoader::read(QIODevice* device, Nest& nest, json::Parser& parser, json::StringMode mode,
    bool filingThread, LoadReport& report, bool resuming)
{
    SearchPool* pool = mReader.searchPool();
    if (!resuming)
        beginRead(nest);
    parser.setStringMode(mode);
    const qint64 searchBefore = mTimed.mNs;
    // The pool's clock runs on from the read a resumed one goes on from.
    const qint64 poolBefore = resuming && pool ? pool->searchNs() : 0;
    QElapsedTimer timer;
    timer.start();
    qint64 partChars = 0;
    bool inArray = false;
    const qint64 rest
        = resuming || mode != json::StringMode::Raw ? -1 : readParts(device, report, &partChars, &inArray);
    // Text that is not a well-formed log still yields whatever was read up
    // to where the parse ended.
    const bool done = walkInto(filingThread, [&](json::Reader* reader) {
        if (resuming)
            return parser.resume(device, reader);
        if (rest > mTextStart)
            return parser.parseFrom(device, reader, mTextStart, rest, partChars, inArray);
        return parser.parse(device, reader);
    });
    // A read that is to stop, or that a tell sends back to the start, keeps
    // nothing; any other keeps every complete event it read.
    report.mUnclosed = false;
    if (!parser.cancelled() && !(parser.sawTell() && !done))
        report.mUnclosed = mReader.closeOpenRecordings();
    const bool hold = !done && parser.sawTell() && parser.hasCheckpoint() && mReader.markHeld();
    endWalk(hold, searchBefore, poolBefore, timer.nsecsElapsed() - parser.decodeNanoseconds(), report);
    report.mDecodeNs += parser.decodeNanoseconds();
    report.mMode = mode;
    // A read that was told to stop did not stop at a place in the text.
    // A NUL ends the text: no UTF-8 text holds one, so it is a stop too.
    report.mStoppedAtNul = parser.endedAtNul() && !parser.cancelled();
    report.mStoppedEarly = (!done || report.mStoppedAtNul) && !parser.cancelled();
    report.mStopLine = !report.mStoppedEarly ? 0 : done ? parser.nulLine() : parser.stopLine();
    report.mStopColumn = !report.mStoppedEarly ? 0 : done ? parser.nulColumn() : parser.stopColumn();
    return done;
}

qint64 LogLoader::readParts(QIODevice* device, LoadReport& report, qint64* chars, bool* inArray)
{
    const int threads = mPartThreads;
    mPartThreads = 0; // the first raw read only
    if (threads <= 0 || !mReader.searchPool() || device->isSequential())
        return -1;
    if (!mParts || mParts->threadCount() != threads)
        mParts = std::make_unique<ParallelRead>(threads);
    ParallelRead::Settings settings;
    settings.mPartBytes = mPartBytes;
    settings.mCancel = mCancel;
    settings.mBytesRead = mBytesRead;
    settings.mTraces = mTraces != nullptr;
    const ParallelRead::Rest rest = mParts->read(device, mTextStart, mReader, settings);
    report.mPartThreads = threads;
    report.mPartBytes = rest.mByte - mTextStart;
    *chars = rest.mChar;
    *inArray = rest.mInArray;
    if (!device->seek(rest.mByte))
        throw std::runtime_error("the text cannot be read again");
    return rest.mByte;
}

bool LogLoader::readCsv(
    QIODevice* device, Nest& nest, const LoadControl& control, bool filingThread, LoadReport& report)
{
    CsvLogReader csv(control.mCsv);
    csv.setCancel(mCancel);
    csv.setBytesRead(control.mBytesRead);
    beginRead(nest);
    const qint64 searchBefore = mTimed.mNs;
    QElapsedTimer timer;
    timer.start();
    const bool done = walkInto(filingThread, [&](json::Reader* reader) { return csv.read(device, reader); });
    report.mUnclosed = false;
    if (!csv.cancelled())
        mReader.closeOpenRecordings();
    endWalk(false, searchBefore, 0, timer.nsecsElapsed(), report);
    report.mCsv = true;
    report.mCsvShape = csv.shape();
    report.mStoppedEarly = csv.stopped();
    report.mStopLine = csv.stopLine();
    report.mStopColumn = csv.stopColumn();
    report.mStopReason = csv.stopReason();
    if (csv.cancelled())
        report.mOutcome = LoadReport::Cancelled;
    return done;
}

namespace {

// The first 16 KB of the text, or all of a shorter one.
QByteArray readHead(QIODevice* device)
{
    QByteArray head;
    head.resize(16 * 1024);
    qint64 got = 0;
    while (got < head.size()) {
        const qint64 n = device->read(head.data() + got, head.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    head.resize(got);
    return head;
}

bool endsWith(const QString& name, const char* suffix)
{
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

} // namespace

bool LogLoader::isCsv(const QByteArray& head, const LoadControl& control)
{
    const CsvOptions& options = control.mCsv;
    if (options.mForce || options.mShape != CsvShape::Auto || options.hasMapping())
        return true;
    if (endsWith(control.mName, ".csv") || endsWith(control.mName, ".tsv"))
        return true;
    // The log format's texts, UTF-16 ones too, are never taken for CSV.
    if (head.contains('\0') || head.contains('{') || head.contains('['))
        return false;
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype end = head.indexOf('\n', at);
    if (end < 0)
        end = head.size();
    const QByteArray line = head.mid(at, end - at);
    const char delimiter = CsvScanner::detectDelimiter(line);
    return line.count(delimiter) >= 1 && !line.trimmed().isEmpty();
}

// Reads raw, as a log written without escapes must be read, and reads
// again with escapes only when the raw read shows that the text was written
// with them: a tell, or a stop before the end in a text holding \". The
// second read is kept after a tell, since pairs of escaped quotes inside one
// key do not throw a raw read off step and only give wrong keys; after a
// mere stop it is kept only when it files more events.
void LogLoader::readJson(QIODevice* device, Nest& nest, const LoadControl& control, bool filingThread,
    const std::function<void()>& rewind, const std::function<bool(qint64 at)>& seek, LoadReport& report)
{
    json::Parser parser;
    parser.setStopAtTell(true);
    // Only the search threads' pool can hold recordings for a checkpoint.
    parser.setCheckpoints(mReader.searchPool() != nullptr);
    parser.setCancel(control.mCancel);
    parser.setBytesRead(control.mBytesRead); // each read counts from the start again
    const bool rawDone = read(device, nest, parser, json::StringMode::Raw, filingThread, report);
    if (parser.cancelled()) {
        // no second read for a load that is to stop
    } else if (parser.sawTell()) {
        // A logger that began to escape partway (or two logs joined)
        // wrote raw before the tell: its lone backslashes would swallow
        // the structure of an escaped read, which then files less than
        // the raw read did before the tell. Raw up to the recording that
        // holds the tell and escaped from there keeps both parts.
        const qint64 rawEvents = report.mEventsRead;
        const qint64 turn = parser.tellRecordingOffset();
        parser.setCheckpoints(false);
        // Until the first string holding a backslash both reads are the
        // same: the escaped one goes on from the checkpoint there when
        // the raw one kept it, else from the start.
        const qint64 at = parser.hasCheckpoint() ? parser.checkpointByte() : -1;
        if (at >= 0 && mReader.rollback() && seek(at)) {
            read(device, nest, parser, json::StringMode::Escaped, filingThread, report, true);
            report.mResumedAt = at;
        } else {
            // Whatever the pool still holds of the raw read is merged
            // before the nest is read into again.
            mReader.finishLoad();
            rewind();
            read(device, nest, parser, json::StringMode::Escaped, filingThread, report);
        }
        if (!parser.cancelled() && report.mEventsRead < rawEvents && turn >= 0) {
            report.mResumedAt = -1;
            rewind();
            parser.setEscapesFrom(turn);
            read(device, nest, parser, json::StringMode::Mixed, filingThread, report);
            report.mEscapesLine = parser.escapesLine();
            report.mEscapesColumn = parser.escapesColumn();
        }
    } else if (!rawDone && parser.sawBackslashQuote()) {
        const qint64 rawEvents = report.mEventsRead;
        rewind();
        read(device, nest, parser, json::StringMode::Escaped, filingThread, report);
        if (!parser.cancelled() && report.mEventsRead <= rawEvents) {
            rewind();
            read(device, nest, parser, json::StringMode::Raw, filingThread, report);
        }
    }
    if (parser.cancelled() || (mCancel && mCancel->load()))
        report.mOutcome = LoadReport::Cancelled;
}

// Beside the reading thread, the parts' threads and the searchers share the
// processors. The search and merge of a recording cost about twice its parse
// and filing, so where the machine chooses, about three tenths of the
// processors beside the reading thread parse parts and the rest search
// (measured on eight: five searchers and two parts' threads beat four and
// three by a fifth; on four, two and one beat two and two). A text under a
// few parts' worth is not worth cutting. Gives the searchers to start.
int LogLoader::choosePartThreads(QIODevice* device, const LoadControl& control, int searchers)
{
    constexpr qint64 SmallestText = 4 * 1024 * 1024;
    mPartThreads = 0;
    const qint64 size = device->isSequential() ? 0 : device->size() - device->pos();
    if (searchers <= 0 || control.mPartThreads == 0 || size <= 0)
        return searchers;
    const int processors = processorCount();
    if (control.mPartThreads > 0) {
        mPartThreads = control.mPartThreads;
    } else if (processors >= 3 && size >= SmallestText) {
        mPartThreads = std::max(1, ((processors - 1) * 3 + 5) / 10);
        if (control.mThreads < 0)
            searchers = std::max(1, processors - 1 - mPartThreads);
    }
    mPartBytes = control.mPartBytes > 0
        ? control.mPartBytes
        : std::clamp<qint64>(size / (16 * std::max(1, mPartThreads)), 256 * 1024, 1024 * 1024);
    return searchers;
}

// Reads the head of the text to choose its reader.
LoadReport LogLoader::load(QIODevice* device, Nest& nest, const LoadControl& control)
{
    LoadReport report;
    mTimed.mNs = 0;
    mCancel = control.mCancel;
    mBytesRead = control.mBytesRead;
    mTraces = control.mTraces;
    mSearch.setCancel(control.mCancel);
    // A test's own analysis runs where the reader is.
    const bool filingThread = control.mFilingThread < 0 ? processorCount() >= 3 : control.mFilingThread > 0;
    int threads = mCustomAnalysis ? 0
        : control.mThreads < 0    ? SearchPool::threadsToUse(filingThread ? 2 : 1)
                                  : control.mThreads;
    try {
        std::unique_ptr<Replay> replay;
        if (device->isSequential()) {
            replay.reset(new Replay(device));
            device = replay.get();
        }
        const qint64 start = device->pos();
        mTextStart = start;
        threads = choosePartThreads(device, control, threads);
        if (threads > 0 && (!mPool || mPool->threadCount() != threads))
            mPool = std::make_unique<SearchPool>(threads);
        mReader.setSearchPool(threads > 0 ? mPool.get() : nullptr);
        report.mThreads = threads;
        report.mFilingThread = filingThread;
        const auto rewind = [&]() {
            if (replay)
                replay->rewind();
            else
                device->seek(start);
        };
        // To a byte the parser names, which counts as the device does.
        const auto seek = [&](qint64 at) {
            if (!replay)
                return device->seek(at);
            replay->rewind(at);
            return true;
        };
        const QByteArray head = readHead(device);
        rewind();
        if (isCsv(head, control)) {
            readCsv(device, nest, control, filingThread, report);
            if (mCancel && mCancel->load())
                report.mOutcome = LoadReport::Cancelled;
        } else {
            readJson(device, nest, control, filingThread, rewind, seek, report);
        }
        // Here, on the loading thread, rather than in the first paint. A
        // stop meanwhile leaves lists without their pairs: no whole load.
        if (report.mOutcome == LoadReport::Loaded && control.mCountStepPairs && !nest.countStepPairs(mCancel))
            report.mOutcome = LoadReport::Cancelled;
    } catch (const std::bad_alloc&) {
        report = LoadReport();
        report.mOutcome = LoadReport::OutOfMemory;
    } catch (const std::exception& e) {
        report = LoadReport();
        report.mOutcome = LoadReport::Failed;
        report.mError = QString::fromLocal8Bit(e.what());
    }
    endLoad(nest, report);
    return report;
}

void LogLoader::endLoad(Nest& nest, const LoadReport& report)
{
    // Nothing may still be merging into the nest once the load returns.
    mReader.finishLoad();
    mReader.setNest(nullptr);
    mReader.setSearchPool(nullptr);
    mReader.setTraces(nullptr);
    if (mTraces && report.mOutcome != LoadReport::Loaded)
        mTraces->clear();
    mTraces = nullptr;
    mCancel = nullptr;
    mBytesRead = nullptr;
    mPartThreads = 0;
    if (mParts)
        mParts->trim();
    // What a big load left in the reader's and the allocator's pools goes
    // back, so that a small load after it does not hold gigabytes.
    mReader.trim();
    nest.trim();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

LoadReport LogLoader::loadFile(const QString& path, Nest& nest, const LoadControl& control)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        nest.clear();
        LoadReport report;
        report.mOutcome = LoadReport::CannotOpen;
        report.mError = file.errorString();
        return report;
    }
    if (!control.mName.isEmpty())
        return load(&file, nest, control);
    LoadControl named = control;
    named.mName = path;
    return load(&file, nest, named);
}

} // namespace domain
