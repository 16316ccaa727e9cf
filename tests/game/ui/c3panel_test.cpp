// The command panel's object controls: ability buttons (recharge overlay,
// outlines, press, double click, autocast switch and tooltip), item slots
// (use, drop, caption and tooltip), buff icons and their blinking, the stat
// icon and group member tooltips, and the portrait page's 3D view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "c3panel_fixture.h"
#include "game/play/player.h"
#include "game/play/playercommand.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/spell.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/c3panel.h"
#include "game/ui/c3portrait.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/tarnlobby.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/render/tload.h"
#include "shared/render/view.h"
#include "shared/sound/sound.h"
#include "support/child_process.h"
#include "support/objects_fixture.h"

namespace {

using paneltest::kEnemy;
using paneltest::kFaction;
using paneltest::kTeam;

class C3PanelTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        SetTips(PLAYERPROFILE_TIPS_FULL);
    }
    void TearDown() override {
        c3panel_SetClock(nullptr);
        PanelTest::TearDown();
    }
    // The first ability slot of the unit that the pad offers.
    static int FirstAbility(const DCB* d) {
        for (int k = 0; k < C3PANEL_ABILITIES; k++)
            if ((d->extra->specialSwitches & (0x10u << k)) && dcb_GetSlotSpell(d, k)) return k;
        return -1;
    }
};

}  // namespace

TEST_F(C3PanelTest, AnAbilityButtonShowsRechargeActiveAndAutocast) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    ASSERT_NE(kest, nullptr);
    Select({kest});
    int k = FirstAbility(kest);
    ASSERT_GE(k, 0) << "the Kest has an ability";
    kest->flags &= ~(1u << k);  // the definition may start it with autocast on
    C3AbilityFace face = {};
    ASSERT_TRUE(c3panel_GetAbilityFace(k, &face));
    EXPECT_EQ(face.spell, dcb_GetSlotSpell(kest, k));
    EXPECT_EQ(face.recharge, 0.0f);
    EXPECT_FALSE(face.active);
    EXPECT_FALSE(face.autocast);

    const Spell* resolved = spell_GetResolvedSpell(kest, k);
    int full = (int)(spell_GetRecastTime(kest, resolved ? resolved : face.spell, 0) * 50.0f);
    struct Case {
        int left;
        float recharge;
    };
    const Case cases[] = {{full, 1.0f}, {full / 2, (float)(full / 2) / (float)full}, {1, 1.0f / (float)full}};
    if (full > 2) {
        for (const Case& c : cases) {
            kest->extra->spellCooldowns[k] = c.left;
            ASSERT_TRUE(c3panel_GetAbilityFace(k, &face));
            EXPECT_NEAR(face.recharge, c.recharge, 1e-4) << c.left << " of " << full;
        }
    }
    // A cooldown longer than the recast time (a changed rank) is a full shade, never more.
    kest->extra->spellCooldowns[k] = full * 3 + 10;
    ASSERT_TRUE(c3panel_GetAbilityFace(k, &face));
    EXPECT_EQ(face.recharge, 1.0f);
    kest->extra->spellCooldowns[k] = 0;

    kest->extra->castSlot = k;
    kest->extra->castCountdown = 5;
    kest->flags |= 1u << k;
    ASSERT_TRUE(c3panel_GetAbilityFace(k, &face));
    EXPECT_TRUE(face.active);
    EXPECT_TRUE(face.autocast);

    // A slot the unit's switches turn off shows nothing.
    kest->extra->specialSwitches &= ~(0x10u << k);
    EXPECT_FALSE(c3panel_GetAbilityFace(k, &face));
    EXPECT_EQ(face.spell, nullptr);
}

