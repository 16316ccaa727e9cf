// Fog of war, invisibility and traps (see fow.h).
//
// The fog map is one byte per cost-map cell, with a guard row above and
// below so that the blur reads its neighbours without edge cases. Every
// fourth frame the whole map fades (cells seen a moment ago drift back
// toward "explored") and then the local team's objects reveal their sight
// circles again, so a unit that stands still keeps its circle at 0.
//
// The fade step follows the frames since the previous reveal. A new mission
// restarts the frame count and a loaded game moves it, so the difference is
// bounded: at least 1, and at most 127, so that a fading byte (below 128)
// plus the step can never carry past never-seen and wrap to seen-now.
//
// Everything here depends on the local team and sets only what is drawn;
// the lists of seers and detectors are built from the record block in slot
// order, like the rest of the simulation, but only opacity reads them.
#include "game/sim/fow.h"

#include <cmath>
#include <cstring>

#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/shutdown.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"

namespace {

// A list entry: the record and the id it had, so that a slot reused since
// the list was built is not taken for the object that was listed.
struct FowListEntry {
    const DCB* object;
    int32_t id;
};

struct FowData {
    int initialised;
    int registered;  // the shutdown is on the list
    int enabled;
    int created;
    int rimDrawn;
    int32_t lastRevealFrame;
    int32_t step;
    int32_t width, height;
    uint8_t* map;
    uint8_t* blur;
    int blurValid;
    FowListEntry seers[FOW_MAX_SEERS];
    int32_t seerCount;
    FowListEntry detectors[FOW_MAX_DETECTORS];
    int32_t detectorCount;
};

FowData fow;

constexpr int32_t kMaxSide = 2 * TERRAIN_MAX_CELLS;

uint8_t* Cell(int x, int y) { return &fow.map[fow.width + 1 + y * fow.width + x]; }

// Invisible objects and traps show to the local team when it counts their
// team (or a seer's) as its own or an ally.
bool SeesFor(int team) { return teammgr_GetRelation(dcbs_GetLocalTeam(), team) >= ATTITUDE_ALLIED; }
// The local team sees through the eyes of a team that shares its vision:
// one whose attitude toward the local team is allied (or itself), so an
// alliance declared by one side alone lends that side's eyes, never takes
// the other's.
bool LendsVision(int team) { return teammgr_GetRelation(team, dcbs_GetLocalTeam()) >= ATTITUDE_ALLIED; }

bool Listable(const DCB* o, uint32_t flag) {
    return o->kind != 0 && o->def && o->extra && !(o->flags & DCBF_DYING) && (o->def->attrib & flag);
}

// Rebuilds a list from the first FOW_LIST_SLOTS records; an object beyond
// the capacity is reported (once a rebuild, or once a run) and left out.
int32_t BuildList(FowListEntry* list, int capacity, uint32_t flag, uint32_t reportFlags, const char* overflow) {
    int32_t count = 0;
    DCBSData* data = dcbs_GetData();
    if (!data) return 0;
    int reported = 0;
    for (int i = 0; i < FOW_LIST_SLOTS; i++) {
        const DCB* o = &data->slots[i];
        if (!Listable(o, flag)) continue;
        if (count == capacity) {
            if (!reported) REPORT_FULL(ERROR_LEVEL_WARNING, "Generate List Server", reportFlags, 0, "%s", overflow);
            reported = 1;
            continue;
        }
        list[count++] = FowListEntry{o, o->id};
    }
    return count;
}

// Whether a listed object of the local team or an ally has the object
// within its sight range (the range test on the object's footprint).
bool InSightOfList(const FowListEntry* list, int32_t count, const DCB* object) {
    for (int32_t i = 0; i < count; i++) {
        const DCB* s = list[i].object;
        if (s->kind == 0 || s->id != list[i].id || !s->extra || !SeesFor(s->extra->team)) continue;
        int64_t range = s->extra->sightRange;
        if (range * range >= (int64_t)dcb_DistanceToDCB(s, object)) return true;
    }
    return false;
}

// A map read before the start-up step ran (a tool, a test) is freed at
// shutdown all the same.
void Register(void) {
    if (fow.registered) return;
    shutdown_Register(fow_Shutdown);
    fow.registered = 1;
}

}  // namespace

