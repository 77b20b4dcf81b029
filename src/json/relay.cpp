/*
 * Lets a reader run on its own thread while the parse goes on. The front writes each callback as
 * words into a batch, a bounded queue carries full batches across, and the playing thread turns
 * the words back into calls on the real reader. Played batches return as spares for reuse. The
 * queue and spares are shared under the mutex, while the batch being written belongs to the
 * parsing side alone. finish() must follow the last callback, since destroying the relay drops
 * what is still queued.
 */
#include "json/relay.h"

#include "json/stack.h"
#include "json/view.h"

#include <cstring>

// The batches are written with streaming stores: their lines were last read
// by the filing thread's core, and an ordinary store would first fetch each
// of them back from there. The sanitizers do not see such stores, so their
// builds write plainly.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RELAY_PLAIN_STORES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RELAY_PLAIN_STORES 1
#endif
#if defined(__SSE2__) && !defined(RELAY_PLAIN_STORES)
#define RELAY_STREAMING_STORES 1
#include <emmintrin.h>
#endif
#include <limits>

namespace json {

namespace {

enum Op : std::uint32_t {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    StringValue,
    NumberValue,
    Released,
    Flat,
    Mark
};

// A batch a little larger than the parser's decode window keeps both
// threads busy without a hand-over per handful of calls.
constexpr size_t BatchWords = 16 * 1024;
// Batches written but not played yet: the parse runs at most this far ahead.
constexpr size_t MostQueued = 8;

// Both markers stand where a length would, so only lengths below LongText fit in that one word.
constexpr std::uint32_t NullText = 0xffffffffu;
constexpr std::uint32_t LongText = 0xfffffffeu; // a 64-bit length follows

inline void put(std::uint32_t*& at, std::uint32_t word)
{
#ifdef RELAY_STREAMING_STORES
    _mm_stream_si32(reinterpret_cast<int*>(at), static_cast<int>(word));
#else
    *at = word;
#endif
    ++at;
}

// Every record starts with these two words. The count is taken now because the parser's stack will
// have moved on by the time the call is played.
void writeCall(std::uint32_t*& at, Op op, Stack& stack)
{
    put(at, op);
    put(at, static_cast<std::uint32_t>(stack.valueCount()));
}

// Copied as bytes because a number may start at any word, which need not be aligned for a double.
void writeNumber(std::uint32_t*& at, double value)
{
    std::uint32_t words[2];
    std::memcpy(words, &value, sizeof value);
    put(at, words[0]);
    put(at, words[1]);
}

// Texts of a log are mostly a few characters long, where a call to memcpy
// costs more than the copy.
void copyChars(std::uint32_t* to, const QChar* from, std::uint64_t size)
{
    if (size > 32) {
        std::memcpy(to, from, size * sizeof(QChar));
        return;
    }
    const auto* c = reinterpret_cast<const char16_t*>(from);
    std::uint64_t i = 0;
    // Packs two characters a word, the first in the low half: 5 characters take 3 words, the last
    // with a zero upper half. Only the local pointer moves here, so writeText() advances its own.
    for (; i + 2 <= size; i += 2)
        put(to, std::uint32_t(c[i]) | std::uint32_t(c[i + 1]) << 16);
    if (i < size)
        put(to, c[i]);
}

void writeText(std::uint32_t*& at, const QString& text)
{
    if (text.isNull()) {
        put(at, NullText);
        return;
    }
    const auto size = static_cast<std::uint64_t>(text.size());
    if (size < LongText) {
        put(at, static_cast<std::uint32_t>(size));
    } else {
        *at++ = LongText;
        // The length lies in two words that may not be aligned for 64 bits, hence the copy.
        std::memcpy(at, &size, sizeof size);
        at += 2;
    }
    copyChars(at, text.constData(), size);
    at += (size + 1) / 2;
}

double readNumber(const std::uint32_t*& at)
{
    double value;
    std::memcpy(&value, at, sizeof value);
    at += 2;
    return value;
}

// Makes text a view of the text in the batch; a null text stays null and an
// empty one empty, as the parser gave them.
void readText(const std::uint32_t*& at, QString& text)
{
    static const char16_t empty = 0;
    std::uint64_t size = *at++;
    // Tested before the long length is read, so a real length of 0xffffffff, stored behind
    // LongText, is not taken for a null text.
    if (size == NullText) {
        setView(text, nullptr, 0);
        return;
    }
    if (size == LongText) {
        std::memcpy(&size, at, sizeof size);
        at += 2;
    }
    const auto* chars
        = size == 0 ? reinterpret_cast<const QChar*>(&empty) : reinterpret_cast<const QChar*>(at);
    at += (size + 1) / 2;
    setView(text, chars, static_cast<qsizetype>(size));
}

// The parser's face as the reader saw it at the call being played.
class PlayedStack : public Stack
{
public:
    // Ignores the reader it is given: all played calls, nested ones too, go to the relay's one
    // reader.
    bool pushReader(Reader*) override { return true; }
    int valueCount() override { return mValueCount; }
    int mValueCount = 0;
};

} // namespace

// The reader must not be null, as flatArrays() is asked at once. The thread starts in the body,
// after the members that play() uses are constructed.
Relay::Relay(Reader* reader, const std::atomic<bool>* cancel)
    : mReader(reader)
    , mCancel(cancel)
    , mFront(this, reader->flatArrays())
{
    mThread = std::thread(&Relay::play, this);
}

// Without a finish() before it, this abandons queued batches and any failure goes unreported; a
// batch already being played is completed before the join returns.
Relay::~Relay()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mFilled.notify_all();
    mPlayed.notify_all();
    if (mThread.joinable())
        mThread.join();
}

