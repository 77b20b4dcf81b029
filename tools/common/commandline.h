#pragma once

// The command-line conventions the tools share: --help and --version end the
// program at once; a bad command line prints why and the help, to standard
// error.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace cli {

// Parses the program's arguments, handling --help and --version. False on a
// bad command line, parser.errorText() saying why.
inline bool parseArguments(QCommandLineParser& parser)
{
    if (!parser.parse(QCoreApplication::arguments()))
        return false;
    if (parser.isSet("help"))
        parser.showHelp(0);
    if (parser.isSet("version"))
        parser.showVersion();
    return true;
}

// Prints error and the help text; gives status back for main to return.
inline int usageError(const QCommandLineParser& parser, const QString& error, int status)
{
    std::fprintf(
        stderr, "%s\n\n%s", error.toLocal8Bit().constData(), parser.helpText().toLocal8Bit().constData());
    return status;
}

} // namespace cli
