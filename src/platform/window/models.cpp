#include "platform/window/models.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "platform/core/scene_object.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/window/mesh_builder.h"
#include "platform/window/texture_cache.h"

namespace cb::window {
namespace {

constexpr Color rgb(uint32_t hex) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f,
            1};
}

constexpr Color kGlass = rgb(0x344C63);
constexpr Color kRoof = rgb(0xE4E6E8);
constexpr Color kTyre = rgb(0x1A1A1C);
constexpr Color kHub = rgb(0xA8ADB3);
constexpr Color kMetal = rgb(0x8A9099);
constexpr Color kDark = rgb(0x2B2D31);
constexpr Color kWhite = rgb(0xF2F2EE);
constexpr Color kSign = rgb(0xFFA51E);
constexpr Color kRed = rgb(0xC81E1E);
constexpr Color kLamp = rgb(0xFFF6D0);
constexpr float kSill = 1.0f;  // the windscreen's foot over the body's floor

// The trailing number of a name ("BusTexture3" is 3); -1 without one.
int trailingNumber(std::string_view s) {
    size_t i = s.size();
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
        --i;
    if (i == s.size() || s.size() - i > 4)
        return -1;
    int n = 0;
    for (size_t k = i; k < s.size(); ++k)
        n = n * 10 + (s[k] - '0');
    return n;
}

bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// ---- buses ---------------------------------------------------------------------------

struct BusLook {
    float height;     // of the body, times the box's
    bool twoDecks;
    float windowLow;  // window band, above the floor of the box
    float windowTop;  // below the roof
    Color stripe;     // a band along the skirt, unpainted
    bool roofPods;    // air conditioning or batteries
    int axlesRear;    // 1 or 2
};

BusLook busLook(int variant) {
    switch (variant) {
        case 1:  // double-decker
            return {1.45f, true, 1.25f, 0.3f, rgb(0xF0E6C8), false, 1};
        case 2:  // airport express
            return {1.0f, false, 1.3f, 0.4f, rgb(0xE8ECEF), true, 1};
        case 3:  // electric
            return {1.0f, false, 1.2f, 0.35f, rgb(0x3CC46A), true, 1};
        case 4:  // coach
            return {1.12f, false, 1.45f, 0.22f, rgb(0x30343A), false, 2};
        default:  // city bus
            return {1.0f, false, 1.15f, 0.4f, rgb(0x2B2D31), false, 1};
    }
}

void wheel(MeshBuilder& b, float x, float y, float z, float radius, float width) {
    b.anim(2, y, z, 1);
    const float out = x > 0 ? 1.0f : -1.0f;
    b.color(kTyre);
    b.cylinder({x - out * width / 2, y, z}, {x + out * width / 2, y, z}, radius, 14);
    b.color(kHub);
    b.cylinder({x + out * width / 2, y, z}, {x + out * (width / 2 + 0.02f), y, z}, radius * 0.55f,
               10);
    // A bar across the hub shows the wheel turning.
    b.color(kDark);
    b.box({x + out * (width / 2 + 0.03f), y, z}, {0.02f, radius * 1.0f, radius * 0.18f});
    b.none();
}

// Glass panes along one side at x, from z0 to z1, between heights y0 and y1, cut into
// windows of about `pane` with pillars between.
void windowRow(MeshBuilder& b, float x, float y0, float y1, float z0, float z1, float pane,
               float pillar) {
    const float span = z1 - z0;
    if (span <= pane * 0.5f)
        return;
    const int n = std::max(1, static_cast<int>(std::round(span / (pane + pillar))));
    const float step = span / static_cast<float>(n);
    b.color(kGlass);
    for (int i = 0; i < n; ++i) {
        const float a = z0 + step * static_cast<float>(i) + pillar / 2;
        const float c = a + step - pillar;
        b.quad({x, y0, a}, {x, y0, c}, {x, y1, c}, {x, y1, a});
    }
}

// Where a bus's windscreen ends at the top.
float screenTopOf(const BusLook& look, Vec3 size, float top) {
    return top - (look.twoDecks ? size.y * 0.7f : 0.6f);
}

// The windscreen's pane, just behind its frame (see cab()), in the body's paint: the
// renderer draws it tinted and see-through over the cab and the street behind it.
void windscreen(MeshBuilder& b, int variant, Vec3 size) {
    const BusLook look = busLook(variant);
    const float hx = size.x * 0.96f / 2, floor = -size.y / 2;
    const float top = floor + size.y * look.height, zmax = size.z / 2;
    const float sill = floor + kSill, screenTop = screenTopOf(look, size, top), z = zmax - 0.06f;
    b.color(Color::white(), 1);
    b.quad({-hx + 0.12f, sill, z}, {hx - 0.12f, sill, z}, {hx - 0.12f, screenTop, z},
           {-hx + 0.12f, screenTop, z});
}

