// Lights, cameras and material settings read from the extra attributes of
// model files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/render/camera.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"
#include "shared/world/grnattrib.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// Extended data built member by member: reals, 32-bit integers and strings.
struct Ext {
    // The data pairs a list of member types with the packed bytes of their values. Texts live in a
    // deque because adding to its end never moves the strings already there, so the name pointers
    // in the type list stay valid. In a vector, short strings would move with their characters.
    std::vector<granny_data_type_definition> type;
    std::vector<uint8_t> bytes;
    std::deque<std::string> texts;
    Ext& Real(const char* name, float f) { return Add(GrannyReal32Member, name, &f, 4); }
    Ext& Int(const char* name, int32_t i) { return Add(GrannyInt32Member, name, &i, 4); }
    Ext& Str(const char* name, const char* s) {
        // The member's value is the pointer and not the characters, so the text is stored first
        // and the address of that copy goes into the bytes.
        const char* p = texts.emplace_back(s).c_str();
        return Add(GrannyStringMember, name, &p, sizeof p);
    }
    Ext& Add(int32_t kind, const char* name, const void* value, size_t size) {
        type.push_back({kind, 0, texts.emplace_back(name).c_str(), nullptr});
        // Values are laid end to end without padding, in the same order as their types, so a
        // member's offset is the sum of the sizes before it: after two reals the next value starts
        // at byte 8.
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        return *this;
    }
    // Closes the type list and hands out pointers into this object. It has to be the last call: a
    // member added later would stand behind the end marker and could move both buffers. The object
    // must also outlive the variant.
    granny_variant Variant() {
        type.push_back({GrannyEndMember, 0, nullptr, nullptr});
        return {type.data(), bytes.data()};
    }
};

// A one-bone light or camera model.
struct OneBone {
    // The parts point at each other: model to skeleton, skeleton to bone, bone to light or camera.
    // An instance must therefore stay where it was built, as a copy would still point into the
    // first one.
    granny_light_info light{};
    granny_camera_info camera{};
    granny_bone bone{};
    granny_skeleton skeleton{};
    granny_model model{};
    OneBone(const char* name, granny_variant ext, bool isLight) {
        bone.Name = "node";
        bone.ParentIndex = -1;
        // Only one of the two info pointers is set and the other stays null, which is how the
        // loaders can tell a light node from a camera node.
        if (isLight) {
            light.ExtendedData = ext;
            bone.LightInfo = &light;
        } else {
            camera.ExtendedData = ext;
            bone.CameraInfo = &camera;
        }
        skeleton = {"s", 1, 0, &bone};
        model.Name = name;
        model.Skeleton = &skeleton;
        GrannyMakeIdentity(&model.InitialPlacement);
        // With no flags set the placement counts as having neither position nor orientation. Tests
        // that fill one in must set its flag as well.
        model.InitialPlacement.Flags = 0;
    }
};

class GrnLightTest : public ::testing::Test {
protected:
    // The light manager is started around each test, and every light that a test loads is released
    // before TearDown shuts it down.
    void SetUp() override { ASSERT_TRUE(lightmgr_Init(nullptr)); }
    void TearDown() override { lightmgr_Shutdown(); }
    ReportCapture reports;
};

TEST_F(GrnLightTest, KindsComeFromTheAttributesAndSpotsAreRefused) {
    struct Case {
        const char* name;
        std::vector<const char*> marks;
        int kind;  // -1: no light
    } cases[] = {
        {"spot and point", {"coneAngle", "fogRadius"}, -1},
        {"directional", {"useLightPosition", "fogRadius"}, 1},
        {"point", {"fogRadius"}, 0},
        {"ambient", {"ambientShade"}, 3},
        {"nothing", {"intensity"}, -1},
    };
    for (const Case& c : cases) {
        ReportCapture::Clear();
        Ext e;
        for (const char* m : c.marks) e.Real(m, 1.0f);
        // All three colours are supplied so that the only differences between the cases are the
        // marks.
        e.Real("colorR", 0.5f).Real("colorG", 0.25f).Real("colorB", 1.0f);
        OneBone b(c.name, e.Variant(), true);
        Light* light = grnbridge_LoadLight(&b.model, 1.0f);
        if (c.kind < 0) {
            EXPECT_EQ(light, nullptr) << c.name;
            EXPECT_TRUE(ReportCapture::Saw(std::string("Failed to load Grn Light from ") + c.name)) << c.name;
        } else {
            ASSERT_NE(light, nullptr) << c.name;
            EXPECT_EQ(light->kind, (uint32_t)c.kind) << c.name;
            light_Release(light);
        }
    }
    EXPECT_EQ(ReportCapture::Count("Spots are not"), 0) << "only the first case was a spot";
}

