/*
 * Rates discovered routines against labelled cases. Cases are indexed by recording, every
 * sufficient overlap with a reported occurrence becomes a candidate pair, and the pairs are then
 * accepted greedily, largest share first, to give precision, recall and F1. readCases() loads the
 * labels from a tab-separated file.
 */
#include "discovery/score.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace discovery {

Score score(const Discovery& discovery, const std::vector<Case>& cases, int top)
{
    std::map<qint64, std::vector<size_t>> byRecording;
    for (size_t c = 0; c < cases.size(); ++c)
        byRecording[cases[c].mRecording].push_back(c);
    struct Pair
    {
        double mShare;
        size_t mOccurrence;
        size_t mCase;
    };
    std::vector<Pair> pairs;
    size_t reported = 0;
    const size_t routines = std::min(discovery.mRoutines.size(), size_t(top));
    for (size_t r = 0; r < routines; ++r) {
        for (const Occurrence& occurrence : discovery.mRoutines[r].mOccurrences) {
            // Numbered before the recording is looked up, so an occurrence in a recording without
            // cases still counts against precision.
            const size_t o = reported++;
            const auto found = byRecording.find(occurrence.mRecording);
            if (found == byRecording.end())
                continue;
            for (const size_t c : found->second) {
                const Case& labelled = cases[c];
                const qint64 low = std::max(labelled.mFirst, occurrence.mFirst);
                const qint64 high = std::min(labelled.mLast, occurrence.mLast);
                // The share is of the case, not of the occurrence: for a case of events 10 to 19,
                // an occurrence at 12 to 25 holds 8 of 10, which is not enough, and one at 11 to
                // 25 holds 9 and pairs. Ranges that do not meet give high below low and are
                // dropped by the test that follows.
                const double share = double(high - low + 1) / double(labelled.mLast - labelled.mFirst + 1);
                if (high >= low && share > 0.8)
                    pairs.push_back(Pair{share, o, c});
            }
        }
    }
    // Pairs of equal share keep the order of routine, occurrence and case, so the result is
    // repeatable.
    std::stable_sort(
        pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.mShare > b.mShare; });
    std::vector<char> occurrenceUsed(reported, 0);
    std::vector<char> caseUsed(cases.size(), 0);
    size_t matched = 0;
    for (const Pair& pair : pairs) {
        if (occurrenceUsed[pair.mOccurrence] || caseUsed[pair.mCase])
            continue;
        occurrenceUsed[pair.mOccurrence] = caseUsed[pair.mCase] = 1;
        ++matched;
    }
    Score result;
    result.mCaseMatched = caseUsed;
    result.mPrecision = reported ? double(matched) / double(reported) : 0;
    result.mRecall = cases.empty() ? 0 : double(matched) / double(cases.size());
    const double sum = result.mPrecision + result.mRecall;
    // The harmonic mean: precision 0.5 and recall 1 give about 0.67. It is 0 when nothing matched,
    // which avoids dividing by zero.
    result.mF1 = sum > 0 ? 2 * result.mPrecision * result.mRecall / sum : 0;
    return result;
}

std::vector<Case> readCases(const QString& path, bool* ok)
{
    std::vector<Case> cases;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return cases;
    }
    bool good = true;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split('\t');
        // A line without exactly four fields, a blank one included, is skipped and clears ok, but
        // the lines after it are still read.
        if (fields.size() != 4) {
            good = false;
            continue;
        }
        cases.push_back(Case{
            fields[0].toLongLong(), fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong()});
    }
    if (ok)
        *ok = good;
    return cases;
}

} // namespace discovery