// The driver's cab at the bus's front end, from `zmax - kCabDepth` to `zmax`: an open
// windscreen between `floor + kSill` and `screenTop`, framed by pillars, with the
// dashboard, instruments, steering wheel and seat inside. Outside it is the body's own
// shell (painted); inside, its walls, ceiling and floor are lined in the cab's colours,
// so that a view from the driver's seat (see kDriverEye) looks out through the glass.
void cab(MeshBuilder& b, float hx, float floor, float skirt, float top, float screenTop,
         float zmax) {
    const float zc = zmax - kCabDepth, w = 2 * hx;
    // The ceiling meets the windscreen's top: no gap between them to see out of.
    const float sill = floor + kSill, ceil = std::min(top - 0.08f, screenTop);
    const float dx = -hx + kDriverEye[0], dash = floor + 1.35f;
    // The shell: under the windscreen, over it, and the side walls between them.
    b.color(Color::white(), 1);
    b.box({0, (skirt + sill) / 2, (zc + zmax) / 2}, {w, sill - skirt, kCabDepth}, 0.22f);
    b.box({0, (ceil + top) / 2, (zc + zmax) / 2}, {w, top - ceil, kCabDepth},
          std::min(0.22f, (top - ceil) * 0.45f));
    // A side wall at x from y0 to y1, with an open window on the driver's side (-x).
    const float waist = floor + 1.6f, head = ceil - 0.1f, zw0 = zc + 0.3f;
    const auto wall = [&](float x, float y0, float y1, float zend) {
        const auto panel = [&](float ya, float yb, float za, float zb) {
            b.quad({x, ya, za}, {x, ya, zb}, {x, yb, zb}, {x, yb, za});
        };
        if (x > 0) {
            panel(y0, y1, zc, zend);
            return;
        }
        panel(y0, waist, zc, zend);
        panel(head, y1, zc, zend);
        panel(waist, head, zc, zw0);
    };
    wall(-hx, sill - 0.25f, ceil + 0.1f, zmax - 0.22f);
    wall(hx, sill - 0.25f, ceil + 0.1f, zmax - 0.22f);
    // The header over the windscreen, flat where the bevelled block above leans back.
    b.quad({-hx + 0.1f, ceil - 0.02f, zmax - 0.004f}, {hx - 0.1f, ceil - 0.02f, zmax - 0.004f},
           {hx - 0.1f, top - 0.2f, zmax - 0.004f}, {-hx + 0.1f, top - 0.2f, zmax - 0.004f});
    // Corner pillars and the windscreen's frame, dark.
    b.color(kDark);
    for (float s : {-1.0f, 1.0f})
        b.box({s * (hx - 0.1f), (sill + ceil) / 2, zmax - 0.1f}, {0.2f, ceil - sill + 0.1f, 0.2f}, 0.06f);
    for (float s : {-1.0f, 1.0f})
        b.box({s * (hx - 0.22f), (sill + screenTop) / 2, zmax - 0.02f},
              {0.07f, screenTop - sill, 0.06f});
    // The open side window's sill and lintel, across the wall's thickness.
    b.quad({-hx, waist, zw0}, {-hx + 0.03f, waist, zw0}, {-hx + 0.03f, waist, zmax - 0.2f},
           {-hx, waist, zmax - 0.2f});
    b.quad({-hx, head, zw0}, {-hx + 0.03f, head, zw0}, {-hx + 0.03f, head, zmax - 0.2f},
           {-hx, head, zmax - 0.2f});
    b.box({0, screenTop, zmax - 0.02f}, {w - 0.5f, 0.08f, 0.06f});
    b.box({0, sill, zmax - 0.02f}, {w - 0.5f, 0.08f, 0.06f});
    // A tinted band along the windscreen's top.
    b.color(rgb(0x20303E));
    b.quad({-hx + 0.3f, screenTop - 0.15f, zmax - 0.03f}, {hx - 0.3f, screenTop - 0.15f, zmax - 0.03f},
           {hx - 0.3f, screenTop, zmax - 0.03f}, {-hx + 0.3f, screenTop, zmax - 0.03f});
    // The lining: walls, ceiling, floor and the partition behind the driver, dark, so
    // that from outside the open windscreen reads as tinted glass.
    const float in = hx - 0.03f;
    b.color(rgb(0x2C3036));
    wall(-in, sill, ceil, zmax - 0.2f);
    wall(in, sill, ceil, zmax - 0.2f);
    b.quad({-in, sill, zc + 0.02f}, {in, sill, zc + 0.02f}, {in, ceil, zc + 0.02f},
           {-in, ceil, zc + 0.02f});
    b.color(rgb(0x3E434A));
    b.quad({-in, ceil - 0.01f, zc}, {in, ceil - 0.01f, zc}, {in, ceil - 0.01f, zmax - 0.05f},
           {-in, ceil - 0.01f, zmax - 0.05f});
    b.color(rgb(0x2A2C30));
    b.quad({-in, sill + 0.01f, zc}, {in, sill + 0.01f, zc}, {in, sill + 0.01f, zmax - 0.05f},
           {-in, sill + 0.01f, zmax - 0.05f});
    // The dashboard across the front, and the instruments' hood before the driver.
    b.color(rgb(0x33363B));
    b.box({0, (sill + dash) / 2, zmax - 0.34f}, {w - 0.1f, dash - sill, 0.55f}, 0.04f);
    b.color(rgb(0x26282C));
    b.box({dx, dash + 0.07f, zmax - 0.62f}, {0.72f, 0.16f, 0.22f}, 0.03f);
    for (float gx : {-0.17f, 0.17f}) {
        b.color(kWhite);
        b.cylinder({dx + gx, dash + 0.07f, zmax - 0.73f}, {dx + gx, dash + 0.07f, zmax - 0.74f}, 0.075f,
                   14);
        b.color(kRed);
        b.box({dx + gx + 0.022f, dash + 0.09f, zmax - 0.745f}, {0.06f, 0.012f, 0.005f});
    }
    b.color(rgb(0x3CC46A));
    b.box({dx + 0.6f, dash + 0.02f, zmax - 0.5f}, {0.22f, 0.04f, 0.14f});
    // The steering wheel: a rim on spokes, leaning back towards the driver, on its column.
    const Vec3 hub{dx, floor + 1.55f, zmax - 0.78f};
    const float lean = kWheelLean;
    const Vec3 up{0, std::cos(lean), -std::sin(lean)}, across{1, 0, 0};
    const float rim = 0.22f;
    const auto onRim = [&](float a) { return hub + across * (rim * std::cos(a)) + up * (rim * std::sin(a)); };
    b.color(rgb(0x1C1D20));
    b.anim(4, hub.y, hub.z, hub.x);  // rim and spokes turn with the steering
    constexpr int kRim = 20;
    constexpr float kTurn = 2 * std::numbers::pi_v<float>;
    for (int i = 0; i < kRim; ++i)
        b.cylinder(onRim(kTurn * static_cast<float>(i) / kRim),
                   onRim(kTurn * static_cast<float>(i + 1) / kRim), 0.022f, 6);
    for (float a : {0.0f, 0.5f * kTurn, 0.75f * kTurn})
        b.cylinder(hub, onRim(a), 0.018f, 5);
    b.none();
    b.cylinder(hub, hub + Vec3{0, -0.3f, 0.28f}, 0.04f, 8);
    b.color(kMetal);
    b.cylinder(hub + Vec3{0, -std::sin(lean), -std::cos(lean)} * 0.03f, hub, 0.05f, 10);
    // The driver's seat, low enough to stay out of the eye's way.
    b.color(rgb(0x2E3A4C));
    b.box({dx, sill + 0.45f, zmax - 1.45f}, {0.5f, 0.12f, 0.5f}, 0.04f);
    b.box({dx, sill + 0.6f, zmax - 1.78f}, {0.5f, 0.55f, 0.1f}, 0.04f);
}

