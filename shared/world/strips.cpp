// River strips: the table, the chunk reader, the sampled rows, bank fitting,
// end snapping, visibility and picking. Drawing is in stripsdraw.cpp, so the
// programs without a renderer may read strips too.
#include "shared/world/strips.h"

#include <cmath>
#include <cstring>

#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/world/terrain.h"

namespace {

// Keeps a fixed table of river strips and turns each one's B-spline control points into rows of
// sampled points. strip_ReadChunk checks a map chunk, makes a strip per usable record through
// strip_Create, then has strip_BuildAll allocate and fill the rows before the end snapping, which
// copies row points between neighbours. Slots are found by their in-use flag, and the functions
// that take an index work on this shared table, so a strip must be in it before it can snap. Edge
// jitter comes from one shared generator state, so the order of builds decides the shape of the
// edges. A slot owns its spline and rows until strip_Free releases them.
struct StripTable {
    Strip strips[STRIP_MAX];
    int32_t count;
};
StripTable table;

// Rows hold four floats a point, so point i starts at 4 * i. The distances row has one float a
// point and must not be indexed through here.
float* Row(float* row, int i) { return row + 4 * i; }

// A vector shorter than 0.00001 becomes zero instead of being divided by almost nothing.
// strip_FitToBanks relies on that exact zero to recognise a side without direction.
void Normalise3(float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l < 0.00001f) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

// The jitter of one edge point: -1..0.99 in hundredths. A generator of the
// strips' own, of the C library's kind: the library's rand() also draws
// what a map's random hero becomes, and a look must not change that.
uint32_t jitterState = 1;
// The state wraps modulo 2^32, and the result is bits 16 to 30, since the low bits of such a
// generator repeat quickly. From state 1 the next state is 1103527590, which gives 16838.
int JitterRand() {
    jitterState = jitterState * 1103515245u + 12345u;
    return (int)((jitterState / 65536u) % 32768u);
}
// Continuing from 16838: the remainder by 200 is 38, less 100 is -62, so the jitter is -0.62.
float Jitter() { return (float)((JitterRand() % 200) - 100) * 0.01f; }

float Ground(float x, float y) { return terrain_GetHeight(x, y, 0); }

// Takes the pointer by reference and nulls it, so freeing the same row twice does nothing the
// second time.
void FreeRow(float*& row) {
    if (row) MEM_FREE(row);
    row = nullptr;
}

// The caller owns the row and gives it back through FreeRow.
float* AllocRow(int points, int floats, const char* tag) {
    return (float*)MEM_ALLOC((uint32_t)(points * floats) * sizeof(float), MEMA_ZERO, tag);
}

bool InUse(int index) { return index >= 0 && index < STRIP_MAX && (table.strips[index].flags & STRIP_IN_USE); }

void Copy4(float* to, const float* from) { memcpy(to, from, 4 * sizeof(float)); }

}  // namespace

// Rebuilding a strip draws new jitter, so the same edges come out again only from the same seed
// and the same order of builds.
void strip_SeedJitter(uint32_t seed) { jitterState = seed; }

// Wipes the slots without freeing anything: strips that still hold rows or a spline must go
// through strip_FreeAll first, or their memory is lost.
void strip_InitTable(void) {
    memset(&table, 0, sizeof table);
    for (Strip& s : table.strips) s.spline.n = -1;
}

// Checks the range only, so a free slot is returned too; callers that need a live strip must look
// at its in-use flag.
Strip* strip_Get(int index) { return index >= 0 && index < STRIP_MAX ? &table.strips[index] : nullptr; }

int strip_CountInUse(void) {
    int n = 0;
    for (const Strip& s : table.strips) n += (s.flags & STRIP_IN_USE) != 0;
    return n;
}

// Reserves nothing: the slot stays free until strip_Create stores a strip with the in-use flag, so
// two calls in a row return the same one.
Strip* strip_FindFree(int* outIndex) {
    for (int i = 0; i < STRIP_MAX; i++)
        if (!(table.strips[i].flags & STRIP_IN_USE)) {
            if (outIndex) *outIndex = i;
            return &table.strips[i];
        }
    return nullptr;
}

