// Water without the renderer: the cell setter, the water clock, the
// particle requests of ripples, wakes, waves and spray, the editor's effect
// points and the water bodies traced along the shores.
//
// Effects are looks only: their random turns and spray speeds come from a
// generator of the water's own, of the C library's kind, never from the
// synchronised stream nor from the library's rand(), which also draws what a
// map's random hero becomes (the object pass starts ripples as it draws, and
// how often a machine draws must not change that). A point over dry ground
// asks for nothing.
#include "shared/world/water.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/world/pdef.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"

namespace {

constexpr float kTwoPi = 6.283185307f;
// Facings are 32-bit turns with 2^32 to the full circle: 0x40000000 becomes a quarter turn, about
// 1.5708 radians.
constexpr float kBinaryToRadians = kTwoPi / 4294967296.0f;

// The state shared by all water calls. The clock paces effect points and bodies alike, and the
// visited grid carries from one body trace to the next, so that a rebuild does not walk the same
// shore again.
struct WaterState {
    int32_t clock;
    int32_t settings[3];
    int32_t effectCounts[WATER_EFFECT_KINDS];
    struct {
        float position[3];
        uint32_t value;
        int32_t next;
    } points[WATER_MAX_EFFECT_POINTS];
    int32_t pointCount;
    WaterBody bodies[WATER_MAX_BODIES];
    int32_t bodyCount;
    uint8_t visited[WATER_SIDE][WATER_SIDE];
    WaterFogQuery fog;
};
WaterState ws;

float Ground(float x, float y) { return terrain_GetHeight(x, y, 0); }

// Rounds to the nearest cell, while TraceCell below truncates: x = 3 gives column 2 here and
// column 1 there.
TerrainWaterCell CellAt(float x, float y) {
    return terrain_GetWaterCell((int)std::lround(x / 2.0f), (int)std::lround(y / 2.0f));
}

// The cell of a world position in trace steps (2 units a cell).
TerrainWaterCell TraceCell(int x, int y) { return terrain_GetWaterCell(x / 2, y / 2); }

bool Visited(int x, int y) {
    int c = x / 2, r = y / 2;
    return c >= 0 && r >= 0 && c < WATER_SIDE && r < WATER_SIDE && ws.visited[r][c];
}
// Takes trace steps, not cells; positions beyond the grid are dropped, and Visited answers false
// for them.
void Visit(int x, int y) {
    int c = x / 2, r = y / 2;
    if (c >= 0 && r >= 0 && c < WATER_SIDE && r < WATER_SIDE) ws.visited[r][c] = 1;
}

// One particle at the cell's level; false (and nothing asked) over ground
// above the level or outside the water.
bool Spawn(int kind, const float point[3], const char* name, float size, const float* effectSize,
           const float velocity[3], float rotation, uint32_t flags) {
    // A level of exactly 0 stands for no water. Ground level with the water passes, since only
    // higher ground is refused.
    TerrainWaterCell cell = CellAt(point[0], point[1]);
    if (cell.level == 0.0f || Ground(point[0], point[1]) > cell.level) return false;
    // Counted before the definition is looked up, so the counts rise even where no particle
    // scripts are loaded.
    ws.effectCounts[kind]++;
    ParticleDef* def = pdef_FindDefinition(name);
    if (!def) return true;  // no particle scripts loaded: asked, nothing to show
    Particle p;
    phandler_InitParticle(&p);
    p.definition = def;
    p.position[0] = point[0];
    p.position[1] = point[1];
    // The particle sits on the water's level; the height in the caller's point is ignored.
    p.position[2] = cell.level;
    p.colour = cell.colour;
    p.lifetime = 2000;
    p.subEffect = 0;
    p.material = def->subEffectCount > 0 ? def->subEffects[0].shapeMaterial : nullptr;
    p.size = size;
    p.weight = 1.0f;
    if (effectSize) p.effectSize = *effectSize;
    if (velocity) memcpy(p.velocity, velocity, sizeof p.velocity);
    p.rotation = rotation;
    p.flags = flags;
    if (kind == WATER_EFFECT_WAKE) {
        p.reference[0] = 0.001f;
        p.reference[1] = 0.0f;
    }
    phandler_AddParticle(&p);
    return true;
}

uint32_t lookState = 1;
// The multiplication wraps in 32 bits, and the answer is bits 16 to 30 of the state, 0 to 32767.
// From the starting state of 1 the first answer is 16838.
int LookRand() {
    lookState = lookState * 1103515245u + 12345u;
    return (int)((lookState / 65536u) % 32768u);
}

// One of 1000 steps from 0 to just under a full turn: 999 gives about 6.277.
float RandomTurn() { return (float)(LookRand() % 1000) * 0.006283185f; }

// The shore walk of a body from (x, y): true ends only this branch.
bool TraceShore(WaterBody* body, int x, int y, int steps) {
    // The start is exempt: at step 0 a visited cell is still recorded, though its visited
    // neighbours then end at once.
    if (Visited(x, y) && steps > 0) return true;
    // Bounds the recursion as well as the point array: steps 0 to 5 can record, and an unvisited
    // neighbour at step 6 stops the trace.
    if (body->shoreCount >= WATER_MAX_SHORE_POINTS || steps > 5) return false;
    if (x < 0 || y < 0 || x / 2 >= WATER_SIDE || y / 2 >= WATER_SIDE) return true;
    TerrainWaterCell cell = TraceCell(x, y);
    if (cell.level == 0.0f) return true;
    if (!(Ground((float)x, (float)y) < cell.level)) return true;
    // Offsets are 2 units, one cell, and straight neighbours come before diagonal ones. The order
    // decides the order of the shore points, which the spline later follows.
    static const int around[8][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {2, 2}, {-2, -2}, {2, -2}, {-2, 2}};
    bool shore = false;
    for (const auto& d : around)
        if (Ground((float)(x + d[0]), (float)(y + d[1])) > cell.level) shore = true;
    if (!shore) return true;
    float* p = body->shore[body->shoreCount++];
    p[0] = (float)x;
    p[1] = (float)y;
    p[2] = cell.level;
    p[3] = 0.0f;
    if (body->shoreCount >= WATER_MAX_SHORE_POINTS) return false;
    // Marked before the recursion, or two neighbouring points would call each other back and
    // forth.
    Visit(x, y);
    for (const auto& d : around)
        if (!TraceShore(body, x + d[0], y + d[1], steps + 1)) return false;
    return true;
}

}  // namespace

