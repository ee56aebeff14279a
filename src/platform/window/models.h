// The models the window draws in place of a renderer's plain shape: buses, bicycles with
// riders, people, stop shelters with bench and sign, parking bays with the alert zone
// marked ahead of them, buildings by district, cars and boats.
//
// A model is one mesh made once by MeshBuilder, in the renderer's local units and sized
// from its Renderer::size, so that every renderer of the same kind and size shares it and
// is drawn in one instanced call. Parts that keep their own colour (glass, tyres, skin)
// are unpainted; the body takes the material's colour and texture.
//
// Moving parts move in the vertex shader from two numbers per instance (see Motion):
// legs and arms swing with a walk phase, wheels spin with the distance travelled, doors
// slide open with the door animation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/math.h"
#include "platform/window/mesh.h"

namespace cb {
class Renderer;
}

namespace cb::window {

// A bus's driver's cab is this deep, at its front end; the driver's eye sits in it this
// far in from the bus's left side, up from its floor and back from its front (x, y, z).
// The vehicle's driver view point is placed there, to look out through the windscreen.
inline constexpr float kCabDepth = 2.5f;
inline constexpr float kDriverEye[3] = {0.8f, 2.0f, 1.3f};
// The cab's steering wheel leans back this far (radians from the vertical) and turns
// kSteeringRatio times the front wheels' angle, which stops at kFrontLock either way.
inline constexpr float kWheelLean = 0.5f;
inline constexpr float kSteeringRatio = 12.0f;
inline constexpr float kFrontLock = 0.6f;

// The front wheels' angle of a vehicle, worked out from how its heading turns with the
// way it goes (a vehicle on a route has no steering of its own): radians, + towards the
// model's +x. Kept from frame to frame; held while the vehicle stands.
struct SteerTrack {
    float heading = 0;  // about y, + from the model's +z towards its +x
    float angle = 0;
    bool seen = false;
    // After a frame of `dt` s in which the vehicle, its axles `wheelbase` apart, came to
    // `position` facing `forward`; returns the new angle.
    float update(Vec3 position, Vec3 forward, Vec3 last, float wheelbase, float dt);
};

// The angle the steering wheel is drawn turned by, + its top towards +x.
inline float steeringWheelAngle(float frontWheels) { return frontWheels * kSteeringRatio; }

enum class ModelKind : uint8_t {
    Plain,     // the renderer's own shape
    Bus,       // variant: 0 city, 1 double-decker, 2 airport express, 3 electric, 4 coach
    Bicycle,   // variant 0-3, with its rider
    Person,    // variant: clothes and build from the object's name
    Shelter,   // a stop's shelter with roof, bench and sign
    Parking,   // the bay painted on the road, `extra` = how far ahead the alert zone lies
    Building,  // variant: district 1-3 and the material's number
    Car,
    Boat,
    Sign,  // a name board: its faces show the material's texture, read the right way round;
           // `extra` = the boards in that texture (see signRows), of which they show one
};

// Which part of a model a renderer draws: a bus in two halves is drawn as its front
// (windscreen, front wheels, doors) and its rear (rear window, engine).
enum class ModelPart : uint8_t { Whole, Front, Rear };

struct ModelKey {
    ModelKind kind = ModelKind::Plain;
    uint8_t variant = 0;
    ModelPart part = ModelPart::Whole;
    int16_t extra = 0;
    uint8_t plainer = 0;          // 1: seen from afar, without the small parts
    uint8_t glass = 0;            // 1: only its see-through panes, drawn after the rest
    int32_t size[3] = {0, 0, 0};  // Renderer::size in hundredths
    friend bool operator==(const ModelKey&, const ModelKey&) = default;
};

struct ModelKeyHash {
    size_t operator()(const ModelKey& k) const;
};

// Whether the model's origin is its feet (people) rather than the centre of its box.
bool standsOnOrigin(ModelKind kind);

// The model a renderer is drawn as, from its material, its object's name, tag and place
// in the scene; Plain when none fits. The key's size may differ a little from the
// renderer's (buildings are made by whole floors): the model is then scaled to fit.
ModelKey pickModel(const Renderer& r);

// The mesh of a model; empty for Plain. With `glass` set, only the panes that are drawn
// see-through over the rest (a bus's windscreen); empty when the model has none.
MeshData buildModel(const ModelKey& key);

// Whether the model has see-through panes (see ModelKey::glass).
bool hasGlass(const ModelKey& key);

// The kind of a model and its part, as objects.json names them ("bus rear", "person").
std::string modelName(const ModelKey& key);

// A small stable number from a name, for varying look by object.
uint32_t nameHash(std::string_view s);

}  // namespace cb::window
