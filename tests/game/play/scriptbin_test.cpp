// The mission scripts: records and lists, evaluation and its timing, pads,
// conditions, actions, cinematics and dialogue, on small fixtures built in
// code (no map file).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/bmsformat.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/scriptbin.h"
#include "game/sim/combat.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/imports.h"
#include "game/sim/spelleffect.h"
#include "game/sim/unitstate.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/spells.h"
#include "support/objects_fixture.h"

namespace {
using namespace objtest;

// Lines the scripts traced, in order. SetUp empties it, and a test that counts or compares lines
// for one step clears it again just before that step.
std::vector<std::string> traced;
void Trace(const char* line) { traced.push_back(line); }
// Lengths handed out in call order, not by path: the first voice asked about gets slot 0, the
// second slot 1. SetUp zeroes them, so a test sets just the ones it needs.
double voiceSeconds[4];
int voiceCalls;
// The path is ignored. The index wraps, so a fifth call would read slot 0 again, while voiceCalls
// keeps the full total; tests use that total to prove a voice was started once.
double VoiceLength(const char*) { return voiceSeconds[voiceCalls++ % 4]; }

// Filled by position in braces, so the member order matters: ScriptSpec{{}, {action}, 5} means no
// conditions, one action and a delay of 5. A script without conditions triggers on its first turn.
struct ScriptSpec {
    std::vector<ScriptCondition> conditions;
    std::vector<ScriptAction> actions;
    int delay = 0;
    uint32_t flags = 0;
};
// The id is what action 11.1 and scriptbin_StartCinematic name; it is not the place in the list. A
// test may load a single cinematic with id 4, which then sits at index 0.
struct CinematicSpec {
    int id;
    uint32_t flags;
    std::vector<ScriptAction> actions;
};

class ScriptBinTest : public ObjectsTest {
protected:
    // Puts back all state the tests share: clock, mission flags, countdown, mission end, commands
    // and teams. The base fixture comes first, then scriptbin_Init, and the hooks are set after
    // it.
    void SetUp() override {
        ObjectsTest::SetUp();
        scriptbin_Init();
        player_ClearCommands();
        traced.clear();
        voiceCalls = 0;
        for (double& s : voiceSeconds) s = 0.0;
        // Starts from the table in force, so replacing the voice length leaves the other entries
        // as they were.
        PlayImports t = *playimports_Get();
        t.soundLength = VoiceLength;
        playimports_Set(&t);
        scriptbin_SetTrace(Trace);
        mission_SetMissionFlags(0);
        mission_SetCountdown(0);
        missionend_Reset();
        gameframe_Set(0);
        for (int t = 0; t < TEAM_COUNT; t++) {
            TeamRecord* r = teammgr_GetTeam(t);
            // Team 0 stays unassigned and the others count as taking part. Plat starts at 0, so a
            // test can read the sum of its plat actions straight from the record.
            r->assigned = t != 0;
            r->plat = 0;
            r->exitCounter = 0;
            r->exitGoal = 0;
        }
    }
    // Undoes SetUp while the objects still exist: the script mission ends before the base fixture
    // takes its world down.
    void TearDown() override {
        scriptbin_SetTrace(nullptr);
        scriptbin_EndMission();
        playimports_Set(nullptr);
        player_ClearCommands();
        ObjectsTest::TearDown();
    }

    // Builds the lists from the specs, links them and starts the mission.
    static void Load(const std::vector<ScriptSpec>& scripts, const std::vector<CinematicSpec>& cinematics = {},
                     const std::vector<DialogRecord>& dialogs = {}) {
        // The records live in flat lists shared by all scripts, so the totals must be known before
        // allocating. Two scripts with 1 and 2 conditions need a list of 3.
        int nc = 0, na = 0, nca = 0;
        for (const ScriptSpec& s : scripts) {
            nc += (int)s.conditions.size();
            na += (int)s.actions.size();
        }
        for (const CinematicSpec& c : cinematics) nca += (int)c.actions.size();
        // A failed ASSERT in this helper returns from Load only, not from the test that called it.
        // The arguments run: scripts, conditions, actions, cinematics, cinematic actions, dialogs.
        ASSERT_TRUE(
            scriptbin_AllocLists((int)scripts.size(), nc, na, (int)cinematics.size(), nca, (int)dialogs.size()));
        ScriptData* d = scriptbin_GetDataForTest();
        // These run on across the scripts and are not reset for each one. A script's records must
        // follow directly on those of the script before it, because linking finds them from the
        // counts alone.
        int ci = 0, ai = 0;
        for (size_t i = 0; i < scripts.size(); i++) {
            ScriptRecord& r = d->scripts[i];
            r.delay = scripts[i].delay;
            r.flags = scripts[i].flags;
            r.conditionCount = (int)scripts[i].conditions.size();
            r.actionCount = (int)scripts[i].actions.size();
            for (const ScriptCondition& c : scripts[i].conditions) d->conditions[ci++] = c;
            for (const ScriptAction& a : scripts[i].actions) d->actions[ai++] = a;
        }
        // Same rule for the cinematics, which have an action list of their own.
        int k = 0;
        for (size_t i = 0; i < cinematics.size(); i++) {
            CinematicRecord& r = d->cinematics[i];
            r.id = cinematics[i].id;
            r.flags = cinematics[i].flags;
            r.actionCount = (int)cinematics[i].actions.size();
            for (const ScriptAction& a : cinematics[i].actions) d->cinematicActions[k++] = a;
        }
        for (size_t i = 0; i < dialogs.size(); i++) d->dialogs[i] = dialogs[i];
        // Linking turns the counts into pointers and must come before the mission starts. Starting
        // also works out the pad boxes and clears the mission flags, so tests place markers before
        // Load and set flags or hand-made pads after it.
        scriptbin_LinkLists();
        scriptbin_StartMission();
    }

    // Runs the script parts of frames first+1 .. first+n as the game frame does.
    static void Frames(int n) {
        // The clock moves first, so from frame 0 a call with 1 runs frame 1. The cinematic steps
        // before the scripts do; one that a script starts in this frame therefore takes its next
        // step in the following frame.
        for (int i = 0; i < n; i++) {
            gameframe_Set(gameframe_Get() + 1);
            if (scriptbin_IsCinematicRunning()) scriptbin_UpdateCinematic();
            scriptbin_Update();
        }
    }

    static uint32_t Flags(int script) { return scriptbin_GetData()->scripts[script].flags; }
    static int Plat(int team) { return teammgr_GetTeam(team)->plat; }
    // Counts lines that contain the text anywhere, not the times it occurs. Most callers include
    // the frame number, which also pins down when the thing happened.
    static int TracedWith(const std::string& part) {
        int n = 0;
        for (const std::string& l : traced) n += l.find(part) != std::string::npos;
        return n;
    }

    // A sound list of (id, path) entries.
    std::vector<uint8_t> soundBytes;
    // The bytes are kept in the fixture and so stay alive for the rest of the test after
    // scriptbin_SetSoundList is given their address. A second call replaces the whole list.
    void Sounds(const std::vector<std::pair<uint32_t, const char*>>& entries) {
        std::vector<uint32_t> ids;
        std::vector<const char*> paths;
        for (auto& e : entries) {
            ids.push_back(e.first);
            paths.push_back(e.second);
        }
        // A roomy buffer first, then cut down to the length the builder returns. The address and
        // size are taken after the cut, so they describe exactly the finished list.
        soundBytes.assign(65536, 0);
        int n = bmsformat_BuildIdTextList(ids.data(), paths.data(), (int)ids.size(), soundBytes.data(),
                                          (int)soundBytes.size());
        ASSERT_GT(n, 0);
        soundBytes.resize((size_t)n);
        scriptbin_SetSoundList(soundBytes.data(), (uint32_t)soundBytes.size());
    }
    // The mission's string table from (id, text) entries.
    static void Strings(const std::vector<std::pair<uint32_t, const char*>>& entries) {
        std::vector<uint32_t> ids;
        std::vector<const char*> texts;
        for (auto& e : entries) {
            ids.push_back(e.first);
            texts.push_back(e.second);
        }
        std::vector<uint8_t> bytes(65536);
        int n = bmsformat_BuildIdTextList(ids.data(), texts.data(), (int)ids.size(), bytes.data(), (int)bytes.size());
        ASSERT_GT(n, 0);
        // The old tables go first, then a chunk of exactly n bytes is allocated and filled, and
        // only then is the table built, since it is built from the bytes in the chunk.
        mission_FreeStringTables();
        ASSERT_TRUE(mission_AllocStringTable(n));
        memcpy(mission_GetDataForTest()->stringChunk, bytes.data(), (size_t)n);
        mission_BuildStringTable();
    }
};

// ---------------------------------------------------------------------------
// Records and lists

TEST_F(ScriptBinTest, RecordsRoundTripAndReferencesAreWrittenAsZero) {
    ScriptRecord s{};
    strcpy(s.name, "Gate");
    s.flags = 0x1234A4;
    s.delay = 7;
    s.countdown = 3;
    s.conditionCount = 2;
    s.actionCount = 5;
    // A made-up address that is never followed. It only has to be non-null, so that the zero bytes
    // checked below prove the encoder drops pointers instead of copying them.
    s.conditions = reinterpret_cast<ScriptCondition*>(0x1234);
    uint8_t bytes[BMS_SCRIPT_SIZE];
    scriptbin_EncodeScript(&s, bytes);
    EXPECT_EQ(memcmp(bytes + 72, "\0\0\0\0\0\0\0\0", 8), 0);
    // Left uninitialised on purpose of the check: whatever is compared below must have been
    // written by the decoder, including the null pointer.
    ScriptRecord back;
    scriptbin_DecodeScript(bytes, &back);
    EXPECT_STREQ(back.name, "Gate");
    EXPECT_EQ(back.flags, s.flags);
    EXPECT_EQ(back.delay, 7);
    EXPECT_EQ(back.countdown, 3);
    EXPECT_EQ(back.conditions, nullptr);

    // Kind, form, four parameters, flags and a time in seconds. The negative parameter and the
    // fraction show that sign and float survive the bytes.
    ScriptAction a = scriptbin_Action(11, 13, -1, 2, 3, 4, 0x18, 2.5f);
    uint8_t ab[BMS_ACTION_SIZE];
    scriptbin_EncodeAction(&a, ab);
    // Zeroed because memcmp compares the whole struct, including bytes that belong to no field.
    ScriptAction ba{};
    scriptbin_DecodeAction(ab, &ba);
    EXPECT_EQ(memcmp(&a, &ba, sizeof a), 0);

    CinematicRecord c{};
    c.id = 9;
    c.flags = 1;
    c.actionCount = 4;
    // Points at a real action, yet the four bytes from offset 44 must come out as zero.
    c.actions = &a;
    uint8_t cb[BMS_CINEMATIC_SIZE];
    scriptbin_EncodeCinematic(&c, cb);
    EXPECT_EQ(memcmp(cb + 44, "\0\0\0\0", 4), 0);

    DialogRecord g{};
    g.id = 5;
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) {
        // Each array has its own thousand, so a swapped pair or a shifted index shows: slot 3
        // holds 1003, 2003, 3003 and 4003.
        g.speakers[j] = j ? 1000 + j : 0;
        g.texts[j] = 2000 + j;
        g.sounds[j] = 3000 + j;
        g.anims[j] = 4000 + j;
    }
    uint8_t gb[BMS_DIALOG_SIZE];
    scriptbin_EncodeDialog(&g, gb);
    DialogRecord bg;
    scriptbin_DecodeDialog(gb, &bg);
    EXPECT_EQ(memcmp(&g, &bg, sizeof g), 0);
}