/*
================
Cells
================
*/
void water_ClearCellTable(void) { terrain_ClearWaterCells(); }

void water_ResetSettings(void) {
    ws.settings[0] = 0;
    ws.settings[1] = 128;
    ws.settings[2] = 255;
}

void water_ResetCells(void) {
    water_ClearCellTable();
    water_ResetSettings();
}

int water_GetSetting(int which) { return which >= 0 && which < 3 ? ws.settings[which] : 0; }

// Each part is clamped to 0 to 255: -5 is stored as 0 and 300 as 255.
void water_SetSettings(int red, int green, int blue) {
    const int parts[3] = {red, green, blue};
    for (int i = 0; i < 3; i++) ws.settings[i] = parts[i] < 0 ? 0 : (parts[i] > 255 ? 255 : parts[i]);
}

// A non-zero level over a wet cell changes nothing, not even the colour, and still answers true.
// Level 0 dries the cell, after which a new level can be set; colourOnly leaves the level as it
// is.
bool water_SetCell(int column, int row, float level, uint32_t colour, int colourOnly) {
    if (column < 0 || row < 0 || column >= WATER_SIDE || row >= WATER_SIDE) return false;
    TerrainWaterCell cell = terrain_GetWaterCell(column, row);
    if (!colourOnly) {
        if (cell.level != 0.0f && level != 0.0f) return true;  // a wet cell keeps its level
        cell.level = level;
    }
    cell.colour = colour;
    terrain_SetWaterCell(column, row, cell.level, cell.colour);
    return true;
}

/*
================
Clock
================
*/
void water_AdvanceTime(int ticks) { ws.clock += ticks; }
int32_t water_GetTime(void) { return ws.clock; }
void water_SetTime(int32_t ticks) { ws.clock = ticks; }

// The scroll repeats every 2000 ticks: a clock of 500 gives 5000 and so 0.25, a clock of -500
// gives -5000, then 15000, and so 0.75.
float water_GetScroll(void) {
    // In 64 bits and kept non-negative, so a clock that ran long or was set
    // back still gives a scroll in [0, 1).
    int64_t tenfold = ((int64_t)ws.clock * 10) % 20000;
    if (tenfold < 0) tenfold += 20000;
    return (float)tenfold * 0.00005f;
}

/*
================
Effects
================
*/
bool water_SpawnWave(const float point[3], uint32_t facing) {
    float a = (float)facing * kBinaryToRadians;
    float velocity[3] = {-0.2f * std::cos(a), -0.2f * std::sin(a), 0.0f};
    return Spawn(WATER_EFFECT_WAVE, point, "water wave 1", 2.0f, nullptr, velocity, a, 0x1 | 0x2);
}

