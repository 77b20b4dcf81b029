#include "json/decode.h"

#include <QStringDecoder>

namespace json {

namespace {
// QTextStream feeds its decoder in chunks of this size. Decoding in the same
// chunks keeps the replacement of malformed sequences that straddle a chunk
// edge identical to the stream's.
constexpr qsizetype StreamChunk = 16384;
} // namespace

QString decodeText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    // The stream looks for a byte-order mark in its first chunk only.
    const QByteArrayView head(bytes.constData(), qMin(bytes.size(), StreamChunk));
    const QStringConverter::Encoding encoding
        = QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8);
    QStringDecoder decoder(encoding);

    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    qsizetype used = 0;
    for (qsizetype at = 0; at < bytes.size(); at += StreamChunk) {
        const QByteArrayView chunk(bytes.constData() + at, qMin(StreamChunk, bytes.size() - at));
        const qsizetype need = decoder.requiredSpace(chunk.size());
        if (text.size() - used < need) // never expected; keeps the buffer safe
            text.resize(used + need + (bytes.size() - at));
        QChar* const base = text.data();
        used = decoder.appendToBuffer(base + used, chunk) - base;
    }
    text.truncate(used);
    return text;
}

} // namespace json