// The map's speakers are filled with 5001 to 5019, so any slot that linking leaves alone is easy
// to tell from one it overwrites. Slots 1 to 15 get a fixed table, 16 to 19 keep the map's values,
// and the reserved word is cleared.
TEST_F(ScriptBinTest, LinkingSetsKestSpeakersAndKeepsTheLastFour) {
    DialogRecord g{};
    g.id = 1;
    g.reserved[1] = 77;
    for (int j = 1; j < SCRIPT_DIALOG_VARIANTS; j++) g.speakers[j] = 5000 + j;
    Load({ScriptSpec{}}, {}, {g});
    const DialogRecord& l = scriptbin_GetData()->dialogs[0];
    // Definition ids in slot order, offset by one: slot 1 gets 233 and slot 15 gets 364. Slot 0 is
    // not part of the table.
    const int kest[15] = {233, 354, 348, 260, 335, 373, 270, 325, 238, 214, 303, 297, 288, 281, 364};
    for (int j = 1; j <= 15; j++) EXPECT_EQ(l.speakers[j], kest[j - 1]) << j;
    for (int j = 16; j <= 19; j++) EXPECT_EQ(l.speakers[j], 5000 + j) << j;
    EXPECT_EQ(l.reserved[1], 0);
}

TEST_F(ScriptBinTest, LinkingWalksTheListsInOrderAndCutsCountsThatReachPast) {
    Load({ScriptSpec{{scriptbin_Condition(5, 1, 0)}, {scriptbin_Action(5, 1, 1)}},
          ScriptSpec{{scriptbin_Condition(5, 1, 1), scriptbin_Condition(5, 1, 2)}, {}}});
    ScriptData* d = scriptbin_GetDataForTest();
    // Script 0 takes one condition from index 0, so script 1 starts at index 1. A script with a
    // count of zero gets a null pointer, not the address where its records would have been.
    EXPECT_EQ(d->scripts[0].conditions, &d->conditions[0]);
    EXPECT_EQ(d->scripts[1].conditions, &d->conditions[1]);
    EXPECT_EQ(d->scripts[1].actions, nullptr);
    // A map that names more than the lists hold keeps what lies inside.
    d->scripts[1].conditionCount = 40;
    // The list holds 3 conditions and script 1 starts at index 1, so its count of 40 is cut to 3 -
    // 1 = 2. Linking can be run again on lists that are already linked.
    scriptbin_LinkLists();
    EXPECT_EQ(d->scripts[1].conditionCount, 2);
}

TEST_F(ScriptBinTest, FreeingZeroesTheCountsSoANextMapWalksNothing) {
    // Without conditions this script would add 5 to team 1 on its first turn, so a plat of 0 after
    // 60 frames shows that it was not walked.
    Load({ScriptSpec{{}, {scriptbin_Action(2, 4, 1, 5)}}});
    scriptbin_FreeLists();
    const ScriptData* d = scriptbin_GetData();
    EXPECT_EQ(d->scriptCount, 0);
    EXPECT_EQ(d->conditionCount, 0);
    EXPECT_EQ(d->actionCount, 0);
    EXPECT_EQ(d->dialogCount, 0);
    Frames(60);  // nothing walked, nothing run
    EXPECT_EQ(Plat(1), 0);
}

// ---------------------------------------------------------------------------
// Evaluation

TEST_F(ScriptBinTest, JoinsRunLeftToRightWithoutPrecedence) {
    // A (joined by OR), B (joined by AND), C: (A or B) and C.
    for (int bits = 0; bits < 8; bits++) {
        // Bit i of the mission flags drives condition 5.1 with parameter i, so the eight values
        // cover the whole truth table. Bits 1 and 3 tell the two readings apart: A is true and C
        // false, which gives false here, while A or (B and C) would give true.
        bool a = bits & 1, b = bits & 2, c = bits & 4;
        // Loaded anew for each value, since the triggered flag of the round before would otherwise
        // stay set. A join flag sits on the left one of the two conditions it joins; no flag means
        // AND.
        Load({ScriptSpec{{scriptbin_Condition(5, 1, 0, 0, 0, SCRIPT_COND_OR), scriptbin_Condition(5, 1, 1),
                          scriptbin_Condition(5, 1, 2)},
                         {}}});
        // Set after Load, because starting a mission clears the flag word.
        mission_SetMissionFlags((uint32_t)bits);
        Frames(1);
        EXPECT_EQ((Flags(0) & SCRIPT_TRIGGERED) != 0, (a || b) && c) << bits;
    }
    // XOR, and negation of a missing object (false, then negated: true).
    Load({ScriptSpec{
        {scriptbin_Condition(5, 1, 0, 0, 0, SCRIPT_COND_XOR), scriptbin_Condition(3, 2, 999, 0, 0, SCRIPT_COND_NEGATE)},
        {}}});
    // The first condition is true and the negated one is true, so true XOR true gives false.
    // Without the negation the script would trigger.
    mission_SetMissionFlags(1);
    Frames(1);
    EXPECT_FALSE(Flags(0) & SCRIPT_TRIGGERED);
}

TEST_F(ScriptBinTest, DelayRunsAtTheFifthOnceASecondPass) {
    Load({ScriptSpec{{}, {scriptbin_Action(2, 4, 1, 10)}, 5}});
    Frames(1);
    EXPECT_TRUE(Flags(0) & SCRIPT_TRIGGERED);
    // Triggering copies the delay into the countdown and runs nothing yet. The countdown then
    // drops once a pass, and the passes fall on frames that divide by 50, not 50 frames after the
    // trigger.
    EXPECT_EQ(scriptbin_GetData()->scripts[0].countdown, 5);
    // From frame 1 this reaches frame 200. Four of the five counts are gone, so the script is
    // triggered but must not be marked executed.
    Frames(49 + 50 * 3);  // frames 50, 100, 150, 200: four passes
    EXPECT_EQ(Plat(1), 0);
    EXPECT_FALSE(Flags(0) & SCRIPT_EXECUTED);
    Frames(50);  // frame 250: the fifth
    EXPECT_EQ(Plat(1), 10);
    EXPECT_TRUE(Flags(0) & SCRIPT_EXECUTED);
    // Four more passes would add 40 if a finished script ran again.
    Frames(200);  // fires once
    EXPECT_EQ(Plat(1), 10);
}

TEST_F(ScriptBinTest, AVoiceHoldsExecutedBackUntilItEnds) {
    Sounds({{7, "voices\\gate.wav"}});
    // Whole seconds are counted, rounded up: 3.2 becomes a wait of 4 passes.
    voiceSeconds[0] = 3.2;
    // Script 1 watches script 0's executed flag.
    Load({ScriptSpec{{}, {scriptbin_Action(10, 1, 7)}},
          ScriptSpec{{scriptbin_Condition(6, 2, 0)}, {scriptbin_Action(2, 4, 1, 1)}}});
    // The voice starts at once, but the script is marked waiting and not executed. The trace line
    // reads frame 1, script 0, wait 4.
    Frames(1);  // script 0 runs its voice at frame 1
    EXPECT_TRUE(Flags(0) & SCRIPT_WAITING);
    EXPECT_FALSE(Flags(0) & SCRIPT_EXECUTED);
    EXPECT_EQ(scriptbin_GetData()->scripts[0].countdown, 4);
    EXPECT_EQ(TracedWith("script 1 0 waiting 4"), 1);
    Frames(149);  // passes at 50, 100, 150
    EXPECT_FALSE(Flags(0) & SCRIPT_EXECUTED);
    EXPECT_EQ(Plat(1), 0);
    // Frame 200 ends the wait. One call for the voice length in total shows that the end of the
    // wait sets the flag without going through the actions again.
    Frames(50);  // the fourth pass: executed, the actions do not run again
    EXPECT_TRUE(Flags(0) & SCRIPT_EXECUTED);
    EXPECT_FALSE(Flags(0) & SCRIPT_WAITING);
    EXPECT_EQ(voiceCalls, 1);
    // Script 1 sees the executed flag only when its own turn comes, so two frames are given for
    // the two scripts.
    Frames(2);
    EXPECT_EQ(Plat(1), 1);
}