// Blocks until the queue is drained, then passes on what the reader threw. If handOver() throws
// first, the thread is still running and the destructor joins it.
void Relay::finish()
{
    handOver();
    {
        std::lock_guard lock(mMutex);
        mEnd = true;
    }
    mFilled.notify_all();
    if (mThread.joinable())
        mThread.join();
    if (mFailure)
        std::rethrow_exception(mFailure);
}

// An upper bound that allows for the long length: 5 characters give 6, though writeText() uses 4.
size_t Relay::wordsOf(const QString& text)
{
    return 3 + (static_cast<size_t>(text.size()) + 1) / 2;
}

// Returns space for a whole record, so that none is split between batches. mUsed is left alone:
// the caller adds the words it really wrote, and must do so before the next room().
std::uint32_t* Relay::room(size_t words)
{
    Batch& batch = mWriting;
    if (batch.mCapacity - batch.mUsed < words) {
        handOver();
        if (batch.mCapacity < words) {
            // The batch is empty here, so replacing its memory loses nothing. A record of 20000
            // words gets a batch of that size instead of the usual 16384.
            batch.mCapacity = std::max(words, BatchWords);
            batch.mWords.reset(new std::uint32_t[batch.mCapacity]);
        }
    }
    std::uint32_t* at = batch.mWords.get() + batch.mUsed;
    return at;
}

void Relay::handOver()
{
    if (mWriting.mUsed == 0)
        return;
#ifdef RELAY_STREAMING_STORES
    _mm_sfence(); // the batch's streaming stores before it changes hands
#endif
    {
        std::unique_lock lock(mMutex);
        // Holds the parse back while 8 batches wait. A failure or stop also ends the wait, as the
        // queue may then never shrink.
        mPlayed.wait(lock, [&] { return mQueue.size() < MostQueued || mFailure || mStop; });
        // Brings the reader's exception to the parsing thread, out of the callback that needed
        // room.
        if (mFailure)
            std::rethrow_exception(mFailure);
        mQueue.push_back(std::move(mWriting));
        // Clears the counts the move may have left behind; a spare, if there is one, then brings
        // its memory along.
        mWriting = Batch();
        if (!mSpare.empty()) {
            mWriting = std::move(mSpare.back());
            mSpare.pop_back();
        }
    }
    mWriting.mUsed = 0;
    mFilled.notify_one();
}

// A stop ends the loop even with batches queued, an end only once the queue is empty. After a
// failure or cancel, batches are still taken but not played, so the writer is not left waiting for
// a place.
void Relay::play()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mMutex);
            mFilled.wait(lock, [&] { return mStop || mEnd || !mQueue.empty(); });
            if (mStop || mQueue.empty())
                return;
            batch = std::move(mQueue.front());
            mQueue.pop_front();
        }
        // Sent before playing, so the writer can fill the freed place meanwhile.
        mPlayed.notify_one();
        // mFailure can be read without the lock because only this thread sets it. Cancel is looked
        // at once a batch, so a batch already begun is played on.
        if (!mFailure && !(mCancel && mCancel->load(std::memory_order_relaxed))) {
            try {
                playBatch(batch);
            } catch (...) {
                std::lock_guard lock(mMutex);
                mFailure = std::current_exception();
            }
            if (mFailure)
                mPlayed.notify_all();
        }
        batch.mUsed = 0;
        std::lock_guard lock(mMutex);
        // A batch beyond the limit is freed when it goes out of scope, after the lock is released.
        if (mSpare.size() < MostQueued)
            mSpare.push_back(std::move(batch));
    }
}

