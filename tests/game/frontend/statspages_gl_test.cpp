// The three mission statistics pages on the OpenGL back end in a real
// window (a private Xvfb when there is no display), read back pixel by
// pixel: each page draws its own column headers and values, so no two pages
// look alike, and each draws the same title and team rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/frontend/statspages.h"
#include "game/sim/teammgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/text.h"
#include "shared/render/render_fixture.h"
#include "support/demo_texts.h"
#include "support/interface_host.h"

namespace {

class StatsPagesGL : public rendertest::DemoGLDevice {
protected:
    StatsPagesGL() : DemoGLDevice("oru_statspages_gl", "statistics pages pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        testsupport::ResetInterfaceHost();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        teammgr_ResetTeams();
        // Two teams took part, with statistics that differ from page to page.
        for (int team : {1, 2}) {
            TeamRecord* t = teammgr_GetTeam(team);
            t->assigned = 1;
            t->attributes |= TEAM_ATTR_IN_USE;
            strcpy(t->name, team == 1 ? "Marsh Clans" : "Reed Outpost");
        }
    }
    void TearDown() override {
        if (toolkit) {
            teammgr_ResetTeams();
            rwin_Shutdown();
            testsupport::ResetInterfaceHost();
            text_Shutdown();
        }
        DemoGLDevice::TearDown();
    }
    // The page alone on the screen, drawn once: every fourth pixel of every
    // fourth row (each pixel is read back on its own), as rows.
    std::vector<uint32_t> Draw(RWinProc proc) {
        RWinDesc desc = {};
        desc.width = 800;
        desc.height = 600;
        desc.proc = proc;
        RWin* page = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        std::vector<uint32_t> pixels;
        if (!page) return pixels;
        rwin_ShowWindow(page, RWIN_SHOW);
        // Where its slide-in ends: in place and opaque (finishing a slide
        // early only puts it in place; the pages do that when they hide).
        rwin_FinishSlide(page);
        rwin_SendMessage(page, RWM_SETALPHA, 255, 0);
        DrawFrame([] { rwin_DrawAll(); });
        for (int y = 0; y < kRowsBottom; y += kStep)
            for (int x = 0; x < 800; x += kStep) pixels.push_back(Pixel(x, y) & 0xFFFFFFu);
        rwin_ShowWindow(page, RWIN_HIDE);
        rwin_DestroyWindow(page);
        return pixels;
    }
    // Above the button row: the title, the headers and the team rows.
    static constexpr int kStep = 4, kRow = 800 / kStep, kRowsBottom = 480;
    static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int y0, int y1) {
        int n = 0;
        for (int y = y0 / kStep; y < y1 / kStep; y++)
            for (int x = 0; x < kRow; x++) n += a[(size_t)y * kRow + x] != b[(size_t)y * kRow + x];
        return n;
    }
    bool toolkit = false;
};

TEST_F(StatsPagesGL, EachPageDrawsItsOwnHeadersUnderTheSameTitle) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    std::vector<uint32_t> pages[3] = {Draw(frontend_StatsPage1Proc), Draw(frontend_StatsPage2Proc),
                                      Draw(frontend_StatsPage3Proc)};
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(pages[i].size(), (size_t)(kRow * kRowsBottom / kStep)) << "page " << i + 1;
        int lit = 0;
        for (uint32_t c : pages[i]) lit += c != 0;
        EXPECT_GT(lit, 50) << "page " << i + 1 << " draws its title, headers and rows";
    }
    // The title band (above the headers) is the same on every page; the
    // headers and rows below it tell each page from the others.
    constexpr int kTitleBottom = 60, kHeaderTop = 100;
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++) {
            EXPECT_EQ(Differing(pages[i], pages[j], 0, kTitleBottom), 0) << "pages " << i + 1 << " and " << j + 1;
            EXPECT_GT(Differing(pages[i], pages[j], kHeaderTop, kRowsBottom), 40)
                << "pages " << i + 1 << " and " << j + 1 << " look alike";
        }
}

// With no team that took part the pages draw their title and headers and
// no row: the band under the headers stays as it is without teams.
TEST_F(StatsPagesGL, WithNoTeamOnlyTheTitleAndHeadersAreDrawn) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    std::vector<uint32_t> withTeams = Draw(frontend_StatsPage1Proc);
    for (int team : {1, 2}) teammgr_GetTeam(team)->assigned = 0;
    std::vector<uint32_t> without = Draw(frontend_StatsPage1Proc);
    ASSERT_EQ(without.size(), withTeams.size());
    constexpr int kTitleBottom = 60, kRowsTop = 144;  // the headers end at 140
    EXPECT_EQ(Differing(withTeams, without, 0, kTitleBottom), 0) << "the same title";
    int lit = 0;
    for (int y = 0; y < kRowsTop / kStep; y++)
        for (int x = 0; x < kRow; x++) lit += without[(size_t)y * kRow + x] != 0;
    EXPECT_GT(lit, 20) << "the title and headers";
    EXPECT_GT(Differing(withTeams, without, kRowsTop, kRowsBottom), 40) << "the teams' rows went";
    int rowsLit = 0;
    for (int y = kRowsTop / kStep; y < kRowsBottom / kStep; y++)
        for (int x = 0; x < kRow; x++) rowsLit += without[(size_t)y * kRow + x] != 0;
    EXPECT_EQ(rowsLit, 0) << "no row without a team";
}

}  // namespace
