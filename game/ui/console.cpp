// The developer console and the game's message entry point (see console.h).
//
// Messages: each kind becomes an interface message line of one type, and the
// same text is put on the mission view's on-screen lines so that it is seen
// while the chat window is closed. Quest texts and announcements have no
// panel of their own yet: they are shown as on-screen lines too.
//
// Commands: the line is cut into at most 8 tokens (blanks and commas
// separate, double quotes keep them) and the first token is looked up among
// the commands by its whole name, without regard to case. A command runs only
// when its flags allow it in the current state; one that changes simulation
// state on this machine alone never runs during a peer-to-peer session.
#include "game/ui/console.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/play/imports.h"  // the main states
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/sim/dcbs.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "game/ui/c3.h"
#include "game/ui/c3devwin.h"
#include "game/ui/c3windows.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/render/gamemsg.h"
#include "shared/sound/sound.h"

namespace {

// Interface message line types.
enum : int { LINE_SYSTEM = 1, LINE_TEAM = 2, LINE_EVENT = 3, LINE_ALERT = 4, LINE_WARNING = 5 };

// On-screen colours by line type; the lines are drawn over the world, so
// every colour is a light one.
constexpr uint32_t kScreenColours[] = {0xFFFFFFFF, 0xFFFFE080, 0xFF80FF80, 0xFFFFFFFF, 0xFF80C0FF, 0xFFFF6060};
constexpr uint32_t kQuestColour = 0xFFFFD040;
constexpr uint32_t kAnnouncementColour = 0xFFFFFFFF;
constexpr int kScreenFont = 0;

constexpr int TEXT_GAMMA_SET = 293;
constexpr int TEXT_GAMMA_WINDOWED = 294;
constexpr int kHudMenuBar = 9;
constexpr int kIdFormat = 128;  // a formatted stand-in for a missing mission string
constexpr int kVoiceQuest = 1;
constexpr int kPopupWin = 1;
constexpr int kFogDrawn = 0;

// Levels the level commands give.
constexpr int kTroopHighLevel = 20;
constexpr int kKnightHighLevel = 25;
constexpr int kKestHighLevel = 30;

// The console window and its edit box.
constexpr int kEditId = 1;
constexpr int kConsoleLeft = 100;
constexpr int kConsoleHeight = 30;
// The top byte is the opacity, 0x7F of 0xFF, so what lies behind the console and the command list
// shows through at about half strength.
constexpr uint32_t kHalfBlack = 0x7F000000;
// The command list window.
constexpr int kListId = 1;
constexpr int kOkId = 2;
constexpr int kListLeft = 100, kListTop = 100, kListWidth = 600, kListHeight = 400;
constexpr int kDescriptionColumn = 160;
constexpr int kButtonWidth = 100, kButtonHeight = 24;  // while the bitmap is missing

// Codes that change simulation state on this machine alone are marked in the
// last column: they stay refused in a session even if their flags change.
const ConsoleCommand kCommands[CONSOLE_COMMANDS] = {
    {CONSOLE_NULL, "Null", "Not Used", 0, 0},
    {CONSOLE_QUESTION, "?", "Bring up console help screen.", CONSOLE_IN_SESSION, 0},
    {CONSOLE_HELP, "Help", "Bring up console help screen.", CONSOLE_IN_SESSION, 0},
    {CONSOLE_GAMMA, "Gamma", "Gamma <value>", CONSOLE_IN_SESSION, 0},
    {CONSOLE_PAUSE, "Pause", "Toggle Pause", 0, 0},
    {CONSOLE_MENUBAR, "MenuBar", "Toggle Menu Bar", CONSOLE_IN_SESSION | CONSOLE_MISSION, 0},
    {CONSOLE_PURSEUP, "Purseup", "Add 1K plat", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_GLITZGLITZ, "GlitzGlitz", "Add 10K plat", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_WIN, "YouRuleIt", "Win", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_LOSE, "YouLostItAll", "Lose", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_FOG, "Farseeingly", "Toggle Fog of War", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_ALL_MAPS, "AllMapsOpenUp", "Show all campaign missions", CONSOLE_HIDDEN, 0},
    {CONSOLE_ALL_UPGRADES, "MegaBuyerFun", "Get all upgrades", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_FILL_MANA, "FluxSurge", "Unit mana set to max", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_UNLIMITED_MANA, "FluxTsar", "Unit mana never depleted", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_FILL_STAMINA, "VigorSurgeUp", "Unit stamina set to max", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_UNLIMITED_STAMINA, "VigorMaster", "Unit Stamina never depleted", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_TROOPS_HIGH, "TroopRiser", "Troops set to high level", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_KNIGHTS_HIGH, "TopSquire", "Knights set to high level", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_KEST_HIGH, "CrownU", "Kest set to high level", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_KEST_UP, "RiseChief", "Kest gains one level", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_KNIGHTS_UP, "UpSquires", "Knights gain one level", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_TROOPS_UP, "FeedAllMobsPie", "Troops gain one level", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
    {CONSOLE_HEAL, "MendAllNow", "Heal all units", CONSOLE_HIDDEN | CONSOLE_MISSION, 1},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == CONSOLE_COMMANDS, "one row per command code");

// One static instance holds the whole state of the console. Both window pointers are null while
// their window is closed, and the open functions test that to avoid a second one. The tokens point
// into lineCopy, so the two are only valid together and the next line cut up replaces both.
struct ConsoleData {
    int initialised;
    RWin* window;
    RWin* commandList;
    // Newest first: entry 0 is the last message posted.
    ConsoleLine lines[CONSOLE_KEPT];
    // Counts on past CONSOLE_KEPT, so it is a running total and not the number of lines that can
    // still be read; console_GetLine takes the smaller of the two.
    int posted;
    // Message boxes now open that stopped the game. The pause ends with the last of them, not the
    // first.
    int pausingMessages;
    ConsoleChatSendFn sendChat;
    ConsoleGammaStoreFn storeGamma;
    ConsoleTokens tokens;
    char lineCopy[CONSOLE_LINE + 1];
};
ConsoleData console;

void Keep(int kind, int value, const char* text) {
    // The ranges overlap, so this has to be memmove. Every line moves back one place and the
    // oldest falls off the end, which frees entry 0.
    memmove(&console.lines[1], &console.lines[0], sizeof console.lines[0] * (CONSOLE_KEPT - 1));
    ConsoleLine& line = console.lines[0];
    line.kind = kind;
    line.team = value;
    str_SafeCopy(line.text, text ? text : "", CONSOLE_TEXT);
    console.posted++;
}

// A line of the interface's message list, and the same on screen.
void ShowLine(const char* text, int type, int value) {
    c3_AddMessageLine(text, type, value);
    // A type outside the colour table is drawn with entry 0: type 7, say, gives index 0 and plain
    // white. The message list still receives the type as it was passed.
    int colour = type >= 0 && type < (int)(sizeof kScreenColours / sizeof kScreenColours[0]) ? type : 0;
    gamemsg_AddMessage(text, kScreenColours[colour], kScreenFont);
}

int SessionActive(void) { return uiimports_Get()->sessionActive(); }

void ShowModal(const char* text) {
    // Outside a network game the game waits while the box is open.
    int pauses = !SessionActive();
    // Sampled once, so the pause, the count and the callback below agree with each other. With a
    // session active none of the three is used, since one machine's box must not hold up the
    // others.
    if (pauses) {
        console.pausingMessages++;
        uiimports_Get()->setPaused(1);
    }
    c3_ResetCursorMode();
    // The callback undoes the count and the pause taken above. It is passed only when they were
    // taken; otherwise closing the box would release a pause it never made.
    rwin_MessageBox(nullptr, text, nullptr, RWIN_MB_OK, pauses ? console_ResumeAfterMessage : nullptr);
}

// Fills a text asking for one number with a fixed precision ("%.2f" or
// "%f"); the text is data, so nothing else in it is read as a format.
void FormatDecimal(char* out, int size, const char* text, double value) {
    // Worked example: "Gamma %.2f" with 1.5 gives "Gamma 1.50". Only the first number is filled
    // in; a later "%f", and any other conversion such as "%s", is copied as plain characters. The
    // buffer must hold at least one byte, for the closing zero.
    int used = 0;
    bool done = false;
    auto put = [&](const char* piece, int length) {
        // Clips each piece to the room left, with one byte held back for the zero. With size 8 and
        // 5 used, only 2 more characters fit.
        int n = length < size - 1 - used ? length : size - 1 - used;
        if (n > 0) memcpy(out + used, piece, (size_t)n);
        if (n > 0) used += n;
    };
    for (const char* p = text ? text : ""; *p; p++) {
        if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            p++;
            continue;
        }
        // A bare "%f" prints six decimals, as printf does. Only a point and a single digit change
        // that, so "%.2f" gives two.
        int precision = 6;
        const char* q = p + 1;
        if (p[0] == '%' && q[0] == '.' && q[1] >= '0' && q[1] <= '9') {
            precision = q[1] - '0';
            q += 2;
        }
        if (p[0] == '%' && !done && *q == 'f') {
            char digits[64];
            int n = snprintf(digits, sizeof digits, "%.*f", precision, value);
            // snprintf returns the length the number would have needed, which for a huge value
            // exceeds the buffer; the clamp to 63 keeps put from reading past digits.
            put(digits, n < (int)sizeof digits ? n : (int)sizeof digits - 1);
            done = true;
            // Leaves p on the 'f', and the loop's own step then moves past it.
            p = q;
            continue;
        }
        put(p, 1);
    }
    out[used] = 0;
}

void SetGamma(const ConsoleTokens* tokens) {
    // The command list window runs commands without tokens, so choosing Gamma there ends here, as
    // does typing it without a value.
    if (!tokens || tokens->count < 2) return;
    double v = strtod(tokens->tokens[1], nullptr);
    char line[C3_MESSAGE_TEXT];
    // In a window the value is neither applied nor stored; the player only gets the text that
    // explains it.
    if (d3d_IsWindowed()) {
        str_SafeCopy(line, text_GetText(TEXT_GAMMA_WINDOWED), sizeof line);
    } else {
        d3d_SetGamma((float)v, (float)v, (float)v, 1);
        // The store receives hundredths as a whole number: 1.5 is handed over as 150. Without a
        // registered store the setting lasts only as long as the display keeps it.
        if (console.storeGamma) console.storeGamma((int)(v * 100.0));
        FormatDecimal(line, sizeof line, text_GetText(TEXT_GAMMA_SET), v);
    }
    ShowLine(line, LINE_WARNING, 0);
}

void AddPlat(int amount) {
    if (TeamRecord* team = teammgr_GetTeam(c3_GetLocalTeam())) team->plat += amount;
}

enum Vital { VITAL_HP, VITAL_MANA, VITAL_STAMINA };
// Sets one vital of every selected unit to that unit's own maximum, so a mixed selection needs no
// common value. Empty slots and units without the extra record are passed over.
void FillSelection(Vital vital) {
    for (int i = 0; i < groupmgr_GetSelectionCount(); i++) {
        DCB* unit = groupmgr_GetSelectedMember(i);
        if (!unit || !unit->extra) continue;
        switch (vital) {
        case VITAL_HP: dcbs_SetHP(unit, dcbs_GetMaxHitPoints(unit)); break;
        case VITAL_MANA: dcbs_SetMana(unit, dcbs_GetMaxMana(unit)); break;
        case VITAL_STAMINA: dcbs_SetStamina(unit, dcbs_GetMaxStamina(unit)); break;
        }
    }
}

// level > 0: that level; otherwise one level up.
void SetLevel(DCB* unit, int level) {
    if (!unit || !unit->extra || !unit->def) return;
    // The old level has to be read before the next call overwrites it, because
    // dcbs_ApplyLevelChange works from the level the unit had.
    int old = unit->extra->level;
    // A unit at level 4 goes to 5 when level is 0, and to 20 when level is 20. No upper limit is
    // applied here to the step of one.
    dcbs_SetLevelAndExperience(unit, level > 0 ? level : old + 1, 0);
    dcbs_ApplyLevelChange(unit, old, 0);
}

// The test shared by the troop and Kest commands: a unit of the local team, of the given type,
// able to gain levels and not dying. The def and extra pointers are tested first, since the rest
// reads through them.
bool IsOwnUnitOfType(const DCB* unit, int unitType) {
    return unit->def && unit->extra && unit->extra->team == c3_GetLocalTeam() &&
           !(unit->def->attrib & OBJDEF_DOESNT_LEVEL) && !(unit->flags & DCBF_DYING) &&
           unit->def->unit_type == unitType;
}

void SetTroopLevels(int level) {
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* unit) {
        if (IsOwnUnitOfType(unit, UNITTYPE_TROOP)) SetLevel(unit, level);
    });
}