TEST_F(C3PanelTest, PressingARechargingAbilityClicksUnlessShiftQueuesIt) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    ASSERT_NE(kest, nullptr);
    Select({kest});
    int k = FirstAbility(kest);
    ASSERT_GE(k, 0);
    kest->extra->spellCooldowns[k] = 100;
    int clicks = sound_GetErrorSoundCount();
    EXPECT_FALSE(c3panel_PressAbility(k, 0));
    EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
    EXPECT_EQ(player_GetCommandCount(), 0);
    EXPECT_EQ(c3_GetCursorMode(), 0);

    // With Shift the ability is given anyway, to wait in the unit's queue.
    const Spell* spell = spell_GetResolvedSpell(kest, k);
    ASSERT_NE(spell, nullptr);
    c3panel_PressAbility(k, 1);
    EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
    // An ability aimed at a unit starts targeting; any other is no Special
    // while recharging (the unit refuses it), so nothing else is queued.
    if (spell->targetID == 1) {
        EXPECT_EQ(c3_GetCursorMode(), C3_CURSOR_TARGETING);
    } else {
        EXPECT_EQ(player_GetCommandCount(), 0);
    }

    // An enemy's ability is never pressed for it.
    DCB* enemy = Unit(objtest::kKest, kEnemy, 30.5f);
    Select({enemy});
    c3_EndCursorMode();
    player_ClearCommands();
    enemy->extra->spellCooldowns[k] = 0;
    c3panel_PressAbility(k, 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    EXPECT_EQ(c3_GetCursorMode(), 0);
}

TEST_F(C3PanelTest, TheAutocastSwitchAsksForWhatTheSpellAllows) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    ASSERT_NE(kest, nullptr);
    Select({kest});
    int k = FirstAbility(kest);
    ASSERT_GE(k, 0);
    const Spell* spell = spell_GetResolvedSpell(kest, k);
    ASSERT_NE(spell, nullptr);
    int allows = (spell->effectFlags & SPELL_AUTO_CAST) != 0;
    kest->flags &= ~(1u << k);
    EXPECT_EQ(c3panel_SwitchAutocast(k), allows) << "switching on only where the spell allows it";
    EXPECT_EQ(player_GetCommandCount(), allows);
    if (allows) {
        EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_AUTOREQUEST);
        EXPECT_EQ(player_GetCommand(0)->ids[0], kest->id);
    }
    // Switching off is always allowed.
    player_ClearCommands();
    kest->flags |= 1u << k;
    EXPECT_TRUE(c3panel_SwitchAutocast(k));
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_AUTOREQUEST);
    EXPECT_EQ(player_GetCommand(0)->value2, 0) << "off";

    // Another team's unit: no request.
    DCB* enemy = Unit(objtest::kKest, kEnemy, 30.5f);
    Select({enemy});
    player_ClearCommands();
    enemy->flags |= 1u << k;
    EXPECT_FALSE(c3panel_SwitchAutocast(k));
    EXPECT_EQ(player_GetCommandCount(), 0);
}

TEST_F(C3PanelTest, TheAbilityTooltipNamesTheHotKeyAndFollowsTheTooltipLevel) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    ASSERT_NE(kest, nullptr);
    Select({kest});
    int k = FirstAbility(kest);
    ASSERT_GE(k, 0);
    kest->flags &= ~(1u << k);
    char text[1024];
    c3panel_GetAbilityTooltip(k, text, sizeof text);
    std::string tip = text;
    EXPECT_NE(tip.find(dcb_GetSlotSpell(kest, k)->name), std::string::npos) << tip;
    EXPECT_NE(tip.find("(F" + std::to_string(k + 1) + ")"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("(Autocast)"), std::string::npos) << tip;
    kest->flags |= 1u << k;
    c3panel_GetAbilityTooltip(k, text, sizeof text);
    EXPECT_NE(std::string(text).find("(Autocast)"), std::string::npos) << text;
    SetTips(PLAYERPROFILE_TIPS_NONE);
    c3panel_GetAbilityTooltip(k, text, sizeof text);
    EXPECT_STREQ(text, "");
    // A slot without an ability and one out of range give nothing.
    SetTips(PLAYERPROFILE_TIPS_FULL);
    for (int slot : {-1, 4, 99}) {
        c3panel_GetAbilityTooltip(slot, text, sizeof text);
        EXPECT_STREQ(text, "") << slot;
    }
}

