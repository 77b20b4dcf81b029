#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace analyze {

// The bytes argv holds for the one positional argument that a
// QCommandLineParser decoded as decoded, so that a file name that is not
// valid in the locale's encoding is opened by what the user typed rather
// than by its lossy text. valueOptions are the long options that take a
// value in the next argument. Falls back to decoded's file-name encoding
// when argv does not hold it as the one positional argument.
QByteArray positionalBytes(int argc, char* argv[], const QStringList& valueOptions, const QString& decoded);

} // namespace analyze
