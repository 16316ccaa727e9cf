// The save and load windows' list on the OpenGL back end in a real window (a
// private Xvfb when there is no display), read back pixel by pixel: every
// row draws its text, the selected row lies on its dark background with its
// light text, and folders draw their icon before their name.
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/savelist.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlist.h"
#include "shared/core/text.h"
#include "shared/render/render_fixture.h"
#include "support/demo_texts.h"
#include "support/interface_host.h"

namespace {

constexpr int kListId = 10, kListX = 46, kListY = 116;

class SaveListGL : public rendertest::DemoGLDevice {
protected:
    SaveListGL() : DemoGLDevice("oru_savelist_gl", "save list pixels", 800, 600) {}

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
    // What the pixels of a rectangle are, by kind.
    struct Seen {
        int dark = 0;   // the selected row's background (a dark blue)
        int light = 0;  // the selected row's text
        int text = 0;   // an ordinary row's text (brown)
        int icon = 0;   // a folder icon's face (ochre)
        int total = 0;
    };
    Seen Look(int x0, int y0, int x1, int y1) {
        Seen s;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                uint32_t c = Pixel(x, y);
                int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
                s.total++;
                if (b > r && b > 20 && b < 90 && r < 50) s.dark++;
                if (r > 150 && b > 110) s.light++;
                if (r > 40 && r < 140 && r > g && g > b) s.text++;
                if (r > 150 && r > g && g > b && b < 110) s.icon++;
            }
        return s;
    }
    bool toolkit = false;
};

TEST_F(SaveListGL, RowsTheSelectedRowsBackgroundAndFolderIconsAreDrawn) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWinDesc desc = {};
    desc.width = 800;
    desc.height = 600;
    desc.flags = RWF_VISIBLE;
    RWin* window = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(window, nullptr);
    savelist_CreateControls(window, kListId, 300, 19, 0);
    RWin* list = rwin_GetChildByID(window, kListId);
    ASSERT_NE(list, nullptr);
    const char* lines[] = {"..", "Older", "Marsh Clans\tQuelmoor\t3\tAldric\t2026-12-01\t10:15",
                           "Reed Outpost\tVossa\t7\tMereth\t2026-12-02\t18:40"};
    for (int i = 0; i < 4; i++) {
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)lines[i], 0);
        ASSERT_EQ(index, i);
        if (i < 2) rwin_SendMessage(list, RWM_LB_ADDFLAGS, index, RWIN_LB_FOLDER);
    }
    rwin_SendMessage(list, RWM_LB_SETSEL, 2, 0);
    int rows = (int)rwin_SendMessage(list, RWM_LB_GETROWS, 0, 0);
    ASSERT_GT(rows, 4);
    int rowHeight = list->height / rows;
    ASSERT_GE(rowHeight, 12);
    DrawFrame([] { rwin_DrawAll(); });

    auto row = [&](int r, int x0, int x1) {
        return Look(kListX + x0, kListY + r * rowHeight, kListX + x1, kListY + (r + 1) * rowHeight);
    };
    // The selected row: its background across the list, its text light.
    Seen selected = row(2, 0, 700);
    EXPECT_GT(selected.dark, selected.total / 2) << "the selected row's dark background";
    EXPECT_GT(selected.light, 20) << "the selected row's text";
    // An ordinary row: no background, its columns in the text colour.
    Seen plain = row(3, 0, 700);
    EXPECT_EQ(plain.dark, 0);
    EXPECT_GT(plain.text, 20) << "the last row's text";
    for (int x : {0, 230, 400, 538}) EXPECT_GT(row(3, x, x + 40).text, 0) << "the column at " << x;
    // Folders: the icon in the first 22 pixels, the name after it.
    for (int r : {0, 1}) {
        EXPECT_GT(row(r, 2, 22).icon, 60) << "row " << r << "'s folder icon";
        EXPECT_GT(row(r, 24, 200).text, 5) << "row " << r << "'s folder name";
    }
    EXPECT_EQ(row(3, 2, 22).icon, 0) << "a saved game has no icon";
    // Below the rows nothing is drawn.
    Seen empty = row(5, 0, 700);
    EXPECT_EQ(empty.dark + empty.light + empty.text + empty.icon, 0);
}

}  // namespace