TEST_F(C3PanelTest, ItemSlotsUseDropAndNameTheirItem) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    ASSERT_NE(kest, nullptr);
    const Spell* spell = nullptr;
    for (int i = 0; i < spells_GetSpellCount() && !spell; i++) {
        const Spell* s = spells_GetSpellByIndex(i);
        if (s && s->id > 0 && s->targetID != 1 && s->name[0]) spell = s;
    }
    ASSERT_NE(spell, nullptr);
    Equipment potion = {};
    potion.id = 7001;
    strcpy(potion.name, "Test Draught");
    strcpy(potion.iconName, "TestDraught");
    potion.activateSpellID = spell->id;
    potion.charges = 3;
    Equipment stone = {};
    stone.id = 7002;
    strcpy(stone.name, "Plain Stone");
    kest->extra->items[0] = &potion;
    kest->extra->items[2] = &stone;
    Select({kest});

    char text[512];
    c3panel_GetItemCaption(0, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("Test Draught\n  ") + spell->name + "(3)");
    c3panel_GetItemCaption(2, text, sizeof text);
    EXPECT_STREQ(text, "Plain Stone");
    c3panel_GetItemCaption(1, text, sizeof text);
    EXPECT_STREQ(text, "");
    c3panel_GetItemTooltip(0, text, sizeof text);
    EXPECT_NE(std::string(text).find("Test Draught"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("(3)"), std::string::npos) << text;

    // Use: the item with a use is used; an empty slot and an item without
    // one do nothing.
    EXPECT_TRUE(c3panel_UseItemSlot(0, 0));
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_USEITEM);
    EXPECT_FALSE(c3panel_UseItemSlot(1, 0));
    EXPECT_FALSE(c3panel_UseItemSlot(2, 0));
    EXPECT_FALSE(c3panel_UseItemSlot(9, 0));
    EXPECT_EQ(player_GetCommandCount(), 1);
    // Drop: equipment slot 70 + i.
    EXPECT_TRUE(c3panel_DropItemSlot(2));
    ASSERT_EQ(player_GetCommandCount(), 2);
    EXPECT_EQ(player_GetCommand(1)->kind, PLAYER_CMD_DROPITEM);
    EXPECT_FALSE(c3panel_DropItemSlot(1));

    // The page shows the slots with items only.
    RWin* stats = c3_GetHUDWindow(C3_HUD_STATS);
    RWin* page = stats ? rwin_GetChildByID(stats, 31) : nullptr;
    ASSERT_NE(page, nullptr);
    c3panel_RefreshItemSlots(page);
    for (int i = 0; i < 4; i++) {
        RWin* slot = rwin_GetChildByID(page, C3PANEL_ITEM_SLOT_FIRST + i);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ((slot->flags & RWF_VISIBLE) != 0, i == 0 || i == 2) << i;
    }

    // Another team's unit: the tooltip is for own units only, and nothing is dropped.
    DCB* enemy = Unit(objtest::kKest, kEnemy, 30.5f);
    enemy->extra->items[0] = &potion;
    Select({enemy});
    c3panel_GetItemTooltip(0, text, sizeof text);
    EXPECT_STREQ(text, "");
    player_ClearCommands();
    EXPECT_FALSE(c3panel_DropItemSlot(0));
    EXPECT_EQ(player_GetCommandCount(), 0);
    enemy->extra->items[0] = nullptr;
    kest->extra->items[0] = kest->extra->items[2] = nullptr;
}

