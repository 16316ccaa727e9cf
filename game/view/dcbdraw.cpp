// The object passes of the mission's drawing (see dcbdraw.h).
#include "game/view/dcbdraw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/sim/aura.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/fow.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "game/sim/proximitylist.h"
#include "game/sim/teammgr.h"
#include "game/view/cdfuncdraw.h"
#include "game/view/missiondraw.h"
#include "game/view/rfuncdraw.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/world/gblock.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/objview.h"
#include "shared/world/splat.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

namespace {

// Bits of dd.detail, set from the detail level: 2 gives both, 1 the shadows alone and other levels
// neither.
constexpr uint32_t kDrawShadows = 0x1;
constexpr uint32_t kDrawDecorationSplats = 0x2;
// The current player profile's first option word: what the player hides.
constexpr uint32_t kHideTeamRings = 0x2;
// Tested against the profile's optionsA in dcbdraw_DrawSplats; its forceAuras argument overrides
// this bit.
constexpr uint32_t kHideAuras = 0x4;
// In model units. It keeps a model without a bound from being culled as a point, and
// dcbdraw_ModelSphere treats it as no bound at all.
constexpr float kNoBoundRadius = 90.0f;
// Added to the whole width and height, not to each side: a 4 by 4 footprint gets a 5.5 by 5.5 base
// splat.
constexpr float kSplatGrowth = 1.5f;
// Caps the radius before it is halved, so a ring or aura has a half side of at most 0.75.
constexpr float kRingLimit = 1.5f;
constexpr float kAuraShrink = 0.9f;
// Colours are alpha, red, green, blue from the high byte down: both tints are half transparent,
// with green full here and red full in the next.
constexpr uint32_t kGhostCanPlace = 0x7F7FFF7Fu;
constexpr uint32_t kGhostCannotPlace = 0x7FFF7F7Fu;
constexpr int kAuraRows = 4;
constexpr int kSelectionRingKind = 4;
constexpr int32_t kWakeFrames = 12;    // between two wakes of a wading unit
// With the spread below, a standing unit waits 37 to 48 frames between ripples, so a group does
// not ripple in step.
constexpr int32_t kRippleFrames = 37;  // between two ripples, plus 0..11
constexpr int kRippleSpread = 12;
constexpr float kRippleScale = 1.0f;
constexpr int kFogNeverSeen = 254;
constexpr int kRangeCircleMode = 5;  // the cursor places a building
constexpr float kRangeCircleHeight = 0.05f;
constexpr uint32_t kRangeCircleColour = 0xFF00FF00u;
constexpr int kCircleSegments = 64;
constexpr float kLineWidth = 0.05f;
constexpr float kOverlayHeight = 0.1f;
constexpr float kOverlaySquare = 0.5f;
constexpr uint32_t kOverlayFootprintColour = 0xFFFFFFFFu;
constexpr uint32_t kOverlaySquareColour = 0xFFFFFF00u;
constexpr uint32_t kOverlayAttackColour = 0xFFFF0000u;
constexpr uint32_t kOverlayMoveColour = 0xFF0000FFu;
constexpr float kOverlayNudge = 0.02f;
constexpr float kOverlaySightSquare = 0.6f;
constexpr float kOverlayAggroSquare = 0.7f;
// The square of factor f has half side 0.2 + 0.05 * f, so squares of several changed factors nest
// instead of covering each other.
constexpr float kOverlayFactorSquare = 0.2f;
constexpr float kOverlayFactorStep = 0.05f;
// The drawing code picks these by literal index, 0 to 8 in this order, so an entry inserted in the
// middle recolours the overlays after it.
constexpr uint32_t kOverlayColours[] = {
    0xFF80C0FFu,  // sight
    0xFFFF8000u,  // aggro
    0xFFFF4040u,  // weapon
    0xFFC080FFu,  // spells
    0xFF4080C0u,  // sight neighbours
    0xFFC06000u,  // aggro neighbours
    0xFF00FFFFu,  // factor above 1
    0xFFFF00FFu,  // factor below 1
    0xFFC0C0C0u,  // pick spheres
};
// dcbdraw_PathColour masks the object id with 15, so the table must keep 16 entries.
constexpr uint32_t kPathColours[16] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu,
                                       0xFFFF8000u, 0xFF8000FFu, 0xFF00FF80u, 0xFFFF0080u, 0xFF80FF00u, 0xFF0080FFu,
                                       0xFF800000u, 0xFF008000u, 0xFF000080u, 0xFF808080u};

// Columns of dd.auras. The texture table below has just two columns, harmful then beneficial, so
// these values do not index it.
enum { AURA_HARMFUL = 0, AURA_CENTRE = 1, AURA_BENEFICIAL = 2, AURA_COLUMNS = 3 };

// Texture names of the harmful and beneficial auras by row; row 3 has a centre only.
const char* const kAuraTextures[kAuraRows][2] = {
    {"Aura_JT_Bad", "Aura_JT_Good"},
    {"Aura_VQ_Bad", "Aura_VQ_Good"},
    {"Aura_QM_Bad", "Aura_QM_Good"},
    {nullptr, nullptr},
};
constexpr const char* kTeamRingTexture = "Aura_JT_Center";

// One listed object with its distance beyond the near plane, the key the list is sorted by.
struct Entry {
    DCB* object;
    float depth;
};

