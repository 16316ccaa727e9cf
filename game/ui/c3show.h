// What the interface shows the player during a mission besides the HUD:
// timed announcements in the middle of the screen, the colours of the
// message lines, click markers where orders go, the rally flag of a selected
// building, the level-up burst, the contents of the unit popups, and the
// window that tells the player whom a network game waits for.
//
// Markers, the rally flag and level-up bursts are objects of this machine
// alone: they live in the local object pool, take no id or effect-ring place
// of the shared records, and their random choices use the C library's
// generator, so that they can never disturb lockstep play.
#pragma once
#include <cstddef>
#include <cstdint>

struct DCB;
struct RWin;

constexpr int C3_SHOWN_ANNOUNCEMENTS = 9;
constexpr int C3_ANNOUNCEMENT_TEXT = 256;
constexpr int C3_RALLY_FLAG_ID = 65003;
constexpr int C3_DEF_RALLY_FLAG = 386;
constexpr int C3_DEF_CLICK_MARKER = 387;
constexpr int C3_DEF_LEVEL_UP = 1271;
constexpr int C3_DEF_PLAT_MINE = 385;
constexpr int C3_DEF_WORKED_PLAT_MINE = 1207;
// Model data ids (modeldatabindings.tab), not object definitions.
constexpr int C3_MODEL_MARKER_KIND2 = 1605;
constexpr int C3_MODEL_MARKER_KIND3 = 1606;
constexpr int C3_TEXT_WAITING_FOR_TEAM = 1695;    // "Waiting for %1..."
constexpr int C3_TEXT_WAITING_FOR_PLAYER = 1696;  // "Waiting for player %d..."
constexpr int C3_WAIT_STALL_STEPS = 51;           // stalled steps before the window shows
constexpr int C3_TEXT_PLAT = 233;                 // "Plat"
constexpr int C3_TEXT_RANK_UP = 1924;             // "%s has reached rank %d" (1697 is the alliance window's "Team")

struct C3ShownAnnouncement {
    char text[C3_ANNOUNCEMENT_TEXT];
    int32_t type;
    int32_t timer;  // ticks
    int32_t reserved;
};

// Announcements: duration 0 lasts 500 ticks, any other below 50 lasts 50.
// Types 1 and 2 replace an entry of their type; a full list replaces its
// last entry with a timer below 65,536, or drops the new one.
void c3_ShowAnnouncement(const char* text, int duration, int type);
// One tick; nothing ages while paused or in a cinematic.
void c3_UpdateAnnouncements(int paused, int inCinematic);
void c3_ClearShownAnnouncements(void);
int c3_GetShownAnnouncementCount(void);
const C3ShownAnnouncement* c3_GetShownAnnouncement(int index);
void c3_SetAnnouncementSlot(int slot, const char* text, int timer, int type);
void c3_ClearAnnouncementSlot(int slot);
// The alpha an entry is drawn with: 255, or timer x 5.1 in its last 50 ticks.
int c3_AnnouncementAlpha(int timer);
// The colour an entry is drawn in: red for type 1, yellow for the others, at
// its alpha; 0 for an entry without a timer or a text (not drawn).
uint32_t c3_InfoEntryColour(const C3ShownAnnouncement* entry);
// The announcement window (the HUD's "Info"), centred in its parent on
// creation and when the parent is resized: the entries from the top, each
// wrapped to the window's width less 10 and drawn at x 5, the next half a
// line below; nothing during a cinematic.
int64_t c3_InfoWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Message line colours: by type; a type-4 line is blue unless its value is
// the current alert (refill rule) or is 0 (added rule).
uint32_t c3_MessageColour(int type, int value, int currentAlert, int refill);

// Markers. Kind 0 makes nothing; 1..3 a marker (kinds 2 and 3 with their
// own model). With a target the marker rides on it.
DCB* c3_SpawnClickMarker(int kind, DCB* target, float x, float y);
// The level-up burst on an object (an effect of this machine alone that
// follows it), and for a unit its floating level text; the burst or null.
DCB* c3_SpawnLevelUpEffect(const DCB* object);
// Gives the object the visual item the level-up definition names (its glow
// model and its particles): the effect made, or null.
DCB* c3_ApplyVisualItem(const DCB* object);
// A rising "Level\n<level>" text particle above a unit; 1 when one was added.
int c3_FloatLevelText(const DCB* unit);
// Plat paid out at an object: a coin particle and a rising "+<amount> Plat"
// text above it; how many of the two were added.
int c3_ShowPlatGain(const DCB* object, int amount);
// Shown: the flag at the target (live, not dying) or at the centre of cell
// (x, y); a dead target or not shown removes it.
void c3_UpdateRallyFlag(int show, int targetID, int x, int y);
void c3_RemoveRallyFlag(void);
DCB* c3_GetRallyFlag(void);
void c3_ForgetRallyFlag(void);  // mission end: the pool is reset there

// Unit popups.
enum : uint32_t {
    C3_POPUP_HEALTH = 1,
    C3_POPUP_MANA = 2,
    C3_POPUP_STAMINA = 4,
    C3_POPUP_PLAT = 8,
    C3_POPUP_STRUCTURE = 16,
    C3_POPUP_NAME = 32,
    C3_POPUP_LEVEL = 64,
};
// The height of the object's model in cells (0 without one at hand).
float c3_ModelHeight(const DCB* object);
// The plat read-out of a mine: "%i", or "Unlimited" from 65,535 on.
void c3_FormatPlatMine(int amount, char* out, size_t size);
// Whether the popups of a side are shown always (profile flags word).
int c3_PopupsAlways(uint32_t profileFlags, int own);
// The name and level lines of a side (profile option word).
uint32_t c3_PopupTextLines(uint32_t profileOptions, int own, int isUnit);

// The waiting window (300 x 100, centred, half-black with a red outline and
// red text). It shows while a network session runs a mission that has
// stalled for 51 or more steps on a team other than the local one.
struct RWin;
int c3_WaitWindowWanted(int sessionActive, int inMission, int stalledSteps, int waitedTeam, int localTeam);
// Its line: text 1695 with the team's name and the number, or text 1696
// with the number when no team is named.
void c3_WaitText(char* out, int size, const char* teamName, int number);
void c3_ShowWaitWindow(int show);
void c3_UpdateWaitWindow(int localTeam);  // each interface tick: shown or destroyed by the rule
RWin* c3_GetWaitWindow(void);
int64_t c3_WaitWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
