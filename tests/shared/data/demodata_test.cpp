// The demo data set loads through the real readers under the game's error
// flags without a single report of level 1 or 2, and every id a row names
// exists.
#include "support/tables_fixture.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "shared/data/builtinids.h"

using namespace tabletest;

namespace {

class DemoData : public TableTest {
protected:
    void SetUp() override {
        // The flags are chosen before the base fixture starts and go back to kShowAll after it has
        // shut down, so they hold for the whole of a test, start and end included.
        reporterFlags = kGameFlags;
        TableTest::SetUp();
        CopyDemoData();
        // Clearing between the copy and the load leaves in Reports() just what the readers said.
        // If LoadAll fails, the ASSERT in SetUp keeps the test body from running on half-loaded
        // tables.
        ClearReports();
        ASSERT_EQ(LoadAll(), 1);
    }
    void TearDown() override {
        TableTest::TearDown();
        reporterFlags = kShowAll;
    }
};

TEST_F(DemoData, LoadsWithoutErrorsOrWarnings) {
    EXPECT_EQ(QuitCalls(), 0);
    for (const Seen& s : Reports()) {
        // A higher level is a milder report, so this demands something milder than a warning. Each
        // report must pass both checks: a mild one with another text fails as well.
        EXPECT_GT(s.level, ERROR_LEVEL_WARNING) << s.message;
        // Only the id index's note on sparse ids may appear.
        EXPECT_NE(s.message.find("really fragmented"), std::string::npos) << s.message;
    }
    // The counts are lower bounds, so rows can be added to the data without touching this test. A
    // checksum of 0 is taken as a table that was not summed.
    EXPECT_GT(objdef_GetCount(), 100);
    EXPECT_GT(equipment_GetEquipmentCount(), 20);
    EXPECT_GT(spells_GetSpellCount(), 15);
    EXPECT_GT(upgrade_GetCount(), 15);
    EXPECT_NE(objdef_GetChecksum(), 0u);
    EXPECT_NE(spells_GetChecksum(), 0u);
    EXPECT_NE(upgrade_GetChecksum(), 0u);
    EXPECT_NE(exp_GetChecksum(), 0u);
}

// Every definition the code names is in the data, of the kind the code takes it for.
TEST_F(DemoData, SpecialIdsExist) {
    // Pairs each id constant with the type its row must have. The loop below looks every pair up,
    // so a new constant is covered by adding one line here.
    const struct {
        int32_t id;
        ObjDefType type;
    } objects[] = {
        {OBJDEF_ID_MISSION_CAMERA, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_PLAYER_START, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_NONE, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_RALLY_FLAG, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_FORCE_FIRE_MARKER, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_EFFECT_MARKER, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_START_MARKER, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_SOUND_MARKER, OBJDEF_TYPE_MARKER},
        {OBJDEF_ID_CLICK_MARKER, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_KNIGHTING_GLOW, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_DUST_CLOUD, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_LEVEL_UP_BURST, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_CRATER_QUELMOOR, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_CRATER_JEVRA_TESSMUND, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_CRATER_VOSSAN_QUORATH, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_COMPANION_EFFECT, OBJDEF_TYPE_EFFECT},
        {OBJDEF_ID_GROUND_ITEM, OBJDEF_TYPE_PROP},
        {OBJDEF_ID_RALLYHALL, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_ASSEMBLY_HALL, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_STRONGHOLD, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_SENTRY_TOWER, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_EYE_TOWER, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_BASTION, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_JEVRAN_INN, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_VOSSAN_DEN, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_QUELMOOR_LONGHOUSE, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_PLAT_MINE, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_WORKED_PLAT_MINE, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_RUINED_TOWER, OBJDEF_TYPE_BUILDING},
        {OBJDEF_ID_MULE_TRAIN, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_PLAT_CART, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_THRALL_HAULER, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_DRUMMER, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_HERALD, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_SLAVER, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_RANDOM_KEST, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_SKELETON_THRALL, OBJDEF_TYPE_OBJECT},
        {OBJDEF_ID_SPIRIT_WOLF, OBJDEF_TYPE_OBJECT},
    };
    for (const auto& o : objects) {
        const ObjDef* d = objdef_GetObjDefByID(o.id);
        // ASSERT ends the test here, before the next line would read through a null pointer.
        ASSERT_NE(d, nullptr) << o.id;
        EXPECT_EQ(d->type, o.type) << o.id;
    }
    for (int32_t id : OBJDEF_IDS_UNCAPTURABLE) EXPECT_EQ(objdef_GetObjDefByID(id)->type, OBJDEF_TYPE_BUILDING) << id;
    // Each faction's main base, harvester and recruiter belong to it.
    const int32_t byFaction[3][3] = {{OBJDEF_ID_RALLYHALL, OBJDEF_ID_PLAT_CART, OBJDEF_ID_HERALD},
                                     {OBJDEF_ID_ASSEMBLY_HALL, OBJDEF_ID_THRALL_HAULER, OBJDEF_ID_SLAVER},
                                     {OBJDEF_ID_STRONGHOLD, OBJDEF_ID_MULE_TRAIN, OBJDEF_ID_DRUMMER}};
    for (int f = 0; f < 3; f++)
        for (int32_t id : byFaction[f]) EXPECT_EQ(objdef_GetObjDefByID(id)->mega_faction, f + 1) << id;
    EXPECT_NE(equipment_GetEquipmentByID(EQUIPMENT_ID_NONE), nullptr);
    EXPECT_NE(equipment_GetEquipmentByID(EQUIPMENT_ID_RANDOM), nullptr);
    EXPECT_NE(upgrade_GetUpgradeByID(UPGRADE_ID_NONE), nullptr);
    for (int32_t id : {UPGRADE_ID_CALL_OF_THE_CLANS, UPGRADE_ID_CONSCRIPTION, UPGRADE_ID_ENSLAVEMENT})
        EXPECT_NE(upgrade_GetUpgradeByID(id), nullptr) << id;
    ASSERT_NE(spells_GetNoneSpell(), nullptr);
    EXPECT_EQ(spells_GetNoneSpell()->id, SPELL_ID_NONE);
    for (int32_t id : {SPELL_ID_RESURRECTION_SICKNESS, SPELL_ID_RISEN})
        EXPECT_NE(spells_GetSpellByID(id), nullptr) << id;
    // Visual item of the knighting effect.
    EXPECT_NE(equipment_GetVisualItemByID((int)objdef_GetObjDefByID(OBJDEF_ID_KNIGHTING_GLOW)->var01), nullptr);
}

TEST_F(DemoData, KestsOfEveryFactionAreReadByNameAndCodedByTheirIcon) {
    // Rows follow mega_faction as well: row 0 is faction 1, row 2 is faction 3.
    const int32_t kests[3][6] = {
        {OBJDEF_ID_KEST_HUMAN_PALADIN, OBJDEF_ID_KEST_HUMAN_WARRIOR, OBJDEF_ID_KEST_HIGH_ELF_WIZARD,
         OBJDEF_ID_KEST_DWARF_CLERIC, OBJDEF_ID_KEST_HALFLING_ROGUE, OBJDEF_ID_KEST_GNOME_ENCHANTER},
        {OBJDEF_ID_KEST_DARK_ELF_NECROMANCER, OBJDEF_ID_KEST_TROLL_SHAMAN, OBJDEF_ID_KEST_OGRE_WARRIOR,
         OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK, OBJDEF_ID_KEST_ZHURR_ROGUE, OBJDEF_ID_KEST_RHISSA_MAGICIAN},
        {OBJDEF_ID_KEST_BARBARIAN_WARRIOR, OBJDEF_ID_KEST_WOOD_ELF_DRUID, OBJDEF_ID_KEST_BARBARIAN_QUARNVALD,
         OBJDEF_ID_KEST_SJARENE_BARD, OBJDEF_ID_KEST_WOOD_ELF_RANGER, OBJDEF_ID_KEST_SJARENE_MONK}};
    for (int f = 0; f < 3; f++)
        for (int id : kests[f]) {
            const ObjDef* d = objdef_GetObjDefByID(id);
            ASSERT_NE(d, nullptr) << id;
            EXPECT_EQ(d->mega_faction, f + 1) << id;
            EXPECT_EQ(d->unit_type, UNITTYPE_KEST) << id;
            // The code of race, class and sex names the icon; the name is the one a person reads.
            std::string icon = d->iconname;
            // The size check has to come first, because back() on an empty string is undefined.
            ASSERT_GT(icon.size(), 2u) << id;
            // The sex is taken from the icon itself, where a last letter f means female and
            // anything else male. Race and class come from the row, so those are the parts the
            // comparison really tests.
            int sex = icon.back() == 'f' ? SEX_FEMALE : SEX_MALE;
            std::string code = std::string("icon_") + objdef_BuildKestName(d->race, d->charclass, sex);
            // Lower case and underscores turn the built name into an icon name: a result of "AB
            // Cd" would become "icon_ab_cd". The cast to unsigned char is needed because tolower
            // is undefined for negative char values.
            for (char& c : code) c = c == ' ' ? '_' : (char)tolower((unsigned char)c);
            EXPECT_EQ(icon, code) << id;
            EXPECT_NE(strncmp(d->name, "Kest ", 5), 0) << id << " " << d->name;
        }
    // The profile's five a faction are Kests of that faction (front-end order QM, JT, VQ).
    const int megaFactionOfProfile[3] = {3, 1, 2};
    for (int f = 0; f < 3; f++)
        for (int32_t id : OBJDEF_IDS_PROFILE_KESTS[f]) {
            const ObjDef* d = objdef_GetObjDefByID(id);
            ASSERT_NE(d, nullptr) << id;
            EXPECT_EQ(d->mega_faction, megaFactionOfProfile[f]) << id;
            EXPECT_EQ(d->unit_type, UNITTYPE_KEST) << id;
        }
}

// Every id a row names is a row of its table (0, 383, 1 and 131 are the
// data's "none" values).
TEST_F(DemoData, CrossReferencesResolve) {
    // Each helper tests its "none" values before the lookup, so those pass without a search. For
    // any other id the returned pointer becomes true or false, and null fails the row.
    auto objectOrNone = [](int id) { return id == 0 || id == OBJDEF_ID_NONE || objdef_GetObjDefByID(id); };
    auto megaEquipOrNone = [](int id) { return id == 0 || equipment_GetMegaEquipmentByID(id); };
    auto itemOrNone = [](int id) { return id == 0 || equipment_GetEquipmentByID(id); };
    auto megaSpellOrNone = [](int id) { return id == 0 || spells_GetMegaSpellByID(id); };
    auto spellOrNone = [](int id) { return id == 0 || spells_GetSpellByID(id); };

    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        // The trace adds the row's name to any failure in this pass of the loop, so the checks
        // below need no message of their own.
        SCOPED_TRACE(d->name);
        EXPECT_TRUE(objectOrNone(d->builderUnit));
        for (int dep : {d->dependency1, d->dependency2, d->dependency3, d->dependency4}) EXPECT_TRUE(objectOrNone(dep));
        EXPECT_TRUE(objectOrNone(d->knightUnitID));
        EXPECT_TRUE(objectOrNone(d->spawnonDeathID));
        EXPECT_TRUE(objectOrNone(d->mountID));
        for (int e : {d->constructionEffect1, d->constructionEffect2, d->destructionEffect1, d->repairEffect1})
            EXPECT_TRUE(objectOrNone(e));
        for (int m : {d->PrimarySlotMegaID, d->SecondarySlotMegaID, d->ArmorSlotMegaID})
            EXPECT_TRUE(megaEquipOrNone(m));
        for (int item : d->InventorySlotID) EXPECT_TRUE(itemOrNone(item));
        for (int m : d->specialMegaID) EXPECT_TRUE(megaSpellOrNone(m));
        EXPECT_TRUE(megaSpellOrNone(d->AuraMegaID));
        EXPECT_NE(d->soundset, nullptr);
        EXPECT_NE(d->textID, 0);
        // Knights are reached by knighting, never built.
        if (d->knightUnitID != OBJDEF_ID_NONE) {
            // A knight must be of the knight unit type and stay in the faction of the unit it came
            // from.
            const ObjDef* k = objdef_GetObjDefByID(d->knightUnitID);
            EXPECT_EQ(k->unit_type, UNITTYPE_KNIGHT);
            EXPECT_EQ(k->mega_faction, d->mega_faction);
        }
    }
    for (int i = 0; i < equipment_GetMegaCount(); i++)
        for (int id : equipment_GetMegaByIndex(i)->rankID) EXPECT_NE(equipment_GetEquipmentByID(id), nullptr) << id;
    for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
        const Equipment* e = equipment_GetEquipmentByIndex(i);
        SCOPED_TRACE(e->name);
        for (int s : {e->procSpellID, e->permSpellID, e->activateSpellID}) EXPECT_TRUE(spellOrNone(s));
        EXPECT_NE(equipment_GetVisualItemByID(e->visualItemID), nullptr);
    }
    for (int i = 0; i < spells_GetMegaSpellCount(); i++)
        for (int id : spells_GetMegaSpellByIndex(i)->rankID) EXPECT_NE(spells_GetSpellByID(id), nullptr) << id;
    for (int i = 0; i < spells_GetSpellCount(); i++) {
        const Spell* s = spells_GetSpellByIndex(i);
        SCOPED_TRACE(s->name);
        EXPECT_TRUE(spellOrNone(s->procSpellID));
        EXPECT_TRUE(objectOrNone(s->petUnitID));
    }
    for (int i = 0; i < upgrade_GetCount(); i++) {
        const Upgrade* u = upgrade_GetUpgradeByIndex(i);
        SCOPED_TRACE(u->name);
        EXPECT_TRUE(objectOrNone(u->researchBuilding));
        for (const UpgradeDependency& dep : u->dependencies) {
            EXPECT_TRUE(objectOrNone(dep.buildingID));
            // Unlike the building beside it, the upgrade id gets no exemption for 0. A dependency
            // that asks for no upgrade must still name a row, such as the one for UPGRADE_ID_NONE.
            EXPECT_NE(upgrade_GetUpgradeByID(dep.upgradeID), nullptr);
        }
        for (const UpgradeUnit& unit : u->units) {
            EXPECT_TRUE(objectOrNone(unit.unitID));
            EXPECT_TRUE(itemOrNone(unit.equipment1));
            EXPECT_TRUE(itemOrNone(unit.equipment2));
        }
    }
}

