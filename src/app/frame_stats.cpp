/*
 * Collects timings while a session runs and turns them into figures only when printed. Each
 * recorded frame is stamped with the scene entered last, so enterScene must come before the frames
 * it covers. Printing filters the same records once for the whole session and once per scene,
 * copying them into lists that are sorted for the median and percentile. Times arrive in seconds
 * and are kept in milliseconds.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numeric>

namespace cb::app {

FrameStats::Summary FrameStats::summarize(std::vector<float> values) {
    Summary s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // The 0.0 start makes the sum run in double; a float sum would lose precision over many
    // frames.
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    // The values 4, 1, 3, 2 sort to 1, 2, 3, 4 and give (2 + 3) / 2 = 2.5.
    s.median = n % 2 ? values[n / 2] : (static_cast<double>(values[n / 2 - 1]) + values[n / 2]) / 2;
    // Nearest rank: the smallest value that at least 95 in 100 do not exceed.
    const auto rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n)));
    // Ranks count from 1: ten values give ceil(9.5) = 10, so index 9, the largest.
    s.p95 = values[std::clamp<size_t>(rank, 1, n) - 1];
    s.most = values.back();
    return s;
}

FrameStats::FrameStats(size_t expectedFrames) {
    frames_.reserve(expectedFrames);
    logic_.reserve(expectedFrames);
    // Takes index 0, the initial scene_, so frames recorded before the first enterScene still have
    // a name to print.
    scenes_.push_back("(start)");
}

void FrameStats::enterScene(const std::string& name) {
    // A scene entered again gets its old index back, so all its visits add up in one section.
    const auto it = std::find(scenes_.begin(), scenes_.end(), name);
    if (it != scenes_.end()) {
        scene_ = static_cast<uint16_t>(it - scenes_.begin());
        return;
    }
    // Past this many scenes the rest count with the last one.
    if (scenes_.size() >= kAll - 1)
        return;
    scenes_.push_back(name);
    scene_ = static_cast<uint16_t>(scenes_.size() - 1);
}

void FrameStats::addFrame(double drawSeconds, double showSeconds, int drawCalls,
                          double sinceLast, double drawCpuSeconds, long triangles,
                          double drawThreadSeconds) {
    // The order must match the fields of Frame: seven are floats, so a swapped pair would still
    // compile.
    frames_.push_back({static_cast<float>(drawSeconds * 1000), static_cast<float>(showSeconds * 1000),
                       static_cast<float>(sinceLast * 1000), static_cast<float>(drawCalls),
                       static_cast<float>(drawCpuSeconds * 1000), static_cast<float>(triangles),
                       static_cast<float>(drawThreadSeconds * 1000), scene_});
}

void FrameStats::addLogic(double seconds) {
    logic_.push_back({static_cast<float>(seconds * 1000), scene_});
}

size_t FrameStats::lateFrames(double rate) const {
    if (rate <= 0)
        return 0;
    // At 60 Hz this is 25 ms. The negative gap of a first frame never exceeds it.
    const double limit = 1.5 * 1000 / rate;
    return static_cast<size_t>(std::count_if(frames_.begin(), frames_.end(), [limit](const Frame& f) {
        return f.gapMs > limit;
    }));
}

namespace {

void line(std::ostream& out, const char* what, const FrameStats::Summary& s) {
    out << "    " << what << ": mean " << s.mean << ", median " << s.median << ", p95 " << s.p95
        << ", most " << s.most << "\n";
}

}  // namespace

void FrameStats::printSection(std::ostream& out, uint16_t scene, double rate) const {
    std::vector<float> draw, cpu, thread, show, gap, calls, triangles, logic;
    size_t late = 0;
    // Without a known rate the limit is out of reach, so no frame is late, in agreement with
    // lateFrames.
    const double limit = rate > 0 ? 1.5 * 1000 / rate : 1e30;
    for (const Frame& f : frames_) {
        if (scene != kAll && f.scene != scene)
            continue;
        draw.push_back(f.drawMs);
        cpu.push_back(f.cpuMs);
        thread.push_back(f.threadMs);
        show.push_back(f.showMs);
        calls.push_back(f.calls);
        triangles.push_back(f.triangles);
        // A first frame has no gap to measure, but its other figures still count.
        if (f.gapMs >= 0) {
            gap.push_back(f.gapMs);
            late += f.gapMs > limit ? 1 : 0;
        }
    }
    for (const Logic& l : logic_) {
        if (scene == kAll || l.scene == scene)
            logic.push_back(l.ms);
    }
    // The sizes are printed before the lists are moved into summarize below.
    out << "  " << (scene == kAll ? "all scenes" : scenes_[scene]) << ": " << draw.size()
        << " frames, " << late << " late, " << logic.size() << " logic frames\n";
    line(out, "render ms", summarize(std::move(draw)));
    line(out, "render cpu ms (all threads)", summarize(std::move(cpu)));
    line(out, "render cpu ms (drawing thread)", summarize(std::move(thread)));
    line(out, "show ms", summarize(std::move(show)));
    line(out, "between frames ms", summarize(std::move(gap)));
    line(out, "logic ms", summarize(std::move(logic)));
    line(out, "draw calls", summarize(std::move(calls)));
    line(out, "triangles", summarize(std::move(triangles)));
}

void FrameStats::print(std::ostream& out, double displayRate) const {
    // The caller's stream keeps fixed notation and precision until told otherwise, so both are put
    // back at the end.
    const auto flags = out.flags();
    const auto precision = out.precision();
    out << std::fixed << std::setprecision(2);
    const size_t n = frames_.size();
    out << "frame stats: " << n << " frames in " << wall_ << " s, "
        << (wall_ > 0 ? static_cast<double>(n) / wall_ : 0.0) << " frames a second, "
        << lateFrames(displayRate) << " late (over 1.5 periods at " << displayRate << " Hz); "
        << (samples_ > 1 ? std::to_string(samples_) + " samples a pixel" : "not multisampled")
        << "\n";
    printSection(out, kAll, displayRate);
    for (size_t i = 0; i < scenes_.size(); ++i) {
        const auto scene = static_cast<uint16_t>(i);
        // A scene with logic frames but no displayed ones gets no section; its logic times show
        // only under all scenes.
        if (std::any_of(frames_.begin(), frames_.end(), [scene](const Frame& f) { return f.scene == scene; }))
            printSection(out, scene, displayRate);
    }
    out.flags(flags);
    out.precision(precision);
}

}  // namespace cb::app
