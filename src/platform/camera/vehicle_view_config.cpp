/*
 * Registers the view configuration's two object lists as scene data fields, with a check that
 * reports entries naming no object.
 */
#include "platform/camera/vehicle_view_config.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"

namespace cb {

namespace {

// Goes through both lists to the end and adds one problem per empty entry, with its index, so a
// single check shows them all.
void checkViewConfig(const VehicleViewConfig& c, std::vector<std::string>& problems) {
    for (size_t i = 0; i < c.viewPoints.size(); ++i) {
        if (!c.viewPoints[i])
            problems.push_back(cat("viewPoints[", i, "] names no object"));
    }
    for (size_t i = 0; i < c.bodyParts.size(); ++i) {
        if (!c.bodyParts[i])
            problems.push_back(cat("bodyParts[", i, "] names no object"));
    }
}

}  // namespace

VehicleViewConfig::~VehicleViewConfig() = default;

CB_REGISTER_COMPONENT(VehicleViewConfig, b) {
    // `reversed` is not registered here, so it is set from code.
    b.field("viewPoints", &VehicleViewConfig::viewPoints);
    b.field("bodyParts", &VehicleViewConfig::bodyParts);
    b.check(&checkViewConfig);
}

}  // namespace cb