// The model is "lamp" and its bone "node", and the report joins the two. The fogRadius beside
// coneAngle does not turn the refused spot into a point light.
TEST_F(GrnLightTest, TheSpotReportNamesModelAndBone) {
    Ext e;
    e.Real("coneAngle", 40.0f).Real("fogRadius", 1.0f);
    OneBone b("lamp", e.Variant(), true);
    EXPECT_EQ(grnbridge_LoadLight(&b.model, 1.0f), nullptr);
    EXPECT_TRUE(ReportCapture::Saw("A spotlight was found in lamp--node.  Spots are not \"yet\" supported.", 3))
        << ReportCapture::Text();
}

TEST_F(GrnLightTest, DecayRatesSetTheAttenuation) {
    struct Case {
        int rate;
        float constant, linear, quadratic;
        int reports;
    } cases[] = {{0, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 0, 0, 1, 0}, {3, 7, 8, 9, 2}, {5, 7, 8, 9, 1}, {-1, 7, 8, 9, 1}};
    for (const Case& c : cases) {
        ReportCapture::Clear();
        Light light{};
        // Four distinct starting values reveal which terms were written. The fourth goes from 4 to
        // 0 for every rate, the refused ones included.
        light.attenuation[0] = 7, light.attenuation[1] = 8, light.attenuation[2] = 9, light.attenuation[3] = 4;
        grnbridge_SetLightDecay(&light, c.rate);
        EXPECT_EQ(light.attenuation[0], c.constant) << c.rate;
        EXPECT_EQ(light.attenuation[1], c.linear) << c.rate;
        EXPECT_EQ(light.attenuation[2], c.quadratic) << c.rate;
        EXPECT_EQ(light.attenuation[3], 0.0f) << c.rate;
        EXPECT_EQ((int)ReportCapture::Reports().size(), c.reports) << c.rate << ReportCapture::Text();
    }
}

TEST_F(GrnLightTest, APointLightTakesItsPlacementDecayAndColours) {
    Ext e;
    // Red is a real and green an integer, and both forms are read. Blue is left out to get the one
    // report about a missing colour and a 0 in its place.
    e.Real("fogRadius", 1.0f).Int("decayRate", 2).Real("colorR", 0.5f).Int("colorG", 1).Real("intensity", 3.0f);
    e.Int("lightDiffuse", 1).Int("lightAmbient", 1).Int("lightSpecular", 1);
    OneBone b("bulb", e.Variant(), true);
    b.model.InitialPlacement.Flags = GrannyHasPosition;
    b.model.InitialPlacement.Position[0] = 100, b.model.InitialPlacement.Position[2] = -50;
    // The scale of 0.01 applies to the placement: 100 becomes 1.0 and -50 becomes -0.5.
    Light* light = grnbridge_LoadLight(&b.model, 0.01f);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->position[0], 1.0f);
    EXPECT_FLOAT_EQ(light->position[2], -0.5f);
    EXPECT_EQ(light->position[3], 1.0f);
    EXPECT_EQ(light->attenuation[2], 1.0f);
    // Setting the decay zeroes the fourth attenuation value, so the intensity has to be written
    // after it. In the other order the 3.0 would be lost.
    EXPECT_EQ(light->attenuation[3], 3.0f) << "the intensity follows the decay";
    EXPECT_EQ(light->diffuse[0], 0.5f);
    EXPECT_EQ(light->diffuse[1], 1.0f);
    // The light's colour goes to the diffuse and ambient terms, while specular red stays 0
    // although lightSpecular is set.
    EXPECT_EQ(light->diffuse[2], 0.0f);
    EXPECT_EQ(light->ambient[0], 0.5f);
    EXPECT_EQ(light->specular[0], 0.0f);
    EXPECT_TRUE(ReportCapture::Saw("No Blue Color Value was found in node. It will be set to 0", 3));
    EXPECT_EQ(ReportCapture::Count("Color Value"), 1);
    light_Release(light);
}

