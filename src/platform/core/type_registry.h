// The one registry of component types. Each component class registers its name, a
// factory, its data fields and its named operations next to its own definition:
//
//     CB_REGISTER_COMPONENT(Timer, t) {
//         t.field("levelTime", &Timer::levelTime);
//         t.op("SetLevelCompleteTime", &Timer::SetLevelCompleteTime);
//     }
//
// The scene loader reads fields through it, and button bindings, delayed calls and host
// messages call operations through it, so a name is the same everywhere. Plain records
// and enumerations used as field types register with CB_REGISTER_RECORD / CB_ENUM_NAMES.
// Registration runs from static initialisers before main(); lookups afterwards are
// read-only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/component.h"
#include "platform/core/field_codec.h"
#include "platform/core/value.h"

namespace cb {

class Component;
class SceneObject;

using Json = nlohmann::json;

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const Json&, FieldContext&)> read;
};

// A named operation: no argument, or one of bool, int, float or string.
struct OpInfo {
    std::string name;
    ValueKind arg = ValueKind::None;
    std::function<void(Component&, const Value&)> call;

    // Whether a value of `given` kind may be passed (none is allowed for ops without
    // argument only; an int may go where a float is taken).
    bool accepts(ValueKind given) const;
    // Calls the operation; throws std::invalid_argument when the value does not fit or
    // `target` is not of the class that registered the operation.
    void invoke(Component& target, const Value& arg) const;
};

class TypeInfo {
public:
    const std::string& name() const { return name_; }
    Component& addTo(SceneObject& object) const { return factory_(object); }
    bool isInstance(const Component& c) const { return isInstance_(c); }
    // Own fields and operations first, then the registered base class's.
    const FieldInfo* field(std::string_view name) const;
    const OpInfo* op(std::string_view name) const;
    // Own entries only; see base().
    const std::vector<FieldInfo>& fields() const { return fields_; }
    const std::vector<OpInfo>& ops() const { return ops_; }
    const TypeInfo* base() const { return baseSlot_ ? *baseSlot_ : nullptr; }
    // Checks of a loaded component's data that the field types cannot express (array
    // lengths that must agree, numbers in range); each problem found is appended. The
    // validator runs them on every scene; no check means nothing to check.
    using Check = std::function<void(const Component&, std::vector<std::string>&)>;
    const Check& check() const { return check_; }

private:
    template <class T>
    friend class TypeBuilder;
    template <class T>
    friend struct TypeRegistrar;
    friend class TypeRegistry;
    // Read through a pointer so that a base registered later (static initialisation
    // order across files is unspecified) is still found.
    const TypeInfo* const* baseSlot_ = nullptr;
    std::string name_;
    std::function<Component&(SceneObject&)> factory_;
    std::function<bool(const Component&)> isInstance_;
    std::vector<FieldInfo> fields_;
    std::vector<OpInfo> ops_;
    Check check_;
};

class TypeRegistry {
public:
    static TypeRegistry& global();
    const TypeInfo* find(std::string_view name) const;
    // Types in name order.
    std::vector<const TypeInfo*> all() const;
    // A second registration under a name is logged and replaces the first in lookups;
    // the first stays alive, since its class still points at it.
    TypeInfo& add(std::string name);

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
    // find() by hash: a scene load looks a type up for every component it makes. The
    // keys are views of the types' own names.
    std::unordered_map<std::string_view, const TypeInfo*> byName_;
    std::vector<std::unique_ptr<TypeInfo>> replaced_;
};

