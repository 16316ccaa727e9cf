// The developers' model view (see modelview.h).
#include "game/program/modelview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/program/mainloop.h"
#include "game/ui/rwinlayout.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx.h"
#include "platform/win32/wintime.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dshot.h"
#include "shared/render/d3dstate.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace {

constexpr float kTurnSeconds = 8.0f;    // one whole turn of the table
constexpr float kStillSeconds = 1.0f;   // how long a slot of no length shows
constexpr float kFieldOfView = 0.8f;    // vertical, in radians
constexpr float kSphereMargin = 1.05f;  // the moments measured are not every moment
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kQuarterTurn = 0x40000000u;  // in the views' angle units
constexpr float kStillPitch = kPi / 6.0f;       // the still view looks down as a player's camera does
constexpr uint32_t kStillPitchAngle = 0x15555555u;
constexpr float kStillTurn = -kPi / 4.0f;  // a model's front three-quarters to the camera
constexpr int kStillMax = 256;             // more than the model binding tables hold

struct ModelView {
    int open;
    int modelID;
    TmModel* model;
    int slots[MODELDATA_SLOTS];  // the slots with an animation, in order
    int slotCount;
    int current;         // into slots; -1 before the first starts
    float slotStart;     // view seconds when the current slot started
    uint32_t startTime;  // the clock when the view opened
    float centreZ, sphere;
    int boxWritten;
    // The still form: each listed model in its rest pose, shot once lit
    // and once by the ambient light alone (the sun off).
    int still;
    int stillIDs[kStillMax];
    int stillCount, stillAt;
    int sunOff;
};
ModelView view;

float SlotSeconds(int slot) {
    float seconds = modeldata_GetSlotDuration(view.model->data, slot);
    return seconds > 0.0f ? seconds : kStillSeconds;
}

// Starts the animation of the current slot at the view's time.
void StartViewSlot(float now) {
    int slot = view.slots[view.current];
    Anim* anim = view.model->data->animations[slot];
    animcontrol_DestroyControl(view.model->control);
    view.model->control =
        animcontrol_CreateControl(view.model->levels[0].instance, anim, now, slot, animcontrol_GetControlPool());
    view.slotStart = now;
    const char* name = modeldata_GetAnimationFilename(modeldata_GetAnimationId(view.modelID, slot));
    fprintf(stderr, "model %d slot %d %s %.3f\n", view.modelID, slot, *name ? name : anim->name,
            modeldata_GetSlotDuration(view.model->data, slot));
    fflush(stderr);
}

// Where the camera stands: looking level at the model's middle from its
// front, far enough that a sphere holding the model at every turn fits.
float Distance(int width, int height) {
    float distance = view.sphere / std::sin(kFieldOfView / 2.0f) * 1.1f;
    float aspect = height > 0 ? (float)width / (float)height : 1.0f;
    return aspect < 1.0f ? distance / aspect : distance;  // a tall window: the width limits
}

// Built as the game builds its views, so that the model shows as it does in
// play, not mirrored, and its outward faces wind the way its materials keep.
void LookAtModel(int width, int height, D3DXMATRIX* viewMatrix, D3DXMATRIX* projection) {
    float distance = Distance(width, height);
    View camera{};
    view_SetPerspective(&camera, 0, 0, std::max(width, 1), std::max(height, 1), kFieldOfView * 180.0f / kPi,
                        0.05f * view.sphere, distance + 4.0f * view.sphere);
    if (view.still) {
        // From the front and above, so that the tops a player looks down on show.
        const float eye[4] = {0.0f, -distance * std::cos(kStillPitch), view.centreZ + distance * std::sin(kStillPitch),
                              1.0f};
        view_SetViewFromAngles(&camera, eye, kQuarterTurn, kStillPitchAngle, 0);
    } else {
        const float eye[4] = {0.0f, -distance, view.centreZ, 1.0f};
        view_SetViewFromAngles(&camera, eye, kQuarterTurn, 0, 0);  // facing +y, level
    }
    *viewMatrix = D3DXMATRIX(camera.d3dView);
    *projection = D3DXMATRIX(camera.projection);
}

// The window pixels of the sphere: it stands on the line of sight, so it
// shows as a circle about the window's middle, of the angle it fills. The
// square about it: left, top, right, bottom (right and bottom just outside).
void SphereBox(int width, int height, int box[4]) {
    float distance = Distance(width, height);
    float half = std::tan(std::asin(std::fmin(1.0f, view.sphere / distance)));  // in view-plane units at depth 1
    float pixels = half / std::tan(kFieldOfView / 2.0f) * 0.5f * (float)height;
    float cx = 0.5f * (float)width, cy = 0.5f * (float)height;
    box[0] = std::max(0, (int)std::floor(cx - pixels));
    box[1] = std::max(0, (int)std::floor(cy - pixels));
    box[2] = std::min(width, (int)std::ceil(cx + pixels) + 1);
    box[3] = std::min(height, (int)std::ceil(cy + pixels) + 1);
}

