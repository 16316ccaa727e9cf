// The mini-map (see automap.h).
//
// Coordinates: world positions are cost-map cells scaled by two (a terrain
// cell is two world units); the playable rectangle is fitted into the
// display square keeping its aspect, so the longer side fills the square
// and the shorter one is centred with letterbox offsets. World y grows
// upward on the screen. A map whose margins leave no playable cell has a
// fitted side of 0: nothing is drawn and no point converts, rather than
// dividing by zero in every conversion.
#include "game/ui/automap.h"

#include <cmath>
#include <cstring>

#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3input.h"
#include "shared/core/error.h"
#include "shared/data/objdef.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/view.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

// Definition ids compared with def->id in the object pass: records with this id or one of the
// rally house ids get a fixed icon in place of a soft ball.
constexpr int kPlatMine = 385;
constexpr int kRallyHouses[] = {44, 61, 72};
constexpr float kPi = 3.14159265358979f;

// All the state of the mini-map, in one zeroed static. automap_Shutdown sets it back to zero,
// which also forgets the view and the map rectangle, so both must be given again before anything
// draws.
struct AutomapData {
    AutomapPing pings[AUTOMAP_PINGS];
    AutomapView view;
    int mapSet;  // the map rectangle was given, not taken from the terrain
    int mapWidth, mapHeight, lowX, lowY, highX, highY;
    int drawn;
    // Large enough for a full pass: each of the 768 records adds at most a highlight and an object
    // mark, and the two icon lists at most 40 each, 1616 in all.
    AutomapMark marks[AUTOMAP_OBJECTS * 2 + 2 * AUTOMAP_ICONS];
    TmTexture* icons[AUTOMAP_ICON_TEXTURES];
    int iconsTried;  // loaded once per life; a program without a device has none
    Material* materials[AUTOMAP_MATERIALS];
    // Set by a load attempt whether it succeeds or not, so that automap_Render does not repeat a
    // failed load every frame.
    int materialsTried;
    // The colour map and fog the terrain quad draws, with a reference each;
    // null takes the terrain's own.
    TmTexture* mapTexture;
    TmTexture* fowTexture;
};
constexpr const char* kMaterialLibrary = "materials\\AutoMapMaterials.rmt";
const char* const kMaterialNames[AUTOMAP_MATERIALS] = {"MapFOW", "MapObj", "MapObjMask"};
const char* const kIconFiles[AUTOMAP_ICON_TEXTURES] = {"alpharing32x32.tga", "alphaballfade32x32.tga",
                                                       "MAP_platmine8x8.tga", "MAP_ralley_house8x8.tga"};
const int kIconFlags[AUTOMAP_ICON_TEXTURES] = {1, 1, 0, 0};

// Straight alpha blending of the textured quads.
constexpr int kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
// The stage states the pings' copy changes: the colour operation becomes
// "select the first argument" and that argument the quad's own colour.
constexpr int kStageColourOp = 0, kStageColourArg1 = 2;
constexpr uint32_t kOpSelectArg1 = 2, kArgDiffuse = 0;

// The texture is inset by e on each side: with AUTOMAP_PING_INSET it spans 0.015625 to 0.984375,
// which is half a texel off each edge of a texture 32 wide. With e = 0 the whole texture is drawn.
void TexturedQuad(Material* material, const TmTexture* texture, float x, float y, float w, float h, float e,
                  uint32_t colour) {
    primitive_DrawImmediateQuad(material, x, y, w, h, e, e, 1.0f - e, 1.0f - e, texture, nullptr, colour,
                                kBlendSrcAlpha, kBlendInvSrcAlpha);
}
AutomapData automap;

int IsRallyHouse(int id) {
    for (int h : kRallyHouses)
        if (h == id) return 1;
    return 0;
}