// A sound marker of the map names its sound by the mission sound list's id;
// without the list behind the simulation's look-up no marker ever played.
TEST_F(ScriptBinTest, TheSimulationFindsAMarkersSoundInTheMissionList) {
    Sounds({{1, "ambient\\crossing_wind.wav"}, {7, "voices\\gate.wav"}});
    Load({ScriptSpec{}});
    const SimImports* imp = simimports_Get();
    ASSERT_NE(imp->soundFile(1), nullptr);
    EXPECT_STREQ(imp->soundFile(1), "ambient\\crossing_wind.wav");
    EXPECT_STREQ(imp->soundFile(7), "voices\\gate.wav");
    // An id that is not in the list gives null, not the nearest entry; 0 is treated the same way.
    EXPECT_EQ(imp->soundFile(2), nullptr);
    EXPECT_EQ(imp->soundFile(0), nullptr);
}

// Clearing resets triggered and executed but leaves waiting set. The leftover wait changes what
// the next trigger does, which is the case followed here.
TEST_F(ScriptBinTest, ClearingAWaitingScriptKeepsItsWait) {
    Sounds({{7, "voices\\gate.wav"}});
    voiceSeconds[0] = 2.0;
    Load({ScriptSpec{{}, {scriptbin_Action(10, 1, 7), scriptbin_Action(2, 4, 1, 1)}}});
    Frames(1);
    ASSERT_TRUE(Flags(0) & SCRIPT_WAITING);
    // Action 6.1 names a script by its index. It is run directly, between frames, so no script's
    // turn interferes.
    ScriptAction clear = scriptbin_Action(6, 1, 0);
    scriptbin_ExecuteAction(&clear);
    EXPECT_TRUE(Flags(0) & SCRIPT_WAITING);
    EXPECT_FALSE(Flags(0) & (SCRIPT_TRIGGERED | SCRIPT_EXECUTED));
    // Its conditions hold again: it only ends that wait, without its actions.
    Frames(1);
    EXPECT_TRUE(Flags(0) & SCRIPT_EXECUTED);
    EXPECT_FALSE(Flags(0) & SCRIPT_WAITING);
    // Still 1 and not 2: the plat action ran in frame 1 beside the voice and was not repeated.
    EXPECT_EQ(Plat(1), 1);
    EXPECT_EQ(voiceCalls, 1);
}

// Each script pays a different team, so the three cases cannot hide one another. Muted actions
// still lead to executed, muted conditions never trigger, and a disabled script waits until it is
// enabled.
TEST_F(ScriptBinTest, MutedAndDisabledScripts) {
    Load({ScriptSpec{{}, {scriptbin_Action(2, 4, 1, 1)}, 0, SCRIPT_ACTIONS_MUTED},
          ScriptSpec{{}, {scriptbin_Action(2, 4, 2, 1)}, 0, SCRIPT_CONDITIONS_MUTED},
          ScriptSpec{{}, {scriptbin_Action(2, 4, 3, 1)}, 0, SCRIPT_DISABLED}});
    Frames(6);
    EXPECT_TRUE(Flags(0) & SCRIPT_EXECUTED);
    EXPECT_EQ(Plat(1), 0);
    EXPECT_FALSE(Flags(1) & SCRIPT_TRIGGERED);
    EXPECT_EQ(Plat(2), 0);
    EXPECT_EQ(Plat(3), 0);
    // Action 6.4 lifts the disabled flag of script 2. Three frames give each of the three scripts
    // a turn.
    ScriptAction enable = scriptbin_Action(6, 4, 2);
    scriptbin_ExecuteAction(&enable);
    Frames(3);
    EXPECT_EQ(Plat(3), 1);
}

TEST_F(ScriptBinTest, IndexesOutsideTheirTablesAreFalseAndDoNothing) {
    Load({ScriptSpec{}});
    // Values at both ends of the tables. With one script loaded, index 1 lies just past the end
    // and -1 before it; form 4.1 refuses pad 0 as well as pad 128. Each must answer exactly 0, not
    // read beyond its table.
    const ScriptCondition conditions[] = {
        scriptbin_Condition(1, 3, 16, 0), scriptbin_Condition(1, 3, -1, 0), scriptbin_Condition(2, 4, 128, 0),
        scriptbin_Condition(2, 1, -5),    scriptbin_Condition(4, 1, 0, 1),  scriptbin_Condition(4, 1, 128, 1),
        scriptbin_Condition(6, 1, 1),     scriptbin_Condition(6, 2, -1),    scriptbin_Condition(3, 2, 70000),
        scriptbin_Condition(1, 8, 1, 40),
    };
    for (const ScriptCondition& c : conditions)
        EXPECT_EQ(scriptbin_EvaluateCondition(&c), 0) << c.kind << "." << c.form << " " << c.p[0];
    const ScriptAction actions[] = {scriptbin_Action(2, 3, 16, 5),  scriptbin_Action(3, 13, 200, 1),
                                    scriptbin_Action(6, 5, 3),      scriptbin_Action(6, 5, -1),
                                    scriptbin_Action(8, 3, 128, 1), scriptbin_Action(8, 1, 0),
                                    scriptbin_Action(11, 1, 42),    scriptbin_Action(11, 4, 1, 42)};
    // No result comes back from an action, so the checks look for traces: pad 0 keeps its flags
    // and the unknown cinematic 42 does not start.
    for (const ScriptAction& a : actions) scriptbin_ExecuteAction(&a);
    EXPECT_EQ(scriptbin_GetData()->pads[0].flags, 0u);
    EXPECT_FALSE(scriptbin_IsCinematicRunning());
}

// ---------------------------------------------------------------------------
// Pads

TEST_F(ScriptBinTest, PadsWithoutPad0CoverTheirMarkers) {
    // The first script tag of a marker names its pad. No single marker is a corner of the box: the
    // smallest x comes from the first, the smallest y from the second and the largest y from the
    // third.
    for (auto xy : {std::pair<float, float>{12.5f, 20.5f}, {30.5f, 14.5f}, {18.5f, 25.5f}}) {
        DCB* m = Make(410, xy.first, xy.second, 0);
        ASSERT_NE(m, nullptr);
        m->extra->scriptTags[0] = 3;
    }
    // Belongs to pad 4 and lies far out, so it would stretch pad 3's box if the tags were ignored.
    DCB* other = Make(410, 40.5f, 40.5f, 0);
    other->extra->scriptTags[0] = 4;
    // The boxes are worked out here from the markers standing at this moment.
    Load({ScriptSpec{}});
    const PadRecord& p = scriptbin_GetData()->pads[3];
    // Positions are 16.16 fixed point, so 12.5 is stored as 819200. The box ends exactly on the
    // markers, with no margin.
    EXPECT_EQ(p.xMin, (int32_t)(12.5 * 65536));
    EXPECT_EQ(p.xMax, (int32_t)(30.5 * 65536));
    EXPECT_EQ(p.yMin, (int32_t)(14.5 * 65536));
    EXPECT_EQ(p.yMax, (int32_t)(25.5 * 65536));
    EXPECT_EQ(p.flags, 0u);
    // A pad no marker names contains nothing.
    const PadRecord& none = scriptbin_GetData()->pads[9];
    // The smallest x exceeds the largest, so no position passes both tests and the box needs no
    // separate mark for being empty.
    EXPECT_GT(none.xMin, none.xMax);
    // Made after Load: the boxes are fixed by then, but the units inside are looked up when the
    // condition is evaluated. It stands at 20.5, 20.5, inside pad 3.
    DCB* inside = Make(kTroop, 20.5f, 20.5f, 1);
    ASSERT_NE(inside, nullptr);
    ScriptCondition in3 = scriptbin_Condition(4, 1, 3, 1), in9 = scriptbin_Condition(4, 1, 9, 1);
    EXPECT_EQ(scriptbin_EvaluateCondition(&in3), 1);
    EXPECT_EQ(scriptbin_EvaluateCondition(&in9), 0);
}