// Positions and up vectors are four floats a point, the fourth position value being the strip's
// full width there. Up vectors and user values may be null. The new strip has no rows yet;
// strip_AllocPoints must run before it has any geometry.
Strip* strip_Create(int* outIndex, int count, const float* positions, const float* upVectors, const int32_t* userValues,
                    uint32_t flags, uint32_t value) {
    int index = -1;
    Strip* s = strip_FindFree(&index);
    if (!s) {
        REPORT(ERROR_LEVEL_WARNING, "Max strips reached");
        return nullptr;
    }
    if (count < STRIP_DEGREE + 1 || count > STRIP_MAX_CONTROL_POINTS || !positions) {
        REPORT(ERROR_LEVEL_WARNING, "A strip of %d control points cannot be made", count);
        return nullptr;
    }
    // Built in a local and copied into the slot at the end, so a failed spline leaves the table
    // untouched. The copy hands the spline's memory over to the slot.
    Strip fresh{};
    fresh.flags = (flags & ~(uint32_t)STRIP_VISIBLE) | STRIP_IN_USE;
    fresh.value = value;
    if (!bspline_Init(&fresh.spline, count, STRIP_DEGREE)) return nullptr;
    for (int i = 0; i < count; i++)
        bspline_SetControlPoint(&fresh.spline, positions + 4 * i, i, upVectors ? upVectors + 4 * i : nullptr,
                                userValues ? userValues[i] : 0);
    bspline_ComputeKnots(&fresh.spline);
    *s = fresh;
    if (outIndex) *outIndex = index;
    table.count = strip_CountInUse();
    return s;
}

// A chunk that ends too early is refused whole, while a record with a bad point count or a
// non-finite value is skipped alone. Returns the number of strips made, which can be lower than
// the chunk's count.
int strip_ReadChunk(const uint8_t* data, uint32_t size) {
    if (!data || size < 4) {
        REPORT(ERROR_LEVEL_WARNING, "Strip chunk of %u bytes is too short; no strips read", size);
        return 0;
    }
    // Every strip's bytes must lie inside the chunk before any is made.
    uint32_t count = byteorder_GetU32(data), at = 4;
    for (uint32_t i = 0; i < count; i++) {
        // Cannot wrap below zero: the checks in this loop keep at from passing size.
        if (size - at < 12) {
            REPORT(ERROR_LEVEL_WARNING, "Strip chunk ends inside strip %u of %u; no strips read", i, count);
            return 0;
        }
        uint32_t points = byteorder_GetU32(data + at);
        // Divides the room left rather than multiplying the count, because a huge count times the
        // point size could wrap in 32 bits and pass.
        if (points > (size - at - 12) / STRIP_POINT_BYTES) {
            REPORT(ERROR_LEVEL_WARNING, "Strip chunk ends inside strip %u of %u; no strips read", i, count);
            return 0;
        }
        at += 12 + points * STRIP_POINT_BYTES;
    }
    int made = 0;
    at = 4;
    float positions[STRIP_MAX_CONTROL_POINTS * 4], ups[STRIP_MAX_CONTROL_POINTS * 4];
    int32_t users[STRIP_MAX_CONTROL_POINTS];
    for (uint32_t i = 0; i < count; i++) {
        uint32_t points = byteorder_GetU32(data + at);
        uint32_t flags = byteorder_GetU32(data + at + 4), value = byteorder_GetU32(data + at + 8);
        const uint8_t* p = data + at + 12;
        // Moves on to the next record before any of the skips below, so a skipped strip does not
        // put the following ones out of step.
        at += 12 + points * STRIP_POINT_BYTES;
        // The local arrays hold STRIP_MAX_CONTROL_POINTS points, so this must come before the loop
        // that fills them.
        if (points > (uint32_t)STRIP_MAX_CONTROL_POINTS) {
            REPORT(ERROR_LEVEL_WARNING, "strip control point size exceeded");
            continue;
        }
        if (points < (uint32_t)STRIP_DEGREE + 1) {
            REPORT(ERROR_LEVEL_WARNING, "A strip of %u control points is skipped", points);
            continue;
        }
        bool finite = true;
        for (uint32_t k = 0; k < points; k++, p += STRIP_POINT_BYTES) {
            users[k] = (int32_t)byteorder_GetU32(p);
            for (int f = 0; f < 4; f++) {
                positions[4 * k + f] = byteorder_GetF32(p + 4 + 4 * f);
                ups[4 * k + f] = byteorder_GetF32(p + 20 + 4 * f);
                finite = finite && std::isfinite(positions[4 * k + f]) && std::isfinite(ups[4 * k + f]);
            }
        }
        if (!finite) {
            REPORT(ERROR_LEVEL_WARNING, "A strip with a point that is not a number is skipped");
            continue;
        }
        // The in-use and visible bits are the table's own, never the map's.
        if (strip_Create(nullptr, (int)points, positions, ups, users, flags & ~(uint32_t)(STRIP_IN_USE | STRIP_VISIBLE),
                         value))
            made++;
    }
    // Waits until all strips are made, because snapping copies row points from neighbours and
    // needs both sides built. Strips already in the table are rebuilt as well.
    strip_BuildAll();
    strip_SnapAllEnds();
    // The same two snaps as strip_SnapAllEnds, run again over points and rows which the first pass
    // may have changed.
    for (int s = 0; s < STRIP_MAX; s++) {
        if (!InUse(s)) continue;
        strip_SnapPoint(STRIP_SNAP_DISTANCE, s, 0);
        strip_SnapPoint(STRIP_SNAP_DISTANCE, s, table.strips[s].spline.count - 1);
    }
    return made;
}

