// The visual block of a game object (see gblock.h).
#include "shared/world/gblock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/world/animcontrol.h"
#include "shared/world/particle.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"

namespace {

// A slot listed under this name ends up on bone 0, whatever the bone lookup returned for it.
constexpr const char* kNullBone = "null";
constexpr float kResumeEase = 0.25f;
constexpr float kSlaveEase = 0.5f;
// State 18 of kStates. While it runs on track 0, gblock_SetTrackState refuses to put another state
// on that track.
constexpr int kSpecial4 = 18;
constexpr uint32_t kHighlightAttachment = TMMODEL_ATTACH_OVERRIDE_MATERIAL;
// Rounds up, so a partly used last word still exists: 33 models would need (33 + 31) / 32 = 2
// words.
constexpr int kReportedWords = (MODELDATA_MAX_MODELS + 31) / 32;

// One instance shared by every block. The drawing flag decides whether instances and emitters get
// made, frameTime is the tick length in milliseconds that turns seconds into ticks, and each
// pointer in render may be null and is tested before it is called.
struct GBlockData {
    void* device;
    int initialised;
    int graphicsUp;
    int frameTime;
    int drawing;
    uint32_t cameraYaw;
    int32_t decorationPriority;
    GBlockRenderCalls render;
    // Models whose bad bone index was already reported (by model id; ids
    // outside the table share the last bit).
    uint32_t badBoneReported[kReportedWords];
};
// Drawing starts off, so until gblock_SetDrawing turns it on, MakeInstance and StartSet create
// nothing and a block holds just its records.
GBlockData gb = {nullptr, 0, 0, 20, 0, 0, 10, {}, {}};

// The row index must equal the first field, because gblock_GetStateInfo indexes by state. The
// third field is the animation slot, one below the state: state 18 plays slot 17, and state 0 has
// slot -1, which means no effects. Names repeat ("1HS" is both 21 and 23), so a name does not
// identify a state.
const GBlockStateInfo kStates[GBLOCK_STATES] = {
    {0, "Null", -1, 0},
    {1, "Idle", 0, 0},
    {2, "Idle_1", 1, 0},
    {3, "Idle_2", 2, 0},
    {4, "Idle_3", 3, 0},
    {5, "Idle_4", 4, 0},
    {6, "AIdle", 5, 0},
    {7, "Sneak", 6, 0},
    {8, "Walk", 7, 0},
    {9, "SneakWalk", 8, 0},
    {10, "Dying", 9, 0},
    {11, "Dead", 10, 0},
    {12, "Dying_2", 11, 0},
    {13, "Dead_2", 12, 0},
    {14, "Run", 13, 0},
    {15, "Special_1", 14, 0},
    {16, "Special_2", 15, 0},
    {17, "Special_3", 16, 0},
    {18, "Special_4", 17, 0},
    {19, "Special_5", 18, 0},
    {20, "Special_6", 19, 0},
    {21, "1HS", 20, 0},
    {22, "2HS", 21, 0},
    {23, "1HS", 22, 0},
    {24, "2HB", 23, 0},
    {25, "1HP", 24, 0},
    {26, "HTH", 25, 0},
    {27, "Ranged", 26, 0},
    {28, "Construction", 27, 0},
    {29, "Repair", 28, 0},
    {30, "Deconstruction", 29, 0},
    {31, "Damage", 30, 0},
    {32, "UnitBuilding", 31, 0},
    {33, "UnitFinished", 32, 0},
    {34, "Start UnitBuilding", 33, 0},
    {35, "End UnitBuilding", 34, 0},
    {36, "FD Loop", 35, 0},
    {37, "FD Getting Up", 36, 0},
};

// Rows by object kind (none, object, building, decoration, marker,
// effect), columns by unit type.
const int kTypeOfKind[6][5] = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, {0, 5, 5, 5, 5}, {0, 6, 6, 6, 6}, {0, 7, 7, 7, 7}, {0, 8, 8, 8, 8},
};

// The order carries meaning: gblock_UpdateEmitters aims slots 0..3 at the points of slots 4..7, so
// Emitter_1 aims at Right_Wrist and Emitter_3 at Pelvis. Slots 8..15 serve the second emitter set.
const char* const kUnitBones[GBLOCK_EMITTERS] = {
    "Emitter_1", "Emitter_2", "Emitter_3", "Emitter_4", "Right_Wrist", "Left_Wrist", "Pelvis",  "Master",
    "Pelvis",    "Head",      "Pelvis",    "Master",    kNullBone,     kNullBone,    kNullBone, kNullBone,
};

// The model bones are asked of the drawn instance when there is one (its
// skeleton), else of the embedded record (the rest skeleton).
const TmModel* BoneModel(const gblock* g) { return g->instance ? g->instance : &g->model; }
bool HasAnyModel(const gblock* g) { return g->instance || g->model.data; }

// The set functions insist on this, because filling a block that still has an instance would lose
// the pointer needed to release it. gblock_Clear brings a block back to this state.
bool IsEmpty(const gblock* g) { return !g->instance && !g->model.data; }

// Takes the pointer by reference and nulls it, so a second call does nothing. Without a release
// call from the render side the pointer is simply dropped.
void ReleaseMaterial(Material*& m) {
    if (m && gb.render.releaseMaterial) gb.render.releaseMaterial(m);
    m = nullptr;
}

// The embedded record that the simulation reads: the model data of the id.
void NameModelData(gblock* g, int modelID) {
    g->model.data = modelID == MODELDATA_NONE ? nullptr : modelmgr_PreloadModelData(modelID);
    // The id is kept only when its data was found, so a valid modelID here goes with non-null
    // model data.
    g->modelID = g->model.data ? modelID : MODELDATA_NONE;
}

// The drawn instance, when drawing is on. False when it was asked for and
// could not be made.
bool MakeInstance(gblock* g, const char* tag, int modelID, uint32_t setFlags) {
    // Nothing to make is not a failure: callers report an error on false, and a program that does
    // not draw must not trigger it.
    if (!gb.drawing || modelID == MODELDATA_NONE) return true;
    g->instance = modelmgr_CreateInstance(tag, modelID, (setFlags & GBLOCK_SET_STATIC) ? MODELMGR_CREATE_STATIC : 0);
    return g->instance != nullptr;
}

// The target carries a copy of the control pointer. After a successful play the caller must write
// t.control back to the instance, or the instance keeps its old control.
AnimTarget TargetOf(TmModel* m) {
    AnimTarget t = {};
    t.instance = m->levels[0].instance;
    t.control = m->control;
    t.slots = m->data ? m->data->animations : nullptr;
    return t;
}

// A loop count of 0 means endless in Granny. The completion check is switched off as well, so that
// GrannyFreeCompletedModelControls in SetClock does not free the control. Only layer 0 is changed.
void LoopForever(AnimControl* control) {
    if (!control || !control->layers[0].control) return;
    GrannySetControlLoopCount(control->layers[0].control, 0);
    GrannySetControlCompletionCheckFlag(control->layers[0].control, false);
}