bool water_SpawnRipple(const float point[3], float scale) {
    return Spawn(WATER_EFFECT_RIPPLE, point, "water_ripple", 2.0f, &scale, nullptr, RandomTurn(), 0x1 | 0x2);
}

// Draws three numbers from the water's generator, two for the sideways speed and one for the turn.
// The sideways parts run from 0 to 0.0999, against an upward speed of 1.
bool water_SpawnSpray(const float point[3], float scale) {
    float velocity[3] = {(float)(LookRand() % 1000) * 0.0001f, (float)(LookRand() % 1000) * 0.0001f, 1.0f};
    return Spawn(WATER_EFFECT_SPRAY, point, "water spray 1", 1.0f, &scale, velocity, RandomTurn(), 0x1);
}

bool water_SpawnWake(const float point[3], uint32_t facing) {
    return Spawn(WATER_EFFECT_WAKE, point, "water_wake", 1.0f, nullptr, nullptr, (float)facing * kBinaryToRadians,
                 0x1 | 0x2);
}

int water_GetEffectCount(int kind) { return kind >= 0 && kind < WATER_EFFECT_KINDS ? ws.effectCounts[kind] : 0; }
void water_ResetEffectCounts(void) { memset(ws.effectCounts, 0, sizeof ws.effectCounts); }

// The same test that Spawn makes, so a true answer means an effect at this point would be counted.
bool water_IsWet(float x, float y) {
    TerrainWaterCell cell = CellAt(x, y);
    return cell.level != 0.0f && !(Ground(x, y) > cell.level);
}

/*
================
Effect points
================
*/
void water_AddEffectPoint(const float point[3], uint32_t value) {
    if (ws.pointCount >= WATER_MAX_EFFECT_POINTS) return;
    auto& p = ws.points[ws.pointCount++];
    memcpy(p.position, point, sizeof p.position);
    p.value = value;
    p.next = ws.clock;
}

void water_UpdateEffectPoints(void) {
    for (int i = 0; i < ws.pointCount; i++) {
        auto& p = ws.points[i];
        // The clock must be past the due tick, not just at it: a wave at 1000 sets 1200, and the
        // next comes at 1201 or later.
        if (p.next >= ws.clock) continue;
        water_SpawnWave(p.position, p.value);
        // Counted from now rather than from the due tick, so a long pause brings one wave and no
        // burst to catch up.
        p.next = ws.clock + 200;
    }
}

int water_GetEffectPointCount(void) { return ws.pointCount; }
void water_ClearEffectPoints(void) { ws.pointCount = 0; }

/*
================
Bodies
================
*/
void water_InitBodyTable(void) {
    for (WaterBody& b : ws.bodies) water_ZeroBody(&b);
    ws.bodyCount = 0;
}

int water_GetBodyCount(void) { return ws.bodyCount; }
WaterBody* water_GetBody(int index) { return index >= 0 && index < WATER_MAX_BODIES ? &ws.bodies[index] : nullptr; }

// Overwrites the record without calling bspline_Free; water_ClearBody does that first and is the
// one for a body with a spline. The spline's n must be -1 here, not the 0 that memset leaves.
void water_ZeroBody(WaterBody* body) {
    if (!body) return;
    memset(body, 0, sizeof *body);
    body->spline.n = -1;
}

void water_ClearBody(WaterBody* body) {
    if (!body) return;
    bspline_Free(&body->spline);
    water_ZeroBody(body);
}

// Goes through the whole table, whatever the count in use, unlike water_ClearAllBodies, which
// stops at the count.
void water_FreeBodies(void) {
    for (WaterBody& b : ws.bodies) water_ClearBody(&b);
    ws.bodyCount = 0;
}

void water_ZeroBodies(void) {
    for (WaterBody& b : ws.bodies) water_ZeroBody(&b);
    ws.bodyCount = 0;
}

// The editor's whole-table loops; each reads the count in use again after every call.
void water_ClearAllBodies(void) {
    for (int i = 0; i < ws.bodyCount && i < WATER_MAX_BODIES; i++) water_ClearBody(&ws.bodies[i]);
    ws.bodyCount = 0;
}

void water_ZeroAllBodies(void) {
    for (WaterBody& b : ws.bodies) water_ZeroBody(&b);
    ws.bodyCount = 0;  // no zeroed record stays counted as in use
}

