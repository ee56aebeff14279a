// Draws its object with a material and a simple shape (the window draws it; headless it
// only holds the data).
//
// sharedMaterial() is the material the renderer draws with; changing it changes every
// renderer that shares it. material() gives this renderer its own copy, made from the
// shared material on first use and kept from then on ("<name> (Instance)"); changing that
// copy touches no other renderer. Assigning a shared material drops the copy.
//     {"type": "Renderer", "material": "Water", "mesh": "plane", "size": [40, 1, 40]}
// A "road" is a flat strip along the Spline on the same object, size.x wide (the window
// draws nothing for it when the object has no spline).
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"
#include "platform/render/material.h"

namespace cb {

enum class MeshShape { Box, Sphere, Plane, Cylinder, Road };

class Renderer : public Component {
  public:
    ~Renderer() override;  // in the .cpp, with the registration
    const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
    void setSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own material; nullptr when it has none at all.
    Material* material();
    bool hasOwnMaterial() const { return ownMaterial_; }

    MeshShape mesh = MeshShape::Box;
    Vec3 size = Vec3::one();  // extent of the shape in local units

    static void describe(TypeBuilder<Renderer>& b);

  private:
    std::shared_ptr<Material> material_;
    bool ownMaterial_ = false;
};

}  // namespace cb

CB_ENUM_NAMES(cb::MeshShape, {"box", cb::MeshShape::Box}, {"sphere", cb::MeshShape::Sphere},
              {"plane", cb::MeshShape::Plane}, {"cylinder", cb::MeshShape::Cylinder},
              {"road", cb::MeshShape::Road});
