// The overlay pass over the mission view: the popup block of each kind of
// object (rows, bars, box, lines, the plat mine's read-out), and which
// objects the pass marks, gives popups, badges and circles, with the rally
// flag of a selected building.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3overlay.h"
#include "game/ui/c3show.h"
#include "game/ui/groupmgr.h"
#include "shared/data/builtinids.h"
#include "shared/data/playerprofile.h"
#include "support/objects_fixture.h"

namespace {

constexpr int kDrummer = 8;  // one of the definitions with a structure bar
constexpr int kCart = OBJDEF_ID_PLAT_CART;

class C3OverlayTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(c3_Init());
        profile = *playerprofile_GetCurrent();
        for (int t = 1; t <= 4; t++)
            for (int u = 1; u <= 4; u++) teammgr_SetRelation(t, u, t == u ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        teammgr_SetRelation(1, 3, ATTITUDE_NEUTRAL);
        teammgr_SetRelation(1, 4, ATTITUDE_ALLIED);
        c3_SetLocalPlayer(1, 1, 1);
        C3OverlayCalls calls = {
            [](const DCB* d, int kind) {
                Seen().push_back({"circle", d, kind});
            },
            [](const DCB* d) {
                Seen().push_back({"focus", d, 0});
            },
            [](DCB* d) {
                Seen().push_back({"highlight", d, 0});
            },
            [](DCB* d, int hovered) {
                Seen().push_back({"popup", d, hovered});
            },
            [](DCB* d, int group) {
                Seen().push_back({"badge", d, group});
            },
            [] {
                Seen().push_back({"flush", nullptr, 0});
            },
        };
        c3_SetOverlayCalls(&calls);
        Seen().clear();
    }
    void TearDown() override {
        c3_SetOverlayCalls(nullptr);
        *playerprofile_GetCurrent() = profile;
        groupmgr_ClearSelection();
        c3_SetHoveredList(nullptr, 0);
        c3_RemoveRallyFlag();
        c3_EndMission();
        c3_Shutdown();
        ObjectsTest::TearDown();
    }
    struct Call {
        std::string what;
        const DCB* object;
        int value;
        bool operator==(const Call& o) const { return what == o.what && object == o.object && value == o.value; }
    };
    static std::vector<Call>& Seen() {
        static std::vector<Call> seen;
        return seen;
    }
    static std::vector<Call> Of(const char* what) {
        std::vector<Call> out;
        for (const Call& c : Seen())
            if (c.what == what) out.push_back(c);
        return out;
    }
    DCB* Make(int def, float x, float y, int team) {
        DCBPlacement p = Place(x, y, team);
        DCB* d = dcbs_CreateNewDCB(Def(def), &p, 1.0f);
        EXPECT_NE(d, nullptr) << def;
        if (d) d->fade = 1.0f;
        return d;
    }
    PlayerProfile profile;
};

}  // namespace

