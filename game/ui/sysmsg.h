// System alerts: the short spoken and written notices the local player gets
// during a mission. The game rules post them with the place they concern;
// the last 32 are kept in a ring with their places. A located alert that
// repeats one posted nearby a moment ago is dropped, so that a fight does not
// talk over itself; a kept alert plays its voice and adds an alert line to
// the message lines, and the jump key steps back through the places of the
// earlier alerts. Alerts are this machine's alone: nothing here is read back
// by the simulation.
//
// Kinds: 1 a mine ran out, 2 a building finished, 3 a unit ready, 4
// reinforcements arrived, 5 a building upgrade and 6 another upgrade
// researched, 7 the local Kest and 8 an enemy Kest fell or was charmed, 9 a
// local Knight and 10 an enemy Knight, 11 a new objective, 12 a building lost
// and 13 a building taken by capture, 14 the plat fell below 100; located
// kinds: 15 a building, 16 and 17 troops, 18 and 19 the Kest, 20 a Knight, 21
// an ally under attack, 22 a silent place to jump to.
#pragma once
#include <cstdint>

constexpr int SYSMSG_KEPT = 32;
constexpr int SYSMSG_LAST_KIND = 22;
constexpr int SYSMSG_FIRST_LOCATED = 15;       // kinds 15..22 carry a place that suppresses repeats
constexpr float SYSMSG_NEAR_SQUARED = 100.0f;  // squared cells: closer repeats are dropped
constexpr uint32_t SYSMSG_HOLD_STEPS = 3000;   // frame steps an alert suppresses repeats
constexpr int SYSMSG_LINE_TYPE = 4;            // the message-line type of an alert

// The module's clock; start-up passes the frame-step counter.
typedef int32_t (*SysMsgTimeFn)(void);

struct SysMsgAlert {
    int32_t kind;     // 0 = empty
    float x, y;       // cells; 0, 0 for an alert without a place
    uint32_t expiry;  // the time at which it stops suppressing repeats
};

int sysmsg_Init(SysMsgTimeFn timeSource);  // null: the clock stands at 0
void sysmsg_Shutdown(void);
// Empties the ring, restarts the stepping and the posted count (each
// mission's start).
void sysmsg_Reset(void);
// Posts an alert of a kind at a place (cells); the last two arguments are 0.
// 1 when shown, 0 when held back as a repeat or refused; only this machine
// sees and hears it, so the simulation never reads the answer.
int sysmsg_Post(int kind, float x, float y, int a, int b);
// Plays the kind's voice and answers its text; null, and silence, for a
// kind without one.
const char* sysmsg_GetEventMessage(int kind);
// Steps back from the newest alert through the older ones, starting again at
// the newest after the oldest; null while the ring is empty.
const SysMsgAlert* sysmsg_PreviousAlert(void);
// The entry at a ring index 0..31 (reported and null outside).
const SysMsgAlert* sysmsg_Entry(int index);
int sysmsg_GetNewestIndex(void);  // -1 while empty
int sysmsg_GetBrowseIndex(void);  // the entry the stepping is on; -1 = next is the newest

// Reading back what was posted.
int sysmsg_GetPostedCount(void);                // since start or the last reset
const SysMsgAlert* sysmsg_GetAlert(int index);  // 0 newest; null outside the kept ones
