// The command panel: the button pad by selection, its three layouts, the
// knight button's faces, training, research and the production queue through
// the command queue, reordering the group, tooltips placed on the screen and
// following the profile's tooltip level, and picture names from data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "c3panel_fixture.h"
#include "game/play/player.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "platform/win32/winuser.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/desc.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/upgrade.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"
#include "support/objects_fixture.h"

namespace {

using paneltest::kEnemy;
using paneltest::kFaction;
using paneltest::kTeam;

// Adds two lookups to the shared panel fixture. The tests in this file place objects with Unit,
// make them the selection with Select and then read the result back from the pad's child windows,
// the interface state, the pending player commands, the message lines or the sound requests.
// Pressing a button here only records a command, so an order is checked by its kind, object id and
// value, not by what it later does to the building.
class C3MainTest : public paneltest::PanelTest {
protected:
    // True when the pad has a child with this number and its visible flag is set. A number without
    // a child counts as hidden, not as an error.
    bool Shown(int number) {
        RWin* w = rwin_GetChildByID(pad, number);
        return w && (w->flags & RWF_VISIBLE);
    }
    // A row of the local faction's build tree whose building trains a unit
    // and researches an upgrade.
    static const BuildTreeSlot* TrainingRow() {
        // Every faction's slots are scanned and matched by the building's mega_faction, so the
        // test needs no fixed link between a faction's table index and its id. A faction without
        // slots yields null, which the inner loop's condition steps over.
        for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
            const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
            for (int s = 0; slots && s < BUILDTREE_SLOTS; s++)
                if (slots[s].building && slots[s].building->mega_faction == kFaction && slots[s].unitCount > 0 &&
                    slots[s].unitList[0].def && slots[s].columnCount > 0 && slots[s].upgradeColumns[0][0].upgrade)
                    return &slots[s];
        }
        // Callers assert on this null: without such a row in the tables there is nothing to press.
        return nullptr;
    }
};

// Pad child ids expected for own units and for a selection holding a building. The two sets don't
// overlap, so one selection can be checked against both.
const int kUnitButtons[] = {1, 2, 3, 4, 5, 6};
const int kBuildingButtons[] = {8, 9, 24, 25, 27, 28};

}  // namespace

TEST_F(C3MainTest, ThePadShowsWhatFitsTheSelection) {
    DCB* own = Unit(objtest::kTroop, kTeam);
    DCB* own2 = Unit(objtest::kTroop, kTeam, 12.5f);
    DCB* enemy = Unit(objtest::kTroop, kEnemy, 20.5f);
    DCB* building = Unit(objtest::kBuilding, kTeam, 30.5f);
    ASSERT_TRUE(own && own2 && enemy && building);

    // A single own unit must bring up its own set and hide the building set.
    Select({own});
    for (int n : kUnitButtons) EXPECT_TRUE(Shown(n)) << "own unit: " << n;
    for (int n : kBuildingButtons) EXPECT_FALSE(Shown(n)) << "own unit: " << n;
    // The abilities are the unit's own: a Kest has spells, a warrior may have none.
    DCB* kest = Unit(objtest::kKest, kTeam, 50.5f);
    int spells = 0;
    for (DCB* unit : {own, kest}) {
        Select({unit});
        // The switch for slot k is bit 0x10 << k, so slots 0 to 3 are read from 0x10, 0x20, 0x40
        // and 0x80. A button is expected only when the slot holds a spell and its bit is set.
        for (int k = 0; k < 4; k++) {
            // A slot the unit's switches turn off (a Kest's rank not reached) is not offered.
            bool offered = dcb_GetSlotSpell(unit, k) != nullptr && (unit->extra->specialSwitches & (0x10u << k));
            EXPECT_EQ(Shown(C3MAIN_BTN_ABILITY1 + k), offered) << "ability " << k;
            spells += offered;
        }
    }
    // Without this the loop could pass with nothing offered at all, since hidden buttons would
    // match empty slots.
    EXPECT_GT(spells, 0) << "the case with a spell is seen";

    Select({enemy});
    // Takes in both sets above and further command ids, because an enemy object may be looked at
    // but not ordered.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24, 25, 27, 28})
        EXPECT_FALSE(Shown(n)) << "an enemy unit hides " << n;

    // Two units move the interface to the multi-unit state, yet the pad keeps the same unit
    // buttons as for one.
    Select({own, own2});
    EXPECT_EQ(c3_GetInterfaceState()->state, C3_STATE_MULTI_UNIT);
    for (int n : kUnitButtons) EXPECT_TRUE(Shown(n)) << "units: " << n;

    // One building in a mixed group is enough to swap the pad to the building set. The interface
    // state stays multi-unit, so the state alone doesn't tell which buttons are up.
    Select({building, own});
    EXPECT_EQ(c3_GetInterfaceState()->state, C3_STATE_MULTI_UNIT);
    for (int n : kBuildingButtons) EXPECT_TRUE(Shown(n)) << "units with a building: " << n;
    for (int n : kUnitButtons) EXPECT_FALSE(Shown(n)) << "units with a building: " << n;
    // The build button is in neither list and stays offered for the mixed group.
    EXPECT_TRUE(Shown(C3MAIN_BTN_BUILD));
}

TEST_F(C3MainTest, TheLayoutButtonCyclesAndMovesEveryRegisteredWindow) {
    // A lower bound, so the position loop below can't pass over an almost empty registry.
    ASSERT_GT(c3main_GetRegisteredCount(), 20);
    ASSERT_LE(c3main_GetRegisteredCount(), C3MAIN_MAX_SLOTS);
    EXPECT_EQ(c3main_GetPadLayout(), 0);
    // Starting from layout 0, three presses give 1, 2 and 0 again. Ending on 0 matters for the
    // locked check at the end, where an unlocked press would give 1.
    for (int expected : {1, 2, 0}) {
        c3main_PressPadButton(C3MAIN_BTN_LAYOUT);
        EXPECT_EQ(c3main_GetPadLayout(), expected);
        int w = 0, h = 0;
        // The pad must take the size the HUD lists for the new layout, not keep the one from the
        // layout before.
        c3_GetHUDWindowSize(C3_HUD_BUTTONPAD, expected, &w, &h);
        EXPECT_EQ(pad->width, w);
        EXPECT_EQ(pad->height, h);
        for (int i = 0; i < c3main_GetRegisteredCount(); i++) {
            // The loop index is the order of registration, while the rectangle is looked up by the
            // slot stored with the window. The two must not be mixed up when a window is added.
            C3PadRect r = c3main_GetPadSlotRect(expected, c3main_GetRegisteredSlot(i));
            RWin* b = c3main_GetRegisteredWindow(i);
            EXPECT_EQ(b->x, r.x) << "layout " << expected << " window " << b->id;
            EXPECT_EQ(b->y, r.y) << "layout " << expected << " window " << b->id;
        }
    }
    playerprofile_SetHUDLocked(1);
    c3main_PressPadButton(C3MAIN_BTN_LAYOUT);
    EXPECT_EQ(c3main_GetPadLayout(), 0) << "a locked HUD keeps its layout";
}

