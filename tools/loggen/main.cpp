#include "loggen.h"
#include "plant.h"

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
    const QCommandLineOption truth("truth",
        "Plant known routines and write every planted instance to FILE, a line each: routine, recording, "
        "first and last event, tab-separated.",
        "FILE.tsv");
    const QCommandLineOption noise("noise",
        "With --truth: the percentage of an instance's steps changed, left out or added (default 10).",
        "percent", "10");
    const QCommandLineOption interleave("interleave",
        "With --truth: the percentage of instances interleaved with another (default 0).", "percent", "0");
    const QCommandLineOption shape("shape",
        "With --truth: how the routines are performed: mixed (the default), forms, alternate, office, long, "
        "users, optional, swapped or window. With --csv, an action logger's rows (a window tracker's for "
        "window).",
        "name", "mixed");
    parser.addOptions({size, seed, pretty, compact, csv, truth, noise, interleave, shape});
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
    if (!parser.isSet(truth) && (parser.isSet(noise) || parser.isSet(interleave) || parser.isSet(shape)))
        return usage("--noise, --interleave and --shape go with --truth.");
    loggen::PlantOptions planted;
    planted.csv = options.csv;
    if (!loggen::parseShape(parser.value(shape).toUtf8().constData(), &planted.shape))
        return usage("Unknown --shape " + parser.value(shape) + ".");
    planted.bytes = options.bytes;
    planted.seed = options.seed;
    planted.pretty = options.pretty;
    const auto percent = [&](const QCommandLineOption& option, double* share) {
        bool valid = false;
        const double value = parser.value(option).toDouble(&valid);
        if (!valid || !(value >= 0 && value <= 100))
            return false;
        *share = value / 100;
        return true;
    };
    if (!percent(noise, &planted.noise) || !percent(interleave, &planted.interleave))
        return usage("--noise and --interleave take a percentage from 0 to 100.");

    const QString path = parser.positionalArguments().constFirst();
    std::FILE* out = path == "-" ? stdout : std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        std::fprintf(
            stderr, "varnelle-loggen: cannot write %s: %s\n", qPrintable(path), std::strerror(errno));
        return 1;
    }
    std::FILE* truthFile = nullptr;
    if (parser.isSet(truth)) {
        truthFile = std::fopen(QFile::encodeName(parser.value(truth)).constData(), "wb");
        if (!truthFile) {
            std::fprintf(stderr, "varnelle-loggen: cannot write %s: %s\n", qPrintable(parser.value(truth)),
                std::strerror(errno));
            if (out != stdout)
                std::fclose(out);
            return 1;
        }
    }
    bool written = truthFile ? loggen::plant(planted, out, truthFile) : loggen::generate(options, out);
    if (out != stdout && std::fclose(out) != 0)
        written = false;
    if (truthFile && std::fclose(truthFile) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "varnelle-loggen: writing %s failed\n", qPrintable(path));
        return 1;
    }
    return 0;
}