TEST_F(ScriptBinTest, ExitPadsKeepPetsKestsAndKnights) {
    const char* text384 = text_GetText(384);
    struct Case {
        const char* name;
        int def;
        bool pet;
        bool leaves;
    } cases[] = {
        {"plain unit", kTroop, false, true},
        {"pet", kTroop, true, false},
        {"Kest", kKest, false, false},
        {"knight", kKnight, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dcbs_RemoveAllDCBs();
        DCB* u = Make(c.def, 10.5f, 10.5f, 1);
        ASSERT_NE(u, nullptr);
        // Guards the fixture: if the constants named other definitions, the cases below would
        // prove nothing about Kests and knights.
        ASSERT_EQ(u->def->unit_type == UNITTYPE_KEST || u->def->unit_type == UNITTYPE_KNIGHT,
                  c.def == kKest || c.def == kKnight);
        // An owner id other than 0 is what makes this unit a pet; the definition is the same as in
        // the plain case.
        if (c.pet) u->extra->ownerID = 4242;
        int id = u->id;
        // Read now, because the message is checked after the object is gone.
        std::string name = dcbs_GetDCBName(id);
        teammgr_GetTeam(1)->exitCounter = 0;
        teammgr_GetTeam(1)->exitGoal = 3;
        teammgr_GetTeam(1)->attributes |= TEAM_ATTR_PLAYABLE;
        teammgr_GetTeam(1)->megaFaction = u->def->mega_faction;
        mission_GetDataForTest()->rosterCount = 0;
        Load({ScriptSpec{}});
        PadRecord& p = scriptbin_GetDataForTest()->pads[5];
        // The fields are flags, team, tag, target object and the box as x and y ranges. Team 0 and
        // tag 0 filter nothing. The box from 9 to 12 holds the unit at 10.5.
        p = PadRecord{PAD_EXIT, 0, 0, 0, 9 << 16, 12 << 16, 9 << 16, 12 << 16};
        // The count of interface calls runs on between cases, so only the difference belongs to
        // this one.
        int before = scriptbin_GetUiCallCount();
        Frames(127);
        // An object counts as gone if its id is no longer found or if its slot is marked free with
        // kind 0.
        EXPECT_EQ(dcbs_GetDCBByID(id) == nullptr || dcbs_GetDCBByID(id)->kind == 0, c.leaves);
        EXPECT_EQ(teammgr_GetTeam(1)->exitCounter, c.leaves ? 1 : 0);
        // Team 1 is the player's and the unit of its faction: kept for the next mission.
        EXPECT_EQ(mission_GetData()->rosterCount, c.leaves ? 1 : 0);
        EXPECT_EQ(scriptbin_GetUiCallCount() - before, c.leaves ? 2 : 0);
        if (c.leaves) {
            // Leaving makes two interface calls and the message is the first, so it is the last
            // but one.
            const ScriptUiCall* call = scriptbin_GetUiCall(scriptbin_GetUiCallCount() - 2);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->op, SCRIPTUI_MESSAGE);
            EXPECT_EQ(call->v[0], 6);
            // Text 384 filled with the name, the counter and the goal.
            char expected[256];
            // The counter went from 0 to 1 and the goal was set to 3, so the three fillers are the
            // name, 1 and 3. The expected text is built the same way and does not depend on the
            // wording of text 384.
            str_FormatPositional(expected, sizeof expected, text384, 3, name.c_str(), "1", "3");
            EXPECT_STREQ(call->text, expected);
            EXPECT_EQ(TracedWith("pad 127 5 exit " + std::to_string(id)), 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Actions

TEST_F(ScriptBinTest, RelationsOneWayAndBoth) {
    Load({ScriptSpec{}});
    // Sets all four pairs to a known state, each team towards itself included, so a change in one
    // direction only can be seen.
    for (int a = 1; a <= 2; a++)
        for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_ALLIED);
    // Form 2.6 changes the first team's view of the second only; form 2.7 writes both directions.
    // In the last parameter 1 stands for hostile and 0 for neutral.
    ScriptAction oneWay = scriptbin_Action(2, 6, 1, 2, 1);
    scriptbin_ExecuteAction(&oneWay);
    EXPECT_EQ(teammgr_GetRelation(1, 2), ATTITUDE_HOSTILE);
    EXPECT_EQ(teammgr_GetRelation(2, 1), ATTITUDE_ALLIED);
    ScriptAction both = scriptbin_Action(2, 7, 1, 2, 0);
    scriptbin_ExecuteAction(&both);
    EXPECT_EQ(teammgr_GetRelation(1, 2), ATTITUDE_NEUTRAL);
    EXPECT_EQ(teammgr_GetRelation(2, 1), ATTITUDE_NEUTRAL);
    // No attitude has the number 5, so the relation must stay as the action before left it.
    ScriptAction unknown = scriptbin_Action(2, 7, 1, 2, 5);
    scriptbin_ExecuteAction(&unknown);
    EXPECT_EQ(teammgr_GetRelation(1, 2), ATTITUDE_NEUTRAL);
}

TEST_F(ScriptBinTest, CancellingTheQueuesOfAGroup) {
    DCB* full = Make(kBuilding, 10.5f, 10.5f, 1);
    DCB* empty = Make(kBuilding, 20.5f, 20.5f, 1);
    ASSERT_TRUE(full && empty);
    // The tags sit in different slots on purpose: a building belongs to the group if one of its
    // slots holds 9, whichever it is.
    full->extra->scriptTags[1] = 9;
    empty->extra->scriptTags[2] = 9;
    full->extra->buildQueueCount = 3;
    empty->extra->buildQueueCount = 0;
    Load({ScriptSpec{}});
    int before = player_GetCommandCount();
    ScriptAction cancel = scriptbin_Action(3, 14, 9);
    scriptbin_ExecuteAction(&cancel);
    // One cancel command for each queued item, so 3 + 0 = 3. The action goes through the player's
    // commands, which is why the command count is checked and not the queue.
    EXPECT_EQ(player_GetCommandCount() - before, 3);
}

TEST_F(ScriptBinTest, HealingIsHeldToFull) {
    DCB* u = Make(kBigTroop, 10.5f, 10.5f, 1);
    ASSERT_NE(u, nullptr);
    dcbs_SetHP(u, 10);
    Load({ScriptSpec{}});
    // The last parameter is a percentage of full health, and 150 is held to 100.
    ScriptAction heal = scriptbin_Action(4, 32, u->id, 150);
    scriptbin_ExecuteAction(&heal);
    EXPECT_EQ(u->extra->hitPoints, combat_computeHPs(u, 0));
    // The value is set, not added: 50 percent takes a fully healed unit back down to half.
    ScriptAction half = scriptbin_Action(4, 32, u->id, 50);
    scriptbin_ExecuteAction(&half);
    EXPECT_EQ(u->extra->hitPoints, combat_computeHPs(u, 0) / 2);
}

TEST_F(ScriptBinTest, TheLongestVoiceSetsTheWait) {
    Sounds({{1, "a\\long.wav"}, {2, "a\\short.wav"}});
    // Handed out in the order of the actions. The wait comes from the longest voice alone: 2.3
    // rounds up to 3, where the sum of 3.3 would give 4 and the last voice 1.
    voiceSeconds[0] = 2.3;
    voiceSeconds[1] = 1.0;
    Load({ScriptSpec{{}, {scriptbin_Action(10, 1, 1), scriptbin_Action(10, 1, 2)}}});
    Frames(1);
    EXPECT_EQ(scriptbin_GetData()->scripts[0].countdown, 3);
    // The voice is played from the audio folder, as MP3.
    const ScriptUiCall* call = scriptbin_GetUiCall(0);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->op, SCRIPTUI_VOICE);
    EXPECT_STREQ(call->text, "audio\\a\\long.mp3");
}

TEST_F(ScriptBinTest, HudRevealsFiveWindowsThenNothing) {
    Load({ScriptSpec{}});
    ScriptAction reveal = scriptbin_Action(12, 2, 6);
    std::vector<int> windows;
    // The same action six times: each run moves on to the next window of a fixed order. The sixth
    // finds none left and reports 0.
    for (int i = 0; i < 6; i++) {
        scriptbin_ExecuteAction(&reveal);
        windows.push_back(scriptbin_GetUiCall(scriptbin_GetUiCallCount() - 1)->v[2]);
    }
    EXPECT_EQ(windows, (std::vector<int>{20, 21, 24, 7, 10, 0}));
}

TEST_F(ScriptBinTest, TroopTransferStopsAtZeroAndPersonalityModes) {
    Load({ScriptSpec{}});
    mission_GetDataForTest()->previousTroopTransfer = 4;
    // 4 - 10 would be -6, which is held at 0.
    ScriptAction drop = scriptbin_Action(14, 2, -10);
    scriptbin_ExecuteAction(&drop);
    EXPECT_EQ(mission_GetData()->previousTroopTransfer, 0);

    // The computer players' records are started here and ended below, since the loop reads a
    // personality from them.
    playerai_StartMission();
    struct Case {
        int attack, expansion, personality;
    } cases[] = {{1, 2, 0x41}, {3, 5, 0}, {0, 0, 0x22}, {2, 1, 0x14}};
    // All cases write to the same team in turn, so each must replace the old value completely:
    // 0x41 has to become 0 for the modes 3 and 5, and 0x22 has to become 0x14 with no bits left
    // over.
    for (const Case& c : cases) {
        ScriptAction set = scriptbin_Action(2, 16, 2, c.attack, c.expansion);
        scriptbin_ExecuteAction(&set);
        EXPECT_EQ(playerai_GetData()->teams[2].personality, c.personality) << c.attack << "," << c.expansion;
    }
    playerai_EndMission();
}

TEST_F(ScriptBinTest, MissionFlagsAndDecision) {
    Load({ScriptSpec{{scriptbin_Condition(5, 1, 3)}, {scriptbin_Action(1, 0, 2, 77)}},
          ScriptSpec{{}, {scriptbin_Action(5, 1, 35)}}});
    // With two scripts loaded, script 1 has its turn in frame 2, as the trace line says, and sets
    // 1 << 3 = 8. Script 0 looked at the flag too early in frame 1.
    Frames(2);  // script 1 sets bit 3 (35 mod 32)
    EXPECT_EQ(mission_GetData()->missionFlags, 8u);
    EXPECT_EQ(TracedWith("flag 2 set 3"), 1);
    // In frame 3 script 0 has its next turn, finds flag 3 set and decides the mission for team 2
    // with text 77.
    Frames(1);
    EXPECT_EQ(missionend_GetData()->winner, 2);
    EXPECT_EQ(missionend_GetData()->lastTextID, 77);
    // The word is cleared at a mission's start.
    scriptbin_ResetPads();
    EXPECT_EQ(mission_GetData()->missionFlags, 0u);
}

// ---------------------------------------------------------------------------
// Cinematics and dialogue

TEST_F(ScriptBinTest, CinematicStepsAndWaits) {
    // Without wait flags: action 0 in the start frame, the rest in the next.
    Load({ScriptSpec{{}, {scriptbin_Action(11, 1, 4)}}},
         {CinematicSpec{
             4, 0, {scriptbin_Action(2, 4, 1, 1), scriptbin_Action(2, 4, 1, 10), scriptbin_Action(2, 4, 1, 100)}}});
    // Frame 1 lets the script start the cinematic, and its first action runs at once. The three
    // actions add 1, 10 and 100, so the digits of the sum show which have run.
    Frames(1);
    EXPECT_TRUE(scriptbin_IsCinematicRunning());
    EXPECT_EQ(Plat(1), 1);
    // Without waits the rest runs in one step, and the cinematic ends in the same frame 2, as the
    // trace line confirms.
    Frames(1);
    EXPECT_EQ(Plat(1), 111);
    EXPECT_FALSE(scriptbin_IsCinematicRunning());
    EXPECT_EQ(TracedWith("cinematic 2 4 end"), 1);

    // A wait of 2.0 seconds puts the next action 100 frames later.
    gameframe_Set(0);
    teammgr_GetTeam(1)->plat = 0;
    Load({ScriptSpec{{}, {scriptbin_Action(11, 1, 4)}}},
         {CinematicSpec{
             4, 0, {scriptbin_Action(2, 4, 1, 1, 0, 0, SCRIPT_ACTION_WAIT, 2.0f), scriptbin_Action(2, 4, 1, 10)}}});
    // The start is in frame 1 and 2.0 seconds are 100 frames, so the second action is due in frame
    // 101. After frame 100 it must not have run yet, and the one frame more brings it.
    Frames(100);
    EXPECT_EQ(Plat(1), 1);
    Frames(1);
    EXPECT_EQ(Plat(1), 11);
}

TEST_F(ScriptBinTest, SkippingRunsStateActionsOnly) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* marker = Make(kMarker, 30.5f, 30.5f, 0);
    ASSERT_TRUE(u && marker);
    struct Case {
        uint32_t flags;
        bool skipped;
    } cases[] = {{0, true}, {CINEMATIC_NO_SKIP, false}};
    for (const Case& c : cases) {
        gameframe_Set(0);
        teammgr_GetTeam(1)->plat = 0;
        player_ClearCommands();
        // The first action holds the cinematic for 5 seconds, so the other four are still to come
        // when it is skipped. They are a move order, a plat change, a camera action marked to run
        // always and a camera action without that mark.
        Load({ScriptSpec{{}, {scriptbin_Action(11, 1, 6)}}},
             {CinematicSpec{
                 6,
                 c.flags,
                 {scriptbin_Action(11, 5, 0, 0, 0, 0, SCRIPT_ACTION_WAIT, 5.0f),
                  scriptbin_Action(4, 4, u->id, marker->id), scriptbin_Action(2, 4, 1, 25),
                  scriptbin_Action(11, 13, 1, 100, 200, 300, SCRIPT_ACTION_ALWAYS), scriptbin_Action(11, 14, 1, 50)}}});
        Frames(1);
        // Taken after the start, so only what the skip itself causes is counted.
        int uiBefore = scriptbin_GetUiCallCount();
        int commands = player_GetCommandCount();
        scriptbin_SkipCinematic();
        EXPECT_EQ(!scriptbin_IsCinematicRunning(), c.skipped);
        // The plat change is carried out so that the mission goes on in the right state. With
        // CINEMATIC_NO_SKIP nothing happens, and the cinematic still stands at its first wait.
        EXPECT_EQ(Plat(1), c.skipped ? 25 : 0);
        EXPECT_EQ(player_GetCommandCount(), commands);  // no move
        if (c.skipped) {
            std::vector<int> camera;
            // The first value of a camera call is the form of the action, so the list must hold 13
            // alone: form 14 lacks the always mark and is left out.
            for (int i = uiBefore; i < scriptbin_GetUiCallCount(); i++)
                if (scriptbin_GetUiCall(i)->op == SCRIPTUI_CAMERA) camera.push_back(scriptbin_GetUiCall(i)->v[0]);
            EXPECT_EQ(camera, std::vector<int>{13});
            EXPECT_EQ(TracedWith("cinematic 1 6 skip"), 1);
        }
        // Ends the case that could not be skipped, so that the next test step does not begin
        // inside a running cinematic.
        scriptbin_EndCinematic();
    }
}

TEST_F(ScriptBinTest, ANewCinematicEndsTheRunningOneFirst) {
    Load({ScriptSpec{}},
         {CinematicSpec{
              1, 0, {scriptbin_Action(11, 5, 0, 0, 0, 0, SCRIPT_ACTION_WAIT, 9.0f), scriptbin_Action(2, 3, 1, 40)}},
          CinematicSpec{
              2, 0, {scriptbin_Action(2, 4, 1, 2, 0, 0, SCRIPT_ACTION_WAIT, 1.0f), scriptbin_Action(2, 4, 1, 1)}}});
    // Its first action waits 9 seconds, so the action that sets the plat to 40 is still open when
    // the second cinematic starts.
    scriptbin_StartCinematic(1);
    scriptbin_StartCinematic(2);
    // The first one's plat is set (state action) before the second adds 2.
    EXPECT_EQ(Plat(1), 42);
    // cinematicIndex is a place in the list, so the id is read through it.
    EXPECT_EQ(scriptbin_GetData()->cinematics[scriptbin_GetData()->cinematicIndex].id, 2);
    std::vector<std::string> order;
    for (const std::string& l : traced)
        if (l.rfind("cinematic", 0) == 0) order.push_back(l);
    // All three lines carry frame 0: the clock is not moved, and the change of cinematic is
    // complete within the call.
    EXPECT_EQ(order, (std::vector<std::string>{"cinematic 0 1 start", "cinematic 0 1 end", "cinematic 0 2 start"}));
}

// What the simulation does differently in a cinematic follows the scripts'
// cinematic, the same on every machine, interface or none.
TEST_F(ScriptBinTest, TheSimulationSeesTheScriptsCinematic) {
    // The long wait keeps the cinematic open without running frames.
    Load({ScriptSpec{}}, {CinematicSpec{1, 0, {scriptbin_Action(11, 5, 0, 0, 0, 0, SCRIPT_ACTION_WAIT, 9.0f)}}});
    EXPECT_EQ(simimports_Get()->inCinematic(), 0);
    scriptbin_StartCinematic(1);
    EXPECT_EQ(simimports_Get()->inCinematic(), 1);
    scriptbin_EndCinematic();
    EXPECT_EQ(simimports_Get()->inCinematic(), 0);
}

TEST_F(ScriptBinTest, DialogueWaitsAndVariants) {
    Strings({{300, "Thirty-five bytes of text, exactly."}, {301, "Kest line"}});
    // The expected wait depends on this length, so the fixture checks it first.
    ASSERT_EQ(strlen(mission_GetString(300)), 35u);
    DCB* plain = Make(kTroop, 10.5f, 10.5f, 1);
    // Definition 233 is the first entry of the speaker table that linking writes, which makes this
    // unit pick variant 1. A speaker not in the table falls back to variant 0.
    DCB* kest = Make(233, 12.5f, 10.5f, 1);
    ASSERT_TRUE(plain && kest);
    DialogRecord g{};
    g.id = 8;
    g.texts[0] = 300;
    g.texts[1] = 301;
    Load({ScriptSpec{}}, {}, {g});
    struct Case {
        int speaker;
        float time;
        int variant;
        int wait;
    } cases[] = {
        {plain->id, 0.0f, 0, 200},  // 35 / 10 + 1 = 4 seconds
        {kest->id, 0.0f, 1, 50},    // speaker 1 is definition 233
        {plain->id, 1.5f, 0, 75},   // the action's own time wins
    };
    for (const Case& c : cases) {
        // Exactly one dialogue line is expected for each case, so the lines of the case before
        // must go.
        traced.clear();
        ScriptAction say = scriptbin_Action(11, 4, c.speaker, 8, 0, 0, 0, c.time);
        scriptbin_ExecuteAction(&say);
        EXPECT_EQ(scriptbin_GetData()->cinematicWait, c.wait);
        ASSERT_EQ(TracedWith("dialogue"), 1);
        EXPECT_NE(traced.back().find("variant=" + std::to_string(c.variant)), std::string::npos) << traced.back();
    }
}

TEST_F(ScriptBinTest, StartsWithCinematic) {
    Load({ScriptSpec{{}, {scriptbin_Action(11, 1, 3)}}}, {CinematicSpec{3, 0, {scriptbin_Action(2, 4, 1, 1)}}});
    EXPECT_EQ(scriptbin_StartsWithCinematic(), 1);
    // The script names cinematic 4 but the list holds only 3, so there is nothing to start with.
    Load({ScriptSpec{{}, {scriptbin_Action(11, 1, 4)}}}, {CinematicSpec{3, 0, {scriptbin_Action(2, 4, 1, 1)}}});
    EXPECT_EQ(scriptbin_StartsWithCinematic(), 0);
    // A script with a condition may run later or not at all, so it does not count as an opening,
    // although its cinematic exists.
    Load({ScriptSpec{{scriptbin_Condition(5, 1, 0)}, {scriptbin_Action(11, 1, 3)}}},
         {CinematicSpec{3, 0, {scriptbin_Action(2, 4, 1, 1)}}});
    EXPECT_EQ(scriptbin_StartsWithCinematic(), 0);
}

}  // namespace

