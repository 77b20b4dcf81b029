#include "json/decode.h"

#include <QIODevice>
#include <cstdint>
#include <optional>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace json {

namespace {

// QTextStream feeds its decoder in chunks of this size. Decoding in the same
// chunks keeps the replacement of malformed sequences that straddle a chunk
// edge identical to the stream's.
constexpr qsizetype StreamChunk = 16384;

// Blocks read from a file: a whole number of chunks, small enough to stay in
// the cache between the read and the decode.
constexpr qsizetype ReadBlock = 4 * StreamChunk;

// A large fresh buffer costs more in page faults than in decoding; huge
// pages cut their number by 512.
void adviseHugePages(QString& text)
{
#ifdef __linux__
    constexpr std::uintptr_t Huge = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(text.constData());
    const std::uintptr_t end = begin + std::uintptr_t(text.size()) * sizeof(QChar);
    const std::uintptr_t first = (begin + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t last = end & ~(Huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only
#else
    Q_UNUSED(text);
#endif
}

// UTF-16 written without a byte-order mark shows in its head as a zero byte
// at every other place, the high byte of each ASCII character: at odd
// places little-endian, at even ones big-endian. A NUL character is both.
std::optional<QStringConverter::Encoding> utf16WithoutMark(QByteArrayView head)
{
    const qsizetype pairs = qMin<qsizetype>(head.size(), 1024) / 2;
    if (pairs < 2)
        return std::nullopt;
    qsizetype oddZero = 0;
    qsizetype evenZero = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        const bool even = head[2 * i] == 0;
        const bool odd = head[2 * i + 1] == 0;
        if (even && odd)
            break; // the text ends here
        oddZero += odd;
        evenZero += even;
    }
    if (oddZero >= 2 && evenZero == 0 && 4 * oddZero >= 3 * pairs)
        return QStringConverter::Utf16LE;
    if (evenZero >= 2 && oddZero == 0 && 4 * evenZero >= 3 * pairs)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Decodes byte chunks in order into one text sized for total bytes.
class ChunkDecoder
{
public:
    ChunkDecoder(QByteArrayView head, qsizetype total)
        : mDecoder(encodingOf(head))
        , mText(mDecoder.requiredSpace(total), Qt::Uninitialized)
        , mLeft(total)
    {
        adviseHugePages(mText);
    }

    // bytes: one chunk of the stream, at most StreamChunk long.
    void add(QByteArrayView bytes)
    {
        mLeft -= bytes.size();
        const qsizetype need = mDecoder.requiredSpace(bytes.size());
        if (mText.size() - mUsed < need) // more bytes than announced; keeps the buffer safe
            mText.resize(mUsed + need + qMax<qsizetype>(mLeft, 0));
        QChar* const base = mText.data();
        mUsed = mDecoder.appendToBuffer(base + mUsed, bytes) - base;
    }

    QString take()
    {
        mText.truncate(mUsed);
        return std::move(mText);
    }

private:
    QStringDecoder mDecoder;
    QString mText;
    qsizetype mLeft;
    qsizetype mUsed = 0;
};

} // namespace

QStringConverter::Encoding encodingOf(QByteArrayView head)
{
    if (const auto marked = QStringConverter::encodingForData(head))
        return *marked;
    return utf16WithoutMark(head).value_or(QStringConverter::Utf8);
}

QString decodeText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    // The stream looks for a byte-order mark in its first chunk only.
    ChunkDecoder decoder(QByteArrayView(bytes.constData(), qMin(bytes.size(), StreamChunk)), bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += StreamChunk)
        decoder.add(QByteArrayView(bytes.constData() + at, qMin(StreamChunk, bytes.size() - at)));
    return decoder.take();
}

StreamDecoder::StreamDecoder(QIODevice* device, qsizetype piece)
    : mDevice(device)
    , mBlock(new char[ReadBlock])
    , mPiece(qBound<qsizetype>(1, piece, StreamChunk))
{
    // A device of known size is read up to that size, anything else (a pipe,
    // a character device, a file that tells no size) in blocks until it
    // gives no more: never whole, as it may never end.
    const qint64 size = device->isSequential() ? 0 : device->size();
    mSized = size > 0;
    mLeft = mSized ? qMax<qint64>(size - device->pos(), 0) : 0;
    mEnded = mSized && mLeft == 0;
    fill();
    // The stream looks for a byte-order mark in its first chunk only.
    const QByteArrayView head(mBlock.get(), qMin<qint64>(mFilled, StreamChunk));
    mEncoding = encodingOf(head);
    mDecoder = QStringDecoder(mEncoding);
    mRoom = mDecoder.requiredSpace(mPiece);
}

StreamDecoder::StreamDecoder(
    QIODevice* device, qsizetype piece, QStringConverter::Encoding encoding, qint64 offset)
    : mDevice(device)
    , mBlock(new char[ReadBlock])
    , mDecoder(encoding)
    , mEncoding(encoding)
    , mOffset(offset)
    , mPiece(qBound<qsizetype>(1, piece, StreamChunk))
{
    const qint64 size = device->isSequential() ? 0 : device->size();
    mSized = size > 0;
    mLeft = mSized ? qMax<qint64>(size - device->pos(), 0) : 0;
    mEnded = mSized && mLeft == 0;
    fill();
    mRoom = mDecoder.requiredSpace(mPiece);
}

namespace {

// Whether UTF-8 bytes that end at end end a sequence as well.
bool endsSequence(const char* begin, const char* end)
{
    for (int back = 1; back <= 4 && end - back >= begin; ++back) {
        const auto byte = static_cast<unsigned char>(end[-back]);
        if ((byte & 0xc0) == 0x80)
            continue;
        const int length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
        return length == back;
    }
    return end == begin;
}

} // namespace

StreamDecoder::~StreamDecoder() = default;

// A whole block unless the device ends first, so chunks keep their edges.
void StreamDecoder::fill()
{
    mFilled = 0;
    mAt = 0;
    while (!mEnded && mFilled < ReadBlock) {
        const qint64 want = mSized ? qMin<qint64>(ReadBlock - mFilled, mLeft) : ReadBlock - mFilled;
        const qint64 got = mDevice->read(mBlock.get() + mFilled, want);
        if (got == 0 && !mSized && mDevice->waitForReadyRead(-1))
            continue; // a socket or process with more to come
        if (got <= 0) {
            mEnded = true;
            break;
        }
        mFilled += got;
        mRead += got;
        if (mSized) {
            mLeft -= got;
            mEnded = mLeft == 0;
        }
    }
}

qsizetype StreamDecoder::next(QChar* out)
{
    if (mAt == mFilled) {
        if (mEnded)
            return 0;
        fill();
    }
    const qint64 size = qMin<qint64>(mPiece, mFilled - mAt);
    QChar* const stop = mDecoder.appendToBuffer(out, QByteArrayView(mBlock.get() + mAt, size));
    mAt += size;
    mEdge = mEncoding == QStringConverter::Utf8 && endsSequence(mBlock.get(), mBlock.get() + mAt);
    return stop - out;
}

} // namespace json