void SetKnightLevels(int level) {
    // A knight slot may have no unit; SetLevel returns at once on null, so the loop needs no test
    // of its own.
    for (int i = 0; i < C3_KNIGHTS; i++) SetLevel(c3_GetKnight(i), level);
}

void SetKestLevel(int level) {
    DCB* kest = nullptr;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* unit) {
        // The walk goes on over the remaining objects after a match, so the test on kest keeps the
        // first one found. With no match it stays null and SetLevel does nothing.
        if (!kest && IsOwnUnitOfType(unit, UNITTYPE_KEST)) kest = unit;
    });
    SetLevel(kest, level);
}

void CloseCommandList(void) {
    RWin* list = console.commandList;
    // The pointer is cleared before the window is destroyed, so nothing that runs during the
    // destruction can find a list that is going away.
    console.commandList = nullptr;
    if (list) rwin_DestroyWindow(list);
}

// A team that this machine's team and that team both regard as allied.
int AlliedBothWays(int team) {
    int local = c3_GetLocalTeam();
    // Both directions are asked because the relation is held per side: a team that has declared
    // itself allied to us, without our having done the same, does not pass.
    return teammgr_GetRelation(local, team) >= ATTITUDE_ALLIED && teammgr_GetRelation(team, local) >= ATTITUDE_ALLIED;
}

}  // namespace

