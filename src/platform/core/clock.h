// The game clock. Game time is scaled by the time scale; real time is not. At time
// scale 0 game time stands still, and with it scaled waits, delayed calls and physics.
#pragma once

#include <cstdint>

namespace cb {

class Clock {
  public:
    static constexpr double kFixedStep = 0.02;

    double time() const { return time_; }  // game seconds since start
    double timeSinceSceneLoad() const { return time_ - sceneLoadTime_; }
    double realTime() const { return realTime_; }   // unscaled seconds since start
    float deltaTime() const { return deltaTime_; }  // scaled frame duration
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float timeScale() const { return timeScale_; }
    // Negative or non-finite scales are refused with an error in the log.
    void setTimeScale(float scale);
    uint64_t frameCount() const { return frame_; }

    // Driven by the world.
    void beginFrame(double realDelta);
    void markSceneLoad() { sceneLoadTime_ = time_; }
    // Fixed steps due this frame; consumes them from the accumulator.
    int takeFixedSteps();

  private:
    double time_ = 0;
    double realTime_ = 0;
    double sceneLoadTime_ = 0;
    double fixedAccumulator_ = 0;
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    float timeScale_ = 1;
    uint64_t frame_ = 0;
};

}  // namespace cb
