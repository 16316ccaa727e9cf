// The start-up pictures of the demo data set, drawn through the renderer in a
// real window: the splash path on the OpenGL device, read back texel for texel
// against the picture file, and the game program itself under X, whose
// screen shows the black logo while it is up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/program/main.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/render_fixture.h"
#include "shared/render/tload.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The splash path of the program on the OpenGL device in an 800 x 600 window:
// the picture of the 800 x 600 class lies centred, each pixel its texel.
TEST(SplashOnGL, ThePictureIsPresentedTexelForTexel) {
    std::string runDir;
    if (testsupport::FindGameProgram(&runDir).empty()) GTEST_SKIP() << "no runnable folder built";
    if (!rendertest::StartXVideo("1024x768x24", "SplashTestWindow", DefWindowProc)) GTEST_SKIP() << "no X video";
    std::string picture = runDir + "/textures/interface/KestsALL_800x600.tga";
    std::vector<uint8_t> file = ReadAll(picture);
    TgaInfo info;
    ASSERT_TRUE(tload_ReadTGAInfo(file.data(), file.size(), &info)) << picture;
    std::vector<uint32_t> texels((size_t)info.width * info.height);
    ASSERT_TRUE(tload_ReadTGA32(file.data(), file.size(), texels.data(), texels.size()));

    testsupport::TempFolder config{"oru_splash"};
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    ASSERT_EQ(chdir(runDir.c_str()), 0);
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Splash Test", "1");
    RECT frame = {0, 0, 800, 600};
    AdjustWindowRect(&frame, WS_CAPTION, 0);
    HWND window = CreateWindowEx(0, "SplashTestWindow", "splash", WS_CAPTION, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    testsupport::ReportCapture reports;
    d3d8_CapturePresents(true);
    ASSERT_EQ(d3d_Init(window, 0, 0, 0, 0), 1);
    ASSERT_EQ(texturemgr_Init(nullptr), 1);
    primitive_Init(nullptr);

    main_ShowSplashScreen();
    IDirect3DDevice8* device = d3d_GetData()->device;
    int x = (800 - info.width) / 2, y = (600 - info.height) / 2, wrong = 0;
    for (int j = -1; j <= info.height && wrong < 5; j++) {
        for (int i = -1; i <= info.width && wrong < 5; i++) {
            bool inside = i >= 0 && j >= 0 && i < info.width && j < info.height;
            uint32_t want = inside ? texels[(size_t)j * info.width + i] & 0xFFFFFFu : 0;
            uint32_t got = 0;
            ASSERT_TRUE(d3d8_ReadPresentedPixel(device, (uint32_t)(x + i), (uint32_t)(y + j), &got));
            if ((got & 0xFFFFFFu) != want) {
                ADD_FAILURE() << "pixel (" << i << ", " << j << "): " << std::hex << got << " for " << want;
                wrong++;
            }
        }
    }
    EXPECT_EQ(texturemgr_GetCount(), 0) << "the picture is let go after its frame";
    EXPECT_FALSE(reports.SawAny());
    primitive_Shutdown();
    texturemgr_Shutdown();
    d3d_Shutdown();
    d3d8_CapturePresents(false);
    file_Shutdown();
    DestroyWindow(window);
}

// Pixels of the screen in the logo's gold (its bar and ring: red 220, blue 70).
int GoldPixels(const std::string& dump, const std::string& raw) {
    if (testsupport::RunProgram("xwd", {"-root", "-silent", "-out", dump}).exitCode != 0) return -1;
    if (testsupport::RunProgram("convert", {"xwd:" + dump, "-depth", "8", "rgb:" + raw}).exitCode != 0) return -1;
    std::vector<uint8_t> rgb = ReadAll(raw);
    int gold = 0;
    for (size_t p = 0; p + 2 < rgb.size(); p += 3) gold += rgb[p] == 220 && rgb[p + 2] == 70;
    return gold;
}

// The program started as a player starts it (no shortened waits): while the
// black logo is up, before the front end, the screen shows it.
TEST(OruPictures, TheBlackLogoIsOnTheScreenBeforeTheFrontEnd) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    testsupport::GameRun game{"oru_pictures"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    testsupport::ChildOptions options = game.Options();
    for (auto& [name, value] : options.setEnv)
        if (name == "ORU_FAST_START") value = "0";
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.push_back({"ORU_DIALOG_DEFAULTS", "1"});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    // Grabs the screen until the logo shows; a grab counts only when the
    // front end had not begun once it was taken.
    int gold = 0;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (gold == 0 && child.Running() && std::chrono::steady_clock::now() < deadline) {
        int seen = GoldPixels(game / "screen.xwd", game / "screen.rgb");
        ASSERT_GE(seen, 0) << "xwd or convert failed";
        if (child.Errors().find("main state 2\n") != std::string::npos) break;
        gold = seen;
        usleep(100 * 1000);
    }
    // The bar alone is 192 x 16 pixels.
    EXPECT_GE(gold, 192 * 16) << child.Errors();
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(30s).exitCode, 0);
}

}  // namespace
