// The contents of the mini-map, chat, quest log, alliance and hero panel
// windows: the chat window's size clamp, its Enter and buttons, the control
// bytes of peers' chat, the quest log's entries with their bounds and events,
// the alliance window outside network games, the hero panel's layouts and
// its portraits while targeting, and the mini-map's right release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/bmsformat.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/scriptbin.h"
#include "game/sim/dcbs.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/teammgr.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3menu.h"
#include "game/ui/c3windows.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/d3d8/d3d8.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

using namespace objtest;

namespace {

// One call of the chat sender as the tests check it. The text is copied into a string, so it stays
// readable after the call that passed the pointer has returned.
struct Sent {
    int kind, team;
    std::string text;
};
// The sender is a plain function with no context argument, so its record lives at namespace scope
// and outlasts a single test. SetUp empties it for that reason, and a test that sends more than
// once empties it between rounds.
std::vector<Sent> sent;
void Send(int kind, int value, const char* text) { sent.push_back({kind, value, text}); }

// Brings up the whole interface over a small ground: textures and materials first, then the window
// system, then the HUD windows, then the mission state. The tests drive it through window messages
// and read back what it sent, ordered, played or shows.
class C3WindowsTest : public GroundTest {
protected:
    C3WindowsTest() : GroundTest(64) {}
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        // The profile is reached through a global accessor, so a layout an earlier test left there
        // could carry over. It is zeroed before c3_Init makes the windows; the hero panel test
        // counts on starting at 68 by 169.
        for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h = {};
        playerprofile_SetHUDLocked(0);
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // WM_SIZE carries the width in the low word and the height in the high word of its last
        // argument, so this is a screen of 1024 by 768 (0x03000400).
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((768 << 16) | 1024));
        // The tests use type 1 as a game outside the network. It is set before c3_Init so that the
        // windows are not created under a type left by another test.
        SetMissionType(1);
        ASSERT_TRUE(c3_Init());
        ASSERT_TRUE(c3_HUDWindowsExist());
        c3_SetLocalPlayer(0, 1, 1);
        c3_SetHUDMode(1);
        rwin_ShowWindow(c3_GetRootWindow(), RWIN_SHOW);
        player_InitMission();
        groupmgr_BeginMission(0);
        console_Init();
        sent.clear();
        console_SetChatSender(Send);
        sound_ClearRequests();
        c3_ClearQuestLog();
        // The setup is copied, changed and put back whole. Only the playback and record bits are
        // cleared; the other flags keep their values.
        MissionSetup s = *missionsetup_Get();
        s.flags &= ~(uint32_t)(PLAYER_SETUP_PLAYBACK | PLAYER_SETUP_RECORD);
        missionsetup_Set(&s);
    }
    void TearDown() override {
        // The sender goes first, so nothing during the shutdown can add to the record. The rest
        // comes down roughly in the reverse order of SetUp, with the windows gone before the
        // materials and textures.
        console_SetChatSender(nullptr);
        console_Shutdown();
        c3_EndCursorMode();
        groupmgr_ClearSelection();
        player_InitMission();
        c3_EndMission();
        c3_Shutdown();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the window system may
        // not be there; it is shut down only if its data exists.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        mission_FreeStringTables();
        // The mission type and file are global. Some tests leave a network type or the tutorial's
        // file name behind, and both are put back here for the next test.
        SetMissionType(1);
        missionsetup_SetMissionFile("", "");
        GroundTest::TearDown();
    }
    static void SetMissionType(int type) {
        MissionSetup s = *missionsetup_Get();
        s.missiontype = type;
        missionsetup_Set(&s);
    }
    static RWin* W(int slot) { return c3_GetHUDWindow(slot); }
    // Finds the chat line by its kind among the direct children, not by an id, and gives the first
    // match. It returns null when the chat has no edit child.
    static RWin* ChatEdit() {
        RWin* chat = W(C3_HUD_CHAT);
        for (int i = 0; i < chat->childCount; i++)
            if (chat->children[i]->kind == RWIN_KIND_EDIT) return chat->children[i];
        return nullptr;
    }
    // Mission strings by id (ids then texts, as the map holds them).
    static void Strings(const std::vector<std::pair<int, std::string>>& table) {
        // Builds the chunk as bytes: each id as four little-endian bytes, a zero id, then the
        // texts in the same order, each with its NUL. For {20, "Find the well"} and {21, "Look
        // north"} that is 8 + 4 + 14 + 11 = 37 bytes. The id 70000 becomes 70 11 01 00.
        std::vector<uint8_t> chunk;
        for (auto& e : table)
            for (int i = 0; i < 4; i++) chunk.push_back((uint8_t)(e.first >> (8 * i)));
        for (int i = 0; i < 4; i++) chunk.push_back(0);
        for (auto& e : table) {
            for (char ch : e.second) chunk.push_back((uint8_t)ch);
            chunk.push_back(0);
        }
        mission_FreeStringTables();
        // The old tables are freed before the new one is allocated, so a call replaces the strings
        // and does not add to them. A failed assertion here returns only from this helper; the
        // test that called it goes on.
        ASSERT_EQ(mission_AllocStringTable((int32_t)chunk.size()), 1);
        memcpy(mission_GetData()->stringChunk, chunk.data(), chunk.size());
        mission_BuildStringTable();
    }
    // Takes a snapshot of the quest log as pairs of text and state. The texts are copied, so a
    // result can be compared whole and does not change when the log does.
    static std::vector<std::pair<std::string, int>> Entries() {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < c3_GetQuestEntryCount(); i++) {
            const char* text = nullptr;
            int kind = -1;
            c3_GetQuestEntry(i, &text, &kind);
            out.push_back({text, kind});
        }
        return out;
    }
    // Counts the sound requests since the last sound_ClearRequests whose name contains the quest
    // message's sound. An empty request slot is skipped.
    static int GameMessages() {
        int n = 0;
        for (int i = 0; i < sound_GetRequestCount(); i++)
            if (const SoundRequest* r = sound_GetRequest(i); r && strstr(r->name, "GameMessage_01")) n++;
        return n;
    }
};

}  // namespace

