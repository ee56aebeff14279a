#include "platform/core/frame_accumulator.h"

#include <algorithm>
#include <cmath>

namespace cb {

FrameAccumulator::FrameAccumulator(double frameSeconds, int maxFrames)
    : frameSeconds_(std::isfinite(frameSeconds) && frameSeconds > 0 ? frameSeconds : kFrameSeconds),
      maxFrames_(std::max(1, maxFrames)) {}

int FrameAccumulator::advance(double seconds) {
    if (std::isfinite(seconds) && seconds > 0)
        pending_ += seconds;
    // A tiny tolerance keeps a display at exactly the logic's rate from slipping a frame
    // to rounding.
    constexpr double kEpsilon = 1e-9;
    int frames = 0;
    while (pending_ + kEpsilon >= frameSeconds_ && frames < maxFrames_) {
        pending_ -= frameSeconds_;
        ++frames;
    }
    if (pending_ < 0)
        pending_ = 0;
    // Capped: what a stall left over is dropped, not run later in a rush.
    if (pending_ + kEpsilon >= frameSeconds_)
        pending_ = 0;
    return frames;
}

float FrameAccumulator::alpha() const {
    return static_cast<float>(std::clamp(pending_ / frameSeconds_, 0.0, 1.0));
}

}  // namespace cb
