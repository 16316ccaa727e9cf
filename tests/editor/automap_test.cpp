// The editor's mini-map on the null device over the demo data: the mapping
// of world points to the picture, clicks and drags that move the 3D view's
// camera (none in the letterbox, none with Shift), the view's ground
// outline, the markers and icons of placed objects, the layout that follows
// a size change, and the picture read back into the bitmap.
#include "editor/automap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "game/play/bmssave.h"
#include "platform/win32/wingdi.h"
#include "shared/core/binfile.h"
#include "shared/core/registry.h"
#include "shared/data/team.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "support/editor_defs.h"
#include "support/editor_view_fixture.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

unsigned ticks = 1000;
int Ready(void) { return 1; }
int Mode(void) { return TOOL_OBJECTS; }
int NoKey(int) { return 0; }
unsigned Ticks(void) { return ticks; }

class Automap : public editortest::ViewOnDocumentTest {
protected:
    void SetUp() override {
        if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions";
        RenderWndHost h{};
        h.toolMode = Mode;
        h.keyHeld = NoKey;
        h.ticks = Ticks;
        ASSERT_NO_FATAL_FAILURE(StartView("Automap", h));
        AutomapHost host{};
        host.ready = Ready;
        automap_SetHost(&host);
        ASSERT_EQ(automap_Create(nullptr, frame), 1);
        ASSERT_TRUE(terr_NewMap(64, 64));
    }
    void StopExtras() override {
        automap_Shutdown();
        automap_SetHost(nullptr);
    }
    // Where the ray through the view's centre meets the flat ground.
    static void CentreOnGround(float out[2]) {
        const View* v = renderwnd_GetView();
        float origin[4], d[4];
        view_GetPickRay(v, (float)v->width * 0.5f, (float)v->height * 0.5f, origin, d);
        float t = (origin[2] - terrain_GetHeight(origin[0], origin[1], 0)) / -d[2];
        out[0] = origin[0] + d[0] * t;
        out[1] = origin[1] + d[1] * t;
    }
    static void Camera(float x, float y, float z, uint32_t pitch) {
        const float p[4] = {x, y, z, 0};
        renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, pitch, 0);
    }
    static void CameraXY(float out[2]) {
        float p[4];
        renderwnd_GetCamera(p, nullptr, nullptr, nullptr);
        out[0] = p[0];
        out[1] = p[1];
    }
};

TEST_F(Automap, WorldPointsMapToThePictureAndAClickAimsTheCamera) {
    struct Case {
        float gx, gy, px, py;
    } cases[] = {{64, 64, 64, 64}, {0, 0, 0, 128}, {128, 128, 128, 0}, {32, 96, 32, 32}};
    for (const Case& c : cases) {
        float px = 0, py = 0;
        automap_WorldToPixel(c.gx, c.gy, &px, &py);
        EXPECT_FLOAT_EQ(px, c.px) << c.gx << "," << c.gy;
        EXPECT_FLOAT_EQ(py, c.py) << c.gx << "," << c.gy;
    }
    // 30 degrees down, away from the middle: (77, 77) of the 154-pixel
    // window is image point (64, 64), world (64, 64).
    Camera(10, 10, 40, RENDERWND_EIGHTH_TURN);
    SendMessage(automap_GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(77, 77));
    float centre[2];
    CentreOnGround(centre);
    EXPECT_NEAR(centre[0], 64.0f, 0.05f);
    EXPECT_NEAR(centre[1], 64.0f, 0.05f);
    float camera[2];
    CameraXY(camera);
    EXPECT_NEAR(camera[0], 64.0f, 0.05f);  // looking along +y
    EXPECT_LT(camera[1], 64.0f - 20.0f);

    // A drag follows the button; with Shift held it does not move the camera.
    CameraXY(camera);
    SendMessage(automap_GetWindow(), WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(30, 30));
    float after[2];
    CameraXY(after);
    EXPECT_EQ(after[0], camera[0]);
    EXPECT_EQ(after[1], camera[1]);
    SendMessage(automap_GetWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));  // no button
    CameraXY(after);
    EXPECT_EQ(after[0], camera[0]);
    SendMessage(automap_GetWindow(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 120));
    CentreOnGround(centre);
    EXPECT_NEAR(centre[0], (int)(30 * 128 / 154), 0.1f);
}