// Alpha scaling of a colour; 0 when the result is fully transparent.
uint32_t ScaleAlpha(uint32_t colour, int alpha) {
    // The scale is clamped to 0..255 before the product and the division rounds down: an alpha of
    // 0x80 scaled by 128 gives 16384 / 255 = 64. A scale of 255 leaves the colour as it was.
    uint32_t a = ((colour >> 24) * (uint32_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha)) / 255u;
    return (a << 24) | (colour & 0xFFFFFFu);
}

// Derives every fitted value of the view from the display rectangle and the map rectangle. It runs
// only from automap_SetView and automap_SetMapRect, so a terrain loaded or resized afterwards
// takes effect at the next call of either.
void Fit(void) {
    AutomapView& v = automap.view;
    int width = automap.mapWidth, height = automap.mapHeight;
    int lowX = automap.lowX, lowY = automap.lowY, highX = automap.highX, highY = automap.highY;
    if (!automap.mapSet) {
        // Without a given rectangle the terrain supplies size and margins; with no terrain
        // allocated all are 0, which ends in the empty view below.
        const TerrainSize* t = terrain_IsAllocated() ? terrain_GetSize() : nullptr;
        width = t ? t->width : 0;
        height = t ? t->height : 0;
        lowX = t ? t->marginLowX : 0;
        lowY = t ? t->marginLowY : 0;
        highX = t ? t->marginHighX : 0;
        highY = t ? t->marginHighY : 0;
    }
    v.mapWidth = width;
    v.mapHeight = height;
    v.left = lowX;
    v.top = lowY;
    v.right = width - highX;
    v.bottom = height - highY;
    int sw = v.right - v.left, sh = v.bottom - v.top;
    // A side of 0 is the mark of an empty view that the conversions, the object pass and the
    // render test for, so all fitted values are cleared together and none stays from an earlier
    // fit.
    if (sw <= 0 || sh <= 0 || v.w <= 0.0f || v.h <= 0.0f) {
        v.side = v.scaleX = v.scaleY = v.ox = v.oy = 0.0f;
        v.drawX = v.drawY = v.drawW = v.drawH = 0.0f;
        v.u0 = v.v0 = v.u1 = v.v1 = 0.0f;
        return;
    }
    // One scale basis for both axes keeps the aspect. A map of 128 x 64 cells without margins in a
    // 200 x 200 display has side 128 and scale 1.5625, so ox = 0, oy = (128 - 64) x 1.5625 / 2 =
    // 50 and the drawn height is 200 - 2 x 50 = 100.
    v.side = (float)(sw > sh ? sw : sh);
    v.scaleX = v.w / v.side;
    v.scaleY = v.h / v.side;
    v.ox = ((float)v.left + v.side - (float)v.right) * v.scaleX / 2.0f;
    v.oy = ((float)v.top + v.side - (float)v.bottom) * v.scaleY / 2.0f;
    v.drawX = v.x0 + v.ox;
    v.drawY = v.y0 + v.oy;
    v.drawW = v.w - 2.0f * v.ox;
    v.drawH = v.h - 2.0f * v.oy;
    // Texture coordinates are fractions of the terrain's width2 and height2 where these are not 0,
    // otherwise of the map size. This holds for a rectangle given by automap_SetMapRect too, as
    // long as a terrain is allocated.
    const TerrainSize* t = terrain_IsAllocated() ? terrain_GetSize() : nullptr;
    float pw = t && t->width2 ? (float)t->width2 : (float)width;
    float ph = t && t->height2 ? (float)t->height2 : (float)height;
    v.u0 = (float)v.left / pw;
    v.v0 = (float)v.top / ph;
    v.u1 = (float)v.right / pw;
    v.v1 = (float)v.bottom / ph;
}

// A world position (cost-map cells, two per terrain cell) inside the playable rectangle.
int Playable(float x, float y) {
    // The low edges belong to the rectangle and the high ones do not: with left 4 and right 60, x
    // runs from 8 up to but not including 120.
    const AutomapView& v = automap.view;
    return x >= 2.0f * (float)v.left && x < 2.0f * (float)v.right && y >= 2.0f * (float)v.top &&
           y < 2.0f * (float)v.bottom;
}

