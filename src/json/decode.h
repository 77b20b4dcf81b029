#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace json {

// The text that QTextStream::readAll() with its defaults gives for these
// bytes: UTF-8 unless a UTF-16 or UTF-32 byte-order mark says otherwise, the
// mark itself dropped, invalid bytes replaced, and an incomplete sequence at
// the very end dropped. Decodes in one pass without the stream's copies.
QString decodeText(const QByteArray& bytes);

// The same text for what QIODevice::readAll() would give from the device.
// A file is read in small blocks decoded as they come, so its bytes are
// never held whole.
QString decodeDevice(QIODevice* device);

} // namespace json
