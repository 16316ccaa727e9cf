// The demo data set's tables agree with each other and with the code: every
// built-in id has its row, every id a row names is a row of the table it
// names, a hero keeps each spell as it ranks up, every item set is carried by
// someone and every item can reach a player, the random list holds only
// items a unit can carry, and no two buildings of one build menu share a
// hot key. These are the mistakes a table editor makes without noticing;
// the game itself would only show them as a missing button or a lost spell.
#include "support/tables_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/data/builtinids.h"
#include "shared/data/desc.h"
#include "support/child_process.h"

using namespace tabletest;

namespace {

// The equipment row a building's repair reads: its HP mended a second for its
// Mana in plat a second.
constexpr int32_t kRepairRow = 1371;

class DemoRules : public TableTest {
protected:
    void SetUp() override {
        reporterFlags = kGameFlags;
        TableTest::SetUp();
        CopyDemoData();
        ClearReports();
        ASSERT_EQ(LoadAll(), 1);
    }
    void TearDown() override {
        desc_Shutdown();
        TableTest::TearDown();
        reporterFlags = kShowAll;
    }
};

// Every id the code names by heart, with the kind of row it must be.
TEST_F(DemoRules, EveryBuiltInIdHasItsRow) {
    const struct {
        int32_t id;
        const char* name;
    } objects[] = {
        {OBJDEF_ID_MISSION_CAMERA, "mission camera"},
        {OBJDEF_ID_PLAYER_START, "player start"},
        {OBJDEF_ID_NONE, "no object"},
        {OBJDEF_ID_RALLY_FLAG, "rally flag"},
        {OBJDEF_ID_FORCE_FIRE_MARKER, "force fire marker"},
        {OBJDEF_ID_EFFECT_MARKER, "effect marker"},
        {OBJDEF_ID_START_MARKER, "start marker"},
        {OBJDEF_ID_SOUND_MARKER, "sound marker"},
        {OBJDEF_ID_CLICK_MARKER, "click marker"},
        {OBJDEF_ID_KNIGHTING_GLOW, "knighting glow"},
        {OBJDEF_ID_DUST_CLOUD, "dust cloud"},
        {OBJDEF_ID_LEVEL_UP_BURST, "level-up burst"},
        {OBJDEF_ID_CRATER_QUELMOOR, "Quelmoor crater"},
        {OBJDEF_ID_CRATER_JEVRA_TESSMUND, "Jevra Tessmund crater"},
        {OBJDEF_ID_CRATER_VOSSAN_QUORATH, "Vossan Quorath crater"},
        {OBJDEF_ID_COMPANION_EFFECT, "companion effect"},
        {OBJDEF_ID_GROUND_ITEM, "ground item"},
        {OBJDEF_ID_RALLYHALL, "Rallyhall"},
        {OBJDEF_ID_ASSEMBLY_HALL, "Assembly Hall"},
        {OBJDEF_ID_STRONGHOLD, "Stronghold"},
        {OBJDEF_ID_SENTRY_TOWER, "Sentry Tower"},
        {OBJDEF_ID_EYE_TOWER, "Eye Tower"},
        {OBJDEF_ID_BASTION, "Bastion"},
        {OBJDEF_ID_JEVRAN_INN, "Jevran Inn"},
        {OBJDEF_ID_VOSSAN_DEN, "Vossan Den"},
        {OBJDEF_ID_QUELMOOR_LONGHOUSE, "Quelmoor Longhouse"},
        {OBJDEF_ID_PLAT_MINE, "plat mine"},
        {OBJDEF_ID_WORKED_PLAT_MINE, "worked plat mine"},
        {OBJDEF_ID_RUINED_TOWER, "ruined tower"},
        {OBJDEF_ID_MULE_TRAIN, "Mule Train"},
        {OBJDEF_ID_PLAT_CART, "Plat Cart"},
        {OBJDEF_ID_THRALL_HAULER, "Thrall Hauler"},
        {OBJDEF_ID_DRUMMER, "Drummer"},
        {OBJDEF_ID_HERALD, "Herald"},
        {OBJDEF_ID_SLAVER, "Slaver"},
        {OBJDEF_ID_RANDOM_KEST, "random Kest"},
        {OBJDEF_ID_SKELETON_THRALL, "Skeleton Thrall"},
        {OBJDEF_ID_SPIRIT_WOLF, "Spirit Wolf"},
        {OBJDEF_ID_NO_SPEED_DISPLAY, "the definition without a speed read-out"},
        {OBJDEF_ID_KEST_HUMAN_PALADIN, "Kest"},
        {OBJDEF_ID_KEST_HUMAN_WARRIOR, "Kest"},
        {OBJDEF_ID_KEST_HIGH_ELF_WIZARD, "Kest"},
        {OBJDEF_ID_KEST_DWARF_CLERIC, "Kest"},
        {OBJDEF_ID_KEST_HALFLING_ROGUE, "Kest"},
        {OBJDEF_ID_KEST_GNOME_ENCHANTER, "Kest"},
        {OBJDEF_ID_KEST_DARK_ELF_NECROMANCER, "Kest"},
        {OBJDEF_ID_KEST_TROLL_SHAMAN, "Kest"},
        {OBJDEF_ID_KEST_OGRE_WARRIOR, "Kest"},
        {OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK, "Kest"},
        {OBJDEF_ID_KEST_ZHURR_ROGUE, "Kest"},
        {OBJDEF_ID_KEST_RHISSA_MAGICIAN, "Kest"},
        {OBJDEF_ID_KEST_BARBARIAN_WARRIOR, "Kest"},
        {OBJDEF_ID_KEST_WOOD_ELF_DRUID, "Kest"},
        {OBJDEF_ID_KEST_BARBARIAN_QUARNVALD, "Kest"},
        {OBJDEF_ID_KEST_SJARENE_BARD, "Kest"},
        {OBJDEF_ID_KEST_WOOD_ELF_RANGER, "Kest"},
        {OBJDEF_ID_KEST_SJARENE_MONK, "Kest"},
    };
    for (const auto& o : objects) EXPECT_NE(objdef_GetObjDefByID(o.id), nullptr) << o.id << " " << o.name;
    for (const auto& faction : OBJDEF_IDS_PROFILE_KESTS)
        for (int32_t id : faction) EXPECT_NE(objdef_GetObjDefByID(id), nullptr) << id;
    for (int32_t id : {SPELL_ID_NONE, SPELL_ID_RESURRECTION_SICKNESS, SPELL_ID_RISEN})
        EXPECT_NE(spells_GetSpellByID(id), nullptr) << id;
    for (int32_t id : {UPGRADE_ID_NONE, UPGRADE_ID_CALL_OF_THE_CLANS, UPGRADE_ID_CONSCRIPTION, UPGRADE_ID_ENSLAVEMENT})
        EXPECT_NE(upgrade_GetUpgradeByID(id), nullptr) << id;
    // Without the repair row a building mends 3,000 hit points a second,
    // faster than any attack can hurt it, and no computer game ends.
    for (int32_t id : {EQUIPMENT_ID_NONE, EQUIPMENT_ID_RANDOM, kRepairRow})
        EXPECT_NE(equipment_GetEquipmentByID(id), nullptr) << id;
}

// A spell set gives each rank the spell of that rank; once a rank has a real
// spell, a higher rank must not fall back to "None", or a hero who ranks up
// loses the spell it had.
TEST_F(DemoRules, AHeroKeepsEachSpellAsItRanksUp) {
    for (int i = 0; i < spells_GetMegaSpellCount(); i++) {
        const MegaSpell* m = spells_GetMegaSpellByIndex(i);
        bool had = false;
        for (int r = 0; r < 4; r++) {
            bool none = m->rankID[r] == SPELL_ID_NONE;
            EXPECT_FALSE(had && none) << m->name << ": rank " << r + 1 << " has no spell after a lower rank had one";
            had = had || !none;
        }
    }
    // Every spell a definition or an item names, and every pet a spell calls.
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        for (int m : d->specialMegaID) EXPECT_TRUE(m == 0 || spells_GetMegaSpellByID(m)) << d->name << " " << m;
        EXPECT_TRUE(d->AuraMegaID == 0 || spells_GetMegaSpellByID(d->AuraMegaID)) << d->name;
    }
    for (int i = 0; i < spells_GetSpellCount(); i++) {
        const Spell* s = spells_GetSpellByIndex(i);
        EXPECT_NE(objdef_GetObjDefByID(s->petUnitID), nullptr) << s->name << " pet " << s->petUnitID;
        EXPECT_NE(spells_GetSpellByID(s->procSpellID), nullptr) << s->name << " proc " << s->procSpellID;
    }
}

