#include "platform/core/field_codec.h"

#include "platform/core/scene_object.h"

namespace cb {

namespace detail {

bool readFloats(const Json& j, float* out, size_t n, FieldContext& ctx) {
    if (!j.is_array() || j.size() != n) {
        ctx.fail("an array of " + std::to_string(n) + " numbers");
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            FieldPathScope at(ctx, i);
            ctx.fail("a number");
            return false;
        }
        out[i] = j[i].get<float>();
    }
    return true;
}

void readRecordObject(const Json& j, FieldContext& ctx, const std::string& recordName,
                      const std::function<bool(const std::string&, const Json&)>& readField) {
    if (recordName.empty()) return ctx.fail("a registered record type (this one is not registered)");
    if (!j.is_object()) return ctx.fail("an object (" + recordName + ")");
    for (const auto& [key, value] : j.items()) {
        FieldPathScope at(ctx, key);
        if (!readField(key, value)) ctx.fail("a field of " + recordName);
    }
}

}  // namespace detail

void FieldCodec<Value>::read(Value& out, const Json& j, FieldContext& ctx) {
    if (j.is_null()) {
        out = Value{};
    } else if (j.is_boolean()) {
        out = Value(j.get<bool>());
    } else if (j.is_number_integer()) {
        int32_t v = 0;
        FieldCodec<int32_t>::read(v, j, ctx);
        out = Value(v);
    } else if (j.is_number()) {
        out = Value(j.get<float>());
    } else if (j.is_string()) {
        out = Value(j.get<std::string>());
    } else {
        ctx.fail("null, a boolean, a number or a string");
    }
}

void FieldCodec<Ref<SceneObject>>::read(Ref<SceneObject>& out, const Json& j, FieldContext& ctx) {
    out = nullptr;
    if (j.is_null()) return;
    if (!j.is_string()) return ctx.fail("an object path or null");
    ctx.defer(j.get<std::string>(), [&out](SceneObject* object) -> std::string {
        out = object;
        return {};
    });
}

}  // namespace cb
