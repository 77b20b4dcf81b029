#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <memory>

class QIODevice;

namespace json {

// The encoding of a text whose first bytes are head: the one its byte-order
// mark names, else UTF-16 when head has a zero byte at every other place
// (written without a mark), else UTF-8.
QStringConverter::Encoding encodingOf(QByteArrayView head);

// The text that QTextStream::readAll() with its defaults gives for these
// bytes: UTF-8 unless a UTF-16 or UTF-32 byte-order mark says otherwise, the
// mark itself dropped, invalid bytes replaced, and an incomplete sequence at
// the very end dropped; beyond the stream, UTF-16 without a mark is read as
// encodingOf() finds it. Decodes in one pass without the stream's copies. The
// parser decodes as it goes (StreamDecoder); this whole-text form is for
// timing the decode apart and for the tests.
QString decodeText(const QByteArray& bytes);

// Decodes a device piece by piece into the caller's buffer, giving in order
// the text that decodeText() gives for what QIODevice::readAll() would read. Every device is read in small
// blocks, so neither its bytes nor its text need be held whole.
class StreamDecoder
{
public:
    // piece: the most bytes one next() decodes, at most 16384.
    explicit StreamDecoder(QIODevice* device, qsizetype piece = 16384);
    // Goes on with a text of the given encoding from the device's place,
    // a piece's edge of a decoder that began offset bytes before it.
    StreamDecoder(QIODevice* device, qsizetype piece, QStringConverter::Encoding encoding, qint64 offset);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Room that next() may fill.
    qsizetype room() const { return mRoom; }
    bool atEnd() const { return mAt == mFilled && mEnded; }
    // Bytes taken from the device so far.
    qint64 bytesRead() const { return mRead; }
    // Bytes decoded so far, counted from where the first decoder began.
    qint64 bytesDecoded() const { return mOffset + mRead - (mFilled - mAt); }
    // The bytes decoded so far end where UTF-8 sequences do, so a decoder
    // made at bytesDecoded() goes on with the same characters.
    bool atSequenceEdge() const { return mEdge; }
    QStringConverter::Encoding encoding() const { return mEncoding; }
    // Decodes the next piece to out, which has room() characters; returns
    // how many it wrote (possibly none).
    qsizetype next(QChar* out);

private:
    void fill();

    QIODevice* mDevice;
    std::unique_ptr<char[]> mBlock;
    qint64 mFilled = 0; // bytes in the block
    qint64 mAt = 0; // bytes of the block decoded
    bool mSized = false; // the device said its size
    qint64 mLeft = 0; // bytes still to read from a sized device
    bool mEnded = false; // the device gives no more
    qint64 mRead = 0;
    QStringDecoder mDecoder;
    QStringConverter::Encoding mEncoding = QStringConverter::Utf8;
    qint64 mOffset = 0;
    bool mEdge = true;
    qsizetype mPiece;
    qsizetype mRoom = 0;
};

} // namespace json