void strip_BuildAll(void) {
    for (int i = 0; i < STRIP_MAX; i++)
        if (InUse(i)) strip_AllocPoints(&table.strips[i], i, STRIP_ROW_POINTS);
}

// Replaces any rows the strip had and fills the new ones at once. At least two points are needed
// because strip_BuildGeometry divides by the count less one. A refused call leaves the old rows as
// they were.
int strip_AllocPoints(Strip* strip, int index, int points) {
    if (!strip || points < 2 || points > STRIP_ROW_POINTS) {
        REPORT(ERROR_LEVEL_WARNING, "width array exceeded");
        return 0;
    }
    float** rows[7] = {&strip->centre,    &strip->right,   &strip->left, &strip->innerRight,
                       &strip->innerLeft, &strip->normals, &strip->sides};
    static const char* tags[7] = {"riverpts_m",  "riverpts_r", "riverpts_l", "riverpts_r2",
                                  "riverpts_l2", "rivernorm",  "riverdelta"};
    for (int r = 0; r < 7; r++) {
        FreeRow(*rows[r]);
        *rows[r] = AllocRow(points, 4, tags[r]);
    }
    FreeRow(strip->distances);
    strip->distances = AllocRow(points, 1, "riverdist");
    strip->pointCount = points;
    strip_BuildGeometry(strip, index, 0);
    return 1;
}

