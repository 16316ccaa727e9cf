// The mission scripts' calls as the interface takes them, each sent through
// the play layer's import table as the script runtime sends it: cinematic
// mode and subtitles, messages and announcements, voices and sounds, the
// script cameras and shakes, HUD elements and the buttons a tutorial
// reveals, the cursor modes a cinematic would refuse, groups and the
// selection, pings; and the interface conditions asked back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/scriptbin.h"
#include "game/sim/dcbs.h"
#include "game/sim/ground_fixture.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3script.h"
#include "game/ui/c3show.h"
#include "game/ui/c3windows.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "shared/data/buildtree.h"
#include "shared/data/builtinids.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

using namespace objtest;

namespace {

// Sends script interface calls through the play layer's import table and checks what the
// interface, console, automap, sound queue and group manager hold afterwards. Send packs one
// operation with its values, time and text into a call record, while Asks puts a condition and
// returns its answer. The modules under test keep process-wide state, so SetUp builds ground,
// windows and interface in that order, and TearDown empties and closes them again. Tests work with
// differences in counts or clear a queue first, so that what they read belongs to the call just
// sent.
class C3ScriptTest : public GroundTest {
protected:
    C3ScriptTest() : GroundTest(64) {}
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        // Zeroed before the interface is started, so that layouts held in the process-wide current
        // profile have no say in where the HUD windows stand.
        for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h = {};
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // WM_SIZE carries the width in the low word and the height in the high word, so this makes
        // the root 1024 x 768. The button pad test counts on the 768.
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((768 << 16) | 1024));
        ASSERT_TRUE(c3_Init());
        ASSERT_TRUE(c3_HUDWindowsExist());
        c3_SetLocalPlayer(0, 1, 1);
        // Mode 1 is the mode the cinematic test expects back once the cinematic has ended.
        c3_SetHUDMode(1);
        rwin_ShowWindow(c3_GetRootWindow(), RWIN_SHOW);
        player_InitMission();
        groupmgr_BeginMission(0);
        console_Init();
        // Comes last, so that a request queued while the interface was starting is not counted as
        // a script's.
        sound_ClearRequests();
    }
    // Google Test runs this even after a fatal failure in SetUp. The order is roughly the reverse
    // of SetUp: modes, selection and mission state go while the interface is still up, the
    // interface goes before the window system, and that before materials and textures.
    void TearDown() override {
        console_Shutdown();
        c3_EndCursorMode();
        groupmgr_ClearSelection();
        player_InitMission();
        c3_EndMission();
        c3_Shutdown();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        mission_FreeStringTables();
        GroundTest::TearDown();
    }
    // Values beyond the fifth are dropped and those not given stay 0, because the record starts
    // zeroed. A test can therefore leave out the trailing values it does not care about.
    static void Send(int32_t op, std::vector<int32_t> v = {}, const char* text = nullptr, float time = 0.0f) {
        ScriptUiCall call{};
        call.op = op;
        for (size_t i = 0; i < v.size() && i < 5; i++) call.v[i] = v[i];
        call.time = time;
        // strncpy writes no terminator when the text fills the space. Copying one byte less than
        // the buffer leaves the zeroed last byte to end the string.
        if (text) strncpy(call.text, text, sizeof call.text - 1);
        playimports_Get()->scriptUi(&call);
    }
    // The form picks the condition and p1 is its operand. In these tests 1 asks whether an object
    // is selected, 2 whether it is in a group, 3 for targeting, 4 for the build tree and 5 for the
    // building being placed.
    static int Asks(int form, int p1) { return playimports_Get()->scriptInterfaceState(form, p1); }
    // The placement's id is set to the camera constant before creation, yet the tests take a
    // camera's id from the returned object and assume no value for it.
    DCB* MakeCamera(float x, float y) {
        DCBPlacement p = Place(x, y, 0);
        p.id = DCBS_ID_CAMERA;
        return dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    }
    // Writes the first tag slot and narrows the number to a byte, so a tag has to lie between 0
    // and 255.
    static void Tag(DCB* r, int tag) { r->extra->scriptTags[0] = (uint8_t)tag; }
    // Reads request 0. That is the call's own request because the callers clear the queue before
    // sending and check that it holds exactly one.
    static const SoundRequest* LastSound() { return sound_GetRequest(0); }
};

}  // namespace