// Plays an animation file on the drawn instance; the length in seconds of
// what was loaded (0 when nothing played).
float PlayAnimationFile(gblock* g, int animationID, bool loop, bool keep) {
    // Without a drawn instance the length is 0, and a looping animation also gives 0. Callers turn
    // that into a countdown of 0, which means no timed end.
    if (!g->instance) return 0.0f;
    const char* file = modeldata_GetAnimationFilename(animationID);
    if (!file || !*file) return 0.0f;
    Anim* anim = animcontrol_GetAnimation(file);
    if (!anim) return 0.0f;
    AnimTarget t = TargetOf(g->instance);
    float seconds = 0.0f;
    // A result of 0 is success here, and only then is the new control stored and the length read.
    if (animcontrol_PlayAnimation(anim, &t, 0.0f, kSlaveEase, 1) == 0) {
        g->instance->control = t.control;
        if (loop)
            LoopForever(t.control);
        else if (anim->animation)
            seconds = anim->animation->Duration;
    }
    // The reference from animcontrol_GetAnimation has to go somewhere: with keep it moves into
    // g->anim, after the one held there is released, and gblock_Clear gives it back later.
    if (keep) {
        if (g->anim) animres_Release(g->anim);
        g->anim = anim;
    } else {
        // The block does not remember the animation in this case, so the local reference ends
        // here.
        animres_Release(anim);
    }
    return seconds;
}

// Fills slots 0..count-1 and leaves the later ones alone. A name that is not found becomes bone 0,
// so the entries written here are not negative. A block without any model gets bone 0 throughout.
void SetupBones(gblock* g, const char* const* names, int count, bool lowerFallback) {
    for (int i = 0; i < count; i++) {
        int bone = HasAnyModel(g) ? tmmodel_FindBone(BoneModel(g), names[i]) : -1;
        if (bone < 0 && lowerFallback && HasAnyModel(g)) {
            char lower[16];
            // The second try is numbered by the slot and not taken from the given name: slot 2
            // looks for "emitter_3".
            snprintf(lower, sizeof lower, "emitter_%d", i + 1);
            bone = tmmodel_FindBone(BoneModel(g), lower);
        }
        // Comes after both lookups so that it wins even if the model has a bone of that name.
        if (strcmp(names[i], kNullBone) == 0) bone = 0;
        g->emitterBones[i] = bone < 0 ? 0 : bone;
    }
}

const char* const kEightEmitters[8] = {"Emitter_1", "Emitter_2", "Emitter_3", "Emitter_4",
                                       "Emitter_5", "Emitter_6", "Emitter_7", "Emitter_8"};

// Gives each model with a pass at priority 10 its own number from a counter shared by all
// decorations, attachments before their parent. If the counter is at 10 and both one attachment
// and its parent have such a pass, they get 10 and 11, and the next decoration starts at 12.
void RenumberDecorationPasses(TmModel* m) {
    if (!m) return;
    for (int i = 0; i < m->attachmentCount; i++)
        if (TmModel* sub = m->attachments[i].instance)
            if (tmmodel_ReplacePassPriority(sub, 10, gb.decorationPriority)) gb.decorationPriority++;
    if (tmmodel_ReplacePassPriority(m, 10, gb.decorationPriority)) gb.decorationPriority++;
}

// Runs after the type, model data and instance are in place, since the bones are looked up on the
// model. The unit types need no model test of their own: the team texture call accepts a null
// instance and SetupBones falls back to bone 0.
void TypeSetup(gblock* g) {
    bool model = HasAnyModel(g);
    switch (g->type) {
    case GBLOCK_TROOP:
        if (g->instance) g->instance->flags |= TMMODEL_TEAM_COLOR;
        gblock_EnsureTeamTextures(g->instance);
        SetupBones(g, kUnitBones, GBLOCK_EMITTERS, false);
        break;
    case GBLOCK_KNIGHT:
    case GBLOCK_KEST:
    case GBLOCK_MONSTER:
        gblock_EnsureTeamTextures(g->instance);
        SetupBones(g, kUnitBones, GBLOCK_EMITTERS, false);
        break;
    case GBLOCK_BUILDING:
        if (!model) break;
        gblock_EnsureTeamTextures(g->instance);
        if (g->instance) g->instance->flags |= TMMODEL_TEAM_COLOR;
        SetupBones(g, kEightEmitters, 8, false);
        break;
    case GBLOCK_DECORATION:
        if (!model) break;
        SetupBones(g, kEightEmitters, 8, true);
        RenumberDecorationPasses(g->instance);
        break;
    case GBLOCK_MARKER:
        if (model)
            SetupBones(g, kEightEmitters, 8, true);
        else
            g->emitterBones[0] = 0;
        // Reads g->markerSubScript, so the sub-script must be in the block before the block is
        // set. After gblock_Clear that field says none, and no effect starts.
        gblock_StartMarkerEffect(g, 0, 0.0f, GBLOCK_LOOP_LIFETIME);
        break;
    case GBLOCK_EFFECT: {
        if (!model) break;
        const char* names[GBLOCK_EMITTERS];
        // Covers the full slot range, so slots 8..15 are put on bone 0 explicitly. The other
        // eight-emitter types leave those slots untouched.
        for (int i = 0; i < GBLOCK_EMITTERS; i++) names[i] = i < 8 ? kEightEmitters[i] : kNullBone;
        SetupBones(g, names, GBLOCK_EMITTERS, false);
        break;
    }
    case GBLOCK_WEAPON:
        if (model) SetupBones(g, kEightEmitters, 8, false);
        break;
    default: break;
    }
}

// The record is plain data that gblock_Update counts down. It is written whether or not real
// emitters exist, and ids meaning none leave the old record standing.
void StartEmitterRecord(gblock* g, int set, int megaScript, float seconds) {
    if (megaScript == GBLOCK_NO_MEGASCRIPT || megaScript == 0) return;
    g->emitterScript[set] = megaScript;
    g->emitterSeconds[set] = seconds;
    g->emittersLive = 1;
}

// The slot's emitter while it still runs the start the slot was given; an
// ended one (its entry free, or taken since by another start) is forgotten.
ParticleEmitter* Held(gblock* g, int slot) {
    // The pointer refers to an entry that can be reused, and the serial tells one use from the
    // next. If the slot noted serial 5 and the entry now runs serial 9, the slot is emptied
    // instead of moving or stopping someone else's effect.
    ParticleEmitter* e = g->emitters[slot];
    if (e && !pemitter_IsHeld(e, g->emitterSerials[slot])) {
        g->emitters[slot] = nullptr;
        g->emitterSerials[slot] = 0;
        e = nullptr;
    }
    return e;
}

void ReleaseSlot(gblock* g, int slot) {
    // Only an emitter that is still this slot's own is released. An entry since taken by another
    // start must keep running.
    if (ParticleEmitter* e = Held(g, slot)) pemitter_Release(e);
    g->emitters[slot] = nullptr;
    g->emitterSerials[slot] = 0;
}

// Set 0 is slots 0..7, set 1 slots 8..15.
void ReleaseSet(gblock* g, int set) {
    for (int i = 0; i < 8; i++) ReleaseSlot(g, set * 8 + i);
}

// Pointer and serial must be stored together, as Held compares them later. An emitter started
// while the block is hidden begins hidden too.
void Keep(gblock* g, int slot, ParticleEmitter* e) {
    g->emitters[slot] = e;
    g->emitterSerials[slot] = e->serial;
    g->emittersLive = 1;
    if (g->emittersHidden) e->flags |= PEMITTER_HIDDEN;
}