// Samples the spline at even parameter steps and derives the edges, inner edges, normals and
// bounds. The index serves only the optional snapping at the end.
void strip_BuildGeometry(Strip* strip, int index, int snap) {
    if (!strip || !strip->centre) return;
    int n = strip->pointCount;
    if (n > STRIP_ROW_POINTS) {
        REPORT(ERROR_LEVEL_WARNING, "width array exceeded");
        return;
    }
    float end = bspline_GetEnd(&strip->spline);
    for (int i = 0; i < n; i++) {
        // With end 4 and 5 points, u runs 0, 1, 2, 3, 4 and the stored distances 0 to 2.
        float u = end * (float)i / (float)(n - 1);
        float p[4], direction[4], side[4];
        bspline_EvalPosition(&strip->spline, u, p);
        bspline_EvalFrame(&strip->spline, u, direction, side);
        strip->distances[i] = u * 0.5f;
        // The fourth component is the full width. A width of 6 gives h = 3, and jitter then varies
        // the factor on side from 2.9 to 3.099.
        float h = p[3] * 0.5f;
        float j1 = 0.0f, j2 = 0.0f;
        // The first and last points get no jitter. The two draws are separate statements, which
        // fixes their order, and both are made for one-sided strips too.
        if (i > 0 && i < n - 1) {
            j1 = Jitter();
            j2 = Jitter();
        }
        float* c = Row(strip->centre, i);
        float* r = Row(strip->right, i);
        float* l = Row(strip->left, i);
        Copy4(c, p);
        // Clears the width that was copied along with the position.
        c[3] = 0.0f;
        for (int k = 0; k < 3; k++) {
            r[k] = p[k] + (0.1f * j1 + h) * side[k];
            l[k] = (strip->flags & STRIP_ONE_SIDED) ? p[k] : p[k] - (0.1f * j2 + h) * side[k];
        }
        r[3] = l[3] = 0.0f;
        float* sd = Row(strip->sides, i);
        Copy4(sd, side);
        Normalise3(sd);
        // Must follow the edges, the centre and the normalised side, which it reads or overwrites,
        // and come before the inner edges, which are measured from the fitted outer ones.
        if (strip->flags & STRIP_FIT_BANKS) strip_FitToBanks(strip, i);
        float* ir = Row(strip->innerRight, i);
        float* il = Row(strip->innerLeft, i);
        for (int k = 0; k < 2; k++) {
            ir[k] = r[k] - 0.4f * side[k];
            il[k] = l[k] + 0.4f * side[k];
        }
        ir[2] = il[2] = p[2];
        ir[3] = il[3] = 0.0f;
        if (strip->flags & STRIP_ONE_SIDED) Copy4(il, c);  // the inner left too lies on the centre line
    }
    // Each normal is the cross product of b, from the inner left point lowered by 0.3 out to the
    // left edge, and a, the step along that edge. On a level strip with a unit side square to the
    // edge, b is 0.4 across and 0.3 up, so the normal has 0.6 across and 0.8 vertical. Coinciding
    // edge points give a zero normal.
    for (int i = 1; i < n; i++) {
        const float* l = Row(strip->left, i);
        const float* lp = Row(strip->left, i - 1);
        const float* il = Row(strip->innerLeft, i);
        float a[3] = {l[0] - lp[0], l[1] - lp[1], l[2] - lp[2]};
        float b[3] = {l[0] - il[0], l[1] - il[1], l[2] - (il[2] - 0.3f)};
        Normalise3(a);
        Normalise3(b);
        float* nr = Row(strip->normals, i);
        nr[0] = b[1] * a[2] - b[2] * a[1];
        nr[1] = b[2] * a[0] - b[0] * a[2];
        nr[2] = b[0] * a[1] - b[1] * a[0];
        nr[3] = 0.0f;
        Normalise3(nr);
    }
    // Point 0 has no earlier point to take a step from, so it borrows the normal of point 1.
    if (n > 1) Copy4(Row(strip->normals, 0), Row(strip->normals, 1));
    strip_ComputeBounds(strip);
    if (snap) {
        strip_SnapPoint(STRIP_SNAP_DISTANCE, index, 0);
        strip_SnapPoint(STRIP_SNAP_DISTANCE, index, strip->spline.count - 1);
    }
}

// Replaces the width-based edges by walking from the centre to both sides until the ground rises
// above the strip's height. Needs the centre and side rows of this point to be filled.
void strip_FitToBanks(Strip* strip, int point) {
    const TerrainSize* size = terrain_GetSize();
    float* c = Row(strip->centre, point);
    float* edges[4] = {Row(strip->left, point), Row(strip->right, point), Row(strip->innerLeft, point),
                       Row(strip->innerRight, point)};
    // The ground already covers the centre here, so there is no open width to find and the edges
    // collapse onto it.
    if (Ground(c[0], c[1]) > c[2]) {
        for (float* e : edges) Copy4(e, c);
        return;
    }
    const float* side = Row(strip->sides, point);
    // A strip whose curve stands still (its control points all on one spot)
    // has no side to walk along: its edges stay on the centre rather than
    // stepping in place to the step bound.
    if (side[0] == 0.0f && side[1] == 0.0f) {
        for (float* e : edges) Copy4(e, c);
        return;
    }
    // The map spans two world units per unit of terrain size: a width of 128 ends at x = 256.
    float maxX = 2.0f * (float)size->width, maxY = 2.0f * (float)size->height;
    for (int way = 0; way < 2; way++) {
        float sign = way == 0 ? -1.0f : 1.0f;  // left, then right
        float x = c[0], y = c[1];
        // The walk ends at the bank or the map's edge; the step count only
        // bounds a curve that never meets either.
        for (int step = 0; step < 100000; step++) {
            // Steps are at most 0.1 long, as side is a unit vector whose height is ignored, so the
            // edge lies no more than about one step inside the bank.
            x += sign * 0.1f * side[0];
            y += sign * 0.1f * side[1];
            bool out = false;
            if (x < 0.0f || x > maxX) {
                x = x < 0.0f ? 0.0f : maxX;
                out = true;
            }
            if (y < 0.0f || y > maxY) {
                y = y < 0.0f ? 0.0f : maxY;
                out = true;
            }
            if (out || Ground(x, y) > c[2]) break;
        }
        float* e = edges[way];
        e[0] = x;
        e[1] = y;
        // The edge keeps the strip's own height, not that of the bank it met, so the surface stays
        // level across.
        e[2] = c[2];
    }
}

