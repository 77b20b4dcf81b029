#pragma once

#include <cstdint>

namespace loggen {

// splitmix64: tiny, fast, and the same sequence on every platform, unlike the
// distributions of the standard library.
class Rng
{
public:
    explicit Rng(std::uint64_t seed)
        : mState(seed)
    {
    }

    std::uint64_t next()
    {
        std::uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [0, n).
    int below(int n) { return static_cast<int>(unit() * n); }
    // Uniform in [low, high].
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t mState;
};

} // namespace loggen