// Called for the side effect of Held, which empties slots whose emitter has ended. The returned
// pointers are not needed.
void DropFinished(gblock* g) {
    for (int slot = 0; slot < GBLOCK_EMITTERS; slot++) Held(g, slot);
}

// Looks at the raw pointers, so an ended emitter counts until Held has cleared its slot. The cost
// is one extra gblock_UpdateEmitters call, which does that clearing.
bool AnyEmitter(const gblock* g) {
    for (ParticleEmitter* e : g->emitters)
        if (e) return true;
    return false;
}

// The running emitters of a mega-script on one set, each on its slot's bone.
// Only a drawing program makes them; ids 0 and 1 name none.
void StartSet(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds, int set) {
    // Comes before the tests below, so starting a state that has no effects still silences those
    // of the previous one.
    ReleaseSet(g, set);
    if (!gb.drawing || megaScript == GBLOCK_NO_MEGASCRIPT || megaScript == 0 || !gblock_HasModel(g)) return;
    int bones = tmmodel_GetBoneCount(BoneModel(g));
    for (int i = 0; i < 8; i++) {
        // Sub-script i goes to slot set * 8 + i: sub-script 2 of set 1 lands in slot 10 and uses
        // the bone of slot 10.
        int slot = set * 8 + i;
        const char* script = particle_GetSubScriptFilename(megaScript, i);
        if (!script || !*script) continue;
        int bone = g->emitterBones[slot];
        if (bone < 0 || bone >= bones) continue;
        float point[4];
        gblock_GetEmitterPoint(g, slot, point);
        ParticleEmitter* e =
            pemitter_Create(script, point, target ? target->position : nullptr, angle, seconds, 0, 1.0f);
        if (!e) continue;
        Keep(g, slot, e);
        // Emits once the drawing has put it on its bone.
        e->flags |= PEMITTER_WAITING;
    }
}

// Ends the effects of set 0 and marks the track inactive but keeps its state number. That pair, a
// state without active, is what ResumeBaseTrack takes as queued. StopTrack, in contrast, forgets
// the state.
void StopStateEmitters(gblock* g, int track) {
    g->emitterScript[0] = 0;
    g->emitterSeconds[0] = 0.0f;
    ReleaseSet(g, 0);
    g->track[track].active = 0;
}

void SetHidden(gblock* g, int hidden) {
    // Remembered in the block so that Keep can apply it to emitters started later.
    g->emittersHidden = hidden;
    for (int slot = 0; slot < GBLOCK_EMITTERS; slot++) {
        ParticleEmitter* e = Held(g, slot);
        // Emitters already in the wanted condition are skipped. The flip below would reverse them,
        // and their active time would restart for no reason.
        if (!e || ((e->flags & PEMITTER_HIDDEN) != 0) == (hidden != 0)) continue;
        e->flags ^= PEMITTER_HIDDEN;
        e->activeTime = 0;
    }
}

void Normalise(const float* in, float out[3]) {
    float length = sqrtf(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    // A vector shorter than 0.00001 becomes the zero vector, which avoids dividing by zero.
    for (int k = 0; k < 3; k++) out[k] = length < 0.00001f ? 0.0f : in[k] / length;
}

// The world position of a slot's bone on the drawn pose (a slave's pose is
// placed with its master's), else the given position.
void BonePoint(const gblock* g, int slot, const float* position, float out[3]) {
    const TmModel* m = g->instance;
    int b = g->emitterBones[slot];
    bool onBones = m && m->worldPose;
    const float* bone =
        onBones && b >= 0 && b < tmmodel_GetBoneCount(m) ? GrannyGetWorldPose4x4(m->worldPose, b) : nullptr;
    // The matrix is row-major with the translation in its last row, so elements 12..14 are the
    // bone's world position.
    for (int k = 0; k < 3; k++) out[k] = bone ? bone[12 + k] : position[k];
}

void ResumeBaseTrack(gblock* g) {
    GBlockTrack& t = g->track[1];
    // Only a queued base state qualifies: one that has a number but is not running. An empty or
    // already active track 1 is left alone.
    if (t.state != 0 && !t.active) {
        int state = t.state;
        // Cleared first so that gblock_StartTrack sees a free track and does not run
        // gblock_StopTrack on the state it is about to start.
        t.state = 0;
        gblock_StartTrack(g, 1, state, t.param, kResumeEase);
    }
}

// Moves the model to the given time and then frees the controls that have finished by it. In the
// other order, controls that end at this clock would stay until the next update.
void SetClock(TmModel* m, float clock) {
    if (!m || !m->levels[0].instance) return;
    GrannySetModelClock(m->levels[0].instance, clock);
    GrannyFreeCompletedModelControls(m->levels[0].instance);
}

// Either the single instance or its shared model data can ask for this, so both flags have to be
// tested.
bool IsFaceCamera(const TmModel* m) {
    return m && ((m->flags & TMMODEL_FACE_CAMERA) || (m->data && (m->data->flags & MODELDATA_FACE_CAMERA)));
}

// Elements 12..14 are not scaled, so the model grows around its own origin and stays where it was
// placed.
void ScaleMatrix(float* m, float scale) {
    // Row-major with the translation in the last row: scale the three axes.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[r * 4 + c] *= scale;
}

}  // namespace

// ---- Start-up ---------------------------------------------------------------------------------------

int gblock_InitGraphics(void* device) {
    // The lights, scenes, fog, views, splats and particle pools start with
    // the render side, which hands its calls in with gblock_SetRenderCalls.
    gb.device = device;
    gb.graphicsUp = 1;
    return 1;
}
void gblock_ShutdownGraphics(void) { gb.graphicsUp = 0; }
int gblock_Init(void* device) {
    gb.device = device;
    gb.initialised = 1;
    // Resets the tick length, so a different value has to be set with gblock_SetFrameTime after
    // this call.
    gb.frameTime = 20;
    return 1;
}
void gblock_Shutdown(void) { gb.initialised = 0; }
// Zero and negative values fall back to 20, because gblock_SecondsToTicks divides by this number.
void gblock_SetFrameTime(int milliseconds) { gb.frameTime = milliseconds > 0 ? milliseconds : 20; }
int gblock_GetFrameTime(void) { return gb.frameTime; }
void gblock_SetDrawing(int on) { gb.drawing = on ? 1 : 0; }
int gblock_IsDrawing(void) { return gb.drawing; }
// Replaces the whole table by copy, so the caller's struct need not live on. Null clears every
// call.
void gblock_SetRenderCalls(const GBlockRenderCalls* calls) { gb.render = calls ? *calls : GBlockRenderCalls{}; }

void gblock_EnsureTeamTextures(TmModel* instance) {
    if (!instance || !instance->data || !instance->data->level || !gb.render.ensureTeamTexture) return;
    const ModelDataLevel* level = instance->data->level;
    // The counts come from the model data and are capped at the array sizes, both here and for the
    // materials below, so that a larger count cannot read past the arrays.
    int meshes = level->meshCount < MODELDATA_MAX_MESHES ? level->meshCount : MODELDATA_MAX_MESHES;
    for (int i = 0; i < meshes; i++) {
        const ModelDataMesh& mesh = level->meshes[i];
        for (int k = 0; k < mesh.materialCount && k < MODELDATA_MAX_MATERIALS; k++)
            if (mesh.materials[k]) gb.render.ensureTeamTexture(mesh.materials[k]);
    }
}

