/*
 * Finds component types, their fields and their operations by name, and calls an operation once
 * its argument's kind has been checked. Field and operation lookups try a type's own entries and
 * then climb the chain of registered bases. Type lookups use a hash index that add() keeps in step
 * with the owning map.
 */
#include "platform/core/type_registry.h"

#include <stdexcept>

#include "platform/core/log.h"

namespace cb {

bool OpInfo::accepts(ValueKind given) const {
    if (given == arg)
        return true;
    // The one widening allowed is Int to Float, which Value::asFloat() carries out. Float to Int
    // is refused.
    return arg == ValueKind::Float && given == ValueKind::Int;
}

void OpInfo::invoke(Component& target, const Value& value) const {
    if (!accepts(value.kind())) {
        throw std::invalid_argument("operation \"" + name + "\" takes " +
                                    std::string(valueKindName(arg)) + ", was given " +
                                    std::string(valueKindName(value.kind())));
    }
    call(target, value);
}

const FieldInfo* TypeInfo::field(std::string_view name) const {
    for (const auto& f : fields_) {
        if (f.name == name)
            return &f;
    }
    return base() ? base()->field(name) : nullptr;
}

const OpInfo* TypeInfo::op(std::string_view name) const {
    for (const auto& o : ops_) {
        if (o.name == name)
            return &o;
    }
    return base() ? base()->op(name) : nullptr;
}

TypeRegistry& TypeRegistry::global() {
    static TypeRegistry registry;
    return registry;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> list;
    for (const auto& [name, info] : types_)
        list.push_back(info.get());
    return list;
}

TypeInfo& TypeRegistry::add(std::string name) {
    auto& slot = types_[name];
    if (slot) {
        // Two classes under one name would make scene data ambiguous.
        logError("component type \"", name, "\" registered twice; the later one wins");
        replaced_.push_back(std::move(slot));
    }
    slot = std::make_unique<TypeInfo>();
    slot->name_ = std::move(name);
    // On a second registration the index keeps its old key, a view of the replaced type's name.
    // That view stays valid because replaced_ holds the old type.
    byName_.insert_or_assign(std::string_view(slot->name_), slot.get());
    return *slot;
}

}  // namespace cb