// Takes the centre of the mark and stores its top-left corner. Once the array is full further
// marks are dropped silently, so the earliest ones are kept.
void AddMark(AutomapMark* out, int capacity, int* n, int32_t kind, float cx, float cy, float w, float h,
             uint32_t colour, const DCB* object) {
    if (*n >= capacity) return;
    out[(*n)++] = {kind, cx - w / 2.0f, cy - h / 2.0f, w, h, colour, object};
}

}  // namespace

int automap_Init(void) {
    automap_ClearPings();
    int loaded = automap_LoadMaterials();
    // A program without a renderer counts as started although it loaded nothing. With one, a
    // single missing material gives 0, but those that did load stay in use.
    return materiallist_GetMethodCount() == 0 || loaded == AUTOMAP_MATERIALS;
}

void automap_Shutdown(void) {
    automap_FreeIcons();
    automap_FreeMaterials();
    automap_SetMapTexture(nullptr);
    automap_SetFowTexture(nullptr);
    // Comes after the releases: clearing the struct first would lose the pointers and with them
    // the references they hold.
    automap = {};
}

// The three materials: the map under the fog, the marks, and the pings'
// copy of the marks' material whose first stage takes its colour from the
// quad alone. A program without a renderer has no material list and loads
// nothing (and reports nothing); the count loaded.
int automap_LoadMaterials(void) {
    automap_FreeMaterials();
    // Must follow the free, which clears this flag; the free itself keeps a repeated load from
    // losing the references already held.
    automap.materialsTried = 1;
    if (materiallist_GetMethodCount() == 0) return 0;
    Material** m = automap.materials;
    m[AUTOMAP_MATERIAL_FOW] = materiallist_LoadMaterial(kMaterialLibrary, kMaterialNames[0], "Auto");
    if (!m[AUTOMAP_MATERIAL_FOW])
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "AutoMap error", "Unable to load material MapFOW from AutoMapMaterials");
    m[AUTOMAP_MATERIAL_OBJ] = materiallist_LoadMaterial(kMaterialLibrary, kMaterialNames[1], "Auto");
    if (!m[AUTOMAP_MATERIAL_OBJ])
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "AutoMap error", "Unable to load material MapObj from AutoMapMaterials");
    // The pings need other stage states than the marks, so they get a copy and the marks' own
    // material stays unchanged. When MapObj is missing there is nothing to copy, and both
    // materials are reported.
    Material* mask = m[AUTOMAP_MATERIAL_OBJ] ? material_Copy(m[AUTOMAP_MATERIAL_OBJ], nullptr) : nullptr;
    if (mask) {
        material_SetName(mask, kMaterialNames[2]);
        material_SetStageState(mask, 0, 0, kStageColourOp, kOpSelectArg1);
        material_SetStageState(mask, 0, 0, kStageColourArg1, kArgDiffuse);
    } else {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "AutoMap error", "Unable to load material MapObjMask from AutoMapMaterials");
    }
    m[AUTOMAP_MATERIAL_MASK] = mask;
    int loaded = 0;
    for (Material* one : automap.materials) loaded += one != nullptr;
    return loaded;
}

// The slots become null, so a second call releases nothing. With the flag cleared as well, the
// next render loads the materials again.
void automap_FreeMaterials(void) {
    for (Material*& one : automap.materials) {
        if (one) material_Release(one);
        one = nullptr;
    }
    automap.materialsTried = 0;
}

Material* automap_GetMaterial(int which) {
    return which >= 0 && which < AUTOMAP_MATERIALS ? automap.materials[which] : nullptr;
}

int automap_LoadIcons(void) {
    // Releases what an earlier load left and clears iconsTried, hence the flag is set again on the
    // next line.
    automap_FreeIcons();
    automap.iconsTried = 1;
    int loaded = 0;
    for (int i = 0; i < AUTOMAP_ICON_TEXTURES; i++) {
        automap.icons[i] = d3d_GetInterfaceTexture(kIconFiles[i], nullptr, 0, kIconFlags[i]);
        loaded += automap.icons[i] != nullptr;
    }
    return loaded;
}