void WriteBox(int width, int height) {
    int box[4];
    SphereBox(width, height, box);
    fprintf(stderr, "model %d box %d %d %d %d\n", view.modelID, box[0], box[1], box[2], box[3]);
    fflush(stderr);
}

// The farthest any vertex of the model (and of its attachments) comes from
// the point on its upright axis, over its rest pose and a few moments of
// every slot's animation: the turntable turns about that axis, so a sphere
// of this radius holds the model at every turn.
float Reach(TmModel* m, float centreZ, std::vector<float>* buffer) {
    if (!m || !m->data || !m->data->level) return 0.0f;
    float farthest = 0.0f;
    const ModelDataLevel* level = m->data->level;
    for (int i = 0; i < level->meshCount; i++) {
        const ModelDataMesh& mesh = level->meshes[i];
        if (mesh.vertexCount <= 0) continue;
        if (buffer->size() < (size_t)mesh.vertexCount * 12) buffer->resize((size_t)mesh.vertexCount * 12);
        int n = modelmgr_SkinBlended(&mesh, m, buffer->data());
        for (int v = 0; v < n; v++) {
            const float* p = buffer->data() + (size_t)v * 12;  // 48-byte vertices, the position first
            float dz = p[2] - centreZ;
            farthest = std::fmax(farthest, std::sqrt(p[0] * p[0] + p[1] * p[1] + dz * dz));
        }
    }
    for (int i = 0; i < m->attachmentCount; i++)
        farthest = std::fmax(farthest, Reach(m->attachments[i].instance, centreZ, buffer));
    return farthest;
}

float MeasureReach(TmModel* m, const int* slots, int count, float centreZ) {
    std::vector<float> buffer;
    granny_model_instance* instance = m->levels[0].instance;
    modelmgr_ComputeWorldPose(m);
    float farthest = Reach(m, centreZ, &buffer);
    constexpr int kMoments = 8;
    for (int i = 0; i < count; i++) {
        animcontrol_DestroyControl(m->control);
        m->control = animcontrol_CreateControl(instance, m->data->animations[slots[i]], 0.0f, slots[i],
                                               animcontrol_GetControlPool());
        float seconds = modeldata_GetSlotDuration(m->data, slots[i]);
        for (int k = 0; k <= kMoments; k++) {
            GrannySetModelClock(instance, seconds * (float)k / (float)kMoments);
            modelmgr_ComputeWorldPose(m);
            farthest = std::fmax(farthest, Reach(m, centreZ, &buffer));
        }
    }
    animcontrol_DestroyControl(m->control);
    m->control = nullptr;
    GrannySetModelClock(instance, 0.0f);
    return farthest;
}

// The switch's model id: a whole number 0..253, else -1.
int RequestedModel(void) {
    const char* text = envswitch_Get("ORU_DEV_MODEL_VIEW", nullptr);
    if (!text || !*text) return -1;
    char* end = nullptr;
    long id = strtol(text, &end, 10);
    if (*end || id < 0 || id >= MODELDATA_NONE) {
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_MODEL_VIEW=%s is not a model id (0 to %d); the front end opens", text,
               MODELDATA_NONE - 1);
        return -1;
    }
    return (int)id;
}

// The still form's list "ID[,ID...]" into ids: their count, or 0 when the
// switch is unset or is not such a list (reported).
int RequestedStillModels(int* ids, int capacity) {
    const char* text = envswitch_Get("ORU_DEV_MODEL_VIEW_STILL", nullptr);
    if (!text || !*text) return 0;
    int count = 0;
    for (const char* at = text;;) {
        char* end = nullptr;
        long id = strtol(at, &end, 10);
        if (end == at || id < 0 || id >= MODELDATA_NONE || count == capacity || (*end && *end != ',')) {
            REPORT(ERROR_LEVEL_WARNING,
                   "ORU_DEV_MODEL_VIEW_STILL=%.64s is not a list of at most %d model ids (0 to %d); the front end "
                   "opens",
                   text, capacity, MODELDATA_NONE - 1);
            return 0;
        }
        ids[count++] = (int)id;
        if (!*end) return count;
        at = end + 1;
    }
}

// At shutdown, before the model manager's own (registered earlier, so run
// later): the view's instance goes back, and with it the model data and the
// animations it held.
void Close(void) {
    if (view.model) tmmodel_Release(view.model);
    view = ModelView{};
}

// Makes the view's instance of model id and measures it; false (reported)
// when the model cannot be built.
bool ShowModel(int id) {
    if (view.model) tmmodel_Release(view.model);
    view.model = nullptr;
    // Making an instance falls back to another model for an unknown id: the
    // view wants the one asked for.
    TmModel* model = modelmgr_FindModelData(id) ? modelmgr_CreateInstance("modelview", id, 0) : nullptr;
    if (!model || !model->data || model->data->modelID != id || !model->data->level || !model->levels[0].instance) {
        if (model) tmmodel_Release(model);
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_MODEL_VIEW: model %d cannot be built", id);
        return false;
    }
    view.modelID = id;
    view.model = model;
    view.current = -1;
    view.slotCount = 0;
    view.boxWritten = 0;
    view.startTime = timeGetTime();
    view.centreZ = model->data->level->centre[2];
    for (int slot = 0; slot < MODELDATA_SLOTS; slot++)
        if (model->data->animations[slot]) view.slots[view.slotCount++] = slot;
    float reach = MeasureReach(model, view.slots, view.slotCount, view.centreZ);
    view.sphere = (reach > 0.0f ? reach : 1.0f) * kSphereMargin;
    return true;
}

