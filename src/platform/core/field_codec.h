// Reading typed fields from scene data. A FieldCodec<T> turns a JSON value into a T and
// reports a mismatch through the FieldContext, which knows the file and the JSON path.
// Codecs exist for bool, integers (range-checked), float, double, string, Vec2, Vec3,
// Quat (Euler degrees), Value, registered enums (by name or number), std::vector of
// any of these, registered plain records, Ref<SceneObject>, Ref<Component type> and
// shared_ptr<Asset type>. References are written as object paths and resolved after
// every object of the scene exists.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/asset.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/value.h"

namespace cb {

class SceneObject;
class Component;

class FieldContext {
  public:
    virtual ~FieldContext() = default;
    // Records a problem at the current path: `expected` says what should have been there.
    virtual void fail(std::string_view expected) = 0;
    virtual void push(std::string_view key) = 0;
    virtual void push(size_t index) = 0;
    virtual void pop() = 0;
    // Resolves `path` once all objects exist. `assign` returns an empty string on
    // success or what was expected; the failure is reported at the current path.
    virtual void defer(std::string path, std::function<std::string(SceneObject*)> assign) = 0;
    // The asset named `name` in the scene's assets, or nullptr.
    virtual std::shared_ptr<Asset> asset(std::string_view name) = 0;
};

// Keeps the path pushed for a scope.
class FieldPathScope {
  public:
    FieldPathScope(FieldContext& ctx, std::string_view key) : ctx_(ctx) { ctx_.push(key); }
    FieldPathScope(FieldContext& ctx, size_t index) : ctx_(ctx) { ctx_.push(index); }
    ~FieldPathScope() { ctx_.pop(); }
    FieldPathScope(const FieldPathScope&) = delete;
    FieldPathScope& operator=(const FieldPathScope&) = delete;

  private:
    FieldContext& ctx_;
};

using Json = nlohmann::json;

// Names for an enumeration's values; specialise through CB_ENUM_NAMES.
template <class E>
struct EnumNames {
    static inline const std::vector<std::pair<std::string, E>>* table = nullptr;
};

namespace detail {
template <class T>
struct IsWrapper : std::false_type {};
template <class T>
struct IsWrapper<std::vector<T>> : std::true_type {};
template <class T>
struct IsWrapper<Ref<T>> : std::true_type {};
template <class T>
struct IsWrapper<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

// Fields of a plain record; filled through CB_REGISTER_RECORD.
template <class R>
struct RecordFields {
    static inline std::string name;
    static inline std::vector<
        std::pair<std::string, std::function<void(R&, const Json&, FieldContext&)>>>
        fields;
};

template <class T, class = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
    static void read(bool& out, const Json& j, FieldContext& ctx) {
        if (!j.is_boolean())
            return ctx.fail("a boolean");
        out = j.get<bool>();
    }
};

namespace detail {
// "an integer in range [<min>, <max>]".
std::string integerRange(int64_t min, uint64_t max);
// Whether `j` is a number that a float can hold (finite, within range).
bool fitsFloat(const Json& j);
}  // namespace detail

template <class I>
struct FieldCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static void read(I& out, const Json& j, FieldContext& ctx) {
        if (!j.is_number_integer())
            return ctx.fail("an integer");
        if (j.is_number_unsigned()) {
            const auto v = j.get<uint64_t>();
            if (v <= static_cast<uint64_t>(std::numeric_limits<I>::max())) {
                out = static_cast<I>(v);
                return;
            }
        } else {
            const auto v = j.get<int64_t>();
            if (v >= static_cast<int64_t>(std::numeric_limits<I>::min()) &&
                (v < 0 || static_cast<uint64_t>(v) <=
                              static_cast<uint64_t>(std::numeric_limits<I>::max()))) {
                out = static_cast<I>(v);
                return;
            }
        }
        ctx.fail(detail::integerRange(static_cast<int64_t>(std::numeric_limits<I>::min()),
                                      static_cast<uint64_t>(std::numeric_limits<I>::max())));
    }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static void read(F& out, const Json& j, FieldContext& ctx) {
        if (!j.is_number())
            return ctx.fail("a number");
        if constexpr (std::is_same_v<F, float>) {
            // Converting a double beyond float's range is undefined; refuse it.
            if (!detail::fitsFloat(j))
                return ctx.fail("a number within float range");
        }
        out = j.get<F>();
    }
};

template <>
struct FieldCodec<std::string> {
    static void read(std::string& out, const Json& j, FieldContext& ctx) {
        if (!j.is_string())
            return ctx.fail("a string");
        out = j.get_ref<const std::string&>();
    }
};

namespace detail {
bool readFloats(const Json& j, float* out, size_t n, FieldContext& ctx);
}

template <>
struct FieldCodec<Vec2> {
    static void read(Vec2& out, const Json& j, FieldContext& ctx) {
        float v[2];
        if (detail::readFloats(j, v, 2, ctx))
            out = {v[0], v[1]};
    }
};

template <>
struct FieldCodec<Vec3> {
    static void read(Vec3& out, const Json& j, FieldContext& ctx) {
        float v[3];
        if (detail::readFloats(j, v, 3, ctx))
            out = {v[0], v[1], v[2]};
    }
};

// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<Quat> {
    static void read(Quat& out, const Json& j, FieldContext& ctx) {
        float v[3];
        if (detail::readFloats(j, v, 3, ctx))
            out = Quat::euler({v[0], v[1], v[2]});
    }
};

template <>
struct FieldCodec<Value> {
    static void read(Value& out, const Json& j, FieldContext& ctx);
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void read(std::vector<T>& out, const Json& j, FieldContext& ctx) {
        if (!j.is_array())
            return ctx.fail("an array");
        // Elements are read in place; the vector is not resized afterwards, so deferred
        // references into it stay valid.
        out.clear();
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            FieldPathScope at(ctx, i);
            FieldCodec<T>::read(out[i], j[i], ctx);
        }
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void read(E& out, const Json& j, FieldContext& ctx) {
        const auto* names = EnumNames<E>::table;
        if (!names)
            return ctx.fail("a value of a registered enumeration (this one is not registered)");
        if (j.is_string()) {
            const std::string& given = j.get_ref<const std::string&>();
            for (const auto& [name, value] : *names) {
                if (name == given) {
                    out = value;
                    return;
                }
            }
        }
        const bool huge =
            j.is_number_unsigned() &&
            j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        if (j.is_number_integer() && !huge) {
            const auto v = j.get<int64_t>();
            for (const auto& entry : *names) {
                if (static_cast<int64_t>(entry.second) == v) {
                    out = entry.second;
                    return;
                }
            }
        }
        std::string expected = "one of";
        for (const auto& entry : *names)
            expected += " \"" + entry.first + "\"";
        ctx.fail(expected);
    }
};

template <class T>
T* findComponentOn(SceneObject* object);

template <>
struct FieldCodec<Ref<SceneObject>> {
    static void read(Ref<SceneObject>& out, const Json& j, FieldContext& ctx);
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void read(Ref<T>& out, const Json& j, FieldContext& ctx) {
        out = nullptr;
        if (j.is_null())
            return;
        if (!j.is_string())
            return ctx.fail("an object path or null");
        ctx.defer(j.get<std::string>(), [&out](SceneObject* object) -> std::string {
            T* c = findComponentOn<T>(object);
            if (!c)
                return "an object with the referenced component";
            out = c;
            return {};
        });
    }
};

template <class A>
struct FieldCodec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static void read(std::shared_ptr<A>& out, const Json& j, FieldContext& ctx) {
        out = nullptr;
        if (j.is_null())
            return;
        if (!j.is_string())
            return ctx.fail("an asset name or null");
        auto a = std::dynamic_pointer_cast<A>(ctx.asset(j.get_ref<const std::string&>()));
        if (!a)
            return ctx.fail("the name of a declared asset of the right kind");
        out = std::move(a);
    }
};

namespace detail {
void readRecordObject(const Json& j, FieldContext& ctx, const std::string& recordName,
                      const std::function<bool(const std::string&, const Json&)>& readField);
}

// Plain records: a JSON object with the registered field names.
template <class R>
struct FieldCodec<R,
                  std::enable_if_t<std::is_class_v<R> && !std::is_base_of_v<Component, R> &&
                                   !std::is_base_of_v<Asset, R> && !detail::IsWrapper<R>::value>> {
    static void read(R& out, const Json& j, FieldContext& ctx) {
        detail::readRecordObject(j, ctx, RecordFields<R>::name,
                                 [&](const std::string& key, const Json& v) {
                                     for (auto& [name, reader] : RecordFields<R>::fields) {
                                         if (name == key) {
                                             reader(out, v, ctx);
                                             return true;
                                         }
                                     }
                                     return false;
                                 });
    }
};

template <class R>
class RecordBuilder {
  public:
    template <class M>
    RecordBuilder& field(std::string name, M R::*member) {
        RecordFields<R>::fields.emplace_back(std::move(name),
                                             [member](R& r, const Json& j, FieldContext& ctx) {
                                                 FieldCodec<M>::read(r.*member, j, ctx);
                                             });
        return *this;
    }
};

}  // namespace cb

// Registers plain record R (a field type); the block that follows fills builder `b`.
#define CB_REGISTER_RECORD(R, b)                              \
    static void CB_RECORD_BUILD_##R(::cb::RecordBuilder<R>&); \
    static const bool CB_RECORD_REG_##R = [] {                \
        ::cb::RecordFields<R>::name = #R;                     \
        ::cb::RecordBuilder<R> builder;                       \
        CB_RECORD_BUILD_##R(builder);                         \
        return true;                                          \
    }();                                                      \
    static void CB_RECORD_BUILD_##R([[maybe_unused]] ::cb::RecordBuilder<R>& b)

// Names the values of enumeration E for scene data; use at global scope, e.g.
// CB_ENUM_NAMES(TurnDirection, {"Left", TurnDirection::Left}, {"Right", TurnDirection::Right});
#define CB_ENUM_NAMES(E, ...)                                                            \
    namespace cb {                                                                       \
    template <>                                                                          \
    struct EnumNames<E> {                                                                \
        static inline const std::vector<std::pair<std::string, E>> entries{__VA_ARGS__}; \
        static inline const std::vector<std::pair<std::string, E>>* table = &entries;    \
    };                                                                                   \
    }
