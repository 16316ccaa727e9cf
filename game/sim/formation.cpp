// Formations. Only the north and northeast headings of each type are written
// out below; the other six are quarter turns of those two, built once at
// start-up. Every heading is then shifted so that its coordinates are at
// least 0: a slot offset is measured from the centre of the used slots, so
// the shift never moves a unit, it only keeps the tables easy to picture.
//
// Everything here is simulation state reached from the command executors:
// single-precision arithmetic in a fixed order, truncation toward zero.
#include "game/sim/formation.h"

#include <cstdio>

#include "game/sim/simint.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"

static const FormationSlot storedSlots[FORMATION_TYPES][2][FORMATION_SLOTS] = {
    // Block of three columns.
    {{{0, 1.5f},
      {-2, 1.5f},
      {2, 1.5f},
      {0, 0.5f},
      {-2, 0.5f},
      {2, 0.5f},
      {-2, -0.5f},
      {2, -0.5f},
      {0, -0.5f},
      {-2, -1.5f},
      {2, -1.5f},
      {0, -1.5f}},
     {{1.5f, 1.5f},
      {0.5f, 2.5f},
      {2.5f, 0.5f},
      {0.5f, 0.5f},
      {-0.5f, 1.5f},
      {1.5f, -0.5f},
      {-1.5f, 0.5f},
      {0.5f, -1.5f},
      {-0.5f, -0.5f},
      {-2.5f, -0.5f},
      {-0.5f, -2.5f},
      {-1.5f, -1.5f}}},
    // Two files.
    {{{-1, 2.5f},
      {1, 2.5f},
      {-1, 1.5f},
      {1, 1.5f},
      {-1, 0.5f},
      {1, 0.5f},
      {-1, -0.5f},
      {1, -0.5f},
      {-1, -1.5f},
      {1, -1.5f},
      {-1, -2.5f},
      {1, -2.5f}},
     {{2, 3}, {3, 2}, {1, 2}, {2, 1}, {0, 1}, {1, 0}, {-1, 0}, {0, -1}, {-2, -1}, {-1, -2}, {-3, -2}, {-2, -3}}},
    // Row: two ranks of six.
    {{{-2.5f, 1},
      {-1.5f, 1},
      {-0.5f, 1},
      {0.5f, 1},
      {1.5f, 1},
      {2.5f, 1},
      {-2.5f, -1},
      {-1.5f, -1},
      {-0.5f, -1},
      {0.5f, -1},
      {1.5f, -1},
      {2.5f, -1}},
     {{-2, 3}, {-1, 2}, {0, 1}, {1, 0}, {2, -1}, {3, -2}, {-3, 2}, {-2, 1}, {-1, 0}, {0, -1}, {1, -2}, {2, -3}}},
    // Wedge-headed column.
    {{{0, 2}, {-1, 2}, {1, 2}, {0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, -2}, {1, -2}},
     {{2, 2}, {1, 3}, {3, 1}, {1, 1}, {0, 2}, {2, 0}, {-1, 1}, {1, -1}, {-2, 0}, {0, -2}, {-3, -1}, {-1, -3}}},
};

static const char* const headingNames[FORMATION_HEADINGS] = {"north", "northeast", "east", "southeast",
                                                             "south", "southwest", "west", "northwest"};

static struct {
    int initialised;
    int built;  // the tables are also built on first use, so a caller before start-up still gets slots
    int32_t type;
    FormationSlot slots[FORMATION_TYPES][FORMATION_HEADINGS][FORMATION_SLOTS];
} formation;

/*
==================
formation_BuildTables

Headings 2, 4 and 6 are the quarter, half and three-quarter clockwise turns
of north; 3, 5 and 7 the same turns of northeast.
==================
*/
static void formation_BuildTables(void) {
    formation.built = 1;
    for (int t = 0; t < FORMATION_TYPES; t++) {
        for (int base = 0; base < 2; base++) {
            for (int s = 0; s < FORMATION_SLOTS; s++) {
                float x = storedSlots[t][base][s].x, y = storedSlots[t][base][s].y;
                formation.slots[t][base][s] = {x, y};
                formation.slots[t][base + 2][s] = {y, -x};
                formation.slots[t][base + 4][s] = {-x, -y};
                formation.slots[t][base + 6][s] = {-y, x};
            }
        }
        for (int h = 0; h < FORMATION_HEADINGS; h++) {
            FormationSlot* row = formation.slots[t][h];
            float minX = 0.0f, minY = 0.0f;
            for (int s = 0; s < FORMATION_SLOTS; s++) {
                if (row[s].x < minX) minX = row[s].x;
                if (row[s].y < minY) minY = row[s].y;
            }
            for (int s = 0; s < FORMATION_SLOTS; s++) {
                row[s].x -= minX;
                row[s].y -= minY;
            }
        }
    }
}

// The tables are plain data that live for the whole run: nothing to undo at
// shutdown, so nothing goes on the shutdown list.
int formation_Init(void) {
    formation.type = FORMATION_BLOCK;
    formation_BuildTables();
    formation.initialised = 1;
    return 1;
}

int32_t formation_GetFormationType(void) { return formation.type; }