TEST_F(GrnLightTest, ADirectionalLightPointsAlongItsOrientation) {
    Ext e;
    e.Int("useLightPosition", 1);
    OneBone b("sun", e.Variant(), true);
    b.model.InitialPlacement.Flags = GrannyHasOrientation;
    // A quarter turn about z: (-1, 0, 0) turns to (0, -1, 0).
    float h = std::sqrt(0.5f);
    float q[4] = {0, 0, h, h};  // x, y, z, w
    memcpy(b.model.InitialPlacement.Orientation, q, sizeof q);
    Light* light = grnbridge_LoadLight(&b.model, 1.0f);
    ASSERT_NE(light, nullptr);
    EXPECT_NEAR(light->direction[0], 0.0f, 1e-6);
    // Only the axis is fixed here. The absolute value accepts a direction along either sign of y.
    EXPECT_NEAR(std::fabs(light->direction[1]), 1.0f, 1e-6);
    EXPECT_EQ(light->direction[3], 0.0f);
    light_Release(light);
}

TEST(GrnCameraTest, ClipPlanesAreClampedAndMissingOnesReported) {
    ReportCapture reports;
    Ext e;
    // Both clip planes lie beyond what is accepted: near 50 comes back as 1 and far 800000 as
    // 5000. The rotation limits of -1 and 1 are within bounds, and as no attribute is missing the
    // load must stay silent.
    e.Real("nearClipPlane", 50.0f).Real("farClipPlane", 800000.0f).Real("minRotYLimit", -1.0f);
    e.Real("maxRotYLimit", 1.0f).Real("focalLength", 35.0f).Real("verticalFilmAperture", 0.9f);
    OneBone b("Camera1", e.Variant(), false);
    Camera* camera = grnbridge_LoadCamera(&b.model, "Camera1", 7, 1.0f, &allocator_Default);
    ASSERT_NE(camera, nullptr) << ReportCapture::Text();
    EXPECT_EQ(camera_GetNearPlane(camera), 1.0f);
    EXPECT_EQ(camera_GetFarPlane(camera), 5000.0f);
    EXPECT_EQ(camera_GetFocalLength(camera), 35.0f);
    EXPECT_FLOAT_EQ(camera_GetVerticalFilmAperture(camera), 0.9f);
    EXPECT_EQ(camera_GetOwnerKey(camera), 7u);
    EXPECT_FALSE(ReportCapture::SawAny()) << ReportCapture::Text();
    camera_Release(camera);

    Ext bare;
    // With both planes missing the camera is still created, with one report for each. A lower
    // limit of -2.0 is past 1.57, which adds the warning about accuracy but does not refuse the
    // camera either.
    bare.Real("minRotYLimit", -2.0f).Real("maxRotYLimit", 1.0f);
    OneBone c("Camera1", bare.Variant(), false);
    camera = grnbridge_LoadCamera(&c.model, "Camera1", 0, 1.0f, &allocator_Default);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(ReportCapture::Saw("No Near Plane was not found in node.  The default will be used", 3));
    EXPECT_TRUE(ReportCapture::Saw("No Far Plane was not found in node.  The default will be used", 3));
    EXPECT_TRUE(ReportCapture::Saw("Camera Camera1 View May be Inaccurate: Camera rotation exceeds limits", 3));
    camera_Release(camera);
}

