#include "domain/parallelread.h"

#include "domain/analysis.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "domain/traces.h"
#include "json/parser.h"
#include "json/split.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>

#include <chrono>
#include <new>

namespace domain {

namespace {

// Parts in hand at once, per parsing thread: enough that none waits for the
// reading thread, few enough to keep the bytes in hand a small share of the
// text.
constexpr int PartsPerThread = 2;
// A text that goes on this many parts without a cut (one long recording) is
// left to the one parse.
constexpr int MostPartsWithoutCut = 8;

} // namespace

struct ParallelRead::Part
{
    qint64 mByte = 0; // of the device, where the part begins
    qint64 mLength = 0; // bytes of the text
    // A spare byte and the text: the spare one is the part's [ where the
    // part is inside the array and not at its start.
    QByteArray mBytes;
    int mSkip = 1;
    bool mInArray = false;
    bool mDone = false;
    bool mOk = false;
    qint64 mChars = 0; // characters of the text
    FiledPart mFiled;
    Traces mTraces;
};

struct ParallelRead::Worker
{
    Analysis mNoSearch; // never called: a part's reader searches nothing
    Nest mEmpty;
    NestReader mReader{&mNoSearch};
    json::Parser mParser;
};

ParallelRead::ParallelRead(int threads)
{
    threads = std::max(1, threads);
    mHelper = std::make_unique<Worker>();
    for (int i = 0; i < threads; ++i) {
        mWorkers.push_back(std::make_unique<Worker>());
        Worker* worker = mWorkers.back().get();
        mThreads.emplace_back([this, worker] { work(worker); });
    }
}

ParallelRead::~ParallelRead()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
        mQueue.clear();
    }
    mWork.notify_all();
    for (std::thread& thread : mThreads)
        thread.join();
}

void ParallelRead::trim()
{
    std::lock_guard lock(mMutex);
    for (auto& worker : mWorkers)
        worker->mReader.trim();
    mHelper->mReader.trim();
}

void ParallelRead::work(Worker* worker)
{
    std::unique_lock lock(mMutex);
    for (;;) {
        mWork.wait(lock, [&] { return mStop || !mQueue.empty(); });
        if (mQueue.empty())
            return;
        Part* part = mQueue.front();
        mQueue.pop_front();
        lock.unlock();
        parse(worker, *part);
        lock.lock();
        part->mDone = true;
        mDone.notify_all();
    }
}

void ParallelRead::parse(Worker* worker, Part& part)
{
    part.mOk = false;
    if (mAbort.load(std::memory_order_relaxed))
        return;
    NestReader& reader = worker->mReader;
    json::Parser& parser = worker->mParser;
    try {
        QBuffer buffer(&part.mBytes);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(part.mSkip);
        reader.setNest(&worker->mEmpty);
        part.mTraces.clear();
        reader.setTraces(mTraces ? &part.mTraces : nullptr);
        part.mFiled.mTraces = mTraces ? &part.mTraces : nullptr;
        reader.setPart(&part.mFiled);
        parser.setStringMode(json::StringMode::Raw);
        parser.setStopAtTell(true);
        parser.setCheckpoints(false);
        parser.setCancel(&mAbort);
        const bool done = parser.parse(&buffer, &reader);
        part.mOk = done && parser.atRecordEdge(part.mInArray) && reader.atRecordEdge();
        if (part.mOk) {
            reader.endPart();
            part.mChars = parser.textChars() - (part.mSkip == 0 ? 1 : 0);
        }
    } catch (const std::bad_alloc&) {
        // The one parse from here meets the shortage itself.
        part.mOk = false;
    }
    reader.setPart(nullptr);
    reader.setTraces(nullptr);
    reader.setNest(nullptr);
    if (!part.mOk) {
        part.mFiled.mRecordings.clear();
        part.mFiled.mKeys.clear();
    }
    part.mBytes = QByteArray();
}

// What one read() has in hand.
struct ParallelRead::Reading
{
    Reading(QIODevice* device, qint64 start, NestReader& reader, const Settings& settings, int threads)
        : mDevice(device)
        , mStart(start)
        , mReader(reader)
        , mSettings(settings)
        , mPartBytes(std::max<qint64>(settings.mPartBytes, 64))
        , mBlock(std::max<qint64>(mPartBytes / 4, 16))
        , mMostParts(static_cast<size_t>(PartsPerThread * threads + 1))
        , mCarry(fresh())
        , mCut(start)
        , mRest{start, 0, false}
    {
        mSplitter.lookFrom(start + mPartBytes);
    }

    // A spare byte, then the bytes from the cut on: a part takes the buffer
    // whole, and only what follows its end is copied to the next.
    QByteArray fresh() const
    {
        QByteArray bytes;
        bytes.reserve(mPartBytes + 2 * mBlock + 1);
        bytes.append('[');
        return bytes;
    }
    bool cancelled() const { return mSettings.mCancel && mSettings.mCancel->load(std::memory_order_relaxed); }
    // Whether the next block is worth cutting into parts.
    bool goesOn() const
    {
        return !mFailed && !mAtEnd && mSplitter.unsafeAt() < 0 && !cancelled()
            && mCarry.size() - 1 < MostPartsWithoutCut * mPartBytes;
    }