TEST_F(Automap, TheLetterboxOfANonSquareMapTakesNoClick) {
    ASSERT_TRUE(terr_NewMap(128, 64));
    float rect[4];
    int side = 0;
    automap_GetImageRect(rect, &side);
    EXPECT_EQ(side, 128);
    EXPECT_FLOAT_EQ(rect[1], 32.0f);
    EXPECT_FLOAT_EQ(rect[3], 64.0f);
    struct Case {
        int x, y, hit;
    } cases[] = {{64, 10, 0}, {64, 31, 0}, {64, 32, 1}, {64, 96, 1}, {64, 97, 0}, {0, 64, 1}, {128, 64, 1}};
    for (const Case& c : cases) EXPECT_EQ(automap_HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    Camera(10, 10, 40, RENDERWND_EIGHTH_TURN);
    SendMessage(automap_GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(77, 10));
    float camera[2];
    CameraXY(camera);
    EXPECT_EQ(camera[0], 10.0f);
    EXPECT_EQ(camera[1], 10.0f);
}

TEST_F(Automap, TheOutlineIsLeftOutUnderTheGroundAndEndsAtAFifthAtTheHorizon) {
    float p[4][2];
    Camera(64, 64, 1.0f, RENDERWND_EIGHTH_TURN);  // the flat ground stands at 6.4
    EXPECT_EQ(automap_ViewFootprint(renderwnd_GetView(), p), 0);
    // Level: the far corners above the horizon never meet the ground.
    Camera(64, 20, 20, 0);
    const View* v = renderwnd_GetView();
    ASSERT_EQ(automap_ViewFootprint(v, p), 1);
    // The upper far corners (6, 7) stop at a fifth of the way; the lower ones
    // (5, 4) meet the ground before that, nearer the camera.
    const int corners[4] = {5, 4, 6, 7};
    float cx, cy;
    automap_WorldToPixel(64, 20, &cx, &cy);
    for (int i = 0; i < 4; i++) {
        const D3DXVECTOR3& c = v->corners[corners[i]];
        float px, py;
        automap_WorldToPixel(64 + 0.2f * (c.x - 64), 20 + 0.2f * (c.y - 20), &px, &py);
        if (i >= 2) {
            EXPECT_NEAR(p[i][0], px, 0.01f) << i;
            EXPECT_NEAR(p[i][1], py, 0.01f) << i;
        } else {
            EXPECT_LT(std::hypot(p[i][0] - cx, p[i][1] - cy), std::hypot(px - cx, py - cy)) << i;
            EXPECT_GT(p[i][1], py) << i;  // short of it, toward the camera in the south
        }
    }
    // Looking down from above, the near corners land where the view sees.
    Camera(64, 64, 30, RENDERWND_QUARTER_TURN);
    ASSERT_EQ(automap_ViewFootprint(renderwnd_GetView(), p), 1);
    float xs[2] = {p[0][0], p[0][0]}, ys[2] = {p[0][1], p[0][1]};
    for (auto& q : p)
        xs[0] = fminf(xs[0], q[0]), xs[1] = fmaxf(xs[1], q[0]), ys[0] = fminf(ys[0], q[1]), ys[1] = fmaxf(ys[1], q[1]);
    EXPECT_LT(xs[0], 64.0f);
    EXPECT_GT(xs[1], 64.0f);
    EXPECT_LT(ys[0], 64.0f);
    EXPECT_GT(ys[1], 64.0f);
    // Off the picture altogether: nothing.
    Camera(2000, 2000, 30, RENDERWND_QUARTER_TURN);
    EXPECT_EQ(automap_ViewFootprint(renderwnd_GetView(), p), 0);
}

TEST_F(Automap, MarkersInTeamColoursAtMostFortyMinesAndHousesWhite) {
    ASSERT_TRUE(terr_NewMap(256, 256));
    team_Colors[1] = 0x00402010u;
    EXPECT_EQ(automap_TeamColour(1), 0xFF804020u);
    EXPECT_EQ(automap_TeamColour(15), 0xFFFFFFFFu);
    EXPECT_EQ(automap_TeamColour(-1), 0xFFFFFFFFu);
    int placed = 0;
    for (int i = 0; i < 41; i++) {
        int slot = terr_PlaceObject(20.0f + (float)(i % 8) * 50.0f, 20.0f + (float)(i / 8) * 50.0f, AUTOMAP_DEF_MINE);
        placed += slot >= 0;
    }
    ASSERT_EQ(placed, 41);
    int unit = terr_PlaceObject(300.0f, 400.0f, editortest::kWarrior);
    int tower = terr_PlaceObject(400.0f, 400.0f, editortest::kSentryTower);
    int house = terr_PlaceObject(450.0f, 450.0f, AUTOMAP_DEF_RALLY_HOUSES[0]);
    ASSERT_GE(unit, 0);
    ASSERT_GE(tower, 0);
    ASSERT_GE(house, 0);
    terr_GetObject(unit)->team = 15;
    terr_GetObject(tower)->team = 1;
    terr_GetObject(house)->team = 1;
    renderwnd_UpdateCameraAndPick(0);  // the frame's step that lists the objects in use
    ASSERT_EQ(automap_CollectMarkers(), 2);
    const AutomapMarker* icons = nullptr;
    EXPECT_EQ(automap_GetIcons(0, &icons), AUTOMAP_MAX_ICONS);
    EXPECT_EQ(icons[0].w, 8.0f);
    EXPECT_EQ(icons[0].colour, 0xFFFFFFFFu);
    ASSERT_EQ(automap_GetIcons(1, &icons), 1);
    EXPECT_EQ(icons[0].colour, 0xFF804020u);
    float px, py;
    automap_WorldToPixel(450.0f, 450.0f, &px, &py);
    EXPECT_FLOAT_EQ(icons[0].x, px - 4.0f);
    EXPECT_FLOAT_EQ(icons[0].y, py - 4.0f);
    // A unit is twice its footprint, a building its footprint, centred on the object.
    const TerrObject* u = terr_GetObject(unit);
    const TerrObject* t = terr_GetObject(tower);
    const AutomapMarker* a = automap_GetMarker(0);
    const AutomapMarker* b = automap_GetMarker(1);
    ASSERT_TRUE(a && b);
    const AutomapMarker* unitMarker = a->colour == 0xFFFFFFFFu ? a : b;
    const AutomapMarker* towerMarker = a == unitMarker ? b : a;
    EXPECT_EQ(unitMarker->w, 2.0f * (float)u->footprintWidth);
    EXPECT_EQ(towerMarker->w, (float)t->footprintWidth);
    EXPECT_EQ(towerMarker->colour, 0xFF804020u);
    automap_WorldToPixel(t->position[0], t->position[1], &px, &py);
    EXPECT_FLOAT_EQ(towerMarker->x + towerMarker->w * 0.5f, px);
    EXPECT_FLOAT_EQ(towerMarker->y + towerMarker->h * 0.5f, py);
}

TEST_F(Automap, ASizeChangeKeepsItLeftAndBelowTheBarAndTheViewFollows) {
    HWND map = automap_GetWindow();
    SetWindowPos(map, nullptr, 10, 20, 200, 180, SWP_NOZORDER);
    RECT r;
    ASSERT_TRUE(GetWindowRect(map, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 210);
    EXPECT_EQ(r.bottom, 200);
    RECT view;
    ASSERT_TRUE(GetWindowRect(renderwnd_GetWindow(), &view));
    EXPECT_EQ(view.left, 210);
    // A move alone changes nothing of the layout.
    SetWindowPos(map, nullptr, 5, 5, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    ASSERT_TRUE(GetWindowRect(map, &r));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 5);
}

TEST_F(Automap, ThePictureIsReadBackAndPaintedWhenReady) {
    ASSERT_NE(automap_GetPixels(), nullptr);
    const uint32_t* preview = automap_RenderPreview();
    ASSERT_NE(preview, nullptr);
    // The null device draws nothing, but clears the viewport: the picture is its clear colour.
    EXPECT_EQ(preview[0], AUTOMAP_CLEAR_COLOUR);
    EXPECT_EQ(preview[AUTOMAP_PICTURE_SIDE * AUTOMAP_PICTURE_SIDE - 1], AUTOMAP_CLEAR_COLOUR);
    SendMessage(automap_GetWindow(), WM_PAINT, 0, 0);
    HBITMAP shown = wingdi_WindowPicture(automap_GetWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(wingdi_GetPixel(shown, 77, 77) & 0xFFFFFFu, AUTOMAP_CLEAR_COLOUR & 0xFFFFFFu);
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(3)) << ReportCapture::Text();
}

// The export's header carries the mini-map's picture: on the null device its
// clear colour throughout (alpha included, as stored), where a map exported
// without the mini-map has none.
TEST_F(Automap, TheExportsPreviewIsThePicture) {
    binfile_Init();
    bmssave_Init();
    const std::string path = folder / "preview.bms";
    constexpr size_t kPreviewAt = 12;  // after the flags and the four text ids
    auto preview = [&](std::vector<uint32_t>* out) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto get32 = [&](size_t at) {
            return (uint32_t)file[at] | (uint32_t)file[at + 1] << 8 | (uint32_t)file[at + 2] << 16 |
                   (uint32_t)file[at + 3] << 24;
        };
        for (size_t at = 16; at + 16 <= file.size();) {
            uint32_t id = get32(at), size = get32(at + 8);
            if (size > file.size() - at - 16) return false;
            if (id == ((uint32_t)'H' << 24 | (uint32_t)'D' << 16 | (uint32_t)'R' << 8 | '0')) {
                if (size < kPreviewAt + 4 * AUTOMAP_PICTURE_SIDE * AUTOMAP_PICTURE_SIDE) return false;
                out->clear();
                for (int i = 0; i < AUTOMAP_PICTURE_SIDE * AUTOMAP_PICTURE_SIDE; i++)
                    out->push_back(get32(at + 16 + kPreviewAt + 4 * (size_t)i));
                return true;
            }
            at += 16 + (size_t)size;
        }
        return false;
    };
    std::vector<uint32_t> pixels;
    ASSERT_EQ(export_WriteBms(path.c_str()), 1);
    ASSERT_TRUE(preview(&pixels));
    for (uint32_t p : pixels) ASSERT_EQ(p, AUTOMAP_CLEAR_COLOUR);
    automap_Shutdown();
    ASSERT_EQ(export_WriteBms(path.c_str()), 1);
    ASSERT_TRUE(preview(&pixels));
    for (uint32_t p : pixels) ASSERT_EQ(p, 0u);
}

}  // namespace
