// The draw and visual-update functions (see rfuncdraw.h).
#include "game/view/rfuncdraw.h"

#include <cmath>
#include <cstring>

#include "game/sim/aiobject.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/rfunc.h"
#include "game/sim/teammgr.h"
#include "platform/win32/wintime.h"
#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/data/objdef.h"
#include "shared/render/d3d.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/objview.h"
#include "shared/world/particle.h"
#include "shared/world/pemitter.h"
#include "shared/world/tmmodel.h"

namespace {

// At this step a full fade between 0 and 1 takes 50 game frames. The size easing and the water
// phase step per call instead, so their speed follows how often the updates run.
constexpr float kFadeStep = 0.02f;              // per game frame
constexpr float kScaleStep = 0.05f;             // per call
constexpr float kWaterStep = 0.01f;             // per call
constexpr float kWaterWrap = 25.13274f;         // 8 pi
constexpr uint32_t kSwayAmplitude = 16866296u;  // about 1.4 degrees
// 2^32 divided by 2 pi, very nearly: angles here are 32-bit integers in which 2^32 is one full
// turn, so adding them wraps round by itself.
constexpr double kRadiansToAngle = 683565312.0;
constexpr float kFanReach = 7.0f;
// An eighth of a turn either way: 0x1FFFFFFF is just under +45 degrees, and 0xE0000000 wraps round
// to -45 degrees.
constexpr uint32_t kFanTurn[2] = {0x1FFFFFFFu, 0xE0000000u};
constexpr int kHighlights = 4;  // the fourth stays empty
constexpr int kHighlightRegister = 40;
constexpr int kGhostRegister = 40;
constexpr int kWaterRegister = 94;
constexpr int kFogColourState = 6;  // the pass's render state with the fixed-function colour
constexpr int kBeams = 4;
constexpr int32_t kBeamStartFrames = 50;
constexpr int32_t kBeamFlickerMs = 100;
constexpr float kBeamFlickerStep = 0.02f;
constexpr float kBeamFlickerDepth = 0.3f;
constexpr float kBeamFadeMs = 300.0f;
// Also the size of the point arrays passed to DamagePoints and the number of destruction slots
// cycled through from kDestructionSlot on, so changing it affects all three.
constexpr int kDamagePoints = 4;  // the first four damage emitter bones
constexpr int kDestructionSlot = 4;
constexpr int32_t kFireEveryFrames = 10;
constexpr float kFireSeconds = 3.0f;

// State shared by all objects these functions handle. The two counters advance once per update
// call of a water or ghost object, so several such objects drive the same phase together. The
// material pointers are owned here from rfuncdraw_Init to rfuncdraw_Shutdown.
struct RFuncDrawState {
    Material* highlights[kHighlights];
    uint32_t (*clock)(void);
    float waterPhase;
    uint32_t ghostSteps;
};
RFuncDrawState rd = {{}, nullptr, 0.0f, 0};

uint32_t SystemClock(void) { return (uint32_t)GetTickCount(); }

// False as well when there is no device data, so callers then take the fixed-function path.
bool HasShaders(void) {
    const DeviceLayerState* d = d3d_GetData();
    return d && d->vertexShaderVersion != 0 && d->pixelShaderVersion != 0;
}

// Null unless the record has an extra of its own. Callers test this result before they touch the
// extra or ask for the parts.
DCBExtra* OwnExtra(const DCB* r) { return dcbs_HasOwnExtra(r) ? r->extra : nullptr; }

bool IsKnightOrKest(const DCB* r) {
    return r->def && (r->def->unit_type == UNITTYPE_KNIGHT || r->def->unit_type == UNITTYPE_KEST);
}

// Positions handed to the visual layer are cells.
void CellPosition(const DCB* r, float out[4]) {
    out[0] = (float)r->x / 65536.0f;
    out[1] = (float)r->y / 65536.0f;
    out[2] = (float)r->z / 65536.0f;
    out[3] = 1.0f;
}

// Moves by at most one step and stops exactly on the target, so it can't overshoot: 0.97 toward
// 1.0 by 0.05 gives 1.0. The step must not be negative.
float Toward(float value, float target, float step) {
    if (value < target) return value + step > target ? target : value + step;
    return value - step < target ? target : value - step;
}

// The mark is kept in the view record, so an object without one is reported at each call.
void ReportNoTreeModel(DCB* r) {
    // Once per object: the tree pass runs every drawn frame.
    ObjView* v = dcbs_GetView(r);
    if (v && v->reported) return;
    if (v) v->reported = 1;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcb Warning", "no model found for object '%s' in rfunc_TreeFunc",
                   r->def ? r->def->name : "");
}

