// The options window's Info page on the OpenGL back end in a real window (a
// private Xvfb when there is no display): its report rows are drawn in
// their own colours, the headings yellow and the values green, read back
// pixel by pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "game/frontend/frontend.h"
#include "game/frontend/options.h"
#include "game/frontend/optionsinfo.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/text.h"
#include "shared/render/render_fixture.h"
#include "support/demo_texts.h"
#include "support/interface_host.h"

namespace {

class InfoPageGL : public rendertest::DemoGLDevice {
protected:
    InfoPageGL() : DemoGLDevice("oru_infopage_gl", "info page pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        testsupport::ResetInterfaceHost();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
    }
    void TearDown() override {
        if (toolkit) {
            rwin_Shutdown();
            testsupport::ResetInterfaceHost();
            text_Shutdown();
        }
        DemoGLDevice::TearDown();
    }
    // Pixels of the rectangle (every second in each direction) near the colour.
    int PixelsNear(int x0, int y0, int x1, int y1, uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 2) n += rendertest::Near(Pixel(x, y), colour & 0xFFFFFFu, 40);
        return n;
    }
    bool toolkit = false;
};

TEST_F(InfoPageGL, HeadingsAndValuesShowInTheirColours) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* tabs = options_OpenWindow(nullptr);
    ASSERT_TRUE(tabs);
    rwin_SendMessage(tabs, RWM_COMMAND, 4, 0);  // the Info tab
    for (int tick = 0; tick < 60; tick++) rwin_Update();
    RWin* list = nullptr;
    for (int i = 0; i < tabs->childCount && !list; i++)
        if (RWin* l = rwin_GetChildByID(tabs->children[i], OPTIONS_INFO_LIST_ID))
            if (l->kind == RWIN_KIND_LISTBOX) list = l;
    ASSERT_TRUE(list);
    int left = 0, top = 0;
    rwin_WindowToScreen(list, &left, &top);
    DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
    int headings = PixelsNear(left, top, left + list->width, top + list->height, OPTIONS_INFO_HEADING);
    int values = PixelsNear(left, top, left + list->width, top + list->height, OPTIONS_INFO_VALUE);
    EXPECT_GT(headings, 20) << "yellow heading text";
    EXPECT_GT(values, 20) << "green value text";
}

}  // namespace
