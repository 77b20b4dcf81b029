#pragma once

#include "domain/csvoptions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace analyze {

// What a conversion came to.
struct ConvertReport
{
    enum Outcome {
        Converted, // written; a stop may be set
        CannotOpen, // the input did not open; mError says why
        NotCsv, // the input is in the log format already
        Failed, // the output could not be written; mError says why
    };
    Outcome mOutcome = Converted;
    QString mError;
    bool mStoppedEarly = false;
    qint64 mStopLine = 0;
    qint64 mStopColumn = 0;
    QString mStopReason;
    qint64 mEvents = 0;
};

// Writes the CSV log at path (its bytes as the command line gave them) in
// the log format to out: an array of recordings, each an object of "down",
// "up" and "menu" events [time, key, x, y], as the CSV reader tells them to
// the loader, so both give the same nest. out is written aside and put in
// place whole, or left as it was.
ConvertReport convertLog(const QByteArray& path, const domain::CsvOptions& options, const QString& out);

} // namespace analyze
