// The 3D view's frame on the null device: which layers a frame draws by the
// display flags and the tool mode, the markers mouse look leaves out, the
// placement footprint's colour, and Build Detail Map's tiles, picture and
// the camera and gridlines it gives back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/statusbar.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "support/editor_defs.h"
#include "support/editor_object_tool.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

// The tool mode the view sees. Tests write it directly, and the view reads it through the Mode
// callback.
int mode = TOOL_HEIGHTMAP;
int Mode(void) { return mode; }
int NoKey(int) { return 0; }
// Stands in for the undo code's pause, so that no test spends time waiting.
void NoPause(unsigned) {}

class RenderWndDraw : public ::testing::Test {
protected:
    // The host goes in before anything can ask for the tool mode, and the frame window must exist
    // before the device is created in it. The camera stands 100 above the map's middle at (64, 64)
    // and looks straight down, so the centre of the view is the centre of the map. The tests for
    // the footprint and the detail map rely on that position.
    void SetUp() override {
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        registry_SetNames("Tolan Games", "Render Window Draw Test", "1");
        ReportCapture::Start();
        mode = TOOL_HEIGHTMAP;
        RenderWndHost h{};
        h.toolMode = Mode;
        h.keyHeld = NoKey;
        renderwnd_SetHost(&h);
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objectwnd_Destroy();
        frame = editortest::CreateViewFrame("RenderWndDrawFrame");
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(renderwnd_CreateDevice(), 1);
        float p[4] = {64, 64, 100, 0};
        renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
    }
    // The view is destroyed while its host and frame still exist, and the map goes after the
    // windows that show it.
    void TearDown() override {
        objectwnd_Destroy();
        renderwnd_Destroy();
        renderwnd_SetHost(nullptr);
        if (frame) DestroyWindow(frame);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // The camera and the pick are brought up to date before drawing, so the markers follow the
    // current cursor and mode. The result is a set of RENDERWND_DREW_ bits, one for each layer
    // that was drawn.
    static uint32_t Frame() {
        renderwnd_UpdateCameraAndPick(0);
        renderwnd_Draw(0);
        return renderwnd_GetFramePasses();
    }
    // Sends whatever mouse message it is given; the tests here use it for moves. The position is
    // in pixels of the view, and the message has been handled when this returns.
    static void Click(UINT message, int x, int y) { SendMessage(renderwnd_GetWindow(), message, 0, MAKELPARAM(x, y)); }
    testsupport::TempFolder folder{"renderwnddraw"};
    HWND frame = nullptr;
};

// Each row names a mode, the flags to switch, the layers that must appear and those that must not.
// The terrain shows both ways: texture mode draws it with no flag, while height map mode draws it
// only once 0x04 is on.
TEST_F(RenderWndDraw, ALayerIsDrawnWhenItsFlagIsOnOrItsModeIsCurrent) {
    ASSERT_EQ(renderwnd_GetDisplayFlags() & 0x04u, 0u) << "Display Textures starts off here";
    struct Case {
        int mode;
        uint32_t flags;
        uint32_t drawn, notDrawn;
    };
    const Case cases[] = {
        {TOOL_TEXTURES, 0, RENDERWND_DREW_TERRAIN | RENDERWND_DREW_TEXTURE_BRUSH, RENDERWND_DREW_WATER},
        {TOOL_HEIGHTMAP, 0, RENDERWND_DREW_VERTEX_MARKER, RENDERWND_DREW_TERRAIN | RENDERWND_DREW_TEXTURE_BRUSH},
        {TOOL_HEIGHTMAP, 0x04, RENDERWND_DREW_TERRAIN, 0},
        {TOOL_WATER, 0, RENDERWND_DREW_WATER, RENDERWND_DREW_TERRAIN},
        {TOOL_OBJECTS, 0x02, RENDERWND_DREW_OBJECTS | RENDERWND_DREW_BORDER, RENDERWND_DREW_VERTEX_MARKER},
    };
    for (const Case& c : cases) {
        mode = c.mode;
        uint32_t was = renderwnd_GetDisplayFlags();
        // This switches bits over and does not set them, which is why the test first makes sure
        // that 0x04 is off.
        renderwnd_ToggleDisplayFlag(c.flags);
        uint32_t drawn = Frame();
        EXPECT_EQ(drawn & c.drawn, c.drawn) << c.mode << " " << c.flags;
        EXPECT_EQ(drawn & c.notDrawn, 0u) << c.mode << " " << c.flags;
        // The exclusive or leaves just the bits that this row changed, and switching them again
        // restores the old flags. If 0x04 was turned on, the result is 0x04 and it goes off again.
        renderwnd_ToggleDisplayFlag(renderwnd_GetDisplayFlags() ^ was);
    }
}

TEST_F(RenderWndDraw, MouseLookLeavesOutTheMarkerTheBrushAndTheHeightBrush) {
    const uint32_t markers = RENDERWND_DREW_VERTEX_MARKER | RENDERWND_DREW_TEXTURE_BRUSH | RENDERWND_DREW_HEIGHT_BRUSH;
    for (int m : {TOOL_HEIGHTMAP, TOOL_TEXTURES, TOOL_HEIGHTBRUSH}) {
        mode = m;
        // Without mouse look at least one marker has to show, or the check for none below would
        // prove nothing.
        EXPECT_NE(Frame() & markers, 0u) << m;
        renderwnd_BeginMouseLook();
        EXPECT_EQ(Frame() & markers, 0u) << m;
        renderwnd_EndMouseLook();
    }
}

TEST_F(RenderWndDraw, AFootprintThatLeavesTheMapIsDrawnRed) {
    if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions";
    objtype_Reset();
    mode = TOOL_OBJECTS;
    ASSERT_TRUE(editortest::ChooseObjectDef(frame, editortest::kGarrison));  // 3 x 3
    const View* v = renderwnd_GetView();
    // The cursor over the map's middle, then over its very edge (x = 0).
    Click(WM_MOUSEMOVE, v->width / 2, v->height / 2);
    EXPECT_NE(Frame() & RENDERWND_DREW_FOOTPRINT, 0u);
    EXPECT_EQ(renderwnd_GetFootprintColour(), RENDERWND_FOOTPRINT_FREE);
    double m[16];
    renderwnd_WorldToScreen(m);
    // Projects the world point (0.5, 64, 6.4) by hand: the first, second and fourth rows of the
    // matrix give x, y and w, and dividing by w gives pixels. At 0.5 the cursor is still on the
    // map, but a 3 x 3 footprint around it reaches past x = 0.
    double w = m[12] * 0.5 + m[13] * 64 + m[14] * 6.4 + m[15];
    int x = (int)((m[0] * 0.5 + m[1] * 64 + m[2] * 6.4 + m[3]) / w),
        y = (int)((m[4] * 0.5 + m[5] * 64 + m[6] * 6.4 + m[7]) / w);
    Click(WM_MOUSEMOVE, x, y);
    EXPECT_NE(Frame() & RENDERWND_DREW_FOOTPRINT, 0u);
    EXPECT_EQ(renderwnd_GetFootprintColour(), RENDERWND_FOOTPRINT_BLOCKED);
}

TEST_F(RenderWndDraw, BuildDetailMapDrawsNineTilesJoinsThemAndGivesTheCameraBack) {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The pictures go to ScreenShots below the current directory, so the test works inside its own
    // folder. The directory belongs to the whole process and has to be set back at the end.
    ASSERT_EQ(chdir(folder.String().c_str()), 0);
    // Building switches the gridlines off for its tiles, so they have to be on beforehand for
    // their return to be visible.
    renderwnd_ToggleDisplayFlag(0x01);  // gridlines on
    float before[4];
    uint32_t yaw, pitch, roll;
    renderwnd_GetCamera(before, &yaw, &pitch, &roll);
    int joined = renderwnd_BuildDetailMap("flat");
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(renderwnd_GetDetailTiles(), 9);
    float after[4];
    uint32_t yaw2, pitch2, roll2;
    renderwnd_GetCamera(after, &yaw2, &pitch2, &roll2);
    for (int k = 0; k < 3; k++) EXPECT_EQ(after[k], before[k]);
    EXPECT_EQ(yaw2, yaw);
    EXPECT_EQ(pitch2, pitch);
    EXPECT_NE(renderwnd_GetDisplayFlags() & 0x01u, 0u) << "the gridlines come back";
    EXPECT_FALSE(renderwnd_IsMouseLook());
    std::ifstream picture(folder.Path() / "ScreenShots" / "detail_flat.tga", std::ios::binary);
    ASSERT_TRUE(picture.good());
    unsigned char header[18] = {};
    picture.read((char*)header, sizeof header);
    // A TGA header holds the width in bytes 12 and 13 and the height in bytes 14 and 15, low byte
    // first: 0x67 and 0x08 make 0x0867, which is 2151.
    EXPECT_EQ(header[12] | header[13] << 8, 2151);
    EXPECT_EQ(header[14] | header[15] << 8, 2151);
    int tiles = 0;
    // Counts names that begin with flat_. The joined picture, detail_flat.tga, doesn't match.
    for (const auto& e : std::filesystem::directory_iterator(folder.Path() / "ScreenShots"))
        tiles += e.path().filename().string().rfind("flat_", 0) == 0;
    EXPECT_EQ(tiles, 0) << "the joined tiles are removed";
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(RenderWndDraw, ATileThatCannotBeWrittenIsReportedOnce) {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.String().c_str()), 0);
    // A plain file with the folder's name keeps the folder from being made, so none of the nine
    // tiles can be written.
    std::ofstream(folder / "ScreenShots") << "a file where the folder would be";
    ReportCapture::Clear();
    EXPECT_EQ(renderwnd_BuildDetailMap("flat"), 0);
    EXPECT_EQ(renderwnd_GetDetailTiles(), 9) << "every tile is still drawn";
    // Nine writes fail, but the user gets one report for the whole build. The reports were cleared
    // just before, so SetUp's can't be counted.
    EXPECT_EQ(ReportCapture::Count("could not be written"), 1);
    float p[4];
    renderwnd_GetCamera(p, nullptr, nullptr, nullptr);
    // 100 is the height that SetUp gave the camera. The angles aren't needed here, and
    // renderwnd_GetCamera takes null for them.
    EXPECT_EQ(p[2], 100.0f) << "the camera comes back in every case";
    ASSERT_EQ(chdir(here), 0);
}

}  // namespace