TEST(GrnCameraTest, PlacementSetsPositionAndOnlyTheAnglesThatAreNotZero) {
    ReportCapture reports;
    Ext e;
    e.Real("minRotYLimit", 0.0f).Real("maxRotYLimit", 0.0f);
    OneBone b("Camera1", e.Variant(), false);
    // An untouched camera supplies the default angles to compare with, so the test does not depend
    // on their values.
    Camera* plain = camera_Create("default", 0, &allocator_Default);
    b.model.InitialPlacement.Flags = GrannyHasPosition | GrannyHasOrientation;
    b.model.InitialPlacement.Position[0] = 200, b.model.InitialPlacement.Position[1] = -100;
    // A quarter turn about z alone: x and y keep the camera's defaults.
    float h = std::sqrt(0.5f);
    // Only z has an angle that is not zero. Writing the zero x and y angles as well would replace
    // the defaults the camera was created with.
    float q[4] = {0, 0, h, h};
    memcpy(b.model.InitialPlacement.Orientation, q, sizeof q);
    Camera* camera = grnbridge_LoadCamera(&b.model, "Camera1", 0, 0.5f, &allocator_Default);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera_GetPosition(camera)[0], 100.0f);
    EXPECT_EQ(camera_GetPosition(camera)[1], -50.0f);
    EXPECT_EQ(camera_GetRotationY(camera), camera_GetRotationY(plain));
    EXPECT_EQ(camera_GetRotationX(camera), camera_GetRotationX(plain));
    EXPECT_NE(camera_GetRotationZ(camera), camera_GetRotationZ(plain));
    camera_Release(camera);
    camera_Release(plain);
}

TEST(GrnCameraTest, ModelsThatAreNoCamerasGiveNothing) {
    ReportCapture reports;
    Ext e;
    // Building the node as a light leaves its camera pointer null, which is what the loader
    // refuses.
    OneBone b("lamp", e.Variant(), true);
    EXPECT_EQ(grnbridge_LoadCamera(&b.model, "Camera1", 0, 1.0f, &allocator_Default), nullptr);
    EXPECT_TRUE(ReportCapture::Saw("node in model lamp is not a valid camera node", 3));
    // The bone itself is still attached, so the different report shows that the count is tested
    // before the node is looked at.
    b.skeleton.BoneCount = 0;
    EXPECT_EQ(grnbridge_LoadCamera(&b.model, "Camera1", 0, 1.0f, &allocator_Default), nullptr);
    EXPECT_TRUE(ReportCapture::Saw("Model lamp has no valid bones", 3));
}

// Provides a material with one pass and one stage, both at index 0, which is where the bridge
// writes. The indices start at -1 so that a failed creation cannot pass for index 0.
class GrnMaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        material = material_Create(nullptr, 0, &allocator_Default);
        ASSERT_NE(material, nullptr);
        pass = material_AddPass(material, "base");
        stage = material_AddStage(material, pass);
        ASSERT_EQ(pass, 0);
        ASSERT_EQ(stage, 0);
    }
    void TearDown() override { material_Release(material); }
    // Wraps the attributes as a source material without maps. It calls Variant(), so all
    // attributes must have been added by then, and the Ext must live as long as the result.
    granny_material Source(Ext& e, const char* name = "body") { return {name, 0, 0, nullptr, nullptr, e.Variant()}; }
    Material* material = nullptr;
    int pass = -1, stage = -1;
};

TEST_F(GrnMaterialTest, AttributesBecomePassStates) {
    Ext e;
    e.Int("DoubleSided", 1).Int("AlphaRef", 300).Str("Priority", "high").Real("cosinePower", 12.5f);
    e.Real("incandescencesR", 1.0f).Real("incandescencesB", 0.5f).Real("specularColorA", 1.0f);
    granny_material g = Source(e);
    // A known value is stored beforehand to show that an AlphaRef out of range leaves the state
    // alone and does not clamp or clear it.
    material_PutPassRenderState(material, pass, 14, 77);
    ASSERT_TRUE(grnbridge_ApplyMayaMaterial(material, &g));
    EXPECT_EQ(material_GetPassRenderState(material, pass, 3), 1u) << "cull mode added though the pass lacked it";
    EXPECT_EQ(material_GetPassRenderState(material, pass, 14), 77u) << "AlphaRef 300 is outside 0..255";
    // The priority text "high" is stored as -1 in an unsigned state, hence the cast back to a
    // signed value.
    EXPECT_EQ((int32_t)material_GetPassRenderState(material, pass, MATERIAL_RS_PRIORITY), -1);
    uint32_t power = material_GetPassRenderState(material, pass, MATERIAL_RS_POWER);
    float f;
    // The power is kept as the bits of a float in a 32-bit state, so it is copied back byte by
    // byte; a numeric conversion would give a different number.
    memcpy(&f, &power, 4);
    EXPECT_EQ(f, 12.5f);
    // Red 1.0 gives FF and blue 0.5 gives 7F, as 127.5 is cut to 127; the missing green gives 0.
    // The mask leaves the top byte out of the comparison. Specular has only its alpha, so its
    // three colours are 0.
    EXPECT_EQ(material_GetPassRenderState(material, pass, MATERIAL_RS_EMISSIVE) & 0x00FFFFFFu, 0x00FF007Fu);
    EXPECT_EQ(material_GetPassRenderState(material, pass, MATERIAL_RS_SPECULAR) & 0x00FFFFFFu, 0u);
}

