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
#include "game/frontend/optionsaudio.h"
#include "game/frontend/optionsinfo.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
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

namespace {

// The Audio page draws its four volume labels and switch labels in the
// labels' dark blue on the window's light picture, with a slider under each
// volume label, and the words drawn are the table's for those places.
TEST_F(InfoPageGL, TheAudioPageDrawsItsLabelsOverItsSliders) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* tabs = options_OpenWindow(nullptr);
    ASSERT_TRUE(tabs);
    rwin_SendMessage(tabs, RWM_COMMAND, 3, 0);  // the Audio tab
    for (int tick = 0; tick < 60; tick++) rwin_Update();
    RWin* page = nullptr;
    for (int i = 0; i < tabs->childCount && !page; i++)
        if (RWin* s = rwin_GetChildByID(tabs->children[i], OPTIONS_AUDIO_SPEECH))
            if (s->kind == RWIN_KIND_SLIDER) page = tabs->children[i];
    ASSERT_TRUE(page);
    int left = 0, top = 0;
    rwin_WindowToScreen(page, &left, &top);
    DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
    struct LabelCase {
        int text, y;
        const char* words;
    };
    const LabelCase cases[] = {
        {638, 14, "Effects"}, {639, 64, "Music"}, {640, 114, "Ambient"}, {641, 164, "Speech"}, {642, 212, "Preview"}};
    for (const LabelCase& c : cases) {
        EXPECT_NE(std::string(text_GetText(c.text)).find(c.words), std::string::npos) << c.text;
        EXPECT_GT(PixelsNear(left + 60, top + c.y, left + 200, top + c.y + 16, 0x1B3247), 8)
            << "dark blue label " << c.text;
        uint32_t beside = Pixel(left + 320, top + c.y + 6);
        int light = ((int)(beside >> 16 & 0xFF) * 3 + (int)(beside >> 8 & 0xFF) * 6 + (int)(beside & 0xFF)) / 10;
        EXPECT_GT(light, 150) << "on the light picture, not a dark one: " << c.text << std::hex << " " << beside;
    }
    for (int id : {OPTIONS_AUDIO_EFFECTS, OPTIONS_AUDIO_MUSIC, OPTIONS_AUDIO_AMBIENT, OPTIONS_AUDIO_SPEECH}) {
        RWin* slider = rwin_GetChildByID(page, id);
        ASSERT_TRUE(slider);
        EXPECT_TRUE(rwin_IsShown(slider)) << id;
        EXPECT_EQ(slider->width, 354) << id;
    }
}

}  // namespace