TEST_F(C3PanelTest, BuffIconsSkipEmptyEntriesAndBlinkNearTheEnd) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    ASSERT_NE(kest, nullptr);
    const Spell* a = spells_GetSpellByIndex(1);
    const Spell* b = spells_GetSpellByIndex(2);
    ASSERT_TRUE(a && b);
    for (BuffEntry& e : kest->extra->buffs) e = {};
    kest->extra->buffs[3] = {a, 1, 30, 0, 0, 0};
    kest->extra->buffs[7] = {b, 1, 4, 0, 0, 0};
    kest->extra->buffs[9] = {a, 1, 0, 0, 0, 0};  // run out
    Select({kest});
    ASSERT_NE(c3panel_GetBuff(0), nullptr);
    EXPECT_EQ(c3panel_GetBuff(0)->spell, a);
    ASSERT_NE(c3panel_GetBuff(1), nullptr);
    EXPECT_EQ(c3panel_GetBuff(1)->spell, b);
    EXPECT_EQ(c3panel_GetBuff(2), nullptr);
    EXPECT_EQ(c3panel_GetBuff(-1), nullptr);
    EXPECT_EQ(c3panel_GetBuff(8), nullptr);

    struct Case {
        int seconds;
        uint32_t ms;
        int lit;
    };
    const Case cases[] = {{30, 0, 1}, {30, 300, 1}, {6, 300, 1}, {5, 0, 1}, {5, 300, 0}, {1, 749, 1}, {1, 999, 0}};
    for (const Case& c : cases) EXPECT_EQ(c3panel_BuffIconLit(c.seconds, c.ms), c.lit) << c.seconds << " " << c.ms;

    RWin* portrait = c3_GetHUDWindow(C3_HUD_PORTRAIT);
    RWin* page = portrait ? rwin_GetChildByID(portrait, 41) : nullptr;
    ASSERT_NE(page, nullptr);
    c3panel_RefreshBuffIcons(page);
    const int ids[8] = {4, 5, 6, 7, 12, 13, 14, 15};
    for (int i = 0; i < 8; i++) {
        RWin* icon = rwin_GetChildByID(page, ids[i]);
        ASSERT_NE(icon, nullptr) << ids[i];
        EXPECT_EQ((icon->flags & RWF_VISIBLE) != 0, i < 2) << ids[i];
    }
    for (BuffEntry& e : kest->extra->buffs) e = {};
}

TEST_F(C3PanelTest, MemberAndStatIconTooltips) {
    DCB* a = Unit(objtest::kTroop, kTeam, 10.5f);
    DCB* b = Unit(objtest::kTroop, kTeam, 12.5f);
    ASSERT_TRUE(a && b);
    Select({a, b});
    // The percentages as the simulation last left them.
    for (DCB* d : {a, b}) {
        d->extra->manaPercent = 40;
        d->extra->staminaPercent = 0;
    }
    char text[512];
    c3panel_GetMemberTooltip(0, text, sizeof text);
    std::string tip = text;
    EXPECT_NE(tip.find(groupmgr_GetSelectedMember(0)->def->name), std::string::npos) << tip;
    EXPECT_NE(tip.find("40%"), std::string::npos) << "the mana line: " << tip;
    EXPECT_EQ(tip.find("%%"), std::string::npos) << tip;
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 2) << "name, level and mana; no stamina line: " << tip;
    for (int i : {-1, 2, 12}) {
        c3panel_GetMemberTooltip(i, text, sizeof text);
        EXPECT_STREQ(text, "") << i;
    }

    Select({a});
    // The resistance icons name their damage kind, each a different text.
    std::string seen[6];
    for (int i = 0; i < 6; i++) {
        c3panel_GetStatIconTooltip(1008 + i, text, sizeof text);
        seen[i] = text;
        EXPECT_FALSE(seen[i].empty()) << i;
        for (int j = 0; j < i; j++) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    }
    c3panel_GetStatIconTooltip(1006, text, sizeof text);
    EXPECT_NE(std::string(text).find('\n'), std::string::npos) << "kind and attack line: " << text;
    c3panel_GetStatIconTooltip(1007, text, sizeof text);
    EXPECT_STRNE(text, "");
    c3panel_GetStatIconTooltip(5, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(C3PanelTest, ThePortraitDrawsNothingForAnObjectWithoutAModel) {
    DCB* unit = Unit(objtest::kTroop, kTeam);
    ASSERT_NE(unit, nullptr);
    Select({unit});
    View view = {};
    EXPECT_EQ(tarnlobby_DrawModelPortrait(nullptr, &view, 0, 0.0f, 1.0f), 0);
    if (!dcbs_GetVisual(unit)->model.data && !dcbs_GetVisual(unit)->instance) {
        EXPECT_EQ(tarnlobby_DrawModelPortrait(unit, &view, 0, 0.0f, 1.0f), 0);
    }
    int before = c3portrait_GetDrawCount();
    rwin_DrawAll();
    if (!dcbs_GetVisual(unit)->model.data && !dcbs_GetVisual(unit)->instance) {
        EXPECT_EQ(c3portrait_GetDrawCount(), before);
        EXPECT_FALSE(c3portrait_GetTargetSize(nullptr, nullptr)) << "no target is made for nothing";
    }
    // The portrait page holds the view, the buff icons and no stray children.
    RWin* portrait = c3_GetHUDWindow(C3_HUD_PORTRAIT);
    RWin* page = portrait ? rwin_GetChildByID(portrait, 41) : nullptr;
    ASSERT_NE(page, nullptr);
    RWin* view3d = rwin_GetChildByID(page, C3PORTRAIT_VIEW);
    ASSERT_NE(view3d, nullptr);
    EXPECT_EQ(view3d->x, 19);
    EXPECT_EQ(view3d->width, 106);
    EXPECT_EQ(view3d->height, 114);
    EXPECT_STREQ(lobby_GetVictoryConditionName(-5), "");
}

// The pictures the panel asks for the demo tables' units and buildings,
// upgrades, spells and items.
std::vector<std::string> TableIconNames() {
    std::vector<std::string> names;
    char file[RWIN_FILE_NAME_SIZE];
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        if (!d || (d->type != OBJDEF_TYPE_OBJECT && d->type != OBJDEF_TYPE_BUILDING)) continue;
        c3main_IconFileName(file, sizeof file, "Icon__%s_32.tga", d->iconname, "");
        if (file[0]) names.push_back(file);
    }
    for (int i = 0; i < upgrade_GetCount(); i++) {
        const Upgrade* u = upgrade_GetUpgradeByIndex(i);
        if (!u || u->id <= 1) continue;  // the empty upgrade has no button
        c3main_IconFileName(file, sizeof file, "TroopUpgrade__%s.tga", u->iconName, "");
        if (file[0]) names.push_back(file);
    }
    for (int i = 0; i < spells_GetSpellCount(); i++)
        if (const char* b = spells_GetButtonFileName(spells_GetSpellByIndex(i))) names.push_back(b);
    for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
        const Equipment* e = equipment_GetEquipmentByIndex(i);
        if (!e || !strcmp(e->iconName, "item_none")) continue;
        c3main_IconFileName(file, sizeof file, "%s.tga", e->iconName, "");
        if (file[0]) names.push_back(file);
    }
    return names;
}