// Every building slot has its building, every unit with a builder and
// every upgrade found its place, and the equivalence table names rows.
TEST_F(DemoData, BuildTreeResolves) {
    // Collects the units found in the slots of all three factions; the loop over the definitions
    // further down compares against it.
    std::set<int> placedUnits;
    for (int f = 1; f <= 3; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        int buildings = 0;
        for (int s = 0; s < BUILDTREE_SLOTS; s++) {
            const BuildTreeSlot& slot = slots[s];
            // 0 marks an empty slot. Any other id must have been resolved to its definition, or
            // the reads below would go through null.
            if (slot.buildingID == 0) continue;
            ASSERT_NE(slot.building, nullptr) << slot.buildingID;
            buildings++;
            EXPECT_EQ(slot.building->mega_faction, f);
            EXPECT_EQ(slot.building->type, OBJDEF_TYPE_BUILDING);
            // A building's position is one number made of faction and slot. Factions start at 1,
            // so 0 is no valid position.
            EXPECT_EQ(slot.building->buildPos, f * BUILDTREE_SLOTS + s);
            for (int u = 0; u < slot.unitCount; u++) {
                EXPECT_EQ(slot.unitList[u].def->mega_faction, f);
                // A unit carries its building's position in the low 8 bits and its place in the
                // list above them. The shift binds tighter than the or: position 40 and u = 2 give
                // 40 | 512 = 552. The scheme needs f * BUILDTREE_SLOTS + s to stay below 256, or
                // the two parts would overlap.
                EXPECT_EQ(slot.unitList[u].def->buildPos, (f * BUILDTREE_SLOTS + s) | u << 8);
                placedUnits.insert(slot.unitList[u].id);
            }
        }
        // Faction 1 fills 11 slots, the other two 13 each. These counts are exact, so adding a
        // building to the data means changing them here.
        EXPECT_EQ(buildings, f == 1 ? 11 : 13);
        // The main base trains the harvester first.
        EXPECT_TRUE(slots[0].unitList[0].id >= 132 && slots[0].unitList[0].id <= 134);
        for (int c = 0; c < BUILDTREE_EQUIVALENTS; c++) {
            int id = buildtree_GetEquivalentEntry(f, c);
            if (id == 0) continue;
            const ObjDef* d = objdef_GetObjDefByID(id);
            ASSERT_NE(d, nullptr) << id;
            EXPECT_EQ(d->mega_faction, f) << id;
        }
    }
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        // The loop above went from slots to units, this one goes from units to slots. A unit whose
        // builder stands in no slot shows up only here.
        if (d->builderUnit != OBJDEF_ID_NONE) {
            EXPECT_TRUE(placedUnits.count(d->id)) << d->name;
        }
    }
    for (int i = 0; i < upgrade_GetCount(); i++) {
        const Upgrade* u = upgrade_GetUpgradeByIndex(i);
        // The "none" upgrade has no place in the tree. For the others a buildPos of 0 counts as
        // not placed.
        if (u->id != UPGRADE_ID_NONE) {
            EXPECT_NE(u->buildPos, 0) << u->name;
        }
    }
}

