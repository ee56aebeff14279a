/*
 * Registers the data fields of a material and copies a material under a new name.
 */
#include "platform/render/material.h"

#include "platform/core/asset_registry.h"

namespace cb {

std::string_view Material::kind() const {
    return "Material";
}  // out of line: see texture.cpp

CB_REGISTER_ASSET(Material, b) {
    b.field("mainTexture", &Material::mainTexture);
    b.field("textureOffset", &Material::textureOffset);
    b.field("color", &Material::color);
}

// Copies field by field: a field added to the class must be added here too, or clones keep its
// default.
std::shared_ptr<Material> Material::clone(std::string name) const {
    auto copy = std::make_shared<Material>(std::move(name));
    copy->mainTexture = mainTexture;
    copy->textureOffset = textureOffset;
    copy->color = color;
    return copy;
}

}  // namespace cb
