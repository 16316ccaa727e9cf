// The words the screens show, read back from what the OpenGL back end drew
// in a real window (a private Xvfb when there is no display): the statistics
// pages, the load and save windows' column header, the options window's
// Graphics and Audio pages, the quick-mission screen's climate, the campaign
// screen and the online screens. Each case names a text of the table, the words it
// must carry and the rectangle it is drawn in: the screen is drawn once with
// the demo table and once with that one text blanked, and the pixels that
// change are the text's own drawing. They must be there (the words are drawn,
// not hidden under another picture) and nowhere else near (no second row of
// words lies over them, nor do they stray into a neighbour's place).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/frontend/campaign.h"
#include "game/frontend/loadwin.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/options.h"
#include "game/frontend/optionsaudio.h"
#include "game/frontend/optionsgraphics.h"
#include "game/frontend/preview.h"
#include "game/frontend/quickmission.h"
#include "game/frontend/savewin.h"
#include "game/frontend/statspages.h"
#include "game/frontend/tarnlobby.h"
#include "game/frontend/tarnscreens.h"
#include "game/sim/dcbspreview.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/shutdown.h"
#include "shared/core/text.h"
#include "shared/data/datatables.h"
#include "shared/data/desc.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/render_fixture.h"
#include "support/child_process.h"
#include "support/demo_texts.h"
#include "support/file_bytes.h"
#include "support/interface_host.h"
#include "support/tables_fixture.h"

namespace {

struct Rect {
    int x0, y0, x1, y1;
};

struct WordsCase {
    int text;
    const char* words;
    Rect where;  // in the screen's own pixels
};

// How far around a case's rectangle a stray change is looked for.
constexpr int kMargin = 24;

class ScreenWordsGL : public rendertest::DemoGLDevice {
protected:
    ScreenWordsGL() : DemoGLDevice("oru_screen_words_gl", "screen words pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        table = testsupport::ReadFileBytes(ORU_SOURCE_DIR "/data/globaltext.txt");
        ASSERT_FALSE(table.empty());
        testsupport::ResetInterfaceHost();
        ASSERT_TRUE(LoadTable({}));
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
    }
    void TearDown() override {
        if (toolkit) {
            load_CloseLoadWindow();
            savegame_CloseSaveWindow();
            rwin_Shutdown();
            testsupport::ResetInterfaceHost();
            text_Shutdown();
        }
        DemoGLDevice::TearDown();
    }

    // The demo table with these texts made a single space.
    bool LoadTable(const std::vector<int>& blanked) {
        std::string all((const char*)table.data(), table.size()), out;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(at, end - at);
            int id = -1;
            bool blank = false;
            if (sscanf(line.c_str(), "%d", &id) == 1)
                for (int b : blanked) blank = blank || b == id;
            out += blank ? std::to_string(id) + "\t " : line;
            out += '\n';
            at = end + 1;
        }
        return text_LoadBuffer(out.data(), (int)out.size(), 0) > 0;
    }

    // Opens the screen afresh (its captions are taken from the table as it is
    // built), draws it in place and opaque, and reads the rectangle back.
    // open gives the window to show and where its origin lies on the screen.
    using Open = std::function<RWin*(int* left, int* top)>;
    std::vector<uint32_t> DrawAndRead(const Open& open, const Rect& r) {
        std::vector<uint32_t> pixels;
        int left = 0, top = 0;
        RWin* shown = open(&left, &top);
        EXPECT_NE(shown, nullptr);
        if (!shown) return pixels;
        DrawFrame([] { rwin_DrawAll(); });
        for (int y = r.y0; y < r.y1; y++)
            for (int x = r.x0; x < r.x1; x++) {
                bool on = left + x >= 0 && left + x < 800 && top + y >= 0 && top + y < 600;
                pixels.push_back(on ? Pixel(left + x, top + y) & 0xFFFFFFu : 0);
            }
        return pixels;
    }