void bus(MeshBuilder& b, int variant, Vec3 size, ModelPart part) {
    const BusLook look = busLook(variant);
    const float w = size.x * 0.96f, hx = w / 2;
    const float floor = -size.y / 2;  // the box stands on the road
    const float top = floor + size.y * look.height;
    const float zmin = -size.z / 2, zmax = size.z / 2;
    const bool front = part != ModelPart::Rear, rear = part != ModelPart::Front;
    const float skirt = floor + 0.35f;
    // The body, bevelled; a half's open end runs on a little into the other half. The
    // front end is the driver's cab, open behind its windscreen (see cab()).
    const float z0 = rear ? zmin : zmin - 0.4f, z1 = front ? zmax : zmax + 0.4f;
    const float zc = front ? zmax - kCabDepth : z1;
    b.color(Color::white(), 1);
    b.box({0, (skirt + top) / 2, (z0 + zc) / 2}, {w, top - skirt, zc - z0}, 0.22f);
    // Skirt stripe and bumpers.
    b.color(look.stripe);
    for (float x : {-hx - 0.01f, hx + 0.01f})
        b.quad({x, skirt + 0.05f, z0 + 0.3f}, {x, skirt + 0.05f, z1 - 0.3f},
               {x, skirt + 0.35f, z1 - 0.3f}, {x, skirt + 0.35f, z0 + 0.3f});
    // Windows on both sides, one or two decks.
    const float winLow = floor + look.windowLow, winTop = top - look.windowTop;
    const float wz0 = z0 + (rear ? 1.2f : 0.3f), wz1 = z1 - (front ? 2.6f : 0.3f);
    for (float x : {-hx - 0.015f, hx + 0.015f}) {
        if (look.twoDecks) {
            const float mid = floor + size.y * 0.78f;
            windowRow(b, x, winLow, mid - 0.25f, wz0, wz1, 1.5f, 0.22f);
            windowRow(b, x, mid + 0.35f, winTop, z0 + (rear ? 0.8f : 0.3f), z1 - (front ? 0.6f : 0.3f),
                      1.5f, 0.22f);
        } else {
            windowRow(b, x, winLow, winTop, wz0, wz1, variant == 4 ? 2.2f : 1.6f, 0.2f);
        }
    }
    // Doors on the kerb side (+x): two leaves that slide apart.
    const auto door = [&](float zc) {
        const float leaf = 0.6f;
        for (int side = -1; side <= 1; side += 2) {
            b.anim(3, 0, 0, static_cast<float>(side));
            const float za = zc + (side < 0 ? -leaf : 0), zb = za + leaf;
            b.color(kGlass);
            b.quad({hx + 0.03f, skirt + 0.05f, za + 0.04f}, {hx + 0.03f, skirt + 0.05f, zb - 0.04f},
                   {hx + 0.03f, winTop - 0.05f, zb - 0.04f}, {hx + 0.03f, winTop - 0.05f, za + 0.04f});
            b.color(kMetal);
            b.quad({hx + 0.035f, (skirt + winTop) / 2 - 0.03f, za + 0.04f},
                   {hx + 0.035f, (skirt + winTop) / 2 - 0.03f, zb - 0.04f},
                   {hx + 0.035f, (skirt + winTop) / 2 + 0.03f, zb - 0.04f},
                   {hx + 0.035f, (skirt + winTop) / 2 + 0.03f, za + 0.04f});
        }
        b.none();
    };
    if (front) {
        door(zmax - 1.6f);
        if (variant != 4 && part == ModelPart::Front)
            door(-4.5f);
        else if (variant != 4 && size.z > 9)
            door(0);
        // The cab behind the windscreen, then the destination sign, lights and bumper.
        const float zf = zmax + 0.015f;
        cab(b, hx, floor, skirt, top, screenTopOf(look, size, top), zmax);
        b.color(kGlass);
        if (look.twoDecks)
            b.quad({-hx + 0.2f, top - size.y * 0.55f, zf}, {hx - 0.2f, top - size.y * 0.55f, zf},
                   {hx - 0.2f, top - 0.3f, zf}, {-hx + 0.2f, top - 0.3f, zf});
        b.color(kSign);
        const float signY = look.twoDecks ? top - size.y * 0.62f : top - 0.35f;
        b.box({0, signY, zmax}, {w * 0.7f, 0.32f, 0.06f});
        b.color(kLamp);
        for (float x : {-hx + 0.35f, hx - 0.35f})
            b.box({x, floor + 0.65f, zmax}, {0.4f, 0.2f, 0.06f});
        b.color(kDark);
        b.box({0, skirt + 0.05f, zmax}, {w, 0.25f, 0.12f}, 0.05f);
    }
    if (rear) {
        const float zr = zmin - 0.015f;
        b.color(kGlass);
        b.quad({-hx + 0.35f, winLow + 0.35f, zr}, {hx - 0.35f, winLow + 0.35f, zr},
               {hx - 0.35f, winTop - 0.35f, zr}, {-hx + 0.35f, winTop - 0.35f, zr});
        b.color(kRed);
        for (float x : {-hx + 0.3f, hx - 0.3f})
            b.box({x, floor + 0.8f, zmin}, {0.3f, 0.35f, 0.06f});
        b.color(kDark);
        b.box({0, skirt + 0.05f, zmin}, {w, 0.25f, 0.12f}, 0.05f);
    }
    // A pale roof cap, and a hatch or two on it.
    b.color(variant == 1 ? rgb(0xF0E6C8) : kRoof);
    b.box({0, top + 0.02f, (z0 + z1) / 2}, {w * 0.42f, 0.06f, z1 - z0 - 1.2f});
    b.color(rgb(0xB8BCC0));
    for (float z = z0 + 2.5f; z < z1 - 2; z += 6)
        b.box({0, top + 0.09f, z}, {1.0f, 0.1f, 1.0f}, 0.03f);
    // Dark bands over the wheels, and a thin bright line under the windows.
    b.color(look.stripe);
    for (float x : {-hx - 0.012f, hx + 0.012f})
        b.quad({x, winLow - 0.18f, z0 + 0.3f}, {x, winLow - 0.18f, z1 - 0.3f},
               {x, winLow - 0.08f, z1 - 0.3f}, {x, winLow - 0.08f, z0 + 0.3f});
    if (rear) {
        // The engine's grille, the route number over the rear window, a number plate.
        b.color(kDark);
        for (int i = 0; i < 4; ++i)
            b.box({0, floor + 0.75f + 0.16f * static_cast<float>(i), zmin}, {w * 0.55f, 0.07f, 0.05f});
        b.color(kSign);
        b.box({0, top - 0.28f, zmin}, {0.9f, 0.3f, 0.06f});
        b.color(kWhite);
        b.box({0, skirt + 0.35f, zmin - 0.04f}, {0.6f, 0.2f, 0.04f});
    }
    // Roof: air conditioning on the express, batteries on the electric bus.
    if (look.roofPods) {
        b.color(variant == 3 ? rgb(0x9AA3AD) : rgb(0xD8DCE0));
        const float len = std::min(4.0f, (z1 - z0) * 0.35f);
        b.box({0, top + 0.18f, (z0 + z1) / 2}, {w * 0.7f, 0.36f, len}, 0.1f);
        if (variant == 3)
            b.box({0, top + 0.15f, (z0 + z1) / 2 + len}, {w * 0.6f, 0.3f, len * 0.6f}, 0.08f);
    }
    // Wheels.
    const float r = 0.5f, y = floor + r;
    std::vector<float> axles;
    if (front)
        axles.push_back(zmax - 2.4f);
    if (part == ModelPart::Front)
        axles.push_back(zmin + 2.5f);
    if (rear) {
        axles.push_back(zmin + 2.6f);
        if (look.axlesRear > 1)
            axles.push_back(zmin + 4.0f);
    }
    for (float z : axles) {
        for (float x : {-hx + 0.15f, hx - 0.15f})
            wheel(b, x, y, z, r, 0.36f);
    }
}