namespace {
using namespace objtest;

TEST_F(ScriptBinTest, CampaignLevelsInAStandAloneMap) {
    // Outside the story there are no kept troops to take a level from. The last parameter of
    // action 3.22 then decides whether the tagged unit is removed or left standing.
    missionsetup_Edit()->missiontype = MISSION_TYPE_STANDALONE;
    struct Case {
        int removeSwitch;
        bool removed;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        dcbs_RemoveAllDCBs();
        DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
        ASSERT_NE(u, nullptr);
        // Put in the last of the four tag slots, which must be searched like the others.
        u->extra->scriptTags[3] = 12;
        int id = u->id;
        Load({ScriptSpec{}});
        ScriptAction set = scriptbin_Action(3, 22, 12, 2, c.removeSwitch);
        scriptbin_ExecuteAction(&set);
        DCB* after = dcbs_GetDCBByID(id);
        EXPECT_EQ(after == nullptr || after->kind == 0, c.removed) << c.removeSwitch;
    }
}

TEST_F(ScriptBinTest, KeptTroopLevelsOfAStoryMission) {
    MissionSetup* s = missionsetup_Edit();
    s->missiontype = MISSION_TYPE_STORY;
    // Not sorted and with the Knight in the middle, so the result shows both the sorting and the
    // filter. Left are 9, 7 and 3, from the highest down.
    const int levels[4] = {3, 9, 5, 7};
    const int defs[4] = {kTroop, kTroop, kKnight, kTroop};  // the Knight is no troop
    s->keptUnitCount = 4;
    for (int i = 0; i < 4; i++) {
        s->keptUnits[i] = KeptUnit{};
        s->keptUnits[i].defID = (uint16_t)defs[i];
        s->keptUnits[i].level = (uint16_t)levels[i];
    }
    // The filter goes by unit type, so the test relies on this definition being a troop.
    ASSERT_EQ(Def(kTroop)->unit_type, UNITTYPE_TROOP);
    // Ranks count from 1. Rank 0 and ranks past the last troop give 0, which cannot be mistaken
    // for one of the levels used here.
    EXPECT_EQ(scriptbin_GetKeptTroopLevel(1), 9);
    EXPECT_EQ(scriptbin_GetKeptTroopLevel(2), 7);
    EXPECT_EQ(scriptbin_GetKeptTroopLevel(3), 3);
    EXPECT_EQ(scriptbin_GetKeptTroopLevel(4), 0);  // three troops only
    EXPECT_EQ(scriptbin_GetKeptTroopLevel(0), 0);
    // The kept units are still listed, so the 0 comes from the mission type alone.
    s->missiontype = MISSION_TYPE_STANDALONE;
    EXPECT_EQ(scriptbin_GetKeptTroopLevel(1), 0);
    // The mission setup outlives the test, so its list is emptied again.
    s->keptUnitCount = 0;
}

TEST_F(ScriptBinTest, CinematicEquipmentAndMarksEndWithTheCinematic) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    ASSERT_NE(u, nullptr);
    u->extra->scriptTags[0] = 3;
    // What the unit carries before the cinematic, which may be nothing; the last check depends on
    // it.
    const MegaEquipment* usual = u->extra->equipmentSets[0];
    Load({ScriptSpec{}}, {CinematicSpec{2,
                                        0,
                                        {scriptbin_Action(11, 17, u->id, 1), scriptbin_Action(11, 19, 3),
                                         scriptbin_Action(11, 5, 0, 0, 0, 0, SCRIPT_ACTION_WAIT, 1.0f),
                                         scriptbin_Action(2, 4, 1, 1)}}});
    scriptbin_StartCinematic(2);
    // The start runs the first action only. The mark of form 11.19 needs the next frame, and there
    // the cinematic stops at the one-second wait, with both changes in force.
    Frames(1);
    EXPECT_TRUE(u->flags & DCBF_CINEMATIC_EQUIP);
    EXPECT_TRUE(u->flags & 0x80000000u);
    EXPECT_EQ(u->extra->equipmentSets[0], equipment_GetMegaEquipmentByID(1));
    // 60 frames reach past the wait of 50, so the last action runs and the cinematic ends. Both
    // flags must go with it.
    Frames(60);
    EXPECT_FALSE(scriptbin_IsCinematicRunning());
    EXPECT_FALSE(u->flags & (DCBF_CINEMATIC_EQUIP | 0x80000000u));
    // The old equipment comes back if the unit had any. With none to return to, it keeps what the
    // cinematic gave it.
    EXPECT_EQ(u->extra->equipmentSets[0], usual ? usual : equipment_GetMegaEquipmentByID(1));
}

}  // namespace

