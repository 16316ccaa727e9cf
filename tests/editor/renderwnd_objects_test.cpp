// The 3D view's placed objects on the null device over the demo data: a
// placed object in view is drawn with its model placed by its record (and
// follows the record when it moves or turns), one outside the view draws
// nothing, the placement preview follows the cursor and is left out in mouse
// look; the frame draws nothing without a scene, the particles age with the
// view's clock, and the ground's buffers survive two device resets.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/objvisual.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/terrrender.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8capture.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/data/builtinids.h"
#include "shared/data/objdef.h"
#include "shared/render/d3d.h"
#include "shared/render/scene.h"
#include "shared/world/gblock.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/world/terraindraw.h"
#include "shared/world/tmmodel.h"
#include "support/editor_defs.h"
#include "support/editor_object_tool.h"
#include "support/editor_view_fixture.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

int mode = TOOL_HEIGHTMAP;
unsigned ticks = 1000;
int Mode(void) { return mode; }
int NoKey(int) { return 0; }
unsigned Ticks(void) { return ticks; }

class RenderWndObjects : public editortest::ViewOnDocumentTest {
protected:
    void SetUp() override {
        if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions";
        mode = TOOL_HEIGHTMAP;
        RenderWndHost h{};
        h.toolMode = Mode;
        h.keyHeld = NoKey;
        h.ticks = Ticks;
        ASSERT_NO_FATAL_FAILURE(StartView("RenderWndObjects", h));
        if (!file_Exists(TERRAIN_MATERIALS)) GTEST_SKIP() << "no ground materials";
        ASSERT_TRUE(terr_NewMap(256, 256));
        renderwnd_ToggleDisplayFlag(0x08);  // objects shown
        // Straight down over (64, 64): the ground from about x 13..115 and y 25..103.
        float p[4] = {64, 64, 100, 0};
        renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
        Frame();  // the ground is built at the first frame
        ASSERT_GT(terrain_GetChunkCount(), 0);
    }
    static void Frame() {
        ticks += 20;
        renderwnd_UpdateCameraAndPick(0);
        renderwnd_Draw(0);
    }
    // Draw calls the device accepted for one frame.
    static uint32_t FrameDraws() {
        IDirect3DDevice8* device = d3d_GetData()->device;
        uint32_t before = d3d8_DrawCallCount(device);
        Frame();
        return d3d8_DrawCallCount(device) - before;
    }
    static TerrObject* Place(float x, float y, int defId) {
        int slot = terr_PlaceObject(x, y, defId);
        return slot >= 0 ? terr_GetObject(slot) : nullptr;
    }
    // The client pixel of a world point on the flat ground.
    static void Pixel(float x, float y, int* px, int* py) {
        double m[16];
        renderwnd_WorldToScreen(m);
        double z = 6.4, w = m[12] * x + m[13] * y + m[14] * z + m[15];
        *px = (int)lround((m[0] * x + m[1] * y + m[2] * z + m[3]) / w);
        *py = (int)lround((m[4] * x + m[5] * y + m[6] * z + m[7]) / w);
    }
    static void MoveCursor(float x, float y) {
        int px = 0, py = 0;
        Pixel(x, y, &px, &py);
        SendMessage(renderwnd_GetWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    }
    // The box (x0, y0, x1, y1) of the vertices the null device recorded for
    // one frame that stand above the flat ground (6.4) by more than a unit,
    // and below the sky: what of the frame stands up from the ground. False
    // when nothing does.
    bool RaisedBox(float box[4]) {
        std::string path = folder.String() + "/frame.capture";
        EXPECT_TRUE(d3d8_CaptureFrame(d3d_GetData()->device, path.c_str()));
        Frame();
        D3D8Capture c;
        std::string why;
        EXPECT_TRUE(d3d8capture_ReadFile(path.c_str(), &c, &why)) << why;
        bool any = false;
        for (const D3D8CaptureEvent& e : c.events) {
            if (e.kind != D3D8CAPTURE_DRAW || e.stride < 12 || (e.fvf & 0x4)) continue;  // not 2D (XYZRHW)
            for (size_t at = 0; at + 12 <= e.vertices.size(); at += e.stride) {
                float v[3];
                memcpy(v, &e.vertices[at], sizeof v);
                if (v[2] < 7.4f || v[2] > 40.0f || v[0] < 0.0f || v[1] < 0.0f || v[0] > 512.0f || v[1] > 512.0f)
                    continue;
                if (!any) box[0] = box[2] = v[0], box[1] = box[3] = v[1];
                box[0] = fminf(box[0], v[0]), box[1] = fminf(box[1], v[1]);
                box[2] = fmaxf(box[2], v[0]), box[3] = fmaxf(box[3], v[1]);
                any = true;
            }
        }
        return any;
    }
};

// The model's world matrix (transposed: the translation in the fourth column).
const float* World(const gblock* g) { return g && g->instance ? g->instance->world : nullptr; }
float AxisLength(const float* w, int axis) {
    return sqrtf(w[axis] * w[axis] + w[4 + axis] * w[4 + axis] + w[8 + axis] * w[8 + axis]);
}

TEST_F(RenderWndObjects, AnObjectInViewIsDrawnByItsRecordAndOneOutsideDrawsNothing) {
    const uint32_t empty = FrameDraws();
    // Outside: on a chunk the view does not reach, and on one it reaches but
    // too far to its side for the model's sphere.
    TerrObject* farChunk = Place(224.5f, 224.5f, editortest::kGarrison);
    TerrObject* aside = Place(126.5f, 126.5f, editortest::kGarrison);
    ASSERT_NE(farChunk, nullptr);
    ASSERT_NE(aside, nullptr);
    EXPECT_EQ(FrameDraws(), empty) << "objects out of view draw nothing";
    EXPECT_EQ(renderwnd_GetObjectsDrawn(), 0);
    EXPECT_FALSE(objvisual_IsVisible(farChunk));
    EXPECT_FALSE(objvisual_IsVisible(aside));

    TerrObject* garrison = Place(64.5f, 64.5f, editortest::kGarrison);
    ASSERT_NE(garrison, nullptr);
    garrison->voffset = 0.5f;
    garrison->scale = 2.0f;
    EXPECT_GT(FrameDraws(), empty);
    EXPECT_EQ(renderwnd_GetObjectsDrawn(), 1);
    EXPECT_GT(renderwnd_GetDecalsDrawn(), 0) << "its base splat";
    const float* w = World(objvisual_Get(garrison));
    ASSERT_NE(w, nullptr) << "the garrison's model is made";
    EXPECT_EQ(objvisual_Get(garrison)->track[1].state, 1) << "its base state plays";
    EXPECT_TRUE(objvisual_Get(garrison)->track[1].active);
    const float scale = garrison->definition->scale * 2.0f * 0.03f;
    EXPECT_FLOAT_EQ(w[3], 64.5f);
    EXPECT_FLOAT_EQ(w[7], 64.5f);
    EXPECT_FLOAT_EQ(w[11], garrison->position[2] + 0.5f);
    for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(AxisLength(w, axis), scale, 1e-5f) << axis;

    // Moved and turned a quarter about the vertical: the model follows.
    terrobj_MoveObject(garrison, 70.5f, 60.5f);
    const float x0 = w[0], y0 = w[4];
    garrison->rotation[2] += 90.0f;
    Frame();
    EXPECT_FLOAT_EQ(w[3], 70.5f);
    EXPECT_FLOAT_EQ(w[7], 60.5f);
    EXPECT_NEAR(w[0], -y0, 1e-4f) << "the model's x axis turned a quarter";
    EXPECT_NEAR(w[4], x0, 1e-4f);

    // Selected, it gets its circle; removed, its graphics block goes.
    int decals = renderwnd_GetDecalsDrawn();
    terrobj_SelectObject(terrobj_SlotOf(garrison));
    Frame();
    EXPECT_EQ(renderwnd_GetDecalsDrawn(), decals + 1);
    int blocks = objvisual_GetCount();
    terrobj_RemoveObject(terrobj_SlotOf(garrison));
    EXPECT_EQ(FrameDraws(), empty);
    EXPECT_EQ(objvisual_GetCount(), blocks - 1);
}

// What the device was sent: the placed building's vertices stand around its
// record's point, follow it when it moves, and are gone when it is culled.
// An effect marker drawn with a model (the demo's has none: one is lent to
// it here) shows its reach in perspective: two red rings at 0.7 and 0.8 of
// the radius it holds; the detail map's orthographic tiles leave them out.
TEST_F(RenderWndObjects, AnEffectMarkersRingsShowItsRadiusInPerspective) {
    auto* marker = const_cast<ObjDef*>(objdef_GetObjDefByID(OBJDEF_ID_EFFECT_MARKER));
    const ObjDef* garrison = objdef_GetObjDefByID(editortest::kGarrison);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(garrison, nullptr);
    struct Lent {
        ObjDef* def;
        int32_t model;
        ~Lent() { def->modelID = model; }
    } lent{marker, marker->modelID};
    marker->modelID = garrison->modelID;
    TerrObject* o = Place(64.0f, 64.0f, OBJDEF_ID_EFFECT_MARKER);
    ASSERT_NE(o, nullptr);
    o->soundradius = 10;

    std::string path = folder.String() + "/rings.capture";
    ASSERT_TRUE(d3d8_CaptureFrame(d3d_GetData()->device, path.c_str()));
    Frame();
    ASSERT_TRUE(objvisual_IsVisible(o));
    EXPECT_EQ(renderwnd_GetDecalsDrawn(), 2) << "two rings and nothing else of a marker";
    D3D8Capture c;
    std::string why;
    ASSERT_TRUE(d3d8capture_ReadFile(path.c_str(), &c, &why)) << why;
    float reach = 0.0f;  // the farthest red vertex from the marker
    for (const D3D8CaptureEvent& e : c.events) {
        // The diffuse colour follows the position, and the normal when there is one.
        const size_t colourAt = (e.fvf & 0x10) ? 24 : 12;
        if (e.kind != D3D8CAPTURE_DRAW || !(e.fvf & 0x40) || e.stride < colourAt + 4) continue;
        for (size_t at = 0; at + colourAt + 4 <= e.vertices.size(); at += e.stride) {
            float v[3];
            uint32_t colour = 0;
            memcpy(v, &e.vertices[at], sizeof v);
            memcpy(&colour, &e.vertices[at + colourAt], sizeof colour);
            if (colour == 0x80FF0000u) reach = fmaxf(reach, fmaxf(fabsf(v[0] - 64.0f), fabsf(v[1] - 64.0f)));
        }
    }
    EXPECT_FLOAT_EQ(reach, 8.0f) << "the outer ring spans 0.8 of the radius (on the ground's 2-unit vertices)";

    renderwnd_UpdateCameraAndPick(1);
    renderwnd_Draw(1);
    EXPECT_EQ(renderwnd_GetDecalsDrawn(), 0) << "no rings on the orthographic tiles";
    o->id = OBJDEF_ID_SOUND_MARKER;  // another marker: no rings
    o->definition = objdef_GetObjDefByID(OBJDEF_ID_SOUND_MARKER);
    Frame();
    EXPECT_EQ(renderwnd_GetDecalsDrawn(), 0);
}

TEST_F(RenderWndObjects, TheRecordedFrameHoldsTheModelWhereItsRecordStands) {
    float box[4];
    EXPECT_FALSE(RaisedBox(box)) << "flat ground alone";
    TerrObject* garrison = Place(64.5f, 64.5f, editortest::kGarrison);
    ASSERT_NE(garrison, nullptr);
    for (const auto& [x, y] : {std::pair{64.5f, 64.5f}, {80.5f, 50.5f}}) {
        terrobj_MoveObject(garrison, x, y);
        ASSERT_TRUE(RaisedBox(box)) << x;
        EXPECT_NEAR(0.5f * (box[0] + box[2]), x, 1.0f) << box[0] << " " << box[2];
        EXPECT_NEAR(0.5f * (box[1] + box[3]), y, 1.0f) << box[1] << " " << box[3];
        EXPECT_LT(box[2] - box[0], 10.0f);
    }
    terrobj_MoveObject(garrison, 126.5f, 126.5f);  // on a chunk in view, beside the view
    EXPECT_FALSE(RaisedBox(box)) << box[0] << " " << box[1];
}

TEST_F(RenderWndObjects, ThePreviewFollowsTheCursorAndIsLeftOutInMouseLook) {
    mode = TOOL_OBJECTS;
    ASSERT_TRUE(editortest::ChooseObjectDef(frame, editortest::kGarrison));  // 3 x 3: centred on a cell
    float at[3];
    MoveCursor(40.5f, 50.5f);
    Frame();
    ASSERT_EQ(renderwnd_GetPreview(at), 1);
    EXPECT_FLOAT_EQ(at[0], 40.5f);
    EXPECT_FLOAT_EQ(at[1], 50.5f);
    const float* w = World(objvisual_GetPreview(editortest::kGarrison));
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w[3], 40.5f);
    EXPECT_FLOAT_EQ(w[7], 50.5f);
    EXPECT_NEAR(w[11], at[2], 1e-5f) << "on the ground";