// ---- people ----------------------------------------------------------------------------

const Color kCoats[] = {rgb(0xD96C4E), rgb(0x3E6FB0), rgb(0x4E9A5A), rgb(0xE0B33A),
                        rgb(0x8E4FA8), rgb(0xC9C2B4), rgb(0x2F3B4C), rgb(0xB83A5E)};
const Color kTrousers[] = {rgb(0x2B3A55), rgb(0x3A3A3A), rgb(0x6B5A44), rgb(0x1F2630),
                           rgb(0x5C6B7A)};
const Color kSkins[] = {rgb(0xF1C7A5), rgb(0xD9A07A), rgb(0xA8704C), rgb(0x7A4E32)};
const Color kHair[] = {rgb(0x2A1E16), rgb(0x6B4A2B), rgb(0xC9A05A), rgb(0x1A1A1A)};

// Someone standing with feet at the origin, facing +z; `scale` 1 is 1.8 tall.
void person(MeshBuilder& b, uint32_t look, float scale, bool grey, bool seated) {
    const float s = scale;
    const Color coat = kCoats[look % 8], legs = kTrousers[(look / 8) % 5];
    const Color skin = kSkins[(look / 40) % 4];
    const Color hair = grey ? rgb(0xD0D0D0) : kHair[(look / 160) % 4];
    const float hip = 0.85f * s, shoulder = 1.42f * s;
    for (int side = -1; side <= 1; side += 2) {
        const float x = 0.11f * s * static_cast<float>(side);
        if (!seated) {
            b.anim(1, hip, 0, static_cast<float>(side));
            b.color(legs);
            b.box({x, hip / 2 + 0.04f * s, 0}, {0.16f * s, hip - 0.08f * s, 0.2f * s});
            b.color(kDark);
            b.box({x, 0.04f * s, 0.04f * s}, {0.17f * s, 0.08f * s, 0.3f * s});
        } else {
            b.color(legs);
            b.box({x, hip, 0.22f * s}, {0.16f * s, 0.16f * s, 0.5f * s});
            b.box({x, hip - 0.3f * s, 0.45f * s}, {0.15f * s, 0.55f * s, 0.15f * s});
        }
        b.anim(1, shoulder, 0, static_cast<float>(-side));
        b.color(coat);
        const float ax = 0.27f * s * static_cast<float>(side);
        b.box({ax, shoulder - 0.26f * s, 0}, {0.12f * s, 0.52f * s, 0.14f * s}, 0.03f * s);
        b.color(skin);
        b.box({ax, shoulder - 0.56f * s, 0}, {0.1f * s, 0.1f * s, 0.1f * s});
        b.none();
    }
    b.color(coat);
    b.box({0, (hip + shoulder + 0.04f * s) / 2, 0}, {0.44f * s, shoulder - hip + 0.1f * s, 0.26f * s},
          0.06f * s);
    b.color(skin);
    b.cylinder({0, shoulder, 0}, {0, shoulder + 0.08f * s, 0}, 0.06f * s, 8);
    const float head = shoulder + 0.2f * s, r = 0.13f * s;
    b.lathe({{0, head - r}, {r * 0.7f, head - r * 0.8f}, {r, head - r * 0.1f}, {r * 0.95f, head + r * 0.4f},
             {r * 0.6f, head + r * 0.85f}, {0, head + r}},
            Vec3::zero(), 10);
    b.color(hair);
    b.lathe({{r * 1.02f, head + r * 0.25f}, {r * 0.98f, head + r * 0.55f}, {r * 0.65f, head + r * 0.92f},
             {0, head + r * 1.06f}},
            {0, 0, -0.01f * s}, 10);
}

// ---- bicycles --------------------------------------------------------------------------

void bicycle(MeshBuilder& b, int variant, Vec3 size) {
    const float floor = -size.y / 2;
    const float r = variant == 2 ? 0.42f : 0.4f, tyre = variant == 2 ? 0.09f : 0.05f;
    const float zr = -0.62f, zf = 0.62f, y = floor + r;
    for (float z : {zr, zf}) {
        b.anim(2, y, z, 1);
        b.color(kTyre);
        b.lathe({{r - tyre, y - tyre}, {r, y}, {r - tyre, y + tyre}}, Vec3::zero(), 3);
        // The wheel's ring, in its own plane: a thin cylinder across the frame.
        b.cylinder({-tyre / 2, y, z}, {tyre / 2, y, z}, r, 18);
        b.color(kHub);
        b.cylinder({-tyre / 2 - 0.01f, y, z}, {tyre / 2 + 0.01f, y, z}, r * 0.82f, 18);
        b.color(kDark);
        b.box({0, y, z}, {tyre + 0.03f, r * 1.6f, 0.03f});
        b.box({0, y, z}, {tyre + 0.03f, 0.03f, r * 1.6f});
        b.none();
    }
    // The frame takes the material's colour.
    b.color(Color::white(), 1);
    const Vec3 rearHub{0, y, zr}, frontHub{0, y, zf}, bracket{0, floor + 0.32f, -0.05f};
    const Vec3 seat{0, floor + 0.98f, -0.25f}, head{0, floor + 1.0f, 0.45f};
    const float t = 0.035f;
    b.cylinder(rearHub, bracket, t, 6);
    b.cylinder(rearHub, seat, t, 6);
    b.cylinder(bracket, seat, t, 6);
    b.cylinder(bracket, head, t, 6);
    b.cylinder(seat, head, t, 6);
    b.cylinder(head, frontHub, t, 6);
    b.color(kDark);
    b.box(seat + Vec3{0, 0.08f, -0.02f}, {0.14f, 0.05f, 0.26f}, 0.02f);
    const float barY = variant == 1 ? head.y + 0.05f : head.y + 0.18f;
    b.cylinder(head, {0, barY, head.z - 0.05f}, t, 6);
    b.cylinder({-0.28f, barY, head.z - 0.05f}, {0.28f, barY, head.z - 0.05f}, 0.025f, 6);
    if (variant == 0) {  // a basket on the city bike
        b.color(rgb(0x8A6A3A));
        b.box({0, head.y, zf + 0.05f}, {0.32f, 0.22f, 0.26f}, 0.03f);
    }
    if (variant == 3) {  // a rack and child seat on the family bike
        b.color(kMetal);
        b.box({0, floor + 0.9f, zr + 0.1f}, {0.24f, 0.04f, 0.4f});
    }
    // The rider, seated, leaning to the bars.
    MeshBuilder& m = b;
    const uint32_t look = 17u * static_cast<uint32_t>(variant) + 5u;
    const Color coat = kCoats[(look + 3) % 8], legs = kTrousers[look % 5];
    m.color(legs);
    m.cylinder(seat + Vec3{0.12f, 0.05f, 0}, bracket + Vec3{0.12f, 0.05f, 0.12f}, 0.07f, 6);
    m.cylinder(seat + Vec3{-0.12f, 0.05f, 0}, bracket + Vec3{-0.12f, 0.1f, -0.1f}, 0.07f, 6);
    const float lean = variant == 1 ? 0.35f : 0.15f;
    const Vec3 neck = seat + Vec3{0, 0.62f - lean * 0.3f, lean};
    m.color(coat);
    m.cylinder(seat + Vec3{0, 0.1f, 0}, neck, 0.16f, 8);
    for (float x : {-0.2f, 0.2f})
        m.cylinder(neck + Vec3{x, -0.05f, 0}, Vec3{x * 1.2f, barY, head.z - 0.08f}, 0.05f, 6);
    m.color(kSkins[variant % 4]);
    m.lathe({{0, 0}, {0.1f, 0.03f}, {0.12f, 0.13f}, {0.09f, 0.22f}, {0, 0.25f}},
            neck + Vec3{0, 0.04f, 0.03f}, 10);
    m.color(variant == 1 ? rgb(0xE23B3B) : kHair[variant % 4]);
    m.lathe({{0.125f, 0.12f}, {0.1f, 0.24f}, {0, 0.28f}}, neck + Vec3{0, 0.04f, 0.03f}, 10);
}