    // Each case's words, and the pixels that change when they are blanked:
    // enough inside the rectangle, none in the margin around it.
    void HoldWords(const Open& open, const WordsCase* cases, size_t count) {
        for (size_t i = 0; i < count; i++) {
            const WordsCase& c = cases[i];
            SCOPED_TRACE("text " + std::to_string(c.text));
            ASSERT_TRUE(LoadTable({}));
            EXPECT_STREQ(text_GetText(c.text), c.words);
            Rect band = {c.where.x0 - kMargin, c.where.y0 - kMargin, c.where.x1 + kMargin, c.where.y1 + kMargin};
            std::vector<uint32_t> with = DrawAndRead(open, band);
            ASSERT_TRUE(LoadTable({c.text}));
            std::vector<uint32_t> without = DrawAndRead(open, band);
            ASSERT_EQ(with.size(), without.size());
            ASSERT_FALSE(with.empty());
            int inside = 0, stray = 0;
            Rect seen = {99999, 99999, -1, -1};
            size_t k = 0;
            for (int y = band.y0; y < band.y1; y++)
                for (int x = band.x0; x < band.x1; x++, k++) {
                    if (with[k] == without[k]) continue;
                    bool in = x >= c.where.x0 && x < c.where.x1 && y >= c.where.y0 && y < c.where.y1;
                    (in ? inside : stray)++;
                    seen = {std::min(seen.x0, x), std::min(seen.y0, y), std::max(seen.x1, x), std::max(seen.y1, y)};
                }
            std::string box = " (changed " + std::to_string(seen.x0) + "," + std::to_string(seen.y0) + " to " +
                              std::to_string(seen.x1) + "," + std::to_string(seen.y1) + ")";
            EXPECT_GT(inside, 20) << "\"" << c.words << "\" drawn in its place" << box;
            EXPECT_EQ(stray, 0) << "\"" << c.words << "\" drawn beyond its place" << box;
        }
        ASSERT_TRUE(LoadTable({}));
    }

    // A window of the front end's screen size with this procedure, in place.
    static RWin* Screen(RWinProc proc, const char* bitmap) {
        RWinDesc desc = {};
        desc.width = 800;
        desc.height = 600;
        desc.flags = RWF_VISIBLE;
        desc.proc = proc;
        if (bitmap) snprintf(desc.bitmap, sizeof desc.bitmap, "%s", bitmap);
        RWin* screen = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        if (!screen) return nullptr;
        rwin_ShowWindow(screen, RWIN_SHOW);
        rwin_FinishSlide(screen);
        rwin_SendMessage(screen, RWM_SETALPHA, 255, 0);
        return screen;
    }
    void Close(RWin*& screen) {
        if (screen) {
            rwin_ShowWindow(screen, RWIN_HIDE);
            rwin_DestroyWindow(screen);
        }
        screen = nullptr;
    }

    std::vector<uint8_t> table;
    bool toolkit = false;
};