// The spread of the ripples' timers: a look only, so a generator of the
// drawing's own (the C library's rand() also draws what a map's random hero
// becomes, and how often a machine draws must not change that).
uint32_t rippleState = 1;
int traceWater = -1;  // ORU_TRACE_WATER, read at the first answered request
// From the starting state 1 the first answer is 16838, and 16838 % 12 = 2 makes the first ripple's
// wait 39 frames. The high bits are used, as the low bits of such a generator repeat quickly.
int RippleRand() {
    rippleState = rippleState * 1103515245u + 12345u;
    return (int)((rippleState / 65536u) % 32768u);
}

struct DCBDrawState {
    // Sorted nearest first; entries from count on are leftovers of earlier frames.
    Entry list[DCBDRAW_LIST_MAX];
    // The same objects in the same order without depths, copied by Finish for dcbdraw_GetList;
    // stale between the first Insert and Finish.
    DCB* objects[DCBDRAW_LIST_MAX];
    int count;
    uint32_t detail;
    // Each filled slot counts as one reference, which dcbdraw_Shutdown releases.
    Material* auras[kAuraRows][AURA_COLUMNS];
    DCBDrawSplatCalls splats;
    int initialised;
    int cursorMode;
    uint32_t overlays;
};
// Both detail switches start on. The splat calls start null and are filled by dcbdraw_Init, by
// dcbdraw_SetSplatCalls or at the first dcbdraw_DrawSplats.
DCBDrawState dd = {{}, {}, 0, kDrawShadows | kDrawDecorationSplats, {}, {}, 0, 0, 0};

void TerrainSplat(float x, float y, float w, float h, Material* m, uint32_t colour, int ignored) {
    terrain_DrawSplat(x, y, w, h, m, colour, ignored);
}
void TerrainShadow(float x, float y, float w, float h, Material* m, uint32_t colour) {
    terrain_DrawShadowDecal(x, y, w, h, m, colour);
}
void ThickLine(const float* a, const float* b, uint32_t colour) {
    primitive_DrawThickLine3D(a, colour, b, colour, kLineWidth, 0, 0);
}
void TerrainCircle(float x, float y, float r1, float r2, int kind, uint32_t alpha) {
    terrain_DrawSelectionCircle(x, y, r1, r2, kind, alpha);
}
const DCBDrawSplatCalls kTerrainSplats = {TerrainSplat, TerrainShadow, TerrainCircle, ThickLine};

// ---- The gblock's calls into the renderer --------------------------------------------------------------
// A splat's material goes back with its count unread.
void ReleaseSplat(Material* m) { material_Release(m); }

// The adapter that mission_SetObjectPass receives; it passes on the number of listed objects.
int ObjectPass(const View* view) { return dcbdraw_Render(view); }

// ---- Helpers ----------------------------------------------------------------------------------------------
float X(const DCB* r) { return (float)r->x / 65536.0f; }
// Positions are 16.16 fixed point: 98304 is 1.5 cells, and a shift right by 16 gives the cell.
float Y(const DCB* r) { return (float)r->y / 65536.0f; }
float Z(const DCB* r) { return (float)r->z / 65536.0f; }
// Code here that needs a record's own extra asks through this and treats null as having none,
// instead of testing r->extra itself.
DCBExtra* OwnExtra(const DCB* r) { return dcbs_HasOwnExtra(r) ? r->extra : nullptr; }
bool Dying(const DCB* r) { return (r->flags & DCBF_DYING) != 0; }
bool IsClickMarker(const DCB* r) { return r->def && r->def->id == OBJDEF_ID_CLICK_MARKER; }
// The bounding radius in world units. The record's radius is the model's
// already scaled by the object's size; a record whose bounds were never set
// (0) takes the model's own radius, or 90 model units without one, scaled.
float BoundRadius(const DCB* r) {
    if (r->boundRadius > 0.0f) return r->boundRadius;
    const ModelData* md = dcbs_GetVisual(r)->model.data;
    float model = md && md->boundRadius > 0.0f ? md->boundRadius : kNoBoundRadius;
    // An unset scale counts as 1, so a model without a bound at scale 0.5 gets 45 and at scale 0
    // gets 90.
    return model * (r->scale > 0.0f ? r->scale : 1.0f);
}
uint8_t ShadeByte(const DCB* r) {
    const ObjView* v = dcbs_GetView(r);
    // A record without a view is drawn at full brightness.
    return v ? (uint8_t)(v->shade & 0xFF) : 0xFF;
}
bool DecalsOn(void) { return (terrain_GetFlags() & TERRAIN_DRAW_DECALS) != 0; }
uint32_t AlphaOf(float opacity) {
    // Clamped before the conversion, because an opacity outside 0..1 would spill into the colour
    // bits once shifted; 0.5 becomes 127.
    float a = opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity;
    return (uint32_t)(a * 255.0f);
}

void ResumeEmitters(DCB* r) {
    gblock_ShowEmitters(dcbs_GetVisual(r));
    // Held items and effects are separate visuals with emitters of their own; a record without its
    // own extra has just the body.
    if (ObjViewParts* parts = OwnExtra(r) ? dcbs_GetParts(r) : nullptr) {
        gblock_ShowEmitters(&parts->rightHand);
        gblock_ShowEmitters(&parts->leftHand);
        for (gblock& g : parts->effectVisual) gblock_ShowEmitters(&g);
    }
}