// Messages by map text and by text, announcements, pings.
TEST_F(C3ScriptTest, MessagesAnnouncementsAndPingsReachTheInterface) {
    // The chunk opens with the string's ID, 20, low byte first; the text starts at byte 8. With 13
    // characters and the terminator it comes to 22 bytes.
    std::vector<uint8_t> chunk = {20, 0, 0, 0, 0, 0, 0, 0};
    for (char ch : std::string("Hold the gate")) chunk.push_back((uint8_t)ch);
    chunk.push_back(0);
    ASSERT_EQ(mission_AllocStringTable((int32_t)chunk.size()), 1);
    memcpy(mission_GetData()->stringChunk, chunk.data(), chunk.size());
    // Has to follow the copy, since the table is built from the bytes in the chunk. TearDown frees
    // it.
    mission_BuildStringTable();

    // The values are kind and team, then a string ID for the ID form. An unknown ID such as 99
    // still posts a line, with an error text in place of the message.
    struct Case {
        int32_t op;
        std::vector<int32_t> v;
        const char* text;
        int kind, team;
        const char* shown;
    } cases[] = {
        {SCRIPTUI_MESSAGE_ID, {6, 0, 20}, nullptr, 6, 0, "Hold the gate"},
        {SCRIPTUI_MESSAGE_ID, {7, 1, 99}, nullptr, 7, 1, "Error: Can't find string ID 99"},
        {SCRIPTUI_MESSAGE, {6, 1}, "Scout left the map (1 of 3)", 6, 1, "Scout left the map (1 of 3)"},
    };
    for (const Case& c : cases) {
        int before = console_GetPostedCount();
        Send(c.op, c.v, c.text);
        ASSERT_EQ(console_GetPostedCount(), before + 1) << c.shown;
        const ConsoleLine* line = console_GetLine(0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->kind, c.kind) << c.shown;
        EXPECT_EQ(line->team, c.team) << c.shown;
        EXPECT_STREQ(line->text, c.shown);
    }

    int shown = c3_GetShownAnnouncementCount();
    // Values are duration and type. The new entry is read at place 0, which assumes that no
    // announcement was showing before.
    Send(SCRIPTUI_ANNOUNCEMENT, {0, 1}, "Scout left the map");
    ASSERT_EQ(c3_GetShownAnnouncementCount(), shown + 1);
    EXPECT_STREQ(c3_GetShownAnnouncement(0)->text, "Scout left the map");
    EXPECT_EQ(c3_GetShownAnnouncement(0)->type, 1);
    EXPECT_EQ(c3_GetShownAnnouncement(0)->timer, 500) << "duration 0 is the default";

    int pings = automap_GetActivePingCount();
    Send(SCRIPTUI_PING, {12, 30});
    EXPECT_EQ(automap_GetActivePingCount(), pings + 1);
    bool found = false;
    // The slot a ping takes is not assumed: the whole table is searched for an active one at 12,
    // 30.
    for (int i = 0; i < 32; i++)
        if (const AutomapPing* p = automap_GetPing(i); p && p->active && p->x == 12 && p->y == 30) {
            EXPECT_EQ(p->colour, 0x7F00FF00u);
            found = true;
        }
    EXPECT_TRUE(found);
}

