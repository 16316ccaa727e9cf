// The mini-map, least form: it is not drawn yet, but every ping is kept, with
// its cell and colour, in a ring of the last 8, which the interface (and
// tests) read back.
#pragma once
#include <cstdint>

// A ping at a cell in a colour (the PingMap command).
void automap_AddPing(int32_t x, int32_t y, uint32_t colour);

constexpr int AUTOMAP_PINGS_KEPT = 8;

struct AutomapPing {
    int32_t x, y;  // cost-map cells
    uint32_t colour;
};

int automap_GetPingCount(void);                  // pings since the last clear
const AutomapPing* automap_GetPing(int newest);  // 0 is the newest; null past the kept ones
void automap_ClearPings(void);