TEST_F(C3WindowsTest, ChatWindowSizeIsClamped) {
    RWin* chat = W(C3_HUD_CHAT);
    // One size under both minimums, one over both maximums and one between. 100x100 grows to
    // 138x135, 800x400 shrinks to 700x360, and 300x200 stays as asked.
    struct Case {
        int w, h, wantW, wantH;
    } cases[] = {{100, 100, 138, 135}, {800, 400, 700, 360}, {300, 200, 300, 200}};
    for (const Case& c : cases) {
        rwin_MoveWindow(chat, 10, 10, c.w, c.h);
        EXPECT_EQ(chat->width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(chat->height, c.wantH) << c.w << "x" << c.h;
        RWin* frame = rwin_GetChildByID(chat, C3_CHAT_LIST_FRAME_ID);
        ASSERT_NE(frame, nullptr);
        // The children must follow the clamped size, not the one asked for. For 100x100 the frame
        // is 138 - 25 = 113 wide and 135 - 70 = 65 high, and the line sits at 135 - 40 = 95.
        EXPECT_EQ(frame->width, c.wantW - 25);
        EXPECT_EQ(frame->height, c.wantH - 70);
        RWin* edit = ChatEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->x, 20) << "outside network games the line starts at the left";
        EXPECT_EQ(edit->y, c.wantH - 40);
    }
}

TEST_F(C3WindowsTest, EnterSendsWorldOrTeamChatAndEmptiesTheLine) {
    struct Case {
        const char* what;
        int missionType;
        int teamChecked;
        int kind;
    } cases[] = {
        {"stand-alone game", 1, 0, CONSOLE_MSG_CHAT},
        {"network game, world", C3_MISSION_TYPE_MULTIPLAYER, 0, CONSOLE_MSG_CHAT},
        {"network game, team", C3_MISSION_TYPE_MULTIPLAYER, 1, CONSOLE_MSG_TEAM_CHAT},
    };
    for (const Case& c : cases) {
        sent.clear();
        SetMissionType(c.missionType);
        RWin* chat = W(C3_HUD_CHAT);
        // The window is moved after the mission type is set, because the checks at the end of the
        // round expect the layout of that type: the line at 63 beside the two buttons in a network
        // game, at 20 without them otherwise.
        rwin_MoveWindow(chat, 10, 10, 400, 200);
        if (c.teamChecked) {
            // Setting the check and then sending the command stands in for a click on the button.
            // The test sets only the one button and expects the command to clear the other.
            rwin_SetCheck(chat, C3_CHAT_TEAM_ID, 1);
            rwin_SendMessage(chat, RWM_COMMAND, C3_CHAT_TEAM_ID, 0);
            EXPECT_EQ(rwin_GetCheck(chat, C3_CHAT_WORLD_ID), 0) << "the two buttons work as a pair";
        } else {
            rwin_SetCheck(chat, C3_CHAT_WORLD_ID, 1);
            rwin_SendMessage(chat, RWM_COMMAND, C3_CHAT_WORLD_ID, 0);
        }
        RWin* edit = ChatEdit();
        rwin_SetWindowText(edit, "hello");
        // 13 is the carriage return that Enter produces. Here it goes to the chat window itself;
        // the next two tests send it to the edit line, so both routes are covered.
        rwin_SendMessage(chat, RWM_CHAR, 13, 0);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].kind, c.kind) << c.what;
        // The 1 agrees with the c3_SetLocalPlayer(0, 1, 1) in SetUp. It is the same for world and
        // team chat; only the message kind tells them apart.
        EXPECT_EQ(sent[0].team, 1) << c.what;
        EXPECT_EQ(sent[0].text, "hello") << c.what;
        EXPECT_STREQ(edit->text, "") << c.what;
        int net = c.missionType == C3_MISSION_TYPE_MULTIPLAYER;
        EXPECT_EQ(rwin_IsShown(rwin_GetChildByID(chat, C3_CHAT_WORLD_ID)), net) << c.what;
        EXPECT_EQ(rwin_IsShown(rwin_GetChildByID(chat, C3_CHAT_TEAM_ID)), net) << c.what;
        EXPECT_EQ(edit->x, net ? 63 : 20) << c.what;
    }
}