TEST_F(C3MainTest, KnightButtonFaces) {
    DCB* unit = Unit(objtest::kTroop, kTeam);
    ASSERT_NE(unit, nullptr);
    int enabled = 0, shown = 0;
    dcb_GetPromotionButtonState(unit, &enabled, &shown);
    // Whether the troop can be knighted depends on the loaded tables, so the test is skipped, not
    // failed, when it can't.
    if (!shown || !dcb_IsKnightCandidate(unit)) GTEST_SKIP() << "the troop cannot be knighted in the demo tables";
    struct Case {
        int level;
        int knights;
        int dying;  // the second knight lies dead: knighting takes its place
        int face;
        const char* tooltip;
    };
    // Level 8 with no knights offers knighting (face 1). Two live knights fill the limit (face 2),
    // but with the second one dying only one counts and face 1 returns. Level 3 is refused for its
    // level even with no knights.
    const Case cases[] = {
        {8, 0, 0, 1, "Knight Unit"},
        {8, 2, 0, 2, "2 Knights Max"},
        {8, 2, 1, 1, "Knight Unit"},
        {3, 0, 0, 2, "Unit is too low level"},
    };
    DCB* knights[2] = {Unit(objtest::kTroop, kTeam, 40.5f), Unit(objtest::kTroop, kTeam, 42.5f)};
    for (const Case& c : cases) {
        unit->extra->level = c.level;
        // Both are taken off first so that knights from the previous case don't add up. A case
        // with 0 knights then really starts with none.
        c3_RemoveKnight(knights[0]);
        c3_RemoveKnight(knights[1]);
        for (int k = 0; k < c.knights; k++) c3_AddKnight(knights[k]);
        if (c.dying)
            knights[1]->flags |= DCBF_DYING;
        else
            knights[1]->flags &= ~DCBF_DYING;
        Select({unit});
        // Reset for each case, so a pointer left from the case before can't satisfy the check
        // below.
        const char* tooltip = nullptr;
        EXPECT_EQ(c3main_GetKnightButton(&tooltip), c.face) << c.level << "/" << c.knights;
        ASSERT_NE(tooltip, nullptr);
        EXPECT_STREQ(tooltip, c.tooltip);
        // Drops the selected object and recomputes the state, so the next case's Select doesn't
        // start from this case's state.
        c3_SetSelectedDCB(nullptr);
        c3_UpdateInterfaceState();
    }
}

TEST_F(C3MainTest, TrainingResearchAndTheQueueGoThroughTheCommandQueue) {
    const BuildTreeSlot* row = TrainingRow();
    ASSERT_NE(row, nullptr) << "the demo tables have a training building";
    DCB* building = Unit(row->buildingID, kTeam, 30.5f);
    ASSERT_NE(building, nullptr);
    // A building still under construction refuses to train, as the end of this test shows, so the
    // flag has to be off for the orders in between.
    building->flags &= ~DCBF_CONSTRUCTING;
    Select({building});
    TeamRecord* team = teammgr_GetTeam(kTeam);
    ASSERT_NE(team, nullptr);

    // Without plat: a voice and a message line, nothing queued.
    team->plat = 0;
    // Emptied so that request 0 below can only come from this press.
    sound_ClearRequests();
    // Message lines are not cleared here, so the check counts from what is already there.
    int lines = c3_GetMessageLineCount();
    c3main_PressUpgradeButton(0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    ASSERT_EQ(c3_GetMessageLineCount(), lines + 1);
    ASSERT_GT(sound_GetRequestCount(), 0);
    std::string voice = sound_GetRequest(0)->name;
    // Either of the two recordings is accepted, so the test doesn't depend on which one is picked.
    EXPECT_TRUE(voice == "GameMessage_07.mp3" || voice == "GameMessage_08.mp3") << voice;

    team->plat = 100000;
    // Three presses in a row: the commands must wait in the order given, training at index 0,
    // research at 1 and the cancel at 2.
    c3main_PressTrainButton(0);
    c3main_PressUpgradeButton(0);
    c3main_CancelQueueEntry(3);
    ASSERT_EQ(player_GetCommandCount(), 3);
    const PlayerCommand* build = player_GetCommand(0);
    EXPECT_EQ(build->kind, PLAYER_CMD_BUILD);
    EXPECT_EQ(build->ids[0], building->id);
    // A build command carries the id of the unit to train as its value, and the training building
    // in ids[0].
    EXPECT_EQ(build->value, row->unitList[0].id);
    EXPECT_EQ(player_GetCommand(1)->kind, PLAYER_CMD_UPGRADE);
    const PlayerCommand* cancel = player_GetCommand(2);
    EXPECT_EQ(cancel->kind, PLAYER_CMD_CANCELBUILDQUEUE);
    EXPECT_EQ(cancel->team, kTeam);
    EXPECT_EQ(cancel->ids[0], building->id);
    // For a cancel the value is the position in the building's queue. The test has put nothing in
    // that queue, so the button passes the position on without looking for an entry there.
    EXPECT_EQ(cancel->value, 3);

    // The buttons' tooltips name what they stand for and its cost.
    char tip[1024];
    c3main_GetTrainTooltip(0, tip, sizeof tip);
    const ObjDef* unit = row->unitList[0].def;
    // Only parts of the text are searched for, so the wording around the name and the cost can
    // change without breaking the test.
    EXPECT_NE(strstr(tip, unit->name), nullptr) << tip;
    EXPECT_NE(strstr(tip, ("Cost: " + std::to_string(unit->cost)).c_str()), nullptr) << tip;
    // BUILDTREE_UNITS is the first index past the row's units. The buffer still holds the previous
    // tooltip, so the function has to empty it and not just return.
    c3main_GetTrainTooltip(BUILDTREE_UNITS, tip, sizeof tip);
    EXPECT_STREQ(tip, "") << "a button past the row's units stands for nothing";
    c3main_GetUpgradeTooltip(0, tip, sizeof tip);
    EXPECT_NE(strstr(tip, row->upgradeColumns[0][0].upgrade->name), nullptr) << tip;

    // A building under construction refuses with the error click.
    building->flags |= DCBF_CONSTRUCTING;
    int clicks = sound_GetErrorSoundCount();
    c3main_PressTrainButton(0);
    EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
    // Still the three commands from before, so the refused press added none.
    EXPECT_EQ(player_GetCommandCount(), 3);
}

TEST_F(C3MainTest, ReorderingTheGroupMovesTheMember) {
    DCB* a = Unit(objtest::kTroop, kTeam, 10.5f);
    DCB* b = Unit(objtest::kTroop, kTeam, 12.5f);
    DCB* c = Unit(objtest::kTroop, kTeam, 14.5f);
    Select({a, b, c});
    // The group's own order is read back first, because it need not be the order in which the
    // units were passed to Select.
    DCB* m[3] = {groupmgr_GetSelectedMember(0), groupmgr_GetSelectedMember(1), groupmgr_GetSelectedMember(2)};
    // The press picks up the member and switches the cursor to reorder mode; the release names the
    // place to drop it and ends the mode.
    c3main_GroupMemberPress(0);
    EXPECT_EQ(c3_GetCursorMode(), C3_CURSOR_REORDER);
    c3main_GroupMemberRelease(2);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    // Moving place 0 to place 2 shifts the others forward: m0 m1 m2 becomes m1 m2 m0. A swap of
    // the two ends would give m2 m1 m0 and fail here.
    EXPECT_EQ(groupmgr_GetSelectedMember(0), m[1]);
    EXPECT_EQ(groupmgr_GetSelectedMember(1), m[2]);
    EXPECT_EQ(groupmgr_GetSelectedMember(2), m[0]);
    // The moved member is now at place 2, so dragging 2 to 0 restores m0 m1 m2.
    c3main_GroupMemberPress(2);
    c3main_GroupMemberRelease(0);
    EXPECT_EQ(groupmgr_GetSelectedMember(0), m[0]) << "and back to the front";
    // Released on itself the member becomes the focus.
    c3main_GroupMemberPress(1);
    c3main_GroupMemberRelease(1);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), groupmgr_GetSelectedMember(1));
}

