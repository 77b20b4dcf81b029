#pragma once

// The text a parse of the device walks, whole: StreamDecoder's pieces put
// together, for comparing with what QTextStream reads.

#include "json/decode.h"

#include <QIODevice>
#include <QString>

inline QString decodeDevice(QIODevice* device)
{
    json::StreamDecoder decoder(device);
    QString text;
    qsizetype used = 0;
    while (!decoder.atEnd()) {
        if (text.size() - used < decoder.room())
            text.resize(qMax(2 * text.size(), used + decoder.room()));
        used += decoder.next(text.data() + used);
    }
    text.truncate(used);
    return text;
}
