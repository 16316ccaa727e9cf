// The visual block's emitter sets: mega-scripts started on bone slots from
// the particle tables, the state effects of particlebindings.tab, markers,
// hiding, and handles that outlive their emitter. Models are described by
// their game-object fields, so effects start at the stored position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "particle_fixture.h"
#include "shared/data/objdef.h"
#include "shared/world/gblock.h"
#include "shared/world/particle.h"

namespace {

using particletest::BindingsHeader;
using particletest::Lines;
using particletest::WriteText;
using testsupport::ReportCapture;

constexpr int kUnitModel = 40;
constexpr int kDamage = 31;  // state "Damage", slot 30

// Makes one table row that binds the given mega-script to "Damage" and script 1, which starts
// nothing, to the other 36 slots.
std::string BindingsRow(int model, int damageMega) {
    // Slots in the file's column order (0..17, 20..36, 18, 19); "Damage" is slot 30.
    std::string row = std::to_string(model);
    for (int column = 0; column < 37; column++) {
        // Turns a file column into its slot: columns 0 to 17 map to themselves, 18 to 34 to slots
        // 20 to 36, and 35 and 36 to slots 18 and 19. "Damage", slot 30, is thus written in column
        // 28.
        int slot = column < 18 ? column : column < 35 ? column + 2 : column - 17;
        row += "\t" + std::to_string(slot == 30 ? damageMega : 1);
    }
    return row + "\n";
}

// Provides two knights of the same model with drawing on, a small set of particle tables, and an
// emitter pool that is ready to hand out entries. The second visual serves as target, or as a
// rival for pool entries.
class GBlockEmitters : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        modelmgr_ResetModelData();
        ModelData md = {};
        md.modelID = kUnitModel;
        md.boundRadius = 10.0f;
        const char* bones[] = {"Master",      "Emitter_1",  "Emitter_2", "Emitter_3", "Emitter_4",
                               "Right_Wrist", "Left_Wrist", "Pelvis",    "Head"};
        md.boneCount = 9;
        for (int i = 0; i < 9; i++) strncpy(md.bones[i].name, bones[i], MODELDATA_BONE_NAME - 1);
        ASSERT_TRUE(modelmgr_SetModelData(&md));
        gblock_Init(nullptr);
        gblock_SetFrameTime(20);
        // Emitters are only created while drawing is on; with it off, only the script record is
        // kept.
        gblock_SetDrawing(1);