// Alt+C goes through the menu bar's command: the chat opens with its line
// holding the keys, so the typed line and Enter reach it.
TEST_F(C3WindowsTest, AltCOpensTheChatWithTheKeysInItsLine) {
    ASSERT_FALSE(rwin_IsWindowVisible(W(C3_HUD_CHAT)));
    c3_HandleSysChar('c', 0);
    ASSERT_TRUE(rwin_IsWindowVisible(W(C3_HUD_CHAT)));
    // The text below is sent to whatever window holds the focus, so this check ties the rest of
    // the test to the chat line.
    EXPECT_EQ(rwin_GetFocus(), ChatEdit());
    rwin_TypeText(rwin_GetFocus(), "hello");
    rwin_SendMessage(rwin_GetFocus(), RWM_CHAR, 13, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "hello");
}

TEST_F(C3WindowsTest, ChatLineIsBoundedTo123Characters) {
    RWin* edit = ChatEdit();
    ASSERT_NE(edit, nullptr);
    // rwin_GetEditText takes no window, so the line is given the focus before its text is read
    // back that way. Of the 200 characters typed, 123 stay and the others are dropped without
    // sending anything.
    rwin_SetFocus(edit);
    rwin_TypeText(edit, std::string(200, 'x').c_str());
    EXPECT_EQ(strlen(rwin_GetEditText()), (size_t)C3_CHAT_LINE_MAX);
    rwin_SendMessage(edit, RWM_CHAR, 13, 0);
    ASSERT_EQ(sent.size(), 1u) << "Enter in the line sends it";
    EXPECT_EQ(sent[0].text, std::string(C3_CHAT_LINE_MAX, 'x'));
}

TEST_F(C3WindowsTest, PeersChatLosesTheFontsControlBytes) {
    // The literal is split because a hex escape takes every hex digit after it: "\x05b" would be
    // the single character 0x5B, not a control byte and a 'b'. The pieces join to seven
    // characters, of which "abcd" must be left.
    console_PostMessage(CONSOLE_MSG_CHAT, 1,
                        "a\x05"
                        "b\x07"
                        "c\td");
    const C3MessageLine* line = c3_GetMessageLine(0);
    ASSERT_NE(line, nullptr);
    // The message is searched, not compared whole, so the test does not depend on what else the
    // console puts in the line around the chat.
    EXPECT_EQ(std::string(line->text).find_first_of("\x05\x07\t"), std::string::npos) << line->text;
    EXPECT_NE(strstr(line->text, "abcd"), nullptr) << line->text;

    RWin* frame = rwin_GetChildByID(W(C3_HUD_CHAT), C3_CHAT_LIST_FRAME_ID);
    RWin* list = rwin_GetChildByID(frame, C3_CHAT_LIST_ID);
    c3_AddMessageLine("x\x05y", 0, 0);  // a line that came past the console
    // The line above did not pass the console's filter, so the control byte has to go when the
    // list is filled. The new line is the newest and therefore the last row, n - 1.
    c3_FillChatList(list);
    int n = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    ASSERT_GT(n, 0);
    char text[128] = {};
    // The buffer's address travels as the message's integer argument and no size goes with it, so
    // the buffer must be large enough for any row the test puts in.
    rwin_SendMessage(list, RWM_LB_GETTEXT, n - 1, (int64_t)(intptr_t)text);
    EXPECT_STREQ(text, "xy");
}