void automap_FreeIcons(void) {
    for (TmTexture*& t : automap.icons) {
        if (t) tmtexture_Release(t);
        t = nullptr;
    }
    automap.iconsTried = 0;
}

const TmTexture* automap_GetIcon(int which) {
    return which >= 0 && which < AUTOMAP_ICON_TEXTURES ? automap.icons[which] : nullptr;
}

// ---------------------------------------------------------------------------
// Pings

void automap_AddPing(int32_t x, int32_t y, uint32_t colour) {
    // The search stops at the first free slot; only when all 32 are active is one replaced.
    int slot = -1;
    for (int i = 0; i < AUTOMAP_PINGS && slot < 0; i++)
        if (!automap.pings[i].active) slot = i;
    if (slot < 0) {
        // The oldest goes; the first of equal ages.
        slot = 0;
        // A strict comparison, so that among equal ages the lowest slot is replaced.
        for (int i = 1; i < AUTOMAP_PINGS; i++)
            if (automap.pings[i].age > automap.pings[slot].age) slot = i;
    }
    automap.pings[slot] = {1, x, y, 0, colour};
}

void automap_AgePings(void) {
    for (AutomapPing& p : automap.pings) {
        if (!p.active) continue;
        // A ping is drawn at ages 0 to 299; the 300th call zeroes its slot, which makes it free
        // for automap_AddPing. The life is counted in calls of this function and not in frames
        // drawn.
        if (++p.age >= AUTOMAP_PING_LIFE) p = {};
    }
}

void automap_ClearPings(void) { memset(automap.pings, 0, sizeof automap.pings); }

// A pointer into the live table, given for inactive slots too: the caller must test active, and
// the contents change as pings age or are replaced.
const AutomapPing* automap_GetPing(int slot) {
    return slot >= 0 && slot < AUTOMAP_PINGS ? &automap.pings[slot] : nullptr;
}

int automap_GetActivePingCount(void) {
    int n = 0;
    for (const AutomapPing& p : automap.pings) n += p.active != 0;
    return n;
}

// About half a turn of a sine over the ping's life: the ring grows from 15
// pixels to 30 and then shrinks away.
float automap_PingSize(int age) {
    // A full turn is 2^32 units, so 65536 shifted by 15 is half a turn, spread over 301 ticks. The
    // multiplication stays within an int for any age a ping reaches.
    uint32_t angle = (uint32_t)((age * 65536) / 301) << 15;
    float s = (float)std::sin((double)angle * (2.0 * kPi / 4294967296.0));
    // Growth maps the sine to 15..30 pixels and the second half uses it directly. The two forms
    // meet where the sine is about 1, so the size does not jump at age 150: age 0 gives 15, 75
    // about 25.6, 150 about 30, 225 about 21.4 and 299 about 0.6.
    return age < 150 ? 30.0f * (s + 1.0f) / 2.0f : 30.0f * s;
}

// ---------------------------------------------------------------------------
// The view

void automap_SetView(float x0, float y0, float w, float h, float ox0, float oy0, float a, float b) {
    AutomapView& v = automap.view;
    v.x0 = x0;
    v.y0 = y0;
    v.w = w;
    v.h = h;
    v.ox0 = ox0;
    v.oy0 = oy0;
    v.a = a;
    v.b = b;
    // The fitted values depend on the display rectangle and would be stale without this. The
    // window origin ox0, oy0 plays no part in the fit, only in automap_IsInsideMap.
    Fit();
}