int32_t gblock_SecondsToTicks(float seconds) {
    if (seconds <= 0.0f) return 0;
    // With 20 ms ticks, 1.5 s is 75 ticks. Under the default rounding mode halves go to the even
    // number, so 0.25 s, which is 12.5 ticks, gives 12. A very short positive time can come out as
    // 0.
    return (int32_t)rint(1000.0 / gb.frameTime * (double)seconds);
}

// ---- Set and clear -----------------------------------------------------------------------------------

int gblock_GetTypeOfKind(int kind, int unitType) {
    // Both indexes are checked before the table is read. Kind 1 with unit type 3 gives type 3,
    // kind 2 with unit type 3 gives type 5, and unit type 0 gives 0 for any kind.
    if (kind < 0 || kind > 5 || unitType < 0 || unitType > 4) return GBLOCK_NONE;
    return kTypeOfKind[kind][unitType];
}

int gblock_GetTypeOfDef(const ObjDef* def) {
    if (!def) return GBLOCK_NONE;
    // A block type written in the definition wins when it lies in 1..GBLOCK_WEAPON. Any other
    // value falls back to the kind and unit type.
    if (def->gblocktype > 0 && def->gblocktype <= GBLOCK_WEAPON) return def->gblocktype;
    return gblock_GetTypeOfKind(def->type, def->unit_type);
}

// Returns 0 only for a null or non-empty block. A missing model or a drawn copy that could not be
// made still returns 1, so success does not promise that something will be drawn.
int gblock_Set(gblock* g, int modelID, int type, uint32_t setFlags) {
    if (!g) return 0;
    if (!IsEmpty(g)) {
        REPORT(ERROR_LEVEL_ERROR, "gblock_Set() called on non-empty gblock");
        return 0;
    }
    g->emittersLive = 0;
    g->type = type;
    g->setFlags = setFlags;
    g->fade = 1.0f;
    // This branch returns before TypeSetup, so no bones are looked up and no marker effect starts.
    // gblock_SetFromDef does run TypeSetup for a block without a model.
    if (modelID == MODELDATA_NONE) {
        REPORT(ERROR_LEVEL_ASSET, "gblock_Set() called for NULL model.");
        NameModelData(g, MODELDATA_NONE);
        return 1;
    }
    NameModelData(g, modelID);
    // A drawn copy that cannot be made leaves the visual undrawn but keeps
    // the model data: the simulation reads it, and a machine that draws
    // must read what one that does not draw reads.
    if (!MakeInstance(g, "gblock", modelID, setFlags))
        REPORT(ERROR_LEVEL_ERROR, "gblock_Set(): Unable to create model %i", modelID);
    TypeSetup(g);
    return 1;
}

int gblock_SetFromDef(gblock* g, int modelID, const ObjDef* def, uint32_t setFlags) {
    if (!g) return 0;
    if (!def) {
        REPORT(ERROR_LEVEL_ERROR, "gblock_Set() called on with a NULL def param");
        return 0;
    }
    if (!IsEmpty(g)) {
        REPORT(ERROR_LEVEL_ERROR, "gblock_Set() called on non-empty gblock");
        return 0;
    }
    g->type = gblock_GetTypeOfDef(def);
    g->setFlags = setFlags;
    g->fade = 1.0f;
    if (modelID != MODELDATA_NONE) {
        NameModelData(g, modelID);
        // As in gblock_Set: the model data stays whether or not it is drawn.
        if (!MakeInstance(g, "gblock", modelID, setFlags))
            REPORT(ERROR_LEVEL_ERROR, "gblock_Set(): Unable to create model %i", modelID);
        // Counts the leading entries in use and stops at the first -1 or 0: a row that begins 5,
        // 9, 0, 7 counts 2.
        int count = 0;
        if (const ModelAttachments* row = g->model.data ? g->model.data->attachmentRow : nullptr)
            while (count < MODELDATA_ATTACHMENTS && row->attachments[count] != -1 && row->attachments[count] != 0)
                count++;
        g->attachmentCount = count;
    } else {
        NameModelData(g, MODELDATA_NONE);
    }
    TypeSetup(g);
    // The splats need the render side, so without its call both pointers stay as they were.
    // gblock_Clear releases them through releaseMaterial.
    if (gb.render.createSplat) {
        if (def->ShadowSplatName[0]) g->shadowSplat = gb.render.createSplat(def->ShadowSplatName, GBLOCK_SPLAT_LIT);
        if (def->BaseSplatName[0])
            g->baseSplat = gb.render.createSplat(
                def->BaseSplatName, (def->attrib & OBJDEF_ADDITIVE_SPLAT) ? GBLOCK_SPLAT_ADDITIVE : GBLOCK_SPLAT_UNLIT);
    }
    return 1;
}

int gblock_SetWithInstance(gblock* g, TmModel* instance, int type, uint32_t setFlags) {
    if (!g) return 0;
    if (!IsEmpty(g)) {
        REPORT(ERROR_LEVEL_ERROR, "gblock_Set() called on non-empty gblock");
        return 0;
    }
    // The block takes a reference of its own, which gblock_Clear releases. The caller still owns
    // the one it came with.
    if (instance) tmmodel_AddRef(instance);
    g->instance = instance;
    g->model.data = instance ? instance->data : nullptr;
    g->modelID = 0;
    g->type = type;
    g->setFlags = setFlags;
    g->fade = 1.0f;
    TypeSetup(g);
    return 1;
}

int gblock_SetWithAnimation(gblock* g, int modelID, int megaScript, int animationID, uint32_t setFlags, int type) {
    if (!g) return 1;
    // With modelID -1 the block keeps the model it already has, so this call can also add an
    // animation and effects to a block set earlier.
    if (modelID != -1) gblock_Set(g, modelID, type, setFlags);
    if (!gblock_HasModel(g) || animationID == MODELDATA_NO_ANIMATION) return 1;
    bool loop = (setFlags & GBLOCK_SET_LIGHT_OR_LOOP) != 0;
    float seconds = PlayAnimationFile(g, animationID, loop, false);
    // A countdown of 0 means the block has no timed end, which is what a loop needs.
    g->tickCountdown = loop ? 0 : gblock_SecondsToTicks(seconds);
    if (megaScript != GBLOCK_NO_MEGASCRIPT)
        gblock_StartEmitterSet1(g, nullptr, g->facing, megaScript,
                                g->tickCountdown == 0 ? GBLOCK_LOOP_LIFETIME : (float)g->tickCountdown);
    return 1;
}

// Whatever the block refers to must be released before the memset wipes the pointers. Model data
// is only forgotten, not released. The hidden state is lost too, so a reused block starts visible.
// modelID and markerSubScript are set last because the memset would overwrite them.
void gblock_Clear(gblock* g) {
    if (!g) return;
    ReleaseMaterial(g->baseSplat);
    ReleaseMaterial(g->shadowSplat);
    gblock_ReleaseEmitters(g);
    if (g->anim) animres_Release(g->anim);
    if (g->instance) tmmodel_Release(g->instance);
    memset(g, 0, sizeof *g);
    g->modelID = MODELDATA_NONE;
    g->markerSubScript = GBLOCK_NO_MARKER_SCRIPT;
}

void gblock_SetFacing(gblock* g, uint32_t facing) {
    if (g) g->facing = facing;
}

