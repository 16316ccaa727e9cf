// The mission view (see missionview.h).
#include "game/program/missionview.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/sim/dcbs.h"
#include "game/sim/movobject.h"
#include "game/ui/c3.h"
#include "game/ui/c3input.h"
#include "game/ui/c3overlay.h"
#include "game/view/dcbdraw.h"
#include "game/view/missiondraw.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"
#include "shared/render/camera.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dshot.h"
#include "shared/render/d3dstate.h"
#include "shared/render/framereport.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/world/modeldata.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

namespace {

constexpr double kTurn = 4294967296.0;    // angle units of a whole turn
constexpr float kDevFieldOfView = 45.0f;  // the camera objects' default field of view, halved as theirs is
constexpr uint32_t kDevTint = 0x80FF0000u;
constexpr const char* kDevSubtitle = "The developer cinematic";

struct MissionView {
    int switchesRead;
    uint32_t hidden;
    int devCameraSet;
    MissionDevCamera devCamera;
    int32_t shots[MISSIONVIEW_MAX_SHOTS];
    int shotCount;
    int nextShot;  // into shots (kept in frame order)
    Camera* camera;
    C3ViewFrame frame;       // the interface's dressing of this frame
    View view;               // the last frame's
    int drawn;               // the world was drawn this frame
    int32_t cinematicFrame;  // ORU_DEV_CINEMATIC, -1 when unset
    int cinematicStarted;
    const ObjDef* placeDef;  // ORU_DEV_PLACE, null when unset or placed
    int32_t redrawFrame;     // ORU_DEV_REDRAW, -1 when unset
    int32_t redrawCount;
    const char* captureFile;  // ORU_DEV_CAPTURE_FRAME, null when unset
    int reflection;           // ORU_DEV_WATER_REFLECTION
};
MissionView mv;

void ReadSwitches(void) {
    if (mv.switchesRead) return;
    mv.switchesRead = 1;
    const char* hide = envswitch_Get("ORU_DEV_HIDE", nullptr);
    mv.hidden = hide && *hide ? missionview_ParseHide(hide) : 0;
    const char* overlays = envswitch_Get("ORU_DEV_OVERLAYS", nullptr);
    dcbdraw_SetOverlays(overlays && *overlays ? missionview_ParseOverlays(overlays) : 0);
    const char* camera = envswitch_Get("ORU_DEV_CAMERA", nullptr);
    mv.devCameraSet = camera && *camera ? missionview_ParseCamera(camera, &mv.devCamera) : 0;
    mv.cinematicFrame = -1;
    mv.redrawFrame = -1;
    if (const char* redraw = envswitch_Get("ORU_DEV_REDRAW", nullptr); redraw && *redraw) {
        int32_t v[2] = {0, 0};
        if (missionview_ParseFrames(redraw, v, 2) == 2 && v[1] > 0) {
            mv.redrawFrame = v[0];
            mv.redrawCount = v[1];
        } else {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_REDRAW=%.64s is not FRAME,COUNT", redraw);
        }
    }
    const char* capture = envswitch_Get("ORU_DEV_CAPTURE_FRAME", nullptr);
    mv.captureFile = capture && *capture ? capture : nullptr;
    if (const char* cinematic = envswitch_Get("ORU_DEV_CINEMATIC", nullptr); cinematic && *cinematic) {
        int32_t frame = 0;
        if (missionview_ParseFrames(cinematic, &frame, 1) == 1) mv.cinematicFrame = frame;
    }
    if (const char* place = envswitch_Get("ORU_DEV_PLACE", nullptr); place && *place) {
        char* end = nullptr;
        long id = strtol(place, &end, 10);
        const ObjDef* def = end != place && *end == 0 && id > 0 && id < 65536 ? objdef_GetObjDefByID((int)id) : nullptr;
        if (def && def->type == OBJDEF_TYPE_BUILDING)
            mv.placeDef = def;
        else
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_PLACE: \"%s\" names no building definition", place);
    }
    const char* reflection = envswitch_Get("ORU_DEV_WATER_REFLECTION", nullptr);
    mv.reflection = reflection && strcmp(reflection, "1") == 0;
    const char* frames = envswitch_Get("ORU_DEV_SCREENSHOT_FRAMES", nullptr);
    int n = frames && *frames ? missionview_ParseFrames(frames, mv.shots, MISSIONVIEW_MAX_SHOTS) : 0;
    mv.shotCount = n > 0 ? n : 0;
    // In frame order, so that one pointer walks them.
    for (int i = 1; i < mv.shotCount; i++)
        for (int k = i; k > 0 && mv.shots[k - 1] > mv.shots[k]; k--) {
            int32_t t = mv.shots[k];
            mv.shots[k] = mv.shots[k - 1];
            mv.shots[k - 1] = t;
        }
}

