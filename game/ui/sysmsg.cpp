// System alerts (see sysmsg.h).
//
// The ring is written at "newest + 1" and never compacted: an entry only
// leaves it when the ring comes round to it again. The voice of a kind that
// has two is chosen with the C library's generator, never a game stream: a
// voice is only heard, and the simulation must draw the same numbers on every
// machine whatever each one hears.
#include "game/ui/sysmsg.h"

#include <cstdlib>
#include <cstring>

#include "game/ui/c3.h"
#include "shared/core/error.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/sound/sound.h"

namespace {

// What each kind plays and shows. voice -1 is silent; two voices are
// "voice" and "voice + 1"; text 0 shows none.
struct AlertKind {
    int16_t voice;
    int16_t twoVoices;
    int16_t text;
};
constexpr AlertKind kKinds[SYSMSG_LAST_KIND + 1] = {
    {-1, 0, 0},                                  // 0: no kind
    {9, 0, TEXT_ALERT_MINE_EMPTY_ID},            // a mine ran out
    {19, 0, TEXT_ALERT_BUILDING_FINISHED_ID},    // a building finished
    {20, 0, TEXT_ALERT_UNIT_READY_ID},           // a unit ready
    {21, 0, TEXT_ALERT_REINFORCEMENTS_ID},       // reinforcements
    {24, 0, TEXT_ALERT_BUILDING_UPGRADE_ID},     // a building upgrade researched
    {23, 0, TEXT_ALERT_RESEARCH_DONE_ID},        // another upgrade researched
    {25, 0, TEXT_ALERT_KEST_FALLEN_ID},          // the local Kest
    {27, 0, TEXT_ALERT_ENEMY_KEST_FALLEN_ID},    // an enemy Kest
    {26, 0, TEXT_ALERT_KNIGHT_FALLEN_ID},        // a local Knight
    {28, 0, TEXT_ALERT_ENEMY_KNIGHT_FALLEN_ID},  // an enemy Knight
    {-1, 0, TEXT_ALERT_NEW_OBJECTIVE_ID},        // a new objective
    {44, 1, TEXT_ALERT_BUILDING_LOST_ID},        // a building lost to capture
    {42, 1, TEXT_ALERT_BUILDING_CAPTURED_ID},    // a building captured
    {11, 0, TEXT_ALERT_LOW_PLAT_ID},             // plat below 100
    {12, 1, TEXT_ALERT_BUILDING_ATTACKED_ID},    // a building under attack
    {14, 1, TEXT_ALERT_TROOPS_ATTACKED_ID},      // troops under attack
    {15, 0, TEXT_ALERT_TROOPS_ATTACKED_ID},      // troops under attack by a trap
    {17, 0, TEXT_ALERT_KEST_ATTACKED_ID},        // the Kest under attack by a trap
    {16, 1, TEXT_ALERT_KEST_ATTACKED_ID},        // the Kest under attack
    {18, 0, TEXT_ALERT_KNIGHT_ATTACKED_ID},      // a Knight under attack
    {41, 0, TEXT_ALERT_ALLY_ATTACKED_ID},        // an ally under attack
    {-1, 0, 0},                                  // a silent place
};

struct SysMsgData {
    int initialised;
    SysMsgTimeFn timeSource;
    SysMsgAlert entries[SYSMSG_KEPT];
    int newest;  // -1 while empty
    int browse;  // -1: the next step answers the newest
    int posted;
};
SysMsgData sysmsg;

uint32_t Now(void) { return sysmsg.timeSource ? (uint32_t)sysmsg.timeSource() : 0u; }

bool IsLocated(int kind) { return kind >= SYSMSG_FIRST_LOCATED && kind <= SYSMSG_LAST_KIND; }

// A located alert near (x, y) that still suppresses repeats.
bool HeldBack(float x, float y, uint32_t now) {
    for (const SysMsgAlert& e : sysmsg.entries) {
        if (e.kind < SYSMSG_FIRST_LOCATED || !(now < e.expiry)) continue;
        float dx = e.x - x, dy = e.y - y;
        if (dx * dx + dy * dy < SYSMSG_NEAR_SQUARED) return true;
    }
    return false;
}

int Older(int index) { return index == 0 ? SYSMSG_KEPT - 1 : index - 1; }

}  // namespace

int sysmsg_Init(SysMsgTimeFn timeSource) {
    sysmsg = {};
    sysmsg.initialised = 1;
    sysmsg.timeSource = timeSource;
    sysmsg_Reset();
    return 1;
}

void sysmsg_Shutdown(void) { sysmsg = {}; }

void sysmsg_Reset(void) {
    for (SysMsgAlert& e : sysmsg.entries) {
        e.kind = 0;
        e.x = e.y = 0.0f;
    }
    sysmsg.newest = -1;
    sysmsg.browse = -1;
    sysmsg.posted = 0;
}

int sysmsg_Post(int kind, float x, float y, int a, int b) {
    (void)a;
    (void)b;
    if (kind < 1 || kind > SYSMSG_LAST_KIND) {
        REPORT(ERROR_LEVEL_WARNING, "Unknown alert kind %d", kind);
        return 0;
    }
    uint32_t now = Now();
    if (IsLocated(kind) && HeldBack(x, y, now)) return 0;
    sysmsg.newest = sysmsg.newest < 0 || sysmsg.newest == SYSMSG_KEPT - 1 ? 0 : sysmsg.newest + 1;
    SysMsgAlert& e = sysmsg.entries[sysmsg.newest];
    e = {};
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.expiry = now + SYSMSG_HOLD_STEPS;
    sysmsg.browse = -1;
    sysmsg.posted++;
    c3_AddMessageLine(sysmsg_GetEventMessage(kind), SYSMSG_LINE_TYPE, sysmsg.newest);
    return 1;
}

const char* sysmsg_GetEventMessage(int kind) {
    if (kind < 1 || kind > SYSMSG_LAST_KIND) return nullptr;
    const AlertKind& k = kKinds[kind];
    if (k.voice >= 0) sound_PlayGameMessage(k.voice + (k.twoVoices ? rand() % 2 : 0));
    return k.text ? text_GetText(k.text) : nullptr;
}

const SysMsgAlert* sysmsg_PreviousAlert(void) {
    if (sysmsg.newest < 0) return nullptr;
    if (sysmsg.browse < 0) {
        sysmsg.browse = sysmsg.newest;
        return &sysmsg.entries[sysmsg.browse];
    }
    int first = Older(sysmsg.browse);
    int at = first;
    for (int steps = 1; steps < SYSMSG_KEPT && sysmsg.entries[at].kind == 0; steps++) at = Older(at);
    sysmsg.browse = sysmsg.entries[at].kind ? at : first;
    return &sysmsg.entries[sysmsg.browse];
}

const SysMsgAlert* sysmsg_Entry(int index) {
    if (index < 0 || index >= SYSMSG_KEPT) {
        REPORT(ERROR_LEVEL_ERROR, "Bad index in sysmsg_Entry()");
        return nullptr;
    }
    return &sysmsg.entries[index];
}

int sysmsg_GetNewestIndex(void) { return sysmsg.newest; }
int sysmsg_GetBrowseIndex(void) { return sysmsg.browse; }

int sysmsg_GetPostedCount(void) { return sysmsg.posted; }

const SysMsgAlert* sysmsg_GetAlert(int index) {
    int kept = sysmsg.posted < SYSMSG_KEPT ? sysmsg.posted : SYSMSG_KEPT;
    if (index < 0 || index >= kept) return nullptr;
    return &sysmsg.entries[(sysmsg.newest - index + SYSMSG_KEPT) % SYSMSG_KEPT];
}