// ---- Slaves ------------------------------------------------------------------------------------------

int gblock_SetSlave(gblock* master, gblock* slave, int visualItemID, const char* masterBone, const char* slaveBone,
                    uint32_t setFlags, int type) {
    // Checks the blocks and turns the visual item into its model, particle and animation ids;
    // gblock_AttachSlave does the rest. The result 1 means the item was found, not that a drawn
    // copy could be attached.
    if (!master || !slave) return 0;
    if (!gblock_HasModel(master)) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "gblock_SetSlave()", "gblock master has a NULL model");
        return 0;
    }
    if (!IsEmpty(slave)) {
        REPORT(ERROR_LEVEL_ERROR, "gblock_SetSlave() called on non-empty gblock");
        return 0;
    }
    const VisualItem* item = equipment_GetVisualItemByID(visualItemID);
    if (!item) {
        REPORT(ERROR_LEVEL_ERROR, "gblock_SetSlave() unable to find slaveVisualItemID");
        return 0;
    }
    gblock_AttachSlave(master, slave, item->modelID, item->particleID, item->animationID, masterBone, slaveBone,
                       setFlags, type);
    return 1;
}

// Works in two halves: the slave's model data is recorded first, then a drawn copy is made if the
// master has one and both bones exist. It does not test that the slave is empty, so the caller
// must pass a cleared one, as gblock_SetSlave checks.
void gblock_AttachSlave(gblock* master, gblock* slave, int modelID, int megaScript, int animationID,
                        const char* masterBone, const char* slaveBone, uint32_t setFlags, int type) {
    if (!master || !slave) return;
    // The simulation's record of the slave names its model data whether or
    // not it is drawn; the drawn copy hangs on the master's drawn copy.
    NameModelData(slave, modelID);
    if (master->instance && slave->model.data) {
        int parent = tmmodel_FindBone(master->instance, masterBone);
        if (parent >= 0) {
            TmModel* made = modelmgr_CreateInstance("gblockslave", modelID, 0);
            int child = made ? tmmodel_FindBone(made, slaveBone) : -1;
            if (made && child >= 0) {
                TmModelAttachment a = {};
                a.parentBone = parent;
                a.instance = made;
                a.childBone = child;
                // Markers and effects are attached without the material override flag that the
                // other slave types get.
                a.flags = (type == GBLOCK_MARKER || type == GBLOCK_EFFECT) ? 0 : kHighlightAttachment;
                // slave->instance is set only once the attachment was accepted. If it is refused,
                // the new instance is released here and the slave stays undrawn with its model
                // data intact.
                if (tmmodel_AddAttachment(master->instance, &a))
                    slave->instance = made;
                else
                    tmmodel_Release(made);
            } else if (made) {
                tmmodel_Release(made);
            }
        }
    }
    slave->type = type;
    slave->fade = 1.0f;
    slave->setFlags = setFlags;
    TypeSetup(slave);
    // Without a model the slave gets no effect, no animation and no countdown, though its type and
    // flags are already recorded.
    if (!gblock_HasModel(slave)) return;
    if (megaScript != GBLOCK_NO_MEGASCRIPT)
        gblock_StartEmitterSet1(slave, nullptr, slave->facing, megaScript, GBLOCK_LOOP_LIFETIME);
    if (animationID != MODELDATA_NO_ANIMATION) {
        bool loop = (setFlags & GBLOCK_SET_LIGHT_OR_LOOP) != 0;
        // Here the animation reference is kept in slave->anim for as long as the slave lives.
        float seconds = PlayAnimationFile(slave, animationID, loop, true);
        // A one-shot animation sets the slave's lifetime: gblock_UpdateTimedSlave removes it when
        // the count runs out. A looping one gets 0 and stays until it is removed explicitly.
        slave->tickCountdown = loop ? 0 : gblock_SecondsToTicks(seconds);
    }
}

void gblock_RemoveSlave(gblock* master, gblock* slave) {
    if (!slave || !gblock_HasModel(slave)) return;
    // Detaching has to come before gblock_Clear, which releases the slave's instance and wipes the
    // pointer that identifies the attachment.
    if (master && master->instance && slave->instance) tmmodel_RemoveAttachment(master->instance, slave->instance);
    gblock_Clear(slave);
}

void gblock_UpdateTimedSlave(gblock* master, gblock* slave, uint32_t updateFlags) {
    if (!slave) return;
    if (updateFlags & GBLOCK_UPDATE_EMITTERS_ON_BONES) {
        for (int set = 0; set < 2; set++)
            if (slave->emitterScript[set] != 0 && slave->emitterSeconds[set] <= 0.0f) slave->emitterScript[set] = 0;
        DropFinished(slave);
    }
    // A frozen slave keeps its remaining ticks, but its expired records and ended emitters were
    // already tidied above.
    if (updateFlags & GBLOCK_UPDATE_FROZEN) return;
    if (slave->tickCountdown == 0) return;
    // A countdown of N removes the slave on the Nth call: from 3 it goes to 2, then to 1, and the
    // third call removes it. Since 0 means untimed, the count must not be allowed to reach it.
    if (slave->tickCountdown == 1) {
        gblock_RemoveSlave(master, slave);
        return;
    }
    slave->tickCountdown--;
}

void gblock_UpdateTimedSlave(gblock* owner, gblock* slave, float x, float y, float z, uint32_t facing, uint32_t,
                             uint32_t, float, int flags) {
    if (!slave || !gblock_HasModel(slave)) return;
    gblock_UpdateTimedSlave(owner, slave, (uint32_t)flags);
    // The timed update may just have removed the slave. Writing a position into it then would
    // dirty a cleared block.
    if (!gblock_HasModel(slave)) return;
    slave->position[0] = x;
    slave->position[1] = y;
    slave->position[2] = z;
    slave->position[3] = 1.0f;
    slave->facing = facing;
}

// ---- Tracks ------------------------------------------------------------------------------------------

const GBlockStateInfo* gblock_GetStateInfo(int state) {
    return state >= 0 && state < GBLOCK_STATES ? &kStates[state] : nullptr;
}

const char* gblock_GetStateAnimName(int state) {
    const GBlockStateInfo* s = gblock_GetStateInfo(state);
    // An unknown state asks for the name of slot -1, the same slot that state 0 has.
    return animcontrol_GetAnimSlotName(s ? s->slot : -1);
}

int gblock_GetStateAnimationId(const gblock* g, int state) {
    const GBlockStateInfo* s = gblock_GetStateInfo(state);
    if (!g || !s) return MODELDATA_NO_ANIMATION;
    return modeldata_GetAnimationId(g->modelID, s->slot);
}

float gblock_GetStateDuration(const gblock* g, int state) {
    // This table is indexed by the state itself, not by its animation slot, and has its own limit.
    if (!g || !g->model.data || state < 0 || state >= MODELDATA_ANIM_STATES) return 0.0f;
    return g->model.data->stateSeconds[state];
}