// A number of the list with nothing else around it but blanks.
bool ParseFloat(const char* begin, const char* end, float* out) {
    char text[64];
    size_t n = (size_t)(end - begin);
    if (n == 0 || n >= sizeof text) return false;
    memcpy(text, begin, n);
    text[n] = 0;
    char* stop = nullptr;
    errno = 0;
    double v = strtod(text, &stop);
    while (stop && (*stop == ' ' || *stop == '\t')) stop++;
    if (stop == text || !stop || *stop || errno != 0 || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
    *out = (float)v;
    return true;
}

}  // namespace

uint32_t missionview_ParseOverlays(const char* text) {
    char* stop = nullptr;
    errno = 0;
    unsigned long long v = text ? strtoull(text, &stop, 0) : 0;
    while (stop && isspace((unsigned char)*stop)) stop++;
    const uint32_t known = DCBDRAW_OVERLAY_ALL;
    if (!text || stop == text || !stop || *stop || errno != 0 || (v & ~(unsigned long long)known) != 0) {
        REPORT(ERROR_LEVEL_WARNING,
               "ORU_DEV_OVERLAYS: \"%.40s\" is no set of overlay bits (0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x80)",
               text ? text : "");
        return 0;
    }
    return (uint32_t)v;
}

uint32_t missionview_ParseHide(const char* text) {
    static const struct {
        const char* name;
        uint32_t flag;
    } kNames[] = {{"objects", MISSIONVIEW_HIDE_OBJECTS},     {"terrain", MISSIONVIEW_HIDE_TERRAIN},
                  {"clouds", MISSIONVIEW_HIDE_CLOUDS},       {"fog", MISSIONVIEW_HIDE_FOG},
                  {"particles", MISSIONVIEW_HIDE_PARTICLES}, {"water", MISSIONVIEW_HIDE_WATER},
                  {"strips", MISSIONVIEW_HIDE_STRIPS},       {"interface", MISSIONVIEW_HIDE_INTERFACE}};
    uint32_t flags = 0;
    for (const char* p = text; p && *p;) {
        const char* end = strchr(p, ',');
        if (!end) end = p + strlen(p);
        const char* a = p;
        const char* b = end;
        while (a < b && isspace((unsigned char)*a)) a++;
        while (b > a && isspace((unsigned char)b[-1])) b--;
        bool known = false;
        for (const auto& k : kNames)
            if ((size_t)(b - a) == strlen(k.name) && strncasecmp(a, k.name, (size_t)(b - a)) == 0) {
                flags |= k.flag;
                known = true;
            }
        if (!known && b > a)
            REPORT(
                ERROR_LEVEL_WARNING,
                "ORU_DEV_HIDE: \"%.*s\" is no pass (objects, terrain, clouds, fog, particles, water, strips, interface)",
                (int)(b - a > 40 ? 40 : b - a), a);
        p = *end ? end + 1 : end;
    }
    return flags;
}

int missionview_ParseCamera(const char* text, MissionDevCamera* out) {
    float v[4] = {0, 0, 0, 0};
    int n = 0;
    const char* p = text;
    while (p && n < 4) {
        const char* end = strchr(p, ',');
        if (!end) end = p + strlen(p);
        if (!ParseFloat(p, end, &v[n])) break;
        n++;
        p = *end ? end + 1 : nullptr;
    }
    if (n != 4 || p || v[3] < 0.0f || v[3] > 90.0f) {
        REPORT(ERROR_LEVEL_WARNING,
               "ORU_DEV_CAMERA=%.64s is not X,Y,HEIGHT,PITCH (pitch 0 to 90); the mission camera is used",
               text ? text : "");
        return 0;
    }
    *out = {v[0], v[1], v[2], v[3]};
    return 1;
}

int missionview_ParseFrames(const char* text, int32_t* frames, int most) {
    int n = 0;
    for (const char* p = text; p && *p;) {
        char* end = nullptr;
        errno = 0;
        long long v = strtoll(p, &end, 10);
        if (end == p || errno != 0 || v < 0 || v > INT32_MAX || (*end && *end != ',') || n >= most) {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_SCREENSHOT_FRAMES=%.64s is not a list of at most %d frames", text,
                   most);
            return -1;
        }
        frames[n++] = (int32_t)v;
        p = *end ? end + 1 : end;
    }
    return n;
}

