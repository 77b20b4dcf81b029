/*
 * Turns a results file of tab-separated samples into the printed tables. Each line is a row name,
 * a log name and space-separated name=value fields; samples with the same row and log are gathered
 * into one group. While reading, a row's name decides whether its log is listed among the logs,
 * the nests or the shapes, and the printers walk those lists and look the groups up, or go through
 * the groups directly for memory and search. Reading has to be complete before printing, because
 * the printers use pointers into the group list. The figures are medians, with the extremes beside
 * them in the tables that show a spread.
 */
#include "table.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

// The samples of one row on one log. The lists are not parallel: a field is appended only when a
// sample has it, so a failed sample may add to failures and nothing to seconds, and the lists can
// differ in length.
struct Group
{
    QString row;
    QString log;
    QList<double> seconds;
    QList<double> rss;
    QList<double> distance;
    QList<int> failures; // exit statuses of the samples that failed
    // The last sample that names its bytes wins; the samples of a group are taken to be of the
    // same file.
    qint64 bytes = 0;
    QString extra; // of the first sample
};

// How a failed sample ended, from its exit status as bench.sh notes it.
QString failureText(int status)
{
    // 124 is what the timeout command exits with when time runs out. Above 128 the shell's
    // convention holds, 128 plus the signal, so 137 reads "signal 9".
    if (status == 124)
        return QStringLiteral("time limit");
    if (status > 128)
        return QStringLiteral("signal %1").arg(status - 128);
    return QStringLiteral("exit %1").arg(status);
}

// Takes a copy, so sorting leaves the group's samples in their order. An even number gives the
// mean of the middle two: 4, 1, 3, 2 gives 2.5. No values give 0, so callers that must tell "none"
// from zero check first.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int n = static_cast<int>(values.size());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mbPerSecond(qint64 bytes, double seconds)
{
    // 10485760 bytes in 0.5 seconds are 20 MB/s. A time of zero gives 0 rather than a division by
    // zero, and the callers print a rate of 0 in a ratio's base as "-".
    return seconds > 0 ? bytes / 1048576.0 / seconds : 0;
}

// Rows in the order they are printed, with their titles; unknown rows follow
// in the order first met, under their own name.
const QList<QPair<QString, QString>>& titles()
{
    // Built on the first call and kept for the whole run, so the reference stays valid. The order
    // here is the order of the printed lines, and a title without samples prints nothing.
    static const QList<QPair<QString, QString>> list{
        {"read", "read (QFile::readAll)"},
        {"decode", "read + decode to QString"},
        {"parse", "json::Parser, reader overriding nothing"},
        {"load", "whole load (Parser + NestReader + Blackboard)"},
        {"load-1core", "whole load on one core (taskset -c 0)"},
        {"load-2core", "whole load on two cores (taskset -c 0-1)"},
        {"load-4core", "whole load on four cores (taskset -c 0-3)"},
        {"load-8core", "whole load on eight cores (taskset -c 0-7)"},
        {"load-parts", "whole load, the raw text parsed in parts"},
        {"load-parts-4core", "the same on four cores"},
        {"load-parts-8core", "the same on eight cores"},
        {"load-csv", "whole load of a CSV log (CsvLogReader)"},
        {"load-csv-json", "the same events in the log format"},
        {"rapidjson", "RapidJSON SAX, events extracted"},
        {"simdjson", "simdjson on-demand, events extracted"},
        {"qjson", "QJsonDocument::fromJson"},
        {"paint-first", "leaf view: first paint (layout + layer)"},
        {"paint-layout", "leaf view: paint after a later load"},
        {"paint-select", "leaf view: repaint after a selection change"},
        {"paint-repaint", "leaf view: plain repaint"},
        {"paint-band", "leaf view: one rubber-band move's region"},
        {"paint-click", "leaf view: repaint after a click on a disc"},
        {"paint-zoom", "leaf view: a wheel notch's zoom and repaint"},
        {"paint-pan", "leaf view: one pan move and its repaint"},
        {"find", "find field: every key searched"},
        {"take-in", "window: a finished load taken in"},
        {"rebuild-leaves", "window: the leaves built anew"},
        {"paint-discs", "disc layer alone, drawn anew"},
        {"png", "varnelle-analyze --png beyond the load"},
        {"routines-open", "routines window: build the model, sorted"},
        {"routines-sort-seen", "routines window: sort by times seen"},
        {"routines-sort-steps", "routines window: sort by steps"},
        {"routines-sort-coverage", "routines window: sort by coverage"},
        {"routines-sort-keys", "routines window: sort by keys"},
        {"routines-filter", "routines window: a key typed into the filter, slowest"},
        {"routines-filter-all", "routines window: filter by a key's text, every row"},
        {"routines-seen", "routines window: \"Seen at least\" 2"},
        {"routines-scroll", "routines window: one page scrolled"},
        {"routines-choose", "routines window: the top row chosen"},
    };
    return list;
}

