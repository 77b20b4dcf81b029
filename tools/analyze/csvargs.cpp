/*
 * Defines the command-line options for CSV logs and turns their parsed values into CsvOptions. The
 * constructor sets up names and help, addTo registers them, and read runs once the parser has
 * processed the command line. read takes the shape before the map, because the map's check depends
 * on it, and stops at the first bad value with a message. It does not look at mConvert, which is
 * only registered here.
 */
#include "csvargs.h"

namespace analyze {

CsvArguments::CsvArguments()
    : mFormat("format",
        "Read the log as CSV of this shape: action (action loggers), eventlog (process-mining event logs), "
        "window (window trackers) or generic (any header, see --map). Told by the header by default; "
        ".csv and .tsv files and text that starts with a header line are read as CSV.",
        "SHAPE")
    , mMap("map",
          "The columns of a generic CSV log by header name or number: recording=COL,time=COL,key=COL+COL,"
          "x=COL,y=COL,gesture=COL (key at least; a gesture column says down, up or menu).",
          "MAP")
    , mPreset("key-preset",
          "What makes a CSV row's key: action (application and event), element (application and "
          "target) or element+action (the default). A window tracker's key is the application and the "
          "title; action makes it the application alone.",
          "PRESET")
    , mGap("split-gap",
          "Without a recording column, a pause of more than this many minutes starts a new recording "
          "(default 240; 0 never splits).",
          "MINUTES")
    , mConvert("convert", "Write the log in the log format (JSON) to OUT.json instead of any other output.",
          "OUT.json")
{
}

void CsvArguments::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({mFormat, mMap, mPreset, mGap, mConvert});
}

// Starts from fresh defaults, which options not given keep. On false, options may be partly filled
// and only error is of use.
bool CsvArguments::read(const QCommandLineParser& parser, domain::CsvOptions* options, QString* error) const
{
    *options = domain::CsvOptions();
    if (parser.isSet(mFormat) && !domain::CsvOptions::parseShape(parser.value(mFormat), &options->mShape)) {
        *error = QStringLiteral("Bad --format %1: give action, eventlog, window or generic.")
                     .arg(parser.value(mFormat));
        return false;
    }
    if (parser.isSet(mPreset) && !domain::CsvOptions::parsePreset(parser.value(mPreset), &options->mPreset)) {
        *error = QStringLiteral("Bad --key-preset %1: give action, element or element+action.")
                     .arg(parser.value(mPreset));
        return false;
    }
    if (parser.isSet(mMap)) {
        QString why;
        if (!options->parseMap(parser.value(mMap), &why)) {
            *error = QStringLiteral("Bad --map %1").arg(why);
            return false;
        }
        // A map passes with Auto or Generic; "--format window" together with --map is refused.
        if (options->mShape != domain::CsvShape::Auto && options->mShape != domain::CsvShape::Generic) {
            *error = QStringLiteral("--map goes with --format generic.");
            return false;
        }
        // A map such as "time=1,x=2" names columns but no key, and is refused here.
        if (options->mKey.isEmpty()) {
            *error = QStringLiteral("Bad --map: give key=COLUMN.");
            return false;
        }
    }
    if (parser.isSet(mGap)) {
        bool ok = false;
        const qint64 minutes = parser.value(mGap).toLongLong(&ok);
        // "1.5" and an empty value fail the conversion. The upper bound keeps the product below at
        // 6e13 milliseconds, far inside qint64; 240 minutes become 14400000.
        if (!ok || minutes < 0 || minutes > 1000000000) {
            *error = QStringLiteral("Bad --split-gap %1: give a whole number of minutes from 0.")
                         .arg(parser.value(mGap));
            return false;
        }
        options->mGapMs = minutes * 60 * 1000;
    }
    return true;
}

} // namespace analyze