// ---------------------------------------------------------------- start and stop

int console_Init(void) {
    // The two callbacks may be registered before the console starts, so they are carried across
    // the reset below. console_Shutdown does not keep them; after it they must be set again.
    ConsoleChatSendFn send = console.sendChat;
    ConsoleGammaStoreFn store = console.storeGamma;
    console = {};
    console.sendChat = send;
    console.storeGamma = store;
    console.initialised = 1;
    return 1;
}

// The windows belong to the toolkit, which takes them down with itself.
void console_Shutdown(void) { console = {}; }
void console_SetChatSender(ConsoleChatSendFn send) { console.sendChat = send; }
void console_SetGammaStore(ConsoleGammaStoreFn store) { console.storeGamma = store; }

// ---------------------------------------------------------------- messages

void console_PostMessage(int kind, int value, const char* text) {
    if (!text) text = "";
    // Kept before the kind is looked at, so the history holds the text as it was posted, including
    // messages the cases below decide not to show.
    Keep(kind, value, text);
    char line[C3_MESSAGE_TEXT];
    switch (kind) {
    case CONSOLE_MSG_SYSTEM:
    case CONSOLE_MSG_SYSTEM_LINE: ShowLine(text, LINE_EVENT, value); break;
    case CONSOLE_MSG_CHAT:
        // The team's name is joined on before the control bytes are removed, so the name is
        // cleaned along with the text.
        str_SafeSprintf(line, sizeof line, "%s: %s", teammgr_GetTeamName(value), text);
        c3_StripChatControls(line);
        ShowLine(line, LINE_SYSTEM, value);
        break;
    case CONSOLE_MSG_TEAM_CHAT:
        // The own team's line, or an ally's that the network passed on.
        if (value != c3_GetLocalTeam() && !AlliedBothWays(value)) break;
        str_SafeSprintf(line, sizeof line, "%s: %s", teammgr_GetTeamName(value), text);
        c3_StripChatControls(line);
        ShowLine(line, LINE_TEAM, value);
        break;
    case CONSOLE_MSG_ALERT: ShowLine(text, LINE_TEAM, value); break;
    case CONSOLE_MSG_MODAL: ShowModal(text); break;
    case CONSOLE_MSG_OWN_TEAM:
        // Team 0 stands for everyone here; any other value must be the local team or the message
        // is not shown.
        if (value == 0 || value == c3_GetLocalTeam()) ShowLine(text, LINE_ALERT, value);
        break;
    case CONSOLE_MSG_QUEST:
        gamemsg_AddMessage(text, kQuestColour, kScreenFont);
        if (!mission_IsTutorial()) sound_PlayGameMessage(kVoiceQuest);
        break;
    case CONSOLE_MSG_QUEST_UPDATE: gamemsg_AddMessage(text, kQuestColour, kScreenFont); break;
    case CONSOLE_MSG_ANNOUNCEMENT: gamemsg_AddMessage(text, kAnnouncementColour, kScreenFont); break;
    default: break;
    }
}