void print(const char* format, const QString& a, const QString& b, const QString& c, const QString& d,
    const QString& e)
{
    // The format must take exactly five strings. The converted texts live until the call returns,
    // which is long enough for printf.
    std::printf(format, qPrintable(a), qPrintable(b), qPrintable(c), qPrintable(d), qPrintable(e));
}

void print(const char* format, const QStringList& cells)
{
    // Holds the converted bytes, as printf gets bare pointers into them and they must outlive the
    // call.
    QList<QByteArray> bytes;
    for (const QString& cell : cells)
        bytes << cell.toLocal8Bit();
    // Always eight arguments: printf ignores those the format does not use, so one function serves
    // the seven-column and the eight-column tables. Short rows, such as a failed one with four
    // cells, get empty cells at the end; a ninth cell would be dropped.
    while (bytes.size() < 8)
        bytes << QByteArray();
    std::printf(format, bytes[0].constData(), bytes[1].constData(), bytes[2].constData(),
        bytes[3].constData(), bytes[4].constData(), bytes[5].constData(), bytes[6].constData(),
        bytes[7].constData());
}

// Rows measured in time alone, not in throughput.
bool isTimeRow(const QString& row)
{
    // Both the filing of a sample's log and the choice of table depend on this test. A new row
    // timed without bytes has to match here, or it would land in the throughput table.
    return row.startsWith("paint-") || row.startsWith("routines-") || row == "take-in"
        || row == "rebuild-leaves" || row == "find" || row == "png";
}

QString fieldOf(const QString& fields, const QString& name)
{
    for (const QString& field : fields.split(' ', Qt::SkipEmptyParts)) {
        // Only the first equals sign separates name and value, so "a=b=c" gives "b=c" for a. A
        // missing field and an empty one both come back as an empty string.
        if (field.section('=', 0, 0) == name)
            return field.section('=', 1);
    }
    return QString();
}

// Every sample of a results file, grouped by row and log, with the logs,
// nests and shapes in the order first met.
struct Results
{
    QList<Group> groups;
    // Indexes rather than pointers, as the list may move its groups when it grows. The tab keeps
    // the key unambiguous: lines are split at tabs, so neither name can contain one.
    QHash<QString, int> at; // "row\tlog" to its group
    QStringList logs;
    QStringList nests; // of the paint rows
    QStringList shapes; // of the shape rows
    QStringList rows; // the titled rows, then the others as first met

    // Null when the row has no sample on that log. The pointer holds only while no group is added.
    const Group* find(const QString& row, const QString& log) const
    {
        const auto i = at.constFind(row + '\t' + log);
        return i == at.constEnd() ? nullptr : &groups[*i];
    }
};

QString titleOf(const QString& row)
{
    for (const auto& title : titles()) {
        if (title.first == row)
            return title.second;
    }
    // An unlisted row is printed under its own name.
    return row;
}

// Files one line under its group, making the group on its first sample. The caller guarantees at
// least three parts.
void addSample(Results& results, const QStringList& parts)
{
    const QString id = parts[0] + '\t' + parts[1];
    if (!results.at.contains(id)) {
        results.at.insert(id, static_cast<int>(results.groups.size()));
        // The values follow the order of Group's fields, so moving a field there means changing
        // this line as well.
        results.groups.append(Group{parts[0], parts[1], {}, {}, {}, {}, 0, parts[2]});
    }
    // Sorts the second column into nests, shapes or logs. Search and rss rows go into none of
    // them, since their tables are printed from the groups directly, and listing them would add
    // empty blocks to the throughput table.
    if (isTimeRow(parts[0])) {
        if (!results.nests.contains(parts[1]))
            results.nests << parts[1];
    } else if (parts[0].startsWith("shape-")) {
        if (!results.shapes.contains(parts[1]))
            results.shapes << parts[1];
    } else if (!parts[0].startsWith("search") && !parts[0].startsWith("rss")
        && !results.logs.contains(parts[1])) {
        results.logs << parts[1];
    }
    // Taken after the append above, which may have moved the groups.
    Group& group = results.groups[results.at.value(id)];
    // The line "seconds=0.5 bytes=1000 threads=4" adds one time and sets the bytes; threads has no
    // list here and is read later from the group's extra text, which comes from the first sample.
    for (const QString& field : parts[2].split(' ', Qt::SkipEmptyParts)) {
        const QString name = field.section('=', 0, 0);
        const QString value = field.section('=', 1);
        if (name == "seconds")
            group.seconds << value.toDouble();
        else if (name == "bytes")
            group.bytes = value.toLongLong();
        else if (name == "rss")
            group.rss << value.toDouble();
        else if (name == "distance")
            group.distance << value.toDouble();
        else if (name == "failed")
            group.failures << value.toInt();
    }
}