// Each highlight gets its colour in the form the device can use, a vertex shader constant or a
// render state. The callers pass the same colour twice: 0.2 of 255 is 51, the 0x33 in the packed
// value.
void ColourHighlight(Material* m, float r, float g, uint32_t state) {
    if (!m) return;
    if (HasShaders()) {
        const float c[4] = {r, g, 0.0f, 0.0f};
        material_SetPassVSConstants(m, 0, kHighlightRegister, c, 1);
    } else {
        material_SetPassRenderState(m, 0, kFogColourState, state);
    }
}

// Places an effect visual at the record and lets its emitters follow.
void PlaceEffectVisual(gblock* g, const DCB* r) {
    if (!gblock_HasModel(g)) return;
    float p[4];
    CellPosition(r, p);
    gblock_PlaceModel(g, p, r->facing, r->tiltX, r->tiltY, r->scale);
}

// Where a building's damage effects start: its model's first damage emitter
// bones, placed with the model; else its bound centre. The count.
int DamagePoints(const DCB* r, float points[kDamagePoints][3]) {
    TmModel* m = dcbs_GetVisual(r)->instance;
    const ModelData* data = m ? m->data : nullptr;
    const ModelDataLevel* level = data ? data->level : nullptr;
    // A world matrix with ones all along its diagonal counts as not yet placed. Its bones are then
    // not used and the bound centre serves instead.
    bool placed = m && m->world && !(m->world[0] == 1.0f && m->world[5] == 1.0f && m->world[10] == 1.0f);
    int n = 0;
    if (placed && level) {
        int bones = tmmodel_GetBoneCount(m);
        int count = level->damageEmitterCount < kDamagePoints ? level->damageEmitterCount : kDamagePoints;
        for (int k = 0; k < count; k++) {
            int bone = level->damageEmitters[k];
            if (bone < 0 || bone >= bones) continue;
            float p[4];
            tmmodel_GetBonePosition(m, bone, p);
            for (int i = 0; i < 3; i++) points[n][i] = p[i];
            n++;
        }
    }
    if (n == 0) {
        float p[4];
        CellPosition(r, p);
        for (int i = 0; i < 3; i++) points[0][i] = p[i] + r->boundCentre[i];
        n = 1;
    }
    return n;
}

// Whether a building's damage look is hidden by the fog, as its visual's
// own emitters are: while the fog hides the visual's emitters, and, with a
// fog map, until the drawing has first found the building seen (its own
// emitters wait for their first placement until then).
bool DamageHidden(const DCB* r) {
    return dcbs_GetVisual(r)->emittersHidden || (fow_IsMapCreated() && !(r->flags & DCBF_SEEN));
}

// Hides or shows an emitter as the visual's are, its emission timer zeroed
// on a change.
void ShowDamageEmitter(ParticleEmitter* e, bool hidden) {
    if (!e || ((e->flags & PEMITTER_HIDDEN) != 0) == hidden) return;
    e->flags ^= PEMITTER_HIDDEN;
    e->activeTime = 0;
}

