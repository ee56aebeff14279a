// A view into the world. The main camera is the first enabled camera, in the order they
// were enabled, on an object tagged "MainCamera"; the vehicle camera and the window's
// world pass both go through Camera::main.
#pragma once

#include "platform/core/component.h"

namespace cb {

class World;

class Camera : public Component {
  public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;   // "near"
    float farClip = 1000;    // "far"
    // "fitAspect": when above 0, a picture narrower than this (width / height) widens its
    // vertical field so that it sees as far to the sides as a picture of this shape
    // would; wider pictures keep fieldOfView. 0: always fieldOfView.
    float fitAspect = 0;

    // The vertical field of view, degrees, for a picture of `aspect` (width / height).
    float fieldFor(float aspect) const;

    // The main camera of `world`, or nullptr.
    static Camera* main(World& world);

    void onEnable() override;
    void onDisable() override;
};

}  // namespace cb