// Fields must be read in exactly the order the front wrote them: no record stores its size, so one
// misread word would shift all that follow. The words are overwritten once the batch is reused, so
// the reader must copy any text it keeps.
void Relay::playBatch(const Batch& batch)
{
    Reader* const reader = mReader;
    PlayedStack stack;
    // Views into the batch, made anew for each call.
    QString key;
    QString text;
    const std::uint32_t* at = batch.mWords.get();
    const std::uint32_t* const end = at + batch.mUsed;
    while (at != end) {
        const std::uint32_t op = *at++;
        stack.mValueCount = static_cast<int>(*at++);
        switch (op) {
        case BeginObject:
            readText(at, key);
            reader->beginObject(stack, key);
            break;
        case EndObject:
            reader->endObject(stack);
            break;
        case BeginArray:
            readText(at, key);
            reader->beginArray(stack, key);
            break;
        case EndArray:
            reader->endArray(stack);
            break;
        case StringValue:
            readText(at, key);
            readText(at, text);
            reader->stringValue(stack, key, text);
            break;
        case NumberValue: {
            readText(at, key);
            const double value = readNumber(at);
            reader->numberValue(stack, key, value);
            break;
        }
        case Released:
            reader->released();
            break;
        case Mark:
            reader->mark(stack.mValueCount);
            break;
        case Flat: {
            readText(at, key);
            const double n0 = readNumber(at);
            readText(at, text);
            const double n1 = readNumber(at);
            const double n2 = readNumber(at);
            reader->flatEvent(stack, key, n0, text, n1, n2);
            break;
        }
        }
    }
}

// The count is recorded before the front pushes itself, so it is the one the reader would have
// seen on entry. The push keeps the calls inside the container coming to the front.
void Relay::Front::open(std::uint32_t op, Stack& stack, const QString& key)
{
    std::uint32_t* at = mRelay->room(2 + wordsOf(key));
    std::uint32_t* const start = at;
    writeCall(at, Op(op), stack);
    writeText(at, key);
    mRelay->mWriting.mUsed += static_cast<size_t>(at - start);
    stack.pushReader(this);
}

void Relay::Front::close(std::uint32_t op, Stack& stack)
{
    std::uint32_t* at = mRelay->room(2);
    writeCall(at, Op(op), stack);
    mRelay->mWriting.mUsed += 2;
}

void Relay::Front::beginObject(Stack& stack, const QString& key)
{
    open(BeginObject, stack, key);
}

void Relay::Front::endObject(Stack& stack)
{
    close(EndObject, stack);
}

void Relay::Front::beginArray(Stack& stack, const QString& key)
{
    open(BeginArray, stack, key);
}

void Relay::Front::endArray(Stack& stack)
{
    close(EndArray, stack);
}

void Relay::Front::stringValue(Stack& stack, const QString& key, const QString& value)
{
    // Room for both texts is asked for at once; a second room() in between could hand over half a
    // record.
    std::uint32_t* at = mRelay->room(2 + wordsOf(key) + wordsOf(value));
    std::uint32_t* const start = at;
    writeCall(at, StringValue, stack);
    writeText(at, key);
    writeText(at, value);
    mRelay->mWriting.mUsed += static_cast<size_t>(at - start);
}

void Relay::Front::numberValue(Stack& stack, const QString& key, double value)
{
    std::uint32_t* at = mRelay->room(4 + wordsOf(key));
    std::uint32_t* const start = at;
    writeCall(at, NumberValue, stack);
    writeText(at, key);
    writeNumber(at, value);
    mRelay->mWriting.mUsed += static_cast<size_t>(at - start);
}

void Relay::Front::released()
{
    // Called outside any callback's stack; the count is not asked here.
    std::uint32_t* at = mRelay->room(2);
    put(at, Released);
    // Fills the count's place, since playBatch() reads two words for every record.
    put(at, 0);
    mRelay->mWriting.mUsed += 2;
}

void Relay::Front::mark(int objectsOpen)
{
    // The count's word carries the argument.
    std::uint32_t* at = mRelay->room(2);
    put(at, Mark);
    put(at, static_cast<std::uint32_t>(objectsOpen));
    mRelay->mWriting.mUsed += 2;
}

void Relay::Front::flatEvent(
    Stack& stack, const QString& arrayKey, double n0, const QString& text, double n1, double n2)
{
    // The 8 covers the two leading words and three numbers. With a null key and a text of 3
    // characters, 16 words are reserved and 12 used.
    std::uint32_t* at = mRelay->room(8 + wordsOf(arrayKey) + wordsOf(text));
    std::uint32_t* const start = at;
    writeCall(at, Flat, stack);
    writeText(at, arrayKey);
    writeNumber(at, n0);
    writeText(at, text);
    writeNumber(at, n1);
    writeNumber(at, n2);
    mRelay->mWriting.mUsed += static_cast<size_t>(at - start);
}

} // namespace json