        std::string script = Lines("effect/{/subeffect a/{/}/}");
        // The three effects have the same content and differ only in file name, so the tests tell
        // them apart by the definition's name.
        for (const char* name : {"smoke", "fire", "glow"}) WriteText(std::string("pscripts/") + name + ".prt", script);
        WriteText("pscripts/sparks.prt", Lines("effect/{/flag OverrideWeapon/subeffect a/{/}/}"));
        WriteText("particlelookup.tab",
                  "Particle Script ID\tParticle Script Name\n1\tnone\n10\tsmoke\n11\tfire\n"
                  "12\tglow\n13\tsparks\n");
        // The column of a script decides its slot: emitter n goes to slot n - 1 in set 1 and n + 7
        // in set 2. Glow in column 7 of script 21 therefore runs on slot 6 or 14. Script 20 ends
        // with 99, an id the lookup table lacks, to show that it is skipped.
        WriteText("particlemega.tab",
                  "Mega Particle Script ID\tMega Particle Script Name\tCaster\tTarget\tEmitter 1 Script ID\t"
                  "Emitter 2 Script ID\tEmitter 3 Script ID\tEmitter 4 Script ID\tEmitter 5 Script ID\t"
                  "Emitter 6 Script ID\tEmitter 7 Script ID\tEmitter 8 Script ID\n"
                  "1\tnone\t0\t0\t1\t1\t1\t1\t1\t1\t1\t1\n"
                  "20\tdamage\t0\t0\t10\t11\t1\t1\t1\t1\t1\t99\n"
                  "21\tglow\t0\t0\t1\t1\t1\t1\t1\t1\t12\t1\n"
                  "22\tsparks\t0\t0\t10\t13\t1\t1\t1\t1\t1\t1\n");
        WriteText("particlebindings.tab", BindingsHeader() + BindingsRow(kUnitModel, 20));
        ASSERT_EQ(particle_ReadTableFiles(), 1);
        Tick();  // the emitter pool hands out entries from the list its update builds
        for (gblock* b : {&g, &other}) {
            gblock_Clear(b);
            ASSERT_EQ(gblock_Set(b, kUnitModel, GBLOCK_KNIGHT, 0), 1);
        }
        // The two positions differ in every coordinate, so an effect's start point cannot be
        // mistaken for its target.
        const float at[3] = {10, 20, 3}, there[3] = {30, 40, 5};
        gblock_Update(&g, at[0], at[1], at[2], 0, 0, 0, 1.0f, 1.0f, 7, 1);
        gblock_Update(&other, there[0], there[1], there[2], 0, 0, 0, 1.0f, 1.0f, 7, 1);
        // Drops whatever the setup reported, so that the tests' checks for reports see only what
        // they caused themselves.
        ReportCapture::Forget();
    }
    // The visuals are cleared first because that releases their emitters, which needs the particle
    // system still running. The table rows and the base fixture go afterwards.
    void TearDown() override {
        gblock_Clear(&g);
        gblock_Clear(&other);
        gblock_SetDrawing(0);
        modelmgr_ResetModelData();
        particle_FreeTableRows();
        ParticleTest::TearDown();
    }
    // Lists the slots with an emitter the visual still owns, in rising order: 0 to 7 belong to set
    // 1 and 8 to 15 to set 2. It asks gblock_GetEmitter and not the raw handles, so stale handles
    // do not count.
    std::vector<int> Running(gblock* b) {
        std::vector<int> slots;
        for (int s = 0; s < GBLOCK_EMITTERS; s++)
            if (gblock_GetEmitter(b, s)) slots.push_back(s);
        return slots;
    }
    gblock g{}, other{};
};

TEST_F(GBlockEmitters, ASpellOnSetTwoStartsEachScriptOfItsMegaScriptAimedAtTheCaster) {
    // Script 20 names smoke and fire in its first two columns, which on set 2 are slots 8 and 9.
    // The 2.0 seconds become a lifetime of 2000 ms, and the target is the other visual's stored
    // position.
    gblock_StartEmitterSet2(&g, &other, 0x40000000u, 20, 2.0f);
    EXPECT_EQ(Running(&g), (std::vector<int>{8, 9})) << "1 and the unknown 99 start nothing";
    ParticleEmitter* smoke = gblock_GetEmitter(&g, 8);
    ASSERT_NE(smoke, nullptr);
    EXPECT_STREQ(smoke->definition->name, "smoke");
    EXPECT_STREQ(gblock_GetEmitter(&g, 9)->definition->name, "fire");
    EXPECT_EQ(smoke->position[0], 10.0f) << "a model never placed starts at its stored position";
    EXPECT_EQ(smoke->position[1], 20.0f);
    EXPECT_EQ(smoke->target[0], 30.0f);
    EXPECT_EQ(smoke->target[1], 40.0f);
    EXPECT_EQ(smoke->lifetime, 2000);
    EXPECT_NE(smoke->flags & PEMITTER_WAITING, 0u) << "waits for its bone";
    EXPECT_EQ(g.emitterScript[1], 20);
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));

    // Id 1 (and the tables' 0) leave the set as it is; another id replaces all 8.
    gblock_StartEmitterSet2(&g, &other, 0, 1, 2.0f);
    gblock_StartEmitterSet2(&g, &other, 0, 0, 2.0f);
    EXPECT_EQ(gblock_GetEmitter(&g, 8), smoke);
    // Script 21 has its only effect in column 7, so slot 14 starts while 8 and 9 are emptied,
    // although the new script has nothing for them.
    gblock_StartEmitterSet2(&g, &other, 0, 21, 2.0f);
    EXPECT_EQ(Running(&g), (std::vector<int>{14}));
    EXPECT_EQ(smoke->state, PEMITTER_FREE) << "the replaced emitter is released";

    // Placing moves the emitters onto their points and lets them emit.
    gblock_UpdateEmitters(&g, g.position, 0);
    EXPECT_EQ(gblock_GetEmitter(&g, 14)->flags & PEMITTER_WAITING, 0u);
    gblock_Clear(&g);
    // The live count drops to 0 at the clear itself, before another tick; the second check shows
    // that the tick brings nothing back.
    EXPECT_EQ(pemitter_GetLiveCount(), 0);
    Tick();
    EXPECT_EQ(pemitter_GetLiveCount(), 0) << "clearing the visual released them";
}