// A voice is played whole from its folder as speech, forced to MP3; a sound
// of the list is played from under "audio" on the ambient route.
TEST_F(C3ScriptTest, VoicesAndSoundsPlayFromTheirFolders) {
    // A voice's path goes through unchanged, while a sound gets "audio\\" put in front. For the
    // sound the request's category field holds a route constant.
    struct Case {
        int32_t op;
        const char* text;
        const char* path;
        int category;
    } cases[] = {
        {SCRIPTUI_VOICE, "audio\\voices\\gate_1.mp3", "audio\\voices\\gate_1.mp3", SOUND_CATEGORY_SPEECH},
        {SCRIPTUI_SOUND, "fx\\horn.wav", "audio\\fx\\horn.wav", SOUND_ROUTE_AMBIENT_LOOP},
    };
    for (const Case& c : cases) {
        sound_ClearRequests();
        Send(c.op, {}, c.text);
        ASSERT_EQ(sound_GetRequestCount(), 1) << c.text;
        const SoundRequest* r = LastSound();
        EXPECT_EQ(r->kind, SOUND_REQUEST_FILE);
        EXPECT_STREQ(r->path, c.path);
        EXPECT_EQ(r->category, c.category) << c.text;
    }
    // Cleared once for both calls, so a count of 0 shows that neither empty name queued a request.
    sound_ClearRequests();
    Send(SCRIPTUI_VOICE, {}, "");
    Send(SCRIPTUI_SOUND, {}, "");
    EXPECT_EQ(sound_GetRequestCount(), 0) << "nothing to play";
}

// The cinematic's mode, its subtitles (two ticks a frame) and its end.
TEST_F(C3ScriptTest, CinematicModeAndSubtitles) {
    Send(SCRIPTUI_SUBTITLE, {100}, "too early");
    EXPECT_STREQ(c3_GetSubtitle(0)->text, "") << "no subtitle outside a cinematic";
    Send(SCRIPTUI_BEGIN_CINEMATIC, {4});
    EXPECT_TRUE(c3_InCinematic());
    EXPECT_EQ(c3_GetHUDMode(), 2);
    // 200 frames at two ticks each give the timer of 400. No time passes before the end call, so
    // the empty text checked last comes from ending the cinematic and not from the subtitle
    // running out.
    Send(SCRIPTUI_SUBTITLE, {200, 7}, "The gate must not fall.");
    EXPECT_STREQ(c3_GetSubtitle(0)->text, "The gate must not fall.");
    EXPECT_EQ(c3_GetSubtitle(0)->timer, 400);
    Send(SCRIPTUI_END_CINEMATIC, {4});
    EXPECT_FALSE(c3_InCinematic());
    EXPECT_EQ(c3_GetHUDMode(), 1);
    EXPECT_STREQ(c3_GetSubtitle(0)->text, "");
}

// In the tutorial every subtitle is also kept in the quest log as a plain
// line; elsewhere the log is left alone.
TEST_F(C3ScriptTest, TheTutorialKeepsItsSubtitlesInTheQuestLog) {
    // Kept as a string of its own, because the loop replaces the mission file name that it is read
    // from.
    const std::string before = missionsetup_Get()->fileName;
    for (const char* file : {"Twin Fords.bms", "tutorial.bms"}) {
        missionsetup_SetMissionFile(file, "");
        // Emptied for each file, so that an entry kept in one round cannot be counted in the next.
        c3_ClearQuestLog();
        Send(SCRIPTUI_BEGIN_CINEMATIC, {4});
        Send(SCRIPTUI_SUBTITLE, {200, 7}, "Follow the road north.");
        Send(SCRIPTUI_END_CINEMATIC, {4});
        const char* text = nullptr;
        int kind = -1;
        if (mission_IsTutorial()) {
            ASSERT_EQ(c3_GetQuestEntryCount(), 1) << file;
            c3_GetQuestEntry(0, &text, &kind);
            EXPECT_STREQ(text, "Follow the road north.");
            EXPECT_EQ(kind, C3_QUEST_PLAIN);
        } else {
            EXPECT_EQ(c3_GetQuestEntryCount(), 0) << file;
        }
    }
    // The mission setup is process-wide and TearDown does not put the name back, so a later test
    // would otherwise run under the tutorial's name.
    missionsetup_SetMissionFile(before.c_str(), "");
}

