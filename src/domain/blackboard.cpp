#include "domain/blackboard.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <vector>

namespace domain {

namespace {

constexpr int LongRecording = 65536;

// Whether some key comes back in sequence; true also when that cannot be
// told cheaply (indices spread far wider than the events).
bool keyComesBack(const RecycleArray<int>& sequence)
{
    const int n = sequence.count();
    const int* entries = sequence.data();
    int low = INT_MAX;
    int high = INT_MIN;
    for (int i = 0; i < n; ++i) {
        low = std::min(low, entries[i]);
        high = std::max(high, entries[i]);
    }
    const long long range = static_cast<long long>(high) - low + 1;
    if (n == 0 || range > 8LL * n)
        return true;
    std::vector<quint64> seen(static_cast<size_t>((range + 63) / 64), 0);
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<size_t>(entries[i] - low);
        const quint64 bit = quint64(1) << (at % 64);
        if (seen[at / 64] & bit)
            return true;
        seen[at / 64] |= bit;
    }
    return false;
}

} // namespace

Blackboard::Blackboard() = default;

Blackboard::~Blackboard() = default;

void Blackboard::analyse(Nest* nest, const RecycleArray<int>& sequence)
{
    mBudgetSpent = false;
    // A recording where no key comes back holds no cycle. A long one would
    // still take the search's working storage, twelve bytes an event, to
    // find that out: a recording of millions of new keys, at the peak of
    // its load.
    if (sequence.count() >= LongRecording && !keyComesBack(sequence))
        return;
    if (mBuilder.init(nest, sequence)) {
        mBuilder.run();
        mBudgetSpent = mBuilder.budgetSpent();
    }
}

} // namespace domain
