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
#include "game/program/mainloop.h"
#include "game/program/mainpics.h"
#include "game/ui/rwin.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/d3d.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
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

// The runnable folder as the current folder, the file layer and settings
// names started, and a shown 800 x 600 window of the class; null when it
// cannot be made.
HWND OpenSplashWindow(const std::string& runDir, const testsupport::TempFolder& config, const char* windowClass) {
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    if (chdir(runDir.c_str()) != 0) return nullptr;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Splash Test", "1");
    RECT frame = {0, 0, 800, 600};
    AdjustWindowRect(&frame, WS_CAPTION, 0);
    HWND window = CreateWindowEx(0, windowClass, "splash", WS_CAPTION, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    if (window) ShowWindow(window, SW_SHOW);
    return window;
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
    HWND window = OpenSplashWindow(runDir, config, "SplashTestWindow");
    ASSERT_NE(window, nullptr);
    testsupport::ReportCapture reports;
    d3d8_CapturePresents(true);
    ASSERT_EQ(d3d_Init(window, 0, 0, 0, 0), 1);
    ASSERT_EQ(texturemgr_Init(nullptr), 1);
    primitive_Init(nullptr);

    mainpics_ShowSplashScreen();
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

// The splash with its texts, as the program starts it (textures, materials,
// primitives, fonts, the toolkit's root), compared in grey levels with the
// reference picture kept in the tests: the band of the 800 x 600 window that
// holds the about text and the version line. ORU_WRITE_REFERENCE=1 writes the
// reference afresh from what this machine drew.
TEST(SplashOnGL, TheTextsMatchTheReferencePicture) {
    constexpr int kLeft = 380, kTop = 360, kWidth = 420, kHeight = 100;
    const std::string reference = ORU_FIXTURES "/pictures/splash_texts_800x600.tga";
    std::string runDir;
    if (testsupport::FindGameProgram(&runDir).empty()) GTEST_SKIP() << "no runnable folder built";
    if (!rendertest::StartXVideo("1024x768x24", "SplashTextWindow", DefWindowProc)) GTEST_SKIP() << "no X video";
    testsupport::TempFolder config{"oru_splash_texts"};
    HWND window = OpenSplashWindow(runDir, config, "SplashTextWindow");
    ASSERT_NE(window, nullptr);
    testsupport::ReportCapture reports;
    d3d8_CapturePresents(true);
    ASSERT_EQ(d3d_Init(window, 0, 0, 0, 0), 1);
    IDirect3DDevice8* device = d3d_GetData()->device;
    ASSERT_GT(text_SetDebugMode(0), 720);
    ASSERT_EQ(texturemgr_Init(nullptr), 1);
    ASSERT_EQ(materiallist_Init(device), 1);
    ASSERT_EQ(primitive_Init(nullptr), 1);
    ASSERT_EQ(font_CreateBaseMaterial(), 1);
    ASSERT_EQ(fontmgr_Init(0), 1);
    ASSERT_EQ(rwin_Init(), 1);
    RWinDesc root = {};
    ASSERT_NE(rwin_CreateMainWindow(window, &root), 0);
    str_SafeCopy(main_GetDataForTest()->versionText, "1.2.3", sizeof main_GetDataForTest()->versionText);

    mainpics_ShowSplashScreen();
    std::vector<uint8_t> grey((size_t)kWidth * kHeight);
    for (int j = 0; j < kHeight; j++)
        for (int i = 0; i < kWidth; i++) {
            uint32_t got = 0;
            ASSERT_TRUE(d3d8_ReadPresentedPixel(device, (uint32_t)(kLeft + i), (uint32_t)(kTop + j), &got));
            grey[(size_t)j * kWidth + i] =
                (uint8_t)((((got >> 16) & 0xFF) * 77 + ((got >> 8) & 0xFF) * 150 + (got & 0xFF) * 29) >> 8);
        }
    // The toolkit's cursors and icons are not in the demo data yet; nothing
    // the splash draws with may be missing.
    for (const char* part : {"ont", "aterial", "rimitive", "interface\\KestsALL"})
        EXPECT_EQ(reports.Text().find(part), std::string::npos) << reports.Text();
    rwin_Shutdown();
    fontmgr_Shutdown();
    font_ReleaseBaseMaterial();
    primitive_Shutdown();
    materiallist_Shutdown();
    texturemgr_Shutdown();
    d3d_Shutdown();
    d3d8_CapturePresents(false);
    text_Shutdown();
    file_Shutdown();
    DestroyWindow(window);

    // An 8-bit grey TGA, rows bottom-up.
    const char* write = getenv("ORU_WRITE_REFERENCE");
    if (write && strcmp(write, "1") == 0) {
        std::vector<uint8_t> file(18, 0);
        file[2] = 3;
        file[12] = (uint8_t)kWidth;
        file[13] = (uint8_t)(kWidth >> 8);
        file[14] = (uint8_t)kHeight;
        file[15] = (uint8_t)(kHeight >> 8);
        file[16] = 8;
        for (int j = kHeight - 1; j >= 0; j--)
            file.insert(file.end(), grey.begin() + (ptrdiff_t)j * kWidth, grey.begin() + (ptrdiff_t)(j + 1) * kWidth);
        std::ofstream out(reference, std::ios::binary);
        out.write((const char*)file.data(), (std::streamsize)file.size());
        ASSERT_TRUE(out.good()) << reference;
    }
    std::vector<uint8_t> file = ReadAll(reference);
    TgaInfo info;
    ASSERT_TRUE(tload_ReadTGAInfo(file.data(), file.size(), &info)) << reference;
    ASSERT_EQ(info.width, kWidth);
    ASSERT_EQ(info.height, kHeight);
    std::vector<uint32_t> want((size_t)kWidth * kHeight);
    ASSERT_TRUE(tload_ReadTGA32(file.data(), file.size(), want.data(), want.size()));
    // The text must be there: the reference holds many white pixels.
    int white = 0, off = 0;
    for (size_t k = 0; k < grey.size(); k++) {
        white += (want[k] & 0xFF) > 200;
        off += abs((int)grey[k] - (int)(want[k] & 0xFF)) > 48;
    }
    EXPECT_GT(white, 300) << "the reference shows no text";
    // The software rasteriser may place an edge a pixel apart.
    EXPECT_LE(off, (int)grey.size() / 100) << off << " pixels differ";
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
