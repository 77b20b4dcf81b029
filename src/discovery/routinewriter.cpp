/*
 * Three writers turn the routines found into tab-separated lines, CSV or JSON, each handing
 * finished UTF-8 pieces to the sink. They share one walk: countOf() sets how many routines go out,
 * keyOf() turns slots into names, and each routine is built whole before the sink sees it. When
 * the sink returns false the writer returns false at once, and what it already took stays taken.
 * The lines and the CSV take their first eight columns from figures(), while the JSON formats its
 * own. Each format escapes keys its own way, so a raw key must pass that format's escaping before
 * it goes out.
 */
#include "discovery/routinewriter.h"

#include "domain/keytext.h"
#include "domain/nest.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace discovery {

namespace {

// A slot without a branch, or whose branch has no key, still gets a name: slot 7 becomes "#7". So
// the keys listed stay as many as the steps counted.
QString keyOf(const domain::Nest& nest, int slot)
{
    const domain::Branch* branch = nest.branch(slot);
    if (!branch || !branch->hasKey())
        return QStringLiteral("#%1").arg(slot);
    return branch->mKey;
}

QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out + u'"';
}

QString milliseconds(double ms)
{
    return QString::number(std::llround(ms));
}

// The columns every listing shares, as text.
QStringList figures(const Routine& routine)
{
    // The order is fixed by its users: writeRoutineLines() adds the percent sign at index 3, and
    // the CSV header names these eight in this order before the keys. QString::number() writes a
    // decimal point in every locale, so no figure holds a comma and the CSV needs no quoting for
    // them. Routines without times leave two empty fields, which keeps the later columns in place.
    return {QString::number(routine.mSeen), QString::number(routine.mKeys.size()),
        QString::number(routine.mCovered), QString::number(routine.mCoverage, 'f', 2),
        QString::number(routine.mRecordings), routine.mTimed ? milliseconds(routine.mMedianMs) : QString(),
        routine.mTimed ? milliseconds(routine.mTotalMs) : QString(),
        QString::number(routine.mVariants.size())};
}

qsizetype countOf(const Discovery& discovery, qint64 top)
{
    // A negative top means all, 0 means none, and a top beyond the end is cut to the size: with 3
    // routines, 10 gives 3.
    const qsizetype all = qsizetype(discovery.mRoutines.size());
    return top < 0 ? all : qsizetype(qMin<qint64>(top, all));
}

} // namespace

