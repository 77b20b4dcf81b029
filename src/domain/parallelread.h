#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QIODevice;

namespace domain {

class NestReader;

// The raw read of a text in parts on threads of their own. The reading
// thread cuts the bytes between top-level objects (json::RecordSplitter),
// each part is parsed and filed apart under its own key indices, and the
// parts go to the nest reader strictly in text order (NestReader::adoptPart),
// which gives the keys their indices and hands the recordings to the search
// pool as one parse of the whole text would have. A part is taken in only
// where its parse ends between two objects as the whole text's would; at the
// first that does not, or where the splitter stops trusting the text, the
// rest is left to one parse from there (json::Parser::parseFrom), which also
// reads the text's tail, so stops, tells and the text's end are that parse's.
class ParallelRead
{
public:
    // threads parsing parts, at least 1.
    explicit ParallelRead(int threads);
    ~ParallelRead();
    ParallelRead(const ParallelRead&) = delete;
    ParallelRead& operator=(const ParallelRead&) = delete;

    int threadCount() const { return static_cast<int>(mThreads.size()); }

    struct Settings
    {
        qint64 mPartBytes = 1024 * 1024; // the bytes of a part, about
        const std::atomic<bool>* mCancel = nullptr;
        std::atomic<qint64>* mBytesRead = nullptr;
        bool mTraces = false; // the reader keeps traces
    };
    // Where the parse of the rest goes on: the byte of the device and the
    // character of the text there, and whether the objects are in an array.
    struct Rest
    {
        qint64 mByte = 0;
        qint64 mChar = 0;
        bool mInArray = false;
    };
    // Reads the device's text from start, where the device is (a device
    // that can seek), into reader, which must have a search pool. The device
    // is left anywhere.
    Rest read(QIODevice* device, qint64 start, NestReader& reader, const Settings& settings);
    // Gives back the workers' storage beyond what a small load needs.
    void trim();

private:
    struct Part;
    struct Worker;
    struct Reading;

    void work(Worker* worker);
    void parse(Worker* worker, Part& part);
    // The steps of read(): the next block read and cut, a part handed to
    // the threads, the parsed parts taken in in order (with wait, the front
    // one waited for first, while the reading thread parses a part no
    // thread took yet), and every part in hand let go after a throw.
    bool readBlock(Reading& reading);
    void handOver(Reading& reading);
    void takeIn(Reading& reading, bool wait);
    void abandon(Reading& reading);

    std::mutex mMutex;
    std::condition_variable mWork; // a part to parse, or stop
    std::condition_variable mDone; // a part was parsed
    std::deque<Part*> mQueue;
    bool mStop = false;
    bool mTraces = false;
    std::atomic<bool> mAbort{false}; // the parts in hand are not wanted
    std::vector<std::unique_ptr<Worker>> mWorkers;
    // The reading thread's own, for a part it parses rather than wait.
    std::unique_ptr<Worker> mHelper;
    std::vector<std::thread> mThreads;
};

} // namespace domain