void automap_SetMapRect(int width, int height, int marginLowX, int marginLowY, int marginHighX, int marginHighY) {
    // A width or height of 0 or less hands the choice back to the terrain; the values stored below
    // are then ignored by the fit.
    automap.mapSet = width > 0 && height > 0;
    automap.mapWidth = width;
    automap.mapHeight = height;
    automap.lowX = marginLowX;
    automap.lowY = marginLowY;
    automap.highX = marginHighX;
    automap.highY = marginHighY;
    Fit();
}

const AutomapView* automap_GetView(void) { return &automap.view; }

int automap_IsInsideMap(float px, float py) {
    const AutomapView& v = automap.view;
    // Measured from the window origin, not from x0, y0. The whole display rectangle counts,
    // letterbox bands and all four edges included, so a point that passes here can still convert
    // to a world position outside the playable rectangle.
    float x = px - v.ox0, y = py - v.oy0;
    return x >= 0.0f && x <= v.w && y >= 0.0f && y <= v.h;
}

int automap_MapToWorld(float mx, float my, float* outX, float* outY) {
    const AutomapView& v = automap.view;
    // On an empty view the outputs are left unwritten, so the caller must look at the result
    // before using them.
    if (v.side <= 0.0f || v.w <= 0.0f || v.h <= 0.0f) return 0;
    if (outX) *outX = 2.0f * v.side * (mx - v.ox) / v.w + 2.0f * (float)v.left;
    // The row is counted from the bottom of the square, since world y grows upward. With the 128 x
    // 64 map in a 200 x 200 display (side 128, oy 50), my = 100 gives 256 x (1 - 150 / 200) = 64,
    // the middle of the world's 0..128; my = 50 gives 128 and my = 150 gives 0.
    if (outY) *outY = 2.0f * v.side * (1.0f - (my + v.oy) / v.h) + 2.0f * (float)v.top;
    return 1;
}

int automap_WorldToMap(float x, float y, float* sx, float* sy) {
    const AutomapView& v = automap.view;
    if (v.side <= 0.0f) return 0;
    if (sx) *sx = (x - 2.0f * (float)v.left) / (2.0f * v.side) * v.w + v.ox + v.x0;
    // The inverse of the y conversion above, with the display origin added: world y 64 in the same
    // example gives (1 - 64 / 256) x 200 - 50 = 100. Subtracting oy lifts the map off the lower
    // letterbox band.
    if (sy) *sy = (1.0f - (y - 2.0f * (float)v.top) / (2.0f * v.side)) * v.h - v.oy + v.y0;
    return 1;
}

// ---------------------------------------------------------------------------
// Objects

float automap_PulseSize(int32_t frameCounter) {
    int k = frameCounter % 50;
    // The remainder of a negative counter is negative; adding 50 brings it into 0..49, so -1
    // counts as 49.
    if (k < 0) k += 50;
    // A triangle wave of 50 frames: 0 at k = 0, 9.6 at 24, the full 10 at 25 and 0.4 at 49, from
    // where it starts again at 0.
    return 10.0f * (k <= 24 ? (float)k * 0.04f : 1.0f - (float)(k - 25) * 0.04f);
}