// Starts the script of a damage-table row at a point; null when the row
// names none or no emitter is free.
ParticleEmitter* StartDamageScript(int32_t id, const float point[3], uint32_t facing, float seconds, bool hidden) {
    if (id == 0 || id == PARTICLE_NONE) return nullptr;
    const ParticleSubScript* s = particle_GetSubScript(id);
    if (!s || !s->name[0]) return nullptr;
    ParticleEmitter* e = pemitter_Create(s->name, point, nullptr, facing, seconds, 0, 1.0f);
    // Hidden from the start, so a fire begun in the fog doesn't show until ShowDamageEmitter finds
    // the building visible.
    if (e && hidden) e->flags |= PEMITTER_HIDDEN;
    return e;
}

}  // namespace

// ---- Start-up -----------------------------------------------------------------------------------

int rfuncdraw_Init(void) {
    // Set only when empty, so a clock handed in before start-up stays in place.
    if (!rd.clock) rd.clock = SystemClock;
    // A second call finds the material loaded and only hands the functions in again.
    if (!rd.highlights[0]) {
        rd.highlights[0] = materiallist_LoadMaterial("materials\\effectmaterials.rmt", "HighLight", "Auto");
        if (!rd.highlights[0]) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "rfunc Warning", "Unable to load the HighLight material");
        } else {
            // One copy per colour, because the colour is stored in the material itself; a single
            // shared material would show the colour set last.
            rd.highlights[1] = material_Copy(rd.highlights[0], nullptr);
            rd.highlights[2] = material_Copy(rd.highlights[0], nullptr);
            ColourHighlight(rd.highlights[0], 0.2f, 0.0f, 0xFF330000u);
            ColourHighlight(rd.highlights[1], 0.0f, 0.2f, 0xFF003300u);
            ColourHighlight(rd.highlights[2], 0.2f, 0.2f, 0xFF333300u);
        }
    }
    // Outside the material checks on purpose: objects must still be drawn and updated when the
    // highlight material is missing.
    rfunc_SetDrawFunc(RFUNC_DRAW_MODEL, rfuncdraw_ModelDraw);
    rfunc_SetDrawFunc(RFUNC_DRAW_TREE, rfuncdraw_TreeDraw);
    rfunc_SetDrawFunc(RFUNC_DRAW_EFFECT, rfuncdraw_EffectDraw);
    rfunc_SetDrawFunc(RFUNC_DRAW_FAN, rfuncdraw_FanDraw);
    rfunc_SetDrawFunc(RFUNC_DRAW_GHOST, rfuncdraw_GhostDraw);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_BUILDING, rfuncdraw_BuildingUpdate);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_TRAP, rfuncdraw_TrapUpdate);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_TREE, rfuncdraw_TreeUpdate);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_CARRIER, rfuncdraw_CarrierUpdate);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_EFFECT, rfuncdraw_EffectUpdate);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_GHOST, rfuncdraw_GhostUpdate);
    rfunc_SetUpdateFunc(RFUNC_UPDATE_WATER, rfuncdraw_WaterUpdate);
    return 1;
}

// The functions leave the table before the materials go. The copies are released before the
// material they came from, and the cleared pointers let a later rfuncdraw_Init load them again.
void rfuncdraw_Shutdown(void) {
    rfunc_ClearFuncs();
    for (int i = kHighlights - 1; i >= 0; i--)
        if (rd.highlights[i]) {
            material_Release(rd.highlights[i]);
            rd.highlights[i] = nullptr;
        }
}

void rfuncdraw_SetClock(uint32_t (*milliseconds)(void)) { rd.clock = milliseconds ? milliseconds : SystemClock; }

// ---- Fading -------------------------------------------------------------------------------------

