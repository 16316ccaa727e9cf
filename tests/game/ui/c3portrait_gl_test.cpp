// The 3D portrait on the OpenGL back end in a real window (a private Xvfb
// when there is no display): a demo unit's model drawn through its portrait
// camera into the 256 x 256 render target, lit by the portrait scene's own
// light, and that picture put on the screen as the portrait window puts it.
// Read back, the model is drawn and leaves the top corners clear, and is
// darker with the scene's sun switched off; moved, turned, raised and
// scaled, the middle of the model falls on the same point of its portrait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/ui/c3portrait.h"
#include "platform/d3d8/d3d8.h"
#include "shared/core/matrix.h"
#include "shared/core/mem.h"
#include "shared/data/grnfile.h"
#include "shared/render/light.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace {

constexpr int kSide = 256;

class C3PortraitGL : public rendertest::DemoGLDevice {
protected:
    C3PortraitGL() : DemoGLDevice("oru_portrait_gl", "portrait", 320, 280) {}
    void SetUp() override {
        DemoGLDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::path run = testsupport::BuildFolder() / "run";
        for (const char* entry :
             {"models", "animations", "modeldatabindings.tab", "animationlookup.tab", "modelattachments.tab"}) {
            std::error_code ec;
            std::filesystem::create_symlink(run / entry, entry, ec);
            ASSERT_FALSE(ec) << entry;
        }
        grnfile_SetArchiveMode(0);
        animcontrol_Init();
        ASSERT_EQ(modeldata_ReadTables(), 1);
        modelmaterials_Install();
        ASSERT_EQ(modelmgr_Init(device), 1);
        ASSERT_EQ(Scene_Init(), 1);
        modelsStarted = true;
    }
    void TearDown() override {
        if (modelsStarted) {
            c3portrait_Shutdown();
            vportrend_Shutdown();
            Scene_Shutdown();
            modelmgr_Shutdown();
            modelmaterials_Uninstall();
            animcontrol_Shutdown();
            modeldata_Shutdown();
            grnfile_FreeAll();
            grnfile_SetArchiveMode(-1);
        }
        DemoGLDevice::TearDown();
    }
    // The portrait of the unit drawn and put on the screen at (0, 0) at the
    // target's size; the screen's pixels over it, row by row.
    std::vector<uint32_t> Portrait(DCB* unit, const char* name) {
        int drawn = 0;
        DrawFrame([&] {
            drawn = c3portrait_Render(unit, kSide, kSide);
            if (IDirect3DTexture8* picture = c3portrait_GetTexture())
                primitive_DrawD3DTextureQuad2D(0, 0, kSide, kSide, 0, 0, 1, 1, picture, nullptr, 0xFFFFFFFFu, 5, 6);
            primitive_Flush();
        });
        EXPECT_EQ(drawn, 1);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kSide; y += 4)
            for (int x = 0; x < kSide; x += 4) pixels.push_back(Pixel(x, y));
        Keep(name, pixels);
        return pixels;
    }
    // Keeps a picture (a quarter of the target's size) as
    // build/screenshots/<name>.ppm for whoever looks into a failure.
    static void Keep(const char* name, const std::vector<uint32_t>& pixels) {
        std::filesystem::path folder = testsupport::BuildFolder() / "screenshots";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        FILE* f = fopen((folder / (std::string(name) + ".ppm")).c_str(), "wb");
        if (!f) return;
        fprintf(f, "P6 %d %d 255\n", kSide / 4, kSide / 4);
        for (uint32_t p : pixels) {
            unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            fwrite(rgb, 1, 3, f);
        }
        fclose(f);
    }
    bool modelsStarted = false;
};

// A record of the test's own shown with a drawn copy the test owns: while
// it lives the record has a view record (a preview's), which gives the copy
// back untouched.
struct Shown {
    DCB* record;
    Shown(DCB* r, TmModel* model) : record(r) {
        dcbs_BindPreviewView(record);
        dcbs_GetVisual(record)->instance = model;
    }
    ~Shown() {
        dcbs_GetVisual(record)->instance = nullptr;
        dcbs_UnbindPreviewView(record);
    }
};

