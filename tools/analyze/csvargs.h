#pragma once

#include "domain/csvoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace analyze {

// The options that say how a CSV log is read, and --convert.
struct CsvArguments
{
    CsvArguments();
    void addTo(QCommandLineParser& parser) const;
    // False with a message for a value that does not read.
    bool read(const QCommandLineParser& parser, domain::CsvOptions* options, QString* error) const;

    QCommandLineOption mFormat;
    QCommandLineOption mMap;
    QCommandLineOption mPreset;
    QCommandLineOption mGap;
    QCommandLineOption mConvert;
};

} // namespace analyze