// Whether the object is in the view, and its depth in front of the near plane.
bool InView(const View* view, const DCB* r, float* depth) {
    *depth = 0.0f;
    // Without a view nothing is culled and all depths are 0, which leaves the list in slot order.
    if (!view) return true;
    const float position[3] = {X(r), Y(r), Z(r)};
    // These kinds skip the culling tests and are listed wherever they are; their depth is still
    // needed to sort them.
    if (r->kind == OBJDEF_TYPE_EFFECT || r->kind == OBJDEF_TYPE_PROP || r->kind == OBJDEF_TYPE_MARKER) {
        float p[4];
        view_TransformPoint(view, p, position);
        *depth = p[0] - view->nearPlane;
        return true;
    }
    // The ground under it first: an object on a chunk the view does not
    // reach is left out whatever its sphere touches. Off the chunks (or with
    // no ground built) the sphere alone decides.
    if (terrain_IsChunkVisibleAt(position[0], position[1]) == 0) return false;
    // The bounds are centred off the object's position, for example above the ground it stands on,
    // so the sphere is moved by that offset.
    const float centre[3] = {position[0] + r->boundCentre[0], position[1] + r->boundCentre[1],
                             position[2] + r->boundCentre[2]};
    if (view_SphereInFrustum(view, centre, BoundRadius(r), depth)) return true;
    if (r->kind != OBJDEF_TYPE_BUILDING) return false;
    // A building's model may be small against its footprint: its ground counts.
    float reach = (float)(r->footprintWidth > r->footprintHeight ? r->footprintWidth : r->footprintHeight) * 0.75f;
    // The depth of this second test replaces that of the failed one. A 4 by 2 building is tested
    // with a radius of 3 about its position.
    return view_SphereInFrustum(view, position, reach, depth);
}

// Finds the first entry that is strictly deeper and puts the object before it, so equal depths
// keep the order they arrived in. With depths 1, 3, 3, 5 a new 3 goes to index 3. The caller must
// have checked that the list has room.
void Insert(DCB* r, float depth) {
    int low = 0, high = dd.count;
    while (low < high) {
        int mid = (low + high) / 2;
        if (dd.list[mid].depth <= depth)
            low = mid + 1;
        else
            high = mid;
    }
    memmove(&dd.list[low + 1], &dd.list[low], (size_t)(dd.count - low) * sizeof(Entry));
    dd.list[low] = {r, depth};
    dd.count++;
}

// Adds to the list without clearing it, so several ranges can share one sorted list; the caller
// sets dd.count to 0 first and calls Finish after the last range.
void ListRange(const View* view, DCB* first, int count) {
    bool fog = fow_IsMapCreated() != 0;
    for (int i = 0; first && i < count; i++) {
        DCB* r = &first[i];
        if (r->kind == 0) continue;
        // Cleared first, so that no object skipped below keeps last frame's mark.
        r->flags &= ~DCBF_IN_VIEW;
        // An object scaled to nothing has nothing to draw, but a building under construction may
        // stand at scale 0 and must stay listed.
        if (r->scale == 0.0f && !(r->flags & DCBF_CONSTRUCTING)) continue;
        if (fog) {
            // Reads DCBF_SEEN before it is set below, so the fog test is told whether this object
            // is passing for the first time.
            if (!dcb_IsVisibleThroughFog(r, (r->flags & DCBF_SEEN) == 0)) continue;
        } else {
            // Without a fog map the visibility test is not run, so the emitters are switched on
            // here instead.
            ResumeEmitters(r);
        }
        // Set ahead of the view test: it records that the object got past the fog, not that it was
        // on the screen.
        r->flags |= DCBF_SEEN;
        float depth = 0.0f;
        if (!InView(view, r, &depth)) continue;
        // Goes on instead of leaving the loop, because the remaining objects still need last
        // frame's DCBF_IN_VIEW cleared.
        if (dd.count >= DCBDRAW_LIST_MAX) continue;
        Insert(r, depth);
        r->flags |= DCBF_IN_VIEW;
    }
}

void Finish(void) {
    for (int i = 0; i < dd.count; i++) dd.objects[i] = dd.list[i].object;
}

// Runs the visual update then the draw function of an object.
void DrawObject(DCB* r, float scale) {
    const ObjView* v = dcbs_GetView(r);
    if (!v) return;
    float kept = r->scale;
    // The factor is in force just for the visual update, and the record's own scale is back before
    // the draw function runs. 0 means no factor, as dcbdraw_Render passes.
    if (scale > 0.0f) r->scale *= scale;
    // Local objects are left out, since dcbdraw_Render has already given them their step through
    // dcbs_UpdateLocalDCBs.
    if (v->visualUpdate && !dcbs_IsLocalDCB(r)) v->visualUpdate(r);
    r->scale = kept;
    if (v->drawFunc) v->drawFunc(r);
}

// A circle of 64 segments about (x, y) at height z.
void Circle(float x, float y, float z, float radius, uint32_t colour) {
    for (int i = 0; i < kCircleSegments; i++) {
        float s0, c0, s1, c1;
        // A full turn is 2 to the 32nd, so the product needs 64 bits. One segment is 0x04000000,
        // and the end of the last wraps to angle 0, which closes the circle exactly.
        matrix_SinCos((uint32_t)((uint64_t)i * 0x100000000ull / kCircleSegments), &s0, &c0);
        matrix_SinCos((uint32_t)((uint64_t)(i + 1) * 0x100000000ull / kCircleSegments), &s1, &c1);
        const float a[3] = {x + radius * c0, y + radius * s0, z}, b[3] = {x + radius * c1, y + radius * s1, z};
        dd.splats.line(a, b, colour);
    }
}

void Square(float x, float y, float z, float half, uint32_t colour) {
    // The first corner is repeated as the fifth, so that four lines close the square.
    const float corners[5][3] = {{x - half, y - half, z},
                                 {x + half, y - half, z},
                                 {x + half, y + half, z},
                                 {x - half, y + half, z},
                                 {x - half, y - half, z}};
    for (int i = 0; i < 4; i++) dd.splats.line(corners[i], corners[i + 1], colour);
}