// Every item set is someone's weapon, shield or armour, and every item can
// come into a player's hands: through a set, an upgrade, a definition's
// inventory or the random list.
TEST_F(DemoRules, EveryItemSetIsCarriedAndEveryItemReachable) {
    std::set<int> setsUsed, itemsReached;
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        for (int m : {d->PrimarySlotMegaID, d->SecondarySlotMegaID, d->ArmorSlotMegaID}) setsUsed.insert(m);
        for (int item : d->InventorySlotID) itemsReached.insert(item);
    }
    for (int i = 0; i < equipment_GetMegaCount(); i++) {
        const MegaEquipment* m = equipment_GetMegaByIndex(i);
        EXPECT_TRUE(setsUsed.count(m->id)) << "the item set " << m->name << " is carried by no definition";
        if (setsUsed.count(m->id))
            for (int id : m->rankID) itemsReached.insert(id);
    }
    for (int i = 0; i < upgrade_GetCount(); i++)
        for (const UpgradeUnit& unit : upgrade_GetUpgradeByIndex(i)->units) {
            itemsReached.insert(unit.equipment1);
            itemsReached.insert(unit.equipment2);
        }
    for (int i = 0; i < equipment_GetRandomItemCount(); i++) itemsReached.insert(equipment_GetRandomItemAt(i));
    for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
        const Equipment* e = equipment_GetEquipmentByIndex(i);
        if (e->id == EQUIPMENT_ID_NONE || e->id == EQUIPMENT_ID_RANDOM || e->id == kRepairRow) continue;
        EXPECT_TRUE(itemsReached.count(e->id)) << e->name << " is nowhere a player can get it";
    }
}

