#pragma once

#include <QByteArray>
#include <QString>

namespace json {

// The text that QTextStream::readAll() with its defaults gives for these
// bytes: UTF-8 unless a UTF-16 or UTF-32 byte-order mark says otherwise, the
// mark itself dropped, invalid bytes replaced, and an incomplete sequence at
// the very end dropped. Decodes in one pass without the stream's copies.
QString decodeText(const QByteArray& bytes);

} // namespace json