// Every unit and building, upgrade, spell and item of the demo tables has its
// own picture in the runnable folder, under the name the panel asks for, and
// no two of them are the same picture.
TEST_F(C3PanelTest, EveryTableEntryHasItsOwnIcon) {
    namespace fs = std::filesystem;
    fs::path folder = testsupport::BuildFolder() / "run" / "textures" / "interface";
    if (!fs::exists(folder / "Icon__T_DEFAULT.tga")) GTEST_SKIP() << "the interface pictures are not laid out";
    std::vector<std::string> names = TableIconNames();
    ASSERT_GT(names.size(), 150u);
    std::map<std::string, std::string> byContent;
    for (const std::string& n : names) {
        std::ifstream in(folder / n, std::ios::binary);
        ASSERT_TRUE(in) << n << " is missing";
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto [it, fresh] = byContent.emplace(bytes, n);
        EXPECT_TRUE(fresh || it->second == n) << n << " looks the same as " << it->second;
    }
}

// No button shows a flat square or a few letters on one: every table icon
// and the pad's command buttons, read as the game reads them, hold a figure
// that covers a good part of the picture in colours far from its face, with
// shading (many colours) rather than one fill, and no colour covers most of
// the picture.
TEST_F(C3PanelTest, NoButtonPictureIsAFlatSquareOrLetters) {
    namespace fs = std::filesystem;
    fs::path folder = testsupport::BuildFolder() / "run" / "textures" / "interface";
    if (!fs::exists(folder / "Icon__T_DEFAULT.tga")) GTEST_SKIP() << "the interface pictures are not laid out";
    std::vector<std::string> names = TableIconNames();
    for (const char* pad :
         {"Button_Attack.tga", "Button_Rallyflag.tga", "Button_Defend.tga", "Button_Sell.tga", "Button_Patrol.tga",
          "Button_Guard.tga", "Button_Repair.tga", "Button_Stop.tga", "Button_StandFirm.tga", "Button_KestKnight.tga",
          "Button_Build.tga", "button_cancel.tga", "Icon__T_DEFAULT.tga", "TroopUpgrade__DEFAULT.tga"})
        names.push_back(pad);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        std::ifstream in(folder / n, std::ios::binary);
        ASSERT_TRUE(in) << n << " is missing";
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> px(32 * 32);
        ASSERT_TRUE(tload_ReadTGA32(bytes.data(), bytes.size(), px.data(), px.size()));
        // The inside, without the bevel, and its face: the mean of the inner edge ring.
        std::map<uint32_t, int> counts;
        int face[3] = {0, 0, 0}, ring = 0;
        for (int y = 2; y < 30; y++)
            for (int x = 2; x < 30; x++) {
                uint32_t p = px[(size_t)y * 32 + x] & 0xFFFFFFu;
                counts[p]++;
                if (x == 2 || y == 2 || x == 29 || y == 29) {
                    for (int c = 0; c < 3; c++) face[c] += (int)(p >> (16 - 8 * c)) & 255;
                    ring++;
                }
            }
        int most = 0;
        for (const auto& [colour, count] : counts) most = std::max(most, count);
        int figure = 0;
        for (int y = 2; y < 30; y++)
            for (int x = 2; x < 30; x++) {
                uint32_t p = px[(size_t)y * 32 + x];
                int apart = 0;
                for (int c = 0; c < 3; c++)
                    apart = std::max(apart, std::abs((int)((p >> (16 - 8 * c)) & 255) - face[c] / ring));
                figure += apart > 60;
            }
        EXPECT_LT(most, 28 * 28 / 3) << "one colour covers " << most << " of " << 28 * 28 << " pixels";
        EXPECT_GE(counts.size(), 24u) << "too few colours for a shaded figure";
        EXPECT_GT(figure, 28 * 28 / 12) << "the figure covers " << figure << " pixels";
    }
}