bool readResults(const QString& resultsPath, Results& results)
{
    QFile file(resultsPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split('\t');
        // Blank and shorter lines are skipped, and columns after the third are not read.
        if (parts.size() >= 3)
            addSample(results, parts);
    }
    // All titles go in first, sampled or not, which fixes the printing order. The rows without a
    // title follow, each once however many logs they were measured on.
    for (const auto& title : titles())
        results.rows << title.first;
    for (const Group& group : results.groups) {
        if (!results.rows.contains(group.row))
            results.rows << group.row;
    }
    return true;
}

// Prints one block per log with each row's rate and its ratios to three rows of the same log, then
// two comparisons that have goals: CSV against the log format, and many keys against few.
void printThroughput(const Results& results)
{
    std::printf("Throughput: MB/s (MB = 2^20 bytes) of the median sample, spread = slowest..fastest sample,\n"
                "ratio = MB/s over that of read + decode of the same log, x RJ = over RapidJSON SAX's,\n"
                "x SJ = over simdjson on-demand's, threads = threads the whole load used: the reading\n"
                "one, the filing one, the searchers and those that parse parts of the text.\n\n");
    const char* const throughputFormat = "%-46s %-13s %9s %19s %7s %6s %6s %7s\n";
    print(throughputFormat, {"row", "log", "MB/s", "spread", "ratio", "x RJ", "x SJ", "threads"});
    for (const QString& log : results.logs) {
        const auto rateOf = [&](const QString& row) {
            const Group* group = results.find(row, log);
            // A row that is missing or has only failures rates 0, which the ratios below take as
            // no base to compare with.
            return group && !group->seconds.isEmpty() ? mbPerSecond(group->bytes, median(group->seconds)) : 0;
        };
        const double floorRate = rateOf("decode");
        const double peerRate = rateOf("rapidjson");
        const double simdRate = rateOf("simdjson");
        for (const QString& row : results.rows) {
            const Group* group = results.find(row, log);
            // A log can share its name with a nest or a shape, so rows that belong to the other
            // tables are passed over here as well.
            if (!group || row.startsWith("rss") || row.startsWith("shape-") || isTimeRow(row))
                continue;
            // A failure is shown only when no sample succeeded, and then the first one stands for
            // all. With even one time, the row is printed from the times it has.
            if (group->seconds.isEmpty()) {
                if (!group->failures.isEmpty())
                    print(throughputFormat,
                        {titleOf(row), log, "failed", failureText(group->failures.first())});
                continue;
            }
            const double rate = mbPerSecond(group->bytes, median(group->seconds));
            // The extremes are of seconds, so the smallest is the fastest. The spread is then
            // printed as rates from slow to fast: 100 MB in 0.5 to 1 second reads "100..200".
            const auto [fastest, slowest] = std::minmax_element(group->seconds.begin(), group->seconds.end());
            const QString spread = QStringLiteral("%1..%2")
                                       .arg(mbPerSecond(group->bytes, *slowest), 0, 'f', 0)
                                       .arg(mbPerSecond(group->bytes, *fastest), 0, 'f', 0);
            const QString threads = fieldOf(group->extra, "threads");
            print(throughputFormat,
                {titleOf(row), log, QString::number(rate, 'f', 0), spread,
                    floorRate > 0 ? QString::number(rate / floorRate, 'f', 2) : QStringLiteral("-"),
                    peerRate > 0 ? QString::number(rate / peerRate, 'f', 2) : QStringLiteral("-"),
                    simdRate > 0 ? QString::number(rate / simdRate, 'f', 2) : QStringLiteral("-"),
                    threads.isEmpty() ? QStringLiteral("-") : threads});
        }
        // A CSV log's load against the same events in the log format, in
        // time: the goal is at most 1.5.
        const Group* csv = results.find("load-csv", log);
        // Both rows carry the same log name. Times are divided, not rates, because the same events
        // take a different number of bytes in each format: 1.2 s over 0.8 s prints 1.50.
        const Group* csvJson = results.find("load-csv-json", log);
        if (csv && csvJson && !csv->seconds.isEmpty() && !csvJson->seconds.isEmpty())
            print(throughputFormat,
                {QStringLiteral("CSV load time over the log format's (goal 1.5)"), log,
                    QString::number(median(csv->seconds) / median(csvJson->seconds), 'f', 2)});
        std::printf("\n");
    }
    // A log of many distinct keys against the largest compact log of few
    // keys, in time per MB: the goal is at most 2.
    QString fewKeys;
    // Picks the compact log with the most bytes among those whose load succeeded; of two equal
    // ones the first stays. The lookup of fewKeys cannot be null, as a name is stored only once
    // its group was found.
    for (const QString& log : results.logs) {
        const Group* group = results.find("load", log);
        if (log.startsWith("compact-") && group && !group->seconds.isEmpty()
            && (fewKeys.isEmpty() || group->bytes > results.find("load", fewKeys)->bytes))
            fewKeys = log;
    }
    const Group* few = fewKeys.isEmpty() ? nullptr : results.find("load", fewKeys);
    for (const QString& log : results.logs) {
        const Group* many = results.find("load", log);
        if (!few || !log.startsWith("many-keys") || !many || many->seconds.isEmpty())
            continue;
        // Seconds per byte on both sides, so the unit cancels out. 3 s for 100 MB against 2 s for
        // 200 MB is 0.03 over 0.01 per MB, printed as 3.00.
        const double perMb = median(many->seconds) / many->bytes;
        const double fewPerMb = median(few->seconds) / few->bytes;
        print(throughputFormat,
            {QStringLiteral("load time per MB over %1's (goal 2)").arg(fewKeys), log,
                QString::number(perMb / fewPerMb, 'f', 2)});
        std::printf("\n");
    }
}

