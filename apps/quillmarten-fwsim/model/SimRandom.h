#pragma once
// The simulator's random numbers: a PCG32 generator with its own bounded and weighted draws,
// so a seed gives the same traffic on every build and standard library (the standard
// distributions are free to differ between implementations).

#include <cmath>
#include <cstdint>

namespace qm::fwsim {

class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed, std::uint64_t stream = 0xda3e39cb94b95bdbULL)
        : increment_((stream << 1U) | 1U)
    {
        Next32();
        state_ += seed;
        Next32();
    }

    std::uint32_t Next32()
    {
        const std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + increment_;
        const auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
        const auto rotation = static_cast<std::uint32_t>(old >> 59U);
        return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
    }

    std::uint64_t Next64()
    {
        const std::uint64_t high = Next32();
        return (high << 32U) | Next32();
    }

    // Uniform in [0, bound); 0 when bound is 0.
    std::uint32_t Below(std::uint32_t bound)
    {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Next32()) * bound) >> 32U);
    }

    // Uniform in [low, high].
    std::uint32_t Between(std::uint32_t low, std::uint32_t high)
    {
        if (high <= low) return low;
        const std::uint64_t span = static_cast<std::uint64_t>(high) - low + 1;
        if (span > 0xffffffffULL) return Next32();
        return low + Below(static_cast<std::uint32_t>(span));
    }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next32()) * (1.0 / 4294967296.0); }

    bool Chance(double probability) { return Unit() < probability; }

    // Spread evenly over orders of magnitude between low and high (both > 0).
    std::uint32_t LogUniform(std::uint32_t low, std::uint32_t high)
    {
        if (high <= low) return low;
        const double value = low * std::pow(static_cast<double>(high) / low, Unit());
        return static_cast<std::uint32_t>(value);
    }

    // An index in [0, count) favouring the low end: a few popular items, a long tail.
    std::uint32_t Skewed(std::uint32_t count, int steepness = 3)
    {
        double u = Unit();
        double value = u;
        for (int i = 1; i < steepness; ++i) value *= u;
        const auto index = static_cast<std::uint32_t>(value * count);
        return index < count ? index : count - 1;
    }

private:
    std::uint64_t state_ = 0;
    std::uint64_t increment_;
};

}  // namespace qm::fwsim