TEST_F(C3MainTest, TooltipsStayOnTheScreen) {
    struct Case {
        const char* what;
        int x, y, textWidth, textHeight, fromText;
        int wantRight, wantBottom;  // -1: not checked
        bool abovePoint;
    };
    // The middle case shows the plain placement: 27 right of and 21 above the point, with 10 added
    // to the text's width and height. That gives a right edge of 300 + 27 + 130 = 457 and a bottom
    // of 300 - 21 + 50 = 329. The same sum at x 1010 gives 1167, past the 1024 screen, so the box
    // is pushed back. At y 760 it gives 789, past 768, so the box ends at the point instead.
    const Case cases[] = {
        {"at the right edge it ends at 1024", 1010, 300, 120, 40, 1, 1024, -1, true},
        {"a full-width box at the right edge", 900, 300, 0, 40, 0, 1024, -1, true},
        {"at the bottom it goes above the point", 100, 760, 120, 40, 1, -1, 760, true},
        {"in the middle it sits beside the point", 300, 300, 120, 40, 1, 300 + 27 + 130, 300 - 21 + 50, false},
    };
    for (const Case& c : cases) {
        C3TooltipBox b = c3main_PlaceTooltip(c.x, c.y, c.textWidth, c.textHeight, c.fromText, 1024, 768);
        if (c.wantRight >= 0) {
            EXPECT_EQ(b.x + b.width, c.wantRight) << c.what;
        }
        if (c.wantBottom >= 0) {
            EXPECT_EQ(b.y + b.height, c.wantBottom) << c.what;
        }
        // When the box is pushed back from an edge it must also clear the point vertically, or it
        // would lie under the pointer.
        if (c.abovePoint) {
            EXPECT_LE(b.y + b.height, c.y) << c.what;
        }
        // Holds for every case: the box stays between the top and the bottom of the 768-high
        // screen.
        EXPECT_GE(b.y, 0) << c.what;
        EXPECT_LE(b.y + b.height, 768) << c.what;
    }
    // Near the top there is no room above: below the point.
    C3TooltipBox top = c3main_PlaceTooltip(1010, 10, 120, 40, 1, 1024, 768);
    // A 40-high text makes a box of 50, which doesn't fit above y 10, so it starts 32 below the
    // point: 10 + 32 = 42.
    EXPECT_EQ(top.y, 42);
}

TEST_F(C3MainTest, ButtonTooltipsFollowTheProfilesLevel) {
    // The demo's descriptions, which the table fixture leaves out.
    std::filesystem::copy_file(std::string(ORU_SOURCE_DIR) + "/data/description.txt", "description.txt",
                               std::filesystem::copy_options::overwrite_existing);
    // Descriptions are already loaded without this text, so they have to be shut down before the
    // copied file is read.
    desc_Shutdown();
    ASSERT_TRUE(desc_Init(0));
    char full[1024], brief[1024], none[1024];
    // The level bits are only ever added here, so at the second read the full bit is still set and
    // at the third the other two are. The results therefore also fix the precedence: short wins
    // over full, and none wins over both.
    playerprofile_GetCurrent()->optionsB |= PLAYERPROFILE_TIPS_FULL;
    c3main_GetButtonTooltip(C3MAIN_BTN_ATTACK, full, sizeof full);
    playerprofile_GetCurrent()->optionsB |= PLAYERPROFILE_TIPS_SHORT;
    c3main_GetButtonTooltip(C3MAIN_BTN_ATTACK, brief, sizeof brief);
    playerprofile_GetCurrent()->optionsB |= PLAYERPROFILE_TIPS_NONE;
    c3main_GetButtonTooltip(C3MAIN_BTN_ATTACK, none, sizeof none);
    EXPECT_STREQ(none, "") << "tooltips off shows none";
    EXPECT_NE(strstr(full, "Attack"), nullptr) << full;
    EXPECT_NE(strstr(full, "Click a unit or building"), nullptr) << "the long text: " << full;
    EXPECT_NE(strstr(brief, "Attack a target."), nullptr) << "the short text: " << brief;
    c3main_GetLastTooltip(nullptr);
    c3main_DrawTooltip(none, 100, 100, 1);
    EXPECT_EQ(c3main_GetLastTooltip(nullptr), 0) << "an empty text draws nothing";
}

