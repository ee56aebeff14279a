/*
 * Generates 32-bit numbers from a 64-bit state that next() advances; the integer and float ranges
 * both draw through it, so every draw shifts the later sequence.
 */
#include "platform/core/random.h"

namespace cb {

void Random::reseed(uint64_t seed) {
    state_ = 0;
    // The low bit makes the increment odd, which the generator needs for its full period.
    inc_ = (seed << 1u) | 1u;
    next();
    state_ += seed;
    next();
}

uint32_t Random::next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

int32_t Random::range(int32_t minInclusive, int32_t maxExclusive) {
    if (maxExclusive <= minInclusive)
        return minInclusive;
    // Width in 64 bits: the full int32 range does not fit in 32.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Rejection keeps the draw unbiased.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do {
        // For a span of 6 the limit is 4294967292, so the top four values are drawn again.
        r = next();
    } while (r >= limit);
    return static_cast<int32_t>(static_cast<int64_t>(minInclusive) +
                                static_cast<int64_t>(r % span));
}

float Random::value01() {
    // 24 bits fit a float exactly, and the largest draw gives exactly 1.
    return static_cast<float>(next() >> 8) / static_cast<float>((1u << 24) - 1);
}

float Random::range(float min, float max) {
    return min + (max - min) * value01();
}

}  // namespace cb
