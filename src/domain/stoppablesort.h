#pragma once

#include <algorithm>
#include <atomic>

namespace domain {

namespace stoppable {

// Thrown through the sort from its comparison; never leaves this header.
struct Stopped
{
};

// Every so many comparisons the sort looks at the flag: a comparison is a
// few nanoseconds, so a stop is seen within well under a millisecond.
constexpr unsigned CheckEvery = 1 << 14;

template <class Less> struct Watched
{
    Less mLess;
    const std::atomic<bool>* mCancel;
    unsigned* mCount;

    template <class A, class B> bool operator()(const A& a, const B& b) const
    {
        if ((++*mCount & (CheckEvery - 1)) == 0 && mCancel->load(std::memory_order_relaxed))
            throw Stopped();
        return mLess(a, b);
    }
};

} // namespace stoppable

// std::sort, or std::stable_sort when stable, that gives up soon after
// cancel turns true: false then, with the range left in no useful order. A sort of millions of items is long
// enough to hold a closing window back.
template <class It, class Less>
bool sortUnlessCancelled(It first, It last, Less less, const std::atomic<bool>* cancel, bool stable = false)
{
    if (!cancel) {
        if (stable)
            std::stable_sort(first, last, less);
        else
            std::sort(first, last, less);
        return true;
    }
    unsigned count = 0;
    const stoppable::Watched<Less> watched{less, cancel, &count};
    try {
        if (stable)
            std::stable_sort(first, last, watched);
        else
            std::sort(first, last, watched);
    } catch (const stoppable::Stopped&) {
        return false;
    }
    return true;
}

} // namespace domain