// The game's own lines keep their colour codes whole in the chat list, where
// the font draws them as colours; broken codes and other control bytes go.
TEST_F(C3WindowsTest, MessageLinesKeepTheirColourCodesWhole) {
    // The byte is kept apart from the text and joined at run time. Written in one literal, the 'c'
    // or 'b' after it would be read as more digits of the hex escape.
    const std::string code(1, '\x05');
    // A colour code is the byte, "c0x" and eight hex digits; the byte with 'b' is kept as well. In
    // a broken code only the byte goes and its text stays: "c0xFF" is too short, "c0xFFZZ0000" has
    // letters that are not hex, and 'x' starts no known code.
    struct Case {
        std::string line, listed;
    } cases[] = {
        {code + "c0xFFD0D000Kest" + code + "d falls", code + "c0xFFD0D000Kest" + code + "d falls"},
        {code + "bfont colour", code + "bfont colour"},
        {"cut " + code + "c0xFF", "cut c0xFF"},
        {"not hex " + code + "c0xFFZZ0000!", "not hex c0xFFZZ0000!"},
        {"bell\x07 tab\t", "bell tab"},
        {code + "x", "x"},
    };
    RWin* frame = rwin_GetChildByID(W(C3_HUD_CHAT), C3_CHAT_LIST_FRAME_ID);
    RWin* list = rwin_GetChildByID(frame, C3_CHAT_LIST_ID);
    for (const Case& c : cases) {
        // The ring is emptied for each case, so the list must hold exactly one row and row 0 is
        // the line under test.
        c3_ClearMessageLines();
        c3_AddMessageLine(c.line.c_str(), 0, 0);
        c3_FillChatList(list);
        int n = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
        ASSERT_EQ(n, 1) << c.listed;
        char text[128] = {};
        rwin_SendMessage(list, RWM_LB_GETTEXT, 0, (int64_t)(intptr_t)text);
        EXPECT_EQ(std::string(text), c.listed);
    }
}

TEST_F(C3WindowsTest, ChatListKeepsTheLast20RowsAndBlinksTheButtonWhileHidden) {
    RWin* frame = rwin_GetChildByID(W(C3_HUD_CHAT), C3_CHAT_LIST_FRAME_ID);
    RWin* list = rwin_GetChildByID(frame, C3_CHAT_LIST_ID);
    ASSERT_NE(list, nullptr);
    c3_ClearMessageLines();
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 0) << "clearing the ring empties the list";
    for (int i = 0; i < 25; i++) c3_AddMessageLine(("line " + std::to_string(i)).c_str(), 2, 0);
    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 20);
    char first[128] = {}, last[128] = {};
    rwin_SendMessage(list, RWM_LB_GETTEXT, 0, (int64_t)(intptr_t)first);
    rwin_SendMessage(list, RWM_LB_GETTEXT, 19, (int64_t)(intptr_t)last);
    EXPECT_STREQ(first, "line 5");
    EXPECT_STREQ(last, "line 24");
    EXPECT_EQ((uint32_t)rwin_SendMessage(list, RWM_LB_GETDATA, 19, 0), 0xFFA5008Cu) << "a chat line's colour";
}

TEST_F(C3WindowsTest, QuestEntriesAppendMarkAndStayBounded) {
    Strings({{10, "Take the ford"}, {11, "-and hold it"}, {12, "Never added"}, {13, std::string(300, 'q')}});
    c3_AddQuestEntry(10, C3_QUEST_NEW, 0);
    c3_AddQuestEntry(11, C3_QUEST_PLAIN, 0);
    ASSERT_EQ(c3_GetQuestEntryCount(), 1) << "a line starting with '-' appends to the last entry";
    // The dash is dropped and nothing takes its place, not even a space. A text that continues an
    // entry has to bring its own.
    EXPECT_EQ(Entries()[0].first, "Take the fordand hold it");

    c3_AddQuestEntry(12, C3_QUEST_DONE, 0);
    EXPECT_EQ(c3_GetQuestEntryCount(), 1) << "done on a quest never added does nothing";
    // The last argument matters only for a quest that is not in the log yet. The first call for
    // this id, with 0, left the log as it was; this one adds the entry already marked done.
    c3_AddQuestEntry(12, C3_QUEST_DONE, 1);
    ASSERT_EQ(c3_GetQuestEntryCount(), 2) << "with the add-new flag it adds a done entry";
    EXPECT_EQ(Entries()[1].second, C3_QUEST_DONE);
    c3_AddQuestEntry(10, C3_QUEST_FAILED, 0);
    EXPECT_EQ(Entries()[0].second, C3_QUEST_FAILED);

    // This is the third entry, so index 2. Its 300 characters are cut to 127 and a NUL. The loop
    // then tries to append five times 100 more, and the length must not move.
    c3_AddQuestEntry(13, C3_QUEST_PLAIN, 0);
    EXPECT_EQ(Entries()[2].first.size(), (size_t)C3_QUEST_TEXT - 1) << "cut at 128 with its end";
    for (int i = 0; i < 5; i++) c3_AddQuestText(("-" + std::string(100, 'r')).c_str(), C3_QUEST_PLAIN);
    EXPECT_EQ(Entries()[2].first.size(), (size_t)C3_QUEST_TEXT - 1) << "appending never passes the entry";

    // The buffer is 16 bytes longer than the capacity passed on, and filled with 'Z'. The cut text
    // ends with its NUL in the last byte allowed, so the next byte must still be a 'Z'.
    char out[C3_QUEST_FORMAT + 16];
    memset(out, 'Z', sizeof out);
    std::string huge(5000, 'h');
    c3_FormatQuestText(C3_QUEST_PLAIN, huge.c_str(), out, C3_QUEST_FORMAT);
    EXPECT_EQ(strlen(out), (size_t)C3_QUEST_FORMAT - 1);
    EXPECT_EQ(out[C3_QUEST_FORMAT], 'Z') << "nothing written past the buffer";

    RWin* list = rwin_GetChildByID(W(C3_HUD_QUESTLOG), C3_QUEST_DISPLAY_ID);
    ASSERT_NE(list, nullptr);
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    int separators = 0;
    // How many rows an entry takes is not fixed here, so the separators are told by their row
    // data, not by their position. The three entries need two of them.
    for (int i = 0; i < count; i++) separators += rwin_SendMessage(list, RWM_LB_GETDATA, i, 0) == C3_QUEST_SEPARATOR;
    EXPECT_EQ(separators, 2) << "one separator between each two entries";
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), count - 1) << "the last line selected";
}

