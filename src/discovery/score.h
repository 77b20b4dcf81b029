#pragma once

#include "discovery/routine.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace discovery {

// A labelled instance of a routine: a recording's events first to last.
struct Case
{
    qint64 mRoutine;
    qint64 mRecording;
    qint64 mFirst;
    qint64 mLast;
};

struct Score
{
    double mPrecision = 0; // matched occurrences / reported occurrences
    double mRecall = 0; // matched cases / cases
    double mF1 = 0;
    std::vector<char> mCaseMatched; // per case
};

// The rule of the routine-discovery literature: the occurrences of the
// first top routines, pooled, each matching at most one case that it holds
// more than 80% of the events of, one to one.
Score score(const Discovery& discovery, const std::vector<Case>& cases, int top = 10);

// The lines "ROUTINE<TAB>RECORDING<TAB>FIRST<TAB>LAST" of a truth file.
std::vector<Case> readCases(const QString& path, bool* ok = nullptr);

} // namespace discovery
