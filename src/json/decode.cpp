#include "json/decode.h"

#include <QIODevice>
#include <QStringDecoder>

#include <cstdint>
#include <memory>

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
constexpr qsizetype ReadBlock = 16 * StreamChunk;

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

// Decodes byte chunks in order into one text sized for total bytes.
class ChunkDecoder
{
public:
    ChunkDecoder(QByteArrayView head, qsizetype total)
        : mDecoder(QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8))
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

QString decodeDevice(QIODevice* device)
{
    // readAll() reads a device of known size in one go up to that size and
    // anything else until it stops giving data.
    const qint64 size = device->isSequential() ? 0 : device->size();
    if (size == 0)
        return decodeText(device->readAll());
    qint64 left = size - device->pos();
    if (left <= 0)
        return QString();
    const std::unique_ptr<char[]> block(new char[ReadBlock]);
    qint64 filled = 0;
    auto fill = [&]() {
        filled = 0;
        while (left > 0 && filled < ReadBlock) {
            const qint64 got = device->read(block.get() + filled, qMin<qint64>(ReadBlock - filled, left));
            if (got <= 0) {
                left = 0;
                break;
            }
            filled += got;
            left -= got;
        }
    };
    fill();
    if (filled == 0)
        return QString();
    ChunkDecoder decoder(QByteArrayView(block.get(), qMin<qint64>(filled, StreamChunk)), filled + left);
    for (;;) {
        for (qint64 at = 0; at < filled; at += StreamChunk)
            decoder.add(QByteArrayView(block.get() + at, qMin<qint64>(StreamChunk, filled - at)));
        if (left == 0)
            break;
        fill();
        if (filled == 0)
            break;
    }
    return decoder.take();
}

} // namespace json