namespace {
using namespace objtest;

TEST_F(ScriptBinTest, KeptUnitsComeInNearTheStart) {
    MissionSetup* s = missionsetup_Edit();
    s->missiontype = MISSION_TYPE_STORY;
    s->keptUnitCount = 3;
    const int defs[3] = {kTroop, kKnight, kHeadquarters};  // a building is never brought in
    for (int i = 0; i < 3; i++) {
        s->keptUnits[i] = KeptUnit{};
        s->keptUnits[i].defID = (uint16_t)defs[i];
        s->keptUnits[i].level = 4;
        snprintf(s->keptUnits[i].name, sizeof s->keptUnits[i].name, "Kept %d", i);
    }
    s->keptUnits[0].items[0] = KeptUnitItem{60, 1, 0, 0};
    s->keptUnits[0].items[1] = KeptUnitItem{60000, 1, 0, 0};  // no such item: reported, left out
    // Only team 2 stays playable, so the units can be told to arrive for that team and not simply
    // for the first one.
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_GetTeam(t)->attributes &= ~TEAM_ATTR_PLAYABLE;
    teammgr_GetTeam(2)->attributes |= TEAM_ATTR_PLAYABLE;
    // The arrival point. The units are placed around it, and the loop below allows 6 cells each
    // way.
    DCB* start = Make(OBJDEF_ID_PLAYER_START, 30.5f, 30.5f, 2);
    ASSERT_NE(start, nullptr);
    Load({ScriptSpec{}});
    ScriptAction bring = scriptbin_Action(14, 1);
    scriptbin_ExecuteAction(&bring);
    int found = 0;
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    // Walks all object slots rather than looking for the expected units, so a third arrival, such
    // as the building, would show in the count.
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        DCB& r = units[i];
        if (r.kind == 0) continue;
        found++;
        EXPECT_EQ(r.extra->team, 2);
        EXPECT_LE(abs((r.x >> 16) - 30), 6);
        EXPECT_LE(abs((r.y >> 16) - 30), 6);
        if (r.def->id == kTroop) {
            // The known item lands in slot 0. The unknown one leaves slot 1 empty and does not
            // stop the unit from arriving.
            ASSERT_NE(r.extra->items[0], nullptr);
            EXPECT_EQ(r.extra->items[0]->id, 60);
            EXPECT_EQ(r.extra->items[1], nullptr);
        }
    }
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(Saw("Unable to create equipment instance"));
    // Team attributes and mission setup are shared between tests, so they are put back by hand.
    teammgr_GetTeam(2)->attributes &= ~TEAM_ATTR_PLAYABLE;
    s->keptUnitCount = 0;
    s->missiontype = MISSION_TYPE_STANDALONE;
}

}  // namespace