void rfuncdraw_UpdateFade(DCB* r) {
    if (!r || (r->kind != OBJDEF_TYPE_OBJECT && r->kind != OBJDEF_TYPE_PROP)) return;
    ObjView* v = dcbs_GetView(r);
    if (!v) return;
    int32_t frame = dcbs_GetGameFrame();
    DCBExtra* e = OwnExtra(r);
    // The first call copies the record's opacity along with its frame stamp. If the target was set
    // long before, the whole gap is caught up at once: 60 frames at 0.02 make 1.2, more than a
    // full fade.
    if (!v->fadeKnown) {
        v->fadeKnown = 1;
        v->opacity = v->recordOpacity = r->fade;
        v->opacityStamp = r->fadeFrame;
        v->visualScale = e ? e->visualScale : 1.0f;
    } else if (r->fade != v->recordOpacity) {
        // The simulation set the opacity at once: the view shows it at once.
        v->opacity = v->recordOpacity = r->fade;
        v->opacityStamp = frame;
    }
    if ((r->flags & DCBF_DYING) && e && !IsKnightOrKest(r)) {
        int32_t delay = dcbs_GetRemovalDelay();
        int32_t half = delay / 2;
        // With a delay of 100 the fade starts after frame 50, and at death frame 75 the opacity is
        // 1 - 25/50 = 0.5. The second test keeps the divisor above zero when the delay is 0.
        if (e->deathFrames > half && delay > half) {
            float o = 1.0f - (float)(e->deathFrames - half) / (float)(delay - half);
            v->opacity = o < 0.0f ? 0.0f : o;
            v->opacityStamp = frame;
            // Returns before the size easing and the step toward the target, which would otherwise
            // pull the opacity away from the death fade.
            return;
        }
    }
    if (r->kind == OBJDEF_TYPE_OBJECT && e) v->visualScale = Toward(v->visualScale, e->visualScaleTarget, kScaleStep);
    // The fade counts from the later of the view's last step and the
    // record's new target.
    int32_t stamp = v->opacityStamp > r->fadeFrame ? v->opacityStamp : r->fadeFrame;
    // Equal frames mean the step was already taken, so drawing several times in one game frame
    // fades only once.
    if (v->opacity != r->fadeTarget && frame != stamp) {
        // Five frames since the stamp give a step of 0.1. A stamp later than the current frame
        // counts as one frame, so the step can't turn negative.
        int32_t frames = frame > stamp ? frame - stamp : 1;
        v->opacity = Toward(v->opacity, r->fadeTarget, kFadeStep * (float)frames);
        v->opacityStamp = frame;
    }
}

float rfuncdraw_GetOpacity(const DCB* r) {
    if (!r) return 0.0f;
    const ObjView* v = dcbs_GetView(r);
    if (v && v->fadeKnown && (r->kind == OBJDEF_TYPE_OBJECT || r->kind == OBJDEF_TYPE_PROP)) return v->opacity;
    return r->fade;
}

float rfuncdraw_GetVisualScale(const DCB* r) {
    const ObjView* v = r ? dcbs_GetView(r) : nullptr;
    return v && v->fadeKnown ? v->visualScale : 1.0f;
}

// ---- Bones --------------------------------------------------------------------------------------

int rfuncdraw_ScaleBone(TmModel* m, int bone, float scale) {
    if (!m || !m->worldPose || !m->levels[0].instance) return 0;
    const granny_skeleton* s = GrannyGetSourceSkeleton(m->levels[0].instance);
    if (!s || bone < 0 || bone >= s->BoneCount) return 0;
    float world[16];
    memcpy(world, GrannyGetWorldPose4x4(m->worldPose, bone), sizeof world);
    // Row vectors: scaling the first three rows scales about the bone.
    for (int i = 0; i < 12; i++) world[i] *= scale;
    GrannyMatrixMultiply4x4(GrannyGetWorldPoseComposite4x4(m->worldPose, bone), s->Bones[bone].InverseWorld4x4, world);
    return 1;
}

// Half a load gives 1.5 and a full one 2.0. The zero test also protects the division.
float rfuncdraw_CarrierScale(const DCB* r) {
    const DCBExtra* e = r ? OwnExtra(r) : nullptr;
    if (!e || !r->def || r->def->var01 == 0.0f) return 1.0f;
    return e->loadLook / r->def->var01 + 1.0f;
}

// ---- Draw functions -----------------------------------------------------------------------------