// Looks the text up in the mission's strings and posts it. A missing or empty string is replaced
// by a line that names the number, for example "Error: Can't find string ID 600", and posted with
// the same kind and value so that it turns up where the real text would have.
void console_PostMessageID(int kind, int value, int textId) {
    const char* text = mission_GetString(textId);
    char line[kIdFormat];
    if (!text)
        str_SafeSprintf(line, sizeof line, "Error: Can't find string ID %i", textId);
    else if (!text[0])
        str_SafeSprintf(line, sizeof line, "<<Empty String, ID %i>>", textId);
    else {
        console_PostMessage(kind, value, text);
        return;
    }
    console_PostMessage(kind, value, line);
}

void console_SendChat(int kind, int value, const char* text) {
    const TeamRecord* team = teammgr_GetTeam(value);
    // An eliminated team can no longer speak: the line is neither sent nor shown locally. A value
    // with no team record passes.
    if (team && team->eliminated) return;
    // Only the two chat kinds go out to other machines. Whatever the kind, the line is then posted
    // here too, so the sender sees it without waiting for it to come back.
    if ((kind == CONSOLE_MSG_CHAT || kind == CONSOLE_MSG_TEAM_CHAT) && console.sendChat)
        console.sendChat(kind, value, text ? text : "");
    console_PostMessage(kind, value, text);
}

