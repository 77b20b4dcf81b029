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
    if (type == QtFatalMsg)
        std::fprintf(stderr, "varnelle-analyze: %s\n", oneLine(message.toLocal8Bit()).constData());
}

// An output put in place over the log being read would replace the log.
bool isTheLog(const QString& output, const QByteArray& log)
{
    struct stat out;
    struct stat in;
    return ::stat(QFile::encodeName(output).constData(), &out) == 0 && ::stat(log.constData(), &in) == 0
        && S_ISREG(in.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

int run(int argc, char* argv[])
{
    qInstallMessageHandler(quietQtMessages);
    // A widget application only when a picture is asked for.
    const std::unique_ptr<QCoreApplication> app = analyze::makeApplication(argc, argv);
    QCoreApplication::setApplicationName("varnelle-analyze");
    QCoreApplication::setApplicationVersion(VARNELLE_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("Reads a trace log as the Varnelle viewer does and prints its "
                                     "branches and patterns as JSON.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption compact("compact", "Write the JSON on one line.");
    const QCommandLineOption text("text", "Write a listing for people instead of JSON.");
    parser.addOptions({compact, text});
    const QCommandLineOption png("png", "Draw the viewer's views of the log into a PNG picture.", "OUT.png");
    const QCommandLineOption size("size", "The picture's size (default 900x600).", "WIDTHxHEIGHT");
    const QCommandLineOption byRank("by-rank", "Draw the picture after Select > By Rank.");
    const QCommandLineOption labels("labels", "Draw the keys' names beside their discs, as the viewer does.");
    parser.addOptions({png, size, byRank, labels});
    const QCommandLineOption summary("summary",
        "Write one line of counts (slots, keys, events searched, patterns, steps, largest rank) and the "
        "time spent decoding, parsing and searching.");
    parser.addOption(summary);
    const QCommandLineOption routines("routines",
        "List the routines people repeat, most covered events first: seen, steps, covered events, coverage, "
        "recordings, median and total duration in ms, variants and the keys, tab-separated.");
    const QCommandLineOption patterns("patterns",
        "List the cycle patterns, most coverage first: times seen, steps, coverage (the share of the "
        "searched events that times seen x steps makes) and the keys, tab-separated.");
    const QCommandLineOption top("top", "With --routines or --patterns: only the first N.", "N");
    const QCommandLineOption minSeen(
        "min-seen", "With --routines, --patterns or --png: only those seen at least K times.", "K");
    const QCommandLineOption minKeys("min-keys", "With --routines: only routines of at least K keys.", "K");
    const QCommandLineOption csv(
        "csv", "With --routines or --patterns: write CSV (RFC 4180) with a header row instead.");
    const QCommandLineOption jsonOutput("json", "With --routines: write JSON with every occurrence instead.");
    parser.addOptions({routines, patterns, top, minSeen, minKeys, csv, jsonOutput});
    const analyze::CsvArguments csvArguments;
    csvArguments.addTo(parser);
    parser.addPositionalArgument("file", "The log to read: the log format (JSON) or a CSV or TSV log.");

    const auto usage = [&](const QString& error) { return cli::usageError(parser, error, ExitBadArguments); };
    if (!cli::parseArguments(parser))
        return usage(parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(files.isEmpty() ? "No file given." : "Give one file only.");
    const QString file = files.constFirst();
    const QByteArray fileBytes = analyze::positionalBytes(argc, argv,
        {"png", "size", "top", "min-seen", "min-keys", "format", "map", "key-preset", "split-gap", "convert"},
        file);
    gNoMemoryLine = "varnelle-analyze: not enough memory for " + oneLine(fileBytes) + '\n';
    QSize pictureSize = analyze::DefaultPictureSize;
    const QString broken = analyze::brokenRule(parser, analyze::optionRules());
    if (!broken.isEmpty())
        return usage(broken);
    analyze::RoutineListing listing;
    listing.mCsv = parser.isSet(csv);
    if (parser.isSet(top) && !analyze::parseCount(parser.value(top), &listing.mTop))
        return usage(QStringLiteral("Bad --top %1: give a whole number from 1.").arg(parser.value(top)));
    if (parser.isSet(minSeen) && !analyze::parseCount(parser.value(minSeen), &listing.mSeenAtLeast))
        return usage(
            QStringLiteral("Bad --min-seen %1: give a whole number from 1.").arg(parser.value(minSeen)));
    qint64 keysAtLeast = 3;
    if (parser.isSet(minKeys) && !analyze::parseCount(parser.value(minKeys), &keysAtLeast))
        return usage(
            QStringLiteral("Bad --min-keys %1: give a whole number from 1.").arg(parser.value(minKeys)));
    if (parser.isSet(size) && !analyze::parseSize(parser.value(size), &pictureSize))
        return usage(QStringLiteral("Bad --size %1: give WIDTHxHEIGHT, each from 1 to %2.")
                         .arg(parser.value(size))
                         .arg(analyze::MaxPictureSide));

    domain::CsvOptions csvOptions;
    QString csvError;
    if (!csvArguments.read(parser, &csvOptions, &csvError))
        return usage(csvError);
    for (const QCommandLineOption* written : {&png, &csvArguments.mConvert}) {
        if (parser.isSet(*written) && isTheLog(parser.value(*written), fileBytes))
            return usage(QStringLiteral("%1 is the log being read; write to another file.")
                             .arg(parser.value(*written)));
    }
    if (parser.isSet(csvArguments.mConvert)) {
        const analyze::ConvertReport converted
            = analyze::convertLog(fileBytes, csvOptions, parser.value(csvArguments.mConvert));
        switch (converted.mOutcome) {
        case analyze::ConvertReport::Converted:
            break;
        case analyze::ConvertReport::CannotOpen:
            complain("cannot open " + fileBytes + ": " + converted.mError.toLocal8Bit());
            return ExitCannotOpen;
        case analyze::ConvertReport::NotCsv:
            complain(fileBytes + " is in the log format already; --convert reads CSV logs");
            return ExitFailed;
        case analyze::ConvertReport::Failed:
            complain(QStringLiteral("cannot write %1: %2")
                         .arg(parser.value(csvArguments.mConvert), converted.mError));
            return ExitFailed;
        }
        if (converted.mStoppedEarly)
            std::fprintf(stderr, "%s:%lld:%lld: reading stopped here (%lld events read before it): %s\n",
                oneLine(fileBytes).constData(), static_cast<long long>(converted.mStopLine),
                static_cast<long long>(converted.mStopColumn), static_cast<long long>(converted.mEvents),
                oneLine(converted.mStopReason.toUtf8()).constData());
        return ExitOk;
    }

    domain::Nest nest;
    domain::Traces traces;
    const domain::LoadReport report
        = analyze::loadLog(fileBytes, nest, csvOptions, parser.isSet(routines) ? &traces : nullptr);
    switch (report.mOutcome) {
    case domain::LoadReport::Loaded:
        break;
    case domain::LoadReport::CannotOpen:
        complain("cannot open " + fileBytes + ": " + report.mError.toLocal8Bit());
        return ExitCannotOpen;
    case domain::LoadReport::OutOfMemory:
        std::fputs(gNoMemoryLine.constData(), stderr);
        return ExitFailed;
    default:
        complain("reading " + fileBytes + " failed: " + report.mError.toLocal8Bit());
        return ExitFailed;
    }

    // Whatever came before the place where the text stopped being a log was
    // read and is shown; the stop is said, and is not a failure.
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
    const analyze::StopPlace stop{report.mStopLine, report.mStopColumn};

    QString error;
    // Written as they go, so that no copy of the whole output is ever held.
    analyze::OutputStream out(stdout);
    if (parser.isSet(summary)) {
        out.write(analyze::summaryLine(analyze::summarize(report, nest)).toUtf8() + '\n');
        if (!out.finish()) {
            complain(QStringLiteral("cannot write the output"));
            return ExitFailed;
        }
        return ExitOk;
    }

    if (parser.isSet(routines)) {
        discovery::Settings settings;
        settings.mMinSeen
            = static_cast<int>(qMin<qint64>(parser.isSet(minSeen) ? listing.mSeenAtLeast : 3, INT_MAX));
        settings.mMinKeys = static_cast<int>(qMin<qint64>(keysAtLeast, INT_MAX));
        const discovery::Discovery found = discovery::discover(traces, settings);
        if (found.mOutOfMemory) {
            std::fputs(gNoMemoryLine.constData(), stderr);
            return ExitFailed;
        }
        const discovery::Sink sink = [&](const QByteArray& bytes) {
            out.write(bytes);
            return !out.failed();
        };
        if (parser.isSet(jsonOutput))
            discovery::writeRoutineJson(found, nest, file, listing.mTop, sink);
        else if (listing.mCsv)
            discovery::writeRoutineCsv(found, nest, listing.mTop, sink);
        else
            discovery::writeRoutineLines(found, nest, listing.mTop, sink);
        if (!out.finish()) {
            complain(QStringLiteral("cannot write the output"));
            return ExitFailed;
        }
        return ExitOk;
    }

    if (parser.isSet(patterns)) {
        analyze::writeRoutines(out, nest, report.mSearchedEvents, listing);
        if (!out.finish()) {
            complain(QStringLiteral("cannot write the output"));
            return ExitFailed;
        }
        return ExitOk;
    }

    if (parser.isSet(png)) {
        if (!analyze::renderPng(nest, pictureSize, parser.isSet(byRank),
                static_cast<int>(qMin<qint64>(listing.mSeenAtLeast, INT_MAX)), parser.isSet(labels),
                parser.value(png), &error)) {
            complain(QStringLiteral("cannot write %1: %2").arg(parser.value(png), error));
            return ExitFailed;
        }
        return ExitOk;
    }

    if (parser.isSet(text)) {
        analyze::writeNestText(out, nest, report.mMode);
    } else {
        analyze::JsonStream json(out, parser.isSet(compact));
        analyze::writeNestJson(json, file, nest, report.mStoppedEarly ? &stop : nullptr);
        // The compact form has no line end of its own.
        if (parser.isSet(compact))
            out.write('\n');
    }
    if (!out.finish()) {
        complain(QStringLiteral("cannot write the output"));
        return ExitFailed;
    }
    return ExitOk;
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
        std::fputs(gNoMemoryLine.constData(), stderr);
        return ExitFailed;
    }
}
