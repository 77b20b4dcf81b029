#include "domain/blackboard.h"

namespace domain {

Blackboard::Blackboard() = default;

Blackboard::~Blackboard() = default;

void Blackboard::analyse(Nest* nest, const RecycleArray<int>& sequence)
{
    if (mBuilder.init(nest, sequence))
        mBuilder.run();
}

} // namespace domain