TEST_F(C3MainTest, PictureNamesFromDataArePlainFileNames) {
    struct Case {
        const char* name;
        int plain;
    };
    // The refused names cover a parent step, both kinds of slash, a drive colon and the empty
    // name. "x..y" has no separator and is still refused, because two dots in a row are enough.
    const Case cases[] = {{"T_Clan_Warrior", 1}, {"../secret", 0}, {"a/b", 0}, {"a\\b", 0},
                          {"C:thing", 0},        {"", 0},          {"x..y", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c3main_IsPlainFileName(c.name), c.plain) << c.name;
        char file[128];
        // The name is put into the pattern only if it is plain: T_Clan_Warrior gives
        // Icon__T_Clan_Warrior_32.tga, while a/b gives the default picture. The caller gets a
        // usable file name in both cases.
        c3main_IconFileName(file, sizeof file, "Icon__%s_32.tga", c.name, "Icon__T_DEFAULT.tga");
        EXPECT_EQ(std::string(file), c.plain ? std::string("Icon__") + c.name + "_32.tga" : "Icon__T_DEFAULT.tga")
            << c.name;
    }
}

TEST_F(C3MainTest, BuildButtonOpensTheBuildTreeAndCancelClosesIt) {
    DCB* own = Unit(objtest::kTroop, kTeam);
    Select({own});
    c3main_PressPadButton(C3MAIN_BTN_BUILD);
    ASSERT_EQ(c3_GetInterfaceState()->state, C3_STATE_BUILD_TREE);
    RWin* stats = c3_GetHUDWindow(C3_HUD_STATS);
    // The stats window swaps its content by child page: 34 holds the build tree, and page 31 has
    // to be hidden while it is up.
    RWin* page = rwin_GetChildByID(stats, 34);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->flags & RWF_VISIBLE);
    EXPECT_FALSE(rwin_GetChildByID(stats, 31)->flags & RWF_VISIBLE);
    int slots = 0;
    // Rows are children numbered from 1, not 0. Only the visible ones are counted, since a faction
    // may fill fewer rows than the table has.
    for (int r = 1; r <= BUILDTREE_SLOTS; r++) slots += (rwin_GetChildByID(page, r)->flags & RWF_VISIBLE) != 0;
    EXPECT_GT(slots, 0) << "the local faction's buildings are offered";
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24, 25, 27, 28})
        EXPECT_FALSE(Shown(n)) << "no command on the build tree: " << n;

    // Command 14 on the page is its cancel. It doesn't return to the unit that was selected before
    // the tree opened: the state becomes null, the selected object is cleared and page 30 comes
    // up.
    rwin_SendMessage(page, RWM_COMMAND, 14, 0);
    EXPECT_EQ(c3_GetInterfaceState()->state, C3_STATE_NULL);
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);
    EXPECT_TRUE(rwin_GetChildByID(stats, 30)->flags & RWF_VISIBLE);
}