TEST_F(C3WindowsTest, QuestEventsSpeakExceptInTheTutorial) {
    Strings({{20, "Find the well"}, {21, "Look north"}});
    // The first argument picks the state: 8 adds the quest as new, 9 marks it done, 10 failed and
    // 11 a hint. The second is the team: 1 is ours, 5 is refused, and 0 reaches us as well.
    c3_OnQuestEvent(8, 1, 20);
    EXPECT_EQ(GameMessages(), 1);
    EXPECT_EQ(Entries().back().second, C3_QUEST_NEW);
    // Same string id as before, so the entry is marked again and no second one is added; the count
    // below is still 1.
    c3_OnQuestEvent(9, 1, 20);
    EXPECT_EQ(Entries().back().second, C3_QUEST_DONE);
    c3_OnQuestEvent(8, 5, 21);
    EXPECT_EQ(c3_GetQuestEntryCount(), 1) << "another team's quest is not ours";

    // The mission scripts' quest call comes through the play imports.
    ScriptUiCall call{};
    // The call's values stand in the order c3_OnQuestEvent takes them: event 10, team 0, string
    // 20.
    call.op = SCRIPTUI_QUEST;
    call.v[0] = 10;
    call.v[1] = 0;
    call.v[2] = 20;
    playimports_Get()->scriptUi(&call);
    EXPECT_EQ(Entries().back().second, C3_QUEST_FAILED);

    missionsetup_SetMissionFile("tutorial.bms", "");
    ASSERT_TRUE(mission_IsTutorial());
    // The requests of the events above are dropped first, so a count of 0 speaks for the
    // tutorial's event alone. String 21 was refused for team 5, so the hint is a new entry at the
    // end.
    sound_ClearRequests();
    c3_OnQuestEvent(11, 0, 21);
    EXPECT_EQ(GameMessages(), 0) << "the tutorial speaks for itself";
    EXPECT_EQ(Entries().back().second, C3_QUEST_HINT);
}

TEST_F(C3WindowsTest, AllianceWindowOnlyInNetworkGames) {
    c3_ToggleHUDWindow(C3_HUD_ALLIANCE);
    EXPECT_FALSE(rwin_IsShown(W(C3_HUD_ALLIANCE))) << "outside network games the toggle leaves it hidden";
    c3_RefreshAllianceTeams();  // names a child the window never has: nothing happens

    SetMissionType(C3_MISSION_TYPE_MULTIPLAYER);
    // The second team needs a record that is in use and not eliminated before the window can offer
    // it as a partner.
    for (int team : {1, 2}) {
        TeamRecord* t = teammgr_GetTeam(team);
        t->attributes |= TEAM_ATTR_IN_USE;
        t->eliminated = 0;
    }
    c3_ToggleHUDWindow(C3_HUD_ALLIANCE);
    EXPECT_TRUE(rwin_IsShown(W(C3_HUD_ALLIANCE)));
    c3_RefreshAllianceTeams();
    // Empties the command queue, so the one command expected below can only come from the box.
    player_InitMission();
    // The id is written as a base of 7 plus the team number, here team 2, the one that is not the
    // local player's.
    RWin* box = rwin_GetChildByID(W(C3_HUD_ALLIANCE), 7 + 2);
    ASSERT_NE(box, nullptr);
    rwin_SetCheck(W(C3_HUD_ALLIANCE), 7 + 2, 1);
    rwin_SendMessage(W(C3_HUD_ALLIANCE), RWM_COMMAND, 7 + 2, 0);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_ALLIANCEREQUEST);
}

