#pragma once

#include <QString>

namespace bench {

// Prints the table of a results file: one line per sample,
// "row<TAB>log<TAB>seconds=S bytes=B name=value...", as bench.sh collects
// them. False when the file does not open.
bool printTable(const QString& resultsPath);

} // namespace bench
