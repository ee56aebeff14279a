// Render data: colours, shared materials and per-renderer copies, the sky, the main camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "field_stub.h"
#include "platform/core/asset_registry.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/color.h"
#include "platform/render/material.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/render/sky_settings.h"
#include "platform/render/texture.h"

namespace cb::testing {
namespace {

using Json = nlohmann::json;

// Checks how render data is read from JSON and how renderers, cameras and sky settings behave once
// attached to objects. JSON values go through a FieldStub, which collects failures as text and
// finds asset names in its own map, so a test can compare both the value read and the exact
// complaint. Tests that need objects use this fixture, which gives each of them a new World with
// an active scene already set; the others run without a world.
struct RenderTest : ::testing::Test {
    World world;
    RenderTest() { world.setActiveScene(world.createScene("render", 1)); }
};

TEST(ColorCodec, ReadsArraysAndHexAndRefusesTheRest) {
    struct Case {
        Json j;
        Color expected;
        bool ok;
    };
    // Colours without an alpha get 1; in the eight-digit form the last pair is the alpha, so 80
    // hex gives 128 / 255, about 0.5. In refused rows the expected colour is only a filler, since
    // the loop compares those with black instead.
    const std::vector<Case> cases = {
        {{1, 0, 0}, {1, 0, 0, 1}, true},
        {{0, 0, 0, 0.5}, {0, 0, 0, 0.5f}, true},
        {"#FF0000", {1, 0, 0, 1}, true},
        {"#00ff0080", {0, 1, 0, 128 / 255.0f}, true},
        {"#GG0000", {}, false},
        {"FF0000", {}, false},
        {{1, 2}, {}, false},
        {{1, "x", 0}, {}, false},
        {true, {}, false},
    };
    for (const Case& c : cases) {
        FieldStub ctx;
        Color out = Color::black();
        FieldCodec<Color>::read(out, c.j, ctx);
        EXPECT_EQ(ctx.failures.empty(), c.ok) << c.j.dump();
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << c.j.dump();
        } else {
            EXPECT_EQ(out, Color::black()) << c.j.dump();  // untouched
        }
    }
}

TEST(RenderAssets, MaterialsAndTexturesAreDeclaredByKind) {
    FieldStub ctx;
    const AssetType* textureKind = AssetRegistry::global().find("Texture");
    const AssetType* materialKind = AssetRegistry::global().find("Material");
    ASSERT_TRUE(textureKind && materialKind);
    auto texture = textureKind->make("Bus2");
    textureKind->field("width")->read(*texture, 512, ctx);
    textureKind->field("file")->read(*texture, "textures/bus2.png", ctx);
    // Assets are looked up by name at once, not deferred, so the texture has to be in ctx.assets
    // before the material's mainTexture is read.
    ctx.assets["Bus2"] = texture;
    auto material = materialKind->make("Body");
    materialKind->field("mainTexture")->read(*material, "Bus2", ctx);
    materialKind->field("textureOffset")->read(*material, {0, 0.5}, ctx);
    EXPECT_EQ(ctx.failures, std::vector<std::string>{});
    auto& body = dynamic_cast<Material&>(*material);
    EXPECT_EQ(body.mainTexture, texture);
    EXPECT_EQ(body.mainTexture->width, 512);
    EXPECT_EQ(body.textureOffset, (Vec2{0, 0.5f}));
    EXPECT_EQ(body.kind(), "Material");
}

TEST_F(RenderTest, OwnMaterialIsACopyAndTheSharedOneIsShared) {
    auto body = std::make_shared<Material>("Body");
    auto first = std::make_shared<Texture>("Bus0");
    auto second = std::make_shared<Texture>("Bus1");
    body->mainTexture = first;
    auto& a = world.createObject("A").addComponent<Renderer>();
    auto& b = world.createObject("B").addComponent<Renderer>();
    a.setSharedMaterial(body);
    b.setSharedMaterial(body);

    // The first call to material() makes the copy and puts it in place of the shared one, so from
    // here sharedMaterial() returns the copy as well.
    Material* own = a.material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, body.get());
    EXPECT_EQ(own->name(), "Body (Instance)");
    EXPECT_EQ(a.material(), own);  // made once
    EXPECT_EQ(a.sharedMaterial().get(), own);
    own->textureOffset = {0, 3};
    EXPECT_EQ(body->textureOffset, (Vec2{0, 0}));

    body->mainTexture = second;  // a change to the shared material reaches its sharers only
    EXPECT_EQ(b.sharedMaterial()->mainTexture, second);
    EXPECT_EQ(own->mainTexture, first);

    // Assigning a shared material drops the renderer's own copy; own is not touched after this.
    a.setSharedMaterial(body);
    EXPECT_FALSE(a.hasOwnMaterial());
    EXPECT_EQ(a.sharedMaterial(), body);
    auto& none = world.createObject("C").addComponent<Renderer>();
    EXPECT_EQ(none.material(), nullptr);
}

