#pragma once

#include <QString>

namespace json {

// Makes s a view of n characters at p, as QString::fromRawData does but
// without the call: the parser and the relay make one per string they
// report. A null p gives a null string.
inline void setView(QString& s, const QChar* p, qsizetype n)
{
    s.data_ptr()
        = QString::DataPointer(nullptr, const_cast<char16_t*>(reinterpret_cast<const char16_t*>(p)), n);
}

} // namespace json
