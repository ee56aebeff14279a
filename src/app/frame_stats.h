// Frame timings of a window session, for `citybus play --frame-stats`: per displayed
// frame the time to draw it (world and widgets, finished), the processor time all the
// program's threads spent meanwhile (what a frame costs, whatever else loads the
// machine), the time to show it, the logic
// frames' times, the draw calls and the gaps between displayed frames, summed up at the
// end as mean, median, 95th percentile and most: over the whole session, then for each
// scene that frames were drawn in.
//
// Room for an hour of frames is taken up front, so that recording a frame allocates
// nothing in a session of ordinary length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace cb::app {

class FrameStats {
  public:
    struct Summary {
        size_t count = 0;
        double mean = 0, median = 0, p95 = 0, most = 0;
    };
    // Of `values` (any order; empty gives all zeros). The median of an even count is the
    // mean of the middle two; the 95th percentile is the value at rank ceil(0.95 n).
    static Summary summarize(std::vector<float> values);

    explicit FrameStats(size_t expectedFrames = 60 * 60 * 60);

    // One displayed frame: seconds drawing it, seconds showing it (the swap), its draw
    // calls, and the seconds since the displayed frame before (< 0 for the first); the
    // processor seconds of all threads while drawing it and of the drawing thread alone
    // (a software renderer sets up every triangle there), when known.
    void addFrame(double drawSeconds, double showSeconds, int drawCalls, double sinceLast,
                  double drawCpuSeconds = 0, long triangles = 0, double drawThreadSeconds = 0);
    // Samples per pixel the world was drawn with (0: not multisampled), for the heading.
    void setSamples(int samples) { samples_ = samples; }
    void addLogic(double seconds);
    // The frames from now on are drawn in scene `name`.
    void enterScene(const std::string& name);
    void setWallSeconds(double seconds) { wall_ = seconds; }
    // Displayed frames more than half a period late at `rate` frames a second.
    size_t lateFrames(double rate) const;

    // A few lines: frames a second, then render, show, logic and draw calls.
    void print(std::ostream& out, double displayRate) const;

  private:
    // One displayed frame or logic frame, and the scene it was in (into scenes_).
    struct Frame {
        float drawMs, showMs, gapMs, calls, cpuMs, triangles, threadMs;
        uint16_t scene;
    };
    struct Logic {
        float ms;
        uint16_t scene;
    };
    // The figures of the frames of `scene`, or of all when it is kAll.
    static constexpr uint16_t kAll = UINT16_MAX;
    void printSection(std::ostream& out, uint16_t scene, double rate) const;

    std::vector<Frame> frames_;
    std::vector<Logic> logic_;
    std::vector<std::string> scenes_;
    uint16_t scene_ = 0;
    double wall_ = 0;
    int samples_ = 0;
};

}  // namespace cb::app