// An item drawn from the random list goes into a unit's slot: one that fits
// no slot would be drawn and lost. The list is read from the table's own
// column, as its editor wrote it.
TEST_F(DemoRules, EveryRandomListItemFitsASlot) {
    std::ifstream in(std::string(ORU_SOURCE_DIR) + "/data/equipment.tab", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    auto cells = [](std::string row) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        std::vector<std::string> out;
        std::stringstream split(row);
        std::string cell;
        while (std::getline(split, cell, '\t')) out.push_back(cell);
        return out;
    };
    const std::vector<std::string> header = cells(line);
    const auto column = std::find(header.begin(), header.end(), "Random Item List");
    ASSERT_NE(column, header.end());
    const size_t at = (size_t)(column - header.begin());
    int listed = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> row = cells(line);
        if (row.size() <= at || row[at] != "1") continue;
        const int id = std::stoi(row[0]);
        if (id == EQUIPMENT_ID_RANDOM) continue;
        listed++;
        const Equipment* e = equipment_GetEquipmentByID(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_NE(e->slotFlags & (EQUIP_SLOT_PRIMARY | EQUIP_SLOT_SECONDARY | EQUIP_SLOT_ARMOR | EQUIP_SLOT_INVENTORY),
                  0u)
            << e->name << " is on the random list but fits no slot";
    }
    EXPECT_GT(listed, 3);
}

// Each kind of spell and each spell effect the simulation carries out is
// shown by a spell some definition casts: a rule no unit can use is a rule
// no game and no demo ever exercises.
TEST_F(DemoRules, EverySpellKindAndEffectHasACaster) {
    std::set<int> kinds;
    uint32_t effects = 0;
    auto held = [&](int megaID) {
        const MegaSpell* m = megaID ? spells_GetMegaSpellByID(megaID) : nullptr;
        if (!m) return;
        for (int id : m->rankID)
            if (const Spell* s = spells_GetSpellByID(id)) {
                kinds.insert(s->typeID);
                effects |= s->effectFlags;
            }
    };
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        for (int m : d->specialMegaID) held(m);
    }
    const struct {
        int kind;
        const char* name;
    } wanted[] = {{8, "taunt"},      {10, "fear"},   {13, "summon pet"}, {14, "charm"}, {15, "set trap"},
                  {18, "resurrect"}, {27, "dispel"}, {28, "steal plat"}, {33, "blink"}, {35, "summon unit"}};
    for (const auto& w : wanted) EXPECT_TRUE(kinds.count(w.kind)) << "no definition casts a " << w.name << " spell";
    const struct {
        uint32_t flag;
        const char* name;
    } shown[] = {{SPELL_MEZ, "mesmerise"},           {SPELL_STUN, "stun"}, {SPELL_INVIS, "invisibility"},
                 {SPELL_FEIGN_DEATH, "feign death"}, {SPELL_FEAR, "fear"}, {SPELL_CHARM, "charm"}};
    for (const auto& w : shown) EXPECT_NE(effects & w.flag, 0u) << "no definition casts a spell of " << w.name;
}