TEST_F(C3WindowsTest, HeroPanelSwitchesLayoutsUnlessLocked) {
    RWin* panel = W(C3_HUD_HEROPANEL);
    ASSERT_EQ(panel->width, 68);
    ASSERT_EQ(panel->height, 169);
    // The layout button switches between a tall panel of 68 by 169 and a wide one of 136 by 84.
    // The child with id 3 shows that the portraits move too: it sits at (86, 24) in the wide panel
    // and at y 111 in the tall one.
    rwin_SendMessage(panel, RWM_COMMAND, C3_HERO_LAYOUT_ID, 0);
    EXPECT_EQ(panel->width, 136);
    EXPECT_EQ(panel->height, 84);
    RWin* knight2 = rwin_GetChildByID(panel, 3);
    EXPECT_EQ(knight2->x, 86);
    EXPECT_EQ(knight2->y, 24);
    playerprofile_SetHUDLocked(1);
    rwin_SendMessage(panel, RWM_COMMAND, C3_HERO_LAYOUT_ID, 0);
    EXPECT_EQ(panel->width, 136) << "a locked HUD keeps its layout";
    playerprofile_SetHUDLocked(0);
    rwin_SendMessage(panel, RWM_COMMAND, C3_HERO_LAYOUT_ID, 0);
    EXPECT_EQ(panel->width, 68);
    EXPECT_EQ(panel->height, 169);
    EXPECT_EQ(rwin_GetChildByID(panel, 3)->y, 111);
}

TEST_F(C3WindowsTest, PortraitClickWhileTargetingUsesThatMember) {
    // 20.5 is the middle of cell 20, and the order below holds the whole cell, 20.
    DCB* knight = Make(kKnight, 20.5f, 20.5f, 1);
    ASSERT_NE(knight, nullptr);
    c3_AddKnight(knight);
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(caster);
    // Only the caster is selected, and the pending move still lacks its target. The click on the
    // portrait supplies it from the knight's place, and makes the knight the panel's focus too.
    c3_BeginTargeting(C3_TARGET_MOVE, 5, nullptr);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING);
    RWin* portrait = rwin_GetChildByID(W(C3_HUD_HEROPANEL), 2);
    ASSERT_EQ(c3_GetHeroPanelMember(2), knight);
    rwin_SendMessage(portrait, RWM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(c3_GetPanelFocus(), knight);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_MOVETO);
    EXPECT_EQ(player_GetCommand(0)->x, 20) << "the order goes to the knight's place";
    EXPECT_EQ(player_GetCommand(0)->y, 20);
}

