/*
 * Computes how many pixels a reference unit takes and wraps that factor, with the whole window as
 * rectangle, in the frame that layouts start from. With the default fields and a window of
 * positive size, a scaler gives the same frame as defaultFrame().
 */
#include "platform/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

namespace cb {

CanvasScaler::~CanvasScaler() = default;

CB_REGISTER_COMPONENT(CanvasScaler, b) {
    b.field("referenceResolution", &CanvasScaler::referenceResolution);
    b.field("screenMatchMode", &CanvasScaler::screenMatchMode);
    b.field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasScaler::scaleFactor(float width, float height) const {
    // A reference of no size, or a window of none, scales by 1 rather than by infinity.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || width <= 0 || height <= 0)
        return 1;
    const float rw = width / referenceResolution.x, rh = height / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            // With a 1280 x 720 reference and a 2560 x 1080 window the ratios are 2 and 1.5:
            // expand takes 1.5, shrink 2.
            return std::min(rw, rh);
        case ScreenMatchMode::Shrink:
            return std::max(rw, rh);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    const float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Equals rw^(1-t) * rh^t; ratios 2 and 1.5 at t = 0.5 give about 1.73. The early return keeps
    // both ratios positive, as log2 needs.
    return std::exp2(std::log2(rw) * (1 - t) + std::log2(rh) * t);
}

LayoutFrame CanvasScaler::frame(float width, float height) const {
    const float k = scaleFactor(width, height);
    return {{0, 0, width, height}, {k, k}};
}

LayoutFrame CanvasScaler::defaultFrame(float width, float height) {
    const float k = height > 0 ? height / RectLayout::kReferenceHeight : 1;
    return {{0, 0, width, height}, {k, k}};
}

}  // namespace cb