// The Build button pressed: the build-tree page of the stats window.
static void OpenBuildTreePage(RWin** page) {
    c3main_PressPadButton(C3MAIN_BTN_BUILD);
    c3main_RefreshCommandPanel();
    ASSERT_EQ(c3_GetInterfaceState()->state, C3_STATE_BUILD_TREE);
    RWin* stats = c3_GetHUDWindow(C3_HUD_STATS);
    *page = stats ? rwin_GetChildByID(stats, 34) : nullptr;
    ASSERT_NE(*page, nullptr);
}

TEST_F(C3PanelTest, ABuildTreeSlotStartsPlacementOnlyWhenEnabled) {
    RWin* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenBuildTreePage(&page));
    int enabled = -1, disabled = -1;
    for (int r = 0; r < 13; r++) {
        RWin* slot = rwin_GetChildByID(page, r + 1);
        if (!slot || !(slot->flags & RWF_VISIBLE)) continue;
        if (rwin_IsWindowEnabled(slot) && enabled < 0) enabled = r;
        if (!rwin_IsWindowEnabled(slot) && disabled < 0) disabled = r;
    }
    ASSERT_GE(enabled, 0) << "a building without dependencies";
    for (int r : {-1, 13, 99}) EXPECT_EQ(c3main_PressBuildTreeSlot(r), 0) << r;
    if (disabled >= 0) {
        EXPECT_EQ(c3main_PressBuildTreeSlot(disabled), 0) << "row " << disabled;
    }
    EXPECT_EQ(c3main_PressBuildTreeSlot(enabled), 1) << "row " << enabled;
}

// The message box's picture is light enough for the box's brown text: the
// text colour 0xFF645032 against every sampled point of the picture's inside
// has a contrast of at least 4.5:1.
TEST_F(C3PanelTest, TheMessageBoxPictureLetsItsTextRead) {
    namespace fs = std::filesystem;
    fs::path file = testsupport::BuildFolder() / "run" / "textures" / "interface" / "Background_MB.tga";
    if (!fs::exists(file)) GTEST_SKIP() << "the interface pictures are not laid out";
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr int kW = 450, kH = 266;
    std::vector<uint32_t> px((size_t)kW * kH);
    ASSERT_TRUE(tload_ReadTGA32(bytes.data(), bytes.size(), px.data(), px.size()));
    auto luminance = [](uint32_t p) {
        double sum = 0;
        const double weight[3] = {0.2126, 0.7152, 0.0722};
        for (int c = 0; c < 3; c++) {
            double v = (double)((p >> (16 - 8 * c)) & 255) / 255.0;
            v = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            sum += weight[c] * v;
        }
        return sum;
    };
    const double text = luminance(0x645032);
    double worst = 100;
    for (int y = 20; y < kH - 20; y += 7)
        for (int x = 20; x < kW - 20; x += 7) {
            double back = luminance(px[(size_t)y * kW + x]);
            double ratio = (std::max(back, text) + 0.05) / (std::min(back, text) + 0.05);
            worst = std::min(worst, ratio);
        }
    EXPECT_GE(worst, 4.5);
}