// Each page's column headers stand in their own boxes under the one title;
// a header's box is its column's (75 pixels wide on the first page, 58 on
// the others), its words wrapped to end just above the rows at y 140.
TEST_F(ScreenWordsGL, TheStatisticsPagesShowEachHeaderOverItsColumn) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    auto header = [](int x, int width) { return Rect{x - 2, 96, x + width + 2, 142}; };
    const Rect title = {300, 4, 500, 44};
    const WordsCase first[] = {
        {98, "Statistics", title},
        {99, "Troops Made", header(233, 75)},
        {100, "Enemy Troops Killed", header(312, 75)},
        {101, "Troops Lost", header(391, 75)},
        {102, "Buildings Started", header(466, 75)},
        {103, "Enemy Buildings Razed", header(541, 75)},
        {104, "Buildings Lost", header(616, 75)},
        {105, "Buildings Captured", header(691, 75)},
    };
    const WordsCase second[] = {
        {106, "Knights Made", header(231, 58)},  {107, "Knights Killed", header(297, 58)},
        {108, "Knights Lost", header(363, 58)},  {109, "Kests Killed", header(429, 58)},
        {110, "Kests Lost", header(495, 58)},    {111, "Troop Levels", header(561, 58)},
        {112, "Knight Levels", header(627, 58)}, {113, "Kest Levels", header(693, 58)},
    };
    const WordsCase third[] = {
        {114, "Troop Ranks", header(232, 58)}, {115, "Knight Ranks", header(321, 58)},
        {116, "Kest Ranks", header(411, 58)},  {117, "Experience", header(500, 58)},
        {118, "Plat Mined", header(590, 58)},  {119, "Items Found", header(676, 58)},
    };
    struct PageCase {
        RWinProc proc;
        const WordsCase* cases;
        size_t count;
    };
    const PageCase pages[] = {{frontend_StatsPage1Proc, first, std::size(first)},
                              {frontend_StatsPage2Proc, second, std::size(second)},
                              {frontend_StatsPage3Proc, third, std::size(third)}};
    for (const PageCase& p : pages) {
        SCOPED_TRACE(p.cases[p.count - 1].text);
        RWin* page = nullptr;
        HoldWords(
            [&](int* left, int* top) {
                Close(page);
                page = Screen(p.proc, nullptr);
                if (page) rwin_WindowToScreen(page, left, top);
                return page;
            },
            p.cases, p.count);
        Close(page);
    }
}

// The load and save windows' column labels each name their column and stand
// whole above the row of sort buttons (y 99, 10 high): drawn with the
// buttons hidden, no pixel of a label lies where a button is, and with the
// buttons shown every pixel of it is still seen. The buttons carry their
// column's words as tooltips, so nothing of theirs is drawn over the labels.
TEST_F(ScreenWordsGL, TheSaveAndLoadWindowsShowTheirColumnLabelsWhole) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    struct WindowCase {
        const char* name;
        RWin* (*open)(RWin*, RWin*);
        void (*close)(void);
    };
    const WindowCase windows[] = {{"load", load_OpenLoadWindow, load_CloseLoadWindow},
                                  {"save", savegame_OpenSaveWindow, savegame_CloseSaveWindow}};
    struct LabelCase {
        int text;
        const char* words;
        Rect where;
        int sortText;  // the tooltip of the button under it
    };
    const LabelCase labels[] = {
        {787, "Name", {48, 70, 268, 99}, 1788},
        {788, "Faction", {272, 70, 482, 99}, 1790},
        {371, "Kest", {484, 70, 585, 99}, 1791},
        {1793, "Saved", {587, 70, 760, 99}, 1792},
    };
    for (const WindowCase& wc : windows) {
        SCOPED_TRACE(wc.name);
        bool buttonsShown = true;
        auto sortButtons = [](RWin* w) {
            std::vector<RWin*> out;
            for (int i = 0; w && i < w->childCount; i++)
                if (w->children[i]->kind == RWIN_KIND_BUTTON && w->children[i]->height == 10)
                    out.push_back(w->children[i]);
            return out;
        };
        auto open = [&](int* left, int* top) {
            wc.close();
            RWin* w = wc.open(nullptr, nullptr);
            if (!w) return w;
            rwin_FinishSlide(w);
            rwin_SendMessage(w, RWM_SETALPHA, 255, 0);
            for (RWin* b : sortButtons(w)) rwin_ShowWindow(b, buttonsShown ? RWIN_SHOW : RWIN_HIDE);
            rwin_WindowToScreen(w, left, top);
            return w;
        };
        int left = 0, top = 0;
        std::vector<RWin*> buttons = sortButtons(open(&left, &top));
        ASSERT_EQ(buttons.size(), 5u);
        for (const LabelCase& c : labels) {
            SCOPED_TRACE("text " + std::to_string(c.text));
            ASSERT_TRUE(LoadTable({}));
            EXPECT_STREQ(text_GetText(c.text), c.words);
            EXPECT_STREQ(text_GetText(c.sortText), c.words) << "the sort button names its column";
            const Rect band = {c.where.x0 - kMargin, c.where.y0 - kMargin, c.where.x1 + kMargin, c.where.y1 + kMargin};
            int changed[2] = {0, 0};
            for (bool shown : {false, true}) {
                buttonsShown = shown;
                ASSERT_TRUE(LoadTable({}));
                std::vector<uint32_t> with = DrawAndRead(open, band);
                ASSERT_TRUE(LoadTable({c.text}));
                std::vector<uint32_t> without = DrawAndRead(open, band);
                ASSERT_EQ(with.size(), without.size());
                int under = 0, stray = 0;
                size_t k = 0;
                for (int y = band.y0; y < band.y1; y++)
                    for (int x = band.x0; x < band.x1; x++, k++) {
                        if (with[k] == without[k]) continue;
                        changed[shown]++;
                        bool in = x >= c.where.x0 && x < c.where.x1 && y >= c.where.y0 && y < c.where.y1;
                        stray += !in;
                        for (RWin* b : buttons)
                            under += x >= b->x && x < b->x + b->width && y >= b->y && y < b->y + b->height;
                    }
                if (!shown) {
                    EXPECT_GT(changed[0], 20) << "\"" << c.words << "\" drawn";
                    EXPECT_EQ(under, 0) << "\"" << c.words << "\" drawn where a sort button lies";
                    EXPECT_EQ(stray, 0) << "\"" << c.words << "\" drawn beyond its place";
                }
            }
            EXPECT_EQ(changed[1], changed[0]) << "\"" << c.words << "\" seen whole with the sort buttons shown";
        }
        buttonsShown = true;
        ASSERT_TRUE(LoadTable({}));

        // The five sort buttons' words blanked together change nothing drawn.
        const Rect header = {40, 70, 764, 116};
        std::vector<uint32_t> with = DrawAndRead(open, header);
        ASSERT_TRUE(LoadTable({1788, 1789, 1790, 1791, 1792}));
        std::vector<uint32_t> without = DrawAndRead(open, header);
        ASSERT_EQ(with.size(), without.size());
        int changed = 0;
        for (size_t i = 0; i < with.size(); i++) changed += with[i] != without[i];
        EXPECT_EQ(changed, 0) << "the sort buttons draw no caption over the labels";
        ASSERT_TRUE(LoadTable({}));
        wc.close();
    }
}

