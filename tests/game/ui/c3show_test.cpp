// What the interface shows: the message ring and its colours, the
// announcements with their durations, replacement and ageing, the plat-mine
// read-out and the popup lines by the profile's bits, and the markers,
// rally flag and level-up bursts, which are this machine's own objects.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>

#include <string>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "game/ui/c3.h"
#include "game/ui/c3show.h"
#include "game/ui/rwin.h"
#include "shared/core/text.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/world/modelmgr.h"
#include "shared/world/pdef.h"
#include "shared/world/phandler.h"
#include "shared/world/tmmodel.h"
#include "support/demo_texts.h"
#include "support/file_bytes.h"
#include "support/objects_fixture.h"

namespace {

// Checks what the interface puts in front of the player: timed announcements, message lines, popup
// texts, markers with their particles, and the window shown while waiting for another player.
// Formatting and colour rules are tested as plain functions over tables of cases, while lists and
// objects are changed and read back. The announcement list is shared by the whole process, so this
// fixture empties it before and after each test. The marker tests need a world of objects and a
// started interface, and the waiting window needs the window system and texts; each has a fixture
// that builds and closes these in order.
class C3ShowTest : public ::testing::Test {
protected:
    void SetUp() override { c3_ClearShownAnnouncements(); }
    void TearDown() override { c3_ClearShownAnnouncements(); }
    // Finds how long an announcement lasts by ageing it until the list is empty. The limit of
    // 100000 updates ends the loop even if the entry would stay for good.
    static int Ticks(int duration) {
        c3_ClearShownAnnouncements();
        c3_ShowAnnouncement("x", duration, 0);
        int ticks = 0;
        while (c3_GetShownAnnouncementCount() > 0 && ticks < 100000) {
            c3_UpdateAnnouncements(0, 0);
            ticks++;
        }
        return ticks;
    }
};

}  // namespace

TEST_F(C3ShowTest, AnnouncementDurations) {
    struct Case {
        int duration, ticks;
    };
    // Zero selects the default of 500. Any other duration below 50 is raised to 50, negative ones
    // included, and from 50 up it is taken as given, as 51 shows.
    const Case cases[] = {{10, 50}, {0, 500}, {49, 50}, {50, 50}, {51, 51}, {300, 300}, {-5, 50}};
    for (const Case& c : cases) EXPECT_EQ(Ticks(c.duration), c.ticks) << c.duration;
}

TEST_F(C3ShowTest, TypesOneAndTwoReplaceTheirEntry) {
    c3_ShowAnnouncement("first", 100, 2);
    c3_ShowAnnouncement("plain", 100, 0);
    // Takes over the place of "first", which has the same type 2, with a new text and a new timer.
    // The plain entry between them stays, so the count is 2.
    c3_ShowAnnouncement("second", 300, 2);
    ASSERT_EQ(c3_GetShownAnnouncementCount(), 2);
    EXPECT_STREQ(c3_GetShownAnnouncement(0)->text, "second");
    EXPECT_EQ(c3_GetShownAnnouncement(0)->timer, 300);
    // Type 1 does not replace the type 2 entry, and type 0 does not replace its own kind, so both
    // are added and the count goes from 2 to 4.
    c3_ShowAnnouncement("other kind", 100, 1);
    c3_ShowAnnouncement("plain again", 100, 0);
    EXPECT_EQ(c3_GetShownAnnouncementCount(), 4) << "other types append";
}

TEST_F(C3ShowTest, AFullListReplacesItsLastShortEntryOrDropsTheNewOne) {
    for (int i = 0; i < C3_SHOWN_ANNOUNCEMENTS; i++) c3_ShowAnnouncement(std::to_string(i).c_str(), 100, 0);
    // The list is already full, so the newcomer takes the last place, index 8, and the count does
    // not grow.
    c3_ShowAnnouncement("tenth", 100, 0);
    ASSERT_EQ(c3_GetShownAnnouncementCount(), C3_SHOWN_ANNOUNCEMENTS);
    EXPECT_STREQ(c3_GetShownAnnouncement(8)->text, "tenth");
    // Held entries (65,536 ticks and more) are never replaced.
    c3_ClearShownAnnouncements();
    // The numbers double as texts, so the loop below can tell that each entry is still in its own
    // place after the new one was dropped.
    for (int i = 0; i < C3_SHOWN_ANNOUNCEMENTS; i++) c3_ShowAnnouncement(std::to_string(i).c_str(), 65536 + i, 0);
    c3_ShowAnnouncement("dropped", 100, 0);
    for (int i = 0; i < C3_SHOWN_ANNOUNCEMENTS; i++)
        EXPECT_STREQ(c3_GetShownAnnouncement(i)->text, std::to_string(i).c_str());
    // One short entry among held ones is the one replaced.
    c3_SetAnnouncementSlot(3, "short", 10, 0);
    // Place 3 lies in the middle of the list, which shows that the entry to replace is found by
    // its remaining time and not by being last.
    c3_ShowAnnouncement("new", 100, 0);
    EXPECT_STREQ(c3_GetShownAnnouncement(3)->text, "new");
}