TEST_F(GrnMaterialTest, IntenseAndFullBrightSetTheirStates) {
    Ext e;
    e.Int("Intense", 1).Int("FullBright", 1).Int("AlphaRef", 20);
    granny_material g = Source(e);
    ASSERT_TRUE(grnbridge_ApplyMayaMaterial(material, &g));
    struct {
        int index;
        uint32_t value;
    } states[] = {{1, 2}, {2, 2}, {8, 0}, {3, 1}, {5, 0}, {15, 0}, {6, 0x3F3F3F}, {14, 20}};
    for (auto s : states) EXPECT_EQ(material_GetPassRenderState(material, pass, s.index), s.value) << s.index;
    struct {
        int index;
        uint32_t value;
    } stageStates[] = {{0, 4}, {2, 2}, {3, 3}, {4, 2}, {6, 2}};
    for (auto s : stageStates) EXPECT_EQ(material_GetStageState(material, pass, 0, s.index), s.value) << s.index;
}

TEST_F(GrnMaterialTest, TheColourMapNamesStageZerosTextureUnlessItHasOne) {
    granny_texture texture{};
    texture.FromFileName = "c:\\art\\maps\\knight_R1.tga";
    granny_material colour = {"knight_R1", 0, 0, nullptr, &texture, {nullptr, nullptr}};
    granny_material_map map = {"Color", &colour};
    Ext e;
    granny_material g = Source(e);
    // The source starts without maps, so the colour map is attached by hand. The bridge finds it
    // by the map name "Color".
    g.MapCount = 1;
    g.Maps = &map;
    ASSERT_TRUE(grnbridge_ApplyMayaMaterial(material, &g));
    // The stage gets neither the folder nor the .tga ending of the source path, but a bare name
    // ending in .dds.
    EXPECT_STREQ(material_GetStageTextureName(material, pass, 0), "knight_R1.dds");
    // Applying the material again with another texture must not rename the stage, so a texture
    // name set beforehand survives the bridge.
    texture.FromFileName = "other.tga";
    ASSERT_TRUE(grnbridge_ApplyMayaMaterial(material, &g));
    EXPECT_STREQ(material_GetStageTextureName(material, pass, 0), "knight_R1.dds") << "a named stage is kept";
}

TEST_F(GrnMaterialTest, AMaterialWithoutPassZeroOrArgumentsIsRefused) {
    Ext e;
    granny_material g = Source(e);
    // This material was given no pass, so there is no pass 0 to write to and the call must return
    // false, as it does for either null argument.
    Material* empty = material_Create(nullptr, 0, &allocator_Default);
    EXPECT_FALSE(grnbridge_ApplyMayaMaterial(empty, &g));
    EXPECT_FALSE(grnbridge_ApplyMayaMaterial(nullptr, &g));
    EXPECT_FALSE(grnbridge_ApplyMayaMaterial(material, nullptr));
    material_Release(empty);
}

TEST(GrnColourTest, ChannelsFillTheirBytesAndLongNamesFindNothing) {
    Ext e;
    e.Real("glowR", 1.0f).Real("glowA", 0.5f);
    granny_material g = {"m", 0, 0, nullptr, nullptr, e.Variant()};
    // The colour goes in with a green of 33. Only channels that have an attribute are overwritten:
    // red 1.0 becomes FF, alpha 0.5 becomes 7F, and green and blue keep their bytes.
    uint32_t colour = 0x00003300u;
    EXPECT_TRUE(grnbridge_ReadColorAttribute(&g, "glow", &colour));
    EXPECT_EQ(colour, 0x7FFF3300u) << "green kept, red and alpha set";
    // The result is false when no channel of that name exists.
    EXPECT_FALSE(grnbridge_ReadColorAttribute(&g, "none", &colour));
    // With its channel letter this name would be 64 characters long; the call has to return false
    // for it.
    EXPECT_FALSE(grnbridge_ReadColorAttribute(&g, std::string(63, 'g').c_str(), &colour));
}

}  // namespace