// The building page's bar follows construction, then the head of the queue;
// its slots show each queued unit's or upgrade's picture and name.
TEST_F(C3MainTest, TheBuildingPageShowsProgressAndTheQueuesPictures) {
    const BuildTreeSlot* row = TrainingRow();
    ASSERT_NE(row, nullptr);
    DCB* building = Unit(row->buildingID, kTeam, 30.5f);
    ASSERT_NE(building, nullptr);
    const ObjDef* unit = row->unitList[0].def;
    const Upgrade* upgrade = row->upgradeColumns[0][0].upgrade;
    // Expected percentages are worked out from these table values, so changed build times in the
    // data don't break the test.
    int buildFrames = dcb_GetBuildTimeFrames(building->def), unitFrames = dcb_GetBuildTimeFrames(unit);
    // More than 4 frames keeps the quarter and half values below from rounding down to zero.
    ASSERT_GT(buildFrames, 4);
    ASSERT_GT(unitFrames, 4);
    ASSERT_GT(upgrade->researchTime, 0);
    DCBExtra* e = building->extra;
    building->flags |= DCBF_CONSTRUCTING;
    Select({building});
    ASSERT_EQ(c3_GetInterfaceState()->state, C3_STATE_BUILDING);

    // Percentages use whole-number division in the same order as expected of the bar, so a quarter
    // of 50 frames is 12 and gives 24, not 25. Research runs over researchTime * 50: a time of 10
    // makes 500, and 125 of that gives 25. Progress far past the end is capped at 100.
    struct Case {
        const char* what;
        bool constructing;
        int count;  // the unit first, then the upgrade
        bool upgradeFirst;
        int64_t progress;  // construction while constructing, else production
        int percent;
    } cases[] = {
        {"going up, a quarter", true, 0, false, buildFrames / 4, buildFrames / 4 * 100 / buildFrames},
        {"going up, a queue waits", true, 2, false, 0, 0},
        {"built, nothing queued", false, 0, false, 1000, 0},
        {"a unit half trained", false, 2, false, unitFrames / 2, unitFrames / 2 * 100 / unitFrames},
        {"a free harvester past any time", false, 1, false, 100000, 100},
        {"an upgrade a quarter done", false, 1, true, upgrade->researchTime * 50 / 4,
         (upgrade->researchTime * 50 / 4) * 100 / (upgrade->researchTime * 50)},
    };
    for (const Case& c : cases) {
        building->flags = c.constructing ? building->flags | DCBF_CONSTRUCTING : building->flags & ~DCBF_CONSTRUCTING;
        // A queue entry is either a unit or an upgrade at the same index, told apart by which of
        // the two arrays is set. Both are cleared so that no case inherits an entry from the one
        // before.
        for (int i = 0; i < DCBS_BUILD_QUEUE; i++) e->buildQueueDefs[i] = nullptr, e->buildQueueUpgrades[i] = nullptr;
        e->buildQueueCount = c.count;
        if (c.upgradeFirst) {
            e->buildQueueUpgrades[0] = upgrade;
        } else {
            // Both entries are written whatever the count is. With a count of 0 the bar must still
            // read 0 despite 1000 of production progress, so the count decides and not the
            // pointers.
            e->buildQueueDefs[0] = unit;
            e->buildQueueUpgrades[1] = upgrade;
        }
        // Only the field for the current phase is written. The other keeps its old value, so
        // reading the wrong one would show up as a wrong percentage.
        if (c.constructing)
            e->constructionProgress = (int32_t)c.progress;
        else
            e->productionProgress = (int32_t)c.progress;
        EXPECT_EQ(c3main_GetBuildingProgress(building), c.percent) << c.what;
    }

    // The queue: a unit, an upgrade, then nothing.
    building->flags &= ~DCBF_CONSTRUCTING;
    e->buildQueueDefs[0] = unit;
    e->buildQueueUpgrades[0] = nullptr;
    // Entry 1 must have no unit set, since the two arrays share their indices. The clearing in the
    // last case above left it null.
    e->buildQueueUpgrades[1] = upgrade;
    e->buildQueueCount = 2;
    char file[RWIN_FILE_NAME_SIZE];
    const char* name = nullptr;
    ASSERT_TRUE(c3main_GetQueueSlot(0, file, sizeof file, &name));
    // Units and upgrades use different patterns: Icon__ with a _32 ending for a unit,
    // TroopUpgrade__ without it for an upgrade.
    EXPECT_EQ(std::string(file), std::string("Icon__") + unit->iconname + "_32.tga");
    EXPECT_STREQ(name, unit->name);
    ASSERT_TRUE(c3main_GetQueueSlot(1, file, sizeof file, &name));
    EXPECT_EQ(std::string(file), std::string("TroopUpgrade__") + upgrade->iconName + ".tga");
    EXPECT_STREQ(name, upgrade->name);
    // Index 2 equals the count and is the first empty place; the others lie outside the array on
    // either side. The file name and name must come back empty, although both still hold the
    // upgrade's text from the call above.
    for (int i : {2, -1, DCBS_BUILD_QUEUE, 99}) {
        EXPECT_FALSE(c3main_GetQueueSlot(i, file, sizeof file, &name)) << i;
        EXPECT_STREQ(file, "") << i;
        EXPECT_STREQ(name, "") << i;
    }
    // A count the record should never hold reads no entry past the queue.
    e->buildQueueCount = 1000;
    EXPECT_FALSE(c3main_GetQueueSlot(DCBS_BUILD_QUEUE, file, sizeof file, &name));
    // Back to two entries, because the presses below rely on slot 1 being filled and slot 3 being
    // empty.
    e->buildQueueCount = 2;

    // The page's slots: the first apart, the others in two rows of seven; a
    // press on an empty slot cancels nothing, one on an entry cancels it.
    rwin_DrawAll();
    RWin* page = rwin_GetChildByID(c3_GetHUDWindow(C3_HUD_STATS), 32);
    ASSERT_NE(page, nullptr);
    // Queue entry i is child 30 + i of the page, so the last one is 30 + DCBS_BUILD_QUEUE - 1.
    RWin* first = rwin_GetChildByID(page, 30);
    RWin* second = rwin_GetChildByID(page, 31);
    RWin* last = rwin_GetChildByID(page, 30 + DCBS_BUILD_QUEUE - 1);
    ASSERT_TRUE(first && second && last);
    EXPECT_EQ(first->x, 23);
    EXPECT_EQ(first->y, 37);
    EXPECT_EQ(second->x, 23);
    EXPECT_EQ(second->y, 80);
    // Slots in a row are 36 apart, so the seventh sits at 23 + 216 = 239. The second row lies 42
    // below the first, at 122 against 80.
    EXPECT_EQ(last->x, 23 + 36 * 6);
    EXPECT_EQ(last->y, 122);
    // Child 33 is entry 3, past the two queued.
    rwin_SendMessage(rwin_GetChildByID(page, 33), RWM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    rwin_SendMessage(second, RWM_LBUTTONDOWN, 0, 0);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_CANCELBUILDQUEUE);
    // The command carries the entry's index, 1, and not the child id 31.
    EXPECT_EQ(player_GetCommand(0)->value, 1);
}