void rfuncdraw_ModelDraw(DCB* r) {
    if (!r || !dcbs_GetVisual(r)->instance) return;
    // Set before gblock_Render, so that this draw uses the current opacity.
    dcbs_GetVisual(r)->fade = rfuncdraw_GetOpacity(r);
    // The visual update placed the model and moved its effects onto their
    // bones; the animation now shows or hides them. The hands are attached
    // to the body and drawn with it, their poses placed with its own: their
    // effects follow here, a weapon's as a beam along the blade.
    gblock_UpdateEmitterVisibility(dcbs_GetVisual(r));
    if (ObjViewParts* parts = OwnExtra(r) ? dcbs_GetParts(r) : nullptr) {
        float p[4];
        CellPosition(r, p);
        for (gblock* hand : {&parts->rightHand, &parts->leftHand}) {
            if (!hand->instance) continue;
            gblock_UpdateEmitterVisibility(hand);
            gblock_UpdateEmittersWithTransform(hand, p, dcbs_GetVisual(r)->facing);
        }
    }
    gblock_Render(dcbs_GetVisual(r));
}

void rfuncdraw_GhostDraw(DCB* r) {
    if (!r || !dcbs_GetVisual(r)->instance) return;
    dcbs_GetVisual(r)->fade = rfuncdraw_GetOpacity(r);
    gblock_Render(dcbs_GetVisual(r));
}

void rfuncdraw_TreeDraw(DCB* r) {
    if (!r) return;
    if (!gblock_HasModel(dcbs_GetVisual(r)) && !dcbs_GetVisual(r)->instance) {
        ReportNoTreeModel(r);
        return;
    }
    gblock_Render(dcbs_GetVisual(r));
}

// Takes the record's own fade level, since rfuncdraw_UpdateFade leaves effects alone. Slots
// without an instance are skipped, so gaps among the visuals are allowed.
void rfuncdraw_EffectDraw(DCB* r) {
    if (!r || !r->def || r->def->type != OBJDEF_TYPE_EFFECT || !OwnExtra(r)) return;
    ObjViewParts* parts = dcbs_GetParts(r);
    if (!parts) return;
    for (gblock& g : parts->effectVisual) {
        if (!g.instance) continue;
        g.fade = r->fade;
        gblock_RenderSimple(&g);
    }
}

// Draws one instance three times: in place, then shifted 7 cells to either side of the facing. At
// facing 0 the shifts are about (4.95, 4.95) and (4.95, -4.95). Only the first effect visual is
// used.
void rfuncdraw_FanDraw(DCB* r) {
    if (!r || r->kind != OBJDEF_TYPE_EFFECT || !OwnExtra(r)) return;
    ObjViewParts* parts = dcbs_GetParts(r);
    TmModel* m = parts ? parts->effectVisual[0].instance : nullptr;
    if (!m) return;
    modelmgr_DrawInstance(m, nullptr);
    for (uint32_t turn : kFanTurn) {
        float s, c;
        matrix_SinCos(r->facing + turn, &s, &c);
        const float offset[4] = {c * kFanReach, s * kFanReach, 0.0f, 0.0f};
        modelmgr_DrawInstance(m, offset);
    }
}

// ---- Visual-update functions --------------------------------------------------------------------

float rfuncdraw_BeamStrength(int32_t buildingAge, int ended, int32_t emitterAge) {
    if (buildingAge < kBeamStartFrames) return 0.0f;
    int32_t age = emitterAge > 0 ? emitterAge : 0;
    if (ended) {
        float s = 1.0f - (float)age / kBeamFadeMs;
        return s > 0.0f ? s : 0.0f;
    }
    return 1.0f - sinf((float)(age % kBeamFlickerMs) * kBeamFlickerStep) * kBeamFlickerDepth;
}

