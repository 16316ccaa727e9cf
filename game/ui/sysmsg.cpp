// System alerts, least form (see sysmsg.h).
#include "game/ui/sysmsg.h"

#include <cstring>

namespace {
struct SysMsgData {
    int initialised;
    SysMsgTimeFn timeSource;
    SysMsgAlert ring[SYSMSG_KEPT];
    int posted;
};
SysMsgData sysmsg;
}  // namespace

int sysmsg_Init(SysMsgTimeFn timeSource) {
    sysmsg = {};
    sysmsg.initialised = 1;
    sysmsg.timeSource = timeSource;
    return 1;
}

void sysmsg_Shutdown(void) { sysmsg = {}; }

void sysmsg_Post(int kind, float x, float y, int a, int b) {
    (void)a;
    (void)b;
    memmove(&sysmsg.ring[1], &sysmsg.ring[0], sizeof sysmsg.ring[0] * (SYSMSG_KEPT - 1));
    SysMsgAlert& alert = sysmsg.ring[0];
    alert.kind = kind;
    alert.x = x;
    alert.y = y;
    alert.time = sysmsg.timeSource ? sysmsg.timeSource() : 0;
    sysmsg.posted++;
}

int sysmsg_GetPostedCount(void) { return sysmsg.posted; }

const SysMsgAlert* sysmsg_GetAlert(int index) {
    int kept = sysmsg.posted < SYSMSG_KEPT ? sysmsg.posted : SYSMSG_KEPT;
    return index >= 0 && index < kept ? &sysmsg.ring[index] : nullptr;
}

void sysmsg_Clear(void) {
    memset(sysmsg.ring, 0, sizeof sysmsg.ring);
    sysmsg.posted = 0;
}
