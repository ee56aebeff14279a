// A seeded random source (PCG32), the same sequence for a seed on every platform.
#pragma once

#include <cstdint>

namespace cb {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);
    uint32_t next();
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int32_t range(int32_t minInclusive, int32_t maxExclusive);
    // Uniform float in [min, max].
    float range(float min, float max);
    float value01();  // [0, 1]

  private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

}  // namespace cb