    MoveCursor(80.5f, 70.5f);
    Frame();
    ASSERT_EQ(renderwnd_GetPreview(at), 1);
    EXPECT_FLOAT_EQ(at[0], 80.5f);
    EXPECT_FLOAT_EQ(at[1], 70.5f);
    EXPECT_FLOAT_EQ(w[3], 80.5f);
    const uint32_t withPreview = FrameDraws();

    renderwnd_BeginMouseLook();
    EXPECT_LT(FrameDraws(), withPreview) << "neither the preview nor its footprint";
    EXPECT_EQ(renderwnd_GetPreview(nullptr), 0);
    renderwnd_EndMouseLook();
    editortest::ChooseSelectMode(frame);
    Frame();
    EXPECT_EQ(renderwnd_GetPreview(nullptr), 0) << "select mode places nothing";
}

// A rectangle selects an object when one of its model box's bottom corners
// (model units x 0.03 about its point) lies inside.
TEST_F(RenderWndObjects, ARectangleSelectsByTheModelsBox) {
    mode = TOOL_OBJECTS;
    editortest::ChooseSelectMode(frame);
    TerrObject* garrison = Place(64.5f, 64.5f, editortest::kGarrison);
    ASSERT_NE(garrison, nullptr);
    Frame();
    const gblock* g = objvisual_Get(garrison);
    ASSERT_TRUE(g && g->model.data && g->model.data->level);
    const float* box = g->model.data->level->box;
    const float cx = 64.5f + box[0] * 0.03f, cy = 64.5f + box[1] * 0.03f;  // the lowest corner
    ASSERT_LT(cx + 0.4f, 63.0f) << "the model's box reaches past its 3 x 3 footprint";
    ASSERT_LT(cy + 0.4f, 63.0f);
    struct Case {
        float x0, y0, x1, y1;
        bool selected;
    };
    const Case cases[] = {
        {cx - 0.4f, cy - 0.4f, cx + 0.4f, cy + 0.4f, true},   // around the corner, clear of the footprint
        {cx - 1.4f, cy - 1.4f, cx - 0.6f, cy - 0.6f, false},  // beside it
    };
    for (const Case& c : cases) {
        terrobj_SelectNone();
        int x0, y0, x1, y1;
        Pixel(c.x0, c.y0, &x0, &y0);
        Pixel(c.x1, c.y1, &x1, &y1);
        HWND view = renderwnd_GetWindow();
        SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
        SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y1));
        SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
        EXPECT_EQ(garrison->selected != 0, c.selected) << c.x0 << " " << c.y0;
    }
}

