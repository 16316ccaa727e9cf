// System alerts, least form: the alerts are not shown yet, but every posted
// alert is kept, with its kind, place and the time source's time, in a ring
// of the last 16, which the interface (and tests) read back.
//
// Kinds posted by the object code: 1 a mine ran out, 5 a building upgrade and
// 6 another upgrade researched, 7 the local Kest and 8 an enemy Kest killed,
// 9 a local Knight and 10 an enemy Knight killed, 14 the local team's plat
// fell below 100.
#pragma once
#include <cstdint>

#include "game/ui/services.h"  // sysmsg_Post

constexpr int SYSMSG_KEPT = 16;

typedef int32_t (*SysMsgTimeFn)(void);

struct SysMsgAlert {
    int32_t kind;
    float x, y;    // cells; 0, 0 for an alert without a place
    int32_t time;  // from the time source, 0 without one
};

int sysmsg_Init(SysMsgTimeFn timeSource);
void sysmsg_Shutdown(void);
// sysmsg_Post is in services.h.
int sysmsg_GetPostedCount(void);                // since start or the last clear
const SysMsgAlert* sysmsg_GetAlert(int index);  // 0 newest; null outside the kept ones
void sysmsg_Clear(void);