void console_ResumeAfterMessage(int32_t answer) {
    (void)answer;
    // Tested before the count drops, so that only the last open box resumes the game. With two
    // boxes open, the first answer takes the count from 2 to 1 and the game stays paused; the
    // second finds 1 and releases it.
    if (console.pausingMessages == 1) uiimports_Get()->setPaused(0);
    if (console.pausingMessages > 0) console.pausingMessages--;
}

int console_GetPausingMessages(void) { return console.pausingMessages; }
const char* console_GetLastMessage(void) { return console.posted ? console.lines[0].text : ""; }
int console_GetPostedCount(void) { return console.posted; }

// Index 0 is the newest line. Null is returned past the lines posted so far, so a caller can walk
// up from 0 until it gets null. The next post shifts the contents, so the pointer should not be
// held.
const ConsoleLine* console_GetLine(int index) {
    int kept = console.posted < CONSOLE_KEPT ? console.posted : CONSOLE_KEPT;
    return index >= 0 && index < kept ? &console.lines[index] : nullptr;
}

// ---------------------------------------------------------------- commands

/*
==================
console_Tokenize

Every position up to and including the terminating zero is looked at, so a
separator at the very end gives a last, empty token.
==================
*/
const ConsoleTokens* console_Tokenize(const char* line) {
    // The result is the console's one shared token set. A second call empties it and overwrites
    // the text it points to, so a caller must finish with it or copy it first.
    ConsoleTokens& t = console.tokens;
    t = {};
    if (!line || !line[0]) return &t;
    // The cutting writes zeros into the line, so it works on a copy; a line longer than
    // CONSOLE_LINE characters loses its end here.
    str_SafeCopy(console.lineCopy, line, sizeof console.lineCopy);
    char* s = console.lineCopy;
    int length = (int)strlen(s);
    bool quoted = false;
    bool afterSeparator = true;
    // The loop stops as soon as the last allowed token has started, so that token is not cut at
    // the next separator and keeps the whole rest of the line.
    for (int i = 0; i <= length && t.count < CONSOLE_TOKENS; i++) {
        char c = s[i];
        if (!quoted && (c == ' ' || c == ',')) {
            // Overwriting the separator ends the token before it in place. For example, say "a
            // b",c gives three tokens: say, a b and c. The blank between a and b survives because
            // the quotes are open at that point.
            s[i] = 0;
            afterSeparator = true;
        } else if (c == '"') {
            s[i] = 0;
            quoted = !quoted;
            afterSeparator = true;
        } else if (afterSeparator) {
            // A token is a pointer to its first character in the copy; its end is the zero written
            // over the next separator or the end of the line.
            t.tokens[t.count++] = &s[i];
            afterSeparator = false;
        }
    }
    return &t;
}

