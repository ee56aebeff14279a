/*
 * Keeps the table of asset kinds, filled by add() as each kind registers and looked up by name
 * through find(). A kind registered again replaces the earlier type in the table, while the old
 * one stays allocated.
 */
#include "platform/core/asset_registry.h"

#include "platform/core/log.h"

namespace cb {

const AssetFieldInfo* AssetType::field(std::string_view name) const {
    for (const auto& f : fields_) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

AssetRegistry& AssetRegistry::global() {
    // Built on the first call, so registrations that run during static initialisation find it
    // ready whatever the file order.
    static AssetRegistry registry;
    return registry;
}

const AssetType* AssetRegistry::find(std::string_view kind) const {
    auto it = types_.find(kind);
    return it == types_.end() ? nullptr : it->second.get();
}

std::vector<const AssetType*> AssetRegistry::all() const {
    std::vector<const AssetType*> out;
    for (const auto& [name, type] : types_)
        out.push_back(type.get());
    return out;
}

AssetType& AssetRegistry::add(std::string kind,
                              std::function<std::shared_ptr<Asset>(std::string)> factory) {
    // For a new kind operator[] inserts an empty slot, so a filled one means an earlier
    // registration.
    auto& slot = types_[kind];
    if (slot) {
        logError("asset kind \"", kind, "\" registered twice; the later one wins");
        replaced_.push_back(std::move(slot));  // kept: a builder may still hold it
    }
    slot = std::make_unique<AssetType>();
    slot->name_ = std::move(kind);
    slot->factory_ = std::move(factory);
    return *slot;
}

}  // namespace cb
