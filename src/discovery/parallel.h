#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace discovery {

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
    const auto loop = [&]() {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(loop);
    loop();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace discovery