namespace detail {
template <class T>
std::string typeNameOf() {
    return TypeOf<T>::info ? TypeOf<T>::info->name() : std::string("?");
}

// `c` as a T, or std::invalid_argument when it is a component of another class: an
// operation or field of one type must never run on another.
template <class T>
const T& targetAs(const Component& c) {
    if (typeid(c) == typeid(T)) return static_cast<const T&>(c);  // the common case, cheaply
    if (const T* t = dynamic_cast<const T*>(&c)) return *t;
    throw std::invalid_argument("operation or field of " + typeNameOf<T>() + " used on a " +
                                std::string(c.typeName()));
}
template <class T>
T& targetAs(Component& c) {
    return const_cast<T&>(targetAs<T>(static_cast<const Component&>(c)));
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class M>
    TypeBuilder& field(std::string name, M T::*member) {
        info_.fields_.push_back(
            {std::move(name), [member](Component& c, const Json& j, FieldContext& ctx) {
                 FieldCodec<M>::read(detail::targetAs<T>(c).*member, j, ctx);
             }});
        return *this;
    }

    template <class R, class C>
    TypeBuilder& op(std::string name, R (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        info_.ops_.push_back({std::move(name), ValueKind::None, [fn](Component& c, const Value&) {
                                  (detail::targetAs<T>(c).*fn)();
                              }});
        return *this;
    }

    template <class R, class C, class A>
    TypeBuilder& op(std::string name, R (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        using Arg = std::remove_cvref_t<A>;
        ValueKind kind;
        std::function<void(Component&, const Value&)> call;
        if constexpr (std::is_same_v<Arg, bool>) {
            kind = ValueKind::Bool;
            call = [fn](Component& c, const Value& v) { (detail::targetAs<T>(c).*fn)(v.asBool()); };
        } else if constexpr (std::is_same_v<Arg, int> || std::is_same_v<Arg, int32_t>) {
            kind = ValueKind::Int;
            call = [fn](Component& c, const Value& v) { (detail::targetAs<T>(c).*fn)(v.asInt()); };
        } else if constexpr (std::is_same_v<Arg, float>) {
            kind = ValueKind::Float;
            call = [fn](Component& c, const Value& v) {
                (detail::targetAs<T>(c).*fn)(v.asFloat());
            };
        } else {
            static_assert(std::is_same_v<Arg, std::string>,
                          "op argument: bool, int, float or string");
            kind = ValueKind::String;
            call = [fn](Component& c, const Value& v) {
                (detail::targetAs<T>(c).*fn)(v.asString());
            };
        }
        info_.ops_.push_back({std::move(name), kind, std::move(call)});
        return *this;
    }

    // Registers the data check of this type (see TypeInfo::check).
    TypeBuilder& check(void (*fn)(const T&, std::vector<std::string>&)) {
        info_.check_ = [fn](const Component& c, std::vector<std::string>& problems) {
            fn(detail::targetAs<T>(c), problems);
        };
        return *this;
    }

    // Looks up fields and operations not found here in registered base class Base.
    template <class Base>
    TypeBuilder& inherit() {
        static_assert(std::is_base_of_v<Base, T> && !std::is_same_v<Base, T>);
        info_.baseSlot_ = &TypeOf<Base>::info;
        return *this;
    }

private:
    TypeInfo& info_;
};

// Registers T under `name`. Use through CB_REGISTER_COMPONENT.
template <class T>
struct TypeRegistrar {
    TypeRegistrar(const char* name, void (*build)(TypeBuilder<T>&));
};

}  // namespace cb

#define CB_CONCAT_INNER(a, b) a##b
#define CB_CONCAT(a, b) CB_CONCAT_INNER(a, b)

// Registers component class T; the block that follows fills the builder `b`.
#define CB_REGISTER_COMPONENT(T, b)                                                              \
    static void CB_CONCAT(cbBuild_, T)(::cb::TypeBuilder<T>&);                                   \
    static const ::cb::TypeRegistrar<T> CB_CONCAT(cbRegistrar_, T)(#T, &CB_CONCAT(cbBuild_, T)); \
    static void CB_CONCAT(cbBuild_, T)([[maybe_unused]] ::cb::TypeBuilder<T> & b)

// Registration needs the full Component and SceneObject definitions.
#include "platform/core/type_registry_impl.h"
