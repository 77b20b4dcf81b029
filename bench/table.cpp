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

struct Group
{
    QString row;
    QString log;
    QList<double> seconds;
    QList<double> rss;
    QList<double> distance;
    qint64 bytes = 0;
    QString extra; // of the first sample
};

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
    return seconds > 0 ? bytes / 1048576.0 / seconds : 0;
}

// Rows in the order they are printed, with their titles; unknown rows follow
// in the order first met, under their own name.
const QList<QPair<QString, QString>>& titles()
{
    static const QList<QPair<QString, QString>> list{
        {"read", "read (QFile::readAll)"},
        {"decode", "read + decode to QString"},
        {"parse", "json::Parser, reader overriding nothing"},
        {"load", "whole load (Parser + NestReader + Blackboard)"},
        {"rapidjson", "RapidJSON SAX, events extracted"},
        {"simdjson", "simdjson on-demand, events extracted"},
        {"qjson", "QJsonDocument::fromJson"},
        {"paint-first", "leaf view: first paint (layout + layer)"},
        {"paint-layout", "leaf view: paint after a later load"},
        {"paint-select", "leaf view: repaint after a selection change"},
        {"paint-repaint", "leaf view: plain repaint"},
        {"paint-band", "leaf view: one rubber-band move's region"},
    };
    return list;
}

void print(const char* format, const QString& a, const QString& b, const QString& c, const QString& d,
    const QString& e)
{
    std::printf(format, qPrintable(a), qPrintable(b), qPrintable(c), qPrintable(d), qPrintable(e));
}

// Rows measured in time alone, not in throughput.
bool isTimeRow(const QString& row)
{
    return row.startsWith("paint-");
}

QString fieldOf(const QString& fields, const QString& name)
{
    for (const QString& field : fields.split(' ', Qt::SkipEmptyParts)) {
        if (field.section('=', 0, 0) == name)
            return field.section('=', 1);
    }
    return QString();
}

} // namespace

bool printTable(const QString& resultsPath)
{
    QFile file(resultsPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QList<Group> groups;
    QHash<QString, int> at;
    QStringList logs;
    QStringList nests; // of the paint rows
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split('\t');
        if (parts.size() < 3)
            continue;
        const QString id = parts[0] + '\t' + parts[1];
        if (!at.contains(id)) {
            at.insert(id, static_cast<int>(groups.size()));
            groups.append(Group{parts[0], parts[1], {}, {}, {}, 0, parts[2]});
        }
        if (isTimeRow(parts[0])) {
            if (!nests.contains(parts[1]))
                nests << parts[1];
        } else if (!parts[0].startsWith("search") && !parts[0].startsWith("rss")
            && !logs.contains(parts[1])) {
            logs << parts[1];
        }
        Group& group = groups[at.value(id)];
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
        }
    }

    QStringList rows;
    for (const auto& title : titles())
        rows << title.first;
    for (const Group& group : groups) {
        if (!rows.contains(group.row))
            rows << group.row;
    }
    const auto titleOf = [](const QString& row) {
        for (const auto& title : titles()) {
            if (title.first == row)
                return title.second;
        }
        return row;
    };
    const auto find = [&](const QString& row, const QString& log) -> const Group* {
        const auto i = at.constFind(row + '\t' + log);
        return i == at.constEnd() ? nullptr : &groups[*i];
    };

    std::printf("Throughput: MB/s (MB = 2^20 bytes) of the median sample, spread = slowest..fastest sample,\n"
                "ratio = MB/s over that of read + decode of the same log.\n\n");
    print("%-46s %-13s %9s %19s %7s\n", "row", "log", "MB/s", "spread", "ratio");
    for (const QString& log : logs) {
        const Group* floor = find("decode", log);
        const double floorRate = floor ? mbPerSecond(floor->bytes, median(floor->seconds)) : 0;
        for (const QString& row : rows) {
            const Group* group = find(row, log);
            if (!group || group->seconds.isEmpty() || row.startsWith("rss") || isTimeRow(row))
                continue;
            const double rate = mbPerSecond(group->bytes, median(group->seconds));
            const auto [fastest, slowest] = std::minmax_element(group->seconds.begin(), group->seconds.end());
            const QString spread = QStringLiteral("%1..%2")
                                       .arg(mbPerSecond(group->bytes, *slowest), 0, 'f', 0)
                                       .arg(mbPerSecond(group->bytes, *fastest), 0, 'f', 0);
            print("%-46s %-13s %9s %19s %7s\n", titleOf(row), log, QString::number(rate, 'f', 0), spread,
                floorRate > 0 ? QString::number(rate / floorRate, 'f', 2) : QStringLiteral("-"));
        }
        std::printf("\n");
    }

    bool header = false;
    for (const Group& group : groups) {
        if (!group.row.startsWith("rss") || group.rss.isEmpty())
            continue;
        if (!header) {
            std::printf("Peak resident memory (ru_maxrss), median of the samples:\n");
            print("%-46s %-13s %9s %19s %7s\n", "program", "log", "MB", "spread MB", "x file");
            header = true;
        }
        const auto [least, most] = std::minmax_element(group.rss.begin(), group.rss.end());
        const double peak = median(group.rss);
        print("%-46s %-13s %9s %19s %7s\n",
            group.row == "rss" ? QStringLiteral("varnelle-analyze --summary") : group.row, group.log,
            QString::number(peak / 1048576.0, 'f', 0),
            QStringLiteral("%1..%2").arg(*least / 1048576.0, 0, 'f', 0).arg(*most / 1048576.0, 0, 'f', 0),
            group.bytes > 0 ? QString::number(peak / group.bytes, 'f', 2) : QStringLiteral("-"));
    }
    if (header)
        std::printf("\n");

    for (const QString& nest : nests) {
        if (nest == nests.first()) {
            std::printf("Leaf view paint into a 1200x800 QImage: ms of the median sample, spread = "
                        "fastest..slowest:\n");
            print("%-46s %-13s %9s %19s %7s\n", "row", "nest", "ms", "spread ms", "ratio");
        }
        QString size;
        for (const QString& row : rows) {
            const Group* group = find(row, nest);
            if (!group || group->seconds.isEmpty() || !isTimeRow(row))
                continue;
            size = QStringLiteral("%1 keys, %2 patterns")
                       .arg(fieldOf(group->extra, "keys"), fieldOf(group->extra, "patterns"));
            const auto [fastest, slowest] = std::minmax_element(group->seconds.begin(), group->seconds.end());
            print("%-46s %-13s %9s %19s %7s\n", titleOf(row), nest,
                QString::number(median(group->seconds) * 1000, 'f', 1),
                QStringLiteral("%1..%2").arg(*fastest * 1000, 0, 'f', 1).arg(*slowest * 1000, 0, 'f', 1),
                QStringLiteral("-"));
        }
        std::printf("%-46s %s\n\n", "", qPrintable(QStringLiteral("(%1: %2)").arg(nest, size)));
    }

    header = false;
    for (const Group& group : groups) {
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
    return true;
}

} // namespace bench
