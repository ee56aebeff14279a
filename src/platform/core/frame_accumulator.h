// Fixed logic frames for a front-end whose display runs at its own rate. Each displayed
// frame adds the real time it took; the logic then runs as many whole frames of
// `frameSeconds` as that time covers (zero, one or more) and the display draws the world
// `alpha()` of the way from the pose before the last logic frame to the pose after it. So
// the game runs the same frames on every display, and the same as headless.
//
// After a stall (a slow load, a dragged window) at most `maxFrames` run at once and the
// time beyond them is dropped: the game slows down for a moment instead of racing.
#pragma once

namespace cb {

class FrameAccumulator {
  public:
    static constexpr double kFrameSeconds = 1.0 / 60;
    static constexpr int kMaxFrames = 8;

    explicit FrameAccumulator(double frameSeconds = kFrameSeconds, int maxFrames = kMaxFrames);

    // Adds `seconds` of real time (a negative or non-finite duration counts as 0) and
    // returns the logic frames now due.
    int advance(double seconds);
    // 0 to 1: how far the display stands past the last logic frame, in frames.
    float alpha() const;
    double frameSeconds() const { return frameSeconds_; }

  private:
    double frameSeconds_;
    int maxFrames_;
    double pending_ = 0;  // real time not yet run as logic frames
};

}  // namespace cb