// A story mission's saved game shows its Kest in the load list by the name a
// person reads: the Kest column as drawn from the demo table is, pixel for
// pixel, the column drawn with the words "Human Warrior" put in the
// definition, and not the one drawn with its code name; told as a quick
// mission, the entry leaves the column blank.
TEST_F(ScreenWordsGL, TheLoadListShowsAStoryKestByItsName) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    std::filesystem::copy_file(ORU_SOURCE_DIR "/data/objdef.tab", "objdef.tab");
    ASSERT_EQ(objdef_Init(&OBJDEF_GAME_SETTINGS), 1);
    ASSERT_GT(objdef_ReadFile("objdef.tab"), 0);
    ObjDef* kest = objdef_GetObjDefByID(214);
    ASSERT_NE(kest, nullptr);
    MissionListEntry entry = {};
    strcpy(entry.name, "Slot 1.bms");
    entry.valid = 1;
    entry.kestDef = 214;
    entry.campaign = 1;
    entry.missionIndex = 2;
    MissionList files = {1, 1, &entry};
    auto open = [&](int* left, int* top) {
        load_CloseLoadWindow();
        RWin* w = load_OpenLoadWindow(nullptr, nullptr);
        if (!w) return w;
        rwin_FinishSlide(w);
        rwin_SendMessage(w, RWM_SETALPHA, 255, 0);
        load_FillList(rwin_GetChildByID(w, LOADWIN_LIST_ID), &files);
        rwin_WindowToScreen(w, left, top);
        return w;
    };
    // The list stands at (46, 116); the Kest column runs from 440 to 538 in it.
    const Rect column = {46 + 440, 116, 46 + 538, 116 + 24};
    entry.missionType = 1;
    std::vector<uint32_t> shown = DrawAndRead(open, column);
    char loaded[sizeof kest->name];
    strcpy(loaded, kest->name);
    auto drawnAs = [&](const char* words) {
        strcpy(kest->name, words);
        std::vector<uint32_t> pixels = DrawAndRead(open, column);
        strcpy(kest->name, loaded);
        return pixels;
    };
    std::vector<uint32_t> named = drawnAs("Human Warrior"), coded = drawnAs("Kest Hum War M");
    entry.missionType = 2;
    std::vector<uint32_t> blank = DrawAndRead(open, column);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown, blank) << "the story mission's Kest column is drawn";
    EXPECT_NE(named, coded) << "the two names draw apart";
    EXPECT_EQ(shown, named) << "the column reads \"Human Warrior\"";
    load_CloseLoadWindow();
    objdef_Shutdown();
}

