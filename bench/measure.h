#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

// What one measurement prints: one line "seconds=S bytes=B" and extra
// "name=value" fields, read back by the table.
struct Sample
{
    double seconds = 0;
    qint64 bytes = 0;
    QString extra;
};

// Our own road, each from the file's bytes on disk to its end.
bool readFile(const QString& path, Sample* sample); // QFile::readAll
bool readDecode(const QString& path, Sample* sample); // + json::decodeText
bool parseOnly(const QString& path, Sample* sample); // + json::Parser, a reader overriding nothing
bool wholeLoad(const QString& path, Sample* sample); // + NestReader and Blackboard
bool partsLoad(const QString& path, Sample* sample); // the same, the raw text parsed in parts
bool qtJson(const QString& path, Sample* sample); // QJsonDocument::fromJson
// The cycle search alone on one recording of `events` events.
bool searchOnly(int events, Sample* sample);

// Peak resident memory of the process, in bytes.
qint64 peakResident();

} // namespace bench