// ---- stops -----------------------------------------------------------------------------

void shelter(MeshBuilder& b, Vec3 size) {
    const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
    const float ground = -hy;
    // Posts, the roof (the shelter's own colour) and the back and side glass.
    b.color(kMetal);
    for (float x : {-hx + 0.1f, hx - 0.1f}) {
        for (float z : {-hz + 0.1f, hz - 0.1f})
            b.cylinder({x, ground, z}, {x, hy - 0.1f, z}, 0.06f, 6);
    }
    b.color(Color::white(), 1);
    b.box({0, hy - 0.05f, 0}, {size.x + 0.5f, 0.16f, size.z + 0.4f}, 0.05f);
    b.color(rgb(0x9CC7DA));
    b.box({hx - 0.1f, ground + 0.3f + (size.y - 0.6f) / 2, 0}, {0.04f, size.y - 0.6f, size.z - 0.3f});
    for (float z : {-hz + 0.1f, hz - 0.1f})
        b.box({0.15f, ground + 0.3f + (size.y - 0.6f) / 2, z}, {size.x * 0.7f, size.y - 0.6f, 0.04f});
    // An advert panel on the back wall.
    b.color(rgb(0xF4E1A0));
    b.box({hx - 0.14f, ground + 1.4f, -hz * 0.45f}, {0.03f, 1.6f, 1.1f});
    // Bench inside.
    b.color(rgb(0x8A5A34));
    b.box({hx - 0.55f, ground + 0.48f, 0}, {0.5f, 0.07f, size.z * 0.6f}, 0.02f);
    b.box({hx - 0.32f, ground + 0.78f, 0}, {0.06f, 0.45f, size.z * 0.6f}, 0.02f);
    b.color(kDark);
    for (float z : {-size.z * 0.25f, size.z * 0.25f})
        b.box({hx - 0.55f, ground + 0.23f, z}, {0.4f, 0.46f, 0.06f});
    // The stop's sign on a pole by the kerb: a round plate with a white disc.
    const float px = -hx - 0.6f, pz = -hz - 0.6f;
    b.color(kMetal);
    // The pole runs on above the plate to carry the stop's name board (its own object).
    b.cylinder({px, ground, pz}, {px, ground + 3.1f, pz}, 0.05f, 6);
    b.color(rgb(0x1F5FB0));
    b.cylinder({px - 0.04f, ground + 2.5f, pz}, {px + 0.04f, ground + 2.5f, pz}, 0.38f, 16);
    b.color(kWhite);
    b.cylinder({px - 0.05f, ground + 2.5f, pz}, {px + 0.05f, ground + 2.5f, pz}, 0.24f, 16);
    b.color(rgb(0x1F5FB0));
    b.box({px, ground + 2.5f, pz}, {0.12f, 0.1f, 0.3f});
    // A timetable board below.
    b.color(kWhite);
    b.box({px, ground + 1.7f, pz}, {0.06f, 0.6f, 0.4f});
}

// The bay: a filled box of paint with a bright border and "bus" chevrons; the alert zone
// `ahead` further along -z is outlined in dashes.
void parking(MeshBuilder& b, Vec3 size, float alertAt) {
    const float hx = size.x / 2, hz = size.z / 2, lift = 0.16f;
    b.color(Color::white(), 1);
    b.quad({-hx, lift, -hz}, {hx, lift, -hz}, {hx, lift, hz}, {-hx, lift, hz});
    const float border = 0.3f, up = lift + 0.01f;
    b.color(rgb(0xFFF0A0));
    b.quad({-hx, up, -hz}, {-hx + border, up, -hz}, {-hx + border, up, hz}, {-hx, up, hz});
    b.quad({hx - border, up, -hz}, {hx, up, -hz}, {hx, up, hz}, {hx - border, up, hz});
    b.quad({-hx, up, -hz}, {hx, up, -hz}, {hx, up, -hz + border}, {-hx, up, -hz + border});
    b.quad({-hx, up, hz - border}, {hx, up, hz - border}, {hx, up, hz}, {-hx, up, hz});
    // Chevrons pointing the way in.
    for (float z = -hz + 2; z < hz - 1.5f; z += 3) {
        b.quad({-hx + 0.6f, up, z}, {-hx + 0.6f, up, z + 0.5f}, {0, up, z + 1.5f}, {0, up, z + 1.0f});
        b.quad({hx - 0.6f, up, z}, {hx - 0.6f, up, z + 0.5f}, {0, up, z + 1.5f}, {0, up, z + 1.0f});
    }
    if (alertAt != 0) {
        const float ax = 3.0f, az = 6.0f, w = 0.22f;
        b.color(rgb(0xF0F0F0));
        std::vector<Vec3> left = {{-ax, 0, alertAt - az}, {-ax, 0, alertAt + az}};
        std::vector<Vec3> right = {{ax, 0, alertAt - az}, {ax, 0, alertAt + az}};
        b.strip(left, w, lift, 0, 1.0f, 2.0f);
        b.strip(right, w, lift, 0, 1.0f, 2.0f);
        b.color(kRed);
        b.quad({-ax, up, alertAt + az - w}, {ax, up, alertAt + az - w}, {ax, up, alertAt + az},
               {-ax, up, alertAt + az});
    }
}