int automap_CollectMarks(int fogActive, int fogShown, int localTeam, AutomapMark* out, int capacity) {
    // An empty view ends the pass here, which is why the results of automap_WorldToMap can be
    // ignored below.
    if (!out || capacity <= 0 || automap.view.side <= 0.0f) return 0;
    DCBSData* data = dcbs_GetData();
    if (!data) return 0;
    int n = 0;
    // Mines and rally houses are set aside during the pass and appended at the end, so that their
    // icons are drawn over all the other marks.
    const DCB* mines[AUTOMAP_ICONS];
    const DCB* houses[AUTOMAP_ICONS];
    int mineCount = 0, houseCount = 0;
    int fogW = 0, fogH = 0;
    if (fow_IsMapCreated()) fow_GetMapSize(&fogW, &fogH);
    for (int i = 0; i < AUTOMAP_OBJECTS && i < DCBS_SLOTS; i++) {
        const DCB* d = &data->slots[i];
        // Passed over are empty slots, records without a definition, dying ones and those faded
        // below a tenth.
        if (d->kind == 0 || !d->def || (d->flags & DCBF_DYING) || d->fade < 0.1f) continue;
        const ObjView* view = dcbs_GetView(d);
        if (!view || !view->drawFunc) continue;
        // Positions are fixed point with 16 fraction bits, so 65536 is one world unit.
        float cx = (float)d->x / 65536.0f, cy = (float)d->y / 65536.0f;
        if (!Playable(cx, cy)) continue;
        int fx = (int)cx, fy = (int)cy;
        // One fog cell per world unit. A place off the fog map, or any place when there is none,
        // gives -1, which counts as hidden while fogActive is set.
        int cell = fx >= 0 && fy >= 0 && fx < fogW && fy < fogH ? fow_GetCell(fx, fy) : -1;
        // The extra part is not read for decorations; they and records without one count as team 0
        // and cannot be highlighted.
        const DCBExtra* e = d->kind != OBJDEF_TYPE_DECORATION ? d->extra : nullptr;
        int team = e ? e->team : 0;
        float l, m;
        // The fog values rise as less is known: below FOW_EXPLORED is in sight, below
        // FOW_NEVER_SEEN was seen at some time. The sizes chosen here are screen pixels that the
        // fit does not scale: a building has one per footprint cell, a unit four, so a unit of one
        // cell is still a mark of 4 x 4.
        if (d->kind == OBJDEF_TYPE_BUILDING) {
            // A building shows once it was seen.
            if (fogActive && (!fogShown || cell < 0 || cell >= FOW_NEVER_SEEN)) continue;
            l = (float)d->footprintWidth;
            m = (float)d->footprintHeight;
        } else {
            // Units show while in sight.
            if (fogActive && (!fogShown || cell < 0 || cell >= FOW_EXPLORED)) continue;
            l = (float)d->footprintWidth * 4.0f;
            m = (float)d->footprintHeight * 4.0f;
        }
        float sx, sy;
        automap_WorldToMap(cx, cy, &sx, &sy);
        int highlightFlag = e && e->highlightCountdown > 0;
        if (d->kind == OBJDEF_TYPE_BUILDING && IsRallyHouse(d->def->id)) {
            // Beyond 40 houses no more icons are kept, but the highlight below is still added. It
            // goes out at once and so lies under the icon.
            if (houseCount < AUTOMAP_ICONS) houses[houseCount++] = d;
            if (highlightFlag && team == localTeam) {
                float k = automap_PulseSize(e->frameCounter);
                AddMark(out, capacity, &n, AUTOMAP_MARK_HIGHLIGHT, sx, sy, l + k, m + k, 0xFFFF0000u, d);
            }
            continue;
        }
        // Tested before the highlight, so a mine gets its icon and never a pulse.
        if (d->def->id == kPlatMine) {
            if (mineCount < AUTOMAP_ICONS) mines[mineCount++] = d;
            continue;
        }
        // Style 3 pulses for every player, a running countdown only for the record's own team.
        if (e && (e->highlightStyle == 3 || (highlightFlag && team == localTeam))) {
            float k = automap_PulseSize(e->frameCounter);
            // Added before the object's mark so that the team colour is drawn on top and the red
            // shows round it: a mark of 4 pixels at the full growth of 10 has a highlight of 14, 5
            // more on each side.
            AddMark(out, capacity, &n, AUTOMAP_MARK_HIGHLIGHT, sx, sy, l + k, m + k, 0xFFFF0000u, d);
        }
        // The alpha is forced to full here; automap_Render then scales it together with everything
        // else.
        AddMark(out, capacity, &n, AUTOMAP_MARK_OBJECT, sx, sy, l, m, teammgr_GetTeamColor(team) | 0xFF000000u, d);
    }
    for (int i = 0; i < mineCount; i++) {
        float sx, sy;
        automap_WorldToMap((float)mines[i]->x / 65536.0f, (float)mines[i]->y / 65536.0f, &sx, &sy);
        AddMark(out, capacity, &n, AUTOMAP_MARK_MINE, sx, sy, 8.0f, 8.0f, 0xFFFFFFFFu, mines[i]);
    }
    for (int i = 0; i < houseCount; i++) {
        const DCB* d = houses[i];
        int team = d->extra ? d->extra->team : 0;
        float sx, sy;
        automap_WorldToMap((float)d->x / 65536.0f, (float)d->y / 65536.0f, &sx, &sy);
        AddMark(out, capacity, &n, AUTOMAP_MARK_HOUSE, sx, sy, 8.0f, 8.0f, teammgr_GetTeamColor(team) | 0xFF000000u, d);
    }
    return n;
}