/*
==============
Module
==============
*/
int fow_Init(void) {
    fow_FreeMap();
    fow = FowData{};
    fow.registered = 1;  // the start-up table puts the shutdown on the list
    fow.initialised = 1;
    fow.enabled = 1;
    fow.lastRevealFrame = dcbs_GetGameFrame();
    fow.step = FOW_MIN_STEP;
    return 1;
}

void fow_Shutdown(void) {
    fow_FreeMap();
    fow = FowData{};
}

void fow_SetRimDrawn(int on) { fow.rimDrawn = on ? 1 : 0; }

/*
==============
The map
==============
*/
int fow_CreateMap(int width, int height) {
    if (fow.created) return 1;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "fow_CreateMap", "No fog map of %d x %d cells", width, height);
        return 0;
    }
    uint32_t size = fow_BufferSize(width, height);
    fow.map = (uint8_t*)MEM_ALLOC(size, MEMA_ZERO, "fow map");
    fow.blur = (uint8_t*)MEM_ALLOC((uint32_t)width * (uint32_t)height, MEMA_ZERO, "fow map temp");
    if (!fow.map || !fow.blur) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "fow_CreateMap", "Out of memory for the fog map");
        fow_FreeMap();
        return 0;
    }
    Register();
    memset(fow.map, 0, size);
    memset(fow.blur, 0, (size_t)width * (size_t)height);
    fow.width = width;
    fow.height = height;
    fow.created = 1;
    fow.blurValid = 0;
    // Never seen, even while the module is switched off.
    memset(fow.map, FOW_NEVER_SEEN, (size_t)(Cell(width - 1, height - 1) + 1 - fow.map));
    return 1;
}

void fow_FreeMap(void) {
    if (fow.map) MEM_FREE(fow.map);
    if (fow.blur) MEM_FREE(fow.blur);
    fow.map = fow.blur = nullptr;
    fow.created = 0;
    fow.blurValid = 0;
    fow.width = fow.height = 0;
}

int fow_IsMapCreated(void) { return fow.created; }

void fow_GetMapSize(int* width, int* height) {
    if (width) *width = fow.width;
    if (height) *height = fow.height;
}

int fow_GetCell(int x, int y) {
    if (!fow.created || x < 0 || y < 0 || x >= fow.width || y >= fow.height) return FOW_NEVER_SEEN;
    return *Cell(x, y);
}

int fow_GetFadeStep(void) { return fow.step; }

/*
==============
fow_UpdateAll
==============
*/
void fow_UpdateAll(int value) {
    if (!fow.enabled || !fow.created) return;
    if (value == FOW_SEEN || value == FOW_NEVER_SEEN) {
        // The top guard row, the spare byte and every map row down to the
        // last cell.
        memset(fow.map, value, (size_t)(Cell(fow.width - 1, fow.height - 1) + 1 - fow.map));
        return;
    }
    // Fading: the map rows and the guard row below them.
    uint8_t* p = Cell(0, 0);
    uint8_t* end = p + (size_t)fow.width * (size_t)(fow.height + 1);
    int step = fow.step;
    for (; p < end; p++) {
        if (*p >= FOW_EXPLORED) continue;
        int v = *p + step;
        *p = (uint8_t)(v > FOW_FADE_CEILING ? FOW_FADE_CEILING : v);
    }
}