// A trap springs by casting its first spell on itself, and a plat theft can
// only be aimed at a main hall: both spells must be allowed to touch a
// building, or they are refused every time. A set-trap spell lays a trap
// definition, and someone able to set traps casts it.
TEST_F(DemoRules, TrapsAndThievesCanReachTheirTargets) {
    std::set<int> trapSpellsCast;
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        for (int m : d->specialMegaID) {
            const MegaSpell* mega = m ? spells_GetMegaSpellByID(m) : nullptr;
            if (!mega) continue;
            for (int id : mega->rankID) {
                const Spell* s = spells_GetSpellByID(id);
                if (!s || s->typeID != 15) continue;
                EXPECT_NE(d->attrib & OBJDEF_SET_TRAPS, 0u) << d->name << " casts " << s->name << " but sets no traps";
                trapSpellsCast.insert(s->id);
            }
        }
    }
    for (int i = 0; i < spells_GetSpellCount(); i++) {
        const Spell* s = spells_GetSpellByIndex(i);
        if (s->typeID == 28) {
            EXPECT_NE(s->effectFlags & SPELL_EFFECTS_BUILDINGS, 0u)
                << s->name << " steals from a hall it may not touch";
        }
        if (s->typeID != 15) continue;
        const ObjDef* trap = objdef_GetObjDefByID(s->petUnitID);
        ASSERT_NE(trap, nullptr) << s->name;
        EXPECT_STREQ(trap->aifunc, "Trap") << s->name << " lays " << trap->name;
        const MegaSpell* mega = spells_GetMegaSpellByID(trap->specialMegaID[0]);
        ASSERT_NE(mega, nullptr) << trap->name << " has no spell to spring";
        for (int id : mega->rankID) {
            const Spell* sprung = spells_GetSpellByID(id);
            ASSERT_NE(sprung, nullptr) << trap->name;
            EXPECT_NE(sprung->effectFlags & SPELL_EFFECTS_BUILDINGS, 0u)
                << trap->name << " springs " << sprung->name << ", which may not touch the trap itself";
        }
    }
    EXPECT_FALSE(trapSpellsCast.empty());
}

// A pet-caster spell stands for its pet's first spell and sends the pet to
// release it later: the pet must be a delayed caster (the ProxyCaster
// behaviour) with a first spell, or the cast is refused every time. Some
// row uses each object behaviour the demo maps are to show.
TEST_F(DemoRules, PetCastersSendADelayedCasterAndEveryBehaviourHasARow) {
    std::set<std::string> behaviours;
    for (int i = 0; i < objdef_GetCount(); i++) behaviours.insert(objdef_GetObjDefByIndex(i)->aifunc);
    for (const char* b : {"WarpGate", "ProxyCaster", "Trap", "Sound", "DeadMount", "PlatMine"})
        EXPECT_TRUE(behaviours.count(b)) << "no definition has the " << b << " behaviour";
    int petCasters = 0;
    for (int i = 0; i < spells_GetSpellCount(); i++) {
        const Spell* s = spells_GetSpellByIndex(i);
        if (s->typeID != SPELL_TYPE_PET_CASTER) continue;
        petCasters++;
        const ObjDef* pet = objdef_GetObjDefByID(s->petUnitID);
        ASSERT_NE(pet, nullptr) << s->name;
        EXPECT_STREQ(pet->aifunc, "ProxyCaster") << s->name << " sends " << pet->name;
        EXPECT_NE(spells_GetMegaSpellByID(pet->specialMegaID[0]), nullptr) << pet->name << " has nothing to release";
    }
    EXPECT_GT(petCasters, 0) << "no spell sends a delayed caster";
}