// The answer counts the visible bodies, not the waves: a body still waiting for its next tick is
// counted too.
int water_SpawnVisibleBodyEffects(void) {
    int spawned = 0;
    for (int i = 0; i < ws.bodyCount && i < WATER_MAX_BODIES; i++) {
        if (!water_IsChunkVisible(&ws.bodies[i])) continue;
        water_SpawnBodyEffects(&ws.bodies[i]);
        spawned++;
    }
    return spawned;
}

void water_SetFogQuery(WaterFogQuery query) { ws.fog = query; }

// Every body is dropped, including those outside the rectangle, and only starts inside it are
// traced again. The start flags are cleared in a pass of their own before tracing, since the
// traces set them anew.
void water_RebuildBodiesInRect(int x0, int y0, int x1, int y1) {
    water_FreeBodies();
    memset(ws.visited, 0, sizeof ws.visited);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            int c = x / 2, r = y / 2;
            if (x < 0 || y < 0 || c >= WATER_SIDE || r >= WATER_SIDE) continue;
            TerrainWaterCell cell = terrain_GetWaterCell(c, r);
            terrain_SetWaterCell(c, r, cell.level, cell.colour & ~WATER_BODY_START);
        }
    for (int y = y0; y <= y1 && ws.bodyCount < WATER_MAX_BODIES; y++)
        for (int x = x0; x <= x1 && ws.bodyCount < WATER_MAX_BODIES; x++)
            if (water_TraceBody(&ws.bodies[ws.bodyCount], x, y)) ws.bodyCount++;
}

// Walks the shore, puts the points in order, fits a spline through them as control points and
// samples it. A body needs at least 5 shore points; terrain_GetSize bounds the start in trace
// steps, two to a cell.
bool water_TraceBody(WaterBody* body, int x, int y) {
    const TerrainSize* s = terrain_GetSize();
    if (!body || x < 0 || y < 0 || x > 2 * s->width - 1 || y > 2 * s->height - 1) return false;
    static uint8_t saved[WATER_SIDE][WATER_SIDE];
    // Kept so that a walk too short to make a body can take back its marks, leaving those points
    // free for a later start. The buffer is static, so each call overwrites the last one's copy.
    memcpy(saved, ws.visited, sizeof saved);
    water_ClearBody(body);
    body->shoreCount = 0;
    TraceShore(body, x, y, 0);
    int steps = body->shoreCount;
    Visit(x, y);
    // Marks the start cell in the terrain's colour value; the first pass of
    // water_RebuildBodiesInRect removes this bit again.
    if (steps > 4 && x / 2 < WATER_SIDE && y / 2 < WATER_SIDE) {
        TerrainWaterCell cell = terrain_GetWaterCell(x / 2, y / 2);
        terrain_SetWaterCell(x / 2, y / 2, cell.level, cell.colour | WATER_BODY_START);
    }
    water_FixShorePoints(body);
    if (body->shoreCount <= 4) {
        memcpy(ws.visited, saved, sizeof saved);
        water_ZeroBody(body);
        return false;
    }
    if (!bspline_Init(&body->spline, body->shoreCount, 4)) {
        water_ZeroBody(body);
        return false;
    }
    for (int i = 0; i < body->shoreCount; i++) {
        float up[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        bspline_SetControlPoint(&body->spline, body->shore[i], i, up, 0);
    }
    bspline_ComputeKnots(&body->spline);
    water_ComputeBodySamples(body);
    return true;
}

// The walk follows one arm of the shore and then jumps back to another. The points after the jump
// are put first, in reverse: A B C | D E becomes E D A B C, so that D meets the start A. Only the
// first jump is handled.
void water_FixShorePoints(WaterBody* body) {
    int n = body->shoreCount, gap = -1;
    for (int i = 0; i + 1 < n; i++) {
        float dx = body->shore[i + 1][0] - body->shore[i][0], dy = body->shore[i + 1][1] - body->shore[i][1];
        // Compares squared distance: a straight step of 2 units gives 4 and passes, a diagonal one
        // gives 8 and counts as a gap.
        if (dx * dx + dy * dy > 4.0f) {
            gap = i;
            break;
        }
    }
    if (gap < 0) return;
    float fixed[WATER_MAX_SHORE_POINTS][4];
    int k = 0;
    for (int i = n - 1; i > gap; i--) memcpy(fixed[k++], body->shore[i], sizeof fixed[0]);
    for (int i = 0; i <= gap; i++) memcpy(fixed[k++], body->shore[i], sizeof fixed[0]);
    if (k != n) {
        REPORT(ERROR_LEVEL_ERROR, "Index mismatch in water_FixShorePoints()");
        return;
    }
    memcpy(body->shore, fixed, sizeof(float) * 4 * (size_t)n);
}

void water_ComputeBodySamples(WaterBody* body) {
    int points = body->shoreCount;
    if (points < 2) return;
    // About three samples for each shore point: 5 points give 14 samples at a twelfth of the
    // spline's length each, unless WATER_MAX_SAMPLES is smaller.
    int count = 3 * points - 1 < WATER_MAX_SAMPLES ? 3 * points - 1 : WATER_MAX_SAMPLES;
    float step = bspline_GetEnd(&body->spline) / (float)(points - 1) / 3.0f;
    int n = 0;
    for (; n < count; n++) {
        float p[4], direction[4], side[4];
        bspline_EvalPosition(&body->spline, step * (float)n, p);
        // A position of all zeros ends the sampling, so sampleCount may be lower than count.
        if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f) break;
        bspline_EvalFrame(&body->spline, step * (float)n, direction, side);
        memcpy(body->samples[n], p, sizeof p);
        memcpy(body->sides[n], side, sizeof side);
        body->shoreDistance[n] = 0.0f;
        // Feels outward in steps of 0.01 up to 5 units for the first ground above the water; the
        // distance stays 0 when none is found.
        for (float d = 0.01f; d <= 5.0f; d += 0.01f)
            if (Ground(p[0] + side[0] * d, p[1] + side[1] * d) > p[2]) {
                body->shoreDistance[n] = d;
                break;
            }
    }
    body->sampleCount = (int16_t)n;
    int below = 0, above = 0;
    for (int i = 0; i < n; i++) {
        float g =
            Ground(body->samples[i][0] + 2.0f * body->sides[i][0], body->samples[i][1] + 2.0f * body->sides[i][1]);
        if (g < body->samples[i][2])
            below++;
        else
            above++;
    }
    // One vote for the whole body: if more samples find ground below the level 2 units along their
    // side, all sides are reversed, so 8 below and 6 above reverses them. A tie changes nothing.
    if (below > above)
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 3; k++) body->sides[i][k] = -body->sides[i][k];
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < n; i++) {
        // Uses the sides after the possible reversal, so it has to follow the vote.
        body->facing[i] = matrix_Atan2(-body->sides[i][0], -body->sides[i][1]);
        for (int k = 0; k < 3; k++) {
            lo[k] = body->samples[i][k] < lo[k] ? body->samples[i][k] : lo[k];
            hi[k] = body->samples[i][k] > hi[k] ? body->samples[i][k] : hi[k];
        }
    }
    // Without samples the limits would still hold their inverted starting values; a box at the
    // origin is made instead.
    if (n == 0) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0.0f;
    terrain_MakeBox(lo, hi, body->corners, body->planes);
}

