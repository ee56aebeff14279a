#include "platform/core/clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/log.h"

namespace cb {

void Clock::setTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0) {
        logError("time scale must be a finite number of 0 or more, got ", scale);
        return;
    }
    timeScale_ = scale;
}

void Clock::beginFrame(double realDelta) {
    ++frame_;
    // The float readings saturate: converting a double beyond float range is undefined.
    const auto toFloat = [](double v) {
        return static_cast<float>(
            std::min(v, static_cast<double>(std::numeric_limits<float>::max())));
    };
    unscaledDeltaTime_ = toFloat(realDelta);
    const double scaled = realDelta * timeScale_;
    deltaTime_ = toFloat(scaled);
    realTime_ += realDelta;
    time_ += scaled;
    fixedAccumulator_ += scaled;
}

int Clock::takeFixedSteps() {
    // A tiny tolerance keeps 0.02 s steps from slipping a frame to rounding.
    constexpr double kEpsilon = 1e-9;
    constexpr int kMaxStepsPerFrame = 8;  // a long stall must not snowball
    int steps = 0;
    while (fixedAccumulator_ + kEpsilon >= kFixedStep && steps < kMaxStepsPerFrame) {
        fixedAccumulator_ -= kFixedStep;
        ++steps;
    }
    if (steps == kMaxStepsPerFrame && fixedAccumulator_ > kFixedStep)
        fixedAccumulator_ = 0;
    return steps;
}

}  // namespace cb
