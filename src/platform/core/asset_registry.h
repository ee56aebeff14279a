// Asset kinds: each asset class registers its kind name and data fields,
//
//     CB_REGISTER_ASSET(AudioClip, b) { b.field("length", &AudioClip::length); }
//
// and scene data declares one as {"name": "Horn", "kind": "AudioClip", "length": 1.5}.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/asset.h"
#include "platform/core/field_codec.h"

namespace cb {

// One data field of an asset kind: its name in scene data and the function that decodes its JSON
// value into an asset.
struct AssetFieldInfo {
    std::string name;
    // The asset must be of the class that registered the field, since the reader casts to it
    // without a check.
    std::function<void(Asset&, const nlohmann::json&, FieldContext&)> read;
};

// A registered kind: AssetRegistry::add() gives it its name and factory, then an AssetBuilder
// appends its fields.
class AssetType {
  public:
    const std::string& name() const { return name_; }
    std::shared_ptr<Asset> make(std::string assetName) const {
        return factory_(std::move(assetName));
    }
    // Searches in registration order and returns the first match, or nullptr. The pointer refers
    // into fields_, so adding another field may invalidate it.
    const AssetFieldInfo* field(std::string_view name) const;
    const std::vector<AssetFieldInfo>& fields() const { return fields_; }

  private:
    template <class T>
    friend class AssetBuilder;
    friend class AssetRegistry;
    std::string name_;
    std::function<std::shared_ptr<Asset>(std::string)> factory_;
    std::vector<AssetFieldInfo> fields_;
};

// Owns the asset types. CB_REGISTER_ASSET adds to the global() instance during static
// initialisation.
class AssetRegistry {
  public:
    static AssetRegistry& global();
    const AssetType* find(std::string_view kind) const;
    std::vector<const AssetType*> all() const;
    // The returned reference stays valid even if the same kind is registered again.
    AssetType& add(std::string kind, std::function<std::shared_ptr<Asset>(std::string)> factory);

  private:
    // std::less<> lets find() search with a string_view without building a string. Each type has
    // its own allocation, so its address holds as the map grows, and all() lists the types in name
    // order.
    std::map<std::string, std::unique_ptr<AssetType>, std::less<>> types_;
    // Types displaced by a later registration of the same kind, kept alive for references add()
    // has already returned.
    std::vector<std::unique_ptr<AssetType>> replaced_;
};

// Appends the fields of asset class T to its type. It holds only a reference, so the type must
// outlive it.
template <class T>
class AssetBuilder {
  public:
    explicit AssetBuilder(AssetType& type) : type_(type) {}
    template <class M>
    AssetBuilder& field(std::string name, M T::*member);

  private:
    AssetType& type_;
};

}  // namespace cb

// Registers asset class T (constructible from its name) under the kind name #T.
#define CB_REGISTER_ASSET(T, b)                                     \
    static void CB_ASSET_BUILD_##T(::cb::AssetBuilder<T>&);         \
    static const bool CB_ASSET_REG_##T = [] {                       \
        auto& type = ::cb::AssetRegistry::global().add(             \
            #T, [](std::string n) -> std::shared_ptr<::cb::Asset> { \
                return std::make_shared<T>(std::move(n));           \
            });                                                     \
        ::cb::AssetBuilder<T> builder(type);                        \
        CB_ASSET_BUILD_##T(builder);                                \
        return true;                                                \
    }();                                                            \
    static void CB_ASSET_BUILD_##T([[maybe_unused]] ::cb::AssetBuilder<T>& b)

namespace cb {
template <class T>
template <class M>
AssetBuilder<T>& AssetBuilder<T>::field(std::string name, M T::*member) {
    // The reader keeps just the member pointer and applies it to whichever asset it is handed. M,
    // deduced from the member, selects the FieldCodec, so a member type needs a codec to be
    // registered.
    type_.fields_.push_back(
        {std::move(name), [member](Asset& a, const nlohmann::json& j, FieldContext& ctx) {
             FieldCodec<M>::read(static_cast<T&>(a).*member, j, ctx);
         }});
    return *this;
}
}  // namespace cb