bool IsTower(const DCB* r) {
    int id = r->def ? r->def->id : 0;
    return id == OBJDEF_ID_SENTRY_TOWER || id == OBJDEF_ID_BASTION || id == OBJDEF_ID_EYE_TOWER;
}

// The range of the first of the tower's spell slots that has one, for its rank.
float TowerRange(const DCB* r) {
    for (int slot = 0; slot < DCBS_SPELL_SLOTS; slot++) {
        const Spell* s = dcb_GetSlotSpell(r, slot);
        // Slots without a spell or with a range of 0 are passed over; 0 as the answer means no
        // circle.
        if (s && s->range > 0.0f) return s->range;
    }
    return 0.0f;
}

void DrawRangeCircles(void) {
    int local = dcbs_GetLocalTeam();
    for (int i = 0; i < dd.count; i++) {
        DCB* r = dd.list[i].object;
        DCBExtra* e = OwnExtra(r);
        // Works on the render list, so a tower outside the view shows no circle even where its
        // range would reach into it. Towers of teams below allied are left out.
        if (!e || !IsTower(r) || teammgr_GetRelation(local, e->team) < ATTITUDE_ALLIED) continue;
        float range = TowerRange(r);
        if (range > 0.0f) Circle(X(r), Y(r), Z(r) + kRangeCircleHeight, range, kRangeCircleColour);
    }
}

// The focus unit's ranges: each radius above 0, nudged out while it equals
// one already drawn; then the squares about its neighbours.
void DrawFocusOverlay(const DCB* r, float z) {
    const DCBExtra* e = OwnExtra(r);
    if (!e) return;
    // Room for sight, aggro, weapon and one radius per spell slot; add runs once for each of
    // these, so the arrays cannot overflow.
    float radii[3 + DCBS_SPELL_SLOTS];
    int colours[3 + DCBS_SPELL_SLOTS];
    int n = 0;
    auto add = [&](float radius, int colour) {
        // Written as a negation so that a radius that is not a number is refused too; it would
        // compare false with everything.
        if (!(radius > 0.0f)) return;
        // Raising a radius may bring it onto one already compared, so the search repeats until a
        // pass finds no match. Sight 8, aggro 8 and weapon 8 end up as 8, 8.02 and 8.04.
        for (bool clash = true; clash;) {
            clash = false;
            for (int i = 0; i < n; i++)
                if (radii[i] == radius) {
                    radius += kOverlayNudge;
                    clash = true;
                }
        }
        radii[n] = radius;
        colours[n++] = colour;
    };
    add((float)e->sightRange, 0);
    add(r->def ? (float)r->def->aggroradius : 0.0f, 1);
    const Equipment* weapon = combat_GetWeapon(r, COMBAT_WEAPON_PRIMARY);
    add(weapon ? weapon->range : 0.0f, 2);
    for (int slot = 0; slot < DCBS_SPELL_SLOTS; slot++) {
        const Spell* s = dcb_GetSlotSpell(r, slot);
        add(s ? s->range : 0.0f, 3);
    }
    for (int i = 0; i < n; i++) Circle(X(r), Y(r), z, radii[i], kOverlayColours[colours[i]]);
    for (int k = 0; k < e->proximityCount; k++) {
        // Worked out before the loop over kinds, whose own k hides the counter.
        int i = e->proximityFirst + k;
        const struct {
            int32_t kind;
            float half;
            int colour;
        } kinds[2] = {{PLIST_SIGHT, kOverlaySightSquare, 4}, {PLIST_AGGRO, kOverlayAggroSquare, 5}};
        // One list index may hold a sight neighbour, an aggro neighbour or both; the larger aggro
        // square keeps the two apart on the same object.
        for (const auto& k : kinds)
            if (const DCB* n2 = proximitylist_GetNeighbour(r, i, k.kind))
                Square(X(n2), Y(n2), Z(n2) + kOverlayHeight, k.half, kOverlayColours[k.colour]);
    }
}

