#include "loggen.h"

#include "common/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

// Writes large, realistic trace logs for benchmarks and stress tests.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("varnelle-loggen");
    QCoreApplication::setApplicationVersion(VARNELLE_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a trace log of users repeating routines with noise. "
                                     "The same options give the same bytes.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption size({"s", "size"}, "Size of the log in MB (default 10).", "mb", "10");
    const QCommandLineOption seed("seed", "Seed of the generator (default 1).", "n", "1");
    const QCommandLineOption pretty("pretty", "One event a line, indented (the default).");
    const QCommandLineOption compact("compact", "No white space.");
    const QCommandLineOption csv("csv", "Write the events as CSV rows (recording,time,gesture,key,x,y).");
    parser.addOptions({size, seed, pretty, compact, csv});
    parser.addPositionalArgument("output", "The file to write; - for standard output.");

    const auto usage = [&](const QString& error) { return cli::usageError(parser, error, 2); };
    if (!cli::parseArguments(parser))
        return usage(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return usage("Give one output file.");
    if (parser.isSet(pretty) && parser.isSet(compact))
        return usage("Give --pretty or --compact, not both.");

    bool ok = false;
    const double megabytes = parser.value(size).toDouble(&ok);
    if (!ok || !std::isfinite(megabytes) || megabytes <= 0 || megabytes > 1e6)
        return usage("The size must be a number of MB above 0.");
    loggen::Options options;
    options.bytes = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
    options.seed = parser.value(seed).toULongLong(&ok);
    if (!ok)
        return usage("The seed must be a whole number of 0 or more.");
    options.pretty = !parser.isSet(compact);
    options.csv = parser.isSet(csv);

    const QString path = parser.positionalArguments().constFirst();
    std::FILE* out = path == "-" ? stdout : std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        std::fprintf(
            stderr, "varnelle-loggen: cannot write %s: %s\n", qPrintable(path), std::strerror(errno));
        return 1;
    }
    bool written = loggen::generate(options, out);
    if (out != stdout && std::fclose(out) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "varnelle-loggen: writing %s failed\n", qPrintable(path));
        return 1;
    }
    return 0;
}