// The Graphics page names its display modes and its language box by their
// own words, each beside its control.
TEST_F(ScreenWordsGL, TheGraphicsPageNamesItsModesAndLanguage) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* tabs = nullptr;
    auto open = [&](int* left, int* top) -> RWin* {
        if (tabs) rwin_DestroyWindow(tabs);
        tabs = options_OpenWindow(nullptr);
        if (!tabs) return nullptr;
        rwin_SendMessage(tabs, RWM_COMMAND, 2, 0);  // the Graphics tab
        for (int tick = 0; tick < 60; tick++) rwin_Update();
        RWin* page = nullptr;
        for (int i = 0; i < tabs->childCount && !page; i++)
            if (RWin* s = rwin_GetChildByID(tabs->children[i], OPTIONS_GFX_GAMMA))
                if (s->kind == RWIN_KIND_SLIDER) page = tabs->children[i];
        if (page) rwin_WindowToScreen(page, left, top);
        return page;
    };
    const WordsCase words[] = {
        {633, "Current Display Mode", {36, 168, 256, 190}},
        {634, "New Display Mode", {36, 190, 256, 212}},
        {958, "Language", {146, 118, 256, 140}},
    };
    HoldWords(open, words, std::size(words));
    if (tabs) rwin_DestroyWindow(tabs);
}

// The Audio page names its two switches beside their boxes and shows no box
// and no word for the profile's switches 8 and 9, which nothing reads: their
// texts blanked change nothing on the page, and no check box stands below
// the second switch.
TEST_F(ScreenWordsGL, TheAudioPageShowsOnlySwitchesThatDoSomething) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* tabs = nullptr;
    RWin* page = nullptr;
    auto open = [&](int* left, int* top) -> RWin* {
        if (tabs) rwin_DestroyWindow(tabs);
        page = nullptr;
        tabs = options_OpenWindow(nullptr);
        if (!tabs) return nullptr;
        rwin_SendMessage(tabs, RWM_COMMAND, 3, 0);  // the Audio tab
        for (int tick = 0; tick < 60; tick++) rwin_Update();
        for (int i = 0; i < tabs->childCount && !page; i++)
            if (RWin* s = rwin_GetChildByID(tabs->children[i], OPTIONS_AUDIO_SPEECH))
                if (s->kind == RWIN_KIND_SLIDER) page = tabs->children[i];
        if (page) rwin_WindowToScreen(page, left, top);
        return page;
    };
    const WordsCase words[] = {
        {642, "Preview Sounds", {30, 196, 440, 232}},
        {1814, "Quiet Dialogue: Hide Subtitles, Keep Selection", {30, 231, 440, 267}},
    };
    for (const WordsCase& w : words) {
        ASSERT_TRUE(LoadTable({}));
        EXPECT_STREQ(text_GetText(w.text), w.words);
    }
    HoldWords(open, words, std::size(words));

    int left = 0, top = 0;
    ASSERT_NE(open(&left, &top), nullptr);
    for (int i = 0; i < page->childCount; i++) {
        const RWin* c = page->children[i];
        EXPECT_FALSE(c->kind == RWIN_KIND_CHECKBOX && c->y >= 266) << "a box at y " << c->y;
    }
    const Rect all = {0, 0, page->width, page->height};
    std::vector<uint32_t> with = DrawAndRead(open, all);
    ASSERT_TRUE(LoadTable({644, 645}));
    std::vector<uint32_t> without = DrawAndRead(open, all);
    ASSERT_EQ(with.size(), without.size());
    int changed = 0;
    for (size_t i = 0; i < with.size(); i++) changed += with[i] != without[i];
    EXPECT_EQ(changed, 0) << "the texts of switches 8 and 9 are drawn nowhere";
    ASSERT_TRUE(LoadTable({}));
    if (tabs) rwin_DestroyWindow(tabs);
}