// The rows follow what the object has: health always, mana and stamina for
// units that have them, plat for a harvester that carries some, structure
// for the damaged walls' definitions; each bar is 3 high, 5 apart from 4
// below the box's top, and 44 pixels at full.
TEST_F(C3OverlayTest, APopupHasABarForEachRowItShows) {
    struct Case {
        const char* why;
        int def;
        int health, mana, stamina, carried, hitPoints;  // hitPoints -1: full
        std::vector<std::pair<uint32_t, int>> bars;     // colour and length, top first
    };
    DCB* cart = Make(kCart, 40.5f, 40.5f, 1);
    ASSERT_NE(cart, nullptr);
    const int capacity = (int)cart->def->var01;
    ASSERT_GT(capacity, 0);
    dcbs_RemoveDCB(cart);
    const int half = (int)(44.0f * ((float)(capacity / 2) / (float)capacity));
    const Case cases[] = {
        {"health alone", objtest::kTroop, 100, 0, 0, 0, -1, {{0xFFFF0000u, 44}}},
        {"half health, mana and stamina",
         objtest::kTroop,
         50,
         40,
         100,
         0,
         -1,
         {{0xFFFF0000u, 22}, {0xFF3F3FFFu, 17}, {0xFFFFFF00u, 44}}},
        {"a loaded harvester", kCart, 100, 0, 0, capacity / 2, -1, {{0xFFFF0000u, 44}, {0xFFBFBFBFu, half}}},
        {"a damaged structure", kDrummer, 30, 0, 0, 0, 30, {{0xFFFF0000u, 13}, {0xFF7FFFFFu, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DCB* d = Make(c.def, 30.5f, 30.5f, 1);
        ASSERT_NE(d, nullptr);
        d->extra->hitPointPercent = c.health;
        d->extra->manaPercent = c.mana;
        d->extra->staminaPercent = c.stamina;
        d->extra->carriedResource = c.carried;
        if (c.hitPoints >= 0) d->extra->hitPoints = dcbs_GetMaxHitPoints(d) * c.hitPoints / 100;
        C3Popup p;
        ASSERT_EQ(c3_LayoutPopup(d, 400, 300, 0, 1, &p), 1);
        const int h = 5 * (int)c.bars.size() + 5;
        EXPECT_EQ(p.x, 375);
        EXPECT_EQ(p.y, 300 - h);
        EXPECT_EQ(p.width, 50);
        EXPECT_EQ(p.height, h);
        EXPECT_EQ(p.background, 0x7F000000u);
        EXPECT_EQ(p.outline, 0xFF000000u | teammgr_GetTeamColor(1));
        ASSERT_EQ(p.barCount, (int)c.bars.size());
        for (int i = 0; i < p.barCount; i++) {
            EXPECT_EQ(p.bars[i].x, 378) << i;
            EXPECT_EQ(p.bars[i].y, 300 - h + 4 + 5 * i) << i;
            EXPECT_EQ(p.bars[i].colour, c.bars[i].first) << i;
            EXPECT_EQ(p.bars[i].length, c.bars[i].second) << i;
        }
        EXPECT_EQ(p.lineCount, 0) << "no name or level without the options";
        dcbs_RemoveDCB(d);
    }
}

// A unit that carries plat without being a harvester shows no plat row and
// is reported once.
TEST_F(C3OverlayTest, APlatCarrierThatIsNoHarvesterIsReportedOnce) {
    DCB* d = Make(objtest::kTroop, 30.5f, 30.5f, 1);
    ASSERT_NE(d, nullptr);
    d->extra->carriedResource = 7;
    d->extra->manaPercent = d->extra->staminaPercent = 0;
    for (int i = 0; i < 3; i++) EXPECT_EQ(c3_PopupRows(d), (uint32_t)C3_POPUP_HEALTH);
    EXPECT_EQ(Count("has 7 plat"), 1) << AllReports();
}

// A plat mine shows its amount in a yellow box (a wider one with
// "Unlimited" from 65,535 on), even though it belongs to no team.
TEST_F(C3OverlayTest, APlatMineShowsItsAmount) {
    struct Case {
        int amount;
        const char* text;
        int x, width;
    };
    const Case cases[] = {{500, "500", 375, 55}, {65534, "65534", 375, 55}, {70000, "Unlimited", 365, 75}};
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 30.5f, 30.5f, 0);
    ASSERT_NE(mine, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        mine->extra->carriedResource = c.amount;
        C3Popup p;
        ASSERT_EQ(c3_LayoutPopup(mine, 400, 300, 0xFFFFFFFFu, 1, &p), 1);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.y, 300 - 15) << "health and plat rows";
        EXPECT_EQ(p.height, 18);
        EXPECT_EQ(p.outline, 0xFFFFFF00u);
        EXPECT_EQ(p.barCount, 0);
        ASSERT_EQ(p.lineCount, 1);
        EXPECT_STREQ(p.lines[0].text, c.text);
        EXPECT_EQ(p.lines[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(p.lines[0].font, 2);
    }
}

// Name and level lines by the option word's bits for own objects (0x80,
// 0x200) and others' (0x40, 0x100); no popup at all for a dying object, an
// object of team 0, or a kind other than unit and building.
TEST_F(C3OverlayTest, NameAndLevelLinesFollowTheOptions) {
    DCB* own = Make(objtest::kTroop, 30.5f, 30.5f, 1);
    DCB* foe = Make(objtest::kTroop, 32.5f, 30.5f, 2);
    ASSERT_TRUE(own && foe);
    struct Case {
        const DCB* object;
        uint32_t options;
        std::vector<std::string> lines;  // bottom first
    };
    const std::string level = "Level " + std::to_string(dcb_GetRankLevel(own));
    const std::string name = own->extra->name[0] ? own->extra->name : own->def->name;
    const Case cases[] = {
        {own, 0x80 | 0x200, {level, name}}, {own, 0x40 | 0x100, {}}, {own, 0x80, {name}},
        {foe, 0x40 | 0x100, {level, name}}, {foe, 0x100, {level}},   {foe, 0x80 | 0x200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.object == own ? "own " : "other ") << std::hex << c.options);
        C3Popup p;
        ASSERT_EQ(c3_LayoutPopup(c.object, 400, 300, c.options, 1, &p), 1);
        ASSERT_EQ(p.lineCount, (int)c.lines.size());
        for (int i = 0; i < p.lineCount; i++) {
            EXPECT_EQ(p.lines[i].text, c.lines[i]);
            EXPECT_EQ(p.lines[i].x, 400);
            EXPECT_LT(p.lines[i].y, p.y) << "above the box";
            EXPECT_EQ(p.lines[i].font, 5);
            EXPECT_EQ(p.lines[i].flags, 21u);
            if (i > 0) {
                EXPECT_EQ(p.lines[i - 1].y - p.lines[i].y, 14);
            }
        }
    }
    C3Popup p;
    DCB* neutral = Make(objtest::kTroop, 34.5f, 30.5f, 0);
    DCB* prop = Make(objtest::kProp, 36.5f, 30.5f, 1);
    ASSERT_TRUE(neutral && prop);
    EXPECT_EQ(c3_LayoutPopup(neutral, 400, 300, 0, 1, &p), 0) << "team 0";
    EXPECT_EQ(c3_LayoutPopup(prop, 400, 300, 0, 1, &p), 0) << "a prop";
    foe->flags |= DCBF_DYING;
    EXPECT_EQ(c3_LayoutPopup(foe, 400, 300, 0, 1, &p), 0) << "dying";
    foe->flags &= ~(uint32_t)DCBF_DYING;
}

// Hovered objects: a circle by attitude and a popup for what may be
// marked, the hover highlight for every shown one; nothing while a
// building is placed; nothing but the ghost in a cinematic.
TEST_F(C3OverlayTest, HoveredObjectsAreMarkedByAttitude) {
    DCB* own = Make(objtest::kTroop, 30.5f, 30.5f, 1);
    DCB* foe = Make(objtest::kTroop, 32.5f, 30.5f, 2);
    DCB* neutral = Make(objtest::kTroop, 34.5f, 30.5f, 3);
    DCB* ally = Make(objtest::kTroop, 36.5f, 30.5f, 4);
    DCB* prop = Make(objtest::kProp, 38.5f, 30.5f, 1);
    DCB* faded = Make(objtest::kTroop, 40.5f, 30.5f, 2);
    ASSERT_TRUE(own && foe && neutral && ally && prop && faded);
    faded->fade = 0.0f;
    DCB* hovered[] = {own, foe, neutral, ally, prop, faded};
    c3_SetHoveredList(hovered, 6);
    playerprofile_GetCurrent()->optionsA = 0;
    c3_DrawOverlays();
    EXPECT_EQ(Of("circle"),
              (std::vector<Call>{{"circle", own, 1}, {"circle", foe, 3}, {"circle", neutral, 2}, {"circle", ally, 1}}));
    EXPECT_EQ(Of("popup"),
              (std::vector<Call>{{"popup", own, 1}, {"popup", foe, 1}, {"popup", neutral, 1}, {"popup", ally, 1}}));
    EXPECT_EQ(Of("highlight").size(), 5u) << "every hovered object the view shows";

    // Popups shown always for own objects: the hovered own unit gets none of its own.
    Seen().clear();
    playerprofile_GetCurrent()->optionsA = 0x08;
    c3_SetHoveredList(hovered, 2);
    c3_DrawOverlays();
    EXPECT_EQ(Of("popup"), (std::vector<Call>{{"popup", foe, 1}}));
    playerprofile_GetCurrent()->optionsA = 0;

    Seen().clear();
    c3_SetCursorMode(5);
    c3_DrawOverlays();
    EXPECT_TRUE(Of("circle").empty() && Of("popup").empty() && Of("highlight").empty()) << "placing a building";
    c3_SetCursorMode(0);

    Seen().clear();
    c3_BeginCinematic();
    c3_DrawOverlays();
    EXPECT_TRUE(Seen().empty()) << "a cinematic";
    c3_EndCinematic();
}

// With the fog drawn an object on a cell the team does not see now is not
// marked.
TEST_F(C3OverlayTest, TheFogHidesHoveredObjects) {
    DCB* foe = Make(objtest::kTroop, 32.5f, 30.5f, 2);
    ASSERT_NE(foe, nullptr);
    ASSERT_TRUE(fow_CreateMap(64, 64));
    DCB* hovered[] = {foe};
    c3_SetHoveredList(hovered, 1);
    c3_SetFogDisplayMode(0);
    c3_DrawOverlays();
    EXPECT_TRUE(Of("circle").empty()) << "never seen";
    fow_UpdateAll(FOW_SEEN);
    c3_DrawOverlays();
    EXPECT_EQ(Of("circle").size(), 1u) << "seen now";
    Seen().clear();
    fow_UpdateAll(FOW_NEVER_SEEN);
    c3_SetFogDisplayMode(C3_FOG_HIDDEN);
    c3_DrawOverlays();
    EXPECT_EQ(Of("circle").size(), 1u) << "the fog not drawn";
    fow_FreeMap();
}

// The selection: a green circle under every member, the focus marked when
// there are several, and with a highlighted group the badges of the members
// in it; the primitives are flushed before and after the circles.
TEST_F(C3OverlayTest, TheSelectionShowsCirclesBadgesAndItsFocus) {
    DCB* a = Make(objtest::kTroop, 30.5f, 30.5f, 1);
    DCB* b = Make(objtest::kTroop, 32.5f, 30.5f, 1);
    ASSERT_TRUE(a && b);
    groupmgr_AddToSelection(a);
    c3_SetHighlightedGroup(C3_NO_GROUP);
    c3_DrawOverlays();
    EXPECT_EQ(Seen(), (std::vector<Call>{{"flush", nullptr, 0}, {"circle", a, 0}, {"flush", nullptr, 0}}))
        << "one selected: no focus mark";

    Seen().clear();
    groupmgr_AddToSelection(b);
    a->extra->groupBits = 1u << 3;
    b->extra->groupBits = 1u << 3;
    b->flags |= DCBF_DYING;
    c3_SetHighlightedGroup(3);
    c3_DrawOverlays();
    EXPECT_EQ(Of("badge"), (std::vector<Call>{{"badge", a, 3}})) << "not for a dying member";
    EXPECT_EQ(Of("circle").size(), 2u);
    ASSERT_EQ(Of("focus").size(), 1u);
    EXPECT_EQ(Of("focus")[0].object, groupmgr_GetSelectionFocus());
    b->flags &= ~(uint32_t)DCBF_DYING;
    c3_SetHighlightedGroup(C3_NO_GROUP);
}

// A selected building that trains units shows the rally flag at its rally
// cell; selecting a unit takes it away.
TEST_F(C3OverlayTest, TheRallyFlagStandsWhereTheSelectedBuildingRallies) {
    DCB* hall = Make(objtest::kBuilding, 30.5f, 30.5f, 1);
    DCB* unit = Make(objtest::kTroop, 40.5f, 40.5f, 1);
    ASSERT_TRUE(hall && unit);
    ASSERT_GT(hall->def->canbuildnum, 0);
    hall->extra->rallyTarget = 0;
    hall->extra->rallyX = 20;
    hall->extra->rallyY = 22;
    groupmgr_AddToSelection(hall);
    c3_DrawOverlays();
    const DCB* flag = c3_GetRallyFlag();
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->x, 20 * 65536 + 32768);
    EXPECT_EQ(flag->y, 22 * 65536 + 32768);
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(unit);
    c3_DrawOverlays();
    EXPECT_EQ(c3_GetRallyFlag(), nullptr);
}