    QIODevice* const mDevice;
    const qint64 mStart;
    NestReader& mReader;
    const Settings& mSettings;
    const qint64 mPartBytes;
    const qint64 mBlock;
    const size_t mMostParts;
    json::RecordSplitter mSplitter;
    QByteArray mCarry;
    qint64 mCut;
    Rest mRest;
    bool mFailed = false;
    bool mAtEnd = false;
    std::deque<std::unique_ptr<Part>> mParts;
};

ParallelRead::Rest ParallelRead::read(
    QIODevice* device, qint64 start, NestReader& reader, const Settings& settings)
{
    mAbort = false;
    mTraces = settings.mTraces;
    Reading reading(device, start, reader, settings, threadCount());
    try {
        if (!device->seek(start))
            return reading.mRest;
        while (reading.goesOn()) {
            takeIn(reading, false);
            while (reading.mParts.size() >= reading.mMostParts && !reading.mFailed)
                takeIn(reading, true);
            if (reading.mFailed || !readBlock(reading))
                break;
            if (reading.mSplitter.cut() >= 0)
                handOver(reading);
        }
        while (!reading.mParts.empty())
            takeIn(reading, true);
    } catch (...) {
        abandon(reading);
        throw;
    }
    return reading.mRest;
}

bool ParallelRead::readBlock(Reading& reading)
{
    QByteArray& carry = reading.mCarry;
    const qsizetype had = carry.size();
    carry.resize(had + reading.mBlock);
    const qint64 got = reading.mDevice->read(carry.data() + had, reading.mBlock);
    carry.resize(had + std::max<qint64>(got, 0));
    if (got <= 0) {
        reading.mAtEnd = true;
        return false;
    }
    reading.mSplitter.scan(carry.constData() + 1, had - 1, got, reading.mCut);
    return true;
}

void ParallelRead::handOver(Reading& reading)
{
    json::RecordSplitter& splitter = reading.mSplitter;
    QByteArray& carry = reading.mCarry;
    auto part = std::make_unique<Part>();
    part->mByte = reading.mCut;
    part->mLength = splitter.cut() - reading.mCut;
    part->mInArray = splitter.inArray();
    part->mSkip = part->mInArray && reading.mCut != reading.mStart ? 0 : 1;
    part->mFiled.mSpares = reading.mReader.searchPool();
    QByteArray next = reading.fresh();
    next.append(carry.constData() + 1 + part->mLength, carry.size() - 1 - part->mLength);
    carry.truncate(1 + part->mLength);
    part->mBytes = std::move(carry);
    carry = std::move(next);
    reading.mCut = splitter.cut();
    reading.mRest.mInArray = part->mInArray;
    splitter.lookFrom(reading.mCut + reading.mPartBytes);
    {
        std::lock_guard lock(mMutex);
        mQueue.push_back(part.get());
    }
    reading.mParts.push_back(std::move(part));
    mWork.notify_one();
}

void ParallelRead::takeIn(Reading& reading, bool wait)
{
    std::deque<std::unique_ptr<Part>>& parts = reading.mParts;
    std::unique_lock lock(mMutex);
    while (!parts.empty()) {
        Part& front = *parts.front();
        if (!front.mDone) {
            if (!wait)
                return;
            // The reading thread waits for the parsing ones far more than
            // it cuts: rather than wait, it parses the next part queued.
            if (!mQueue.empty()) {
                Part* part = mQueue.front();
                mQueue.pop_front();
                lock.unlock();
                parse(mHelper.get(), *part);
                lock.lock();
                part->mDone = true;
                continue;
            }
            mDone.wait_for(lock, std::chrono::milliseconds(20));
            if (reading.cancelled())
                mAbort = true;
            continue;
        }
        wait = false;
        if (!front.mOk || reading.mFailed || reading.cancelled()) {
            // The rest goes to the one parse from here.
            reading.mFailed = true;
            mAbort = true;
            parts.pop_front();
            continue;
        }
        lock.unlock();
        reading.mReader.adoptPart(front.mFiled);
        Rest& rest = reading.mRest;
        rest.mByte = front.mByte + front.mLength;
        rest.mChar += front.mChars;
        // What is taken in, so that the one parse from there counts on.
        if (reading.mSettings.mBytesRead)
            reading.mSettings.mBytesRead->store(rest.mByte - reading.mStart, std::memory_order_relaxed);
        parts.pop_front();
        lock.lock();
    }
}

void ParallelRead::abandon(Reading& reading)
{
    std::unique_lock lock(mMutex);
    mAbort = true;
    mDone.wait(lock, [&] {
        for (const auto& part : reading.mParts) {
            if (!part->mDone)
                return false;
        }
        return true;
    });
}

} // namespace domain
