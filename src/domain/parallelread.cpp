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

ParallelRead::Rest ParallelRead::read(
    QIODevice* device, qint64 start, NestReader& reader, const Settings& settings)
{
    const qint64 partBytes = std::max<qint64>(settings.mPartBytes, 64);
    const qint64 block = std::max<qint64>(partBytes / 4, 16);
    const size_t mostParts = static_cast<size_t>(PartsPerThread * threadCount() + 1);
    mAbort = false;
    mTraces = settings.mTraces;

    json::RecordSplitter splitter;
    splitter.lookFrom(start + partBytes);
    // A spare byte, then the bytes from cut on: a part takes the buffer
    // whole, and only what follows its end is copied to the next.
    const auto fresh = [&] {
        QByteArray bytes;
        bytes.reserve(partBytes + 2 * block + 1);
        bytes.append('[');
        return bytes;
    };
    QByteArray carry = fresh();
    qint64 cut = start;
    Rest rest{start, 0, false};
    bool failed = false;
    const auto cancelled
        = [&] { return settings.mCancel && settings.mCancel->load(std::memory_order_relaxed); };
    std::deque<std::unique_ptr<Part>> parts;

    // Takes in the parsed parts at the front, in order; with wait, waits for
    // the front one first.
    const auto takeIn = [&](bool wait) {
        std::unique_lock lock(mMutex);
        while (!parts.empty()) {
            Part& front = *parts.front();
            if (!front.mDone) {
                if (!wait)
                    return;
                mDone.wait_for(lock, std::chrono::milliseconds(20));
                if (cancelled())
                    mAbort = true;
                continue;
            }
            wait = false;
            if (!front.mOk || failed || cancelled()) {
                // The rest goes to the one parse from here.
                failed = true;
                mAbort = true;
                parts.pop_front();
                continue;
            }
            lock.unlock();
            reader.adoptPart(front.mFiled);
            rest.mByte = front.mByte + front.mLength;
            rest.mChar += front.mChars;
            // What is taken in, so that the one parse from there counts on.
            if (settings.mBytesRead)
                settings.mBytesRead->store(rest.mByte - start, std::memory_order_relaxed);
            parts.pop_front();
            lock.lock();
        }
    };

    try {
        if (!device->seek(start))
            return rest;
        bool atEnd = false;
        while (!failed && !atEnd && splitter.unsafeAt() < 0 && !cancelled()
            && carry.size() - 1 < MostPartsWithoutCut * partBytes) {
            takeIn(false);
            while (parts.size() >= mostParts && !failed)
                takeIn(true);
            if (failed)
                break;
            const qsizetype had = carry.size();
            carry.resize(had + block);
            const qint64 got = device->read(carry.data() + had, block);
            carry.resize(had + std::max<qint64>(got, 0));
            if (got <= 0) {
                atEnd = true;
                break;
            }
            splitter.scan(carry.constData() + 1, had - 1, got, cut);
            if (splitter.cut() < 0)
                continue;
            auto part = std::make_unique<Part>();
            part->mByte = cut;
            part->mLength = splitter.cut() - cut;
            part->mInArray = splitter.inArray();
            part->mSkip = part->mInArray && cut != start ? 0 : 1;
            QByteArray next = fresh();
            next.append(carry.constData() + 1 + part->mLength, carry.size() - 1 - part->mLength);
            carry.truncate(1 + part->mLength);
            part->mBytes = std::move(carry);
            carry = std::move(next);
            cut = splitter.cut();
            rest.mInArray = part->mInArray;
            splitter.lookFrom(cut + partBytes);
            {
                std::lock_guard lock(mMutex);
                mQueue.push_back(part.get());
            }
            parts.push_back(std::move(part));
            mWork.notify_one();
        }
        while (!parts.empty())
            takeIn(true);
    } catch (...) {
        {
            std::unique_lock lock(mMutex);
            mAbort = true;
            mDone.wait(lock, [&] {
                for (const auto& part : parts) {
                    if (!part->mDone)
                        return false;
                }
                return true;
            });
        }
        throw;
    }
    return rest;
}

} // namespace domain
