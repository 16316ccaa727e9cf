// River strips: ribbons laid along smooth curves over the terrain (rivers and
// roads drawn by the map maker as rows of control points with a width at
// each). The map's strip chunk fills a fixed table of 100; each strip's curve
// is sampled into centre, edge and inner-edge rows with normals and sides,
// the ends of strips that meet snap together, and a box serves view tests.
//
// The jitter of the edges is a look only: it comes from a generator of the
// strips' own, never the synchronised stream nor the C library's rand().
//
// How it is used: the map reader hands the chunk's bytes to strip_ReadChunk
// (the game builds the strips of every map it loads); drawing them is the
// editor's view's, after terrain_Render and water_Render:
// strip_UpdateAllVisibility then strip_Render (the game draws no strips);
// strip_MissionEnd at the end.
// Main thread only.
#pragma once
#include <cstdint>

#include "shared/core/bspline.h"

constexpr int STRIP_MAX = 100;                 // strips in the table
constexpr int STRIP_MAX_CONTROL_POINTS = 100;  // control points of one strip
constexpr int STRIP_ROW_POINTS = 50;           // samples of every row
constexpr int STRIP_POINT_BYTES = 36;          // a control point in the chunk
constexpr int STRIP_DEGREE = 2;
constexpr float STRIP_SNAP_DISTANCE = 0.2f;

// Strip flags; the map gives the low byte and the drawing bits (one-sided,
// fit to the banks), the table keeps in-use and visible.
enum : uint32_t {
    STRIP_IN_USE = 0x100,
    STRIP_ONE_SIDED = 0x2000,  // the left edges lie on the centre line
    STRIP_VISIBLE = 0x4000,
    STRIP_FIT_BANKS = 0x8000,  // the edges follow the banks
};

struct Strip {
    BSpline spline;  // x, y, z and the width in w
    float corners[8][3];
    float planes[6][4];
    // Rows of pointCount entries, four floats each but the distances.
    float* centre;      // "riverpts_m"
    float* right;       // "riverpts_r"
    float* left;        // "riverpts_l"
    float* innerRight;  // "riverpts_r2"
    float* innerLeft;   // "riverpts_l2"
    float* normals;     // "rivernorm"
    float* sides;       // "riverdelta"
    float* distances;   // "riverdist", one float a point
    uint32_t value;
    uint32_t flags;
    int32_t pointCount;
};

void strip_InitTable(void);
void strip_SeedJitter(uint32_t seed);
Strip* strip_Get(int index);  // null outside the table
int strip_CountInUse(void);
Strip* strip_FindFree(int* outIndex);  // null when full

// A strip of `count` (3..100) control points: positions are x, y, z and width
// (16-byte stride), up vectors likewise (null: straight up), user values may
// be null. With the table full "Max strips reached" is reported (level 2) and
// null returned.
Strip* strip_Create(int* outIndex, int count, const float* positions, const float* upVectors, const int32_t* userValues,
                    uint32_t flags, uint32_t value);

// The map's strip chunk: a count, then per strip its point count, flags and
// value and 36-byte control points (user value, x, y, z, width, up x, y, z
// and the point's flags). A chunk shorter than its counts say is refused
// whole (reported, nothing made); a strip of more than 100 points, or fewer
// than a curve needs, is skipped with a report. Then every strip is built and
// the ends snapped. The strips made.
int strip_ReadChunk(const uint8_t* data, uint32_t size);

void strip_BuildAll(void);
int strip_AllocPoints(Strip* strip, int index, int points);
void strip_BuildGeometry(Strip* strip, int index, int snap);
void strip_FitToBanks(Strip* strip, int point);
void strip_ComputeBounds(Strip* strip);
// Moves control point `pointIndex` of strip `stripIndex` onto the first
// control point (strip by strip, point by point) of another strip that lies
// within `distance` in each of x, y and z; end points meeting end points also
// take the other strip's end row entries. True when it moved.
bool strip_SnapPoint(float distance, int stripIndex, int pointIndex);
void strip_SnapEnds(Strip* strip, int index);
void strip_SnapAllEnds(void);

// Frees the rows and the curve and clears the in-use flag, keeping the low
// flag byte; null reports "Bad strip pointer".
void strip_Free(Strip* strip);
void strip_FreeAll(void);
void strip_MissionEnd(void);

void strip_UpdateVisibility(Strip* strip);
void strip_UpdateAllVisibility(void);
// Clamps a control point (36-byte records) into the map; bit 2 of its flags
// puts it on the ground.
void strip_ClampControlPoint(uint8_t* points, float x, float y, int index);
// The control point nearest in angle to a ray; true when one was found.
bool strip_PickPoint(const float origin[3], const float direction[3], int* outStrip, int* outIndex);

// Drawing (the renderer's side): each visible strip as a ribbon from its left
// to its right edge in the "RiverStrip" material of the water materials,
// faded at the outer edges. strip_Render draws nothing while hidden.
void strip_LoadMaterial(void);
void strip_FreeMaterial(void);
int strip_Render(void);  // the strips drawn
void strip_SetHidden(int hidden);
int strip_GetHidden(void);