// ---- buildings -------------------------------------------------------------------------

void facadeWindows(MeshBuilder& b, Vec3 size, int district, uint32_t look) {
    const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
    const float storey = 3.2f;
    const int floors = std::max(1, static_cast<int>(size.y / storey));
    const Color glass = district == 3 ? rgb(0x5D8FB8) : rgb(0x2C3E55);
    // Each of the four faces: u runs along it, the face lies at `depth` along its normal.
    struct Face {
        Vec3 origin, along, normal;
        float width;
    };
    const Face faces[4] = {{{-hx, 0, -hz - 0.02f}, {1, 0, 0}, {0, 0, -1}, size.x},
                           {{hx, 0, hz + 0.02f}, {-1, 0, 0}, {0, 0, 1}, size.x},
                           {{-hx - 0.02f, 0, hz}, {0, 0, -1}, {-1, 0, 0}, size.z},
                           {{hx + 0.02f, 0, -hz}, {0, 0, 1}, {1, 0, 0}, size.z}};
    for (const Face& f : faces) {
        const Vec3 up = Vec3::up();
        const auto at = [&](float u, float v) { return f.origin + f.along * u + up * (v - hy); };
        if (district == 3) {
            // Ribbon windows: one band a floor.
            b.color(glass);
            for (int k = 1; k < floors; ++k) {
                const float v0 = static_cast<float>(k) * storey + 0.7f, v1 = v0 + 1.9f;
                if (v1 > size.y - 0.4f)
                    break;
                b.quad(at(0.3f, v0), at(f.width - 0.3f, v0), at(f.width - 0.3f, v1), at(0.3f, v1));
            }
        } else {
            const float pane = district == 2 ? 1.6f : 1.1f;
            const int across = std::max(1, static_cast<int>(f.width / 2.8f));
            const float step = f.width / static_cast<float>(across);
            for (int k = 1; k < floors; ++k) {
                const float v0 = static_cast<float>(k) * storey + 0.8f, v1 = v0 + 1.6f;
                if (v1 > size.y - 0.5f)
                    break;
                for (int i = 0; i < across; ++i) {
                    const float u = step * (static_cast<float>(i) + 0.5f);
                    // Some windows are lit.
                    const bool lit = ((look >> ((i + k * 3) % 24)) & 7) == 0;
                    b.color(lit ? rgb(0xE8D9A0) : glass);
                    b.quad(at(u - pane / 2, v0), at(u + pane / 2, v0), at(u + pane / 2, v1),
                           at(u - pane / 2, v1));
                }
                if (district == 2 && k % 2 == 0) {  // balconies
                    b.color(rgb(0xE6E1D6));
                    const Vec3 c = at(f.width / 2, v0 - 0.1f) + f.normal * 0.4f;
                    const Vec3 s = f.along.x != 0 ? Vec3{f.width * 0.7f, 0.12f, 0.8f}
                                                  : Vec3{0.8f, 0.12f, f.width * 0.7f};
                    b.box(c, s);
                }
            }
        }
        // Ground floor: a door in the middle and shop windows beside it.
        const float mid = f.width / 2;
        b.color(rgb(0x4A3426));
        b.quad(at(mid - 0.7f, 0.0f), at(mid + 0.7f, 0.0f), at(mid + 0.7f, 2.4f), at(mid - 0.7f, 2.4f));
        b.color(district == 1 ? rgb(0x2C3E55) : rgb(0x8FB8D0));
        b.quad(at(0.8f, 0.6f), at(mid - 1.3f, 0.6f), at(mid - 1.3f, 2.5f), at(0.8f, 2.5f));
        b.quad(at(mid + 1.3f, 0.6f), at(f.width - 0.8f, 0.6f), at(f.width - 0.8f, 2.5f),
               at(mid + 1.3f, 2.5f));
        // An awning over the door.
        b.color(district == 2 ? rgb(0xB8463A) : rgb(0x3D6B4A));
        const Vec3 c = at(mid, 2.7f) + f.normal * 0.5f;
        b.box(c, f.along.x != 0 ? Vec3{2.2f, 0.1f, 1.0f} : Vec3{1.0f, 0.1f, 2.2f});
    }
}

void building(MeshBuilder& b, int district, Vec3 size, uint32_t look, bool plainer) {
    const float hy = size.y / 2;
    b.color(Color::white(), 1);
    if (plainer) {
        // From afar: the block, its roof line and a few bands of windows.
        b.box(Vec3::zero(), size);
        b.color(district == 3 ? rgb(0x5D8FB8) : rgb(0x3A4A5E));
        for (float y = -hy + 4.0f; y < hy - 1.5f; y += 6.4f)
            b.box({0, y, 0}, {size.x + 0.04f, 1.4f, size.z + 0.04f});
        if (district == 1 && size.y < 16) {
            b.color(rgb(0x8E3B2E));
            b.extrude({{-size.x / 2, 0}, {size.x / 2, 0}, {0, std::min(size.x, size.z) * 0.35f}},
                      -size.z / 2, size.z / 2, 0, {0, hy, 0});
        }
        return;
    }
    b.box(Vec3::zero(), size, district == 3 ? 0.0f : 0.12f);
    // A plinth and a cornice, unpainted.
    b.color(district == 1 ? rgb(0x6E6258) : rgb(0x9A9CA0));
    b.box({0, -hy + 0.3f, 0}, {size.x + 0.12f, 0.6f, size.z + 0.12f});
    if (!plainer)
        facadeWindows(b, size, district, look);
    if (district == 1 && size.y < 16) {
        // A pitched roof.
        b.color(rgb(0x8E3B2E));
        const float rh = std::min(size.x, size.z) * 0.35f;
        b.extrude({{-size.x / 2 - 0.3f, 0}, {size.x / 2 + 0.3f, 0}, {0, rh}}, -size.z / 2 - 0.3f,
                  size.z / 2 + 0.3f, 0, {0, hy, 0});
        b.color(rgb(0x6E5A50));
        b.box({size.x * 0.25f, hy + rh * 0.6f, size.z * 0.2f}, {0.7f, rh, 0.7f});
    } else {
        b.color(district == 3 ? rgb(0xD0D4D8) : rgb(0x7C7468));
        b.box({0, hy + 0.3f, 0}, {size.x + 0.2f, 0.6f, size.z + 0.2f});
        b.color(rgb(0x5A5E64));
        b.box({0, hy + 0.3f, 0}, {size.x - 0.8f, 0.62f, size.z - 0.8f});
        b.color(rgb(0xA0A4A8));
        b.box({size.x * 0.2f, hy + 1.2f, -size.z * 0.15f}, {3.0f, 1.8f, 2.4f}, 0.1f);
        if (district == 3) {
            b.color(rgb(0x4E8A5A));
            b.box({-size.x * 0.2f, hy + 0.7f, size.z * 0.2f}, {3.5f, 0.3f, 3.5f});
        }
    }
}

