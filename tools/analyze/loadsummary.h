#pragma once

#include "loadnest.h"

#include "json/stringmode.h"

#include <QString>
#include <QtGlobal>

namespace domain {
class Nest;
}

namespace analyze {

// What a load made and where its time went.
struct LoadSummary
{
    int slotCount = 0; // slots of the nest, empty ones included
    int keys = 0; // slots holding a branch with a key
    qint64 patterns = 0;
    qint64 steps = 0; // over all patterns
    int largestRank = 0;
    json::StringMode mode = json::StringMode::Raw; // how the log's strings were read
    bool budgetSpent = false; // a recording's search ran out of time
    LoadTiming timing; // the events searched and where the time went
};

// What a load of nest made, with the timing its report gives.
LoadSummary summarize(const domain::LoadReport& report, const domain::Nest& nest);

// The counts of summary that a nest gives (slot and key counts, patterns, steps, rank).
void countNest(const domain::Nest& nest, LoadSummary* summary);

// One line: "slots=48 keys=48 events=5120 patterns=3100 steps=81234 rank=90
// strings=raw decode=1.2ms parse=3.4ms search=56.7ms", without a line end;
// strings is "raw", "escaped" or "mixed"; "budget=spent" follows it when a
// search ran out of time.
QString summaryLine(const LoadSummary& summary);

} // namespace analyze