// Handles are plain pointers into a pool whose entries are used again, so a handle alone does not
// prove ownership. gblock_GetEmitter has to notice that the entry now serves another visual.
TEST_F(GBlockEmitters, AnEndedEmitterWhoseEntryWasTakenAgainIsNotTheVisualsAnyMore) {
    gblock_StartEmitterSet1(&g, nullptr, 0, 21, 0.5f);
    ParticleEmitter* glow = gblock_GetEmitter(&g, 6);
    ASSERT_NE(glow, nullptr);
    // At 20 ms a tick, 40 ticks are 800 ms, well past the 500 ms lifetime, so the entry is free
    // before the other visual asks for one.
    for (int i = 0; i < 40; i++) Tick();  // 800 ms: the timed emitter ends
    EXPECT_EQ(glow->state, PEMITTER_FREE);
    // Another object's effect takes the entry before this visual's update looks.
    gblock_StartEmitterSet1(&other, nullptr, 0, 21, 65536.0f);
    ASSERT_EQ(gblock_GetEmitter(&other, 6), glow) << "the entry was handed out again";
    // The old pointer is still stored and equals the other visual's live emitter. That makes the
    // null result below the work of the ownership check and not of a cleared field.
    EXPECT_EQ(g.emitters[6], glow) << "still the first visual's handle";
    EXPECT_EQ(gblock_GetEmitter(&g, 6), nullptr);
    // Clearing must apply the same check, or it would release an effect that the second visual
    // owns by now.
    gblock_Clear(&g);
    EXPECT_EQ(gblock_GetEmitter(&other, 6), glow) << "clearing the first visual leaves the second's effect running";
    EXPECT_EQ(glow->state, PEMITTER_LOOPING);
}

TEST_F(GBlockEmitters, TheStateEffectsComeFromTheBindingsAndStopWithTheState) {
    // The state leads through slot 30 of the bindings row to mega-script 20, whose two effects
    // start on set 1, slots 0 and 1.
    ASSERT_EQ(gblock_SetTrackState(&g, 1, kDamage, 0, 0.25f), 1);
    EXPECT_EQ(Running(&g), (std::vector<int>{0, 1}));
    EXPECT_EQ(gblock_GetEmitter(&g, 0)->state, PEMITTER_LOOPING) << "a base state's effects loop";
    EXPECT_EQ(g.emitterScript[0], 0) << "the record of what was asked is the simulation's, the same undrawn";
    ASSERT_EQ(gblock_SetTrackState(&g, 1, 1, 0, 0.25f), 1);  // Idle: no effects bound
    EXPECT_TRUE(Running(&g).empty());

    // Drawing off: nothing runs, the record is kept as before.
    gblock_SetDrawing(0);
    ASSERT_EQ(gblock_SetTrackState(&g, 1, kDamage, 0, 0.25f), 1);
    // An explicit request is recorded in emitterScript even when nothing is drawn, whereas the
    // effects bound to a state leave that record at 0.
    gblock_StartEmitterSet2(&g, &other, 0, 20, 2.0f);
    EXPECT_TRUE(Running(&g).empty());
    EXPECT_EQ(g.emitterScript[1], 20);
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));
}