QString csvField(const QString& text)
{
    QString field = text;
    static const QRegularExpression number(QStringLiteral("^-[0-9]+(\\.[0-9]+)?$"));
    // The apostrophe goes in before the quoting below, so it ends up inside the quotes. "-5" and
    // "-5.25" match the number and stay, while "-5+1" and "+5" are led by one.
    if (!field.isEmpty()
        && (field[0] == u'=' || field[0] == u'+' || field[0] == u'-' || field[0] == u'@' || field[0] == u'\t'
            || field[0] == u'\r')
        && !number.match(field).hasMatch())
        field.prepend(u'\'');
    bool quote = false;
    for (const QChar c : field) {
        if (c == u',' || c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return field;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would double as
    // well: a"b becomes "a""b".
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

bool writeRoutineLines(const Discovery& discovery, const domain::Nest& nest, qint64 top, const Sink& sink)
{
    const qsizetype count = countOf(discovery, top);
    for (qsizetype r = 0; r < count; ++r) {
        const Routine& routine = discovery.mRoutines[size_t(r)];
        QStringList fields = figures(routine);
        fields[3] += u'%';
        QStringList keys;
        // Each key is escaped before the join, since a raw tab or line end in one would break the
        // columns or the line. The sink is called once a routine, so with no routines it is not
        // called and the result is true.
        for (const int slot : routine.mKeys)
            keys += domain::printableKey(keyOf(nest, slot));
        fields += keys.join(QStringLiteral(" > "));
        if (!sink(fields.join(u'\t').toUtf8() + '\n'))
            return false;
    }
    return true;
}

bool writeRoutineCsv(const Discovery& discovery, const domain::Nest& nest, qint64 top, const Sink& sink)
{
    if (!sink(
            QByteArrayLiteral("seen,steps,covered,coverage,recordings,median_ms,total_ms,variants,keys\r\n")))
        return false;
    const qsizetype count = countOf(discovery, top);
    for (qsizetype r = 0; r < count; ++r) {
        const Routine& routine = discovery.mRoutines[size_t(r)];
        QStringList fields = figures(routine);
        QStringList keys;
        for (const int slot : routine.mKeys)
            keys += keyOf(nest, slot);
        // The joined path is one field, so only the first key's first character can make it look
        // like a formula, and one comma in any key quotes the whole path.
        fields += csvField(keys.join(QStringLiteral(" > ")));
        if (!sink(fields.join(u',').toUtf8() + "\r\n"))
            return false;
    }
    return true;
}

bool writeRoutineJson(
    const Discovery& discovery, const domain::Nest& nest, const QString& file, qint64 top, const Sink& sink)
{
    // Each key is quoted and escaped on its own here, unlike the CSV's single joined path, so a
    // key that contains " > " stays one key.
    const auto keyList = [&](const std::vector<int>& keySlots) {
        QStringList keys;
        for (const int slot : keySlots)
            keys += jsonString(keyOf(nest, slot));
        return u'[' + keys.join(QStringLiteral(", ")) + u']';
    };
    if (!sink(QStringLiteral("{\"file\": %1, \"events\": %2, \"routines\": [")
                  .arg(jsonString(file))
                  .arg(discovery.mEvents)
                  .toUtf8()))
        return false;
    const qsizetype count = countOf(discovery, top);
    for (qsizetype r = 0; r < count; ++r) {
        const Routine& routine = discovery.mRoutines[size_t(r)];
        const QString null = QStringLiteral("null");
        // The comma leads every routine but the first, so the list never ends in one. The keys are
        // filled in last because each arg() searches the text built so far: a %7 inside a key
        // would otherwise be taken for a marker. The object stays open here until the occurrences
        // close it below.
        QString line
            = QStringLiteral("%1\n  {\"seen\": %2, \"steps\": %3, \"covered\": %4, \"coverage\": %5, "
                             "\"recordings\": %6, \"median_ms\": %7, \"total_ms\": %8, \"keys\": %9, ")
                  .arg(r > 0 ? QStringLiteral(",") : QString())
                  .arg(routine.mSeen)
                  .arg(routine.mKeys.size())
                  .arg(routine.mCovered)
                  .arg(QString::number(routine.mCoverage, 'f', 2))
                  .arg(routine.mRecordings)
                  .arg(routine.mTimed ? milliseconds(routine.mMedianMs) : null)
                  .arg(routine.mTimed ? milliseconds(routine.mTotalMs) : null)
                  .arg(keyList(routine.mKeys));
        QStringList variants;
        for (const Variant& variant : routine.mVariants)
            variants += QStringLiteral("{\"keys\": %1, \"seen\": %2}")
                            .arg(keyList(variant.mKeys))
                            .arg(variant.mSeen);
        line += QStringLiteral("\"variants\": [") + variants.join(QStringLiteral(", "))
            + QStringLiteral("], ");
        // Each occurrence is a bare triple of recording, first and last event, so [2, 5, 9] is
        // events 5 to 9 of recording 2. Its time and duration are left out.
        QStringList occurrences;
        for (const Occurrence& occurrence : routine.mOccurrences)
            occurrences += QStringLiteral("[%1, %2, %3]")
                               .arg(occurrence.mRecording)
                               .arg(occurrence.mFirst)
                               .arg(occurrence.mLast);
        line += QStringLiteral("\"occurrences\": [") + occurrences.join(QStringLiteral(", "))
            + QStringLiteral("]}");
        if (!sink(line.toUtf8()))
            return false;
    }
    // With routines the closing bracket gets a line of its own; with none it follows the opening
    // one directly, as an empty list.
    return sink(count > 0 ? QByteArrayLiteral("\n]}\n") : QByteArrayLiteral("]}\n"));
}

} // namespace discovery