// The quick-mission screen names each single-play map's climate under its
// list by the climate's own word: the texts name the climates in the order
// the map header numbers them (0 forest, 1 desert, 2 plains, 3 snow,
// 4 blight), so "Hallow Stones", a snow map, reads "Snow".
TEST_F(ScreenWordsGL, TheQuickMissionScreenNamesEachMapsClimate) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    std::error_code ec;
    std::filesystem::create_directory_symlink(testsupport::BuildFolder() / "run" / "maps", "maps", ec);
    ASSERT_FALSE(ec) << ec.message();
    const char* const climates[5] = {"Forest", "Desert", "Plains", "Snow", "Blight"};
    RWin* screen = nullptr;
    int item = 0;
    auto open = [&](int* left, int* top) {
        Close(screen);
        screen = Screen(frontend_QuickMissionProc, nullptr);
        if (!screen) return screen;
        rwin_FinishSlide(screen);
        RWin* list = rwin_GetChildByID(screen, QUICKMISSION_LIST);
        rwin_SendMessage(list, RWM_LB_SETSEL, item, 0);
        rwin_SendMessage(screen, RWM_COMMAND, QUICKMISSION_LIST, 0);
        rwin_WindowToScreen(screen, left, top);
        return screen;
    };
    int left = 0, top = 0;
    ASSERT_NE(open(&left, &top), nullptr);
    int count = (int)rwin_SendMessage(rwin_GetChildByID(screen, QUICKMISSION_LIST), RWM_LB_GETCOUNT, 0, 0);
    int maps = 0;
    bool sawHallowStones = false;
    for (item = 0; item < count; item++) {
        open(&left, &top);
        RWin* list = rwin_GetChildByID(screen, QUICKMISSION_LIST);
        char title[sizeof(RWinListItem::text)] = "";
        rwin_SendMessage(list, RWM_LB_GETTEXT, item, (int64_t)(intptr_t)title);
        int data = (int)rwin_SendMessage(list, RWM_LB_GETDATA, item, 0);
        const FrontEndMissionList* missions = frontend_GetMissionList();
        ASSERT_TRUE(data >= 0 && data < missions->count) << title;
        const FrontEndMission m = missions->missions[data];
        if (m.isFolder) continue;
        SCOPED_TRACE(title);
        maps++;
        ASSERT_TRUE(m.climate >= 0 && m.climate < 5) << m.climate;
        if (strcmp(title, "Hallow Stones") == 0) {
            sawHallowStones = true;
            EXPECT_EQ(m.climate, 3);
        }
        const WordsCase words[] = {{139 + m.climate, climates[m.climate], {40, 482, 158, 504}}};
        HoldWords(open, words, std::size(words));
    }
    EXPECT_GE(maps, 4);
    EXPECT_TRUE(sawHallowStones);
    Close(screen);
}

// The campaign screen's title and the heading of its mission list.
TEST_F(ScreenWordsGL, TheCampaignScreenShowsItsTitleAndMissionHeading) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* screen = nullptr;
    auto open = [&](int* left, int* top) {
        Close(screen);
        screen = Screen(frontend_CampaignProc, "Single_Player_Mission_Select_BG.tga");
        if (screen) {
            rwin_FinishSlide(screen);
            rwin_WindowToScreen(screen, left, top);
        }
        return screen;
    };
    const WordsCase words[] = {
        {1918, "Campaign Map", {530, 84, 750, 118}},
        {66, "Choose Your Mission", {290, 82, 510, 108}},
    };
    HoldWords(open, words, std::size(words));
    Close(screen);
}