// The still form's next model that can be built, from the list's place at;
// false past the end.
bool ShowStillModelFrom(int at) {
    for (view.stillAt = at; view.stillAt < view.stillCount; view.stillAt++)
        if (ShowModel(view.stillIDs[view.stillAt])) return true;
    return false;
}

// The still form's frame: the model drawn is saved as a picture, lit, then
// by the ambient light alone; both are named, then the next model shows.
// After the last the program ends.
void ShootStillModel(int width, int height) {
    char name[32];
    str_SafeSprintf(name, sizeof name, view.sunOff ? "model_%d_ambient" : "model_%d", view.modelID);
    if (!d3d_ScreenShot(0, 0, name)) {
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_MODEL_VIEW_STILL: the picture %s could not be written", name);
    } else if (view.sunOff) {
        int box[4];
        SphereBox(width, height, box);
        fprintf(stderr, "model %d still %s/model_%d.tga %s/%s.tga %d %d %d %d\n", view.modelID, D3DSHOT_FOLDER,
                view.modelID, D3DSHOT_FOLDER, name, box[0], box[1], box[2], box[3]);
        fflush(stderr);
    }
    if (!view.sunOff) {
        view.sunOff = 1;
        return;
    }
    view.sunOff = 0;
    if (!ShowStillModelFrom(view.stillAt + 1)) {
        if (view.model) tmmodel_Release(view.model);
        view.model = nullptr;
        main_RequestQuit();
    }
}

}  // namespace

bool modelview_OpenIfRequested(void) {
    if (view.open) return true;
    int ids[kStillMax];
    int stillCount = RequestedStillModels(ids, kStillMax);
    int id = stillCount > 0 ? -1 : RequestedModel();
    if (stillCount == 0 && id < 0) return false;
    view = ModelView{};
    if (stillCount > 0) {
        view.still = 1;
        view.stillCount = stillCount;
        std::copy(ids, ids + stillCount, view.stillIDs);
        if (!ShowStillModelFrom(0)) {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_MODEL_VIEW_STILL: no listed model can be built; the front end opens");
            view = ModelView{};
            return false;
        }
    } else if (!ShowModel(id)) {
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_MODEL_VIEW: the front end opens");
        view = ModelView{};
        return false;
    }
    view.open = 1;
    shutdown_Register(Close);
    return true;
}

bool modelview_IsOpen(void) { return view.open != 0; }

void modelview_Draw(void) {
    if (!view.open || !view.model) return;
    DeviceLayerState* d3d = d3d_GetData();
    if (!d3d || !d3d->device) return;
    int32_t width = 0, height = 0;
    rwin_GetScreenSize(&width, &height);
    if (width <= 0 || height <= 0) return;
    if (!view.boxWritten && !view.still) {
        WriteBox(width, height);
        view.boxWritten = 1;
    }
    float now = (float)(timeGetTime() - view.startTime) / 1000.0f;
    if (view.slotCount > 0 && !view.still) {
        if (view.current < 0) {
            view.current = 0;
            StartViewSlot(now);
        } else if (now - view.slotStart >= SlotSeconds(view.slots[view.current])) {
            view.current = (view.current + 1) % view.slotCount;
            StartViewSlot(now);
        }
        GrannySetModelClock(view.model->levels[0].instance, now);
    }

    // The turntable: about the model's upright axis; the still form turns
    // the model's front to the camera.
    float angle = view.still ? kStillTurn : 2.0f * kPi * std::fmod(now / kTurnSeconds, 1.0f);
    float c = std::cos(angle), s = std::sin(angle);
    const float world[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tmmodel_SetWorldMatrix(view.model, world);
    modelmgr_ComputeWorldPose(view.model);

    D3DXMATRIX identity, viewMatrix, projection;
    D3DXMatrixIdentity(&identity);
    LookAtModel(width, height, &viewMatrix, &projection);
    d3d_SetWorldTransform(&identity);
    d3d_SetViewTransform(&viewMatrix);
    d3d_SetProjectionTransform(&projection);
    // A dim ambient and a light from the upper left shade the model's sides apart.
    IDirect3DDevice8* device = d3d->device;
    device->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
    D3DLIGHT8 sun = {};
    sun.Type = (D3DLIGHTTYPE)D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction = {0.6f, 0.5f, -0.62f};
    device->SetLight(0, &sun);
    device->LightEnable(0, view.sunOff ? 0 : 1);
    modelmgr_DrawInstance(view.model, nullptr);  // its attachments with it
    primitive_Flush();
    if (view.still) ShootStillModel(width, height);
}