// Covers the outer edges and the centre. The result feeds strip_UpdateVisibility, so it has to be
// computed again when those rows are rebuilt.
void strip_ComputeBounds(Strip* strip) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const float* rows[3] = {strip->left, strip->right, strip->centre};
    for (const float* row : rows)
        for (int i = 0; row && i < strip->pointCount; i++)
            for (int k = 0; k < 3; k++) {
                if (row[4 * i + k] < lo[k]) lo[k] = row[4 * i + k];
                if (row[4 * i + k] > hi[k]) hi[k] = row[4 * i + k];
            }
    // Without any points the limits are still inverted; the box then becomes a single point at the
    // origin.
    if (lo[0] > hi[0]) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0.0f;
    terrain_MakeBox(lo, hi, strip->corners, strip->planes);
}

// Moves a control point onto the first point of another strip, in table order, that is closer than
// the distance on each axis; a nearer one further on is not looked for. Returns true even if the
// two already coincided. The curve is not sampled again: at most one row point changes.
bool strip_SnapPoint(float distance, int stripIndex, int pointIndex) {
    if (!InUse(stripIndex)) return false;
    Strip& me = table.strips[stripIndex];
    if (pointIndex < 0 || pointIndex >= me.spline.count) return false;
    BSplineControlPoint& point = me.spline.points[pointIndex];
    for (int s = 0; s < STRIP_MAX; s++) {
        if (s == stripIndex || !InUse(s)) continue;
        Strip& other = table.strips[s];
        for (int k = 0; k < other.spline.count; k++) {
            const BSplineControlPoint& q = other.spline.points[k];
            if (!(std::fabs(q.x - point.x) < distance && std::fabs(q.y - point.y) < distance &&
                  std::fabs(q.z - point.z) < distance))
                continue;
            point.x = q.x;
            point.y = q.y;
            point.z = q.z;
            bool meFirst = pointIndex == 0, meLast = pointIndex == me.spline.count - 1;
            bool otherFirst = k == 0, otherLast = k == other.spline.count - 1;
            // Row points are copied only where an end meets an end and both strips are built;
            // otherwise just the control point moves.
            if ((meFirst || meLast) && (otherFirst || otherLast) && me.centre && other.centre && me.pointCount > 0 &&
                other.pointCount > 0) {
                int mine = meFirst ? 0 : me.pointCount - 1;
                int theirs = otherFirst ? 0 : other.pointCount - 1;
                // Two firsts or two lasts: the strips run against each other.
                bool swap = (meFirst && otherFirst) || (meLast && otherLast);
                // With swap, my left edge takes the other's right one, since its sides are
                // mirrored when seen from this strip; without the exchange the surface would cross
                // over itself at the joint.
                Copy4(Row(me.centre, mine), Row(other.centre, theirs));
                Copy4(Row(me.left, mine), Row(swap ? other.right : other.left, theirs));
                Copy4(Row(me.right, mine), Row(swap ? other.left : other.right, theirs));
                Copy4(Row(me.innerLeft, mine), Row(swap ? other.innerRight : other.innerLeft, theirs));
                Copy4(Row(me.innerRight, mine), Row(swap ? other.innerLeft : other.innerRight, theirs));
            }
            return true;
        }
    }
    return false;
}

// The strip pointer supplies just the point count, while the snapping works on the table slot at
// index, so both must name the same strip.
void strip_SnapEnds(Strip* strip, int index) {
    if (!strip || !InUse(index)) return;
    strip_SnapPoint(STRIP_SNAP_DISTANCE, index, 0);
    strip_SnapPoint(STRIP_SNAP_DISTANCE, index, strip->spline.count - 1);
}