namespace {
using namespace objtest;

// Read by the hook at each call, so one installed table serves both rounds of the loop.
int sessionActive;
int SessionActive(void) { return sessionActive; }
// Says yes to everything, so a condition that comes out false can only have been turned down
// because of the network.
int InterfaceSays(int, int) { return 1; }

// This machine's selection and cursor are not its peers': in a networked
// game the interface conditions are false whatever the interface says.
TEST_F(ScriptBinTest, InterfaceConditionsAreFalseInANetworkedGame) {
    Load({ScriptSpec{}});
    PlayImports t = *playimports_Get();
    t.scriptInterfaceState = InterfaceSays;
    playimports_Set(&t);
    MainGameOps ops = *gameloop_GetOps();
    ops.p2pIsSessionActive = SessionActive;
    gameloop_SetOps(&ops);
    ScriptCondition cursor = scriptbin_Condition(7, 3), panel = scriptbin_Condition(7, 4);
    for (int networked : {0, 1}) {
        sessionActive = networked;
        // The expected value is 1 in the single game and 0 in the networked one.
        EXPECT_EQ(scriptbin_EvaluateCondition(&cursor), !networked) << networked;
        EXPECT_EQ(scriptbin_EvaluateCondition(&panel), !networked) << networked;
    }
    sessionActive = 0;
    ops.p2pIsSessionActive = nullptr;
    gameloop_SetOps(&ops);
}

// A voiced dialogue line waits for its voice's length as the program's
// filler reports it, rounded up to whole seconds; a missing file waits 0.
// (The filler itself, the sound folder's decoded length, is checked with the
// whole game.)
TEST_F(ScriptBinTest, AVoicedLineWaitsForTheLengthOfItsFile) {
    // One copy is changed and installed, the other is put back at the end.
    PlayImports kept = *playimports_Get(), t = kept;
    // The length depends on the path here, unlike VoiceLength, so each case gets its own whatever
    // the number of calls. 2.6 seconds round up to 3, which is 150 frames.
    t.soundLength = [](const char* path) { return strstr(path, "missing") ? 0.0 : 2.6; };
    playimports_Set(&t);
    DCB* speaker = Make(kTroop);
    ASSERT_NE(speaker, nullptr);
    DialogRecord g{};
    g.id = 3;
    // Variant 0, the one used for a speaker that is not in the table. The number is an id in the
    // sound list, not a path.
    g.sounds[0] = 4;
    Load({ScriptSpec{}}, {}, {g});
    struct Case {
        const char* path;
        int wait;
    } cases[] = {{"voices\\line.wav", 150}, {"voices\\missing.wav", 0}};
    for (const Case& c : cases) {
        Sounds({{4, c.path}});
        // A value neither case expects, so the 0 of the second case must really be written and
        // cannot be left over.
        scriptbin_GetDataForTest()->cinematicWait = 7;
        ScriptAction say = scriptbin_Action(11, 4, speaker->id, 3);
        scriptbin_ExecuteAction(&say);
        EXPECT_EQ(scriptbin_GetData()->cinematicWait, c.wait) << c.path;
    }
    playimports_Set(&kept);
}

// 3.18 and 4.19 give markers a particle effect and start it anew, looping;
// 0 leaves a marker without one, and a unit is no marker.
TEST_F(ScriptBinTest, MarkerEffectsStartAnew) {
    DCB* tagged = Make(410, 12.5f, 12.5f, 0);
    DCB* other = Make(410, 16.5f, 12.5f, 0);
    DCB* unit = Make(kTroop, 20.5f, 12.5f, 1);
    ASSERT_TRUE(tagged && other && unit);
    // The tag sits in the third slot for the marker, while the unit carries the same tag in its
    // first. Only the kind of object keeps the unit out of the group.
    tagged->extra->scriptTags[2] = 4;
    other->extra->scriptTags[0] = 5;
    unit->extra->scriptTags[0] = 4;
    // Compared later to show that objects outside the action are not touched at all; no starting
    // value is assumed.
    const int32_t otherBefore = other->extra->markerValues[0], unitBefore = unit->extra->markerValues[0];
    Load({ScriptSpec{}});
    ScriptAction group = scriptbin_Action(3, 18, 4, 77);
    scriptbin_ExecuteAction(&group);
    EXPECT_EQ(tagged->extra->markerValues[0], 77);
    EXPECT_EQ(dcbs_GetVisual(tagged)->emitterScript[0], 77);
    // An effect that loops is given 65536 seconds to run.
    EXPECT_FLOAT_EQ(dcbs_GetVisual(tagged)->emitterSeconds[0], 65536.0f);
    EXPECT_EQ(other->extra->markerValues[0], otherBefore);
    EXPECT_EQ(dcbs_GetVisual(other)->emitterScript[0], 0);
    EXPECT_EQ(unit->extra->markerValues[0], unitBefore);
    EXPECT_EQ(dcbs_GetVisual(unit)->emitterScript[0], 0);
    // The cases build on the group action above: the tagged marker still runs effect 77, so effect
    // 0 has to clear its value and stop it. The unit must keep its old value.
    struct Case {
        DCB* object;
        int32_t effect;
        int32_t value, running;
    } cases[] = {{other, 78, 78, 78}, {tagged, 0, 0, 0}, {unit, 79, unitBefore, 0}};
    for (const Case& c : cases) {
        ScriptAction one = scriptbin_Action(4, 19, c.object->id, c.effect);
        scriptbin_ExecuteAction(&one);
        EXPECT_EQ(c.object->extra->markerValues[0], c.value) << c.effect;
        EXPECT_EQ(dcbs_GetVisual(c.object)->emitterScript[0], c.running) << c.effect;
    }
}

std::vector<std::string> spellSounds;
// Writes one heard sound as object id, name and caster, with 0 for a null object, so a single
// string compare covers all three.
void HeardSpell(const DCB* object, const char* name, int caster) {
    spellSounds.push_back(std::to_string(object ? object->id : 0) + " " + name + " " + std::to_string(caster));
}

// 11.23 shows and plays a cast without its effect: the healing spell heals
// nothing. Its visual item rides on a local effect over the caster; the
// simulation's effects stay as they were.
TEST_F(ScriptBinTest, CasterLooksWithoutTheSpellsEffect) {
    constexpr int kGlowItem = 7;  // a visual item of the demo tables
    Spell* heal = spells_GetSpellByID(201);
    ASSERT_NE(heal, nullptr);
    // The entry belongs to the shared spell table. This copy restores it at the end and also
    // supplies the cast time for a check below.
    const Spell kept = *heal;
    heal->casterParticleID = 40;
    heal->casterVisual = kGlowItem;
    str_SafeCopy(heal->casterSound, "HealCast", sizeof heal->casterSound);
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* target = Make(kTroop, 12.5f, 10.5f, 1);
    ASSERT_TRUE(caster && target);
    // Far below full health, so that any healing would show.
    dcbs_SetHP(target, 10);
    const SimImports keptSim = *simimports_Get();
    SimImports sim = keptSim;
    sim.playSpellSound = HeardSpell;
    simimports_Set(&sim);
    spellSounds.clear();
    Load({ScriptSpec{}});
    ScriptAction unknown = scriptbin_Action(11, 23, caster->id, 9999, target->id),
                 look = scriptbin_Action(11, 23, caster->id, 201, target->id);
    int localBefore = dcbs_CountLocalDCBs();
    // Counts the effects of the simulation only. Local ones are counted by dcbs_CountLocalDCBs,
    // and the two numbers together show on which side the new object was made.
    auto simulatedEffects = [] {
        int n = 0;
        dcbs_ForEach(OBJDEF_TYPE_EFFECT, [&](DCB*) { n++; });
        return n;
    };
    int simulatedBefore = simulatedEffects();
    // A spell id that is not found must do nothing at all: no particles, no sound and no new
    // object.
    scriptbin_ExecuteAction(&unknown);
    EXPECT_EQ(dcbs_GetVisual(caster)->emitterScript[0], 0);
    EXPECT_TRUE(spellSounds.empty());
    EXPECT_EQ(dcbs_CountLocalDCBs(), localBefore);
    scriptbin_ExecuteAction(&look);
    EXPECT_EQ(dcbs_CountLocalDCBs(), localBefore + 1) << "the visual item";
    EXPECT_EQ(simulatedEffects(), simulatedBefore);
    EXPECT_EQ(dcbs_GetVisual(caster)->emitterScript[0], 40);
    // The particles run for the cast time of the spell, since no animation gives a length.
    EXPECT_FLOAT_EQ(dcbs_GetVisual(caster)->emitterSeconds[0], kept.castTime);  // no cast animation here
    ASSERT_EQ(spellSounds.size(), 1u);
    EXPECT_EQ(spellSounds[0], std::to_string(caster->id) + " HealCast 1");
    EXPECT_EQ(target->extra->hitPoints, 10);
    *heal = kept;
    simimports_Set(&keptSim);
}

// The simulation tells the scripts of every spell it applies; spells 87 and
// 166 to 168 make their target the trigger object (condition 3.6).
TEST_F(ScriptBinTest, SpellsTheSimulationAppliesNameTheTriggerObject) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* first = Make(kTroop, 12.5f, 10.5f, 1);
    DCB* second = Make(kTroop, 14.5f, 10.5f, 1);
    ASSERT_TRUE(caster && first && second);
    Load({ScriptSpec{}});
    ScriptCondition isFirst = scriptbin_Condition(3, 6, first->id);
    EXPECT_EQ(scriptbin_EvaluateCondition(&isFirst), 0);
    // A spell of no kind: only the notice, no effect.
    static Spell spell;
    // A copy, so the id and type can be changed without touching the table's own entry.
    spell = *spells_GetSpellByID(204);
    spell.typeID = SPELLTYPE_UNASSIGNED;
    struct Case {
        int spellID;
        DCB* target;
        // The cases run in order and the trigger object lasts from one to the next. Spell 204
        // leaves it at 0, 87 sets the first unit, 169 just past the range leaves that in place,
        // and 166 moves it to the second.
        int32_t trigger;
    } cases[] = {{204, first, 0},           {87, first, first->id},  {169, second, first->id},
                 {166, second, second->id}, {167, first, first->id}, {168, second, second->id}};
    for (const Case& c : cases) {
        spell.id = c.spellID;
        DCB* t = c.target;
        spell_DoSpellEffect(caster, &spell, &t);
        EXPECT_EQ(scriptbin_GetData()->triggerObject, c.trigger) << c.spellID;
    }
    ScriptCondition isSecond = scriptbin_Condition(3, 6, second->id);
    EXPECT_EQ(scriptbin_EvaluateCondition(&isSecond), 1);
    // There is one trigger object at a time; the last spell of the list has replaced the first
    // unit.
    EXPECT_EQ(scriptbin_EvaluateCondition(&isFirst), 0);
}

// The pad pass takes exactly what a scan of every unit for every pad, in pad
// and slot order, would take: filters by team, by tag, by both or none, pads
// that overlap, an empty pad and filters no unit can meet.
TEST_F(ScriptBinTest, ThePadPassTakesWhatAFullScanWould) {
    // A fixed start value gives the same units and pads on every run. The helper returns numbers
    // from 0 to n - 1 and drops the lowest 8 bits.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return (int)((seed >> 8) % (uint32_t)n);
    };
    std::vector<DCB*> units;
    for (int i = 0; i < 300; i++) {
        DCB* u = Make(kTroop, 2.5f + (float)next(60), 2.5f + (float)next(60), 1 + next(3));
        if (!u) continue;
        // Two slots out of three stay empty on average and the rest get a tag from 1 to 6, so the
        // units share tags and the tag filters find several of them.
        for (int k = 0; k < 4; k++) u->extra->scriptTags[k] = (uint8_t)(next(3) ? 0 : 1 + next(6));
        units.push_back(u);
    }
    ASSERT_GT(units.size(), 200u);
    Load({ScriptSpec{}});
    std::vector<PadRecord> pads;
    for (int pad = 1; pad < 40; pad++) {
        int x = next(60), y = next(60), w = next(20), h = next(20);
        // The remainders mix the filters: pad 5 has a team only, pad 4 a tag only, pad 13 both and
        // pad 3 neither. A 0 means no filter.
        int team = pad % 4 == 1 ? 1 + next(3) : 0, tag = pad % 3 == 1 ? 1 + next(6) : 0;
        pads.push_back(PadRecord{PAD_EXIT, team, tag, 0, x << 16, (x + w) << 16, y << 16, (y + h) << 16});
    }
    // Its smallest x is 40 and its largest 10, so nothing fits.
    pads.push_back(PadRecord{PAD_EXIT, 0, 0, 0, 40 << 16, 10 << 16, 0, 60 << 16});  // empty
    pads.push_back(PadRecord{PAD_EXIT, 77, 0, 0, 0, 70 << 16, 0, 70 << 16});        // no such team
    pads.push_back(PadRecord{PAD_EXIT, 0, 300, 0, 0, 70 << 16, 0, 70 << 16});       // no such tag
    pads.push_back(PadRecord{PAD_EXIT, 0, 0, 0, 0, 30 << 16, 0, 70 << 16});         // the west
    ScriptData* d = scriptbin_GetDataForTest();
    ASSERT_LT(pads.size(), (size_t)SCRIPT_PADS);
    // Entry i goes to pad i + 1, since pad 0 is not used. The expected lines below count the same
    // way.
    for (size_t i = 0; i < pads.size(); i++) d->pads[i + 1] = pads[i];
    // The scan, on the world as it stands: a unit leaves by the first pad that takes it.
    std::vector<std::string> expected;
    // A unit that has left must not be offered to later pads, although pads overlap. Without this
    // mark it would be expected twice.
    std::vector<bool> gone(units.size(), false);
    for (size_t i = 0; i < pads.size(); i++) {
        const PadRecord& p = pads[i];
        for (size_t u = 0; u < units.size(); u++) {
            const DCB& r = *units[u];
            if (gone[u] || (p.team != 0 && p.team != r.extra->team)) continue;
            const uint8_t* tags = r.extra->scriptTags;
            if (p.tag != 0 && tags[0] != p.tag && tags[1] != p.tag && tags[2] != p.tag && tags[3] != p.tag) continue;
            // Both edges belong to the pad.
            if (r.x < p.xMin || r.x > p.xMax || r.y < p.yMin || r.y > p.yMax) continue;
            gone[u] = true;
            expected.push_back("pad 0 " + std::to_string(i + 1) + " exit " + std::to_string(r.id));
        }
    }
    // Checks that the random world is a useful one: many units leave, but not all, so taking too
    // few or too many would show.
    ASSERT_GT(expected.size(), 100u);
    ASSERT_LT(expected.size(), units.size());  // some units stay
    traced.clear();
    gameframe_Set(0);
    scriptbin_UpdatePads();
    std::vector<std::string> seen;
    for (const std::string& l : traced)
        if (l.rfind("pad ", 0) == 0) seen.push_back(l);
    // Compares order as well as content: first by pad, then by the order in which the units were
    // made.
    EXPECT_EQ(seen, expected);
}

