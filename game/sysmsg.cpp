// System alerts, least form: the time source is kept; alerts are not shown yet.
#include "game/sysmsg.h"

namespace {
struct SysMsgData {
    int initialised;
    SysMsgTimeFn timeSource;
};
SysMsgData sysmsg;
}  // namespace

int sysmsg_Init(SysMsgTimeFn timeSource) {
    sysmsg = {1, timeSource};
    return 1;
}
void sysmsg_Shutdown(void) { sysmsg = {}; }
void sysmsg_Post(int kind, float x, float y, int a, int b) {}