// Track 0 holds a one-shot state that plays over the base state of track 1. Starting track 0 parks
// the base state, and a base state requested in the meantime waits until track 0 ends.
int gblock_SetTrackState(gblock* g, int track, int state, float startPhase, float ease) {
    if (!g) return 1;
    if (track != 0 && track != 1) {
        char text[64];
        snprintf(text, sizeof text, "gblock_SetTrackState(): Illegal track request: %i", track);
        REPORT(ERROR_LEVEL_WARNING, "%s", text);
        return 0;
    }
    if (state < 0 || state >= GBLOCK_STATES) {
        char text[64];
        snprintf(text, sizeof text, "gblock_SetTrackState(): Illegal state request: %i", state);
        REPORT(ERROR_LEVEL_WARNING, "%s", text);
        return 0;
    }
    if (track == 0) {
        if (g->track[0].active && g->track[0].state == kSpecial4) return 0;
        // Silences the base state and marks it inactive but keeps its number, so that
        // ResumeBaseTrack can bring it back later.
        gblock_StopStateEmitters(g, 1);
        gblock_StartTrack(g, 0, state, startPhase, ease);
        return 1;
    }
    // Asking for the current base state again succeeds without restarting its animation or
    // effects, whether it is running or queued.
    if (g->track[1].state == state) return 1;
    gblock_StopTrack(g, 1);
    // While track 0 runs, the new base state is only noted with its start phase. The ease given
    // here is not stored; the later resume uses kResumeEase.
    if (g->track[0].active) {
        g->track[1].active = 0;
        g->track[1].state = state;
        g->track[1].param = startPhase;
    } else {
        gblock_StartTrack(g, 1, state, startPhase, ease);
    }
    return 1;
}

void gblock_StartTrack(gblock* g, int track, int state, float startPhase, float ease) {
    if (!g || track < 0 || track > 1) return;
    // Ends the old state first, so that its effect record does not outlive it.
    if (g->track[track].state != 0) gblock_StopTrack(g, track);
    const GBlockStateInfo* info = gblock_GetStateInfo(state);
    float duration = 0.0f;
    if (gblock_HasModel(g) && info) {
        if (g->instance) {
            AnimTarget t = TargetOf(g->instance);
            if (animcontrol_PlayAnimSlot(info->slot, &t, startPhase, ease) == 0) {
                g->instance->control = t.control;
                // The base state repeats until it is replaced, while track 0 plays once and is
                // ended by its tick count.
                if (track == 1) LoopForever(t.control);
            }
        }
        // The length comes from the model data, never from the drawn
        // control: every peer counts the same ticks whether it draws or not.
        if (track == 0) duration = gblock_GetStateDuration(g, state);
        // The state's own effects, bound to the model's animation slot.
        if (gb.drawing && info->slot >= 0)
            StartSet(g, nullptr, g->facing, particle_GetModelMegaScript(g->modelID, info->slot),
                     track == 1 ? GBLOCK_LOOP_LIFETIME : duration, 0);
    }
    // Filled in even when there is no model or nothing could be played, so the track logic runs
    // the same without drawing. Track 0 with length 0 ends on the next update that is not frozen;
    // track 1 has no count and stays.
    GBlockTrack& t = g->track[track];
    t.state = state;
    t.active = 1;
    t.ticksLeft = gblock_SecondsToTicks(duration);
}

void gblock_StopStateEmitters(gblock* g, int track) {
    if (!g || track < 0 || track > 1) return;
    StopStateEmitters(g, track);
}

void gblock_StopTrack(gblock* g, int track) {
    if (!g || track < 0 || track > 1) return;
    GBlockTrack& t = g->track[track];
    if (t.state == 0) return;
    // Both tracks share emitter set 0, and it belongs to the active one. Dropping a queued base
    // state must therefore leave the effects of track 0 running.
    if (t.active) {
        g->emitterScript[0] = 0;
        g->emitterSeconds[0] = 0.0f;
        ReleaseSet(g, 0);
    }
    t.state = 0;
    t.active = 0;
}

void gblock_ShortenTrack0(gblock* g, double keep) {
    // keep is the fraction of the remaining ticks to retain: 40 ticks with 0.5 leave 20. If the
    // result is 0, the next gblock_Update ends the track.
    if (g) g->track[0].ticksLeft = (int32_t)rint(g->track[0].ticksLeft * keep);
}

int gblock_EndTrack0(gblock* g) {
    if (!g || !g->track[0].active) return 0;
    g->track[0].ticksLeft = 0;
    gblock_StopTrack(g, 0);
    // Must be read before ResumeBaseTrack, which makes the queued track active. The function
    // returns 1 when there was a base state to go back to.
    bool queued = g->track[1].state != 0 && !g->track[1].active;
    ResumeBaseTrack(g);
    return queued ? 1 : 0;
}

// ---- Emitters ----------------------------------------------------------------------------------------

void gblock_StartEmitters(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds, int set) {
    if (!g || (set != 1 && set != 2)) return;
    // The demo tables write 0 where they mean none, like 1: neither touches the set.
    if (megaScript == GBLOCK_NO_MEGASCRIPT || megaScript == 0) return;
    // Callers count sets from 1, the arrays from 0. The record is written even when drawing is
    // off, and StartSet then adds real emitters only in a drawing program.
    StartEmitterRecord(g, set - 1, megaScript, seconds);
    StartSet(g, target, angle, megaScript, seconds, set - 1);
}

void gblock_StartEmitterSet1(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds) {
    gblock_StartEmitters(g, target, angle, megaScript, seconds, 1);
}

void gblock_StartEmitterSet2(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds) {
    gblock_StartEmitters(g, target, angle, megaScript, seconds, 2);
}

void gblock_StartMarkerEffect(gblock* g, uint32_t angle, float heightOffset, float lifetime) {
    if (!g) return;
    // The old effect and its record go first, even if the block turns out not to be a marker or
    // has no sub-script.
    ReleaseSlot(g, 0);
    g->emitterScript[0] = 0;
    g->emitterSeconds[0] = 0.0f;
    if (g->type != GBLOCK_MARKER) return;
    // A marker's record holds its sub-script, which a saved game keeps.
    int id = g->markerSubScript;
    if (id == GBLOCK_NO_MARKER_SCRIPT || id == 0) return;
    // Recorded before the drawing test, so the record is the same whether or not an emitter is
    // made.
    g->emitterScript[0] = id;
    g->emitterSeconds[0] = lifetime;
    const ParticleSubScript* row = particle_GetSubScript(id);
    if (!gb.drawing || !row || row->id == PARTICLE_NONE) return;
    ParticleEmitter* e = pemitter_Create(row->name, g->position, nullptr, angle, lifetime, 0, 1.0f);
    if (!e) return;
    // Unlike StartSet, this does not set the waiting flag, so the emitter need not be placed on a
    // bone before it emits. It is moved to its raised height right below.
    Keep(g, 0, e);
    const float raised[3] = {g->position[0], g->position[1], g->position[2] + heightOffset};
    pemitter_SetPosition(e, raised, nullptr, angle);
}

void gblock_HideEmitters(gblock* g) {
    if (g) SetHidden(g, 1);
}
void gblock_ShowEmitters(gblock* g) {
    if (g) SetHidden(g, 0);
}

// Pausing is not remembered in the block, unlike hiding, so an emitter started afterwards is not
// paused by this call.
void gblock_PauseEmitters(gblock* g) {
    if (!g) return;
    for (int slot = 0; slot < GBLOCK_EMITTERS; slot++) pemitter_Pause(Held(g, slot));
}
void gblock_ResumeEmitters(gblock* g) {
    if (!g) return;
    for (int slot = 0; slot < GBLOCK_EMITTERS; slot++) pemitter_Resume(Held(g, slot));
}

