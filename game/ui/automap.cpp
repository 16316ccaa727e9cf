// The mini-map, least form (see automap.h).
#include "game/ui/automap.h"

#include <cstring>

namespace {
struct AutomapData {
    AutomapPing ring[AUTOMAP_PINGS_KEPT];
    int count;
};
AutomapData automap;
}  // namespace

void automap_AddPing(int32_t x, int32_t y, uint32_t colour) {
    memmove(&automap.ring[1], &automap.ring[0], sizeof automap.ring[0] * (AUTOMAP_PINGS_KEPT - 1));
    automap.ring[0] = {x, y, colour};
    automap.count++;
}

int automap_GetPingCount(void) { return automap.count; }

const AutomapPing* automap_GetPing(int newest) {
    if (newest < 0 || newest >= AUTOMAP_PINGS_KEPT || newest >= automap.count) return nullptr;
    return &automap.ring[newest];
}

void automap_ClearPings(void) { automap = {}; }