// The developer overlays that are switched on, for each listed object.
void DrawOverlays(void) {
    for (int i = 0; i < dd.count; i++) {
        DCB* r = dd.list[i].object;
        float z = Z(r) + kOverlayHeight;
        if (dd.overlays & DCBDRAW_OVERLAY_FOOTPRINT) {
            // The longer side is the circle's diameter, so a 4 by 2 footprint shows a radius of 2.
            int side = r->footprintWidth > r->footprintHeight ? r->footprintWidth : r->footprintHeight;
            if (side > 0) Circle(X(r), Y(r), z, (float)side / 2.0f, kOverlayFootprintColour);
        }
        if (dd.overlays & DCBDRAW_OVERLAY_SQUARE) Square(X(r), Y(r), z, kOverlaySquare, kOverlaySquareColour);
        DCBExtra* e = OwnExtra(r);
        if ((dd.overlays & DCBDRAW_OVERLAY_FOCUS) && e && simimports_Get()->isFocus(r)) DrawFocusOverlay(r, z);
        int32_t px, py;
        // The path point is a whole cell, and the added 0.5 puts the square on its centre.
        if ((dd.overlays & DCBDRAW_OVERLAY_PATH) && e && movfunc_GetNextPathPoint(r, &px, &py))
            Square((float)px + 0.5f, (float)py + 0.5f, z, kOverlaySquare, dcbdraw_PathColour(r->id));
        if ((dd.overlays & DCBDRAW_OVERLAY_FACTORS) && e)
            for (int f = 0; f < DCBS_FACTORS; f++) {
                float factor = aura_GetFactor(r, f);
                // Exactly 1 is the neutral factor and draws nothing; above and below 1 differ by
                // colour.
                if (factor == 1.0f) continue;
                Square(X(r), Y(r), z, kOverlayFactorSquare + kOverlayFactorStep * (float)f,
                       kOverlayColours[factor > 1.0f ? 6 : 7]);
            }
        if (dd.overlays & DCBDRAW_OVERLAY_PICK) {
            // Index -1 asks for the number of spheres; the second call fills in each one.
            int spheres = dcb_GetPickSphere(r, -1, nullptr, nullptr);
            for (int s = 0; s < spheres; s++) {
                float c[3], radius;
                dcb_GetPickSphere(r, s, c, &radius);
                Circle(c[0], c[1], c[2], radius, kOverlayColours[8]);
            }
        }
        if ((dd.overlays & DCBDRAW_OVERLAY_TARGETS) && e) {
            const float from[3] = {X(r), Y(r), z};
            // Target and move are independent, so a unit moving while it has a target shows both
            // lines.
            if (const DCB* t = e->interactionTarget) {
                const float to[3] = {X(t), Y(t), Z(t) + kOverlayHeight};
                dd.splats.line(from, to, kOverlayAttackColour);
                Circle(to[0], to[1], to[2], kOverlaySquare, kOverlayAttackColour);
            }
            if (e->inMotion) {
                // The destination has no height of its own here, so the line ends at the unit's
                // height, not at that of the ground there.
                const float to[3] = {(float)e->moveTargetX / 65536.0f, (float)e->moveTargetY / 65536.0f, z};
                dd.splats.line(from, to, kOverlayMoveColour);
                Circle(to[0], to[1], to[2], kOverlaySquare, kOverlayMoveColour);
            }
        }
    }
}

Material* TeamRingMaterial(const DCB* r) {
    return dd.auras[dcbdraw_AuraRow(r->def ? r->def->mega_faction : 0)][AURA_CENTRE];
}

void DrawAura(const DCB* r, int strength, int faction, int column) {
    // The caller must have checked OwnExtra, because the team is read from r->extra below.
    if (strength <= 0) return;
    Material* m = dd.auras[dcbdraw_AuraRow(faction)][column];
    if (!m) return;
    // A bound of 1 gives 0.9 and a half side of 0.45; a bound of 2 gives 1.8, is cut to 1.5 and
    // gives 0.75.
    float half = BoundRadius(r) * kAuraShrink;
    half = (half < kRingLimit ? half : kRingLimit) / 2.0f;
    uint32_t colour =
        ((uint32_t)(strength > 255 ? 255 : strength) << 24) | (teammgr_GetTeamColorIndex(r->extra->team) & 0x00FFFFFFu);
    dd.splats.splat(X(r), Y(r), half, half, m, colour, 0);
}

}  // namespace

// ---- Start-up -----------------------------------------------------------------------------------------------

int dcbdraw_Init(void) {
    // Calls set before start-up are kept; the terrain's are a default.
    if (!dd.splats.splat) dd.splats = kTerrainSplats;
    GBlockRenderCalls calls;
    calls.createSplat = splat_CreateOfKind;
    calls.releaseMaterial = ReleaseSplat;
    calls.drawInstance = modelmgr_DrawInstance;
    calls.ensureTeamTexture = modelmaterials_EnsureTeamTexture;
    gblock_SetRenderCalls(&calls);
    gblock_SetDrawing(1);
    rfuncdraw_Init();
    cdfuncdraw_Init();
    // The materials are loaded once, while the hooks around this block are set again on each call.
    if (!dd.initialised) {
        dd.initialised = 1;
        Material* centre = splat_CreateTeam(kTeamRingTexture);
        if (!centre)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcb Warning", "Unable to load the team ring %s", kTeamRingTexture);
        for (int row = 0; row < kAuraRows; row++) {
            if (kAuraTextures[row][0]) dd.auras[row][AURA_HARMFUL] = splat_CreateAura(kAuraTextures[row][0]);
            if (kAuraTextures[row][1]) dd.auras[row][AURA_BENEFICIAL] = splat_CreateAura(kAuraTextures[row][1]);
            // One splat is the centre of every row, a reference for each.
            if (centre && row > 0) centre->refs++;
            // Row 0 holds the reference from the creation and rows 1 to 3 one each, so the centre
            // has four, matching the four releases at shutdown. A failed load leaves null here and
            // the rings are skipped.
            dd.auras[row][AURA_CENTRE] = centre;
        }
    }
    mission_SetObjectPass(ObjectPass);
    return 1;
}

void dcbdraw_Shutdown(void) {
    // The pass is unhooked before its materials go, so the mission cannot start drawing with
    // released ones.
    mission_SetObjectPass(nullptr);
    for (int row = kAuraRows - 1; row >= 0; row--)
        for (int column = AURA_COLUMNS - 1; column >= 0; column--)
            if (Material*& m = dd.auras[row][column]) {
                // Releases the shared centre once per row and also whatever
                // dcbdraw_SetAuraMaterial put in a slot.
                material_Release(m);
                m = nullptr;
            }
    dd.initialised = 0;
    dd.count = 0;
    cdfuncdraw_Shutdown();
    rfuncdraw_Shutdown();
    gblock_SetDrawing(0);
    gblock_SetRenderCalls(nullptr);
}