// The editor's edges of the bridge in one table: AlphaRef's range, the
// camera's rotation limits at and past 1.57, and an angle past half a turn,
// which wraps as a 32-bit binary angle instead of overflowing.
TEST(GrnBridgeEdges, AlphaRefLimitsAndWrappedAngles) {
    struct AlphaCase {
        int32_t value;
        uint32_t state;
    } const alphas[] = {{256, 77}, {-1, 77}, {0, 0}, {255, 255}};
    for (const AlphaCase& c : alphas) {
        Material* m = material_Create(nullptr, 0, &allocator_Default);
        int pass = material_AddPass(m, "base");
        material_AddStage(m, pass);
        material_PutPassRenderState(m, pass, 14, 77);
        Ext e;
        e.Int("AlphaRef", c.value);
        granny_material g = {"body", 0, 0, nullptr, nullptr, e.Variant()};
        EXPECT_TRUE(grnbridge_ApplyMayaMaterial(m, &g));
        EXPECT_EQ(material_GetPassRenderState(m, pass, 14), c.state) << c.value;
        material_Release(m);
    }

    struct LimitCase {
        float minY, maxY;
        bool warned;
    } const limits[] = {{-1.57f, 1.57f, false}, {-1.58f, 1.57f, true}, {-1.57f, 1.58f, true}};
    for (const LimitCase& c : limits) {
        // A capture of its own for each case keeps a warning from the previous one out of the
        // check.
        ReportCapture reports;
        Ext e;
        e.Real("minRotYLimit", c.minY).Real("maxRotYLimit", c.maxY).Real("nearClipPlane", 1.0f);
        e.Real("farClipPlane", 100.0f);
        OneBone b("Camera1", e.Variant(), false);
        Camera* camera = grnbridge_LoadCamera(&b.model, "Camera1", 0, 1.0f, &allocator_Default);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(ReportCapture::Saw("Camera rotation exceeds limits"), c.warned) << c.minY << " " << c.maxY;
        camera_Release(camera);
    }

    // 3.5 radians about z: the rotation of 3.5 - 2 pi, as binary angles wrap.
    ReportCapture reports;
    Ext e;
    e.Real("minRotYLimit", 0.0f).Real("maxRotYLimit", 0.0f);
    OneBone b("Camera1", e.Variant(), false);
    b.model.InitialPlacement.Flags = GrannyHasOrientation;
    // Half of 3.5 radians is 1.75, so the quaternion describes a turn of more than half a circle
    // about z.
    float q[4] = {0, 0, std::sin(1.75f), std::cos(1.75f)};
    memcpy(b.model.InitialPlacement.Orientation, q, sizeof q);
    Camera* camera = grnbridge_LoadCamera(&b.model, "Camera1", 0, 1.0f, &allocator_Default);
    ASSERT_NE(camera, nullptr);
    // 3.5 minus a full turn is about -2.783 radians, or -0.443 of a turn, scaled so that a whole
    // turn is 2^32 units. Adding the half turn of 0x7FFFFFFF below gives about 0.057 of a turn.
    double wrapped = std::trunc((3.5 - 2.0 * 3.14159265358979323846) / (2.0 * 3.14159265358979323846) * 4294967296.0);
    // The negative value goes through a 64-bit integer because converting a negative double
    // straight to unsigned is undefined. From there the cast wraps modulo 2^32, as the angle
    // itself does.
    uint32_t expected = 0x7FFFFFFFu + (uint32_t)(int64_t)wrapped;
    // Subtracting as unsigned and reading the result as signed gives the shorter distance, even if
    // the two angles lie on opposite sides of the wrap. The 4096 units allowed are about 0.0003
    // degrees, room for float rounding.
    int32_t off = (int32_t)(camera_GetRotationZ(camera) - expected);
    EXPECT_LT(std::abs(off), 4096) << std::hex << camera_GetRotationZ(camera) << " " << expected;
    camera_Release(camera);
}