int rfuncdraw_UpdateConstructionBeams(DCB* r) {
    DCBExtra* e = r ? OwnExtra(r) : nullptr;
    const ObjDef* def = r ? r->def : nullptr;
    if (!e || !def || r->kind != OBJDEF_TYPE_BUILDING || def->mega_faction != MEGAFACTION_QUELMOOR) return 0;
    if (!(r->flags & DCBF_CONSTRUCTING) || dcbs_IsTrap(r) || def->buildingTime <= 0) return 0;
    DCB* first = e->scaffolding[0];
    DCB* second = e->scaffolding[1];
    // Both pieces must exist and be live records (kind not 0), because each beam needs a bone on
    // either one.
    if (!first || !second || first->kind == 0 || second->kind == 0) return 0;
    // The pieces stand where the building stands; their bones carry the beams.
    float p[4];
    CellPosition(r, p);
    // Done before the beam points are read, since those come from the placed bones. Each piece
    // keeps its own facing, tilt and scale.
    for (DCB* piece : {first, second})
        gblock_PlaceModel(dcbs_GetVisual(piece), p, dcbs_GetVisual(piece)->facing, piece->tiltX, piece->tiltY,
                          piece->scale);
    for (int slot = 0; slot < kBeams; slot++) {
        ParticleEmitter* beam = gblock_GetEmitter(dcbs_GetVisual(first), slot);
        if (!beam) continue;
        float start[4], end[4];
        gblock_GetEmitterPoint(dcbs_GetVisual(first), slot, start);
        gblock_GetEmitterPoint(dcbs_GetVisual(second), slot, end);
        // The hidden flag on the emitter is what marks a beam as ended and selects the fade over
        // the flicker.
        float strength = rfuncdraw_BeamStrength(e->age, (beam->flags & PEMITTER_HIDDEN) != 0, pemitter_GetAge(beam));
        gblock_SetEmitterBeam(dcbs_GetVisual(first), slot, start, end, strength);
    }
    return 1;
}

// The order matters: the model is placed first, then the head bone is scaled on the resulting
// pose, then the damage effects read bone positions. The fade comes last, so the head size used
// here is the one eased in the previous call.
void rfuncdraw_BuildingUpdate(DCB* r) {
    if (!r || !gblock_HasModel(dcbs_GetVisual(r))) return;
    rfuncdraw_UpdateConstructionBeams(r);
    float p[4];
    CellPosition(r, p);
    DCBExtra* e = OwnExtra(r);
    if (e && e->shakeDuration != 0)
        for (int i = 0; i < 3; i++) p[i] += (float)e->shakeOffset[i] / 65536.0f;
    gblock_PlaceModel(dcbs_GetVisual(r), p, dcbs_GetVisual(r)->facing, r->tiltX, r->tiltY, r->scale);
    float size = rfuncdraw_GetVisualScale(r);
    // Only units have an eased size, and it applies to the head bone alone. At 1.0 the pose is
    // already right and the work is skipped.
    if (r->kind == OBJDEF_TYPE_OBJECT && e && size != 1.0f && e->headBone >= 0)
        rfuncdraw_ScaleBone(dcbs_GetVisual(r)->instance, e->headBone, size);
    rfuncdraw_UpdateDamageEffects(r);
    rfuncdraw_UpdateFade(r);
}