void dcbdraw_SetDetailLevel(int level) {
    dd.detail = level == 2 ? kDrawShadows | kDrawDecorationSplats : level == 1 ? kDrawShadows : 0;
}
uint32_t dcbdraw_GetDetailSwitches(void) { return dd.detail; }
void dcbdraw_SetSplatCalls(const DCBDrawSplatCalls* calls) {
    // A table lacking splat, shadow or circle is refused whole and the terrain's calls return, as
    // they do for null. A missing line is filled in on its own.
    dd.splats = calls && calls->splat && calls->shadow && calls->circle ? *calls : kTerrainSplats;
    if (!dd.splats.line) dd.splats.line = ThickLine;
}
void dcbdraw_SetCursorMode(int mode) { dd.cursorMode = mode; }
int dcbdraw_GetCursorMode(void) { return dd.cursorMode; }
void dcbdraw_SetOverlays(uint32_t bits) { dd.overlays = bits; }
uint32_t dcbdraw_OverlayColour(int which) {
    constexpr int n = (int)(sizeof kOverlayColours / sizeof kOverlayColours[0]);
    return which >= 0 && which < n ? kOverlayColours[which] : 0;
}
// The cast keeps negative ids inside the table: 17 gives entry 1 and -1 gives entry 15.
uint32_t dcbdraw_PathColour(int32_t id) { return kPathColours[(uint32_t)id & 15u]; }
uint32_t dcbdraw_GetOverlays(void) { return dd.overlays; }

int dcbdraw_AuraRow(int megaFaction) {
    switch (megaFaction) {
    case MEGAFACTION_JEVRA_TESSMUND: return 0;
    case MEGAFACTION_VOSSAN_QUORATH: return 1;
    case MEGAFACTION_QUELMOOR: return 2;
    // Other factions, and the 0 used for a record without a definition, get the row that has just
    // a centre.
    default: return 3;
    }
}
Material* dcbdraw_GetAuraMaterial(int row, int column) {
    return row >= 0 && row < kAuraRows && column >= 0 && column < AURA_COLUMNS ? dd.auras[row][column] : nullptr;
}
void dcbdraw_SetAuraMaterial(int row, int column, Material* material) {
    // Neither material's reference count is touched here; the one left in the slot is released at
    // shutdown.
    if (row >= 0 && row < kAuraRows && column >= 0 && column < AURA_COLUMNS) dd.auras[row][column] = material;
}

// ---- The render list ------------------------------------------------------------------------------------

int dcbdraw_BuildRenderList(const View* view, DCB* first, int count) {
    // Starts a new list from this one range, while dcbdraw_Render joins the mission's and the
    // local slots.
    dd.count = 0;
    ListRange(view, first, count);
    Finish();
    return dd.count;
}

int dcbdraw_GetListCount(void) { return dd.count; }
DCB* dcbdraw_GetListObject(int index) { return index >= 0 && index < dd.count ? dd.list[index].object : nullptr; }
float dcbdraw_GetListDepth(int index) { return index >= 0 && index < dd.count ? dd.list[index].depth : 0.0f; }
// Valid up to dcbdraw_GetListCount and until the next list is built; what lies beyond is left
// over.
DCB* const* dcbdraw_GetList(void) { return dd.objects; }

// ---- The passes -----------------------------------------------------------------------------------------

void dcbdraw_StartWaterEffects(void) {
    const int32_t frame = dcbs_GetGameFrame();
    const bool fog = fow_IsMapCreated() != 0;
    for (int i = 0; i < dd.count; i++) {
        DCB* r = dd.list[i].object;
        // Just live ground movers disturb water, so a record without a definition, which has no
        // movement type, is left out.
        if (r->kind == OBJDEF_TYPE_EFFECT || r->kind == OBJDEF_TYPE_DECORATION || Dying(r) || !r->def ||
            r->def->movetype != MOVETYPE_GROUND)
            continue;
        ObjView* v = dcbs_GetView(r);
        if (!v || frame < v->waterTimer) continue;
        // The place is checked so that a ripple does not give away a unit on ground hidden by the
        // fog.
        if (fog && fow_GetCell(r->x >> 16, r->y >> 16) >= kFogNeverSeen) continue;
        const float p[3] = {X(r), Y(r), Z(r)};
        const DCBExtra* e = OwnExtra(r);
        bool spawned;
        if (e && e->inMotion) {
            spawned = water_SpawnWake(p, r->facing);
            // The timer is set even when nothing was spawned, so a unit on dry land asks again
            // after the wait and not in each frame. At frame 100 a moving unit next asks at 112
            // and a standing one between 137 and 148.
            v->waterTimer = frame + kWakeFrames;
        } else {
            spawned = water_SpawnRipple(p, kRippleScale);
            v->waterTimer = frame + kRippleFrames + RippleRand() % kRippleSpread;
        }
        if (!spawned) continue;
        // Reached just when a wake or ripple began, so sound and trace follow what is seen.
        simimports_Get()->playWaterSplash(r);
        if (traceWater < 0) traceWater = envswitch_IsOn("ORU_TRACE_WATER", nullptr);
        if (traceWater) {
            fprintf(stderr, "water %d %s %d %.1f %.1f\n", (int)frame, e && e->inMotion ? "wake" : "ripple", (int)r->id,
                    (double)p[0], (double)p[1]);
            fflush(stderr);
        }
    }
}