// Every text id a row names is a row of the descriptions.
TEST_F(DemoRules, EveryTextIdHasItsDescription) {
    std::ifstream in(std::string(ORU_SOURCE_DIR) + "/data/description.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    ASSERT_GT(desc_LoadBuffer(s.data(), (int)s.size(), 0), 0);
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        EXPECT_NE(desc_GetByID(d->textID), nullptr) << d->name << " " << d->textID;
    }
    for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
        const Equipment* e = equipment_GetEquipmentByIndex(i);
        EXPECT_NE(desc_GetByID(e->textID), nullptr) << e->name << " " << e->textID;
    }
    for (int i = 0; i < upgrade_GetCount(); i++) {
        const Upgrade* u = upgrade_GetUpgradeByIndex(i);
        EXPECT_NE(desc_GetByID(u->textID), nullptr) << u->name << " " << u->textID;
    }
    // A spell without a button (a projectile's hit) has text id 0.
    for (int i = 0; i < spells_GetSpellCount(); i++) {
        const Spell* sp = spells_GetSpellByIndex(i);
        if (sp->textID != 0) {
            EXPECT_NE(desc_GetByID(sp->textID), nullptr) << sp->name << " " << sp->textID;
        }
    }
}

// A hot key picks one building of a faction's build menu: two buildings with
// the same key leave one of them out of reach of the keyboard (the Aerie once
// shared the Assembly Hall's A). The keys are the build tree's built-in table.
TEST_F(DemoRules, HotKeysAreUniqueWithinABuildMenu) {
    for (int f = 1; f <= 3; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        std::map<int, const char*> taken;
        for (int s = 0; s < BUILDTREE_SLOTS; s++) {
            if (slots[s].buildingID == 0 || !slots[s].building) continue;
            auto [at, fresh] = taken.emplace(slots[s].hotkey, slots[s].building->name);
            EXPECT_TRUE(fresh) << slots[s].building->name << " and " << at->second << " share the hot key "
                               << (char)slots[s].hotkey;
        }
    }
}

}  // namespace

// Every weapon is heard when it strikes: a melee weapon without a sound of
// its own plays its class's three hit variants (a two-handed bash weapon
// both its metal and its flesh ones), a ranged one the arrow, and the sound
// tool put each of them in the run folder. A weapon's sound field holding a
// name the folder lacks (a cursor's name, say) leaves every blow silent.
TEST_F(DemoRules, EveryWeaponsHitSoundIsInTheRunFolder) {
    std::filesystem::path audio = testsupport::BuildFolder() / "run" / "audio";
    if (!std::filesystem::is_directory(audio)) GTEST_SKIP() << "the run folder is not laid out";
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(audio)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)tolower(c); });
        files.insert(name);
    }
    const std::vector<std::string> byClass[8] = {{},
                                                 {"metallightslicemetal"},
                                                 {"metalheavyslicemetal"},
                                                 {"metalmediumbashmetal"},
                                                 {"metalheavybashmetal", "metalheavybashflesh"},
                                                 {"metalpiercestabflesh"},
                                                 {"woodlightbashflesh"},
                                                 {}};
    for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
        const Equipment* e = equipment_GetEquipmentByIndex(i);
        if (e->weaponType < 1 || e->weaponType > 7) continue;
        std::string own(e->cursorName, strnlen(e->cursorName, sizeof e->cursorName));
        if (!own.empty()) {
            // Its own sound: a file of that name, or of names that begin so.
            std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return (char)tolower(c); });
            auto from = files.lower_bound(own);
            EXPECT_TRUE(from != files.end() && from->compare(0, own.size(), own) == 0)
                << e->name << " strikes with the sound \"" << own << "\", which the run folder lacks";
            continue;
        }
        if (e->weaponType == 7) {
            EXPECT_TRUE(files.count("arrowattack1.wav")) << e->name;
        }
        for (const std::string& family : byClass[e->weaponType])
            for (int n = 1; n <= 3; n++)
                EXPECT_TRUE(files.count(family + std::to_string(n) + ".wav")) << e->name << ": " << family << n;
    }
}
