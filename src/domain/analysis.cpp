#include "domain/analysis.h"

namespace domain {

Analysis::~Analysis() = default;

void Analysis::analyse(Nest*, const RecycleArray<int>&)
{
}

} // namespace domain
