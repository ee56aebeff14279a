#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"

namespace cb {

namespace {
constexpr const char* kMainCameraTag = "MainCamera";

// Cameras that are active and enabled, in the order they became so (main thread only).
std::vector<Camera*>& liveCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

CB_REGISTER_COMPONENT(Camera, b) {
    b.field("fieldOfView", &Camera::fieldOfView);
    b.field("near", &Camera::nearClip);
    b.field("far", &Camera::farClip);
    b.field("fitAspect", &Camera::fitAspect);
}

float Camera::fieldFor(float aspect) const {
    if (!(fitAspect > 0) || !(aspect > 0) || aspect >= fitAspect || !std::isfinite(fitAspect))
        return fieldOfView;
    constexpr float kDegree = 3.14159265f / 180;
    const float half = std::atan(std::tan(fieldOfView * kDegree / 2) * fitAspect / aspect);
    // Short of a half turn, where the projection would fold over.
    return std::min(2 * half / kDegree, 170.0f);
}

Camera* Camera::main(World& world) {
    for (Camera* c : liveCameras()) {
        if (&c->world() == &world && c->object().compareTag(kMainCameraTag))
            return c;
    }
    return nullptr;
}

void Camera::onEnable() {
    liveCameras().push_back(this);
}

void Camera::onDisable() {
    auto& cameras = liveCameras();
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

}  // namespace cb