void printResident(const Results& results)
{
    bool header = false;
    for (const Group& group : results.groups) {
        if (!group.row.startsWith("rss") || group.rss.isEmpty())
            continue;
        // The heading waits for the first group with memory samples, so a file without any prints
        // no empty table.
        if (!header) {
            std::printf(
                "Peak resident memory (ru_maxrss), median of the samples; bound = 4x the file + 250 MB:\n");
            print("%-46s %-13s %9s %19s %7s %9s\n",
                {"program", "log", "MB", "spread MB", "x file", "bound MB"});
            header = true;
        }
        const auto [least, most] = std::minmax_element(group.rss.begin(), group.rss.end());
        // Resident sizes are in bytes, like the file's, so they divide directly for the "x file"
        // column. A file of 100 MB has a bound of 4 x 100 + 250 = 650 MB.
        const double peak = median(group.rss);
        print("%-46s %-13s %9s %19s %7s %9s\n",
            {group.row == "rss" ? QStringLiteral("varnelle-analyze --summary") : group.row, group.log,
                QString::number(peak / 1048576.0, 'f', 0),
                QStringLiteral("%1..%2").arg(*least / 1048576.0, 0, 'f', 0).arg(*most / 1048576.0, 0, 'f', 0),
                group.bytes > 0 ? QString::number(peak / group.bytes, 'f', 2) : QStringLiteral("-"),
                group.bytes > 0 ? QString::number((4 * group.bytes) / 1048576.0 + 250, 'f', 0)
                                : QStringLiteral("-")});
    }
    if (header)
        std::printf("\n");
}

void printPaint(const Results& results)
{
    for (const QString& nest : results.nests) {
        // The heading is printed once, before the first nest; without nests nothing is printed at
        // all.
        if (nest == results.nests.first()) {
            std::printf("Leaf view paint into a 1200x800 QImage: ms of the median sample, spread = "
                        "fastest..slowest:\n");
            print("%-46s %-13s %9s %19s %7s\n", "row", "nest", "ms", "spread ms", "ratio");
        }
        // Filled by whichever row last reported its keys, and printed under the nest's lines.
        QString size;
        for (const QString& row : results.rows) {
            const Group* group = results.find(row, nest);
            if (!group || group->seconds.isEmpty() || !isTimeRow(row))
                continue;
            // The routines rows do not say the nest's size.
            if (!fieldOf(group->extra, "keys").isEmpty())
                size = QStringLiteral("%1 keys, %2 patterns")
                           .arg(fieldOf(group->extra, "keys"), fieldOf(group->extra, "patterns"));
            // Here the spread is in milliseconds and runs from fastest to slowest, the other way
            // round from the throughput table's rates, so in both the smaller number stands first.
            const auto [fastest, slowest] = std::minmax_element(group->seconds.begin(), group->seconds.end());
            print("%-46s %-13s %9s %19s %7s\n", titleOf(row), nest,
                QString::number(median(group->seconds) * 1000, 'f', 1),
                QStringLiteral("%1..%2").arg(*fastest * 1000, 0, 'f', 1).arg(*slowest * 1000, 0, 'f', 1),
                QStringLiteral("-"));
        }
        std::printf("%-46s %s\n\n", "", qPrintable(QStringLiteral("(%1: %2)").arg(nest, size)));
    }
}