TEST_F(C3PortraitGL, AModelIsDrawnLitAndFramedWhateverItsPlacement) {
    // The first building of the tables whose portrait camera stands apart
    // from the model (the camera a model gets when its file has none).
    int id = -1;
    for (int i = 0; i < modeldata_GetBindingsCount() && id < 0; i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        if (!row || strncmp(row->modelName, "building_", 9) != 0) continue;
        TmModel* m = modelmgr_CreateInstance("portrait", row->modelID, 0);
        if (!m) continue;
        DCB probe = {};
        probe.kind = 1;
        Shown shown(&probe, m);
        View frame;
        if (m->world && c3portrait_FrameView(&probe, kSide, kSide, &frame) &&
            (frame.position[0] != 0.0f || frame.position[1] != 0.0f || frame.position[2] != 0.0f))
            id = row->modelID;
        tmmodel_Release(m);
    }
    ASSERT_GE(id, 0) << "a building with a portrait camera";

    // The same building placed as the object pass places it: standing at
    // the origin, then moved, turned, raised and scaled.
    struct Placement {
        const char* name;
        float x, y, height, scale;
        uint32_t facing;
    } places[] = {
        {"portrait_standing", 0, 0, 0, 0.03f, 0},
        {"portrait_moved", 400, 120, 25, 0.075f, 0x40000000u},
        {"portrait_turned", -50, 300, 0, 0.05f, 0xA0000000u},
    };
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<std::pair<float, float>> centres;
    for (const Placement& p : places) {
        TmModel* model = modelmgr_CreateInstance("portrait", id, 0);
        ASSERT_NE(model, nullptr);
        float world[16];
        const float at[3] = {p.x, p.y, p.height};
        matrix_FromAnglesZYX(world, at, p.facing, 0, 0);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) world[r * 4 + c] *= p.scale;
        tmmodel_SetWorldMatrix(model, world);
        modelmgr_ComputeWorldPose(model);
        DCB object = {};
        object.kind = 2;
        Shown shown(&object, model);
        object.facing = p.facing;
        object.heightOffset = p.height;
        object.scale = p.scale;
        pictures.push_back(Portrait(&object, p.name));
        // Where the middle of the model's bounds falls in its portrait.
        View view;
        ASSERT_TRUE(c3portrait_FrameView(&object, kSide, kSide, &view));
        const ModelData* data = modelmgr_FindModelData(id);
        ASSERT_NE(data, nullptr);
        const float* c = data->level->centre;
        float middle[3], screen[3] = {};
        for (int r = 0; r < 3; r++)
            middle[r] = world[r * 4] * c[0] + world[r * 4 + 1] * c[1] + world[r * 4 + 2] * c[2] + world[r * 4 + 3];
        ASSERT_TRUE(view_ProjectToScreen(&view, screen, middle)) << p.name;
        centres.push_back({screen[0], screen[1]});
        // The sun turns with the model: in the model's own frame it always
        // shines along (-0.96, 0, -0.8).
        const Light* turned = c3portrait_GetLight(LIGHT_DIRECTIONAL);
        ASSERT_NE(turned, nullptr);
        double angle = (double)p.facing / 4294967296.0 * 2.0 * 3.14159265358979323846;
        float cs = (float)std::cos(angle), sn = (float)std::sin(angle);
        EXPECT_NEAR(cs * turned->direction[0] + sn * turned->direction[1], -0.96f, 1e-4f) << p.name;
        EXPECT_NEAR(-sn * turned->direction[0] + cs * turned->direction[1], 0.0f, 1e-4f) << p.name;
        EXPECT_FLOAT_EQ(turned->direction[2], -0.8f) << p.name;
        if (pictures.size() == 1) {
            // Lit by the portrait scene's own sun, along (-0.96, 0, -0.8).
            Light* sun = const_cast<Light*>(c3portrait_GetLight(LIGHT_DIRECTIONAL));
            ASSERT_NE(sun, nullptr);
            EXPECT_FLOAT_EQ(sun->direction[0], -0.96f);
            EXPECT_FLOAT_EQ(sun->direction[1], 0.0f);
            EXPECT_FLOAT_EQ(sun->direction[2], -0.8f);
            light_SetEnabled(sun, 0);
            std::vector<uint32_t> unlit = Portrait(&object, "portrait_without_sun");
            light_SetEnabled(sun, 1);
            auto brightness = [](const std::vector<uint32_t>& picture) {
                long sum = 0;
                for (uint32_t c : picture) sum += (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
                return sum;
            };
            EXPECT_GT(brightness(pictures[0]), brightness(unlit) * 11 / 10 + 1000) << "the sun lights the model";
        }
        tmmodel_Release(model);
    }
    ASSERT_FALSE(HasFatalFailure());

    // The building is drawn, its picture's top corners clear; wherever and
    // however it stands, the middle of its bounds falls on the same point of
    // its portrait, in front of the camera.
    for (size_t k = 0; k < pictures.size(); k++) {
        int lit = 0;
        for (uint32_t c : pictures[k]) lit += (c & 0xFFFFFF) != 0;
        EXPECT_GT(lit, 20) << places[k].name;
        EXPECT_EQ(pictures[k][0] & 0xFFFFFF, 0u) << places[k].name << ": a corner";
        EXPECT_EQ(pictures[k][63] & 0xFFFFFF, 0u) << places[k].name << ": the other top corner";
        EXPECT_NEAR(centres[k].first, centres[0].first, 0.5f) << places[k].name;
        EXPECT_NEAR(centres[k].second, centres[0].second, 0.5f) << places[k].name;
    }
    EXPECT_NEAR(centres[0].first, kSide / 2.0f, 1.0f) << "the camera looks at the model";
}