// A build-tree slot starts the placement at the press and again while held
// (after 80 ticks, then every 10), sits a pixel lower while held, is dimmed
// when disabled and pulses while it flashes.
TEST_F(C3MainTest, BuildTreeSlotsRepeatWhileHeldAndPulseWhileFlashing) {
    // Nothing is selected here: the build tree opens without a unit.
    c3main_PressPadButton(C3MAIN_BTN_BUILD);
    c3main_RefreshCommandPanel();
    RWin* page = rwin_GetChildByID(c3_GetHUDWindow(C3_HUD_STATS), 34);
    ASSERT_NE(page, nullptr);
    // Zero-based rows of the first enabled and first disabled slot, -1 until found. An enabled one
    // is required, while the disabled checks at the end run only if there is one.
    int enabled = -1, disabled = -1;
    for (int r = 0; r < 13; r++) {
        // Window ids start at 1, while the look functions take the row from 0, hence the + 1 here
        // and below.
        RWin* slot = rwin_GetChildByID(page, r + 1);
        if (!slot || !(slot->flags & RWF_VISIBLE)) continue;
        if (rwin_IsWindowEnabled(slot) && enabled < 0) enabled = r;
        if (!rwin_IsWindowEnabled(slot) && disabled < 0) disabled = r;
    }
    ASSERT_GE(enabled, 0);
    RWin* slot = rwin_GetChildByID(page, enabled + 1);
    C3SlotLook look = c3main_GetTreeSlotLook(enabled, 0);
    EXPECT_TRUE(look.shown);
    // The top byte of the colour is the alpha, so an idle enabled slot is drawn at full strength.
    EXPECT_EQ(look.colour, 0xFFFFFFFFu);
    EXPECT_EQ(look.offsetY, 0);

    // Presses are compared with this starting count, so earlier ones don't matter.
    int presses = c3main_GetTreeSlotPressCount();
    rwin_SendMessage(slot, RWM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(c3main_GetTreeSlotPressCount(), presses + 1) << "at the press";
    EXPECT_EQ(c3main_GetTreeSlotLook(enabled, 0).offsetY, 1) << "a pixel lower while held";
    // The 79th update must still do nothing and the 80th gives the second press. Twenty more reach
    // 90 and 100, which makes four presses in all.
    for (int i = 0; i < 79; i++) rwin_Update();
    EXPECT_EQ(c3main_GetTreeSlotPressCount(), presses + 1);
    rwin_Update();
    EXPECT_EQ(c3main_GetTreeSlotPressCount(), presses + 2) << "after 80 ticks";
    for (int i = 0; i < 20; i++) rwin_Update();
    EXPECT_EQ(c3main_GetTreeSlotPressCount(), presses + 4) << "then every 10";
    rwin_SendMessage(slot, RWM_LBUTTONUP, 0, 0);
    // If the slot were still held, 50 updates would have added five presses.
    for (int i = 0; i < 50; i++) rwin_Update();
    EXPECT_EQ(c3main_GetTreeSlotPressCount(), presses + 4) << "the release stops it";
    EXPECT_EQ(c3main_GetTreeSlotLook(enabled, 0).offsetY, 0);

    // Flashing: the alpha climbs from 128 to full over half a second and
    // falls back; a press ends it.
    slot->style |= RWIN_BS_PULSEUNTILPRESSED;
    struct Pulse {
        uint32_t ms, alpha;
    } pulses[] = {{0, 128}, {86000, 128}, {250, 191}, {500, 255}, {502, 255}, {750, 193}, {999, 130}, {1500, 255}};
    for (const Pulse& p : pulses) EXPECT_EQ(c3main_GetTreeSlotLook(enabled, p.ms).colour >> 24, p.alpha) << p.ms;
    rwin_SendMessage(slot, RWM_LBUTTONDOWN, 0, 0);
    rwin_SendMessage(slot, RWM_LBUTTONUP, 0, 0);
    // At 250 ms a flashing slot would have alpha 191, so full white shows that the press ended the
    // flash and not just that the moment was a bright one.
    EXPECT_EQ(c3main_GetTreeSlotLook(enabled, 250).colour, 0xFFFFFFFFu);

    if (disabled >= 0) {
        RWin* off = rwin_GetChildByID(page, disabled + 1);
        presses = c3main_GetTreeSlotPressCount();
        rwin_SendMessage(off, RWM_LBUTTONDOWN, 0, 0);
        // 100 updates run past the first repeat at 80 and two more, so a disabled slot that merely
        // delayed its press would be caught.
        for (int i = 0; i < 100; i++) rwin_Update();
        rwin_SendMessage(off, RWM_LBUTTONUP, 0, 0);
        EXPECT_EQ(c3main_GetTreeSlotPressCount(), presses) << "a disabled slot starts nothing";
        C3SlotLook dim = c3main_GetTreeSlotLook(disabled, 250);
        // Alpha 0x60 is 96 of 255. The moment 250 is used again to show that the dimming doesn't
        // change with time.
        EXPECT_EQ(dim.colour, 0x60FFFFFFu);
        EXPECT_EQ(dim.offsetY, 0);
    }
    // -1 and 13 lie just outside the thirteen rows, 0 to 12, and must give a look that isn't
    // shown.
    EXPECT_FALSE(c3main_GetTreeSlotLook(-1, 0).shown);
    EXPECT_FALSE(c3main_GetTreeSlotLook(13, 0).shown);
}

// The selected object goes back to the selection focus once it belongs to
// another team, unless the focus is a plat mine.
TEST_F(C3MainTest, ValidatingTheSelectedObjectGivesItBackToTheFocus) {
    DCB* own = Unit(objtest::kTroop, kTeam);
    DCB* enemy = Unit(objtest::kTroop, kEnemy, 14.5f);
    ASSERT_TRUE(own && enemy);
    Select({own});
    c3_SetSelectedDCB(own);
    c3main_ValidateSelectedDCB();
    EXPECT_EQ(c3_GetSelectedDCB(), own) << "an own object stays";
    // The selection group still holds only the own unit, so the selected object and the group's
    // focus now differ. That gap is what the validation closes.
    c3_SetSelectedDCB(enemy);
    c3main_ValidateSelectedDCB();
    EXPECT_EQ(c3_GetSelectedDCB(), own) << "another team's goes back to the focus";

    // A captured building: the same object, now of another team, with nothing else selected.
    enemy->extra->team = kEnemy;
    groupmgr_ClearSelection();
    c3_SetSelectedDCB(enemy);
    c3main_ValidateSelectedDCB();
    // With an empty group there is no focus to return to, so the selected object becomes null.
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);

    // The mine is made for team 0 and put in the group alone, so it is the focus when the enemy
    // object is validated.
    DCB* mine = Unit(OBJDEF_ID_PLAT_MINE, 0, 20.5f);
    ASSERT_NE(mine, nullptr);
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(mine);
    ASSERT_EQ(groupmgr_GetSelectionFocus(), mine);
    c3_SetSelectedDCB(enemy);
    c3main_ValidateSelectedDCB();
    EXPECT_EQ(c3_GetSelectedDCB(), enemy) << "a plat mine focus is never taken";
}