// Clears the records of both sets along with the emitters. ReleaseSet alone would leave a record
// that still counts down.
void gblock_ReleaseEmitters(gblock* g) {
    if (!g) return;
    for (int set = 0; set < 2; set++) {
        g->emitterScript[set] = 0;
        g->emitterSeconds[set] = 0.0f;
        ReleaseSet(g, set);
    }
}

ParticleEmitter* gblock_GetEmitter(gblock* g, int slot) {
    return g && slot >= 0 && slot < GBLOCK_EMITTERS ? Held(g, slot) : nullptr;
}

void gblock_UpdateEmitters(gblock* g, const float* position, uint32_t angle) {
    if (!g || !position) return;
    // Worked out afresh: it becomes 1 again only if some slot still holds an emitter, and
    // gblock_Update skips its clean-up while it is 0.
    g->emittersLive = 0;
    TmModel* m = g->instance;
    // Bones are used only when the last update asked for it and a world pose exists. Otherwise
    // each slot takes the given position.
    bool onBones = (g->updateFlags & GBLOCK_UPDATE_EMITTERS_ON_BONES) && m && m->worldPose;
    int bones = m ? tmmodel_GetBoneCount(m) : 0;
    // Downwards, so that emitters 0..3 find the points of slots 4..7, their targets.
    float points[GBLOCK_EMITTERS][3];
    for (int slot = GBLOCK_EMITTERS - 1; slot >= 0; slot--) {
        const float* bone = nullptr;
        int b = g->emitterBones[slot];
        if (onBones && b >= 0 && b < bones) bone = GrannyGetWorldPose4x4(m->worldPose, b);
        for (int k = 0; k < 3; k++) points[slot][k] = bone ? bone[12 + k] : position[k];
        ParticleEmitter* e = Held(g, slot);
        if (!e) continue;
        // The emitter now gets a real place, so it may start to emit.
        e->flags &= ~PEMITTER_WAITING;
        if (e->definition && (e->definition->flags & PDEF_EMIT_ZVECTOR)) {
            float direction[3] = {0.0f, 0.0f, 0.0f};
            // Takes the first row of the bone matrix as direction. Without a bone the direction
            // stays zero.
            if (bone) Normalise(bone, direction);
            pemitter_SetPositionAndDirection(e, points[slot], direction);
        } else {
            // Slot 2 aims at the point of slot 6, which the downward loop has already worked out.
            // Slots 4 and up have no target.
            pemitter_SetPosition(e, points[slot], slot < 4 ? points[slot + 4] : nullptr, angle);
        }
        g->emittersLive = 1;
    }
}

void gblock_UpdateEmittersWithTransform(gblock* g, const float* position, uint32_t angle) {
    if (!g || !position) return;
    // One running emitter with the override flag is enough to send the whole weapon down the
    // ordinary path, where each slot follows its own bone.
    bool override = false;
    for (int slot = 0; slot < GBLOCK_EMITTERS && !override; slot++) {
        ParticleEmitter* e = Held(g, slot);
        override = e && e->definition && (e->definition->flags & PDEF_OVERRIDE_WEAPON);
    }
    if (g->type != GBLOCK_WEAPON || override) {
        gblock_UpdateEmitters(g, position, angle);
        return;
    }
    // A weapon's first effect runs as a beam along the blade, from the bone
    // of slot 0 to that of slot 1; its other slots wait.
    ParticleEmitter* e = Held(g, 0);
    if (!e) return;
    e->flags &= ~PEMITTER_WAITING;
    float start[3], end[3];
    BonePoint(g, 0, position, start);
    BonePoint(g, 1, position, end);
    pemitter_SetBeam(e, start, end);
    g->emittersLive = 1;
}

// Returns 1 only if the slot holds a running emitter. That emitter also stops waiting, since the
// beam gives it its place.
int gblock_SetEmitterBeam(gblock* g, int slot, const float start[3], const float end[3], float strength) {
    if (!g || slot < 0 || slot >= GBLOCK_EMITTERS) return 0;
    ParticleEmitter* e = Held(g, slot);
    if (!e) return 0;
    e->flags &= ~PEMITTER_WAITING;
    pemitter_SetBeam(e, start, end);
    pemitter_SetStrength(e, strength);
    g->emittersLive = 1;
    return 1;
}

void gblock_ShowEmitterByCurve(gblock* g, int slot, float value) {
    if (!g || slot < 0 || slot >= GBLOCK_EMITTERS) return;
    ParticleEmitter* e = Held(g, slot);
    if (!e) return;
    // Hidden by the whole visual (the fog): the curve does not show it again.
    bool hidden = value <= 0.5f || g->emittersHidden;
    // Nothing happens unless the visibility changes, so the active time restarts only at a switch.
    // The limit itself hides: 0.5 is hidden, 0.51 is shown.
    if (((e->flags & PEMITTER_HIDDEN) != 0) == hidden) return;
    e->flags ^= PEMITTER_HIDDEN;
    e->activeTime = 0;
}

// The curves come from the playing animation, so without a control the emitters stay as they are.
// Each slot is sampled on its own bone.
void gblock_UpdateEmitterVisibility(gblock* g) {
    if (!g || !g->instance || !g->instance->control) return;
    for (int slot = 0; slot < GBLOCK_EMITTERS; slot++)
        if (g->emitters[slot])
            gblock_ShowEmitterByCurve(g, slot,
                                      animcontrol_SampleBoneCurve(g->instance->control, g->emitterBones[slot]));
}

int gblock_GetEmitterBone(const gblock* g, int slot) {
    if (!g) return 0;
    int bones = HasAnyModel(g) ? tmmodel_GetBoneCount(BoneModel(g)) : 0;
    int bone = slot >= 0 && slot < GBLOCK_EMITTERS ? g->emitterBones[slot] : -1;
    // Bone 0 is accepted even when the model reports no bones, because it is the fallback that
    // SetupBones writes.
    if (slot >= 0 && slot < GBLOCK_EMITTERS && bone >= 0 && (bone < bones || bone == 0)) return bone;
    int id = g->modelID >= 0 && g->modelID < MODELDATA_MAX_MODELS ? g->modelID : MODELDATA_MAX_MODELS - 1;
    // One bit per model id: id 70 is bit 6 of word 2. It limits the warning to one per model, as
    // this can be asked every frame.
    uint32_t bit = 1u << (id & 31);
    if (!(gb.badBoneReported[id >> 5] & bit)) {
        gb.badBoneReported[id >> 5] |= bit;
        REPORT(ERROR_LEVEL_WARNING, "gblock: model %i has no bone %i for emitter slot %i; bone 0 is used", g->modelID,
               bone, slot);
    }
    return 0;
}

void gblock_GetEmitterPoint(const gblock* g, int slot, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (!g) return;
    const TmModel* m = g->instance;
    // Elements 0, 5 and 10 are the diagonal of the matrix. If all three are exactly 1, the model
    // counts as not placed and the block's own position is returned.
    bool placed = m && m->world && !(m->world[0] == 1.0f && m->world[5] == 1.0f && m->world[10] == 1.0f);
    if (!placed) {
        for (int i = 0; i < 4; i++) out[i] = g->position[i];
        return;
    }
    tmmodel_GetBonePosition(g->instance, gblock_GetEmitterBone(g, slot), out);
}