TEST_F(C3ShowTest, NothingAgesWhilePausedOrInACinematic) {
    c3_ShowAnnouncement("a", 60, 0);
    c3_ShowAnnouncement("b", 120, 0);
    // Each flag is tried alone. After 2000 updates the first entry still has its 60 ticks.
    for (int i = 0; i < 1000; i++) {
        c3_UpdateAnnouncements(1, 0);
        c3_UpdateAnnouncements(0, 1);
    }
    EXPECT_EQ(c3_GetShownAnnouncement(0)->timer, 60);
    // Sixty updates use up the first entry and take the second from 120 to 60, so entries age
    // together and not one after another.
    for (int i = 0; i < 60; i++) c3_UpdateAnnouncements(0, 0);
    ASSERT_EQ(c3_GetShownAnnouncementCount(), 1) << "the expired entry is removed, the next moves up";
    EXPECT_STREQ(c3_GetShownAnnouncement(0)->text, "b");
    EXPECT_EQ(c3_GetShownAnnouncement(0)->timer, 60);
}

TEST_F(C3ShowTest, AnnouncementsFadeInTheirLastFiftyTicks) {
    struct Case {
        int timer, alpha;
    };
    // From 50 ticks up the alpha is full; below that it is timer * 255 / 50, cut to a whole
    // number. So 49 gives 249, 25 gives 127 and 1 gives 5.
    const Case cases[] = {{500, 255}, {50, 255}, {49, 249}, {25, 127}, {1, 5}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(c3_AnnouncementAlpha(c.timer), c.alpha) << c.timer;
}

// The announcement window draws type 1 in red and the rest in yellow, at
// the entry's fading alpha; an entry without a timer or text is not drawn.
TEST_F(C3ShowTest, InfoEntriesAreRedOrYellowAtTheirAlpha) {
    struct Case {
        const char* text;
        int timer, type;
        uint32_t colour;
    };
    // The alpha sits in the top byte: 25 ticks give 127, which is 0x7F. A colour of 0 stands for
    // an entry that is not drawn, whether its timer has run out or its text is empty.
    const Case cases[] = {
        {"lost", 300, 1, 0xFFFF0000u},  {"won", 300, 2, 0xFFFFFF00u}, {"note", 300, 0, 0xFFFFFF00u},
        {"fading", 25, 1, 0x7FFF0000u}, {"gone", 0, 1, 0u},           {"", 300, 1, 0u},
    };
    for (const Case& c : cases) {
        C3ShownAnnouncement e{};
        snprintf(e.text, sizeof e.text, "%s", c.text);
        e.timer = c.timer;
        e.type = c.type;
        EXPECT_EQ(c3_InfoEntryColour(&e), c.colour) << c.text;
    }
    // No entry at all is answered like one that is not drawn, so a caller may pass on a null
    // pointer.
    EXPECT_EQ(c3_InfoEntryColour(nullptr), 0u);
}

TEST(C3MessageLines, The33rdLineDropsTheOldest) {
    c3_ClearMessageLines();
    for (int i = 0; i < 33; i++) c3_AddMessageLine(("line " + std::to_string(i)).c_str(), 1, i);
    EXPECT_EQ(c3_GetMessageLineCount(), 32);
    EXPECT_STREQ(c3_GetMessageLine(0)->text, "line 32");
    EXPECT_STREQ(c3_GetMessageLine(31)->text, "line 1");
    EXPECT_EQ(c3_GetMessageLine(32), nullptr);
    // A long text is cut to 255 characters.
    std::string longText(400, 'x');
    c3_AddMessageLine(longText.c_str(), 2, 0);
    EXPECT_EQ(strlen(c3_GetMessageLine(0)->text), 255u);
    // These tests have no fixture to tidy up after them, so the shared ring is emptied here.
    c3_ClearMessageLines();
}

TEST(C3MessageLines, ColoursByType) {
    struct Case {
        int type, value, alert, refill;
        uint32_t colour;
    };
    // In this table the last three arguments matter for type 4. With no alert (-1) a value of 3 is
    // blue and 0 is black; with alert 3 and refill 1 the two change places. Type 9 gets the same
    // black as type 3.
    const Case cases[] = {
        {1, 0, -1, 0, 0xFF135202u}, {2, 0, -1, 0, 0xFFA5008Cu}, {3, 0, -1, 0, 0xFF000000u},
        {4, 3, -1, 0, 0xFF0030FFu}, {4, 0, -1, 0, 0xFF000000u}, {4, 3, 3, 1, 0xFF000000u},
        {4, 0, 3, 1, 0xFF0030FFu},  {5, 0, -1, 0, 0xFFFF0000u}, {9, 0, -1, 0, 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c3_MessageColour(c.type, c.value, c.alert, c.refill), c.colour) << c.type << "/" << c.value;
}

TEST(C3Popups, PlatMineReadOut) {
    struct Case {
        int amount;
        const char* text;
    };
    // 65535 is the first amount shown as "Unlimited", and larger ones read the same; 65534 is the
    // last one written as a number.
    const Case cases[] = {{0, "0"}, {1500, "1500"}, {65534, "65534"}, {65535, "Unlimited"}, {70000, "Unlimited"}};
    for (const Case& c : cases) {
        char out[16];
        c3_FormatPlatMine(c.amount, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(C3Popups, LinesAndAlwaysByProfileBits) {
    // Each bit works for one value of the second argument: 0x08 for 1 and 0x200 for 0. In the
    // table below, c3_PopupTextLines takes 0x200 differently, as the level line of one's own unit.
    EXPECT_TRUE(c3_PopupsAlways(0x08, 1));
    EXPECT_FALSE(c3_PopupsAlways(0x08, 0));
    EXPECT_TRUE(c3_PopupsAlways(0x200, 0));
    EXPECT_FALSE(c3_PopupsAlways(0x200, 1));
    struct Case {
        uint32_t options;
        int own, unit;
        uint32_t lines;
    };
    // Own objects and others have separate bits: 0x80 and 0x40 for the name, 0x200 and 0x100 for
    // the level. The level line also needs a unit, so 0x3C0, which is all four bits, still gives
    // just the name for an object that is not one.
    const Case cases[] = {
        {0x80, 1, 1, C3_POPUP_NAME},
        {0x80, 0, 1, 0},
        {0x40, 0, 1, C3_POPUP_NAME},
        {0x200, 1, 1, C3_POPUP_LEVEL},
        {0x200, 1, 0, 0},
        {0x100, 0, 1, C3_POPUP_LEVEL},
        {0x3C0, 1, 1, C3_POPUP_NAME | C3_POPUP_LEVEL},
        {0x3C0, 0, 0, C3_POPUP_NAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c3_PopupTextLines(c.options, c.own, c.unit), c.lines) << std::hex << c.options;
}

// Markers are this machine's own objects.
namespace {
class C3MarkerTest : public objtest::ObjectsTest {
protected:
    // The world of objects has to be there before the interface starts, so the base class goes
    // first.
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(c3_Init());
    }
    // The flag is an object in the world, so it is removed first and the world is closed last.
    void TearDown() override {
        c3_RemoveRallyFlag();
        c3_EndMission();
        c3_Shutdown();
        ObjectsTest::TearDown();
    }
};
}  // namespace

TEST_F(C3MarkerTest, MarkersFlagsAndBurstsTakeNoSharedPlaceOrId) {
    DCBPlacement p = Place(30.5f, 30.5f);
    DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f);
    ASSERT_NE(unit, nullptr);
    // Taken after the unit was made, since an ordinary object does use up an ID. The comparison at
    // the end then covers the local objects alone.
    uint32_t nextID = dcbs_GetData()->nextID;
    uint32_t sum = dcbs_ComputeChecksum();
    EXPECT_EQ(c3_SpawnClickMarker(0, nullptr, 5, 5), nullptr);
    for (int kind = 1; kind <= 3; kind++) {
        DCB* m = c3_SpawnClickMarker(kind, nullptr, 5, 6);
        ASSERT_NE(m, nullptr) << kind;
        EXPECT_TRUE(dcbs_IsLocalDCB(m));
        EXPECT_EQ(m->extra->lifetime, 44);
        // A marker stands in the middle of its cell: cell 5 becomes 5.5, stored with 16 fraction
        // bits.
        EXPECT_EQ(m->x, (int32_t)(5.5f * 65536));
        EXPECT_EQ(m->y, (int32_t)(6.5f * 65536));
        // Kind 1 keeps the definition's model; 2 and 3 wear the marker models.
        const int models[] = {0, objdef_GetObjDefByID(C3_DEF_CLICK_MARKER)->modelID, C3_MODEL_MARKER_KIND2,
                              C3_MODEL_MARKER_KIND3};
        EXPECT_EQ(dcbs_GetVisual(m)->modelID, models[kind]) << kind;
        if (kind > 1) {
            EXPECT_EQ(dcbs_GetVisual(m)->type, GBLOCK_EFFECT) << kind;
        }
        // Every kind plays its one-shot state 1.
        EXPECT_EQ(dcbs_GetVisual(m)->track[0].state, 1) << kind;
        EXPECT_EQ(dcbs_GetVisual(m)->track[0].active, 1) << kind;
    }
    // With a target the marker is tied to it through the owner's ID, so it belongs to the unit and
    // not to a spot on the ground.
    DCB* riding = c3_SpawnClickMarker(1, unit, 1, 1);
    ASSERT_NE(riding, nullptr);
    EXPECT_EQ(riding->extra->ownerID, unit->id);
    DCB* burst = c3_SpawnLevelUpEffect(unit);
    ASSERT_NE(burst, nullptr);
    EXPECT_TRUE(dcbs_IsLocalDCB(burst));
    // A target ID of 0 means the flag stands on the ground, in the middle of the given cell: half
    // a cell, 32768, is added to 7 * 65536.
    c3_UpdateRallyFlag(1, 0, 7, 9);
    DCB* flag = c3_GetRallyFlag();
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(dcbs_IsLocalDCB(flag));
    EXPECT_EQ(flag->x, 7 * 65536 + 32768);
    EXPECT_EQ(flag->y, 9 * 65536 + 32768);
    // Three markers by kind, the riding one, the burst and the flag make six.
    EXPECT_EQ(dcbs_CountLocalDCBs(), 6);
    // The next ID and the checksum are as before, so objects that exist on one machine do not make
    // its shared state differ from that of the others.
    EXPECT_EQ(dcbs_GetData()->nextID, nextID);
    EXPECT_EQ(dcbs_ComputeChecksum(), sum);
}

TEST_F(C3MarkerTest, RallyFlagFollowsItsTargetAndGoesWithIt) {
    DCBPlacement p = Place(30.5f, 40.5f);
    DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f);
    ASSERT_NE(unit, nullptr);
    c3_UpdateRallyFlag(1, unit->id, 0, 0);
    DCB* flag = c3_GetRallyFlag();
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->x, unit->x);
    // A full cell, 65536, is added to the target's height, so the flag stands above the unit and
    // not inside it.
    EXPECT_EQ(flag->z, unit->z + 65536);
    // The same flag moves; it is not made again.
    c3_UpdateRallyFlag(1, 0, 3, 3);
    EXPECT_EQ(c3_GetRallyFlag(), flag);
    EXPECT_EQ(dcbs_CountLocalDCBs(), 1);
    // A dying target removes it; not shown removes it too.
    c3_UpdateRallyFlag(1, unit->id, 0, 0);
    // Just the flag bit is set and the unit stays where it is. The rally flag therefore has to
    // look at the bit; finding the object by its ID is not enough.
    unit->flags |= DCBF_DYING;
    c3_UpdateRallyFlag(1, unit->id, 0, 0);
    EXPECT_EQ(c3_GetRallyFlag(), nullptr);
    EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
    // Makes a flag again first, so that the following call with 0 as its first argument has one to
    // remove.
    c3_UpdateRallyFlag(1, 0, 3, 3);
    c3_UpdateRallyFlag(0, 0, 0, 0);
    EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
}

TEST_F(C3MarkerTest, RankUpIsAnnounced) {
    DCBPlacement p = Place(30.5f, 40.5f);
    DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f);
    ASSERT_NE(unit, nullptr);
    unit->extra->rank = 3;
    c3_ShowRankUp(unit);
    ASSERT_EQ(c3_GetShownAnnouncementCount(), 1);
    // Looks for the number alone, so the test does not depend on the wording around it.
    EXPECT_NE(strstr(c3_GetShownAnnouncement(0)->text, "3"), nullptr) << c3_GetShownAnnouncement(0)->text;
    EXPECT_EQ(c3_GetShownAnnouncement(0)->timer, 500);
    // A newer rank replaces the shown one.
    unit->extra->rank = 4;
    c3_ShowRankUp(unit);
    ASSERT_EQ(c3_GetShownAnnouncementCount(), 1);
    EXPECT_NE(strstr(c3_GetShownAnnouncement(0)->text, "4"), nullptr);
}

// An order to the ground shows the click ring: one particle of the
// "clickparticle" script at the marker, a quarter in size, living two
// seconds; a marker riding on a target adds none, and without the script
// (the lookup would answer another) nothing is added.
TEST_F(C3MarkerTest, AGroundMarkerAddsTheClickRing) {
    // Goes through every particle slot and keeps the live ones made from the given definition, so
    // particles of other scripts do not count.
    auto rings = [](const ParticleDef* def) {
        std::vector<const Particle*> found;
        for (int i = 0; i < PHANDLER_MAX_PARTICLES; i++) {
            const Particle* p = phandler_GetParticle(i);
            if (p && p->alive && p->definition == def) found.push_back(p);
        }
        return found;
    };
    phandler_Init();
    // The clock stands still at 10, so no particle ages or expires between being added and being
    // checked.
    phandler_SetTimeSource([]() -> int32_t { return 10; });
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    phandler_Update(eye);  // files the free list
    pdef_InitDefinitions();
    // Loaded before the real script, so that a lookup falling back to some other definition would
    // have this one to find and the mistake would show.
    const std::string other = "effect\n{\nsubeffect a\n{\n}\n}\n";
    ASSERT_NE(pdef_LoadScriptBuffer("other", other.data(), (int)other.size()), 0);
    ASSERT_NE(c3_SpawnClickMarker(1, nullptr, 5, 6), nullptr);
    EXPECT_TRUE(rings(pdef_FindDefinition("other")).empty()) << "no other script stands in";

    std::vector<uint8_t> script = testsupport::ReadFileBytes(ORU_SOURCE_DIR "/data/pscripts/clickparticle.prt");
    ASSERT_FALSE(script.empty());
    ASSERT_NE(pdef_LoadScriptBuffer("clickparticle", (const char*)script.data(), (int)script.size()), 0);
    const ParticleDef* def = pdef_FindDefinition("clickparticle");
    DCB* m = c3_SpawnClickMarker(2, nullptr, 5, 6);
    ASSERT_NE(m, nullptr);
    std::vector<const Particle*> found = rings(def);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FLOAT_EQ(found[0]->position[0], 5.5f);
    EXPECT_FLOAT_EQ(found[0]->position[1], 6.5f);
    EXPECT_FLOAT_EQ(found[0]->size, 0.25f);
    EXPECT_EQ(found[0]->lifetime, 2000);
    EXPECT_EQ(found[0]->flags, (uint32_t)(PARTICLE_UNCOUNTED | PARTICLE_SPLAT));
    EXPECT_EQ(found[0]->subEffect, 0) << "the script has one variant";

    DCBPlacement p = Place(30.5f, 30.5f);
    DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f);
    ASSERT_NE(unit, nullptr);
    // Compared with the ring already there from the marker before: the count has to stay at 1, not
    // drop to 0.
    c3_SpawnClickMarker(3, unit, 0, 0);
    EXPECT_EQ(rings(def).size(), 1u) << "a marker on a target adds no ring";
    // Particles point to their definitions, so the particle table is reset before the definitions
    // are released.
    phandler_Init();
    pdef_ShutdownDefinitions();
}