// ---------------------------------------------------------------------------
// Drawing

void automap_Render(float a, float b, float c, float d, int alpha) {
    (void)a, (void)b, (void)c, (void)d;
    // Reset before the early return, so a render of an empty view reports 0.
    automap.drawn = 0;
    const AutomapView& v = automap.view;
    if (v.side <= 0.0f) return;
    if (!automap.iconsTried) automap_LoadIcons();
    if (!automap.materialsTried) automap_LoadMaterials();
    Material* const* materials = automap.materials;
    // The terrain's colour map under the fog, over the playable rectangle.
    // Both textures hold the map's rows from y = 0 up, while the marks put
    // the world's y upward on the screen: the quad's top edge takes the
    // rectangle's far row (v1) and its bottom edge the near one (v0), so
    // the ground lies under the marks and not mirrored.
    uint32_t white = ScaleAlpha(0xFFFFFFFFu, alpha);
    // Textures set by the caller go before the terrain's own, which are asked for anew at each
    // render and not held.
    const TmTexture* map = automap.mapTexture ? automap.mapTexture : terrain_GetBaseMapTexture();
    const TmTexture* fog = automap.fowTexture ? automap.fowTexture : terrain_GetFogTexture();
    if (white && map && map->texture && materials[AUTOMAP_MATERIAL_FOW]) {
        primitive_DrawMaterialFOWQuad(materials[AUTOMAP_MATERIAL_FOW], v.drawX, v.drawY, v.drawW, v.drawH, v.u0, v.v1,
                                      v.u1, v.v0, map->texture, fog ? fog->texture : nullptr, white);
        automap.drawn++;
    }
    // Without a fog map fogActive is 0 and every record in the playable rectangle can show.
    int n = automap_CollectMarks(fow_IsMapCreated(), 1, dcbs_GetLocalTeam(), automap.marks,
                                 (int)(sizeof automap.marks / sizeof automap.marks[0]));
    // Drawing order is layering: the marks cover the terrain, the pings cover the marks and the
    // camera outline comes last.
    for (int i = 0; i < n; i++) {
        const AutomapMark& m = automap.marks[i];
        uint32_t colour = ScaleAlpha(m.colour, alpha);
        const TmTexture* texture = m.kind == AUTOMAP_MARK_MINE    ? automap.icons[AUTOMAP_ICON_MINE]
                                   : m.kind == AUTOMAP_MARK_HOUSE ? automap.icons[AUTOMAP_ICON_HOUSE]
                                                                  : automap.icons[AUTOMAP_ICON_BALL];
        if (!colour || !texture || !materials[AUTOMAP_MATERIAL_OBJ]) continue;
        TexturedQuad(materials[AUTOMAP_MATERIAL_OBJ], texture, m.x, m.y, m.w, m.h, 0.0f, colour);
        automap.drawn++;
    }
    const TmTexture* ring = automap.icons[AUTOMAP_ICON_RING];
    for (const AutomapPing& p : automap.pings) {
        if (!p.active || !ring || !materials[AUTOMAP_MATERIAL_MASK]) continue;
        uint32_t colour = ScaleAlpha(p.colour, alpha);
        float size = automap_PingSize(p.age);
        float sx, sy;
        if (!colour || size <= 0.0f || !automap_WorldToMap((float)p.x, (float)p.y, &sx, &sy)) continue;
        TexturedQuad(materials[AUTOMAP_MATERIAL_MASK], ring, sx - size / 2.0f, sy - size / 2.0f, size, size,
                     AUTOMAP_PING_INSET, colour);
        automap.drawn++;
    }
    // The whole outline adds one to the count, not one per line.
    automap.drawn += automap_DrawCameraOutline(alpha);
}