/*
==============
fow_RevealCircle
==============
*/
// The largest whole d with d * d <= v (v >= 0).
static int64_t RootDown(int64_t v) {
    int64_t r = (int64_t)std::sqrt((double)v);
    while (r > 0 && r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return r;
}

// One cell's step toward the goal of a revealed cell.
static inline uint8_t Toward(int v, int goal, int move) {
    if (v > goal) return (uint8_t)(v - move < goal ? goal : v - move);
    if (v < goal) return (uint8_t)(v + move > goal ? goal : v + move);
    return (uint8_t)v;
}

// Each row's cells within the circle are worked out from the row's offset
// rather than by testing every cell of the square around it; a cell's new
// value depends only on its old one, so the order within the circle is free.
// Most circles share a few sizes, so the spans of the last size are kept.
void fow_RevealCircle(float x, float y, int radius, int target) {
    if (!fow.created || radius < 0) return;
    int cx = (int)x, cy = (int)y;
    int reach = radius + (fow.rimDrawn ? FOW_RIM_CELLS : 0);
    int64_t reach2 = (int64_t)reach * reach, radius2 = (int64_t)radius * radius;
    int x0 = cx - reach < 0 ? 0 : cx - reach;
    int y0 = cy - reach < 0 ? 0 : cy - reach;
    int x1 = cx + reach >= fow.width ? fow.width - 1 : cx + reach;
    int y1 = cy + reach >= fow.height ? fow.height - 1 : cy + reach;
    int move = 2 * fow.step;
    // Row spans by the row's distance from the centre: within reach, and
    // within the radius (-1 when the row is beyond it).
    constexpr int kKept = 256;
    static int keptReach = -1, keptRadius = -1;
    static int64_t keptOuter[kKept], keptInner[kKept];
    bool kept = reach < kKept;
    if (kept && (reach != keptReach || radius != keptRadius)) {
        for (int64_t d = 0; d <= reach; d++) {
            keptOuter[d] = RootDown(reach2 - d * d);
            keptInner[d] = d * d <= radius2 ? RootDown(radius2 - d * d) : -1;
        }
        keptReach = reach;
        keptRadius = radius;
    }
    for (int j = y0; j <= y1; j++) {
        int64_t dy = j - cy < 0 ? cy - j : j - cy;
        int64_t dy2 = dy * dy;
        if (dy2 > reach2) continue;
        int64_t outer = kept ? keptOuter[dy] : RootDown(reach2 - dy2);
        int64_t inner = kept ? keptInner[dy] : dy2 <= radius2 ? RootDown(radius2 - dy2) : -1;
        int64_t from = (int64_t)cx - outer < x0 ? x0 : (int64_t)cx - outer;
        int64_t to = (int64_t)cx + outer > x1 ? x1 : (int64_t)cx + outer;
        // The radius's span, clipped to the reach's: the rim lies either side.
        int64_t innerFrom = (int64_t)cx - inner < from ? from : (int64_t)cx - inner;
        int64_t innerTo = (int64_t)cx + inner > to ? to : (int64_t)cx + inner;
        uint8_t* row = Cell(0, j);
        if (target != 0 || innerFrom > innerTo) {
            if (target != 0) {
                for (int64_t i = from; i <= to; i++) row[i] = Toward(row[i], target, move);
                continue;
            }
            innerFrom = to + 1;
            innerTo = to;
        }
        for (int64_t i = from; i < innerFrom; i++)
            if (row[i] == FOW_NEVER_SEEN) row[i] = FOW_RIM;
        for (int64_t i = innerFrom; i <= innerTo; i++) row[i] = Toward(row[i], FOW_SEEN, move);
        for (int64_t i = innerTo + 1; i <= to; i++)
            if (row[i] == FOW_NEVER_SEEN) row[i] = FOW_RIM;
    }
}

/*
==============
fow_UpdateDCB
==============
*/
void fow_UpdateDCB(DCB* objects, int count) {
    if (!fow.enabled || !fow.created || !objects) return;
    int32_t frame = dcbs_GetGameFrame();
    int64_t step = ((int64_t)frame - fow.lastRevealFrame) * 20 / 8;
    fow.step = (int32_t)(step < FOW_MIN_STEP ? FOW_MIN_STEP : step > FOW_MAX_STEP ? FOW_MAX_STEP : step);
    fow.lastRevealFrame = frame;
    for (int i = 0; i < count; i++) {
        const DCB* o = &objects[i];
        if (o->kind == 0 || !o->extra || !o->def || o->id == DCBS_ID_GHOST) continue;
        if (o->def->id == OBJDEF_ID_MISSION_CAMERA || !LendsVision(o->extra->team)) continue;
        fow_RevealCircle(o->x / 65536.0f, o->y / 65536.0f, o->extra->sightRange, FOW_SEEN);
    }
}

void fow_BeforeObjectUpdate(int32_t frame) {
    if ((frame & FOW_FRAME_MASK) == FOW_FRAME_MASK) fow_UpdateAll(FOW_FADE);
}

void fow_AfterObjectUpdate(int32_t frame) {
    DCBSData* data = dcbs_GetData();
    if ((frame & FOW_FRAME_MASK) == FOW_FRAME_MASK && data) fow_UpdateDCB(data->slots, FOW_REVEAL_SLOTS);
}

/*
==============
The blurred map
==============
*/
const uint8_t* fow_UpdateTerrain(void) {
    if (!fow.enabled || !fow.created) return nullptr;
    // Every neighbour lies inside the buffer: the guard rows above and below,
    // and the row ends wrap to the next or previous row's byte.
    const int w = fow.width;
    for (int y = 0; y < fow.height; y++) {
        const uint8_t* p = Cell(0, y);
        uint8_t* out = &fow.blur[y * w];
        for (int x = 0; x < w; x++, p++) {
            int sum =
                p[-w - 1] + 2 * p[-w] + p[-w + 1] + 2 * p[-1] + 4 * p[0] + 2 * p[1] + p[w - 1] + 2 * p[w] + p[w + 1];
            out[x] = (uint8_t)(sum / 16);
        }
    }
    fow.blurValid = 1;
    return fow.blur;
}

int fow_WriteTexels(void* texels, int pitch) {
    if (!fow.created || !fow.blurValid || !texels || pitch < fow.width * 4) return 0;
    for (int y = 0; y < fow.height; y++) {
        uint8_t* row = (uint8_t*)texels + (size_t)y * (size_t)pitch;
        for (int x = 0; x < fow.width; x++) {
            uint32_t texel = (uint32_t)(255 - fow.blur[y * fow.width + x]) << 24;
            memcpy(row + 4 * x, &texel, 4);
        }
    }
    return 1;
}

/*
==============
Saved games
==============
*/
const uint8_t* fow_GetMap(uint32_t* sizeOut) {
    if (sizeOut) *sizeOut = fow.created ? fow_BufferSize(fow.width, fow.height) : 0;
    return fow.created ? fow.map : nullptr;
}

int fow_RestoreMap(const void* data, uint32_t size) {
    const TerrainSize* t = terrain_IsAllocated() ? terrain_GetSize() : nullptr;
    if (!t) return 0;
    int width = 2 * t->width2, height = 2 * t->height2;
    if (!data || size != fow_BufferSize(width, height)) return 0;
    if (fow.created && (fow.width != width || fow.height != height)) fow_FreeMap();
    if (!fow_CreateMap(width, height)) return 0;
    memcpy(fow.map, data, size);
    fow.blurValid = 0;
    return 1;
}

/*
==============
Invisibility and traps
==============
*/
void invis_GenerateListServer(void) {
    fow.seerCount =
        BuildList(fow.seers, FOW_MAX_SEERS, OBJDEF_SEE_INVISIBLE, ERRC_ONE_SHOT, "See invis unit list blown - server");
}

int invis_GetSeerCount(void) { return fow.seerCount; }

void invis_UpdateVisibility(DCB* object) {
    if (!object || !object->extra) return;
    float alpha = 1.0f;
    if (object->flags & DCBF_INVISIBLE)
        alpha = SeesFor(object->extra->team) || InSightOfList(fow.seers, fow.seerCount, object) ? 0.5f : 0.0f;
    dcb_SetAlpha(object, alpha, 0);
}

void traps_GenerateListServer(void) {
    fow.detectorCount =
        BuildList(fow.detectors, FOW_MAX_DETECTORS, OBJDEF_DETECT_TRAPS, 0, "Detect trap unit list blown - server");
}

int traps_GetDetectorCount(void) { return fow.detectorCount; }

void traps_UpdateVisibility(DCB* object) {
    if (!object || !object->extra || !dcbs_IsTrap(object)) return;
    bool shown = SeesFor(object->extra->team) || InSightOfList(fow.detectors, fow.detectorCount, object);
    dcb_SetAlpha(object, shown ? 1.0f : 0.0f, 1);
}