void strip_SnapAllEnds(void) {
    for (int i = 0; i < STRIP_MAX; i++)
        if (InUse(i)) strip_SnapEnds(&table.strips[i], i);
}

// Leaves null rows and an empty spline behind, so the slot holds no stale pointers. Of the flags
// only the low eight bits are kept.
void strip_Free(Strip* strip) {
    if (!strip) {
        REPORT(ERROR_LEVEL_ERROR, "Bad strip pointer");
        return;
    }
    float** rows[8] = {&strip->centre,    &strip->right,   &strip->left,  &strip->innerRight,
                       &strip->innerLeft, &strip->normals, &strip->sides, &strip->distances};
    for (float** r : rows) FreeRow(*r);
    bspline_Free(&strip->spline);
    strip->spline.count = 0;
    strip->spline.n = -1;
    strip->pointCount = 0;
    strip->flags &= 0xFFu;
    table.count = strip_CountInUse();
}

void strip_FreeAll(void) {
    for (Strip& s : table.strips)
        if (s.flags & STRIP_IN_USE) strip_Free(&s);
    table.count = 0;
}

void strip_MissionEnd(void) { strip_FreeAll(); }

// Tests the box left by the last strip_ComputeBounds, so the strip must have been built first.
void strip_UpdateVisibility(Strip* strip) {
    if (!strip) return;
    if (terrain_IsBoxVisible(strip->corners, strip->planes))
        strip->flags |= STRIP_VISIBLE;
    else
        strip->flags &= ~(uint32_t)STRIP_VISIBLE;
}

void strip_UpdateAllVisibility(void) {
    for (Strip& s : table.strips)
        if (s.flags & STRIP_IN_USE) strip_UpdateVisibility(&s);
}

// Works on raw point records laid out as in the chunk, with x, y and z at bytes 4, 8 and 12, and
// edits them in place; strips already made from them do not change.
void strip_ClampControlPoint(uint8_t* points, float x, float y, int index) {
    if (!points || index < 0 || index >= STRIP_MAX_CONTROL_POINTS) return;
    const TerrainSize* size = terrain_GetSize();
    float maxX = 2.0f * (float)size->width, maxY = 2.0f * (float)size->height;
    x = x < 0.0f ? 0.0f : x > maxX ? maxX : x;
    y = y < 0.0f ? 0.0f : y > maxY ? maxY : y;
    uint8_t* p = points + index * STRIP_POINT_BYTES;
    byteorder_PutF32(p + 4, x);
    byteorder_PutF32(p + 8, y);
    if (byteorder_GetU32(p + 32) & 0x4u) byteorder_PutF32(p + 12, Ground(x, y));
}

// Chooses the control point with the smallest angle to the ray, not the smallest distance. There
// is no limit on that angle, so even a point behind the origin can win when nothing is closer. On
// a tie the earlier point stays, and the outputs, which may be null, are left alone when nothing
// is found.
bool strip_PickPoint(const float origin[3], const float direction[3], int* outStrip, int* outIndex) {
    float best = 10000.0f;
    bool found = false;
    float dl = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (!(dl > 0.0f)) return false;
    for (int s = 0; s < STRIP_MAX; s++) {
        if (!InUse(s)) continue;
        const BSpline& sp = table.strips[s].spline;
        for (int k = 0; k < sp.count; k++) {
            float v[3] = {sp.points[k].x - origin[0], sp.points[k].y - origin[1], sp.points[k].z - origin[2]};
            float vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // A point exactly at the origin has no direction, and the division below would fail on
            // it.
            if (!(vl > 0.0f)) continue;
            float c = (v[0] * direction[0] + v[1] * direction[1] + v[2] * direction[2]) / (vl * dl);
            // Rounding can push the cosine slightly past 1, for which acos gives NaN, and the
            // point that lies best on the ray would then lose the comparison.
            c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
            float angle = std::acos(c);
            if (angle < best) {
                best = angle;
                found = true;
                if (outStrip) *outStrip = s;
                if (outIndex) *outIndex = k;
            }
        }
    }
    return found;
}