int automap_GetDrawnCount(void) { return automap.drawn; }

static void Hold(TmTexture*& slot, TmTexture* texture) {
    // The new reference is taken before the old one is released; the other way round, setting the
    // texture already held could free it before it is stored again.
    if (texture) texture->refs++;
    if (slot) tmtexture_Release(slot);
    slot = texture;
}

void automap_SetMapTexture(TmTexture* texture) { Hold(automap.mapTexture, texture); }
void automap_SetFowTexture(TmTexture* texture) { Hold(automap.fowTexture, texture); }

// ---------------------------------------------------------------------------
// Camera footprint

int automap_CameraFootprint(const View* view, const float camera[3], float ground, float out[4][2]) {
    // The order goes round the view's edge, so that joining each point to the next gives an
    // outline and not a crossed figure.
    static const int kCorners[4] = {5, 4, 6, 7};
    if (!view || camera[2] < ground) return 0;
    for (int i = 0; i < 4; i++) {
        const D3DXVECTOR3& c = view->corners[kCorners[i]];
        // A corner level with the camera (or a camera on the ground) gives no
        // crossing: it too is taken a quarter of the way out.
        float t = (ground - camera[2]) / (c.z - camera[2]);
        // Crossings farther than a quarter are cut back too: a corner at -40 gives 0.33 and is
        // taken as 0.25. The test is written as a negation so that a quotient that is not a
        // number, from 0 / 0, also takes the quarter.
        if (!(t >= 0.0f && t <= 0.25f)) t = 0.25f;
        out[i][0] = camera[0] + t * (c.x - camera[0]);
        out[i][1] = camera[1] + t * (c.y - camera[1]);
    }
    return 1;
}

int automap_DrawCameraOutline(int alpha) {
    const AutomapView& v = automap.view;
    const DCB* camera = c3_GetPlayerCamera();
    const View* view = c3_GetPickView();
    uint32_t colour = ScaleAlpha(AUTOMAP_FOOTPRINT_COLOUR, alpha);
    if (!camera || camera->kind == 0 || !view || v.side <= 0.0f || !colour) return 0;
    const float at[3] = {(float)camera->x / 65536.0f, (float)camera->y / 65536.0f, (float)camera->z / 65536.0f};
    // The height under the camera stands for the ground at all four corners; hills elsewhere do
    // not bend the outline.
    float ground = (float)terrain_GetHullHeightFixed(camera->x, camera->y) / 65536.0f;
    float world[4][2], sx[4], sy[4];
    if (!automap_CameraFootprint(view, at, ground, world)) return 0;
    int inside = 0;
    for (int i = 0; i < 4; i++) {
        automap_WorldToMap(world[i][0], world[i][1], &sx[i], &sy[i]);
        float rx = sx[i] - v.x0, ry = sy[i] - v.y0;
        // One corner on the display is enough to draw; the parts outside are left to the clipping
        // of each line.
        inside |= rx >= 0.0f && rx <= v.w - 1.0f && ry >= 0.0f && ry <= v.h - 1.0f;
    }
    if (!inside) return 0;
    // The edges 5-4, 4-6, 6-7 and 7-5.
    for (int i = 0; i < 4; i++) {
        int k = (i + 1) % 4;
        primitive_DrawClippedLine2D(sx[i], sy[i], sx[k], sy[k], colour, colour, 1.0f, v.x0, v.x0 + v.w, v.y0,
                                    v.y0 + v.h);
    }
    return 1;
}