// ---- cars and boats --------------------------------------------------------------------

void car(MeshBuilder& b, Vec3 size) {
    const float floor = -size.y / 2, hx = size.x / 2, hz = size.z / 2;
    b.color(Color::white(), 1);
    b.box({0, floor + 0.6f, 0}, {size.x, 0.55f, size.z}, 0.15f);
    b.box({0, floor + 1.1f, -0.1f}, {size.x * 0.86f, 0.5f, size.z * 0.5f}, 0.12f);
    b.color(kGlass);
    for (float x : {-size.x * 0.43f - 0.01f, size.x * 0.43f + 0.01f})
        b.quad({x, floor + 0.95f, -hz * 0.45f}, {x, floor + 0.95f, hz * 0.35f},
               {x, floor + 1.28f, hz * 0.3f}, {x, floor + 1.28f, -hz * 0.4f});
    for (float z : {-0.1f - size.z * 0.25f - 0.01f, -0.1f + size.z * 0.25f + 0.01f})
        b.quad({-hx * 0.75f, floor + 0.92f, z}, {hx * 0.75f, floor + 0.92f, z},
               {hx * 0.75f, floor + 1.3f, z}, {-hx * 0.75f, floor + 1.3f, z});
    b.color(kLamp);
    for (float x : {-hx + 0.3f, hx - 0.3f})
        b.box({x, floor + 0.65f, hz}, {0.3f, 0.14f, 0.04f});
    b.color(kRed);
    for (float x : {-hx + 0.3f, hx - 0.3f})
        b.box({x, floor + 0.65f, -hz}, {0.3f, 0.14f, 0.04f});
    for (float z : {-hz + 0.8f, hz - 0.8f}) {
        for (float x : {-hx + 0.1f, hx - 0.1f})
            wheel(b, x, floor + 0.33f, z, 0.33f, 0.24f);
    }
}

void boat(MeshBuilder& b, Vec3 size) {
    const float floor = -size.y / 2, hx = size.x / 2, hz = size.z / 2;
    b.color(Color::white(), 1);
    b.extrude({{-hx, -hz}, {hx, -hz}, {hx, hz * 0.4f}, {0, hz}, {-hx, hz * 0.4f}}, floor,
              floor + size.y * 0.5f, 2);
    b.color(kWhite);
    b.box({0, floor + size.y * 0.75f, -hz * 0.2f}, {size.x * 0.7f, size.y * 0.5f, size.z * 0.45f},
          0.1f);
    b.color(kGlass);
    for (float x : {-size.x * 0.35f - 0.01f, size.x * 0.35f + 0.01f})
        b.quad({x, floor + size.y * 0.65f, -hz * 0.6f}, {x, floor + size.y * 0.65f, hz * 0.2f},
               {x, floor + size.y * 0.88f, hz * 0.2f}, {x, floor + size.y * 0.88f, -hz * 0.6f});
    b.color(kRed);
    b.box({0, floor + size.y * 0.5f + 0.05f, 0}, {size.x + 0.04f, 0.12f, size.z * 0.8f});
    b.color(kDark);
    b.cylinder({0, floor + size.y, -hz * 0.35f}, {0, floor + size.y * 1.4f, -hz * 0.35f}, 0.25f, 8);
}

// A board of `size` (wide along x, thin along z) in a dark frame. Both faces show the
// texture the right way round to whoever looks at them: u runs from the viewer's left.
void sign(MeshBuilder& b, Vec3 size) {
    const float hx = size.x / 2, hy = size.y / 2, hz = size.z / 2;
    b.color(kDark);
    b.box(Vec3::zero(), {size.x + 0.06f, size.y + 0.06f, size.z}, 0.02f);
    b.color(Color::white(), 1);
    const float f = hz + 0.004f;
    // Seen from +z, the viewer's left is +x; from -z, it is -x.
    b.quad({hx, -hy, f}, {-hx, -hy, f}, {-hx, hy, f}, {hx, hy, f});
    b.quad({-hx, -hy, -f}, {hx, -hy, -f}, {hx, hy, -f}, {-hx, hy, -f});
}

Vec3 sizeOf(const ModelKey& k) {
    return {static_cast<float>(k.size[0]) / 100, static_cast<float>(k.size[1]) / 100,
            static_cast<float>(k.size[2]) / 100};
}

// The district an object lies in, from an ancestor named "Env<n>"; 1 when none is.
int districtOf(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        const std::string_view n = p->name();
        if (startsWith(n, "Env")) {
            const int d = trailingNumber(n);
            if (d >= 1 && d <= 3)
                return d;
        }
    }
    return 1;
}

}  // namespace

std::string modelName(const ModelKey& key) {
    static const char* const kinds[] = {"plain",    "bus", "bicycle", "person", "shelter", "parking",
                                        "building", "car", "boat",    "sign"};
    const auto k = static_cast<size_t>(key.kind);
    std::string n = k < std::size(kinds) ? kinds[k] : "plain";
    if (key.part == ModelPart::Front)
        n += " front";
    else if (key.part == ModelPart::Rear)
        n += " rear";
    return n;
}

uint32_t nameHash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

float SteerTrack::update(Vec3 position, Vec3 forward, Vec3 last, float wheelbase, float dt) {
    const float h = std::atan2(forward.x, forward.z);
    if (!seen || !std::isfinite(h)) {
        seen = std::isfinite(h);
        heading = seen ? h : 0;
        return angle;
    }
    constexpr float kPi = std::numbers::pi_v<float>;
    float turned = h - heading;
    if (turned > kPi)
        turned -= 2 * kPi;
    else if (turned < -kPi)
        turned += 2 * kPi;
    heading = h;
    // Signed: backing round a bend turns the heading the other way for the same lock.
    const Vec3 moved = position - last;
    const float along = moved.x * forward.x + moved.y * forward.y + moved.z * forward.z;
    if (std::fabs(along) < 1e-3f || !(wheelbase > 0) || !std::isfinite(along))
        return angle;
    const float want = std::clamp(std::atan(wheelbase * turned / along), -kFrontLock, kFrontLock);
    // Eased, so that the steps of a sampled route do not make the wheel shake.
    angle += (want - angle) * std::clamp(dt * 6, 0.0f, 1.0f);
    return angle;
}