void formation_SetFormationType(int32_t type) {
    if (type < 0 || type >= FORMATION_TYPES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "formation_SetFormationType",
                       "Formation type out of range, defaulting to row");
        type = FORMATION_ROW;
    }
    formation.type = type;
}

/*
==================
formation_GetHeading

Eight sectors of an eighth of a turn, centred on the compass points; the
bounds are the system's own, a few steps short of the exact eighths.
==================
*/
int formation_GetHeading(uint32_t a) {
    if (a < 0x0FFFFFFFu) return HEADING_EAST;
    if (a < 0x2FFFFFFDu) return HEADING_NORTHEAST;
    if (a < 0x4FFFFFFBu) return HEADING_NORTH;
    if (a < 0x6FFFFFF9u) return HEADING_NORTHWEST;
    if (a < 0x8FFFFFF7u) return HEADING_WEST;
    if (a < 0xAFFFFFF5u) return HEADING_SOUTHWEST;
    if (a < 0xCFFFFFF3u) return HEADING_SOUTH;
    if (a < 0xEFFFFFF1u) return HEADING_SOUTHEAST;
    return HEADING_EAST;
}

const FormationSlot* formation_GetSlot(int type, int heading, int slot) {
    if (type < 0 || type >= FORMATION_TYPES || heading < 0 || heading >= FORMATION_HEADINGS || slot < 0 ||
        slot >= FORMATION_SLOTS)
        return nullptr;
    if (!formation.built) formation_BuildTables();
    return &formation.slots[type][heading][slot];
}

void formation_GetCentre(int count, DCB* const* units, int useFirst, float* x, float* y) {
    float cx = 0.0f, cy = 0.0f;
    if (units && count > 0) {
        if (useFirst) {
            if (units[0]) {
                cx = (float)units[0]->x / 65536.0f;
                cy = (float)units[0]->y / 65536.0f;
            }
        } else {
            int used = 0;
            for (int i = 0; i < count; i++) {
                if (!units[i]) continue;
                cx += (float)units[i]->x / 65536.0f;
                cy += (float)units[i]->y / 65536.0f;
                used++;
            }
            if (used > 0) {
                cx /= (float)used;
                cy /= (float)used;
            }
        }
    }
    if (x) *x = cx;
    if (y) *y = cy;
}

int formation_GetSlotOffsets(int count, float spacing, int type, FormationOffset* out, uint32_t angle, int useFirst) {
    if (!out || count <= 0) return 0;
    if (count > FORMATION_SLOTS) count = FORMATION_SLOTS;
    if (type < 0 || type >= FORMATION_TYPES) type = FORMATION_ROW;
    if (!formation.built) formation_BuildTables();
    const FormationSlot* row = formation.slots[type][formation_GetHeading(angle)];

    float cx = row[0].x, cy = row[0].y;
    if (!useFirst) {
        cx = 0.0f;
        cy = 0.0f;
        for (int i = 0; i < count; i++) {
            cx += row[i].x;
            cy += row[i].y;
        }
        cx /= (float)count;
        cy /= (float)count;
    }
    int32_t centreX = (int32_t)(spacing * cx), centreY = (int32_t)(spacing * cy);
    for (int i = 0; i < count; i++) {
        out[i].x = (int32_t)(spacing * row[i].x) - centreX;
        out[i].y = (int32_t)(spacing * row[i].y) - centreY;
    }
    return count;
}

int formation_GetClassRank(const DCB* unit) {
    if (!unit || !unit->extra) return 0;
    switch (unit->extra->charclass) {
    case 9:
    case 12:
    case 14: return 1;
    case 1:
    case 2:
    case 7:
    case 10:
    case 11: return 2;
    case 3:
    case 4:
    case 13: return 3;
    case 5:
    case 6:
    case 8:
    case 15: return 4;
    case 16: return 5;  // siege
    case 17: return 6;  // harvester
    default: return 0;
    }
}

int formation_WriteHeadingImages(int type, const char* folder) {
    if (type < 0 || type >= FORMATION_TYPES) return 0;
    if (!formation.built) formation_BuildTables();
    int written = 0;
    for (int h = 0; h < FORMATION_HEADINGS; h++) {
        uint8_t pixels[8][8][3] = {};
        for (int s = 0; s < FORMATION_SLOTS; s++) {
            int px = (int)formation.slots[type][h][s].x, py = (int)formation.slots[type][h][s].y;
            if (px < 0 || px >= 8 || py < 0 || py >= 8) continue;
            // Slot 0 white, the later slots darker, so the order can be read off.
            uint8_t level = (uint8_t)(255 - 16 * s);
            pixels[py][px][0] = level;
            pixels[py][px][1] = level;
            pixels[py][px][2] = (uint8_t)(s == 0 ? 255 : 0);
        }
        char path[260];
        str_SafeSprintf(path, sizeof path, "%s%s%s.tga", folder && *folder ? folder : "", folder && *folder ? "/" : "",
                        headingNames[h]);
        int f = file_Open(path, FILE_WRITE_BINARY);
        if (!f) continue;
        // Uncompressed true-colour image, bottom-up rows (y grows northward).
        uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
        file_Write(f, header, sizeof header);
        file_Write(f, pixels, sizeof pixels);
        file_Close(f);
        written++;
    }
    return written;
}
