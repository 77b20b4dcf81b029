#pragma once

#include <algorithm>
#include <atomic>
#include <functional>

namespace domain {

// The processors this process may run on, at least 1: what every fan-out
// sizes itself by. A process pinned to fewer processors (taskset) counts
// only those.
int processorCount();

// Runs loop on the calling thread and on up to helpers threads of one pool
// kept for the whole process, and returns once every one has returned. The
// threads are made once: the callers fan out hundreds of times, and threads
// made anew each time cost their start and leave the allocator an arena
// each. Calls at once (from other threads, or from inside a loop) share
// the pool's threads: a helper busy elsewhere is not waited for, the caller
// runs its loop itself meanwhile, so no call can wait on another. An
// exception that leaves the loop on any thread (std::bad_alloc) is thrown
// to the caller once every thread is out of the loop; the first one wins.
void runOnPool(int helpers, const std::function<void()>& loop);

// Runs work(i) for every i below count on up to threads threads. Each i
// writes only its own results, so every thread count gives the same.
template <typename Work> void parallelFor(int count, int threads, const Work& work)
{
    threads = std::max(1, std::min(threads, count));
    if (threads == 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<int> next{0};
    runOnPool(threads - 1, [&]() {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    });
}

} // namespace domain