size_t ModelKeyHash::operator()(const ModelKey& k) const {
    size_t h = static_cast<size_t>(k.kind) * 1000003u ^ static_cast<size_t>(k.variant) * 7919u ^
               static_cast<size_t>(k.part) * 131u ^ static_cast<size_t>(k.extra) * 31337u ^ static_cast<size_t>(k.plainer) * 17u ^ static_cast<size_t>(k.glass) * 257u;
    for (int32_t s : k.size)
        h = h * 1000033u ^ static_cast<size_t>(static_cast<uint32_t>(s));
    return h;
}

bool standsOnOrigin(ModelKind kind) {
    return kind == ModelKind::Person;
}

ModelKey pickModel(const Renderer& r) {
    ModelKey key;
    const Material* m = r.sharedMaterial().get();
    if (!m)
        return key;
    const SceneObject& o = r.object();
    const std::string_view mat = m->name();
    const std::string_view name = o.name();
    const std::string_view tex = m->mainTexture ? std::string_view(m->mainTexture->name()) : "";
    // Sizes stay well inside int32 in hundredths; a wild one falls back to the plain shape.
    for (int i = 0; i < 3; ++i) {
        const float v = i == 0 ? r.size.x : i == 1 ? r.size.y : r.size.z;
        if (!(std::fabs(v) < 1e5f))
            return key;
        key.size[i] = static_cast<int32_t>(std::lround(v * 100));
    }
    const auto numberOf = [](std::string_view s, int count) {
        const int n = trailingNumber(s);
        return static_cast<uint8_t>(n >= 0 && n < count ? n : 0);
    };
    if (r.mesh == MeshShape::Box && startsWith(mat, "BusBody")) {
        key.kind = ModelKind::Bus;
        key.variant = numberOf(startsWith(tex, "BusTexture") ? tex : mat, 5);
        key.part = name == "FrontHalf" ? ModelPart::Front
                   : name == "RearHalf" ? ModelPart::Rear
                                        : ModelPart::Whole;
        // A half turned about (a reverse leg) has the other end of the bus outward: the
        // half now leading shows the front, the one trailing the rear.
        const float yaw = o.transform().localEulerAngles().y;
        if (key.part != ModelPart::Whole && std::fabs(yaw - 180) < 45)
            key.part = key.part == ModelPart::Front ? ModelPart::Rear : ModelPart::Front;
    } else if (r.mesh == MeshShape::Box && startsWith(mat, "ShopBody")) {
        key.kind = ModelKind::Bus;
        key.variant = numberOf(mat, 5);
    } else if (r.mesh == MeshShape::Box && startsWith(mat, "BikeBody")) {
        key.kind = ModelKind::Bicycle;
        key.variant = numberOf(mat, 4);
    } else if (r.mesh == MeshShape::Cylinder && startsWith(mat, "Figure")) {
        key.kind = ModelKind::Person;
        key.variant = static_cast<uint8_t>(nameHash(name) % 251);
        key.extra = static_cast<int16_t>(name == "Child" ? 1 : name == "Granny" ? 2 : 0);
    } else if (r.mesh == MeshShape::Box && name == "Shelter") {
        key.kind = ModelKind::Shelter;
    } else if (r.mesh == MeshShape::Plane && o.tag() == "Parking") {
        key.kind = ModelKind::Parking;
        // The alert zone is the zone's sibling, ahead of it on the way in.
        if (const SceneObject* parent = o.parent()) {
            for (const auto& c : parent->children()) {
                if (c->tag() == "Alert") {
                    const float dz = c->transform().localPosition().z - o.transform().localPosition().z;
                    key.extra = static_cast<int16_t>(std::clamp(dz, -1000.0f, 1000.0f));
                }
            }
        }
    } else if (r.mesh == MeshShape::Box && startsWith(mat, "Building")) {
        key.kind = name == "Ferry" ? ModelKind::Boat : ModelKind::Building;
        if (key.kind == ModelKind::Building) {
            // Buildings share a mesh by district and number of floors; the drawn one is
            // stretched to its own height from there.
            key.variant = static_cast<uint8_t>(districtOf(o) * 8);
            const int floors = std::clamp(static_cast<int>(std::lround(r.size.y / 3.2f)), 1, 200);
            key.size[1] = floors * 320;
        }
    } else if (r.mesh == MeshShape::Box && mat == "Car") {
        key.kind = ModelKind::Car;
    } else if (r.mesh == MeshShape::Box && startsWith(mat, "StopName")) {
        key.kind = ModelKind::Sign;
        // The boards of a texture of several: the faces show one line of it.
        key.extra = static_cast<int16_t>(m->mainTexture ? signRows(*m->mainTexture) : 1);
    }
    return key;
}

bool hasGlass(const ModelKey& key) {
    return key.kind == ModelKind::Bus && key.part != ModelPart::Rear;
}

MeshData buildModel(const ModelKey& key) {
    MeshData out;
    MeshBuilder b(out);
    const Vec3 size = sizeOf(key);
    if (key.glass) {
        if (hasGlass(key))
            windscreen(b, key.variant, size);
        return out;
    }
    switch (key.kind) {
        case ModelKind::Plain:
            break;
        case ModelKind::Bus:
            bus(b, key.variant, size, key.part);
            break;
        case ModelKind::Bicycle:
            bicycle(b, key.variant, size);
            break;
        case ModelKind::Person:
            person(b, key.variant * 2654435761u, key.extra == 1 ? 0.68f * size.y / 1.8f : size.y / 1.8f,
                   key.extra == 2, false);
            break;
        case ModelKind::Shelter:
            shelter(b, size);
            break;
        case ModelKind::Parking:
            parking(b, size, key.extra);
            break;
        case ModelKind::Building:
            building(b, key.variant / 8, size,
                     nameHash(std::string_view(reinterpret_cast<const char*>(key.size), sizeof key.size)) ^
                         key.variant,
                     key.plainer != 0);
            break;
        case ModelKind::Car:
            car(b, size);
            break;
        case ModelKind::Boat:
            boat(b, size);
            break;
        case ModelKind::Sign:
            sign(b, size);
            // One line of a texture of `extra` boards; the material's offset picks it.
            for (MeshVertex& v : out.vertices) {
                if (v.paint > 0.5f)
                    v.uv[1] /= static_cast<float>(std::max<int16_t>(1, key.extra));
            }
            break;
    }
    return out;
}

}  // namespace cb::window
