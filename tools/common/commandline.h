#pragma once

// The command-line conventions the tools share: --help and --version end the
// program at once; a bad command line prints why, in one line, and where the
// help is, to standard error.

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

// Prints error and where the help is, without the help itself, which would
// bury the one line that matters; gives status back for main to return.
inline int usageError(const QCommandLineParser&, const QString& error, int status)
{
    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    QByteArray line = error.toLocal8Bit();
    line.replace('\n', ' ');
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name.constData(), line.constData(), name.constData());
    return status;
}

} // namespace cli
