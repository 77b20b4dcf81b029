/*
 * Lists a nest's routines, as tab-separated lines for people or as CSV records. writeRoutines()
 * first builds a table of all patterns, then walks the sorted routines, looks each one up there,
 * filters it and writes it. parseCount() reads the numbers that limit such a listing.
 */
#include "routinelist.h"

#include "keytext.h"
#include "outputstream.h"

#include "discovery/routinewriter.h"
#include "domain/nest.h"
#include "domain/routines.h"

#include <QStringList>

#include <vector>

namespace analyze {

bool parseCount(const QString& text, qint64* value)
{
    // Digits alone: no sign, no spaces, and no more than a qint64 holds.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // Eighteen nines are still below the qint64 limit of about 9.2e18, so the conversion cannot
    // overflow. Leading zeros count towards the length: "007" gives 7, and "000" is refused as 0.
    const qint64 number = text.toLongLong();
    if (number < 1)
        return false;
    *value = number;
    return true;
}

QString csvField(const QString& text)
{
    return discovery::csvField(text);
}

void writeRoutines(
    OutputStream& out, const domain::Nest& nest, qint64 searchedEvents, const RoutineListing& listing)
{
    // A branch's patterns form a list, so each is found once here rather
    // than by walking its list for every routine.
    std::vector<qsizetype> first(static_cast<size_t>(nest.count()), 0);
    // Pointers into the nest, which must not change while they are used. With 2, 0 and 3 patterns
    // in three branches, first is 0, 2, 2, so pattern 1 of branch 2 is entry 3.
    std::vector<const domain::Pattern*> patterns;
    for (int b = 0; b < nest.count(); ++b) {
        first[static_cast<size_t>(b)] = static_cast<qsizetype>(patterns.size());
        if (const domain::Branch* branch = nest.branch(b)) {
            for (const domain::Pattern& pattern : branch->patterns())
                patterns.push_back(&pattern);
        }
    }

    if (listing.mCsv)
        out.write(QByteArrayLiteral("seen,steps,coverage,first_key,keys\r\n"));
    qint64 written = 0;
    for (const domain::Routine& routine : domain::sortedRoutines(nest)) {
        // A limit of 0 lists nothing, and a negative one lists all.
        if (out.failed() || (listing.mTop >= 0 && written >= listing.mTop))
            break;
        const domain::Pattern& pattern
            = *patterns[static_cast<size_t>(first[static_cast<size_t>(routine.mBranch)] + routine.mPattern)];
        // Skipping, not stopping: the order is by coverage first, so a later routine may have been
        // seen more often. Skipped ones do not use up mTop.
        if (domain::timesSeen(pattern) < listing.mSeenAtLeast)
            continue;
        ++written;
        const QString seen = QString::number(domain::timesSeen(pattern));
        const QString steps = QString::number(domain::stepCount(pattern));
        const QString coverage = QString::number(domain::coverage(pattern, searchedEvents), 'f', 2);
        QStringList keys;
        for (const int step : pattern.steps())
            keys += listing.mCsv ? plainStep(nest, step) : printableStep(nest, step);
        QString line;
        if (listing.mCsv) {
            // The three numbers hold no comma or quote, so only the key fields go through
            // csvField().
            line = seen + u',' + steps + u',' + coverage + u',' + csvField(plainStep(nest, routine.mBranch))
                + u',' + csvField(keys.join(QStringLiteral(" > "))) + QStringLiteral("\r\n");
        } else {
            line = seen + u'\t' + steps + u'\t' + coverage + QStringLiteral("%\t")
                + keys.join(QStringLiteral(" > ")) + u'\n';
        }
        out.write(line.toUtf8());
    }
}

} // namespace analyze
