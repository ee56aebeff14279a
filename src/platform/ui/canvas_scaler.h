// Maps the canvas's reference screen to the real one, so that a screen designed at one
// size reads well on any window. The object that carries it is the canvas: the widgets
// below it are laid out in reference units and scaled by one factor.
//
//   "referenceResolution": [1280, 720]
//   "screenMatchMode": "expand"       the reference screen fits inside the window whole:
//                                     factor = the smaller of width and height ratios
//                      "shrink"       the window fits inside it: the larger ratio
//                      "matchWidthOrHeight" with "matchWidthOrHeight": 0 .. 1: the ratios'
//                                     logarithms mixed, 0 follows the width, 1 the height
//
// The canvas rectangle is the whole window; its size in reference units is the window's
// size over the factor, so anchored widgets spread to its edges. Widgets outside every
// canvas are laid out on a default one that follows the height.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/ui/rect_layout.h"

namespace cb {

enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler : public Component {
  public:
    ~CanvasScaler() override;

    Vec2 referenceResolution{RectLayout::kReferenceWidth, RectLayout::kReferenceHeight};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 1;

    // Pixels a reference unit takes on a window of `width` x `height` pixels.
    float scaleFactor(float width, float height) const;
    LayoutFrame frame(float width, float height) const;

    // The canvas of widgets outside every CanvasScaler: 1280 x 720, following the height.
    static LayoutFrame defaultFrame(float width, float height);
};

}  // namespace cb

CB_ENUM_NAMES(cb::ScreenMatchMode, {"matchWidthOrHeight", cb::ScreenMatchMode::MatchWidthOrHeight},
              {"expand", cb::ScreenMatchMode::Expand}, {"shrink", cb::ScreenMatchMode::Shrink});