// Hiding is remembered by the visual and not only flagged on the emitters it has at that moment.
// An effect started later begins hidden, and showing the visual uncovers old and new ones
// together. Pausing has a flag of its own.
TEST_F(GBlockEmitters, HiddenVisualsStartAndKeepTheirEmittersHidden) {
    gblock_StartEmitterSet2(&g, &other, 0, 20, 65536.0f);
    gblock_HideEmitters(&g);
    for (int s : {8, 9}) EXPECT_NE(gblock_GetEmitter(&g, s)->flags & PEMITTER_HIDDEN, 0u) << s;
    gblock_StartEmitterSet1(&g, nullptr, 0, 21, 65536.0f);
    EXPECT_NE(gblock_GetEmitter(&g, 6)->flags & PEMITTER_HIDDEN, 0u) << "started while hidden";
    gblock_ShowEmitters(&g);
    for (int s : {6, 8, 9}) EXPECT_EQ(gblock_GetEmitter(&g, s)->flags & PEMITTER_HIDDEN, 0u) << s;
    gblock_PauseEmitters(&g);
    EXPECT_NE(gblock_GetEmitter(&g, 8)->flags & PEMITTER_PAUSED, 0u);
    gblock_ResumeEmitters(&g);
    EXPECT_EQ(gblock_GetEmitter(&g, 8)->flags & PEMITTER_PAUSED, 0u);
}

TEST_F(GBlockEmitters, AMarkerRunsItsLookupRowRaisedByItsHeightOffset) {
    gblock marker{};
    gblock_Clear(&marker);
    ASSERT_EQ(gblock_Set(&marker, kUnitModel, GBLOCK_MARKER, 0), 1);
    EXPECT_EQ(gblock_GetEmitter(&marker, 0), nullptr) << "an emptied visual names no sub-script";
    marker.position[0] = 4;
    marker.position[1] = 5;
    marker.position[2] = 6;
    // A marker's sub-script is an id of particlelookup.tab, a single effect, and not a
    // mega-script: 12 is glow.
    marker.markerSubScript = 12;
    // The effect starts at the marker's position raised by the height offset: 6 + 2.5 = 8.5. The
    // duration 65536 makes the emitter loop.
    gblock_StartMarkerEffect(&marker, 0, 2.5f, 65536.0f);
    ParticleEmitter* e = gblock_GetEmitter(&marker, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->definition->name, "glow");
    EXPECT_EQ(e->state, PEMITTER_LOOPING);
    EXPECT_EQ(e->position[2], 8.5f);
    EXPECT_EQ(marker.emitterScript[0], 12);
    // A new sub-script replaces it; none and a unit's visual start nothing.
    marker.markerSubScript = 10;
    gblock_StartMarkerEffect(&marker, 0, 0.0f, 65536.0f);
    EXPECT_STREQ(gblock_GetEmitter(&marker, 0)->definition->name, "smoke");
    EXPECT_EQ(e->state, PEMITTER_FREE) << "the old effect was released";
    marker.markerSubScript = GBLOCK_NO_MARKER_SCRIPT;
    // Starting with no sub-script still releases the running effect and sets the record back to 0,
    // so this call also serves to stop a marker's effect.
    gblock_StartMarkerEffect(&marker, 0, 0.0f, 65536.0f);
    EXPECT_EQ(gblock_GetEmitter(&marker, 0), nullptr);
    EXPECT_EQ(marker.emitterScript[0], 0);
    // The sub-script is set on a knight here; the block's type decides, so nothing starts.
    g.markerSubScript = 12;
    gblock_StartMarkerEffect(&g, 0, 0.0f, 65536.0f);
    EXPECT_EQ(gblock_GetEmitter(&g, 0), nullptr);
    gblock_Clear(&marker);
}

}  // namespace

