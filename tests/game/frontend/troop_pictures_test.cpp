// The conquest and troop transfer screens find every picture they name in
// the built run folder's interface pictures (drawn by uipicgen at build
// time): their backgrounds, buttons, name box, scroll bars, the map with its
// sword and shield, the figure icons, the icon of every unit that can be
// carried between missions and the picture of every item it can carry; and
// the item icons' tooltips read from the demo tables.
// Skips without a built run folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "game/frontend/troopscreen.h"
#include "shared/core/file.h"
#include "shared/core/shutdown.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "support/demo_tables.h"
#include "support/game_run.h"

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

class TroopPictures : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::FindGameProgram(&runDir).empty()) GTEST_SKIP() << "no built run folder";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(runDir + "/textures/interface", ec))
            pictures.insert(Lower(entry.path().filename().string()));
        ASSERT_FALSE(pictures.empty());
    }
    // Names are looked up without regard to case, as the game's file layer does.
    bool Has(const std::string& name) const { return pictures.count(Lower(name)) != 0; }

    std::string runDir;
    std::set<std::string> pictures;
};

TEST_F(TroopPictures, EveryPictureTheTwoScreensNameIsBuilt) {
    const char* const named[] = {
        // conquest
        "Conquest_Map_bg.tga", "CQ_MAP_BLANK.tga", "sword_map.tga", "shield_map.tga", "button_medium.tga",
        // troop transfer
        "Troop_Transfer_bg.tga", "button_small.tga", "Combo_Edit_Box.tga", "TT_Button_ScrUP.tga",
        "TT_Button_ScrDWN.tga", "TT_Button_Slider.tga", "damagepierce.tga", "damageslash.tga", "damagecrush.tga",
        "wandmagic.tga", "wandelemental.tga", "wandpoison.tga", "speedground.tga", "speedair.tga", "resistPierce.tga",
        "resistMagic.tga", "resistSlash.tga", "resistElemental.tga", "resistCrush.tga", "resistPoison.tga"};
    for (const char* name : named) EXPECT_TRUE(Has(name)) << name;
}

TEST_F(TroopPictures, EveryCarriedUnitAndItemHasItsIcon) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(runDir.c_str()), 0);
    file_Init(nullptr);
    bool loaded = testsupport::LoadDemoTables();
    int units = 0, items = 0;
    if (loaded) {
        for (int i = 0; i < objdef_GetCount(); i++) {
            const ObjDef* def = objdef_GetObjDefByIndex(i);
            if (!def || def->type != OBJDEF_TYPE_OBJECT || def->unit_type < UNITTYPE_TROOP ||
                def->unit_type > UNITTYPE_KEST)
                continue;
            units++;
            EXPECT_TRUE(Has(std::string("Icon__") + def->iconname + "_32.tga")) << def->id << " " << def->name;
        }
        for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
            const Equipment* row = equipment_GetEquipmentByIndex(i);
            // The empty hand and the inert placeholder have no picture of their own.
            if (!row || strcmp(row->iconName, "item_none") == 0) continue;
            items++;
            EXPECT_TRUE(Has(std::string(row->iconName) + ".tga")) << row->id << " " << row->name;
        }
        // The equipment icons' tooltips: the item's name, and the spell it
        // casts with the charges the slot holds.
        TroopRecord unit = {};
        for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
            const Equipment* row = equipment_GetEquipmentByIndex(i);
            int slot = row && row->activateSpellID > 0 && row->activateSpellID != SPELL_ID_NONE ? 1 : 0;
            if (row && strcmp(row->iconName, "item_none") != 0 && !unit.items[slot].id)
                unit.items[slot] = {(uint16_t)row->id, 3, 0, 0};
        }
        char tip[260];
        for (int slot = 0; slot < 2; slot++) {
            const Equipment* row = equipment_GetEquipmentByID(unit.items[slot].id);
            ASSERT_NE(row, nullptr) << "an item " << (slot ? "with" : "without") << " a spell in the demo table";
            frontend_TroopItemTooltip(&unit, slot, tip, sizeof tip);
            std::string want = row->name;
            if (slot) want += std::string("\n") + spells_GetSpellByID(row->activateSpellID)->name + " (3)";
            EXPECT_EQ(std::string(tip), want);
        }
        for (int slot : {2, -1, 4}) {
            frontend_TroopItemTooltip(&unit, slot, tip, sizeof tip);
            EXPECT_STREQ(tip, "") << slot;
        }
        frontend_TroopItemTooltip(nullptr, 0, tip, sizeof tip);
        EXPECT_STREQ(tip, "");
    }
    shutdown_RunAll();
    file_Shutdown();
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(loaded);
    EXPECT_GT(units, 20);
    EXPECT_GT(items, 20);
}

}  // namespace
