/*
 * Runs the command line tool: reads and checks the arguments, loads one log and writes a single
 * kind of output from it. run leads the way: readArguments fills a Request, --convert leaves early
 * through convertLog, and otherwise loadLog fills a nest (and traces for --routines) that
 * writeOutput hands to the writer asked for. Steps that can fail return an ExitStatus after
 * printing their own message, and a status other than ExitOk is passed straight up. Results go to
 * standard output or a named file, messages to standard error.
 */
#include "argbytes.h"
#include "convert.h"
#include "csvargs.h"
#include "jsonstream.h"
#include "loadnest.h"
#include "loadsummary.h"
#include "nestjson.h"
#include "nesttext.h"
#include "optionrules.h"
#include "outputstream.h"
#include "pngrender.h"
#include "routinelist.h"

#include "common/commandline.h"

#include "discovery/discover.h"
#include "discovery/routinewriter.h"
#include "domain/nest.h"
#include "domain/traces.h"
#include <climits>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>
#include <new>

#include <sys/stat.h>

namespace {

// These become the process's exit status. A log that could be read only in part can still end with
// ExitOk, and running out of memory counts as ExitFailed.
enum ExitStatus {
    ExitOk = 0,
    ExitCannotOpen = 1,
    ExitBadArguments = 2,
    ExitFailed = 3, // the analysis failed or the output could not be written
};

// Keeps a message on one line whatever the file name holds.
QByteArray oneLine(QByteArray text)
{
    return text.replace('\n', "\\n").replace('\r', "\\r");
}

// Takes bytes so that a file name can be printed just as it was given, even where it is not valid
// in the locale's encoding.
void complain(const QByteArray& message)
{
    std::fprintf(stderr, "varnelle-analyze: %s\n", oneLine(message).constData());
}

void complain(const QString& message)
{
    complain(message.toLocal8Bit());
}

// Made before the work that may run out of memory, since nothing can be
// made once it has.
QByteArray gNoMemoryLine = QByteArrayLiteral("varnelle-analyze: not enough memory\n");

// Qt's own warnings (the runtime folder it would like, fonts it lacks) are
// not the tool's to pass on: standard error carries the tool's lines only.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Qt aborts the process once the handler returns from a fatal message, so this line is the
    // only word the user gets about the cause.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "varnelle-analyze: %s\n", oneLine(message.toLocal8Bit()).constData());
}

