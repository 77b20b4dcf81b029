/*
 * Recovers the raw bytes of a command line's single positional argument by walking argv past the
 * options and their values, then checking its decoded text against what the parser reported.
 */
#include "argbytes.h"

#include <QFile>

#include <cstring>

namespace analyze {

QByteArray positionalBytes(int argc, char* argv[], const QStringList& valueOptions, const QString& decoded)
{
    int found = -1;
    int positionals = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // "-" alone names a file, as the parser sees it.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            found = i;
            ++positionals;
            continue;
        }
        // If valueOptions holds convert, "--convert a.json" skips a.json, while "--convert=a.json"
        // carries its own value.
        if (arg[1] == '-' && !std::strchr(arg, '=') && valueOptions.contains(QString::fromLocal8Bit(arg + 2)))
            ++i; // its value
    }
    if (positionals == 1 && QString::fromLocal8Bit(argv[found]) == decoded)
        return QByteArray(argv[found]);
    return QFile::encodeName(decoded);
}

} // namespace analyze
