#pragma once

#include "collections/recyclearray.h"

namespace domain {

class Nest;

// What the trace reader runs over every finished recording. It may attach
// patterns to the nest's branches and leaves slots, keys and gestures alone.
class Analysis
{
public:
    virtual ~Analysis();
    virtual void analyse(Nest* nest, const RecycleArray<int>& sequence);
    // The last analyse() stopped at a time limit before it was done.
    virtual bool budgetSpent() const;
};

} // namespace domain
