#pragma once

#include "json/reader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace json {

// Hands a reader's calls from the parse to a thread of their own: the
// parser calls front(), which writes each call with its arguments and the
// valueCount() of the moment into batches; the relay's thread plays the
// batches to the reader in order, so the reader sees exactly the calls it
// would have seen from the parser, and the parse goes on meanwhile.
//
// For a reader that pushes itself at every container it opens (or never
// pushes): front() pushes itself at each, so the parser's frames are the
// ones the reader's pushes would make, and the reader's own pushReader
// calls are taken and ignored. Texts are copied, so views end with the
// call as always.
//
// An exception of the reader ends its playing: the next batch handed over,
// or finish(), throws it on the parsing thread.
class Relay
{
public:
    // reader is not owned and must outlive the relay; its calls all come
    // from the relay's thread until finish() returns. Once cancel (when
    // given) turns true, batches not played yet are dropped: a load that is
    // to stop need not file the rest of what it parsed.
    explicit Relay(Reader* reader, const std::atomic<bool>* cancel = nullptr);
    // Stops the thread: what is not played yet is dropped.
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    Reader* front() { return &mFront; }
    // Plays what is left and waits for it; rethrows the reader's exception.
    void finish();

private:
    class Front : public Reader
    {
    public:
        explicit Front(Relay* relay, bool flat)
            : mRelay(relay)
            , mFlat(flat)
        {
        }
        void beginObject(Stack& stack, const QString& key) override;
        void endObject(Stack& stack) override;
        void beginArray(Stack& stack, const QString& key) override;
        void endArray(Stack& stack) override;
        void stringValue(Stack& stack, const QString& key, const QString& value) override;
        void numberValue(Stack& stack, const QString& key, double value) override;
        void released() override;
        bool flatArrays() const override { return mFlat; }
        void flatEvent(Stack& stack, const QString& arrayKey, double n0, const QString& text, double n1,
            double n2) override;
        void mark(int objectsOpen) override;

    private:
        // A container's opening, which pushes this front as the reader
        // would push itself, and its closing.
        void open(std::uint32_t op, Stack& stack, const QString& key);
        void close(std::uint32_t op, Stack& stack);

        Relay* mRelay;
        const bool mFlat; // asked once: the reader lives on the other thread
    };
    friend class Front;

    // Words of calls: each an op and the valueCount(), then its arguments;
    // texts as a length and their characters two to a word, doubles as two
    // words. Never zero-filled, unlike a vector.
    struct Batch
    {
        std::unique_ptr<std::uint32_t[]> mWords;
        size_t mCapacity = 0;
        size_t mUsed = 0;
    };

    // Room for words more words at the end of the batch being written.
    std::uint32_t* room(size_t words);
    static size_t wordsOf(const QString& text);
    void handOver();
    void play();
    void playBatch(const Batch& batch);

    // Apart on cache lines of their own: what only the parsing thread
    // writes call by call, and what both threads share, so that neither
    // makes the other's line travel between cores at every call.
    Reader* const mReader;
    const std::atomic<bool>* const mCancel;
    Front mFront;
    alignas(64) Batch mWriting; // of the parsing thread

    alignas(64) std::mutex mMutex;
    std::condition_variable mFilled; // a batch to play, or the end
    std::condition_variable mPlayed; // room in the queue, or everything played
    std::deque<Batch> mQueue;
    std::vector<Batch> mSpare; // played batches, for the writer to reuse
    bool mEnd = false; // nothing more comes
    bool mStop = false; // drop what is left
    std::exception_ptr mFailure;
    std::thread mThread;
};

} // namespace json