TEST_F(C3WindowsTest, PortraitDoubleClickSelectsOnlyThatMember) {
    DCB* knight = Make(kKnight, 20.5f, 20.5f, 1);
    ASSERT_NE(knight, nullptr);
    c3_AddKnight(knight);
    DCB* troop = Make(kTroop, 10.5f, 10.5f, 1);
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(troop);
    RWin* portrait = rwin_GetChildByID(W(C3_HUD_HEROPANEL), 2);
    // No targeting is under way, so the double click must not give an order. It replaces the
    // selection, which held only the troop, and moves the panel's focus.
    rwin_SendMessage(portrait, RWM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(c3_GetPanelFocus(), knight);
    ASSERT_EQ(c3_GetSelectionCount(), 1) << "the member becomes the only selected object";
    EXPECT_TRUE(c3_IsSelected(knight));
    EXPECT_EQ(player_GetCommandCount(), 0);

    // The third portrait has no member: nothing happens.
    rwin_SendMessage(rwin_GetChildByID(W(C3_HUD_HEROPANEL), 3), RWM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(c3_GetPanelFocus(), knight);
}

TEST_F(C3WindowsTest, MiniMapRightReleaseRalliesOrMoves) {
    RWin* map = W(C3_HUD_MINIMAP);
    RWin* area = rwin_GetChildByID(map, C3_MINIMAP_VIEW_ID);
    ASSERT_NE(area, nullptr);
    rwin_ShowWindow(map, RWIN_SHOW);
    int sx = 0, sy = 0;
    rwin_WindowToScreen(area, &sx, &sy);
    automap_SetMapRect(64, 64, 0, 0, 0, 0);
    // The view is placed at the area's own screen position, so a point in the window and the same
    // point on the map picture agree.
    automap_SetView((float)sx, (float)sy, 135, 135, (float)sx, (float)sy, 0, 0);
    DCB* building = Make(kBuilding, 30.5f, 30.5f, 1);
    DCB* troop = Make(kTroop, 10.5f, 10.5f, 1);
    struct Case {
        const char* what;
        DCB* selected;
        int kind;
        uint32_t ping;
    } cases[] = {
        {"building focus: rally point", building, PLAYER_CMD_SETRALLYPOINT, C3_PING_RALLY},
        {"units: move", troop, PLAYER_CMD_MOVETO, C3_PING_MOVE},
    };
    for (const Case& c : cases) {
        // Commands, pings and selection are cleared in each round, so the single command and ping
        // found belong to this release. Only the selected object differs between the two cases;
        // the point is the same.
        player_InitMission();
        automap_ClearPings();
        groupmgr_ClearSelection();
        groupmgr_AddToSelection(c.selected);
        rwin_SendMessage(area, RWM_RBUTTONUP, 0, rwin_PackPoint(60, 70));
        ASSERT_EQ(player_GetCommandCount(), 1) << c.what;
        EXPECT_EQ(player_GetCommand(0)->kind, c.kind) << c.what;
        ASSERT_EQ(automap_GetActivePingCount(), 1) << c.what;
        // The test does not assume which slot a ping takes. It looks through all of them, and the
        // count checked above means exactly one is compared.
        for (int i = 0; i < AUTOMAP_PINGS; i++)
            if (automap_GetPing(i) && automap_GetPing(i)->active) {
                EXPECT_EQ(automap_GetPing(i)->colour, c.ping) << c.what;
            }
    }
    // In a cursor mode the release only ends the mode.
    player_InitMission();
    // The troop of the last round is still selected, so the same release would order a move if the
    // mode did not take it first.
    c3_BeginTargeting(C3_TARGET_MOVE, 5, nullptr);
    rwin_SendMessage(area, RWM_RBUTTONUP, 0, rwin_PackPoint(60, 70));
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
}

// A quest or a chat line that arrives while its window is hidden marks the
// menu bar's button with the check box's pulse bit; the button's command
// clears it, and a shown window marks nothing.
TEST_F(C3WindowsTest, QuestAndChatMarkTheirMenuButtonsWhileHidden) {
    Strings({{30, "Guard the mill"}});
    RWin* bar = W(C3_HUD_MENUBAR);
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* what;
        int slot, button;
        // A lambda without captures converts to a plain function pointer. Each is called twice,
        // with the window hidden and then shown; the second quest call finds its entry already in
        // the log.
        void (*arrive)();
    } cases[] = {
        {"quest", C3_HUD_QUESTLOG, C3_MENU_QUESTLOG, [] { c3_AddQuestEntry(30, C3_QUEST_NEW, 0); }},
        {"chat", C3_HUD_CHAT, C3_MENU_CHAT, [] { c3_AddMessageLine("hi", 2, 0); }},
    };
    for (const Case& c : cases) {
        RWin* button = rwin_GetChildByID(bar, c.button);
        ASSERT_NE(button, nullptr) << c.what;
        ASSERT_FALSE(rwin_IsWindowVisible(W(c.slot))) << c.what;
        c.arrive();
        EXPECT_TRUE(button->style & RWIN_CS_PULSEUNCHECKED) << c.what;
        rwin_SendMessage(bar, RWM_COMMAND, c.button, 0);  // opens the window
        EXPECT_FALSE(button->style & RWIN_CS_PULSEUNCHECKED) << c.what;
        ASSERT_TRUE(rwin_IsWindowVisible(W(c.slot))) << c.what;
        c.arrive();
        EXPECT_FALSE(button->style & RWIN_CS_PULSEUNCHECKED) << "shown: " << c.what;
        rwin_SendMessage(bar, RWM_COMMAND, c.button, 0);
    }
}

// The map loader hands its quest log (chunk QSTL) to the interface: the log
// held is emptied and the map's entries take its place with their states.
TEST_F(C3WindowsTest, AMapsQuestLogReplacesTheOneHeld) {
    Strings({{40, "Old quest"}, {41, "Cross the ford"}, {42, "Burn the bridge"}});
    c3_AddQuestEntry(40, C3_QUEST_NEW, 0);
    ASSERT_EQ(c3_GetQuestEntryCount(), 1);
    // Each entry is a string id and a state. Id 40 is not among them, so the old quest must be
    // gone and not merged in.
    MapQuestEntry map[2] = {{41, C3_QUEST_DONE}, {42, C3_QUEST_NEW}};
    playimports_Get()->restoreQuestLog(map, 2);
    std::vector<std::pair<std::string, int>> want = {{"Cross the ford", C3_QUEST_DONE},
                                                     {"Burn the bridge", C3_QUEST_NEW}};
    EXPECT_EQ(Entries(), want);
    RWin* list = rwin_GetChildByID(W(C3_HUD_QUESTLOG), C3_QUEST_DISPLAY_ID);
    // Two entries and the separator between them make at least three rows, whatever the wrapping.
    EXPECT_GT(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 2) << "the display list is rebuilt";
}

// A saved game asks the interface for its live log: every entry a string
// id names, with its state, in order; a script's own text and an id a map's
// 16 bits cannot hold are left out, and the capacity bounds the answer.
TEST_F(C3WindowsTest, TheLiveQuestLogIsWhatASaveAsksFor) {
    Strings({{41, "Cross the ford"}, {42, "Burn the bridge"}, {70000, "Far off"}, {43, "Find the well"}});
    c3_AddQuestEntry(41, C3_QUEST_NEW, 0);
    c3_AddQuestText("A plain line", C3_QUEST_PLAIN);
    c3_AddQuestEntry(42, C3_QUEST_HINT, 0);
    c3_AddQuestEntry(70000, C3_QUEST_NEW, 0);
    // Marks the first entry again, and it keeps its place. The six calls leave five entries: 41,
    // the plain line, 42, 70000 and 43. The plain line has no id and 70000 is above 65535, so
    // three are handed over.
    c3_AddQuestEntry(41, C3_QUEST_DONE, 0);
    c3_AddQuestEntry(43, C3_QUEST_FAILED, 1);
    MapQuestEntry log[8] = {};
    ASSERT_EQ(playimports_Get()->getQuestLog(log, 8), 3);
    const int want[3][2] = {{41, C3_QUEST_DONE}, {42, C3_QUEST_HINT}, {43, C3_QUEST_FAILED}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(log[i].stringId, want[i][0]) << i;
        EXPECT_EQ(log[i].state, want[i][1]) << i;
    }
    // The array has one element more than the capacity passed, and it starts at zero, so a write
    // past the second entry would show.
    MapQuestEntry two[3] = {};
    EXPECT_EQ(playimports_Get()->getQuestLog(two, 2), 2);
    EXPECT_EQ(two[2].stringId, 0) << "nothing past the capacity";
    EXPECT_EQ(playimports_Get()->getQuestLog(nullptr, 8), 0);

    // What the save wrote, given back, is the same log.
    playimports_Get()->restoreQuestLog(log, 3);
    // The log given back replaces the five entries held, so the plain line and the one with id
    // 70000 are gone.
    std::vector<std::pair<std::string, int>> back = {
        {"Cross the ford", C3_QUEST_DONE}, {"Burn the bridge", C3_QUEST_HINT}, {"Find the well", C3_QUEST_FAILED}};
    EXPECT_EQ(Entries(), back);
    // No entries empty the log (the mission start, before the map loads).
    playimports_Get()->restoreQuestLog(nullptr, 0);
    EXPECT_EQ(c3_GetQuestEntryCount(), 0);
}

// A portrait's picture is the cache's "KKIcon__<icon>", shared by every
// refresh; when it cannot be had the portrait is green, and without a
// member it is empty.
TEST_F(C3WindowsTest, PortraitsTakeTheirIconFromTheCacheOrShowGreen) {
    DCB* knight = Make(kKnight, 20.5f, 20.5f, 1);
    ASSERT_NE(knight, nullptr);
    // The cache name is built from this icon name; an empty one would leave only the bare prefix.
    ASSERT_TRUE(knight->def->iconname[0]);
    c3_AddKnight(knight);
    RWin* portrait = rwin_GetChildByID(W(C3_HUD_HEROPANEL), 2);
    ASSERT_NE(portrait, nullptr);

    // No device loads the file: green.
    rwin_SendMessage(portrait, C3_HERO_REFRESH_MESSAGE, 0, 0);
    // The colour is ARGB: full alpha and full green.
    EXPECT_EQ(portrait->backgroundColour, 0xFF00FF00u);
    EXPECT_EQ(portrait->bitmap, nullptr);

    // A picture already in the cache under the portrait's name (made on a
    // device of the test's own, which the interface never sees).
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
    std::string key = std::string("KKIcon__") + knight->def->iconname;
    TmTexture* icon = tmtexture_CreateFromD3DTexture(key.c_str(), made);
    // The test gives up its own reference once the TmTexture is made, and from here on deals only
    // with that.
    made->Release();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(texturemgr_AddTexture(icon));
    rwin_SendMessage(portrait, C3_HERO_REFRESH_MESSAGE, 0, 0);
    ASSERT_NE(portrait->bitmap, nullptr);
    // The pointers are compared, so a second picture with the same content would not pass. The
    // green background must also be back to 0.
    EXPECT_EQ(portrait->bitmap->texture, icon) << "the cached picture";
    EXPECT_EQ(portrait->backgroundColour, 0u);
    rwin_SendMessage(rwin_GetChildByID(W(C3_HUD_HEROPANEL), 1), C3_HERO_REFRESH_MESSAGE, 0, 0);

    c3_RemoveKnight(knight);
    // The portrait has to let go of the picture before the test frees it. After that the texture
    // leaves the cache and is released, then the device, then the Direct3D object, each before the
    // one it was made from.
    rwin_SendMessage(portrait, C3_HERO_REFRESH_MESSAGE, 0, 0);
    EXPECT_EQ(portrait->bitmap, nullptr);
    EXPECT_EQ(portrait->backgroundColour, 0u);
    texturemgr_RemoveTexture(icon);
    tmtexture_Release(icon);
    device->Release();
    d3d->Release();
}
