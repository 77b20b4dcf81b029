#include "loadsummary.h"

#include "domain/blackboard.h"
#include "domain/nest.h"
#include "domain/nestreader.h"
#include "json/parser.h"

#include <QElapsedTimer>
#include <QFile>

#include <exception>

namespace analyze {
namespace {

// The program's analysis with a stopwatch around it.
class TimedAnalysis : public domain::Analysis
{
public:
    void analyse(domain::Nest* nest, const RecycleArray<int>& sequence) override
    {
        mEvents += sequence.count();
        QElapsedTimer timer;
        timer.start();
        mInner.analyse(nest, sequence);
        mNs += timer.nsecsElapsed();
    }

    domain::Blackboard mInner;
    qint64 mEvents = 0;
    qint64 mNs = 0;
};

QString milliseconds(qint64 ns)
{
    return QString::number(static_cast<double>(ns) / 1e6, 'f', 1) + QStringLiteral("ms");
}

} // namespace

LoadResult loadNestTimed(const QString& path, domain::Nest& nest, LoadSummary* summary, QString* error)
{
    LoadSummary local;
    LoadSummary& out = summary ? *summary : local;
    out = LoadSummary();
    nest.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return LoadResult::CannotOpen;
    }
    try {
        TimedAnalysis analysis;
        domain::NestReader reader(&analysis);
        reader.setNest(&nest);
        json::Parser parser;
        // The loader's own road: the parser decodes as it walks and says how
        // long the decoding took, so the whole text is never held at once.
        QElapsedTimer timer;
        timer.start();
        parser.parse(&file, &reader);
        out.decodeNs = parser.decodeNanoseconds();
        out.parseNs = timer.nsecsElapsed() - out.decodeNs - analysis.mNs;
        out.searchNs = analysis.mNs;
        out.events = analysis.mEvents;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return LoadResult::Failed;
    }
    countNest(nest, &out);
    return LoadResult::Loaded;
}

void countNest(const domain::Nest& nest, LoadSummary* summary)
{
    summary->slotCount = nest.count();
    summary->keys = 0;
    summary->patterns = 0;
    summary->steps = 0;
    summary->largestRank = 0;
    for (int i = 0; i < nest.count(); ++i) {
        const domain::Branch* branch = nest.branch(i);
        if (!branch)
            continue;
        if (branch->hasKey())
            ++summary->keys;
        for (auto* node = branch->mPatterns.firstNode(); node; node = node->next) {
            ++summary->patterns;
            summary->steps += node->item->mSteps.count();
            summary->largestRank = qMax(summary->largestRank, node->item->mCount);
        }
    }
}

QString summaryLine(const LoadSummary& s)
{
    return QStringLiteral(
        "slots=%1 keys=%2 events=%3 patterns=%4 steps=%5 rank=%6 decode=%7 parse=%8 search=%9")
        .arg(s.slotCount)
        .arg(s.keys)
        .arg(s.events)
        .arg(s.patterns)
        .arg(s.steps)
        .arg(s.largestRank)
        .arg(milliseconds(s.decodeNs), milliseconds(s.parseNs), milliseconds(s.searchNs));
}

} // namespace analyze