// The camera forms move the camera object the script names; a missing one
// is left alone. The orbit track holds while the cinematic runs.
TEST_F(C3ScriptTest, ScriptCamerasFollowTheirForms) {
    DCB* camera = MakeCamera(20.5f, 20.5f);
    DCB* other = MakeCamera(30.5f, 30.5f);
    DCB* unit = Make(kTroop, 12.5f, 14.5f, 1);
    ASSERT_TRUE(camera && other && unit);
    // This is the camera that the end of the cinematic has to return to, after form 6 has switched
    // to the other one.
    c3_SetPlayerCamera(camera);
    Send(SCRIPTUI_BEGIN_CINEMATIC);
    Send(SCRIPTUI_CAMERA, {6, other->id});
    EXPECT_EQ(c3_GetActiveCamera(), other);
    Send(SCRIPTUI_CAMERA, {6, 65000});
    EXPECT_EQ(c3_GetActiveCamera(), other) << "no such camera";

    // A reference into the object, not a copy, so each check below sees what the call just before
    // it changed.
    const CameraState& c = other->extra->camera;
    Send(SCRIPTUI_CAMERA, {7, other->id});
    EXPECT_EQ(c.mode, 0);
    // Form 8 puts the camera on an orbit track. The zoom follows along: it takes the curve
    // belonging to the same track 3.
    Send(SCRIPTUI_CAMERA, {8, other->id, 3});
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c3_GetOrbitTrack(), 3);
    EXPECT_EQ(c3_GetZoomTrack(), c3_GetCameraTrack(3)->curve);
    Send(SCRIPTUI_CAMERA, {11, other->id, 60});
    EXPECT_FLOAT_EQ(c.fieldOfView, 60.0f);
    // The third value is a transparency in percent and the fourth picks white or black. For 25,
    // 255 - 63.75 is 191.25, cut to 191, so the alpha is 191 / 255. For 500 the result would be
    // negative and is held at 0.
    Send(SCRIPTUI_CAMERA, {12, other->id, 25, 1});
    EXPECT_EQ(c.tint, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(c.tintAlpha, (float)(int)(255 - 25 * 0.01 * 255) / 255.0f);
    Send(SCRIPTUI_CAMERA, {12, other->id, 500, 0});
    EXPECT_EQ(c.tint, 0u);
    EXPECT_FLOAT_EQ(c.tintAlpha, 0.0f) << "a transparency past 100 % is clear, not wrapped";
    // Positions come in hundredths of a cell and are stored with 16 fraction bits: 1250 is 12.5
    // cells, or 819200.
    Send(SCRIPTUI_CAMERA, {13, other->id, 1250, 1475, 300});
    EXPECT_EQ(other->x, (int32_t)(12.5f * 65536.0f));
    EXPECT_EQ(other->y, (int32_t)(14.75f * 65536.0f));
    Send(SCRIPTUI_CAMERA, {14, other->id, 150, 90});
    EXPECT_FLOAT_EQ(c.zoom, 1.5f);
    Send(SCRIPTUI_CAMERA, {10, other->id, unit->id}, nullptr, 2.0f);
    EXPECT_EQ(c.followID, unit->id);

    // The strength is in hundredths, so 50 becomes 0.5. The time is in milliseconds and is stored
    // in steps of 20 ms, so 400 becomes 20.
    Send(SCRIPTUI_SHAKE, {50, 400});
    EXPECT_FLOAT_EQ(other->extra->shakeAmplitude, 0.5f) << "the active camera shakes";
    EXPECT_EQ(other->extra->shakeDuration, 20) << "400 ms";

    Send(SCRIPTUI_END_CINEMATIC);
    EXPECT_EQ(c3_GetActiveCamera(), camera);
    EXPECT_EQ(c3_GetOrbitTrack(), 0);
    EXPECT_EQ(c3_GetZoomTrack(), c3_GetCameraTrack(0)->curve);
}

