/*
 * Runs the log generator from the command line. readArguments() turns the options into two sets of
 * settings, one for generate() and one for plant(), and writeLog() opens the files and calls one
 * of the two, depending on whether a truth file was asked for. The exit status is 0 on success, 1
 * when a file cannot be opened or written and 2 for a bad command line.
 */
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

namespace {

// The generator's options, each kept for asking the parser about it.
struct Arguments
{
    void addTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription("Writes a trace log of users repeating routines with noise. "
                                         "The same options give the same bytes.");
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({mSize, mSeed, mPretty, mCompact, mCsv, mTruth, mNoise, mInterleave, mShape});
        parser.addPositionalArgument("output", "The file to write; - for standard output.");
    }

    // The defaults are given as text, so value() returns something to parse even when the option
    // is absent, and readArguments() needs no separate path for that.
    QCommandLineOption mSize{{"s", "size"}, "Size of the log in MB (default 10).", "mb", "10"};
    QCommandLineOption mSeed{"seed", "Seed of the generator (default 1).", "n", "1"};
    QCommandLineOption mPretty{"pretty", "One event a line, indented (the default)."};
    QCommandLineOption mCompact{"compact", "No white space."};
    QCommandLineOption mCsv{"csv", "Write the events as CSV rows (recording,time,gesture,key,x,y)."};
    QCommandLineOption mTruth{"truth",
        "Plant known routines and write every planted instance to FILE, a line each: routine, recording, "
        "first and last event, tab-separated.",
        "FILE.tsv"};
    QCommandLineOption mNoise{"noise",
        "With --truth: the percentage of an instance's steps changed, left out or added (default 10).",
        "percent", "10"};
    QCommandLineOption mInterleave{"interleave",
        "With --truth: the percentage of instances interleaved with another (default 0).", "percent", "0"};
    QCommandLineOption mShape{"shape",
        "With --truth: how the routines are performed: mixed (the default), forms, alternate, office, long, "
        "users, optional, swapped or window. With --csv, an action logger's rows (a window tracker's for "
        "window).",
        "name", "mixed"};
};

// Reads the arguments into options and planted; 0 when they hold, else the
// status to end with, the usage error said.
int readArguments(QCommandLineParser& parser, const Arguments& arguments, loggen::Options& options,
    loggen::PlantOptions& planted)
{
    // Prints the message and yields 2, so each check below can report and leave in one statement.
    const auto usage = [&](const QString& error) { return cli::usageError(parser, error, 2); };
    // Does not come back for --help or --version, which end the program inside the call.
    if (!cli::parseArguments(parser))
        return usage(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return usage("Give one output file.");
    if (parser.isSet(arguments.mPretty) && parser.isSet(arguments.mCompact))
        return usage("Give --pretty or --compact, not both.");

    bool ok = false;
    const double megabytes = parser.value(arguments.mSize).toDouble(&ok);
    if (!ok || !std::isfinite(megabytes) || megabytes <= 0 || megabytes > 1e6)
        return usage("The size must be a number of MB above 0.");
    // A megabyte is 1024 * 1024 bytes here, and fractions work: 0.5 gives 524288.
    options.bytes = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
    options.seed = parser.value(arguments.mSeed).toULongLong(&ok);
    if (!ok)
        return usage("The seed must be a whole number of 0 or more.");
    // --pretty needs no look of its own: it is the default, and the clash with --compact was
    // refused above.
    options.pretty = !parser.isSet(arguments.mCompact);
    options.csv = parser.isSet(arguments.mCsv);
    // These three reach only the planted settings, so without --truth they would have no effect.
    // isSet() tells a given option from its default, which value() cannot.
    if (!parser.isSet(arguments.mTruth)
        && (parser.isSet(arguments.mNoise) || parser.isSet(arguments.mInterleave)
            || parser.isSet(arguments.mShape)))
        return usage("--noise, --interleave and --shape go with --truth.");
    planted.csv = options.csv;
    if (!loggen::parseShape(parser.value(arguments.mShape).toUtf8().constData(), &planted.shape))
        return usage("Unknown --shape " + parser.value(arguments.mShape) + ".");
    // The settings both generators share are copied, so --size, --seed and the layout options mean
    // the same with and without --truth.
    planted.bytes = options.bytes;
    planted.seed = options.seed;
    planted.pretty = options.pretty;
    // Stores a share, so 10 percent becomes 0.1. The condition is written as a negated range
    // because a NaN fails both comparisons and is refused that way.
    const auto percent = [&](const QCommandLineOption& option, double* share) {
        bool valid = false;
        const double value = parser.value(option).toDouble(&valid);
        if (!valid || !(value >= 0 && value <= 100))
            return false;
        *share = value / 100;
        return true;
    };
    if (!percent(arguments.mNoise, &planted.noise) || !percent(arguments.mInterleave, &planted.interleave))
        return usage("--noise and --interleave take a percentage from 0 to 100.");
    return 0;
}

// Writes the log to path (- for standard output), and with truthPath the
// planted instances there; 0, or 1 with the failure said.
int writeLog(const QString& path, const QString* truthPath, const loggen::Options& options,
    const loggen::PlantOptions& planted)
{
    // Only the exact text "-" means standard output; a file of that name can be given as "./-".
    // Binary mode keeps line ends as they were written. Opening empties an existing file at once,
    // even if the truth file then cannot be opened.
    std::FILE* out = path == "-" ? stdout : std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) {
        std::fprintf(
            stderr, "varnelle-loggen: cannot write %s: %s\n", qPrintable(path), std::strerror(errno));
        return 1;
    }
    std::FILE* truthFile = nullptr;
    if (truthPath) {
        truthFile = std::fopen(QFile::encodeName(*truthPath).constData(), "wb");
        if (!truthFile) {
            std::fprintf(stderr, "varnelle-loggen: cannot write %s: %s\n", qPrintable(*truthPath),
                std::strerror(errno));
            // Standard output was not opened here, so it is not closed here either; the same holds
            // after writing.
            if (out != stdout)
                std::fclose(out);
            return 1;
        }
    }
    bool written = truthFile ? loggen::plant(planted, out, truthFile) : loggen::generate(options, out);
    // Closing writes out what the C library still holds, so a full disk may show up only here.
    // Both files are closed whatever happened before, and one failure is enough to make the result
    // a failure.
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

} // namespace

// Writes large, realistic trace logs for benchmarks and stress tests.
int main(int argc, char* argv[])
{
    // Must exist before the arguments are parsed, since parseArguments() takes them from it. The
    // name and version are set before that too, as --version and the usage errors print them.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("varnelle-loggen");
    QCoreApplication::setApplicationVersion(VARNELLE_VERSION);

    QCommandLineParser parser;
    const Arguments arguments;
    arguments.addTo(parser);
    loggen::Options options;
    loggen::PlantOptions planted;
    if (const int status = readArguments(parser, arguments, options, planted); status != 0)
        return status;
    // Kept in a variable because writeLog() gets a pointer to it. Whether the option was given
    // decides between pointer and null, not whether the text is empty.
    const QString truthPath = parser.value(arguments.mTruth);
    return writeLog(parser.positionalArguments().constFirst(),
        parser.isSet(arguments.mTruth) ? &truthPath : nullptr, options, planted);
}