// Every shown build-tree slot, hovered, shows the build-tree tooltip: the
// name with the hot key, the cost, and "Requires:" exactly on the slots that
// are disabled for a missing building.
TEST_F(C3PanelTest, BuildTreeSlotsShowTheirTooltips) {
    RWin* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenBuildTreePage(&page));
    int shown = 0;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* rows = buildtree_GetFactionSlots(f);
        if (!rows || !rows[0].building || rows[0].building->mega_faction != kFaction) continue;
        for (int r = 0; r < BUILDTREE_SLOTS; r++) {
            RWin* slot = rwin_GetChildByID(page, r + 1);
            if (!rows[r].building || !slot || !(slot->flags & RWF_VISIBLE)) continue;
            shown++;
            const ObjDef* d = rows[r].building;
            EXPECT_NE(slot->tooltipDrawer, nullptr) << d->name;
            char tip[1024];
            c3main_GetBuildTreeTooltip(r, tip, sizeof tip);
            EXPECT_NE(strstr(tip, d->name), nullptr) << tip;
            if (rows[r].hotkey > ' ' && rows[r].hotkey < 127) {
                char key[8];
                snprintf(key, sizeof key, "(%c)", (char)rows[r].hotkey);
                EXPECT_NE(strstr(tip, key), nullptr) << tip;
            }
            EXPECT_NE(strstr(tip, ("Cost: " + std::to_string(d->cost)).c_str()), nullptr) << tip;
            EXPECT_EQ(strstr(tip, "Requires: ") != nullptr, !rwin_IsWindowEnabled(slot)) << tip;
            // Hovered long enough, the toolkit asks the slot for its tooltip
            // (the slot holds no text of its own) and the box is drawn.
            rwin_SendMessage(slot, RWM_DRAWTOOLTIP, slot->id, rwin_PackPoint(100, 100));
            C3TooltipBox box = {};
            ASSERT_EQ(c3main_GetLastTooltip(&box), 1) << d->name;
            EXPECT_GT(box.width, 10) << d->name;
        }
    }
    EXPECT_GT(shown, 3);
    char none[64] = "x";
    c3main_GetBuildTreeTooltip(BUILDTREE_SLOTS, none, sizeof none);
    EXPECT_STREQ(none, "") << "past the rows nothing is said";
}

namespace {
DCB* pickedForTest = nullptr;
DCB* PickTheTarget(int, int) { return pickedForTest; }
int GroundUnder(int x, int y, int* cx, int* cy) {
    *cx = x / 10;
    *cy = y / 10;
    return 1;
}
int ProjectNowhere(const DCB*, float*, float*) { return 0; }
}  // namespace

