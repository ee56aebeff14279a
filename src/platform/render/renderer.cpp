/*
 * Registers the renderer's fields and switches it between a shared material and its own copy, with
 * ownMaterial_ telling which one material_ holds.
 */
#include "platform/render/renderer.h"

namespace cb {

Renderer::~Renderer() = default;

CB_REGISTER_COMPONENT(Renderer, b) {
    Renderer::describe(b);
}

void Renderer::describe(TypeBuilder<Renderer>& b) {
    b.field("material", &Renderer::material_);
    b.field("mesh", &Renderer::mesh);
    b.field("size", &Renderer::size);
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    ownMaterial_ = false;
}

Material* Renderer::material() {
    if (!material_)
        return nullptr;
    // The clone replaces material_, so sharedMaterial() returns the copy from then on.
    if (!ownMaterial_) {
        material_ = material_->clone(material_->name() + " (Instance)");
        ownMaterial_ = true;
    }
    return material_.get();
}

}  // namespace cb