// HUD elements follow the script; the button pad's revealed buttons pulse
// until the next mission starts.
TEST_F(C3ScriptTest, HUDElementsShowHideAndReveal) {
    RWin* pad = c3_GetHUDWindow(C3_HUD_BUTTONPAD);
    ASSERT_NE(pad, nullptr);
    HUDWindowSlot* slot = c3_GetHUDSlot(C3_HUD_BUTTONPAD);
    // Hides first and shows last, so the pad is visible again for the position check and the
    // reveals that follow.
    for (int shown : {0, 1}) {
        Send(SCRIPTUI_HUD, {C3_HUD_BUTTONPAD, shown, 0});
        EXPECT_EQ(slot->visible != 0, shown != 0);
        EXPECT_EQ(rwin_IsWindowVisible(pad) != 0, shown != 0);
    }
    // The limit is 691.2 + 1 + 76 = 768.2, so the pad's lower edge may reach the bottom of the 768
    // high root but not pass it.
    EXPECT_LE(pad->y + pad->height, 768 * 0.9 + 1 + 768 / 10) << "kept on the screen";

    // Each button is checked as unmarked just before its own reveal, which also shows that
    // revealing the earlier ones did not mark it.
    for (int id : {20, 21, 24, 7, 10}) {
        RWin* button = rwin_GetChildByID(pad, id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->style & C3_WINDOW_HIGHLIGHT) << id;
        Send(SCRIPTUI_HUD, {C3_HUD_BUTTONPAD, 1, id});
        EXPECT_TRUE(button->style & C3_WINDOW_HIGHLIGHT) << id;
    }
    Send(SCRIPTUI_HUD, {0, 1, 0});   // element 0 is none
    Send(SCRIPTUI_HUD, {42, 1, 0});  // nor is one past the table
    Send(SCRIPTUI_MISSION_START);
    for (int id : {20, 21, 24, 7, 10}) EXPECT_FALSE(rwin_GetChildByID(pad, id)->style & C3_WINDOW_HIGHLIGHT) << id;
}

// On the build tree's page the stats window (element 4) marks the page's
// button, and so does a reveal of the button pad; the condition on the
// panel's state sees the page.
TEST_F(C3ScriptTest, TheBuildTreePageMarksItsButton) {
    // The request alone does not change the state; the update after it does, and the page is
    // looked up once that has happened.
    c3_RequestInterfaceState(C3_STATE_BUILD_TREE);
    c3_UpdateInterfaceState();
    ASSERT_EQ(c3_GetInterfaceState()->state, C3_STATE_BUILD_TREE);
    EXPECT_EQ(Asks(4, 0), 1);
    RWin* page = rwin_GetChildByID(c3_GetHUDWindow(C3_HUD_STATS), 34);
    ASSERT_NE(page, nullptr);
    RWin* button = rwin_GetChildByID(page, 7);
    ASSERT_NE(button, nullptr);
    // The first element names its type because a bare brace list cannot give one; the second then
    // takes the same type.
    for (std::vector<int32_t> call : {std::vector<int32_t>{C3_HUD_STATS, 1, 0}, {C3_HUD_BUTTONPAD, 1, 20}}) {
        // Removes the mark left by the previous round, so that each call has to set it by itself.
        Send(SCRIPTUI_MISSION_START);
        EXPECT_FALSE(button->style & C3_WINDOW_HIGHLIGHT);
        Send(SCRIPTUI_HUD, call);
        EXPECT_TRUE(button->style & C3_WINDOW_HIGHLIGHT) << "element " << call[0];
    }
}