// ---- Per frame and drawing ---------------------------------------------------------------------------

uint32_t gblock_TurnTowards(gblock* g, uint32_t wanted, float turnRate) {
    if (!g) return 0;
    // Facings use the whole 32-bit range and wrap around. The facing from before the turn is
    // returned.
    uint32_t before = g->facing;
    // A rate of 0 would never reach the wanted facing: such visuals (the
    // ghost, effects) follow their owner at once.
    uint32_t step = turnRate > 0.0f ? (uint32_t)rint((double)turnRate * 134217728.0) : 0;
    // Unsigned subtraction wraps, so the smaller difference is the shorter way round. From 0x10 to
    // 0xFFFFFFF0, down is 0x20 and up is 0xFFFFFFE0, so the turn goes down through zero.
    uint32_t down = g->facing - wanted, up = wanted - g->facing;
    uint32_t left = down < up ? down : up;
    // Snaps to the target when less than one step is left, which prevents swinging back and forth
    // around it.
    if (step == 0 || left < step)
        g->facing = wanted;
    else if (down < up)
        g->facing -= step;
    else
        g->facing += step;
    return before;
}

void gblock_Update(gblock* g, uint32_t wantedFacing, float turnRate, uint32_t updateFlags) {
    if (!g) return;
    bool frozen = (updateFlags & GBLOCK_UPDATE_FROZEN) != 0;
    if (!frozen) {
        // Counts first and tests afterwards, so a track of 3 ticks ends in the third update. Then
        // the queued base state resumes within the same call.
        if (g->track[0].ticksLeft > 0) g->track[0].ticksLeft--;
        if (g->track[0].active && g->track[0].ticksLeft == 0) {
            gblock_StopTrack(g, 0);
            ResumeBaseTrack(g);
        }
        for (int set = 0; set < 2; set++)
            if (g->emitterScript[set] != 0) {
                // With 20 ms ticks each update takes off 0.02 s, so a record of one second lasts
                // about 50 updates.
                g->emitterSeconds[set] -= gb.frameTime / 1000.0f;
                if (g->emitterSeconds[set] <= 0.0f) g->emitterScript[set] = 0;
            }
    }
    g->updateFlags = updateFlags;
    if ((updateFlags & GBLOCK_UPDATE_EMITTERS_ON_BONES) && g->emittersLive) DropFinished(g);
    // Tracks and records above have advanced for every block that is not frozen. Turning and
    // animation clocks additionally need a model and the animate flag.
    if (frozen || !gblock_HasModel(g) || !(updateFlags & GBLOCK_UPDATE_ANIMATE)) return;
    if (g->facing != wantedFacing) gblock_TurnTowards(g, wantedFacing, turnRate);
    if (TmModel* m = g->instance) {
        // Attachments get the same clock value as their parent, so their animations stay in step.
        float clock = modelmgr_GetClock();
        for (int i = 0; i < m->attachmentCount; i++) SetClock(m->attachments[i].instance, clock);
        SetClock(m, clock);
    }
}

void gblock_Update(gblock* g, float x, float y, float z, uint32_t facing, uint32_t, uint32_t, float, float turnRate,
                   int flags, int) {
    if (!g) return;
    g->position[0] = x;
    g->position[1] = y;
    g->position[2] = z;
    g->position[3] = 1.0f;
    gblock_Update(g, facing, turnRate, (uint32_t)flags);
}

// Only the yaw is kept. gblock_PlaceModel uses it for models that face the camera, so it must be
// set before they are placed.
void gblock_SetCameraAngles(const float*, uint32_t yaw, uint32_t, uint32_t) { gb.cameraYaw = yaw; }

void gblock_PlaceModel(gblock* g, const float* position, uint32_t angle, uint32_t angle2, uint32_t angle3,
                       float scale) {
    if (!g || !g->instance || !position) return;
    TmModel* m = g->instance;
    float world[16];
    if (m->flags & TMMODEL_STATIC) {
        // A baked model keeps the world matrix it has, and the position and angles passed in then
        // matter only to its emitters.
        if (!(m->flags & TMMODEL_BAKED)) {
            matrix_FromAnglesZYX(world, position, angle, angle2, angle3);
            ScaleMatrix(world, scale);
            tmmodel_SetWorldMatrix(m, world);
        }
        modelmgr_ComputeWorldPose(m);
        if (AnyEmitter(g)) gblock_UpdateEmitters(g, position, angle);
        return;
    }
    // Adding 0x7FFFFFFF is half a turn less one unit, which points the model back along the
    // camera's view direction.
    uint32_t yaw = IsFaceCamera(m) ? gb.cameraYaw + 0x7FFFFFFFu : angle;
    for (int i = 0; i < m->attachmentCount; i++) {
        TmModelAttachment& a = m->attachments[i];
        if (!IsFaceCamera(a.instance)) continue;
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        // The local matrix is applied under the parent's rotation, so the parent's angle is
        // subtracted first. Camera yaw 0x40000000 and angle 0x10000000 give 0x30000000 plus the
        // half turn.
        matrix_FromAnglesXYZ(a.local, origin, gb.cameraYaw - angle + 0x7FFFFFFFu, 0, 0);
    }
    matrix_FromAnglesZYX(world, position, yaw, angle2, angle3);
    ScaleMatrix(world, scale);
    tmmodel_SetWorldMatrix(m, world);
    // The order matters: the pose is built from the world matrix and the attachments' local
    // matrices, and the emitters below then read their bones from that pose.
    modelmgr_ComputeWorldPose(m);
    if (AnyEmitter(g)) gblock_UpdateEmitters(g, position, angle);
}

void gblock_SetModelColor(gblock* g, uint32_t argb) {
    if (!g) return;
    // Stored even when there is no instance. Below, an unchanged colour returns early and so does
    // not raise the changed flags again.
    g->color = argb;
    TmModel* m = g->instance;
    if (!m || m->color == argb) return;
    for (int i = 0; i < m->attachmentCount; i++)
        if (TmModel* sub = m->attachments[i].instance) {
            sub->color = argb;
            sub->flags |= TMMODEL_COLOR_CHANGED;
        }
    m->color = argb;
    m->flags |= TMMODEL_COLOR_CHANGED;
}

static void SetAlpha(gblock* g) {
    TmModel* m = g->instance;
    // The fade is clamped to 0..1 and then scaled, so 0.5 gives 127.5 and rounds to 128. The
    // result replaces the top byte of the colour and leaves red, green and blue alone.
    uint32_t alpha = (uint32_t)rint((double)(g->fade < 0.0f ? 0.0f : g->fade > 1.0f ? 1.0f : g->fade) * 255.0);
    uint32_t color = (m->color & 0x00FFFFFFu) | (alpha << 24);
    if (color != m->color) gblock_SetModelColor(g, color);
}

int gblock_Render(gblock* g) {
    if (!g || !g->instance) return 0;
    SetAlpha(g);
    // The alpha has been applied by now, even if no draw call is available. 1 is returned only
    // when the instance was handed to the render side.
    if (!gb.render.drawInstance) return 0;
    gb.render.drawInstance(g->instance, nullptr);
    return 1;
}

void gblock_RenderSimple(gblock* g) { gblock_Render(g); }

void gblock_Tick(void) {}