// The campaign screen names the campaign's Kest, when the profile holds no
// name of its own, as the preview hero is named: by the descriptions table,
// whatever its definition is called.
// The name drawn at the panel's top is, pixel for pixel, "Human Warrior"
// drawn there, and not the definition's code name.
TEST_F(ScreenWordsGL, TheCampaignScreenNamesItsKestAsAPersonReadsIt) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    for (const auto& f : std::filesystem::directory_iterator(ORU_SOURCE_DIR "/data"))
        if (f.path().extension() == ".tab") std::filesystem::copy_file(f.path(), f.path().filename());
    shutdown_Init();
    ASSERT_EQ(objdef_Init(&OBJDEF_GAME_SETTINGS), 1);
    ASSERT_EQ(datatables_Load(), 1);
    std::vector<uint8_t> descriptions = testsupport::ReadFileBytes(ORU_SOURCE_DIR "/data/description.txt");
    ASSERT_GT(desc_LoadBuffer((const char*)descriptions.data(), (int)descriptions.size(), 0), 0);
    playerprofile_SetKestName("");
    // The definition under its old code name: the name shown is the description's.
    ObjDef* def = objdef_GetObjDefByID(214);
    ASSERT_NE(def, nullptr);
    strcpy(def->name, "Kest Hum War M");
    DCB* hero = frontend_GetPreviewDCB();
    ASSERT_EQ(dcbs_SetupPreviewDCB(hero, 214, 0.0f, 0.0f, 0, 11), hero);
    RWin* screen = nullptr;
    auto open = [&](int* left, int* top) {
        Close(screen);
        screen = Screen(frontend_CampaignProc, "Single_Player_Mission_Select_BG.tga");
        if (screen) {
            rwin_FinishSlide(screen);
            rwin_WindowToScreen(screen, left, top);
        }
        return screen;
    };
    const Rect name = {40, 74, 280, 96};
    std::vector<uint32_t> shown = DrawAndRead(open, name);
    char set[sizeof hero->extra->name];
    strcpy(set, hero->extra->name);
    auto drawnAs = [&](const char* words) {
        strcpy(hero->extra->name, words);
        std::vector<uint32_t> pixels = DrawAndRead(open, name);
        strcpy(hero->extra->name, set);
        return pixels;
    };
    std::vector<uint32_t> named = drawnAs("Human Warrior"), coded = drawnAs("Kest Hum War M"), none = drawnAs("");
    EXPECT_NE(shown, none) << "a name is drawn";
    EXPECT_NE(named, coded) << "the two names draw apart";
    EXPECT_EQ(shown, named) << "the panel reads \"Human Warrior\"";
    Close(screen);
    dcbs_ResetPreviewDCB(hero);
    desc_Free();
    shutdown_RunAll();
    tabletest::UnloadAll();
}

// The online road's first screens: the terms screen's title is words of its
// own (not the filler of a missing terms file), and the login screen is
// titled as the login, its information box, note and field labels each in
// their place.
TEST_F(ScreenWordsGL, TheTermsAndLoginScreensCarryTheirOwnWords) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* screen = nullptr;
    auto opener = [&](RWinProc proc) {
        return [&screen, proc](int* left, int* top) -> RWin* {
            if (screen) {
                rwin_ShowWindow(screen, RWIN_HIDE);
                rwin_DestroyWindow(screen);
            }
            screen = Screen(proc, nullptr);
            if (screen) rwin_WindowToScreen(screen, left, top);
            return screen;
        };
    };
    const WordsCase terms[] = {
        {94, "Terms of Service", {250, 8, 550, 46}},
    };
    HoldWords(opener(frontend_TermsProc), terms, std::size(terms));
    Close(screen);
    const WordsCase login[] = {
        {87, "Online Login", {250, 8, 550, 46}},
        {744, "Log in with your account, or create a new one.", {40, 78, 760, 102}},
        {925,
         "Your user name and password are the ones you chose when you created your account. Passwords are case "
         "sensitive.",
         {40, 105, 760, 195}},
        {613, "User Name", {30, 199, 208, 222}},
        {614, "Password", {30, 229, 208, 252}},
    };
    HoldWords(opener(frontend_LoginProc), login, std::size(login));
    Close(screen);
}