// At most one wave per call and one every 10 ticks, moving along the samples in turn: 14 samples
// take at least 140 ticks for a full round.
void water_SpawnBodyEffects(WaterBody* body) {
    if (!body || body->sampleCount <= 0 || ws.clock < body->nextSpawn) return;
    body->nextSpawn = ws.clock + 10;
    // Brings the index back into range before it is used, in case the samples have become fewer
    // since the last wave.
    if (body->sample < 0 || body->sample >= body->sampleCount) body->sample = 0;
    water_SpawnWave(body->samples[body->sample], body->facing[body->sample]);
    if (++body->sample >= body->sampleCount) body->sample = 0;
}

void water_SpawnBodySpray(WaterBody* body) {
    if (body) water_SpawnSpray(body->shore[0], 1.0f);
}

bool water_IsChunkVisible(const WaterBody* body) { return body && terrain_IsBoxVisible(body->corners, body->planes); }

// Each body passes the fog test, if a query is set, then the view test, and only then may spawn
// its wave.
void water_UpdateBodies(void) {
    for (int i = 0; i < ws.bodyCount; i++) {
        WaterBody* body = &ws.bodies[i];
        if (ws.fog) {
            bool hidden = false;
            for (int k = 0; k < 4 && !hidden; k++) {
                int v = ws.fog(body->corners[k][0], body->corners[k][1]);
                // One hidden corner is enough to skip the whole body, and the loop stops there.
                hidden = v < 0 || v == 254;
            }
            if (hidden) continue;
        }
        if (!water_IsChunkVisible(body)) continue;
        water_SpawnBodyEffects(body);
    }
}