void dcbdraw_DrawSplats(int hideAuras, int forceAuras) {
    // Covers a caller that draws without dcbdraw_Init; the calls below go through this table
    // unchecked.
    if (!dd.splats.splat) dd.splats = kTerrainSplats;
    dcbdraw_StartWaterEffects();
    // Read each pass: the options window changes them during a mission.
    uint32_t hides = playerprofile_GetCurrent()->optionsA;
    // Base splats.
    for (int i = 0; i < dd.count; i++) {
        DCB* r = dd.list[i].object;
        // Decorations are the one kind here that the detail level can switch off.
        bool kindDrawn = r->kind == OBJDEF_TYPE_OBJECT || r->kind == OBJDEF_TYPE_BUILDING ||
                         r->kind == OBJDEF_TYPE_EFFECT ||
                         (r->kind == OBJDEF_TYPE_DECORATION && (dd.detail & kDrawDecorationSplats));
        float opacity = rfuncdraw_GetOpacity(r);
        if (!kindDrawn || !dcbs_GetVisual(r)->baseSplat || opacity == 0.0f) continue;
        float w = (float)r->footprintWidth, h = (float)r->footprintHeight;
        // Objects with the fixed-size attribute keep a splat of exactly their footprint: 4 wide
        // gives a half width of 2, where others get 2.75.
        if (!(r->def && (r->def->attrib & OBJDEF_FIXED_SPLAT_SIZE))) w += kSplatGrowth, h += kSplatGrowth;
        uint8_t shade = ShadeByte(r);
        // Effects and buildings fade by their opacity with the shade in the colour; other kinds
        // carry the shade in all four bytes. Shade 0x80 at opacity 0.5 gives 0x7F808080 for a
        // building and 0x80808080 for a unit.
        uint32_t colour = r->kind == OBJDEF_TYPE_EFFECT || r->kind == OBJDEF_TYPE_BUILDING
                              ? (AlphaOf(opacity) << 24) | (uint32_t)shade * 0x010101u
                              : (uint32_t)shade * 0x01010101u;
        dd.splats.splat(X(r), Y(r), w / 2.0f, h / 2.0f, dcbs_GetVisual(r)->baseSplat, colour, 0);
    }
    // Auras.
    if (DecalsOn() && (forceAuras || (!hideAuras && !(hides & kHideAuras))))
        for (int i = 0; i < dd.count; i++) {
            DCB* r = dd.list[i].object;
            // The OwnExtra test is what lets the next lines and DrawAura read r->extra.
            if (r->kind != OBJDEF_TYPE_OBJECT || !OwnExtra(r) || rfuncdraw_GetOpacity(r) == 0.0f) continue;
            // Good before bad, so on a unit with both the harmful aura is drawn later.
            DrawAura(r, r->extra->glowGood, r->extra->glowGoodFaction, AURA_BENEFICIAL);
            DrawAura(r, r->extra->glowBad, r->extra->glowBadFaction, AURA_HARMFUL);
        }
    // Shadows.
    if (dd.detail & kDrawShadows)
        for (int i = 0; i < dd.count; i++) {
            DCB* r = dd.list[i].object;
            float opacity = rfuncdraw_GetOpacity(r);
            if (!dcbs_GetVisual(r)->shadowSplat || opacity == 0.0f || Dying(r) || IsClickMarker(r)) continue;
            float grow = r->kind == OBJDEF_TYPE_BUILDING ? kSplatGrowth : 0.0f;
            // The shadow call is given the full footprint where the splat call above gets half;
            // dcbdraw_DrawnRadius counts on this difference.
            dd.splats.shadow(X(r), Y(r), (float)r->footprintWidth + grow, (float)r->footprintHeight + grow,
                             dcbs_GetVisual(r)->shadowSplat, (AlphaOf(opacity) << 24) | 0x00FFFFFFu);
        }
    // Team rings.
    if (DecalsOn() && !hideAuras && !(hides & kHideTeamRings))
        for (int i = 0; i < dd.count; i++) {
            DCB* r = dd.list[i].object;
            DCBExtra* e = OwnExtra(r);
            // Team 0 gets no ring, nor does a dying unit or the click marker.
            if (r->kind != OBJDEF_TYPE_OBJECT || !e || e->team == 0 || rfuncdraw_GetOpacity(r) == 0.0f || Dying(r) ||
                IsClickMarker(r))
                continue;
            Material* m = TeamRingMaterial(r);
            if (!m) continue;
            float half = BoundRadius(r);
            half = (half < kRingLimit ? half : kRingLimit) / 2.0f;
            dd.splats.splat(X(r), Y(r), half, half, m, teammgr_GetTeamColor(e->team), 0);
        }
    // Highlight rings: they blink with the countdown.
    for (int i = 0; i < dd.count; i++) {
        DCB* r = dd.list[i].object;
        DCBExtra* e = OwnExtra(r);
        if (!e || e->highlightCountdown <= 0) continue;
        float s, c;
        // A shift of 25 makes 128 counts a full turn. At 32 the sine is 1 and alpha about 254; at
        // 96 it is -1 and alpha about 2.
        matrix_SinCos((uint32_t)e->highlightCountdown << 25, &s, &c);
        // The ring is left out around each zero of the sine, roughly counts 0 to 10, 54 to 74 and
        // 118 to 128, which makes the gaps of the blinking.
        if (fabsf(s) <= 0.5f) continue;
        uint32_t alpha = (uint32_t)(128 + (int)(126.0f * s));
        bool unit = r->kind == OBJDEF_TYPE_OBJECT;
        float size = (float)r->footprintWidth;
        // For a unit with a footprint of 2 the radii are 1.08 and 2.6; a building's ring is
        // narrower for its size.
        float inner = size * (unit ? 0.54f : 0.721f), outer = size * (unit ? 1.3f : 1.05f);
        dd.splats.circle(X(r), Y(r), inner, outer, kSelectionRingKind, alpha);
        // Style 0 adds two smaller rings inside, at 80 and 60 percent of the first.
        if (e->highlightStyle == 0) {
            dd.splats.circle(X(r), Y(r), inner * 0.8f, outer * 0.8f, kSelectionRingKind, alpha);
            dd.splats.circle(X(r), Y(r), inner * 0.6f, outer * 0.6f, kSelectionRingKind, alpha);
        }
    }
    // Sends out what is still queued, so the ground marks are drawn before the objects.
    primitive_Flush();
}