// A unit of this machine's team that gains a level gets the burst (the
// level-up definition's effect riding on it, showing the glow model and
// asking its set for the level-up particles) and a rising "Level" text in
// its team's colour; another team's unit gets neither.
TEST_F(C3MarkerTest, ALevelUpShowsTheBurstAndTheRisingLevelText) {
    constexpr int kGlowModel = 113, kLevelUpParticles = 43;
    // Collects by the text flag and not by definition, since the other particles of the level-up
    // script would otherwise count as well.
    auto texts = []() {
        std::vector<const Particle*> found;
        for (int i = 0; i < PHANDLER_MAX_PARTICLES; i++) {
            const Particle* p = phandler_GetParticle(i);
            if (p && p->alive && (p->flags & PARTICLE_TEXT)) found.push_back(p);
        }
        return found;
    };
    phandler_Init();
    phandler_SetTimeSource([]() -> int32_t { return 10; });
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    phandler_Update(eye);
    pdef_InitDefinitions();
    std::vector<uint8_t> script = testsupport::ReadFileBytes(ORU_SOURCE_DIR "/data/pscripts/level_up.prt");
    ASSERT_FALSE(script.empty());
    ASSERT_NE(pdef_LoadScriptBuffer("level_up", (const char*)script.data(), (int)script.size()), 0);
    const ParticleDef* levelUp = pdef_FindDefinition("level_up");

    struct Case {
        const char* why;
        float glowSeconds;  // the glow model's idle length
        int burstFrames;
    };
    // Frames run at 50 a second, so an idle of 1.2 seconds lasts 60 of them. A length of 0 falls
    // back to 90, so that the burst still has time to be seen.
    const Case cases[] = {{"a glow without a length lasts 90 frames", 0.0f, 90},
                          {"a glow lasts as long as its idle", 1.2f, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ModelData glow;
        memset(&glow, 0, sizeof glow);
        glow.modelID = kGlowModel;
        // State 1 is the idle, and its length is what the burst's lifetime is worked out from.
        glow.stateSeconds[1] = c.glowSeconds;
        ASSERT_TRUE(modelmgr_SetModelData(&glow));
        DCBPlacement p = Place(30.5f, 30.5f);
        DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f);
        ASSERT_NE(unit, nullptr);
        // A precondition: the burst and the text are shown for this machine's team, so a unit of
        // another team would make the checks below fail for the wrong reason.
        ASSERT_EQ(unit->extra->team, dcbs_GetLocalTeam());
        // Text particles from the previous round are still alive, because the clock stands still
        // and the end of a round removes objects alone. The check is therefore for one more than
        // before.
        size_t before = texts().size();
        // The level is stored first and the change applied after it, and the text then shows the
        // stored level, 2.
        dcbs_SetLevelAndExperience(unit, 2, 0);
        dcbs_ApplyLevelChange(unit, 1, 0);
        ASSERT_EQ(dcbs_CountLocalDCBs(), 1);
        DCB* burst = nullptr;
        // A slot whose kind is not 0 is in use. The count of 1 just checked means that the one
        // found is the burst.
        for (int i = 0; i < DCBS_LOCAL_SLOTS; i++)
            if (dcbs_GetLocalSlots()[i].kind != 0) burst = &dcbs_GetLocalSlots()[i];
        ASSERT_NE(burst, nullptr);
        ASSERT_NE(burst->def, nullptr);
        EXPECT_EQ(burst->def->id, C3_DEF_LEVEL_UP);
        EXPECT_EQ(burst->extra->ownerID, unit->id);
        EXPECT_EQ(burst->extra->lifetime, c.burstFrames);
        EXPECT_EQ(dcbs_GetParts(burst)->effectVisual[0].modelID, kGlowModel);
        EXPECT_EQ(dcbs_GetParts(burst)->effectVisual[0].emitterScript[0], kLevelUpParticles);
        std::vector<const Particle*> shown = texts();
        ASSERT_EQ(shown.size(), before + 1);
        const Particle* text = shown.back();
        EXPECT_EQ(text->definition, levelUp);
        EXPECT_STREQ(text->text, "Level\n2");
        EXPECT_EQ(text->flags, (uint32_t)(PARTICLE_UNCOUNTED | PARTICLE_TEXT));
        EXPECT_EQ(text->lifetime, 4000);
        // The team colour is given full alpha, so the text starts out opaque.
        EXPECT_EQ(text->colour, 0xFF000000u | teammgr_GetTeamColor(unit->extra->team));
        EXPECT_GT(text->position[2], (float)unit->z / 65536.0f) << "above the unit";
        EXPECT_GT(text->velocity[2], 0.0f) << "rising";
        // Clears the unit and its burst, so that the next round, and the other team's unit after
        // the loop, start with no local objects.
        dcbs_RemoveAllDCBs();
    }

    DCBPlacement p = Place(30.5f, 30.5f);
    // Team 2 is not this machine's team; the level change itself is the same as in the cases
    // above.
    p.team = 2;
    DCB* other = dcbs_CreateNewDCB(Def(objtest::kTroop), &p, 1.0f);
    ASSERT_NE(other, nullptr);
    size_t before = texts().size();
    dcbs_SetLevelAndExperience(other, 2, 0);
    dcbs_ApplyLevelChange(other, 1, 0);
    EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
    EXPECT_EQ(texts().size(), before);
    phandler_Init();
    pdef_ShutdownDefinitions();
}