// Called on each visual update, so it acts only on changes: damageShown remembers which state's
// emitters are running, and firesStarted with nextFireFrame paces the fires of a dying building.
// In both phases the kept emitters follow the fog.
int rfuncdraw_UpdateDamageEffects(DCB* r) {
    DCBExtra* e = r ? OwnExtra(r) : nullptr;
    int index = r ? dcbs_GetViewIndex(r) : -1;
    ObjView* v = objview_Get(index);
    if (!e || !v || r->kind != OBJDEF_TYPE_BUILDING) return 0;
    const BuildingDamageState* states = aiobject_GetDamageStates();
    float points[kDamagePoints][3];
    const bool hidden = DamageHidden(r);
    if (r->flags & DCBF_DYING) {
        // The damage smoke stops when the fall starts; the fires that follow
        // are kept with the building, so that those started while it was
        // out of sight show as soon as it is seen, as its smoke would.
        if (v->firesStarted == 0 && (v->damageShown != 0 || objview_CountEmitters(index) != 0))
            objview_ClearEmitters(index);
        for (int place = 0; place < OBJVIEW_EMITTERS; place++)
            ShowDamageEmitter(objview_GetEmitter(index, place), hidden);
        int32_t frame = dcbs_GetGameFrame();
        if (v->firesStarted != 0 && frame < v->nextFireFrame) return 0;
        int n = DamagePoints(r, points);
        // Counted even when no emitter could be started, so the rhythm and the order of slots
        // hold. The first fire comes at once. For k = 5 with three points, slot 5 burns at point
        // 2.
        int k = v->firesStarted++;
        v->nextFireFrame = frame + kFireEveryFrames;
        int32_t id = states[AIOBJECT_DAMAGE_STATES - 1].slots[kDestructionSlot + k % kDamagePoints];
        if (ParticleEmitter* fire =
                StartDamageScript(id, points[k % n], dcbs_GetVisual(r)->facing, kFireSeconds, hidden))
            objview_KeepEmitter(index, fire);
        return 0;
    }
    // The state comes from a saved game too: one outside the table shows none.
    int state = e->damageState >= 0 && e->damageState < AIOBJECT_DAMAGE_STATES ? e->damageState : 0;
    if (state == v->damageShown) {
        for (int place = 0; place < OBJVIEW_EMITTERS; place++)
            ShowDamageEmitter(objview_GetEmitter(index, place), hidden);
        return objview_CountEmitters(index);
    }
    objview_ClearEmitters(index);
    // Recorded before anything starts, so a state whose scripts give no emitter is not tried again
    // on every frame.
    v->damageShown = state;
    if (state == 0) return 0;
    int n = DamagePoints(r, points);
    for (int k = 0; k < n; k++)
        if (ParticleEmitter* em = StartDamageScript(states[state].slots[k], points[k], dcbs_GetVisual(r)->facing,
                                                    PEMITTER_LOOPING_SECONDS, hidden))
            objview_KeepEmitter(index, em);
    return objview_CountEmitters(index);
}

void rfuncdraw_TrapUpdate(DCB* r) { rfuncdraw_BuildingUpdate(r); }

// The sway swings once in about 6.28 seconds. The product of the coordinates shifts the phase, so
// neighbouring trees don't move in step. At (0, 0) and 1571 ms the sine is about 1 and the facing
// grows by nearly the full amplitude.
uint32_t rfuncdraw_SwayFacing(uint32_t facing, float x, float y, uint32_t milliseconds) {
    double phase = (double)milliseconds * 0.001 + (double)x * (double)y;
    float s, c;
    // Goes through a 64-bit integer because the phase soon exceeds 32 bits; the narrowing then
    // drops whole turns. A direct conversion of an out-of-range value would be undefined.
    matrix_SinCos((uint32_t)(int64_t)(phase * kRadiansToAngle), &s, &c);
    return facing + (uint32_t)(int32_t)(s * (float)kSwayAmplitude);
}

void rfuncdraw_TreeUpdate(DCB* r) {
    if (!r) return;
    if (!gblock_HasModel(dcbs_GetVisual(r)) && !dcbs_GetVisual(r)->instance) {
        ReportNoTreeModel(r);
        return;
    }
    // The sway reads the wall clock: only the drawn instance moves.
    float p[4];
    CellPosition(r, p);
    uint32_t facing =
        rfuncdraw_SwayFacing(dcbs_GetVisual(r)->facing, p[0], p[1], rd.clock ? rd.clock() : SystemClock());
    gblock_PlaceModel(dcbs_GetVisual(r), p, facing, r->tiltX, r->tiltY, r->scale);
}

void rfuncdraw_CarrierUpdate(DCB* r) {
    // Runs first, since it places the model whose body bone is scaled below. It checks for a null
    // record itself.
    rfuncdraw_BuildingUpdate(r);
    if (!r || !dcbs_GetVisual(r)->instance) return;
    int body = tmmodel_FindBone(dcbs_GetVisual(r)->instance, "Body");
    float s = rfuncdraw_CarrierScale(r);
    if (body >= 0 && s != 1.0f) rfuncdraw_ScaleBone(dcbs_GetVisual(r)->instance, body, s);
}

