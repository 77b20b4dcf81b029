/*
 * The default analysis: it changes nothing and reports no time limit.
 */
#include "domain/analysis.h"

namespace domain {

Analysis::~Analysis() = default;

void Analysis::analyse(Nest*, const RecycleArray<int>&)
{
}

bool Analysis::budgetSpent() const
{
    return false;
}

} // namespace domain
