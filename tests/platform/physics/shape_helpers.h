// Short ways to write the shapes of the physics tests.
#pragma once

#include "platform/physics/shapes.h"

namespace cb::test {

inline Obb box(Vec3 center, Vec3 half, Vec3 eulerDeg = {}) {
    return {center, Quat::euler(eulerDeg), half};
}
inline Sphere ball(Vec3 center, float radius) {
    return {center, radius};
}

}  // namespace cb::test