TEST_F(RenderTest, RendererShapeFromSceneData) {
    auto& r = world.createObject("Water").addComponent<Renderer>();
    FieldStub ctx;
    ctx.assets["Water"] = std::make_shared<Material>("Water");
    ctx.load(r, {{"material", "Water"}, {"mesh", "plane"}, {"size", {40, 1, 40}}});
    // The refused shape leaves the earlier one in place, so mesh is still Plane below. Failures
    // pile up in ctx, so the single entry also shows that the first load had none.
    ctx.load(r, {{"mesh", "cone"}});
    EXPECT_EQ(ctx.failures,
              std::vector<std::string>{
                  "/mesh: one of \"box\" \"sphere\" \"plane\" \"cylinder\" \"road\""});
    EXPECT_EQ(r.mesh, MeshShape::Plane);
    EXPECT_EQ(r.size, (Vec3{40, 1, 40}));
    EXPECT_EQ(r.sharedMaterial()->name(), "Water");
    ctx.load(r, {{"mesh", "road"}});
    EXPECT_EQ(r.mesh, MeshShape::Road);
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    auto& plain = world.createObject("Plain").addComponent<Camera>();
    EXPECT_EQ(Camera::main(world), nullptr);
    SceneObject& firstObject = world.createObject("First");
    firstObject.setTag("MainCamera");
    auto& first = firstObject.addComponent<Camera>();
    SceneObject& secondObject = world.createObject("Second");
    secondObject.setTag("MainCamera");
    auto& second = secondObject.addComponent<Camera>();
    // Both tagged cameras qualify here, and the one created earlier wins.
    EXPECT_EQ(Camera::main(world), &first);
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(world), &second);
    secondObject.setActive(false);
    EXPECT_EQ(Camera::main(world), nullptr);
    first.setEnabled(true);
    EXPECT_EQ(Camera::main(world), &first);
    World other;
    EXPECT_EQ(Camera::main(other), nullptr);  // cameras belong to their world
    EXPECT_FLOAT_EQ(plain.fieldOfView, 60);
}

TEST(CameraField, APictureNarrowerThanItsFitSeesAsFarToTheSides) {
    // Half the height of the view at unit distance is tan(vertical / 2); times the aspect it is
    // half the width. For 55 degrees at 1.75 that is 0.521 * 1.75 = 0.911, or about 84.7 degrees
    // across.
    const auto across = [](float vertical, float aspect) {  // the horizontal field, degrees
        constexpr float kDegree = 3.14159265f / 180;
        return 2 * std::atan(std::tan(vertical * kDegree / 2) * aspect) / kDegree;
    };
    Camera c;
    c.fieldOfView = 55;
    // A want of -1 marks the row whose field is checked by its sideways reach instead of a fixed
    // number.
    struct Case {
        float fit, aspect, want;
    } cases[] = {
        {0, 720.0f / 1280, 55},        // no fit: the field stays
        {1.75f, 1280.0f / 720, 55},    // landscape: as it was
        {1.75f, 2.4f, 55},             // wider still: as it was
        {1.75f, 720.0f / 1280, -1},    // portrait: widened to landscape's sideways reach
        {1.75f, 0, 55},                // no picture: the field stays
    };
    for (const Case& k : cases) {
        c.fitAspect = k.fit;
        const float f = c.fieldFor(k.aspect);
        if (k.want > 0) {
            EXPECT_FLOAT_EQ(f, k.want) << k.fit << " " << k.aspect;
        } else {
            // To keep 84.7 degrees across at an aspect of 0.5625, tan(f / 2) must be 0.911 /
            // 0.5625 = 1.62, so f comes out near 116.6.
            EXPECT_GT(f, 55);
            EXPECT_LT(f, 170);
            EXPECT_NEAR(across(f, k.aspect), across(55, k.fit), 0.01f);
        }
    }
}

TEST_F(RenderTest, SkySettingsSetTheSceneSky) {
    auto sky = std::make_shared<Material>("Dusk");
    // The object starts inactive so that skybox is filled in before the first activation, which is
    // when the sky is handed over.
    SceneObject& holder = world.createObject("Sky", nullptr, false);
    holder.addComponent<SkySettings>().skybox = sky;
    holder.setActive(true);  // no render settings: nothing to set, nothing breaks
    holder.setActive(false);
    RenderSettings settings;
    world.services().render = &settings;
    holder.setActive(true);
    EXPECT_EQ(settings.skybox(), sky);
    EXPECT_EQ(world.render().skybox(), sky);
    // settings dies with this function while the world lives on in the fixture, so the pointer
    // must not stay behind.
    world.services().render = nullptr;
}

}  // namespace
}  // namespace cb::testing