// Both ways of using an ability (its button pressed with the mouse, and
// F1-F4) for both kinds of spell: one aimed at an object starts targeting
// and the click on the object gives the Special; any other is a Special at
// once at the spell's own target. A spell with no target it may take says
// so on the message lines instead.
TEST_F(C3PanelTest, AbilitiesFromTheButtonsAndTheKeysGiveTheirSpecials) {
    DCB* kest = Unit(objtest::kKest, kTeam);
    DCB* friendTroop = Unit(objtest::kTroop, kTeam, 14.5f);
    DCB* fallen = Unit(objtest::kTroop, kTeam, 16.5f);
    ASSERT_TRUE(kest && friendTroop && fallen);
    fallen->flags |= DCBF_DYING;
    kest->extra->specialSwitches |= 0xF0u;
    int aimed = -1, other = -1;
    for (int k = 0; k < C3PANEL_ABILITIES; k++) {
        const Spell* s = spell_GetResolvedSpell(kest, k);
        if (!s || !dcb_GetSlotSpell(kest, k)) continue;
        if (s->targetID == 4 && aimed < 0) aimed = k;
        if (s->targetID == 3 && other < 0) other = k;
    }
    ASSERT_GE(aimed, 0) << "the Kest has a spell aimed at an object";
    ASSERT_GE(other, 0) << "the Kest has a spell at its own target";
    C3PickHooks hooks = {ProjectNowhere, PickTheTarget, GroundUnder, 1024, 768};
    c3_SetPickHooks(&hooks);

    auto press = [&](int slot, bool byKey) {
        if (byKey) {
            c3_HandleKeyDown(VK_F1 + (uint32_t)slot, 0);
            return;
        }
        RWin* button = rwin_GetChildByID(pad, C3MAIN_BTN_ABILITY1 + slot);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->flags & RWF_VISIBLE);
        int x = 0, y = 0;
        rwin_WindowToScreen(button, &x, &y);
        LPARAM at = (LPARAM)(((y + 16) << 16) | (x + 16));
        rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, at);
        rwin_HandleWindowsMessage(WM_LBUTTONDOWN, 0, at);
        rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, at);
    };
    struct Case {
        const char* what;
        int slot;
        DCB* engaged;  // the Kest's interaction target
        DCB* clicked;  // the object under the targeting click
        bool targeting;
        int targetID;  // of the Special; -1 none given
        int refusal;   // text of the refusal line, 0 none
        int clicks;    // error clicks
    };
    const Case cases[] = {
        {"an aimed spell", aimed, nullptr, friendTroop, true, friendTroop->id, 0, 0},
        {"a spell at the unit's own target", other, friendTroop, nullptr, false, 0, 0, 0},
        // The check's refusal: a unit that is dying takes no spell but a raising one.
        {"an aimed spell on a dying unit", aimed, nullptr, fallen, true, -1, 1768, 0},
        // Not ready: the unit has no target of its own to cast at.
        {"a spell at an own target that is not there", other, nullptr, nullptr, false, -1, 0, 1},
    };
    for (const Case& c : cases) {
        for (int byKey = 0; byKey < 2; byKey++) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " by its key" : " by its button"));
            Select({kest});
            kest->extra->interactionTarget = c.engaged;
            for (int32_t& left : kest->extra->spellCooldowns) left = 0;
            kest->extra->mana = 10000;
            kest->extra->stamina = 10000;
            EXPECT_EQ(spell_IsSpellSlotReady(kest, c.slot) != 0, c.clicks == 0);
            pickedForTest = c.clicked;
            player_ClearCommands();
            c3_ClearMessageLines();
            int clicks = sound_GetErrorSoundCount();
            press(c.slot, byKey);
            EXPECT_EQ(sound_GetErrorSoundCount(), clicks + c.clicks);
            if (c.targeting) {
                ASSERT_EQ(c3_GetCursorMode(), C3_CURSOR_TARGETING);
                EXPECT_EQ(player_GetCommandCount(), 0) << "nothing before the target is clicked";
                c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(300, 300));
                c3_MapWndProc(nullptr, 106, 0, c3_PackPoint(300, 300));
            }
            EXPECT_EQ(c3_GetCursorMode(), 0);
            if (c.targetID < 0) {
                EXPECT_EQ(player_GetCommandCount(), 0);
            } else {
                ASSERT_EQ(player_GetCommandCount(), 1);
                const PlayerCommand* special = player_GetCommand(0);
                EXPECT_EQ(special->kind, PLAYER_CMD_SPECIAL);
                EXPECT_EQ(special->team, kTeam);
                EXPECT_EQ(special->ids[0], kest->id);
                EXPECT_EQ(special->value, c.slot);
                EXPECT_EQ(special->target, c.targetID);
            }
            if (c.refusal) {
                ASSERT_EQ(c3_GetMessageLineCount(), 1);
                EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetText(c.refusal));
            } else {
                EXPECT_EQ(c3_GetMessageLineCount(), 0);
            }
        }
    }
    kest->extra->interactionTarget = nullptr;
    c3_SetPickHooks(nullptr);
}