TEST_F(C3PortraitGL, AUnitsPortraitShowsTheUnitFromOutside) {
    // Demo units carry their own portrait camera: in front of the head,
    // looking down at it. From inside the model the picture would be empty
    // (its faces turned away) or a wall of one face.
    int tried = 0;
    for (int i = 0; i < modeldata_GetBindingsCount() && tried < 3; i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        if (!row || strncmp(row->modelName, "unit_", 5) != 0) continue;
        TmModel* model = modelmgr_CreateInstance("portrait", row->modelID, 0);
        ASSERT_NE(model, nullptr) << row->modelName;
        tried++;
        float world[16];
        const float at[3] = {120.0f * tried, -40.0f, 0.0f};
        const float scale = 0.04f;
        matrix_FromAnglesZYX(world, at, 0x30000000u * (uint32_t)(tried - 1), 0, 0);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) world[r * 4 + c] *= scale;
        tmmodel_SetWorldMatrix(model, world);
        modelmgr_ComputeWorldPose(model);
        DCB object = {};
        object.kind = 2;
        Shown shown(&object, model);
        object.facing = 0x30000000u * (uint32_t)(tried - 1);
        object.scale = scale;
        std::string name = std::string("portrait_") + row->modelName;
        // The check is of the framing, not of the light: the sun shines from
        // behind the camera, along its view, so every face it sees is lit
        // and the model stands out from the black of the cleared target.
        View view;
        ASSERT_TRUE(c3portrait_FrameView(&object, kSide, kSide, &view)) << name;
        Light* sun = const_cast<Light*>(c3portrait_GetLight(LIGHT_DIRECTIONAL));
        ASSERT_NE(sun, nullptr);
        float kept[4];
        memcpy(kept, sun->direction, sizeof kept);
        float along[3] = {at[0] - view.position[0], at[1] - view.position[1], 0.0f};
        along[2] = 0.5f * (0.0f + 180.0f * scale) - view.position[2];
        float length = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
        for (int k = 0; k < 3; k++) sun->direction[k] = along[k] / length;
        std::vector<uint32_t> picture = Portrait(&object, name.c_str());
        memcpy(sun->direction, kept, sizeof kept);
        tmmodel_Release(model);
        // Pixels sampled every 4th of a 64 x 64 grid: lit ones where the
        // model is, a clear sky over its head's sides, the body down to the
        // bottom edge in the middle.
        int lit = 0, top = 64, topX = 0;
        std::vector<uint32_t> colours;
        for (int k = 0; k < 64 * 64; k++) {
            uint32_t c = picture[k] & 0xFFFFFF;
            if (c == 0) continue;
            lit++;
            if (k / 64 < top) top = k / 64, topX = k % 64;
            if (colours.size() < 16 && std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
        // The demo units are narrow prisms and spires: a good part, not a wall.
        EXPECT_GT(lit, 64 * 64 / 20) << name << ": the unit stands in its portrait";
        EXPECT_LT(lit, 64 * 64 * 3 / 4) << name << ": not a wall of one face";
        EXPECT_GE(colours.size(), 3u) << name << ": lit faces shade apart";
        EXPECT_EQ(picture[0] & 0xFFFFFF, 0u) << name << ": a top corner";
        EXPECT_EQ(picture[63] & 0xFFFFFF, 0u) << name << ": the other top corner";
        EXPECT_NE(picture[63 * 64 + 32] & 0xFFFFFF, 0u) << name << ": the body at the bottom middle";
        EXPECT_GT(top, 2) << name << ": the head's top below the picture's edge";
        EXPECT_LT(top, 32) << name << ": the head in the upper half";
        EXPECT_NEAR(topX, 32, 12) << name << ": the head in the middle";
    }
    EXPECT_EQ(tried, 3) << "three demo units";
}

// The live heap blocks carrying a tag.
int BlocksTagged(const char* tag) {
    int n = 0;
    for (int i = 0; i < MEM_CONTROL_BLOCKS; i++)
        if (const MCB* b = mem_GetControlBlock(i)) n += strcmp(b->tag, tag) == 0;
    return n;
}

// A portrait shown over many frames, then another model's, then the panel
// gone: the portrait's camera is one block while shown and none after, so
// quitting with a unit selected leaves nothing behind.
TEST_F(C3PortraitGL, ThePortraitCameraIsFreedWithThePanel) {
    std::vector<int> units;
    for (int i = 0; i < modeldata_GetBindingsCount() && units.size() < 2; i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        if (row && strncmp(row->modelName, "unit_", 5) == 0) units.push_back(row->modelID);
    }
    ASSERT_EQ(units.size(), 2u) << "two demo units";
    const int before = BlocksTagged("portraitcam");
    for (int id : units) {
        TmModel* model = modelmgr_CreateInstance("portrait", id, 0);
        ASSERT_NE(model, nullptr);
        float world[16];
        const float at[3] = {10.0f, 20.0f, 0.0f};
        matrix_FromAnglesZYX(world, at, 0, 0, 0);
        tmmodel_SetWorldMatrix(model, world);
        modelmgr_ComputeWorldPose(model);
        DCB object = {};
        object.kind = 2;
        object.scale = 1.0f;
        {
            Shown shown(&object, model);
            for (int frame = 0; frame < 4; frame++) {
                View view;
                ASSERT_TRUE(c3portrait_FrameView(&object, kSide, kSide, &view));
            }
            Portrait(&object, "portrait_kept");
        }
        tmmodel_Release(model);
        EXPECT_EQ(BlocksTagged("portraitcam"), before + 1) << "one camera while a portrait is shown";
    }
    c3portrait_Shutdown();
    EXPECT_EQ(BlocksTagged("portraitcam"), before) << "the camera outlives the panel";
}

}  // namespace