int console_FindCommand(const char* name) {
    if (!name) return CONSOLE_NULL;
    // The code returned is the row's index, and console_Execute indexes the table by code, so the
    // rows must stay in the order of the command codes. Row 0 is skipped because its code also
    // means "not found".
    for (int code = 1; code < CONSOLE_COMMANDS; code++)
        if (strcasecmp(kCommands[code].name, name) == 0) return code;
    return CONSOLE_NULL;
}

void console_RunLine(const char* line) {
    const ConsoleTokens* tokens = console_Tokenize(line);
    if (tokens->count == 0) return;
    // The developer windows' command, only in a developer run.
    if (c3dev_WindowsEnabled() && strcasecmp(tokens->tokens[0], "devwindow") == 0) {
        // This name is handled before the table and never reaches console_IsAllowed, so neither
        // the session nor the main state matters to it.
        c3dev_OpenWindow(tokens->count > 1 ? tokens->tokens[1] : "");
        return;
    }
    int code = console_FindCommand(tokens->tokens[0]);
    if (code != CONSOLE_NULL) console_Execute(code, tokens);
}

const ConsoleCommand* console_GetCommand(int code) {
    return code >= 0 && code < CONSOLE_COMMANDS ? &kCommands[code] : nullptr;
}

// The only gate for commands, whether typed or picked from the list. In a session a command needs
// CONSOLE_IN_SESSION and must not be local: MenuBar passes, Pause fails for want of the flag, and
// Purseup fails on both counts. CONSOLE_MISSION further limits a command to a running mission.
int console_IsAllowed(const ConsoleCommand* command, int sessionActive, int32_t mainState) {
    if (!command) return 0;
    if (sessionActive && (!(command->flags & CONSOLE_IN_SESSION) || command->local)) return 0;
    return !(command->flags & CONSOLE_MISSION) || mainState == MAIN_STATE_MISSION;
}

