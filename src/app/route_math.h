// Distances along route splines, shared by the autopilot and the data checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/math.h"
#include "platform/spline/spline.h"

namespace cb::app {

// Distance travelled from arc position `from` to `to` in `sense` (+1 or -1) along
// `spline`: on a closed spline the way round, on an open one negative when `to` lies
// behind.
inline float along(const Spline& spline, float from, float to, float sense) {
    float d = (to - from) * sense;
    if (spline.closed() && spline.length() > 0) {
        d = std::fmod(d, spline.length());
        if (d < -1.0f)
            d += spline.length();
    }
    return d;
}

// The arc position on `spline` nearest to `point`, and how far away that is: sampled a
// unit apart, then refined.
inline std::pair<float, float> project(const Spline& spline, Vec3 point) {
    const float length = spline.length();
    float best = 0, bestDist = 1e30f;
    auto consider = [&](float s) {
        const Vec3 delta = spline.positionAt(s) - point;
        const float d = dot(delta, delta);
        if (d < bestDist) {
            bestDist = d;
            best = s;
        }
    };
    for (float s = 0; s <= length; s += 1.0f)
        consider(s);
    const float from = std::max(0.0f, best - 1.0f), to = std::min(length, best + 1.0f);
    for (float s = from; s <= to; s += 0.02f)
        consider(s);
    return {best, std::sqrt(bestDist)};
}

}  // namespace cb::app
