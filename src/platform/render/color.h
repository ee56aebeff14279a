// Colours: linear RGBA, each channel 0..1. Scene data writes one as [r, g, b], [r, g, b, a]
// or "#RRGGBB" / "#RRGGBBAA".
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/field_codec.h"

namespace cb {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    friend constexpr bool operator==(Color, Color) = default;
};

template <>
struct FieldCodec<Color> {
    static void read(Color& out, const nlohmann::json& j, FieldContext& ctx);
};

}  // namespace cb