TEST_F(DemoData, ExperienceAndRatingTablesAreUsable) {
    // Each level must need strictly more than the one before; the last pass compares level 30 with
    // level 31.
    for (int l = 1; l < 31; l++) EXPECT_LT(exp_GetExpForLevel(l), exp_GetExpForLevel(l + 1)) << l;
    for (int t = 1; t <= 4; t++) EXPECT_GT(exp_GetKillExp(10, t), 0);
    for (int l = 0; l < COMBAT_LEVELS; l++) EXPECT_GT(combattables_GetLevel(l)->hitPoints, 0.0f) << l;
    for (int r = 1; r <= 4; r++) EXPECT_STRNE(attrib_GetRatingName(r), "?");
    // A value of 0 must still give index 1, the first of the four ratings whose names were just
    // checked, and not an index outside them.
    EXPECT_EQ(attrib_GetRatingIndex(0.0f, ATTRIB_ATTACK), 1);
    EXPECT_GT(equipment_GetRandomItemCount(), 3);
}

// Armour stops a share of each damage type, never all of it, and a unit or
// building whose armour set names real rows takes its hit points from them.
TEST_F(DemoData, ArmourGivesFractionsAndHitPoints) {
    for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
        const Equipment* q = equipment_GetEquipmentByIndex(i);
        if (!q) continue;
        for (float af : q->armor) {
            EXPECT_GE(af, 0.0f) << q->name;
            // The limit is stricter than "below 1": a fraction of 0.95 would let just a twentieth
            // through, and even that is refused.
            EXPECT_LT(af, 0.95f) << q->name;
        }
    }
    int armed = 0;
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        if (d->type != OBJDEF_TYPE_OBJECT && d->type != OBJDEF_TYPE_BUILDING) continue;
        // The call fills five untyped pointers, with ranks 1 to 4 at their own index. They are
        // cast one by one, since an array of void* cannot be used as an array of Equipment
        // pointers.
        void* set[5];
        equipment_GetMegaEquipment(set, d->ArmorSlotMegaID);
        const Equipment* rows[5];
        for (int r = 0; r < 5; r++) rows[r] = static_cast<const Equipment*>(set[r]);
        // A null first entry, or the "none" row at rank 1, means that the definition has no real
        // armour set. It is passed over and not counted.
        if (!set[0] || rows[1] == equipment_GetEquipmentByID(EQUIPMENT_ID_NONE)) continue;
        armed++;
        for (int r = 1; r <= 4; r++) {
            ASSERT_NE(rows[r], nullptr) << d->name;
            EXPECT_GT(rows[r]->hp, 0.0f) << d->name << " rank " << r;
            // Stamina is asked of units alone; for a building, hit points are enough.
            if (d->type == OBJDEF_TYPE_OBJECT) {
                EXPECT_GT(rows[r]->stamina, 0.0f) << d->name << " rank " << r;
            }
        }
    }
    // Without this count the test would pass even if the loop had skipped every definition.
    EXPECT_GT(armed, 50);
}

// The per-class combat table is not read at start-up; its demo file still
// reads cleanly through the class reader.
TEST_F(DemoData, CombatClassTableReads) {
    // The load in SetUp may have left the note on sparse ids, which would make the check for an
    // empty list fail.
    ClearReports();
    EXPECT_EQ(combattables_ReadClassFile("combatclass.tab"), 1);
    EXPECT_TRUE(Reports().empty()) << AllReports();
    // The classes run from 0 to 15, both included, so all 16 must have hit points.
    for (int c = 0; c <= 15; c++) EXPECT_GT(combattables_GetClass(c)->hitPoints, 0.0f) << c;
    EXPECT_FLOAT_EQ(combattables_GetClassFactor(14, WEAPON_2HS), 1.0f);
}

}  // namespace
