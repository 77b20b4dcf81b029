/*
 * Gathers a load's counts and timings into a LoadSummary and formats them as one line. The load
 * report supplies the mode and times, while countNest walks the nest for the rest.
 */
#include "loadsummary.h"

#include "nesttext.h"

#include "domain/nest.h"

namespace analyze {
namespace {

// One decimal, with a point in any locale: 1234567 ns gives "1.2ms".
QString milliseconds(qint64 ns)
{
    return QString::number(static_cast<double>(ns) / 1e6, 'f', 1) + QStringLiteral("ms");
}

} // namespace

LoadSummary summarize(const domain::LoadReport& report, const domain::Nest& nest)
{
    LoadSummary summary;
    summary.mode = report.mMode;
    summary.budgetSpent = report.mBudgetSpent;
    summary.timing.events = report.mSearchedEvents;
    summary.timing.decodeNs = report.mDecodeNs;
    summary.timing.parseNs = report.mParseNs;
    summary.timing.searchNs = report.mSearchNs;
    countNest(nest, &summary);
    return summary;
}

void countNest(const domain::Nest& nest, LoadSummary* summary)
{
    summary->slotCount = nest.count();
    // The counts start again from zero, so a summary can be filled twice; its mode, budget and
    // timing stay untouched.
    summary->keys = 0;
    summary->patterns = 0;
    summary->steps = 0;
    summary->largestRank = 0;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        // A slot without a branch still counts in slotCount, but adds nothing else.
        if (!branch)
            continue;
        if (branch->hasKey())
            ++summary->keys;
        for (const domain::Pattern& pattern : branch->patterns()) {
            ++summary->patterns;
            summary->steps += pattern.steps().count();
            summary->largestRank = qMax(summary->largestRank, pattern.mCount);
        }
    }
}

QString summaryLine(const LoadSummary& s)
{
    // %7 and %8 touch on purpose: the budget text brings its own leading space, or is empty and
    // leaves no gap.
    return QStringLiteral(
        "slots=%1 keys=%2 events=%3 patterns=%4 steps=%5 rank=%6 strings=%7%8 decode=%9 parse=%10 search=%11")
        .arg(s.slotCount)
        .arg(s.keys)
        .arg(s.timing.events)
        .arg(s.patterns)
        .arg(s.steps)
        .arg(s.largestRank)
        .arg(QLatin1String(stringModeName(s.mode)),
            s.budgetSpent ? QStringLiteral(" budget=spent") : QString(), milliseconds(s.timing.decodeNs),
            milliseconds(s.timing.parseNs), milliseconds(s.timing.searchNs));
}

} // namespace analyze
