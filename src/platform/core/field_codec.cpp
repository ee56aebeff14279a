/*
 * Decodes JSON into field values and reports mismatches through the FieldContext as a description
 * of what was expected. Plain values are written at once, while an object reference is handed over
 * as a path and filled in when the context resolves it.
 */
#include "platform/core/field_codec.h"

#include <cmath>
#include <limits>

#include "platform/core/scene_object.h"

namespace cb {

namespace detail {

std::string integerRange(int64_t min, uint64_t max) {
    return "an integer in range [" + std::to_string(min) + ", " + std::to_string(max) + "]";
}

// Tells whether a number can be converted to float: 1e39 is a finite double but lies beyond the
// float maximum of about 3.4e38, so it is refused.
bool fitsFloat(const Json& j) {
    if (!j.is_number_float())
        return true;  // every 64-bit integer is within float range
    const double v = j.get<double>();
    return std::isfinite(v) &&
           std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// Checks every element before writing any, so on failure `out` keeps its old contents. The length
// must be exactly n.
bool readFloats(const Json& j, float* out, size_t n, FieldContext& ctx) {
    if (!j.is_array() || j.size() != n) {
        ctx.fail("an array of " + std::to_string(n) + " numbers");
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number() || !fitsFloat(j[i])) {
            // Adds the index to the path, so the error points at the element and not at the whole
            // array.
            FieldPathScope at(ctx, i);
            ctx.fail(j[i].is_number() ? "a number within float range" : "a number");
            return false;
        }
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = j[i].get<float>();
    return true;
}

// Passes each key and value to readField, which returns false for a key it does not accept; that
// key is reported and the loop goes on to the next.
void readRecordObject(const Json& j, FieldContext& ctx, const std::string& recordName,
                      const std::function<bool(const std::string&, const Json&)>& readField) {
    if (recordName.empty())
        return ctx.fail("a registered record type (this one is not registered)");
    if (!j.is_object())
        return ctx.fail("an object (" + recordName + ")");
    for (const auto& [key, value] : j.items()) {
        FieldPathScope at(ctx, key);
        if (!readField(key, value))
            ctx.fail("a field of " + recordName);
    }
}

}  // namespace detail

// The JSON type selects the kind of value held: 3 becomes an integer, 3.0 a float. On a failure
// `out` is left as it was.
void FieldCodec<Value>::read(Value& out, const Json& j, FieldContext& ctx) {
    if (j.is_null()) {
        out = Value{};
    } else if (j.is_boolean()) {
        out = Value(j.get<bool>());
    } else if (j.is_number_integer()) {
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        // Unsigned numbers are compared as unsigned: 18446744073709551615 read as int64_t would
        // turn into -1 and pass the range test.
        const bool fits = j.is_number_unsigned()
                              ? j.get<uint64_t>() <= static_cast<uint64_t>(kMax)
                              : j.get<int64_t>() >= kMin && j.get<int64_t>() <= kMax;
        if (!fits)
            return ctx.fail(detail::integerRange(kMin, static_cast<uint64_t>(kMax)));
        out = Value(static_cast<int32_t>(j.get<int64_t>()));
    } else if (j.is_number()) {
        if (!detail::fitsFloat(j))
            return ctx.fail("a number within float range");
        out = Value(j.get<float>());
    } else if (j.is_string()) {
        out = Value(j.get<std::string>());
    } else {
        ctx.fail("null, a boolean, a number or a string");
    }
}

void FieldCodec<Ref<SceneObject>>::read(Ref<SceneObject>& out, const Json& j, FieldContext& ctx) {
    // Cleared first, so null, a wrong type or a path that finds nothing all leave the reference
    // empty.
    out = nullptr;
    if (j.is_null())
        return;
    if (!j.is_string())
        return ctx.fail("an object path or null");
    // The callback holds `out` by reference, so the field must stay at the same address until the
    // context has run it. It returns what was expected, or an empty string on success.
    ctx.defer(j.get<std::string>(), [&out](SceneObject* object) -> std::string {
        if (!object)
            return "the path of an existing object";
        out = object;
        return {};
    });
}

}  // namespace cb