// Every edit box of the account and login screens shows its frame, so a new
// user sees where to type: the box's outline differs from what lies just
// outside it all round.
TEST_F(ScreenWordsGL, TheAccountAndLoginEditBoxesShowTheirFrames) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    const struct {
        const char* name;
        RWinProc proc;
        std::vector<int> edits;
    } screens[] = {
        {"login", frontend_LoginProc, {LOGIN_USER, LOGIN_PASSWORD}},
        {"account",
         frontend_CreateAccountProc,
         {ACCOUNT_USER, ACCOUNT_PASSWORD, ACCOUNT_PASSWORD_AGAIN, ACCOUNT_THIRD, ACCOUNT_MONTH, ACCOUNT_DAY,
          ACCOUNT_YEAR}},
    };
    for (const auto& sc : screens) {
        SCOPED_TRACE(sc.name);
        RWin* screen = Screen(sc.proc, nullptr);
        ASSERT_NE(screen, nullptr);
        DrawFrame([] { rwin_DrawAll(); });
        for (int id : sc.edits) {
            SCOPED_TRACE(id);
            RWin* edit = rwin_GetChildByID(screen, id);
            ASSERT_NE(edit, nullptr);
            int x0 = 0, y0 = 0;
            rwin_WindowToScreen(edit, &x0, &y0);
            int x1 = x0 + edit->width - 1, y1 = y0 + edit->height - 1;
            // The outline's pixels against the ones 3 pixels outside.
            int differ = 0, count = 0;
            auto look = [&](int x, int y, int ox, int oy) {
                count++;
                differ += (Pixel(x, y) & 0xFFFFFFu) != (Pixel(ox, oy) & 0xFFFFFFu);
            };
            for (int x = x0; x <= x1; x++) {
                look(x, y0, x, y0 - 3);
                look(x, y1, x, y1 + 3);
            }
            for (int y = y0; y <= y1; y++) {
                look(x0, y, x0 - 3, y);
                look(x1, y, x1 + 3, y);
            }
            EXPECT_GT(differ * 10, count * 9) << differ << " of " << count << " outline pixels stand out";
        }
        Close(screen);
    }
}

// The online lobby's six tabs each carry the word of the page they open, on
// a tab one frame of its strip high (not a blank square over the page).
TEST_F(ScreenWordsGL, TheLobbyTabsCarryTheirPagesWords) {
    if (!started) GTEST_SKIP() << "no OpenGL device";
    RWin* screen = nullptr;
    auto open = [&](int* left, int* top) -> RWin* {
        Close(screen);
        screen = Screen(tarnlobby_WndProc, nullptr);
        if (!screen) return nullptr;
        for (int i = 0; i < screen->childCount; i++)
            if (screen->children[i]->flags & RWF_SLIDING) rwin_FinishSlide(screen->children[i]);
        rwin_WindowToScreen(screen, left, top);
        return screen;
    };
    auto tab = [](int x) { return Rect{x, 124, x + 74, 152}; };
    const WordsCase tabs[] = {
        {1738, "News", tab(10)},     {1739, "Chat", tab(90)},    {1735, "Account", tab(170)},
        {781, "Channels", tab(510)}, {779, "Members", tab(590)}, {780, "Friends", tab(670)},
    };
    HoldWords(open, tabs, std::size(tabs));
    Close(screen);
}

}  // namespace