void rfuncdraw_EffectUpdate(DCB* r) {
    if (!r || !r->def || r->def->type != OBJDEF_TYPE_EFFECT || !OwnExtra(r)) return;
    if (ObjViewParts* parts = dcbs_GetParts(r))
        for (gblock& g : parts->effectVisual) PlaceEffectVisual(&g, r);
}

void rfuncdraw_GhostUpdate(DCB* r) {
    if (!r || !gblock_HasModel(dcbs_GetVisual(r))) return;
    // The shift by 23 makes 512 steps one full cycle, and the counter may overflow without a jump.
    // The pulse swings between 0.03 and 0.07.
    rd.ghostSteps++;
    if (TmModel* m = dcbs_GetVisual(r)->instance) {
        float s, c;
        matrix_SinCos(rd.ghostSteps << 23, &s, &c);
        const float pulse[8] = {0.05f + 0.02f * s, 1.0f, 1.0f, 1.0f, 0.05f + 0.02f * s, 1.0f, 1.0f, 1.0f};
        for (int slot = 0; slot < MODELDATA_MAX_MATERIALS; slot++) {
            Material* mat = tmmodel_GetMeshMaterial(m, 0, slot);
            if (!mat) continue;
            // Eight floats fill two registers of four, from kGhostRegister on.
            material_SetPassVSConstants(mat, 0, kGhostRegister, pulse, 2);
            // The material is given back on each pass; the loop would otherwise gather one
            // reference per slot and update.
            material_Release(mat);
        }
    }
    float p[4];
    CellPosition(r, p);
    gblock_PlaceModel(dcbs_GetVisual(r), p, dcbs_GetVisual(r)->facing, r->tiltX, r->tiltY, r->scale);
}

void rfuncdraw_WaterUpdate(DCB* r) {
    if (!r) return;
    // Advances even when this object has no model. The wrap subtracts a whole number of 2 pi turns
    // and keeps the remainder, so a sine of the phase runs on smoothly; it comes after about 2513
    // calls.
    rd.waterPhase += kWaterStep;
    if (rd.waterPhase > kWaterWrap) rd.waterPhase -= kWaterWrap;
    if (!gblock_HasModel(dcbs_GetVisual(r))) return;
    if (TmModel* m = dcbs_GetVisual(r)->instance) {
        Material* mat = tmmodel_GetMeshMaterial(m, 0, 0);
        if (mat) {
            if (material_GetStageCount(mat, 0) > 0) {
                const float wave[4] = {rd.waterPhase, 0.25f, 0.0f, 3.1415925f};
                material_SetPassVSConstants(mat, 0, kWaterRegister, wave, 1);
            }
            material_Release(mat);
        }
    }
    float p[4];
    CellPosition(r, p);
    gblock_PlaceModel(dcbs_GetVisual(r), p, dcbs_GetVisual(r)->facing, r->tiltX, r->tiltY, r->scale);
}

float rfuncdraw_GetWaterPhase(void) { return rd.waterPhase; }
void rfuncdraw_SetWaterPhase(float phase) { rd.waterPhase = phase; }

// ---- Highlights ---------------------------------------------------------------------------------

Material* rfuncdraw_GetHighlight(int attitude) {
    switch (attitude) {
    case ATTITUDE_HOSTILE: return rd.highlights[0];
    case ATTITUDE_ALLIED:
    case ATTITUDE_SELF: return rd.highlights[1];
    case ATTITUDE_NEUTRAL: return rd.highlights[2];
    default: return nullptr;
    }
}

void rfuncdraw_DrawHighlight(DCB* r) {
    // The check for an own extra must come first, because the team is read from it below.
    if (!r || !OwnExtra(r) || !dcbs_GetVisual(r)->instance) return;
    Material* m = rfuncdraw_GetHighlight(teammgr_GetRelation(dcbs_GetLocalTeam(), r->extra->team));
    if (m) modelmgr_DrawInstanceWithMaterial(dcbs_GetVisual(r)->instance, m);
}
