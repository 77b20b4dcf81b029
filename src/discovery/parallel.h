#pragma once

// The pool moved to the domain layer, where every fan-out shares it.
#include "domain/workpool.h"

namespace discovery {

using domain::parallelFor;
using domain::runOnPool;

} // namespace discovery