float dcbdraw_DrawnRadius(const DCB* r) {
    if (!r) return 0.0f;
    // The splats under it: the base splat's square of half side (footprint +
    // growth) / 2 and the shadow's of half side footprint + growth, reaching
    // out to the square's corner and one terrain vertex (2 units) beyond, as
    // the decal mesh covers whole vertices.
    float side = (float)(r->footprintWidth > r->footprintHeight ? r->footprintWidth : r->footprintHeight);
    // The shadow reaches further than the base splat, so it sets the figure: side 4 gives 5.5 *
    // 1.414 + 2, about 9.8.
    float splat = (side + kSplatGrowth) * 1.41421356f + 2.0f;
    float model = BoundRadius(r);
    return model > splat ? model : splat;
}

int dcbdraw_ModelSphere(const DCB* r, float centre[3], float* radius) {
    if (!r) return 0;
    float scale = r->scale > 0.0f ? r->scale : 1.0f;
    float rad = r->boundRadius;
    if (rad <= 0.0f) {
        const ModelData* md = dcbs_GetVisual(r)->model.data;
        rad = md && md->boundRadius > 0.0f && md->boundRadius != kNoBoundRadius ? md->boundRadius * scale : 0.0f;
    }
    // The stand-in bound of a model that gives none (kNoBoundRadius, as the
    // record keeps it or scaled with the object) is no figure to click on:
    // it is only there so that the pass never leaves such a model out.
    if (rad <= 0.0f || rad == kNoBoundRadius || rad == kNoBoundRadius * scale) return 0;
    // Written just on success; after a 0 the caller's centre and radius are as they were.
    centre[0] = X(r) + r->boundCentre[0];
    centre[1] = Y(r) + r->boundCentre[1];
    centre[2] = Z(r) + r->boundCentre[2];
    *radius = rad;
    return 1;
}

void dcbdraw_DrawOpaqueObjects(float scale) {
    // The list runs nearest first, so walking it backwards draws the farthest first.
    for (int i = dd.count - 1; i >= 0; i--) {
        DCB* r = dd.list[i].object;
        // An opaque object without a drawn instance is skipped here and by the transparent pass
        // too. The opacity test must stay the exact opposite of the one there, or objects would be
        // drawn twice or not at all.
        if (!dcbs_GetVisual(r)->instance || r->kind == OBJDEF_TYPE_EFFECT || Dying(r) ||
            rfuncdraw_GetOpacity(r) != 1.0f)
            continue;
        DrawObject(r, scale);
    }
    if (dd.cursorMode == kRangeCircleMode) DrawRangeCircles();
    // Overlays come after the opaque objects and before the transparent ones, once for the whole
    // list.
    if (dd.overlays) DrawOverlays();
}

uint32_t dcbdraw_GhostTint(const DCB* ghost) {
    // A ghost that is not fully set up counts as not placeable, which also guards the reads below.
    if (!ghost || !ghost->def || !ghost->extra) return kGhostCannotPlace;
    return dcb_CanPlaceBuilding(ghost, ghost->def, ghost->extra->team, ghost->x >> 16, ghost->y >> 16, 1)
               ? kGhostCanPlace
               : kGhostCannotPlace;
}

void dcbdraw_DrawTransparentObjects(void) {
    for (int i = dd.count - 1; i >= 0; i--) {
        DCB* r = dd.list[i].object;
        // Takes effects, dying objects and whatever is not at full opacity, farthest first so that
        // nearer ones blend over those behind.
        if (r->kind != OBJDEF_TYPE_EFFECT && !Dying(r) && rfuncdraw_GetOpacity(r) == 1.0f) continue;
        DrawObject(r, 0.0f);
    }
    DCBSData* d = dcbs_GetData();
    // The building being placed is kept apart from the slots and so is not in the render list; it
    // is drawn last, without a view test.
    DCB* ghost = d ? &d->ghost : nullptr;
    if (ghost && ghost->kind != 0) {
        // The interface's material copies take the tint; a ghost left with
        // its own materials shows it through its vertex colour.
        uint32_t tint = dcbdraw_GhostTint(ghost);
        playimports_Get()->setGhostColour(tint);
        gblock_SetModelColor(dcbs_GetVisual(ghost), tint);
        DrawObject(ghost, 0.0f);
    }
}

int dcbdraw_Render(const View* view) {
    // The local objects (effects on units) take their step with the drawing.
    dcbs_UpdateLocalDCBs();
    dd.count = 0;
    DCBSData* d = dcbs_GetData();
    // Both ranges go into one list, so local effects are sorted by depth among the mission's
    // objects.
    if (d) ListRange(view, d->slots, DCBS_SLOTS);
    ListRange(view, dcbs_GetLocalSlots(), DCBS_LOCAL_SLOTS);
    Finish();
    // Neither hidden nor forced: the player's options decide about auras and rings.
    dcbdraw_DrawSplats(0, 0);
    dcbdraw_DrawOpaqueObjects(0.0f);
    dcbdraw_DrawTransparentObjects();
    return dd.count;
}