void console_Execute(int code, const ConsoleTokens* tokens) {
    // Keeps the table access below in range and turns away code 0, which is what the list window
    // passes when no row is selected.
    if (code < 1 || code >= CONSOLE_COMMANDS) return;
    if (!console_IsAllowed(&kCommands[code], SessionActive(), uiimports_Get()->getState())) return;
    switch (code) {
    case CONSOLE_QUESTION:
    case CONSOLE_HELP: console_OpenCommandList(); break;
    case CONSOLE_GAMMA: SetGamma(tokens); break;
    case CONSOLE_PAUSE: uiimports_Get()->setPaused(!uiimports_Get()->isPaused()); break;
    case CONSOLE_MENUBAR: c3_RefreshHUDWindow(kHudMenuBar); break;
    case CONSOLE_PURSEUP: AddPlat(1000); break;
    case CONSOLE_GLITZGLITZ: AddPlat(10000); break;
    case CONSOLE_WIN: missionend_ShowPopup(kPopupWin, c3_GetLocalTeam(), 0); break;
    case CONSOLE_LOSE: missionend_ShowPopup(kPopupWin, 0, 0); break;
    // Any mode other than hidden switches to hidden, and hidden switches back to drawn, so using
    // the command twice does not restore a third mode.
    case CONSOLE_FOG: c3_SetFogDisplayMode(c3_GetFogDisplayMode() == C3_FOG_HIDDEN ? kFogDrawn : C3_FOG_HIDDEN); break;
    case CONSOLE_ALL_MAPS: playerprofile_RevealAllMissions(1); break;
    case CONSOLE_FILL_MANA: FillSelection(VITAL_MANA); break;
    case CONSOLE_FILL_STAMINA: FillSelection(VITAL_STAMINA); break;
    case CONSOLE_HEAL: FillSelection(VITAL_HP); break;
    case CONSOLE_TROOPS_HIGH: SetTroopLevels(kTroopHighLevel); break;
    case CONSOLE_KNIGHTS_HIGH: SetKnightLevels(kKnightHighLevel); break;
    case CONSOLE_KEST_HIGH: SetKestLevel(kKestHighLevel); break;
    // Level 0 asks SetLevel for one step up instead of a fixed level.
    case CONSOLE_KEST_UP: SetKestLevel(0); break;
    case CONSOLE_KNIGHTS_UP: SetKnightLevels(0); break;
    case CONSOLE_TROOPS_UP: SetTroopLevels(0); break;
    case CONSOLE_UNLIMITED_MANA: spell_SetTeamManaExemption(c3_GetLocalTeam()); break;
    case CONSOLE_UNLIMITED_STAMINA: spell_SetTeamStaminaExemption(c3_GetLocalTeam()); break;
    default: break;  // the upgrades command does nothing
    }
}

// ---------------------------------------------------------------- windows

void console_Open(void) {
    // A second console is never opened over the first, and nothing opens before console_Init has
    // run.
    if (!console.initialised || console.window) return;
    RWin* root = rwin_GetRootWindow();
    if (!root) return;
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.x = kConsoleLeft;
    desc.y = root->height / 2;
    // Leaves the same margin on both sides: a root window 800 wide gives a console 600 wide
    // starting at 100.
    desc.width = root->width - 2 * kConsoleLeft;
    desc.height = kConsoleHeight;
    desc.proc = console_WndProc;
    console.window = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
}

int console_IsOpen(void) { return console.window != nullptr; }
RWin* console_GetWindow(void) { return console.window; }