void missionview_PoseCamera(Camera* camera, const MissionDevCamera& pose, float ground) {
    camera_SetPosition(camera, pose.x, pose.y, ground + pose.height, 1.0f);
    // The view turns by z (heading), then y (pitch, down for positive
    // angles), then x (roll). Facing +y: a quarter turn from the engine's
    // forward +x.
    camera_SetRotationZ(camera, 0x40000000u);
    camera_SetRotationY(camera, (uint32_t)(int64_t)std::llround((double)pose.pitch / 360.0 * kTurn));
    camera_SetRotationX(camera, 0);
    camera_SetFieldOfView(camera, kDevFieldOfView);
}

void missionview_WorldToScreen(const View* view, double out[16]) { view_WorldToScreen(view, out); }

namespace {

// The pose of this frame's camera; false while there is nothing to draw.
bool PoseCamera(int height) {
    if (!mv.camera) {
        mv.camera = camera_Create("MissionView", (uintptr_t)&mv, nullptr);
        if (!mv.camera) return false;
        static int registered = 0;
        if (!registered) registered = shutdown_Register(missionview_Reset);
    }
    // The interface keeps its frame (command panel, bars, tint) either way.
    int ready = c3_BeginViewFrame(mv.camera, (float)height, &mv.frame);
    if (mv.devCameraSet) {
        float ground = terrain_IsAllocated() ? terrain_GetHeight(mv.devCamera.x, mv.devCamera.y, 0) : 0.0f;
        missionview_PoseCamera(mv.camera, mv.devCamera, ground);
        ready = 1;
    }
    if (!ready) return false;
    camera_SetNearPlane(mv.camera, MISSIONVIEW_NEAR);
    camera_SetFarPlane(mv.camera, MISSIONVIEW_FAR);
    // The scene in force follows this camera (the particles face it).
    if (Scene* scene = Scene_GetCurrent()) {
        Camera* active = Scene_GetActiveCamera(scene);
        if (active != mv.camera) {
            Scene_RemoveCamera(scene, mv.camera);
            Scene_AddCamera(scene, mv.camera);
        }
        camera_Release(active);
        Scene_Release(scene);
    }
    return true;
}

// ORU_DEV_CINEMATIC=FRAME: from that simulation frame on the interface
// plays a cinematic of its own, so that pictures show its dressing: the
// bars close, a subtitle shows and the view is tinted half red.
void StartDeveloperCinematic(void) {
    if (mv.cinematicFrame < 0 || mv.cinematicStarted || gameframe_Get() < mv.cinematicFrame) return;
    DCB* camera = c3_GetPlayerCamera();
    if (!camera) return;
    mv.cinematicStarted = 1;
    c3_BeginCinematic();
    c3_AddSubtitle(kDevSubtitle, 1 << 20);
    movfunc_SetCameraTint(camera, kDevTint, 0.0f);
}

// ORU_DEV_PLACE=DEF: once the view takes the mouse, the interface places a
// building of that definition as the build tree starts it, so that pictures
// show the ghost under the pointer.
void StartDeveloperPlacement(void) {
    if (!mv.placeDef || !c3_IsViewReady()) return;
    c3_BeginBuildingPlacement(mv.placeDef);
    if (c3_GetPlacementDef() == mv.placeDef) {
        fprintf(stderr, "developer placement: def=%d\n", mv.placeDef->id);
        mv.placeDef = nullptr;
    }
}

void DrawWorld(void) {
    uint32_t flags = terrain_GetFlags();
    uint32_t kept = flags;
    if (mv.hidden & MISSIONVIEW_HIDE_CLOUDS) kept &= ~(uint32_t)TERRAIN_DRAW_CLOUDS;
    if (mv.hidden & MISSIONVIEW_HIDE_FOG) kept &= ~(uint32_t)TERRAIN_DRAW_FOG;
    terrain_SetFlags(kept);
    water_SetHidden((mv.hidden & (MISSIONVIEW_HIDE_WATER | MISSIONVIEW_HIDE_TERRAIN)) != 0);
    // ORU_DEV_WATER_REFLECTION=1: the ground mirrored in the water first (its
    // own pass through the ground's visibility; the view's pass below sets it
    // again for the water and the objects).
    water_SetReflection(mv.reflection);
    if (mv.reflection) water_RenderReflection(terrain_Render);
    // The objects are drawn on the chunks the ground finds in view; with the
    // ground hidden the chunks are still marked for them.
    if (!(mv.hidden & MISSIONVIEW_HIDE_TERRAIN))
        terrain_Render();
    else
        terrain_MarkVisibleChunks(&mv.view.d3dView, &mv.view.projection);
    if (!(mv.hidden & MISSIONVIEW_HIDE_OBJECTS)) {
        mission_SetRenderView(&mv.view);
        mission_Render();
    }
    if (!(mv.hidden & MISSIONVIEW_HIDE_TERRAIN)) terrain_PostRender();
    // The water reads the chunks the ground found visible this frame.
    water_SetHidden((mv.hidden & (MISSIONVIEW_HIDE_WATER | MISSIONVIEW_HIDE_TERRAIN)) != 0);
    water_Render();
    // The river strips are built with the map but drawn only by the editor:
    // the game's ground shows the river itself (its water and its fog).
    terrain_SetFlags(flags);
    phandler_SetHidden((mv.hidden & MISSIONVIEW_HIDE_PARTICLES) != 0);
    phandler_Render();
    primitive_Flush();
    d3d_SetWorldTransform(nullptr);
}

// One more whole frame of the world: the last one shown, this one begun and drawn.
void RedrawOnce(void) {
    d3d_EndFrame();
    d3d_BeginFrame();
    d3d_SetViewport(&mv.view.viewport);
    d3d_SetViewerPosition(mv.view.position[0], mv.view.position[1], mv.view.position[2], 1.0f);
    d3d_SetViewTransform(&mv.view.d3dView);
    d3d_SetProjectionTransform(&mv.view.projection);
    DrawWorld();
}

// ORU_DEV_REDRAW=FRAME,COUNT: the first drawn frame at or after simulation
// frame FRAME is drawn COUNT times more, each a whole frame of the world
// (begun, drawn and shown) with the simulation standing still, and the time
// goes to standard error: "redraw <frame> frames=<n> seconds=<s> fps=<f>
// objects=<listed> main-seconds=<c>", the last the processor time of this
// thread (the game's work and the driver's part on it, without the time the
// rasteriser's threads take or the waits). Drawing-speed measurements read
// it. With ORU_DEV_CAPTURE_FRAME=<file> the device first records one more
// such frame (every clear and draw, its states, vertices and textures, and
// the picture) into the file, untimed, which a measurement draws again
// another way. With ORU_TRACE_FRAME the frame report starts again with the
// timed frames and reports over them just before the redraw line.
void Redraw(void) {
    if (mv.redrawFrame < 0 || gameframe_Get() < mv.redrawFrame) return;
    int32_t frame = gameframe_Get();
    mv.redrawFrame = -1;
    if (mv.captureFile) {
        // Captured and written before the timing starts: recording every draw's
        // vertices and textures and writing the file is no part of a frame's cost.
        framereport_CaptureNextFrame(mv.captureFile);
        RedrawOnce();
        RedrawOnce();
    }
    auto start = std::chrono::steady_clock::now();
    timespec cpuStart{}, cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    framereport_Restart();
    for (int i = 0; i < mv.redrawCount; i++) RedrawOnce();
    framereport_ReportNow();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    double cpu = (double)(cpuEnd.tv_sec - cpuStart.tv_sec) + (double)(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    int listed = (mv.hidden & MISSIONVIEW_HIDE_OBJECTS) ? 0 : dcbdraw_GetListCount();
    fprintf(stderr, "redraw %d frames=%d seconds=%.3f fps=%.2f objects=%d main-seconds=%.3f\n", frame, mv.redrawCount,
            seconds, seconds > 0.0 ? (double)mv.redrawCount / seconds : 0.0, listed, cpu);
    fflush(stderr);
}

// The objects drawn this frame (the object pass's render list), as simrun
// lists them, with their place on the screen and the radius what the pass
// draws for them shows at. The other things the pass draws (trees, props,
// effects: simrun lists none of them) get "drawn <id> kind=<k> ..." lines.
int WriteObjectLines(void) {
    if (mv.hidden & MISSIONVIEW_HIDE_OBJECTS) return 0;
    int written = 0;
    const View& v = mv.view;
    float focal = 0.5f * (float)v.height / std::tan(v.fieldOfView * 3.14159265f / 360.0f);
    for (int i = 0; i < dcbdraw_GetListCount(); i++) {
        const DCB* r = dcbdraw_GetListObject(i);
        if (!r) continue;
        bool listed = r->id != 0 && (r->kind == OBJDEF_TYPE_OBJECT || r->kind == OBJDEF_TYPE_BUILDING);
        // The record's bounds are already in world units (scaled by the object's size).
        float radius = dcbdraw_DrawnRadius(r);
        float centre[3] = {(float)r->x / 65536.0f, (float)r->y / 65536.0f, (float)r->z / 65536.0f + r->boundCentre[2]};
        float depth = 0.0f;
        if (!view_SphereInFrustum(&v, centre, radius, &depth)) continue;
        float screen[3];
        if (!view_ProjectToScreen(&v, screen, centre)) continue;
        float distance = depth + v.nearPlane;
        float pixels = distance > 0.0f ? radius * focal / distance : 0.0f;
        if (listed)
            fprintf(stderr, "object %d x=%d y=%d sx=%.1f sy=%.1f r=%.1f\n", r->id, r->x >> 16, r->y >> 16,
                    (double)(screen[0] + (float)v.x), (double)(screen[1] + (float)v.y), (double)pixels);
        else
            fprintf(stderr, "drawn %d kind=%d sx=%.1f sy=%.1f r=%.1f\n", r->id, r->kind,
                    (double)(screen[0] + (float)v.x), (double)(screen[1] + (float)v.y), (double)pixels);
        written++;
    }
    return written;
}

}  // namespace

void missionview_Draw(int width, int height) {
    ReadSwitches();
    mv.drawn = 0;
    if (gameloop_GetState() != MAIN_STATE_MISSION || width <= 0 || height <= 0) return;
    StartDeveloperCinematic();
    StartDeveloperPlacement();
    if (!PoseCamera(height)) return;
    view_InitFromCamera(&mv.view, 0, 0, width, height, mv.camera);
    // The view window covers the screen from its top left: its clicks pick
    // through the view this frame shows.
    c3_SetPickView(&mv.view);
    D3DVIEWPORT8 saved = {};
    d3d_GetViewport(&saved);
    d3d_SetViewport(&mv.view.viewport);
    d3d_SetViewerPosition(mv.view.position[0], mv.view.position[1], mv.view.position[2], 1.0f);
    d3d_SetViewTransform(&mv.view.d3dView);
    d3d_SetProjectionTransform(&mv.view.projection);
    DrawWorld();
    Redraw();
    // The interface's overlays belong to the world's drawing: its circles
    // and outlines need this frame's view and transforms.
    if (!(mv.hidden & MISSIONVIEW_HIDE_INTERFACE)) c3_DrawOverlays();
    d3d_SetViewport(&saved);
    c3_DrawViewFrame(&mv.frame, width, height);
    mv.drawn = 1;
}

void missionview_AfterFrame(void) {
    if (!mv.drawn || mv.nextShot >= mv.shotCount) return;
    int32_t frame = gameframe_Get();
    if (frame < mv.shots[mv.nextShot]) return;
    int32_t shot = mv.shots[mv.nextShot];
    while (mv.nextShot < mv.shotCount && mv.shots[mv.nextShot] <= frame) mv.nextShot++;
    char name[32];
    str_SafeSprintf(name, sizeof name, "frame_%d", shot);
    if (!d3d_ScreenShot(0, 0, name)) {
        REPORT(ERROR_LEVEL_WARNING, "The screenshot of frame %d could not be written", shot);
        return;
    }
    fprintf(stderr, "screenshot %d %s/%s.tga\n", shot, D3DSHOT_FOLDER, name);
    double m[16];
    missionview_WorldToScreen(&mv.view, m);
    fprintf(stderr, "view %d %d", mv.view.width, mv.view.height);
    for (double x : m) fprintf(stderr, " %.9g", x);
    fprintf(stderr, "\n");
    // The last line of the shot: a reader waits for it, not for time.
    fprintf(stderr, "objects %d %d\n", shot, WriteObjectLines());
    fflush(stderr);
}

bool missionview_HidesInterface(void) {
    ReadSwitches();
    return (mv.hidden & MISSIONVIEW_HIDE_INTERFACE) != 0;
}

int missionview_IsShotDue(void) {
    ReadSwitches();
    return mv.nextShot < mv.shotCount && gameloop_GetState() == MAIN_STATE_MISSION &&
           gameframe_Get() >= mv.shots[mv.nextShot];
}

void missionview_Reset(void) {
    if (mv.camera) camera_Release(mv.camera);
    mv = MissionView{};
}

uint32_t missionview_GetHidden(void) {
    ReadSwitches();
    return mv.hidden;
}