// An output put in place over the log being read would replace the log.
bool isTheLog(const QString& output, const QByteArray& log)
{
    struct stat out;
    struct stat in;
    // Device and inode are compared instead of names, so "./a.json", a symbolic link or a hard
    // link to the log is recognised too. An output that does not exist yet fails its stat and
    // cannot be the log. The log must be a regular file, so naming one device such as /dev/null
    // for both is allowed.
    return ::stat(QFile::encodeName(output).constData(), &out) == 0 && ::stat(log.constData(), &in) == 0
        && S_ISREG(in.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

// The tool's options, each kept for asking the parser about it.
struct Options
{
    void addTo(QCommandLineParser& parser) const;

    QCommandLineOption mCompact{"compact", "Write the JSON on one line."};
    QCommandLineOption mText{"text", "Write a listing for people instead of JSON."};
    QCommandLineOption mPng{"png", "Draw the viewer's views of the log into a PNG picture.", "OUT.png"};
    QCommandLineOption mSize{"size", "The picture's size (default 900x600).", "WIDTHxHEIGHT"};
    QCommandLineOption mByRank{"by-rank", "Draw the picture after Select > By Rank."};
    QCommandLineOption mLabels{"labels", "Draw the keys' names beside their discs, as the viewer does."};
    QCommandLineOption mSummary{"summary",
        "Write one line of counts (slots, keys, events searched, patterns, steps, largest rank) and the "
        "time spent decoding, parsing and searching."};
    QCommandLineOption mRoutines{"routines",
        "List the routines people repeat, most covered events first: seen, steps, covered events, coverage, "
        "recordings, median and total duration in ms, variants and the keys, tab-separated."};
    QCommandLineOption mPatterns{"patterns",
        "List the cycle patterns, most coverage first: times seen, steps, coverage (the share of the "
        "searched events that times seen x steps makes) and the keys, tab-separated."};
    QCommandLineOption mTop{"top", "With --routines or --patterns: only the first N.", "N"};
    QCommandLineOption mMinSeen{
        "min-seen", "With --routines, --patterns or --png: only those seen at least K times.", "K"};
    QCommandLineOption mMinKeys{"min-keys", "With --routines: only routines of at least K keys.", "K"};
    QCommandLineOption mCsv{
        "csv", "With --routines or --patterns: write CSV (RFC 4180) with a header row instead."};
    QCommandLineOption mJson{"json", "With --routines: write JSON with every occurrence instead."};
    const analyze::CsvArguments mCsvArguments;
};

// Must run before the arguments are parsed, since the parser rejects options it was not told of.
// The parser keeps copies; later isSet and value calls find them by the names of the members here.
void Options::addTo(QCommandLineParser& parser) const
{
    parser.setApplicationDescription("Reads a trace log as the Varnelle viewer does and prints its "
                                     "branches and patterns as JSON.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({mCompact, mText});
    parser.addOptions({mPng, mSize, mByRank, mLabels});
    parser.addOption(mSummary);
    parser.addOptions({mRoutines, mPatterns, mTop, mMinSeen, mMinKeys, mCsv, mJson});
    mCsvArguments.addTo(parser);
    parser.addPositionalArgument("file", "The log to read: the log format (JSON) or a CSV or TSV log.");
}

// What the arguments ask for, read and checked.
struct Request
{
    // The decoded name, used to find the argument's bytes and printed in the JSON outputs; the log
    // itself is opened through mFileBytes.
    QString mFile;
    QByteArray mFileBytes; // the name as given, for messages and for opening
    QSize mPictureSize = analyze::DefaultPictureSize;
    analyze::RoutineListing mListing;
    // Stands when --min-keys is not given.
    qint64 mKeysAtLeast = 3;
    domain::CsvOptions mCsvOptions;
};

// Reads the arguments into request; ExitOk when they hold, else the status
// to end with, the usage error said.
int readArguments(
    QCommandLineParser& parser, const Options& options, int argc, char* argv[], Request& request)
{
    // Lets each check below print its error and return the status in one statement.
    const auto usage = [&](const QString& error) { return cli::usageError(parser, error, ExitBadArguments); };
    if (!cli::parseArguments(parser))
        return usage(parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(files.isEmpty() ? "No file given." : "Give one file only.");
    request.mFile = files.constFirst();
    // The decoded name may have lost bytes that the locale cannot express, so the original ones
    // are looked up in argv. The five options that Options declares with a value (png, size, top,
    // min-seen, min-keys) are all named in this list; keep the two in step.
    request.mFileBytes = analyze::positionalBytes(argc, argv,
        {"png", "size", "top", "min-seen", "min-keys", "format", "map", "key-preset", "split-gap", "convert"},
        request.mFile);
    // From here on an out-of-memory message can name the file. It is built now, line end included,
    // because it is later printed without allocating anything.
    gNoMemoryLine = "varnelle-analyze: not enough memory for " + oneLine(request.mFileBytes) + '\n';
    // Combinations of options are checked before their values, so a forbidden pair is reported
    // ahead of a bad number.
    const QString broken = analyze::brokenRule(parser, analyze::optionRules());
    if (!broken.isEmpty())
        return usage(broken);
    analyze::RoutineListing& listing = request.mListing;
    listing.mCsv = parser.isSet(options.mCsv);
    // An option that is absent leaves the default in the request; the value is parsed only when
    // isSet holds. The same pattern serves the numbers and the size below.
    if (parser.isSet(options.mTop) && !analyze::parseCount(parser.value(options.mTop), &listing.mTop))
        return usage(
            QStringLiteral("Bad --top %1: give a whole number from 1.").arg(parser.value(options.mTop)));
    if (parser.isSet(options.mMinSeen)
        && !analyze::parseCount(parser.value(options.mMinSeen), &listing.mSeenAtLeast))
        return usage(QStringLiteral("Bad --min-seen %1: give a whole number from 1.")
                         .arg(parser.value(options.mMinSeen)));
    if (parser.isSet(options.mMinKeys)
        && !analyze::parseCount(parser.value(options.mMinKeys), &request.mKeysAtLeast))
        return usage(QStringLiteral("Bad --min-keys %1: give a whole number from 1.")
                         .arg(parser.value(options.mMinKeys)));
    if (parser.isSet(options.mSize)
        && !analyze::parseSize(parser.value(options.mSize), &request.mPictureSize))
        return usage(QStringLiteral("Bad --size %1: give WIDTHxHEIGHT, each from 1 to %2.")
                         .arg(parser.value(options.mSize))
                         .arg(analyze::MaxPictureSide));

    QString csvError;
    if (!options.mCsvArguments.read(parser, &request.mCsvOptions, &csvError))
        return usage(csvError);
    // These two options name a file to write, whereas the other outputs go to standard output. The
    // check has to come before any work starts, since writing would destroy the input.
    for (const QCommandLineOption* written : {&options.mPng, &options.mCsvArguments.mConvert}) {
        if (parser.isSet(*written) && isTheLog(parser.value(*written), request.mFileBytes))
            return usage(QStringLiteral("%1 is the log being read; write to another file.")
                             .arg(parser.value(*written)));
    }
    return ExitOk;
}

// --convert: the CSV log written in the log format.
int convert(const Request& request, const QString& output)
{
    const QByteArray& fileBytes = request.mFileBytes;
    const analyze::ConvertReport converted = analyze::convertLog(fileBytes, request.mCsvOptions, output);
    switch (converted.mOutcome) {
    case analyze::ConvertReport::Converted:
        break;
    case analyze::ConvertReport::CannotOpen:
        // The message is joined from bytes, not through a QString, to keep the file name as it was
        // typed.
        complain("cannot open " + fileBytes + ": " + converted.mError.toLocal8Bit());
        return ExitCannotOpen;
    case analyze::ConvertReport::NotCsv:
        complain(fileBytes + " is in the log format already; --convert reads CSV logs");
        return ExitFailed;
    case analyze::ConvertReport::Failed:
        complain(QStringLiteral("cannot write %1: %2").arg(output, converted.mError));
        return ExitFailed;
    }
    // The events before the stop have been converted, so this is a note and the status stays
    // ExitOk. It reads like "a.csv:12:5: reading stopped here (40 events read before it): reason".
    if (converted.mStoppedEarly)
        std::fprintf(stderr, "%s:%lld:%lld: reading stopped here (%lld events read before it): %s\n",
            oneLine(fileBytes).constData(), static_cast<long long>(converted.mStopLine),
            static_cast<long long>(converted.mStopColumn), static_cast<long long>(converted.mEvents),
            oneLine(converted.mStopReason.toUtf8()).constData());
    return ExitOk;
}

// ExitOk for a load that read the log, else the status to end with, said.
int loadOutcome(const domain::LoadReport& report, const QByteArray& fileBytes)
{
    switch (report.mOutcome) {
    case domain::LoadReport::Loaded:
        return ExitOk;
    case domain::LoadReport::CannotOpen:
        complain("cannot open " + fileBytes + ": " + report.mError.toLocal8Bit());
        return ExitCannotOpen;
    // The line made beforehand is used here, because putting a message together would need memory
    // again.
    case domain::LoadReport::OutOfMemory:
        std::fputs(gNoMemoryLine.constData(), stderr);
        return ExitFailed;
    // Any other outcome counts as a failure, so a new kind of success in LoadReport would need its
    // own case above.
    default:
        complain("reading " + fileBytes + " failed: " + report.mError.toLocal8Bit());
        return ExitFailed;
    }
}

// Whatever came before the place where the text stopped being a log was
// read and is shown; the stop is said, and is not a failure.
void sayWhereReadingStopped(const domain::LoadReport& report, const QByteArray& fileBytes)
{
    // The conditions from here down are independent of each other, so one log can draw several
    // lines. The reason is optional and brings its own ": ", which leaves nothing dangling when it
    // is empty.
    if (report.mStoppedEarly)
        std::fprintf(stderr, "%s:%lld:%lld: reading stopped here (%lld events read before it)%s\n",
            oneLine(fileBytes).constData(), static_cast<long long>(report.mStopLine),
            static_cast<long long>(report.mStopColumn), static_cast<long long>(report.mEventsRead),
            report.mStopReason.isEmpty() ? "" : oneLine(": " + report.mStopReason.toUtf8()).constData());
    if (report.mStoppedAtNul)
        std::fprintf(stderr, "%s: it holds a NUL character, so it is not UTF-8 text\n",
            oneLine(fileBytes).constData());
    if (report.mUnclosed)
        std::fprintf(stderr, "%s: the last recording was not closed (%lld events read)\n",
            oneLine(fileBytes).constData(), static_cast<long long>(report.mEventsRead));
    if (report.mMode == json::StringMode::Mixed)
        std::fprintf(stderr, "%s:%lld:%lld: escapes begin here\n", oneLine(fileBytes).constData(),
            static_cast<long long>(report.mEscapesLine), static_cast<long long>(report.mEscapesColumn));
}

int finishOutput(analyze::OutputStream& out)
{
    // An earlier write may have failed without being noticed by its caller; asking here, after the
    // last byte, turns that into ExitFailed instead of a cut-off output with a status of success.
    if (!out.finish()) {
        complain(QStringLiteral("cannot write the output"));
        return ExitFailed;
    }
    return ExitOk;
}

// --routines: discovery's routines of the traces.
int writeDiscoveredRoutines(analyze::OutputStream& out, const QCommandLineParser& parser,
    const Options& options, const Request& request, const domain::Nest& nest, const domain::Traces& traces)
{
    const analyze::RoutineListing& listing = request.mListing;
    discovery::Settings settings;
    // Without --min-seen, routines use a threshold of 3 of their own instead of the listing's
    // default. The qMin comes before the cast because the count is 64-bit: 5000000000 becomes
    // 2147483647 rather than some unrelated int.
    settings.mMinSeen
        = static_cast<int>(qMin<qint64>(parser.isSet(options.mMinSeen) ? listing.mSeenAtLeast : 3, INT_MAX));
    settings.mMinKeys = static_cast<int>(qMin<qint64>(request.mKeysAtLeast, INT_MAX));
    const discovery::Discovery found = discovery::discover(traces, settings);
    // discover reports a lack of memory by a flag, not by an exception, so main's handler would
    // not see it.
    if (found.mOutOfMemory) {
        std::fputs(gNoMemoryLine.constData(), stderr);
        return ExitFailed;
    }
    // Passes each piece on at once and returns false as soon as the output has failed, so a writer
    // can learn that going on is pointless.
    const discovery::Sink sink = [&](const QByteArray& bytes) {
        out.write(bytes);
        return !out.failed();
    };
    // JSON is asked for first and so would win over --csv; tab-separated lines are what remains
    // when neither is set.
    if (parser.isSet(options.mJson))
        discovery::writeRoutineJson(found, nest, request.mFile, listing.mTop, sink);
    else if (listing.mCsv)
        discovery::writeRoutineCsv(found, nest, listing.mTop, sink);
    else
        discovery::writeRoutineLines(found, nest, listing.mTop, sink);
    return finishOutput(out);
}

// What the options ask to be made of the loaded nest.
int writeOutput(const QCommandLineParser& parser, const Options& options, const Request& request,
    const domain::LoadReport& report, const domain::Nest& nest, const domain::Traces& traces)
{
    // Written as they go, so that no copy of the whole output is ever held.
    analyze::OutputStream out(stdout);
    // The first option that matches decides the output and returns: summary, routines, patterns,
    // picture, then the text listing, with JSON when none of them is set.
    if (parser.isSet(options.mSummary)) {
        out.write(analyze::summaryLine(analyze::summarize(report, nest)).toUtf8() + '\n');
        return finishOutput(out);
    }
    if (parser.isSet(options.mRoutines))
        return writeDiscoveredRoutines(out, parser, options, request, nest, traces);
    if (parser.isSet(options.mPatterns)) {
        // In spite of its name, this call serves --patterns and lists the nest's cycle patterns,
        // not discovery's routines. The searched events are passed along as the total that
        // coverage is a share of.
        analyze::writeRoutines(out, nest, report.mSearchedEvents, request.mListing);
        return finishOutput(out);
    }
    if (parser.isSet(options.mPng)) {
        QString error;
        // The picture goes to its own file and nothing is written to out, which is why this branch
        // returns without finishOutput. The seen-count is limited to INT_MAX before it is narrowed
        // to int.
        if (!analyze::renderPng(nest, request.mPictureSize, parser.isSet(options.mByRank),
                static_cast<int>(qMin<qint64>(request.mListing.mSeenAtLeast, INT_MAX)),
                parser.isSet(options.mLabels), parser.value(options.mPng), &error)) {
            complain(QStringLiteral("cannot write %1: %2").arg(parser.value(options.mPng), error));
            return ExitFailed;
        }
        return ExitOk;
    }
    if (parser.isSet(options.mText)) {
        analyze::writeNestText(out, nest, report.mMode);
    } else {
        const analyze::StopPlace stop{report.mStopLine, report.mStopColumn};
        analyze::JsonStream json(out, parser.isSet(options.mCompact));
        // A null pointer leaves the "stopped" member out of the document, so it appears only for a
        // log whose reading broke off early.
        analyze::writeNestJson(json, request.mFile, nest, report.mStoppedEarly ? &stop : nullptr);
        // The compact form has no line end of its own.
        if (parser.isSet(options.mCompact))
            out.write('\n');
    }
    return finishOutput(out);
}

int run(int argc, char* argv[])
{
    // Installed before the application object exists, so that warnings given while it is being
    // made are filtered too.
    qInstallMessageHandler(quietQtMessages);
    // A widget application only when a picture is asked for.
    const std::unique_ptr<QCoreApplication> app = analyze::makeApplication(argc, argv);
    // The parser's --version output takes its name and version from the application, so both are
    // set before parsing.
    QCoreApplication::setApplicationName("varnelle-analyze");
    QCoreApplication::setApplicationVersion(VARNELLE_VERSION);

    QCommandLineParser parser;
    const Options options;
    options.addTo(parser);
    Request request;
    if (const int status = readArguments(parser, options, argc, argv, request); status != ExitOk)
        return status;
    // Conversion works from the file directly and needs no nest, so it leaves before anything is
    // loaded.
    if (parser.isSet(options.mCsvArguments.mConvert))
        return convert(request, parser.value(options.mCsvArguments.mConvert));

    domain::Nest nest;
    domain::Traces traces;
    // Traces hold every recording's events, so they are collected only for --routines; for the
    // other outputs the object stays empty and is not read.
    const domain::LoadReport report = analyze::loadLog(
        request.mFileBytes, nest, request.mCsvOptions, parser.isSet(options.mRoutines) ? &traces : nullptr);
    if (const int status = loadOutcome(report, request.mFileBytes); status != ExitOk)
        return status;
    // Said only for a log that loaded, and before the output is written, so the notes stand even
    // if writing fails.
    sayWhereReadingStopped(report, request.mFileBytes);
    return writeOutput(parser, options, request, report, nest, traces);
}

} // namespace

// Prints what the viewer would make of a log: its branches and patterns.
int main(int argc, char* argv[])
{
    // Memory that runs out anywhere ends the tool with its own status and
    // one line, never with an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // The stack has been unwound by now and this line was built earlier, so printing it needs
        // no new string. If memory ran out before the file name was read, the line is the general
        // one without a name.
        std::fputs(gNoMemoryLine.constData(), stderr);
        return ExitFailed;
    }
}