/*
==================
console_WndProc

The edit box tells its parent when it loses the focus, by Enter, Escape or a
click elsewhere; the line typed so far runs in each case.
==================
*/
int64_t console_WndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc desc = {};
        desc.parent = window;
        desc.flags = RWF_VISIBLE;
        desc.id = kEditId;
        desc.style = RWIN_ES_KEEPONESCAPE;
        desc.width = window->width;
        desc.height = window->height;
        desc.backgroundColour = kHalfBlack;
        desc.textColour = 0xFFFFFFFF;
        // The edit box is sent a button press as if it had been clicked, so the player can type
        // without reaching for the mouse.
        if (RWin* edit = rwin_CreateWindow(RWIN_KIND_EDIT, &desc)) rwin_SendMessage(edit, RWM_LBUTTONDOWN, 0, 0);
        break;
    }
    case RWM_COMMAND:
        if (a == kEditId) {
            RWin* edit = rwin_GetChildByID(window, kEditId);
            char line[RWIN_TEXT_SIZE];
            // The text belongs to the edit box, which goes down with this window, so it is copied
            // out before the window is destroyed.
            str_SafeCopy(line, edit ? edit->text : "", sizeof line);
            // The window goes first: a command may open another console.
            if (console.window == window) console.window = nullptr;
            rwin_DestroyWindow(window);
            if (line[0]) console_RunLine(line);
            // The window no longer exists at this point, so the message must not go on to
            // rwin_DefWindowProc.
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

RWin* console_OpenCommandList(void) {
    // Asking again while the list is open returns the same window. If creation failed, the pointer
    // is still null and the next call tries once more.
    if (console.commandList) return console.commandList;
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.x = kListLeft;
    desc.y = kListTop;
    desc.width = kListWidth;
    desc.height = kListHeight;
    desc.backgroundColour = kHalfBlack;
    desc.proc = console_CommandListWndProc;
    console.commandList = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    return console.commandList;
}

RWin* console_GetCommandList(void) { return console.commandList; }

int64_t console_CommandListWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc desc = {};
        desc.parent = window;
        desc.flags = RWF_VISIBLE;
        desc.x = (window->width - 200) / 2;
        desc.y = 10;
        desc.width = 200;
        desc.height = 20;
        desc.textColour = 0xFFFFFFFF;
        str_SafeCopy(desc.text, "Console Command List", sizeof desc.text);
        rwin_CreateWindow(RWIN_KIND_LABEL, &desc);

        desc = {};
        desc.parent = window;
        desc.flags = RWF_VISIBLE;
        desc.id = kListId;
        // Sorted, so a row lands at its place in the order and not at the end; the index that the
        // add message returns is therefore the one to use for the row's data.
        desc.style = RWIN_LBS_SORTED;
        desc.x = 10;
        desc.y = 40;
        desc.width = window->width - 20;
        // With the window 400 high the list takes 300, from 40 down to 340, which leaves the
        // bottom 60 for the button.
        desc.height = window->height - 100;
        desc.backgroundColour = 0xFFFFFFFF;
        if (RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc)) {
            rwin_SendMessage(list, RWM_LB_ADDCOLUMN, 0, 0);
            rwin_SendMessage(list, RWM_LB_ADDCOLUMN, kDescriptionColumn, 0);
            for (const ConsoleCommand& c : kCommands) {
                // Hidden commands can still be typed but are not listed, which leaves five rows:
                // ?, Help, Gamma, Pause and MenuBar.
                if (c.code == CONSOLE_NULL || (c.flags & CONSOLE_HIDDEN)) continue;
                char row[RWIN_TEXT_SIZE];
                // The tab divides the row between the two columns added above, so the description
                // starts at kDescriptionColumn.
                if (c.description && c.description[0])
                    str_SafeSprintf(row, sizeof row, "%s\t%s", c.name, c.description);
                else
                    str_SafeCopy(row, c.name, sizeof row);
                int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)row, 0);
                // Each row carries its command's code, so a double click finds the command without
                // reading the row's text or depending on the sorted order. The index is used at
                // once because a later insertion may shift it.
                rwin_SendMessage(list, RWM_LB_SETDATA, index, c.code);
            }
        }

        desc = {};
        desc.parent = window;
        desc.flags = RWF_VISIBLE;
        desc.id = kOkId;
        desc.width = kButtonWidth;
        desc.height = kButtonHeight;
        desc.bitmapReload = 1;
        str_SafeCopy(desc.text, "OK", sizeof desc.text);
        str_SafeCopy(desc.bitmap, "dmgbutton.tga", sizeof desc.bitmap);
        if (RWin* ok = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc))
            rwin_MoveWindow(ok, (window->width - ok->width) / 2, window->height - 10 - ok->height, ok->width,
                            ok->height);
        break;
    }
    case RWM_COMMAND:
        if (a == kOkId) {
            CloseCommandList();
            return 1;
        }
        break;
    case RWM_LISTDBLCLK:
        if (a == kListId) {
            RWin* list = rwin_GetChildByID(window, kListId);
            // The selection and its code are fetched while the list still exists. No list or no
            // selection ends up as code 0, which console_Execute ignores.
            int64_t selected = list ? rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
            int code = selected >= 0 ? (int)rwin_SendMessage(list, RWM_LB_GETDATA, selected, 0) : 0;
            // Closed before the command runs, because Help opens this very list: in the other
            // order it would be handed the existing window, which would then be closed straight
            // away.
            CloseCommandList();
            // There is no typed line behind a double click, so the command gets no tokens and must
            // cope with null.
            console_Execute(code, nullptr);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
