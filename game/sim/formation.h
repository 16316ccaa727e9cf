// Formations: where each unit of a group sent to one point stands. Four
// formation types, each a table of 12 slots for 8 headings, turned toward the
// direction of travel and spread by the size of the largest unit; and the
// class ranking that orders units in groups and automatic spell casting.
#pragma once
#include <cstdint>

struct DCB;

constexpr int FORMATION_TYPES = 4;
constexpr int FORMATION_HEADINGS = 8;
constexpr int FORMATION_SLOTS = 12;

enum : int32_t {
    FORMATION_BLOCK = 0,   // three columns
    FORMATION_FILES = 1,   // two files
    FORMATION_ROW = 2,     // two ranks of six
    FORMATION_COLUMN = 3,  // wedge-headed column
};

// Headings, clockwise from north.
enum : int32_t {
    HEADING_NORTH = 0,
    HEADING_NORTHEAST = 1,
    HEADING_EAST = 2,
    HEADING_SOUTHEAST = 3,
    HEADING_SOUTH = 4,
    HEADING_SOUTHWEST = 5,
    HEADING_WEST = 6,
    HEADING_NORTHWEST = 7,
};

struct FormationSlot {
    float x, y;  // cells
};

struct FormationOffset {
    int32_t x, y;  // cells
};

// Builds the tables and sets the block formation; owns nothing to release.
int formation_Init(void);

int32_t formation_GetFormationType(void);
void formation_SetFormationType(int32_t type);

// The heading whose sector holds the binary angle (0 east, counter-clockwise).
int formation_GetHeading(uint32_t angle);
// A slot of the built tables; null for an index out of range.
const FormationSlot* formation_GetSlot(int type, int heading, int slot);

// The first unit's position (useFirst) or the mean position of the units, in
// cells; units without a record are left out of the mean.
void formation_GetCentre(int count, DCB* const* units, int useFirst, float* x, float* y);
// Fills out with count offsets (0..12; more are cut to 12) of the type's
// heading for the angle, spread by spacing and centred on the first slot
// (useFirst) or on the mean of the used slots. Returns the count filled.
int formation_GetSlotOffsets(int count, float spacing, int type, FormationOffset* out, uint32_t angle, int useFirst);
// 1..6 by the unit's class; 0 for a class outside 1..17 or a unit without state.
int formation_GetClassRank(const DCB* unit);

// Debugging aid the game never calls: one 8 x 8 picture per heading of the
// type, "north.tga" .. "northwest.tga" in the folder, a pixel per slot.
// Returns the number of files written.
int formation_WriteHeadingImages(int type, const char* folder);