// A shape's seconds and resident MB in one program, or how it failed.
QStringList shapeCells(const Group* group)
{
    // Returns two cells in every case, as printShapes reads both without checking. A failure takes
    // the place of the seconds and leaves the memory as "-".
    if (!group)
        return {"-", "-"};
    if (group->seconds.isEmpty()) {
        const QString failure
            = group->failures.isEmpty() ? QStringLiteral("-") : failureText(group->failures.first());
        return {failure, "-"};
    }
    return {QString::number(median(group->seconds), 'f', 2),
        group->rss.isEmpty() ? QStringLiteral("-") : QString::number(median(group->rss) / 1048576.0, 'f', 0)};
}

void printShapes(const Results& results)
{
    if (results.shapes.isEmpty())
        return;
    std::printf(
        "Hostile shapes: the whole load (in varnelle-bench) and varnelle-analyze --summary, each in a\n"
        "process of its own; s and peak resident MB of the median sample; bound = 4x the file +\n"
        "250 MB; a failed sample shows how it ended (the limits are bench.sh's).\n");
    const char* const shapeFormat = "%-22s %8s %9s %9s %11s %11s %9s\n";
    print(shapeFormat,
        {"shape-size in MB", "file KB", "load s", "load MB", "analyze s", "analyze MB", "bound MB"});
    for (const QString& shape : results.shapes) {
        // A shape is spread over three rows under one name: shape-file carries only the size,
        // shape-load and shape-analyze the two programs' samples. If the size is missing, its cell
        // and the bound show "-" and the rest is still printed.
        const Group* shapeFile = results.find("shape-file", shape);
        const qint64 bytes = shapeFile ? shapeFile->bytes : 0;
        const QStringList loadCells = shapeCells(results.find("shape-load", shape));
        const QStringList analyzeCells = shapeCells(results.find("shape-analyze", shape));
        // The KB are whole, rounded down: 1536 bytes print as 1.
        print(shapeFormat,
            {shape, bytes > 0 ? QString::number(bytes / 1024) : QStringLiteral("-"), loadCells[0],
                loadCells[1], analyzeCells[0], analyzeCells[1],
                bytes > 0 ? QString::number((4 * bytes) / 1048576.0 + 250, 'f', 0) : QStringLiteral("-")});
    }
    std::printf("\n");
}

void printSearch(const Results& results)
{
    bool header = false;
    for (const Group& group : results.groups) {
        // Matched by the exact name. The log column of these rows holds the recording's events, so
        // it is printed first, under that heading.
        if (group.row != "search" || group.seconds.isEmpty())
            continue;
        if (!header) {
            std::printf("Cycle search alone on one recording (budget 2000 ms):\n");
            print("%-46s %-13s %9s %19s %7s\n", "events", "", "ms", "spread ms", "reached");
            header = true;
        }
        const auto [fastest, slowest] = std::minmax_element(group.seconds.begin(), group.seconds.end());
        print("%-46s %-13s %9s %19s %7s\n", group.log, "",
            QString::number(median(group.seconds) * 1000, 'f', 1),
            QStringLiteral("%1..%2").arg(*fastest * 1000, 0, 'f', 1).arg(*slowest * 1000, 0, 'f', 1),
            QStringLiteral("d=%1").arg(median(group.distance), 0, 'f', 0));
    }
}

} // namespace

// False means only that the file could not be opened. A file without usable lines still prints the
// throughput heading and returns true.
bool printTable(const QString& resultsPath)
{
    Results results;
    if (!readResults(resultsPath, results))
        return false;
    printThroughput(results);
    printResident(results);
    printPaint(results);
    printShapes(results);
    printSearch(results);
    return true;
}

} // namespace bench
