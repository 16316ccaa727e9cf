// The update check's download window on the OpenGL back end in a real window
// (a private Xvfb when there is no display), against a loopback patch
// server: while the second of two files waits on the server, the frame shows
// the overall bar about half full and the file bar empty, read back pixel by
// pixel; the accepted patch then relaunches the game and the window is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/frontend/patchcheck.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/registry.h"
#include "shared/render/render_fixture.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

class PatchCheckGL;
PatchCheckGL* running = nullptr;

struct Seen {
    int frames = 0;       // frames drawn with the download window up
    int overallLit = -1;  // pixels of the overall bar's colour on its row, at the half-way frame
    int fileLit = -1;
    int barWidth = 0;
    int percent = -1;
    int relaunches = 0;
    int changeLogText = -1;  // lit pixels inside the change log's list
    int changeLogFrames = 0;
} seen;

void* AnswerBox(const char*, int buttonSet, void (*answer)(int32_t)) {
    if (buttonSet == RWIN_MB_OK) answer(1000);
    if (buttonSet == RWIN_MB_KEEPREVERT) answer(1002);
    return &seen;
}
void CloseBox(void*) {}
long Start(const std::string&, const std::vector<std::string>&, const std::string&) {
    seen.relaunches++;
    return 1;
}
void Quit(void) {}
void NoArchives(void) {}
void ShowChangeLog(const char*) {}
int Pump(void);

class PatchCheckGL : public rendertest::DemoGLDevice {
protected:
    PatchCheckGL() : DemoGLDevice("oru_patchcheck_gl", "patch check pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        registry_WriteString("PatchServer", "127.0.0.1");
        registry_WriteDword("PatchPort", (uint32_t)server.Port());
        registry_WriteString("PatchManifest", "/manifest.xml");
        PatchCheckHooks hooks = {AnswerBox, CloseBox, Pump, Start, Quit, NoArchives, NoArchives, ShowChangeLog};
        patchcheck_SetHooks(&hooks);
        seen = Seen();
        running = this;
    }

    void TearDown() override {
        running = nullptr;
        patchcheck_SetHooks(nullptr);
        if (toolkit) rwin_Shutdown();
        DemoGLDevice::TearDown();
    }

public:
    // Pixels on one row of the bar's width whose colour is the bar's.
    int BarPixels(int x, int y, int width, uint32_t colour) {
        int lit = 0;
        for (int i = 0; i < width; i++) {
            uint32_t p = Pixel(x + i, y);
            int dr = (int)((p >> 16) & 0xff) - (int)((colour >> 16) & 0xff);
            int dg = (int)((p >> 8) & 0xff) - (int)((colour >> 8) & 0xff);
            int db = (int)(p & 0xff) - (int)(colour & 0xff);
            lit += abs(dr) < 24 && abs(dg) < 24 && abs(db) < 24;
        }
        return lit;
    }

    // The change log: one frame read back, then its button pressed.
    void ChangeLogFrame(RWin* backdrop) {
        RWin* panel = backdrop->childCount ? backdrop->children[0] : nullptr;
        RWin* list = panel ? rwin_GetChildByID(panel, 1005) : nullptr;
        if (!list) return;
        DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
        seen.changeLogFrames++;
        int x = 0, y = 0;
        rwin_WindowToScreen(list, &x, &y);
        seen.changeLogText = LitPixels(x + 2, y + 2, x + list->width - 20, y + 40, 3, 40);
        rwin_SendMessage(panel, RWM_COMMAND, 1000, 0);
    }

    void Frame() {
        if (RWin* log = rwin_FindWindowByGlobalID(PATCHCHECK_CHANGELOG_GLOBAL_ID)) {
            ChangeLogFrame(log);
            return;
        }
        RWin* backdrop = rwin_FindWindowByGlobalID(PATCHCHECK_DOWNLOAD_GLOBAL_ID);
        PatchCheckProgress progress;
        if (!backdrop || !patchcheck_GetProgress(&progress) || !progress.downloading) return;
        DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
        seen.frames++;
        // Only a frame whose values held while it was drawn.
        PatchCheckProgress after;
        if (!patchcheck_GetProgress(&after) || after.overallPercent != progress.overallPercent ||
            after.filePercent != progress.filePercent)
            return;
        if (seen.overallLit >= 0 || progress.overallPercent < 40) return;
        RWin* panel = backdrop->childCount ? backdrop->children[0] : nullptr;
        RWin* border = panel ? rwin_GetChildByID(panel, 1001) : nullptr;
        if (!border) return;
        int x = 0, y = 0;
        rwin_WindowToScreen(border, &x, &y);
        seen.percent = progress.overallPercent;
        seen.barWidth = 254;
        seen.overallLit = BarPixels(x + 9, y + 9 + 5, seen.barWidth, PATCHCHECK_OVERALL_BAR_COLOUR);
        seen.fileLit = BarPixels(x + 9, y + 24 + 5, seen.barWidth, PATCHCHECK_FILE_BAR_COLOUR);
    }

    testsupport::HttpServer server;
    bool toolkit = false;
};

int Pump(void) {
    if (running) running->Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

TEST_F(PatchCheckGL, TheDownloadWindowShowsItsBars) {
    std::string first(200000, 'a'), second(200000, 'b');
    server.Serve("/manifest.xml", Manifest({{"first.bin", first}, {"second.bin", second}}));
    server.Serve("/files/first.bin", first);
    testsupport::HttpRoute slow;
    slow.body = second;
    slow.delayMs = 1500;  // the frames to read come while it waits
    server.Route("/files/second.bin", slow);

    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
    EXPECT_GT(seen.frames, 0);
    ASSERT_GE(seen.percent, 40) << "no frame with the first file in";
    int expected = seen.barWidth * seen.percent / 100;
    EXPECT_NEAR(seen.overallLit, expected, 6) << seen.percent << "%";
    EXPECT_LE(seen.fileLit, 6) << "the file bar is empty while the second file waits";
    EXPECT_EQ(seen.relaunches, 1);
    EXPECT_EQ(rwin_FindWindowByGlobalID(PATCHCHECK_DOWNLOAD_GLOBAL_ID), nullptr);
    EXPECT_EQ(ReadAll(temp.Path() / "second.bin"), second);
}

// With nothing to update, the check called with show-log 0 shows the change
// log in its window; its text is drawn, its button closes it, and the check
// ends.
TEST_F(PatchCheckGL, TheChangeLogWindowShowsItsText) {
    server.Serve("/manifest.xml", Manifest({}));
    WriteAll(temp.Path() / "changelog.txt",
             "Version 2\nWWWWWWWW WWWWWWWW WWWWWWWW WWWWWWWW WWWWWWWW WWWWWWWW WWWWWWWW\n");
    PatchCheckHooks hooks = {AnswerBox, CloseBox, Pump, Start, Quit, NoArchives, NoArchives, nullptr};
    patchcheck_SetHooks(&hooks);
    EXPECT_EQ(patch_CheckForUpdate(0), PATCHCHECK_RAN);
    EXPECT_EQ(seen.changeLogFrames, 1);
    EXPECT_GT(seen.changeLogText, 100) << "the text in the list (a blank log lights none)";
    EXPECT_EQ(rwin_FindWindowByGlobalID(PATCHCHECK_CHANGELOG_GLOBAL_ID), nullptr);
    EXPECT_EQ(seen.relaunches, 0);
}

}  // namespace
