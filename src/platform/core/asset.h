// Assets are shared, named pieces of content (textures, materials, clips) declared in
// scene data. They are held by shared_ptr so an object that outlives its scene keeps
// what it uses. Asset kinds register in asset_registry.h.
#pragma once

#include <string>
#include <string_view>

namespace cb {

class Asset {
  public:
    explicit Asset(std::string name) : name_(std::move(name)) {}
    virtual ~Asset() = default;
    const std::string& name() const { return name_; }
    virtual std::string_view kind() const = 0;

  private:
    std::string name_;
};

}  // namespace cb