// The tag counts after each recount are those of a fresh count of the live
// units and buildings, however their tags and lives changed between
// recounts: tags changed, repeated, out of range, objects dying, removed,
// revived, and a freed slot taken by a new object.
TEST_F(ScriptBinTest, TagCountsFollowEveryChangeBetweenRecounts) {
    uint32_t seed = 777;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return (int)((seed >> 8) % (uint32_t)n);
    };
    auto randomTags = [&](DCB* r) {
        // A quarter of the tags are 0. Of the rest, one in five is from 128 to 255, which no tally
        // holds, and the others are from 0 to 7, few enough that one object often carries a tag
        // twice.
        for (uint8_t& t : r->extra->scriptTags)
            t = (uint8_t)(next(4) == 0 ? 0 : next(5) == 0 ? 128 + next(128) : next(8));
    };
    std::vector<DCB*> objects;
    for (int i = 0; i < 60; i++) {
        // Every fourth object is a building, and both kinds count. They stand on a grid of ten
        // columns, 3 cells apart.
        DCB* r = Make(i % 4 ? kTroop : kBuilding, 2.5f + (float)(i % 10) * 3, 2.5f + (float)(i / 10) * 3, 1 + i % 2);
        ASSERT_NE(r, nullptr);
        randomTags(r);
        objects.push_back(r);
    }
    Load({ScriptSpec{}});
    auto expectFreshCounts = [&](const char* when) {
        // Counts from the slots alone, with nothing remembered from the round before. Free slots
        // and dying objects are left out, and an object that carries a tag twice counts twice.
        int32_t fresh[SCRIPT_TAGS] = {};
        DCB* slots = dcbs_GetData()->slots;
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
            const DCB& r = slots[i];
            if (r.kind == 0 || (r.flags & DCBF_DYING) || !r.extra) continue;
            for (uint8_t t : r.extra->scriptTags)
                if (t < SCRIPT_TAGS) fresh[t]++;
        }
        for (int t = 0; t < SCRIPT_TAGS; t++)
            EXPECT_EQ(scriptbin_GetData()->tallies[t].count, fresh[t]) << when << ", tag " << t;
    };
    expectFreshCounts("at the start");
    for (int round = 0; round < 6; round++) {
        for (int k = 0; k < 10; k++) {
            DCB* r = objects[(size_t)next((int)objects.size())];
            // An entry can point at a slot freed in this round or an earlier one; its contents
            // must not be changed any more.
            if (r->kind == 0) continue;
            switch (next(5)) {
            case 0: randomTags(r); break;
            case 1: r->flags |= DCBF_DYING; break;
            // Lifts the dying flag again, so an object that dropped out of the counts has to
            // return with the tags it has now.
            case 2: r->flags &= ~(uint32_t)DCBF_DYING; break;
            case 3: dcbs_RemoveDCB(r); break;
            default: r->extra->scriptTags[next(4)] = (uint8_t)next(8); break;
            }
        }
        // New objects take the freed slots.
        for (DCB*& r : objects)
            if (r->kind == 0 && next(2) == 0) {
                // The new object may land in the very slot just freed, with other tags. A recount
                // that trusted the slot to be unchanged would keep the old ones.
                DCB* fresh = Make(kTroop, 40.5f, 40.5f, 2);
                ASSERT_NE(fresh, nullptr);
                randomTags(fresh);
                r = fresh;
            }
        // The changes above write to the objects directly, so the tallies may be behind until this
        // call.
        scriptbin_RecountTags();
        expectFreshCounts(("round " + std::to_string(round)).c_str());
    }
    // Most slots changed at once: new units fill them, then all go.
    std::vector<DCB*> crowd;
    for (int i = 0; i < 420; i++) {
        DCB* r = Make(kTroop, 2.5f + (float)(i % 40), 30.5f + (float)(i / 40), 1);
        // Stops when no slot is left; the check below then makes sure that the crowd is large
        // enough.
        if (!r) break;
        randomTags(r);
        crowd.push_back(r);
    }
    // The crowd must fill more than half of the slots, so that the recount meets many changes at
    // once and not just a few.
    ASSERT_GT(crowd.size() * 2, (size_t)DCBS_UNITS_AND_BUILDINGS);
    scriptbin_RecountTags();
    expectFreshCounts("a crowd came");
    for (DCB* r : crowd) dcbs_RemoveDCB(r);
    scriptbin_RecountTags();
    expectFreshCounts("the crowd went");
    // A new mission counts afresh.
    scriptbin_StartMission();
    expectFreshCounts("a new mission");
}

// The counting conditions answer as a full count would: at the count and
// not one below it, and a count of 0 or less holds with nothing there.
TEST_F(ScriptBinTest, CountingConditionsHoldFromTheirCount) {
    // Three of team 1 and one of team 2 stand inside the pad, and a fourth of team 1 outside. The
    // conditions for the whole map and those for the pad must therefore give different answers.
    for (int i = 0; i < 3; i++) ASSERT_NE(Make(kTroop, 5.5f + (float)i, 5.5f, 1), nullptr);
    ASSERT_NE(Make(kTroop, 8.5f, 5.5f, 2), nullptr);
    ASSERT_NE(Make(kTroop, 30.5f, 30.5f, 1), nullptr);  // outside the pad
    Load({ScriptSpec{}});
    // Covers 0 to 20 in both directions. Set after Load, which works the pads out from markers.
    scriptbin_GetDataForTest()->pads[5] = PadRecord{0, 0, 0, 0, 0, 20 << 16, 0, 20 << 16};
    struct Case {
        const char* name;
        ScriptCondition c;
        int expected;
    };
    // Fills the fourth parameter, p[3], which holds the count in form 4.4. The condition is passed
    // by value, so the caller's stays as it is.
    auto with4 = [](ScriptCondition c, int p4) {
        c.p[3] = p4;
        return c;
    };
    // The parameters are team, count and definition for 1.6, pad, team and count for 4.1, and pad,
    // definition, team and count for 4.4. Each count is tried where it just holds and one above,
    // for example 4 and 5 for team 1 on the whole map.
    const Case cases[] = {
        {"1.6 four of team 1", scriptbin_Condition(1, 6, 1, 4, kTroop), 1},
        {"1.6 five of team 1", scriptbin_Condition(1, 6, 1, 5, kTroop), 0},
        {"1.6 none of team 3, count 0", scriptbin_Condition(1, 6, 3, 0, kTroop), 1},
        {"1.6 none of team 3, count -2", scriptbin_Condition(1, 6, 3, -2, kTroop), 1},
        {"1.6 one of team 3", scriptbin_Condition(1, 6, 3, 1, kTroop), 0},
        {"4.1 three of team 1 in the pad", scriptbin_Condition(4, 1, 5, 1, 3), 1},
        {"4.1 four of team 1 in the pad", scriptbin_Condition(4, 1, 5, 1, 4), 0},
        {"4.1 one of team 2 in the pad", scriptbin_Condition(4, 1, 5, 2, 1), 1},
        {"4.1 two of team 2 in the pad", scriptbin_Condition(4, 1, 5, 2, 2), 0},
        {"4.4 three troops of team 1", with4(scriptbin_Condition(4, 4, 5, kTroop, 1), 3), 1},
        {"4.4 four troops of team 1", with4(scriptbin_Condition(4, 4, 5, kTroop, 1), 4), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(scriptbin_EvaluateCondition(&c.c), c.expected) << c.name;
}

// A unit a teleport pad moves is taken by a later pad where it arrives, in
// the same pass.
TEST_F(ScriptBinTest, ATeleportedUnitMeetsTheLaterPadsWhereItArrives) {
    DCB* traveller = Make(kTroop, 5.5f, 5.5f, 1);
    DCB* beacon = Make(410, 50.5f, 50.5f, 0);
    ASSERT_TRUE(traveller && beacon);
    Load({ScriptSpec{}});
    ScriptData* d = scriptbin_GetDataForTest();
    // The fourth field names the object to arrive at. The box holds the traveller at 5.5, and the
    // beacon at 50.5 lies inside the exit pad below.
    d->pads[1] = PadRecord{PAD_TELEPORT, 0, 0, beacon->id, 4 << 16, 7 << 16, 4 << 16, 7 << 16};
    d->pads[2] = PadRecord{PAD_EXIT, 0, 0, 0, 45 << 16, 56 << 16, 45 << 16, 56 << 16};
    const int id = traveller->id;
    traced.clear();
    gameframe_Set(0);
    // One pass must give both lines. Pad 2 has to judge the unit by its new position; by the old
    // one it would not be taken.
    scriptbin_UpdatePads();
    EXPECT_EQ(TracedWith("pad 0 1 teleport " + std::to_string(id)), 1);
    EXPECT_EQ(TracedWith("pad 0 2 exit " + std::to_string(id)), 1);
}

// Each call in order, 1 for stepping back and 0 for coming back, so a call made twice would show
// as well.
std::vector<int> ducked;
void Duck(int on) { ducked.push_back(on); }

// The other sounds step back when a cinematic starts (after its first
// action) and come back when it ends, skipped or not.
TEST_F(ScriptBinTest, OtherSoundsStepBackWhileACinematicRuns) {
    PlayImports t = *playimports_Get();
    t.duckSounds = Duck;
    playimports_Set(&t);
    // Two actions, so the cinematic is still open after the first one and its start can be seen
    // apart from its end.
    const std::vector<ScriptAction> actions = {scriptbin_Action(2, 4, 1, 1), scriptbin_Action(2, 4, 1, 1)};
    Load({ScriptSpec{}}, {CinematicSpec{1, 0, actions}, CinematicSpec{2, 0, actions}});
    ducked.clear();
    scriptbin_StartCinematic(1);
    EXPECT_EQ(ducked, std::vector<int>({1}));
    Frames(1);  // the second action, then the end
    EXPECT_FALSE(scriptbin_IsCinematicRunning());
    EXPECT_EQ(ducked, std::vector<int>({1, 0}));
    ducked.clear();
    // The second cinematic is skipped before a frame runs, so the closing 0 has to come from the
    // skip itself.
    scriptbin_StartCinematic(2);
    scriptbin_SkipCinematic();
    EXPECT_EQ(ducked, std::vector<int>({1, 0}));
}

}  // namespace
