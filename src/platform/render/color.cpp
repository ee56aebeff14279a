/*
 * Turns the JSON value of a colour field into four float channels. A string goes through readHex
 * and an array is converted element by element; both fill a local array that starts at 1, so a
 * value without alpha is opaque. The output is assigned only once the whole value has passed, so a
 * bad value is reported to the context and leaves the field as it was. Array numbers are checked
 * against the float range only, not clamped to 0..1.
 */
#include "platform/render/color.h"

#include <cmath>
#include <limits>
#include <string>

namespace cb {

namespace {

constexpr const char* kExpectedColor = "a colour: [r, g, b], [r, g, b, a] or \"#RRGGBB[AA]\"";

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool readHex(const std::string& s, Color& out) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
        return false;
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; 1 + 2 * i < s.size(); ++i) {
        const int hi = hexDigit(s[1 + 2 * i]), lo = hexDigit(s[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return false;
        // Two hex digits make one byte: "80" gives 8 * 16 + 0 = 128, stored as 128 / 255, about
        // 0.502.
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

}  // namespace

void FieldCodec<Color>::read(Color& out, const nlohmann::json& j, FieldContext& ctx) {
    if (j.is_string()) {
        if (!readHex(j.get<std::string>(), out))
            ctx.fail(kExpectedColor);
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        return ctx.fail(kExpectedColor);
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        // Checked as a double: one beyond float range must not be converted.
        if (!j[i].is_number() ||
            !(std::fabs(j[i].get<double>()) <= std::numeric_limits<float>::max())) {
            FieldPathScope at(ctx, i);
            return ctx.fail("a number from 0 to 1");
        }
        channels[i] = static_cast<float>(j[i].get<double>());
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace cb