// The training and upgrade buttons take the player's clicks through the
// toolkit (and F1-F4 through their global ids) in every state: not offered
// (the building goes up, or a building the unit needs is missing) says why
// with the error click; short of plat says so with a voice; otherwise the
// order goes into the command queue.
TEST_F(C3MainTest, TrainingAndUpgradeButtonsAnswerClicksAndKeysInEveryState) {
    // A row of the local faction that trains a unit needing nothing and
    // researches an upgrade, and a row with a unit that needs another building.
    const BuildTreeSlot* row = nullptr;
    const BuildTreeSlot* needRow = nullptr;
    // Index of the dependent unit in its row, and the id of the building it needs.
    int needIndex = -1, needed = 0;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        for (int s = 0; slots && s < BUILDTREE_SLOTS; s++) {
            const BuildTreeSlot& r = slots[s];
            if (!r.building || r.building->mega_faction != kFaction) continue;
            // Only the first two units of a row are looked at, as many as there are training
            // buttons tested here.
            for (int u = 0; u < r.unitCount && u < 2; u++) {
                const ObjDef* unit = r.unitList[u].def;
                if (!unit) continue;
                // Both 0 and OBJDEF_ID_NONE stand for no dependency in the tables, so a check
                // against just one would take some free units for dependent ones.
                auto none = [](int dep) { return dep == 0 || dep == OBJDEF_ID_NONE; };
                bool free = none(unit->dependency1) && none(unit->dependency2);
                // Must be unit 0, because the cases press the first training button for this row.
                // The same row also has to offer an upgrade in its first column for the research
                // cases.
                if (free && u == 0 && !row && r.columnCount > 0 && r.upgradeColumns[0][0].upgrade) row = &r;
                // The second dependency must be empty, so that a single helper building is enough
                // to make the unit available.
                if (!needRow && !none(unit->dependency1) && none(unit->dependency2)) {
                    needRow = &r;
                    needIndex = u;
                    needed = unit->dependency1;
                }
            }
        }
    }
    ASSERT_NE(row, nullptr) << "the demo tables have a training row";
    ASSERT_NE(needRow, nullptr) << "the demo tables have a unit that needs another building";
    const Upgrade* upgrade = row->upgradeColumns[0][0].upgrade;
    DCB* building = Unit(row->buildingID, kTeam, 30.5f);
    // Both searches may end on the same row, in which case one building serves for both.
    DCB* needing = needRow == row ? building : Unit(needRow->buildingID, kTeam, 40.5f);
    ASSERT_TRUE(building && needing);
    needing->flags &= ~DCBF_CONSTRUCTING;
    TeamRecord* team = teammgr_GetTeam(kTeam);
    ASSERT_NE(team, nullptr);

    // A click as the toolkit delivers it: the pointer over the button's middle.
    auto click = [&](int number) {
        RWin* button = rwin_GetChildByID(pad, number);
        ASSERT_NE(button, nullptr);
        // The button has to be visible even in the cases that refuse the order: the refusal comes
        // from the press, not from hiding the button.
        ASSERT_TRUE(button->flags & RWF_VISIBLE) << number;
        int x = 0, y = 0;
        rwin_WindowToScreen(button, &x, &y);
        // Packs the point as Windows does, y in the high word and x in the low. A button at 100,
        // 200 gives the point 116, 216, which is 16 pixels inside it.
        LPARAM at = (LPARAM)(((y + 16) << 16) | (x + 16));
        // The move comes first so that the toolkit knows which window is under the pointer when
        // the button goes down.
        rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, at);
        rwin_HandleWindowsMessage(WM_LBUTTONDOWN, 0, at);
        rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, at);
    };
    auto key = [&](int number) {
        // F1 and F2 stand for the two training buttons, F3 and F4 for the two upgrade buttons. A
        // number not in the table sends no key.
        static const std::pair<int, uint32_t> keys[] = {{C3MAIN_BTN_TRAIN1, VK_F1},
                                                        {C3MAIN_BTN_TRAIN1 + 1, VK_F1 + 1},
                                                        {C3MAIN_BTN_UPGRADE1, VK_F1 + 2},
                                                        {C3MAIN_BTN_UPGRADE1 + 1, VK_F1 + 3}};
        for (const auto& k : keys)
            if (k.first == number) c3_HandleKeyDown(k.second, 0);
    };
    enum Outcome { kOrdered, kNotOffered, kNoPlat };
    struct Case {
        const char* what;
        bool onNeeding;  // the building whose unit needs another selected
        int button;
        bool constructing;
        bool haveNeeded;
        int plat;
        Outcome outcome;
    };
    // The dependent unit may be first or second in its row, so its button is worked out from the
    // index found.
    const int needButton = C3MAIN_BTN_TRAIN1 + needIndex;
    const Case cases[] = {
        {"train the first unit", false, C3MAIN_BTN_TRAIN1, false, false, 100000, kOrdered},
        {"train while the building goes up", false, C3MAIN_BTN_TRAIN1, true, false, 100000, kNotOffered},
        {"train without plat", false, C3MAIN_BTN_TRAIN1, false, false, 0, kNoPlat},
        {"train a unit whose building is missing", true, needButton, false, false, 100000, kNotOffered},
        {"train it once the building stands", true, needButton, false, true, 100000, kOrdered},
        {"research", false, C3MAIN_BTN_UPGRADE1, false, false, 100000, kOrdered},
        {"research while the building goes up", false, C3MAIN_BTN_UPGRADE1, true, false, 100000, kNotOffered},
        {"research without plat", false, C3MAIN_BTN_UPGRADE1, false, false, 0, kNoPlat},
    };
    // The building the second unit needs: it counts once it is finished.
    DCB* helper = Unit(needed, kTeam, 50.5f);
    ASSERT_NE(helper, nullptr);
    for (const Case& c : cases) {
        // Each case runs once by mouse and once by key, with the whole state set up again, because
        // both ways must give the same outcome.
        for (int byKey = 0; byKey < 2; byKey++) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " (key)" : " (click)"));
            // The helper stands on the map throughout; only its construction flag decides whether
            // it meets the requirement.
            if (c.haveNeeded)
                helper->flags &= ~DCBF_CONSTRUCTING;
            else
                helper->flags |= DCBF_CONSTRUCTING;
            DCB* chosen = c.onNeeding ? needing : building;
            if (c.constructing)
                chosen->flags |= DCBF_CONSTRUCTING;
            else
                chosen->flags &= ~DCBF_CONSTRUCTING;
            team->plat = c.plat;
            Select({chosen});
            // Cleared after the selection and right before the press, so the exact counts below
            // belong to this press. Error clicks have no such reset here and are compared with a
            // starting count.
            player_ClearCommands();
            c3_ClearMessageLines();
            sound_ClearRequests();
            int clicks = sound_GetErrorSoundCount();
            if (byKey)
                key(c.button);
            else
                click(c.button);
            // Relies on the training ids lying below the upgrade ids.
            bool train = c.button < C3MAIN_BTN_UPGRADE1;
            if (c.outcome == kOrdered) {
                ASSERT_EQ(player_GetCommandCount(), 1);
                const PlayerCommand* order = player_GetCommand(0);
                EXPECT_EQ(order->kind, train ? PLAYER_CMD_BUILD : PLAYER_CMD_UPGRADE);
                EXPECT_EQ(order->ids[0], chosen->id);
                const BuildTreeSlot* shown = c.onNeeding ? needRow : row;
                // Training sends the unit's id from the row in use. The research cases all use the
                // first building, so the upgrade is always the one from its row.
                EXPECT_EQ(order->value, train ? shown->unitList[c.button - C3MAIN_BTN_TRAIN1].id : upgrade->id);
                EXPECT_EQ(c3_GetMessageLineCount(), 0);
                continue;
            }
            EXPECT_EQ(player_GetCommandCount(), 0);
            ASSERT_EQ(c3_GetMessageLineCount(), 1);
            if (c.outcome == kNotOffered) {
                const BuildTreeSlot* shown = c.onNeeding ? needRow : row;
                char expected[256];
                // The expected line goes through the same formatting as the game's text, so it
                // matches whether the loaded text has a place for the name or not. Research passes
                // an empty name.
                str_FormatDataText(
                    expected, sizeof expected,
                    train ? text_GetTextOr(272, "Can't build that unit")
                          : text_GetTextOr(275, "Can't research that upgrade"),
                    train ? objdef_GetObjDefByID(shown->unitList[c.button - C3MAIN_BTN_TRAIN1].id)->name : "", 0);
                // A refused unit is named in its line, never a raw marker.
                EXPECT_STREQ(c3_GetMessageLine(0)->text, expected);
                EXPECT_EQ(strstr(c3_GetMessageLine(0)->text, "%s"), nullptr);
                EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
            } else {
                // Too little plat is a different answer from not offered: another line, and a
                // voice is requested.
                EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetTextOr(271, "Not enough plat"));
                ASSERT_GT(sound_GetRequestCount(), 0);
                std::string voice = sound_GetRequest(0)->name;
                EXPECT_TRUE(voice == "GameMessage_07.mp3" || voice == "GameMessage_08.mp3") << voice;
            }
        }
    }
    // Each button is offered exactly when its press gives the order.
    building->flags &= ~DCBF_CONSTRUCTING;
    Select({building});
    EXPECT_TRUE(c3main_IsTrainButtonEnabled(0));
    EXPECT_TRUE(c3main_IsUpgradeButtonEnabled(0));
    Select({needing});
    // Selected first, changed afterwards: the enabled state is worked out when asked and follows
    // the helper without a new selection.
    helper->flags |= DCBF_CONSTRUCTING;
    EXPECT_FALSE(c3main_IsTrainButtonEnabled(needIndex)) << "the building it needs still goes up";
    helper->flags &= ~DCBF_CONSTRUCTING;
    EXPECT_TRUE(c3main_IsTrainButtonEnabled(needIndex));
}