TEST_F(RenderWndObjects, WithoutASceneTheFrameDrawsNothing) {
    Place(64.5f, 64.5f, editortest::kGarrison);
    IDirect3DDevice8* device = d3d_GetData()->device;
    int frames = renderwnd_FramesDrawn();
    Scene_PopAll();
    uint32_t before = d3d8_DrawCallCount(device);
    Frame();
    EXPECT_EQ(d3d8_DrawCallCount(device), before);
    EXPECT_EQ(renderwnd_FramesDrawn(), frames);
    EXPECT_EQ(renderwnd_GetFramePasses(), 0u);
    ASSERT_TRUE(terr_SelectScene(0));
    EXPECT_GT(FrameDraws(), 0u);
    EXPECT_EQ(renderwnd_FramesDrawn(), frames + 1);
}

TEST_F(RenderWndObjects, ParticlesAgeWithTheViewsClock) {
    Particle p;
    phandler_InitParticle(&p);
    p.lifetime = 1000;
    ASSERT_GT(phandler_AddParticle(&p), 0) << "the first frame filed the free list";
    int updates = phandler_GetUpdateCount(), emitterUpdates = pemitter_GetUpdateCount();
    ticks += 100;
    Frame();
    EXPECT_GT(phandler_GetUpdateCount(), updates);
    EXPECT_EQ(pemitter_GetUpdateCount(), emitterUpdates + 1) << "once a frame";
    EXPECT_EQ(phandler_GetDrawCount(), 1) << "alive after 120 ms";
    ticks += 2000;
    Frame();
    EXPECT_EQ(phandler_GetDrawCount(), 0) << "gone after its second";
}

// The chunks' vertex buffers come from the editor's managers after a reset,
// made in the device's default pool; they are released before the next one,
// which would fail with them alive.
TEST_F(RenderWndObjects, TheGroundsBuffersAreMadeAgainAfterEachReset) {
    const int chunks = terrain_GetChunkCount();
    for (int width : {1000, 1100}) {
        renderwnd_Resize(0, width, 700, 20);
        ASSERT_EQ(renderwnd_ResizeDevice(), 1) << width;
        EXPECT_EQ(terrrender_GetDeviceBufferCount(), chunks) << width;
        for (int i = 0; i < chunks; i++) EXPECT_NE(terrain_GetChunk(i)->vertexBuffer, nullptr) << i;
        int uploads = terrrender_GetUploads();
        mode = TOOL_TEXTURES;
        Frame();
        EXPECT_GT(terrrender_GetUploads(), uploads) << "the frame fills them";
        EXPECT_NE(renderwnd_GetFramePasses() & RENDERWND_DREW_TERRAIN, 0u);
    }
}

}  // namespace