TEST_F(GBlockEmitters, AWeaponRunsItsFirstEffectAsABeamUnlessAnEffectSaysOtherwise) {
    // Whether the first slot becomes a beam depends on the visual's type and on the flags of its
    // effects. Smoke leads in both scripts; script 22 differs in having sparks second, whose
    // OverrideWeapon flag turns the beam off for the weapon.
    struct Case {
        int type, megaScript;
        bool beam;
    } const cases[] = {
        {GBLOCK_WEAPON, 20, true},
        {GBLOCK_WEAPON, 22, false},  // its second effect has "OverrideWeapon"
        {GBLOCK_KNIGHT, 20, false},  // a body's effects are never beams
    };
    const float at[3] = {12, 22, 4};
    for (const Case& c : cases) {
        // The type is changed in place on the same block, before the effects are started and
        // placed, so that model and position stay equal in all cases.
        g.type = c.type;
        gblock_StartEmitterSet1(&g, nullptr, 0, c.megaScript, 2.0f);
        ASSERT_EQ(Running(&g), (std::vector<int>{0, 1})) << c.megaScript;
        gblock_UpdateEmittersWithTransform(&g, at, 0);
        ParticleEmitter* first = gblock_GetEmitter(&g, 0);
        ParticleEmitter* second = gblock_GetEmitter(&g, 1);
        EXPECT_EQ((first->flags & PEMITTER_BEAM) != 0, c.beam) << c.type << " " << c.megaScript;
        EXPECT_EQ(first->flags & PEMITTER_WAITING, 0u) << "the first effect emits";
        EXPECT_EQ(first->position[0], 12.0f);
        EXPECT_EQ(first->position[2], 4.0f);
        // The second effect is never a beam itself. In beam mode it is not even placed and keeps
        // its waiting flag; otherwise both effects are placed and may emit.
        EXPECT_EQ(second->flags & PEMITTER_BEAM, 0u);
        // A beam handles its first slot alone: the second still waits.
        EXPECT_EQ((second->flags & PEMITTER_WAITING) != 0, c.beam) << c.type << " " << c.megaScript;
        if (c.beam) {
            EXPECT_EQ(first->target[0], 12.0f) << "without a drawn pose both ends are the hand's point";
            for (int k = 0; k < 3; k++) EXPECT_EQ(first->direction[k], 0.0f) << "a beam of no length has no direction";
        }
        // Releasing the emitters gives the next case new ones, without beam or waiting flags left
        // over from this one.
        gblock_ReleaseEmitters(&g);
    }
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));
}

TEST_F(GBlockEmitters, AnEffectShowsOnlyWhileItsBonesCurveIsAboveAHalf) {
    gblock_StartEmitterSet2(&g, &other, 0, 20, 2.0f);
    ParticleEmitter* e = gblock_GetEmitter(&g, 8);
    ASSERT_NE(e, nullptr);
    struct Case {
        float value;
        bool hidden, restarted;
    } const cases[] = {
        {1.0f, false, false}, {0.5f, true, true}, {0.0f, true, false}, {0.51f, false, true}, {0.9f, false, false},
    };
    for (const Case& c : cases) {
        // Any non-zero value would do; it makes a restart to 0 distinguishable from an untouched
        // timer.
        e->activeTime = 500;
        gblock_ShowEmitterByCurve(&g, 8, c.value);
        EXPECT_EQ((e->flags & PEMITTER_HIDDEN) != 0, c.hidden) << c.value;
        EXPECT_EQ(e->activeTime, c.restarted ? 0 : 500) << "the emission timer restarts on a change, " << c.value;
    }
    // A visual hidden as a whole (the fog) is not shown again by its animation.
    gblock_HideEmitters(&g);
    // A curve value of 1.0 would show the effect, but hiding the whole visual takes precedence
    // until gblock_ShowEmitters lifts it.
    gblock_ShowEmitterByCurve(&g, 8, 1.0f);
    EXPECT_NE(e->flags & PEMITTER_HIDDEN, 0u);
    gblock_ShowEmitters(&g);
    EXPECT_EQ(e->flags & PEMITTER_HIDDEN, 0u);
    // Slots outside the 16, empty slots and a visual without a drawn
    // animation change nothing.
    for (int slot : {-1, 16, 3}) gblock_ShowEmitterByCurve(&g, slot, 0.0f);
    gblock_UpdateEmitterVisibility(&g);
    gblock_UpdateEmitterVisibility(nullptr);
    EXPECT_EQ(e->flags & PEMITTER_HIDDEN, 0u);
    EXPECT_EQ(gblock_GetEmitter(&g, 9)->flags & PEMITTER_HIDDEN, 0u);
}