// The interface's copy of the build tree: an upgrade whose building
// requirement is met only by a live, finished building of the local team;
// a ruin still lying there meets none. The row's flags follow on a refresh.
TEST_F(C3MainTest, UpgradeRequirementsWantALiveFinishedBuilding) {
    // Starts from a fresh copy, in which each row is expected to be available before any refresh.
    c3_CopyBuildTree();
    const Upgrade* wanted = nullptr;
    int needs = 0, rowIndex = -1, column = -1;
    // Looks for an upgrade that one building alone can satisfy. Once wanted is set, the loop
    // conditions end the row and column searches as well.
    for (int r = 0; r < C3_TREE_ROWS && !wanted; r++) {
        const C3BuildRow* row = c3_GetBuildRow(r);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->available, 1);
        if (!row->slot || !row->slot->building || row->slot->building->mega_faction != kFaction) continue;
        for (int c = 0; c < row->slot->columnCount && c < BUILDTREE_COLUMNS && !wanted; c++) {
            const Upgrade* u = row->slot->upgradeColumns[c][0].upgrade;
            if (!u) continue;
            for (const UpgradeDependency& d : u->dependencies)
                if (d.buildingID != 0 && d.buildingID != OBJDEF_ID_NONE && (d.upgradeID == 0 || d.upgradeID == 1)) {
                    // Each dependency must name this same building or none, and no other upgrade;
                    // the ids 0 and 1 are taken as no upgrade. Otherwise finishing one building
                    // would not be enough and the check for 1 below would fail.
                    bool onlyBuildings = true;
                    for (const UpgradeDependency& e : u->dependencies)
                        onlyBuildings =
                            onlyBuildings && (e.upgradeID == 0 || e.upgradeID == 1) &&
                            (e.buildingID == 0 || e.buildingID == OBJDEF_ID_NONE || e.buildingID == d.buildingID);
                    if (!onlyBuildings) continue;
                    wanted = u;
                    needs = d.buildingID;
                    rowIndex = r;
                    column = c;
                    break;
                }
        }
    }
    if (!wanted) GTEST_SKIP() << "no demo upgrade needs a single building";
    // One past the last row gives null, and a null upgrade counts as not met.
    EXPECT_EQ(c3_GetBuildRow(C3_TREE_ROWS), nullptr);
    EXPECT_EQ(c3_AreUpgradeDepsMet(nullptr), 0);
    // No building of the needed kind has been placed yet.
    EXPECT_EQ(c3_AreUpgradeDepsMet(wanted), 0);
    DCB* b = Unit(needs, kTeam, 30.5f);
    ASSERT_NE(b, nullptr);
    b->flags |= DCBF_CONSTRUCTING;
    EXPECT_EQ(c3_AreUpgradeDepsMet(wanted), 0) << "under construction";
    b->flags &= ~DCBF_CONSTRUCTING;
    EXPECT_EQ(c3_AreUpgradeDepsMet(wanted), 1);
    C3BuildRow* row = c3_GetBuildRow(rowIndex);
    // The row keeps stored flags, so a change on the map shows in it only after a refresh, while
    // c3_AreUpgradeDepsMet answers from the current state.
    c3_RefreshBuildRow(row);
    EXPECT_EQ(row->upgradeAvailable[column][0], 1);
    // The object still exists and is no longer under construction; the dying flag alone must
    // disqualify it.
    b->flags |= DCBF_DYING;
    EXPECT_EQ(c3_AreUpgradeDepsMet(wanted), 0) << "a ruin";
    c3_RefreshBuildRow(row);
    EXPECT_EQ(row->upgradeAvailable[column][0], 0);
    // A disabled entry keeps its flag.
    row->upgradeEnabled[column][0] = 0;
    b->flags &= ~DCBF_DYING;
    c3_RefreshBuildRow(row);
    EXPECT_EQ(row->upgradeAvailable[column][0], 0);
    // Copies the tree again, so the entry disabled above doesn't stay that way in the interface's
    // copy.
    c3_CopyBuildTree();
}