// Plat paid out shows at the object: a white coin of the coin script and a
// gold "+<amount> Plat" text of the level-up script, both from twice the
// model's height (4.5 cells without a model at hand); the text rises.
// Without the scripts nothing is added.
TEST_F(C3MarkerTest, APlatGainFloatsACoinAndItsAmount) {
    // Texts are loaded for this test alone and released by text_Shutdown at its end.
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    auto live = [](const ParticleDef* def) {
        std::vector<Particle*> found;
        for (int i = 0; i < PHANDLER_MAX_PARTICLES; i++) {
            Particle* p = phandler_GetParticle(i);
            if (p && p->alive && p->definition == def) found.push_back(p);
        }
        return found;
    };
    // Static, so that the clock function can read it without capturing it: a lambda with a capture
    // could not be passed as a plain function pointer.
    static int32_t now = 10;
    phandler_Init();
    phandler_SetTimeSource([]() -> int32_t { return now; });
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    phandler_Update(eye);
    pdef_InitDefinitions();
    DCBPlacement place = Place(30.5f, 30.5f);
    DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &place, 1.0f);
    ASSERT_NE(unit, nullptr);
    // The result is the number of particles added: 0 here, and 2 further down for the coin and the
    // text.
    EXPECT_EQ(c3_ShowPlatGain(unit, 56), 0) << "no scripts loaded";

    for (const char* name : {"coin_up", "level_up"}) {
        std::vector<uint8_t> script =
            testsupport::ReadFileBytes((std::string(ORU_SOURCE_DIR "/data/pscripts/") + name + ".prt").c_str());
        ASSERT_FALSE(script.empty()) << name;
        ASSERT_NE(pdef_LoadScriptBuffer(name, (const char*)script.data(), (int)script.size()), 0) << name;
    }
    const ParticleDef* coinDef = pdef_FindDefinition("coin_up");
    const ParticleDef* textDef = pdef_FindDefinition("level_up");

    ModelData data;
    memset(&data, 0, sizeof data);
    ModelDataLevel level;
    memset(&level, 0, sizeof level);
    // The top of the height range is 1.5. Twice that is 3 cells, and an object scale of 2 makes it
    // 6.
    level.heightRange[1] = 1.5f;
    data.levelCount = 1;
    data.level = &level;
    TmModel model;
    memset(&model, 0, sizeof model);
    model.data = &data;
    // Kept so that the unit can be given its own model back; the test's model lives on the stack
    // and must not stay attached.
    TmModel* own = dcbs_GetVisual(unit)->instance;
    struct Case {
        const char* why;
        TmModel* model;
        float scale, height;
    };
    const Case cases[] = {{"without a model", nullptr, 1.0f, 4.5f},
                          {"twice the model's height", &model, 1.0f, 3.0f},
                          {"times the object's scale", &model, 2.0f, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Drops the coin and text of the previous round, so that each list holds exactly one. The
        // update after it makes the slots available again.
        phandler_ResetAll();
        phandler_Update(eye);
        dcbs_GetVisual(unit)->instance = c.model;
        unit->scale = c.scale;
        EXPECT_EQ(c3_ShowPlatGain(unit, 56), 2);
        // Model and scale are put back right after the call, before a failing check can leave the
        // test with the unit still pointing to the stack.
        dcbs_GetVisual(unit)->instance = own;
        unit->scale = 1.0f;
        std::vector<Particle*> coins = live(coinDef), texts = live(textDef);
        ASSERT_EQ(coins.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        // The unit's own height is converted from fixed point to cells, and the expected rise of
        // the case is added to it.
        const float z = (float)unit->z / 65536.0f + c.height;
        for (const Particle* p : {coins[0], texts[0]}) {
            EXPECT_FLOAT_EQ(p->position[0], 30.5f);
            EXPECT_FLOAT_EQ(p->position[1], 30.5f);
            EXPECT_FLOAT_EQ(p->position[2], z);
        }
        EXPECT_EQ(coins[0]->colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(coins[0]->size, 1.0f);
        EXPECT_EQ(coins[0]->flags, (uint32_t)(PARTICLE_UNCOUNTED | PARTICLE_CYCLING));
        EXPECT_STREQ(texts[0]->text, "+56 Plat");
        EXPECT_EQ(texts[0]->colour, 0xFFD0D000u);
        EXPECT_EQ(texts[0]->flags, (uint32_t)(PARTICLE_UNCOUNTED | PARTICLE_TEXT));
    }
    // Half a second later the text stands higher than it started.
    now += 25;
    phandler_Update(eye);
    std::vector<Particle*> texts = live(textDef);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GT(texts[0]->position[2], (float)unit->z / 65536.0f + 6.0f) << "the text rises";
    phandler_Init();
    pdef_ShutdownDefinitions();
    text_Shutdown();
}

// The waiting window: shown only for a network mission stalled 51 steps or
// more on another team; its line names the team or, without one, the
// player number; made once, centred in the root at 300 x 100, and gone
// when it is no longer wanted.
class C3WaitWindowTest : public ::testing::Test {
protected:
    // The window system comes after textures and materials and before the root window. An empty
    // description gives the 800 x 600 root that the centring check relies on.
    void SetUp() override {
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);  // 800 x 600
    }
    // The waiting window is closed while the window system is still running. The guard is for a
    // SetUp that failed before the system was started, since this runs then too.
    void TearDown() override {
        c3_ShowWaitWindow(0);
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        text_Shutdown();
    }
};

TEST_F(C3WaitWindowTest, ShownForAStalledNetworkMissionOnAnotherTeam) {
    // The first row meets all the conditions, and each of the others breaks exactly one: 50 steps
    // instead of 51, no session, no mission, and a wait on the local team itself.
    struct Case {
        int session, mission, steps, waited, local;
        int wanted;
    } cases[] = {
        {1, 1, 51, 2, 1, 1}, {1, 1, 50, 2, 1, 0}, {0, 1, 80, 2, 1, 0}, {1, 0, 80, 2, 1, 0}, {1, 1, 80, 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c3_WaitWindowWanted(c.session, c.mission, c.steps, c.waited, c.local), c.wanted)
            << c.session << c.mission << " " << c.steps << " " << c.waited << "/" << c.local;

    char line[128];
    // A name takes precedence over the number, so 7 does not appear. A null name and an empty one
    // both fall back to the player number.
    c3_WaitText(line, sizeof line, "Red Hand", 7);
    EXPECT_STREQ(line, "Waiting for Red Hand...");
    c3_WaitText(line, sizeof line, nullptr, 3);
    EXPECT_STREQ(line, "Waiting for player 3...");
    c3_WaitText(line, sizeof line, "", 4);
    EXPECT_STREQ(line, "Waiting for player 4...");

    c3_ShowWaitWindow(1);
    RWin* w = c3_GetWaitWindow();
    ASSERT_NE(w, nullptr);
    // Asking again while the window is open has to leave the same one in place, since a second
    // window would stay behind when the first is closed.
    c3_ShowWaitWindow(1);
    EXPECT_EQ(c3_GetWaitWindow(), w) << "made once";
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->height, 100);
    // Centred in the root: (800 - 300) / 2 and, for y, (600 - 100) / 2 are both 250.
    EXPECT_EQ(w->x, 250);
    EXPECT_EQ(w->y, 250);
    EXPECT_EQ(w->backgroundColour, 0x7F000000u);
    // Counted while the window is open. One less afterwards shows that it is destroyed and not
    // merely hidden.
    int windows = rwin_GetWindowCount();
    c3_ShowWaitWindow(0);
    EXPECT_EQ(c3_GetWaitWindow(), nullptr);
    EXPECT_EQ(rwin_GetWindowCount(), windows - 1);
}