// The script's targeting mode and placement come through a cinematic's HUD
// mode, which would refuse them from the player; the conditions see them.
TEST_F(C3ScriptTest, CursorModesAndTheConditionsThatReadThem) {
    Send(SCRIPTUI_BEGIN_CINEMATIC);
    ASSERT_EQ(c3_GetHUDMode(), 2);
    EXPECT_EQ(Asks(3, 0), 0);
    Send(SCRIPTUI_CURSOR, {3, 0});
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING);
    EXPECT_EQ(c3_GetTargetingCommand(), 7);
    EXPECT_EQ(c3_GetHUDMode(), 2) << "the HUD mode comes back";
    EXPECT_EQ(Asks(3, 0), 1);
    c3_EndCursorMode();
    EXPECT_EQ(Asks(3, 0), 0);

    BuildTreeSlot* slots = buildtree_GetFactionSlots(c3_GetLocalFaction());
    ASSERT_NE(slots, nullptr);
    int slot = -1;
    // Stops at the first slot that holds a building, so the test does not depend on where the
    // faction's tree places its buildings.
    for (int i = 0; i < BUILDTREE_SLOTS && slot < 0; i++)
        if (slots[i].building) slot = i;
    ASSERT_GE(slot, 0);
    int defID = slots[slot].building->id;
    Send(SCRIPTUI_CURSOR, {4, slot});
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_PLACE_BUILDING);
    EXPECT_EQ(Asks(5, defID), 1);
    EXPECT_EQ(Asks(5, defID + 1), 0);
    // Placement has to be over before the bad slots are tried; otherwise the normal mode expected
    // after each would not show that the call was refused.
    c3_EndCursorMode();
    // One below the range, the first one past it and one far outside.
    for (int bad : {-1, BUILDTREE_SLOTS, 1000}) {
        Send(SCRIPTUI_CURSOR, {4, bad});
        EXPECT_EQ(c3_GetCursorMode(), C3_MODE_NORMAL) << bad;
    }
    EXPECT_EQ(Asks(4, 0), c3_GetInterfaceState()->state == C3_STATE_BUILD_TREE);
    EXPECT_EQ(Asks(9, 0), 0) << "no such form";
}

// Groups and the selection from tags; the conditions read them back.
TEST_F(C3ScriptTest, GroupsAndSelectionFromTags) {
    // Fourteen units share a tag, two more than a group takes, so the cut at twelve shows: the
    // first is in the group and the last is left out.
    std::vector<DCB*> tagged;
    for (int i = 0; i < 14; i++) {
        DCB* u = Make(kTroop, 10.5f + i, 10.5f, 1);
        ASSERT_NE(u, nullptr);
        Tag(u, 5);
        tagged.push_back(u);
    }
    DCB* plain = Make(kTroop, 10.5f, 20.5f, 1);
    DCB* hall = Make(kBuilding, 30.5f, 30.5f, 1);
    ASSERT_TRUE(plain && hall);
    Tag(hall, 9);

    Send(SCRIPTUI_GROUP, {1, 5, 1});
    EXPECT_EQ(groupmgr_GetGroupCount(1), 12) << "the first twelve";
    EXPECT_EQ(Asks(2, tagged[0]->id), 1);
    EXPECT_EQ(Asks(2, tagged[13]->id), 0);
    EXPECT_EQ(Asks(2, plain->id), 0);
    EXPECT_EQ(Asks(2, 0), 0);
    Send(SCRIPTUI_GROUP, {1, 5, 40});  // no such group: nothing
    EXPECT_EQ(groupmgr_GetGroupCount(1), 12);

    // Form 5 selects by tag and form 6 by object ID. The second selection replaces the first, so
    // the hall is no longer selected afterwards.
    Send(SCRIPTUI_GROUP, {5, 9});
    EXPECT_EQ(groupmgr_GetSelectionCount(), 1) << "no unit carries 9: the building";
    EXPECT_EQ(Asks(1, hall->id), 1);
    Send(SCRIPTUI_GROUP, {6, plain->id});
    EXPECT_EQ(groupmgr_GetSelectionCount(), 1);
    EXPECT_EQ(Asks(1, plain->id), 1);
    EXPECT_EQ(Asks(1, hall->id), 0);
    EXPECT_EQ(c3_GetSelectedDCB(), plain);
}
