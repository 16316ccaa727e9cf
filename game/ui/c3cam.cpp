// The interface's cameras, camera tracks and cinematic dressing (see c3cam.h).
//
// The zoom of the player camera is a parameter along camera track 0: the
// camera movement step evaluates the curve at the zoom to place the camera
// (distance and height behind the look-at point). The tracks are read once
// at start-up; a missing file gives the built-in track, so that every one of
// the sixteen always has a usable curve of four points.
#include "game/ui/c3cam.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/sim/dcbs.h"
#include "game/sim/movobject.h"
#include "game/ui/c3.h"
#include "game/ui/c3windows.h"
#include "shared/core/bspline.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"
#include "shared/render/camera.h"
#include "shared/render/scene.h"

namespace {

// The third number of a triple is the point's weight, not a height: c3_DefaultCameraTrack stores
// it at index 3 and leaves z at 0.
constexpr float kDefaultTrack[C3_TRACK_POINTS][3] = {
    {0.0f, 8.5f, 40.0f}, {1.98f, 6.6f, 39.0f}, {4.0f, 4.0f, 35.5f}, {6.83f, 1.4f, 23.0f}, {10.13f, 0.0f, 22.0f}};
// Counted in the same unit as c3_StartLetterbox, which divides milliseconds by 10, so 100 ticks
// match a request of 1000 ms.
constexpr int kLetterboxTicks = 100;
constexpr float kBarShare = 0.1f;  // of the view height, bars fully closed
constexpr int kTraceEvery = 10;

// State shared by the functions below. A track's curve points at the entry of the same index in
// curves, or is null when that curve could not be built. The object pointers are plain references,
// so c3_OnCameraObjectGone or c3_ForgetCameras must drop them before the objects go.
struct C3CameraData {
    CameraTrack tracks[C3_CAMERA_TRACKS];
    BSpline curves[C3_CAMERA_TRACKS];
    DCB* playerCamera;
    DCB* activeCamera;
    DCB* tracked;
    // The mission's scene and the one drawn (a reference each).
    Scene* missionScene;
    Scene* activeScene;
    int freeCamera;
    int inCinematic;
    int orbitTrack;  // the track a script's orbiting camera follows, while a cinematic runs
    C3Subtitle subtitles[C3_SUBTITLES];
    // A nonzero state without the opening flag and with duration 0 means the bars stand fully
    // closed; elapsed then still holds the ticks the closing took. State 0 means no bars.
    int letterboxDuration, letterboxElapsed, letterboxState;
    // The trace: the tick count and the last look-at and zoom written.
    int traceTicks;
    float traceX, traceY, traceZoom;
    // Stays set from the tick that saw a change until the next sampled tick, so movement between
    // two samples is still reported.
    int traceChanged;
};
C3CameraData cam;

// Guards the reads of extra->camera below: it rejects null, objects without the extra record, and
// decorations.
int IsCameraObject(const DCB* d) { return d && d->extra && d->kind != OBJDEF_TYPE_DECORATION; }

// A finite number filling the whole token.
int ParseNumber(const char* token, float* out) {
    char* end = nullptr;
    double v = strtod(token, &end);
    // Refuses a token without digits, one with trailing characters such as "1.5x", and infinities
    // or NaN, which strtod accepts. The 3.0e38 limit keeps the cast within the range of a float.
    // On failure the output is left untouched.
    if (end == token || *end != 0 || !std::isfinite(v) || std::fabs(v) > 3.0e38) return 0;
    *out = (float)v;
    return 1;
}

// Rebuilds one curve from its track's points, so it must run after the points are filled in. If
// the curve cannot be set up, the track's curve becomes null, which the readers test for.
void BuildCurve(int index) {
    CameraTrack& t = cam.tracks[index];
    BSpline& s = cam.curves[index];
    // The old curve is released before the memset, which would otherwise wipe the only record of
    // what it holds.
    bspline_Free(&s);
    memset(&s, 0, sizeof s);
    t.curve = &s;
    if (!bspline_Init(&s, C3_TRACK_CURVE_POINTS, C3_TRACK_DEGREE)) {
        t.curve = nullptr;
        return;
    }
    // Only the first C3_TRACK_CURVE_POINTS points shape the curve; a point read beyond that count
    // stays in the track but has no effect here.
    for (int p = 0; p < C3_TRACK_CURVE_POINTS; p++) {
        const float up[3] = {0.0f, 0.0f, 1.0f};
        // The position is scaled and the weight is not, so c3_TrackParameterNear must scale a
        // track point before comparing it with the curve.
        const float scaled[4] = {t.points[p][0] * C3_TRACK_SCALE, t.points[p][1] * C3_TRACK_SCALE,
                                 t.points[p][2] * C3_TRACK_SCALE, t.points[p][3]};
        bspline_SetControlPoint(&s, scaled, p, up, 0);
    }
    bspline_ComputeKnots(&s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tracks

void c3_DefaultCameraTrack(CameraTrack* track) {
    if (!track) return;
    BSpline* curve = track->curve;
    memset(track->points, 0, sizeof track->points);
    for (int p = 0; p < C3_TRACK_POINTS; p++) {
        track->points[p][0] = kDefaultTrack[p][0];
        track->points[p][1] = kDefaultTrack[p][1];
        track->points[p][3] = kDefaultTrack[p][2];
    }
    track->pointCount = C3_TRACK_CURVE_POINTS;
    track->curve = curve;
}

// Fills the track from text that needs no terminator and returns 1 when at least one line gave a
// point. Points without a line stay zero. On 0 after parsing, the track is left empty with a point
// count of 0, and the caller has to supply another.
int c3_ReadCameraTrackBuffer(CameraTrack* track, const char* text, size_t length, const char* source) {
    if (!track || (!text && length)) return 0;
    memset(track->points, 0, sizeof track->points);
    track->pointCount = 0;
    int point = 0, accepted = 0;
    size_t at = 0, lineNumber = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n') end++;
        lineNumber++;
        char line[256];
        // At most 255 characters of a line are looked at. The remainder of a longer line is
        // skipped, not read as a new line, because the next start comes from the line's real end.
        size_t n = end - at < sizeof line - 1 ? end - at : sizeof line - 1;
        memcpy(line, text + at, n);
        line[n] = 0;
        at = end + 1;
        // Tokens: up to three, separated by blanks, tabs or commas.
        char* tokens[3] = {};
        int count = 0;
        // Runs of separators count as one, and the carriage return of a CRLF file is a separator
        // too. Reading stops after three tokens, so "1,2,3 note" is accepted and the note ignored.
        for (char* p = strtok(line, " \t\r,"); p && count < 3; p = strtok(nullptr, " \t\r,")) tokens[count++] = p;
        // Blank lines and lines whose first token begins with a slash are passed over before the
        // point limit is checked, so they cause no report even after the fifth point.
        if (count == 0 || tokens[0][0] == '/') continue;
        if (point >= C3_TRACK_POINTS) {
            REPORT(ERROR_LEVEL_ASSET, "%s line %d: a track has five points, line skipped", source ? source : "track",
                   (int)lineNumber);
            continue;
        }
        float v[3] = {0.0f, 0.0f, 0.0f};
        int ok = count == 3;
        for (int i = 0; ok && i < 3; i++) ok = ParseNumber(tokens[i], &v[i]);
        if (!ok) {
            REPORT(ERROR_LEVEL_ASSET, "%s line %d: expected three numbers (x, y, weight), line skipped",
                   source ? source : "track", (int)lineNumber);
            continue;
        }
        track->points[point][0] = v[0];
        track->points[point][1] = v[1];
        track->points[point][2] = 0.0f;
        track->points[point][3] = v[2];
        // Advances only for a good line: if the second line is rejected, the third line's numbers
        // become point 1.
        point++;
        accepted = 1;
    }
    if (accepted) track->pointCount = C3_TRACK_CURVE_POINTS;
    return accepted;
}

// Returns 1 only when the points came from the file; the curve is rebuilt in either case. Index 7
// reads "trackcamera07.dat".
int c3_LoadCameraTrack(int index) {
    if (index < 0 || index >= C3_CAMERA_TRACKS) return 0;
    CameraTrack& t = cam.tracks[index];
    char name[32];
    snprintf(name, sizeof name, "trackcamera%02i.dat", index);
    int fromFile = 0;
    if (file_Exists(name)) {
        void* data = nullptr;
        int size = file_ReadWholeFile(name, &data, FILE_READ_BINARY, 0);
        if (data && size > 0) fromFile = c3_ReadCameraTrackBuffer(&t, (const char*)data, (size_t)size, name);
        // The buffer can go at once, since the parser has copied the numbers into the track.
        if (data) MEM_FREE(data);
    }
    // A file without one usable point line is no track: the built-in one serves.
    if (!fromFile) c3_DefaultCameraTrack(&t);
    BuildCurve(index);
    return fromFile;
}

void c3_ReloadCameraTracks(void) {
    for (int i = 0; i < C3_CAMERA_TRACKS; i++) c3_LoadCameraTrack(i);
}

void c3_FreeCameraTracks(void) {
    for (int i = 0; i < C3_CAMERA_TRACKS; i++) {
        bspline_Free(&cam.curves[i]);
        memset(&cam.curves[i], 0, sizeof cam.curves[i]);
        // Cleared together with the curve, so that c3_GetZoomTrack answers null instead of a freed
        // curve until the tracks are loaded again.
        cam.tracks[i].curve = nullptr;
    }
}

const CameraTrack* c3_GetCameraTrack(int index) {
    return index >= 0 && index < C3_CAMERA_TRACKS ? &cam.tracks[index] : nullptr;
}

const BSpline* c3_GetZoomTrack(void) {
    // During a cinematic the orbit track takes precedence; if it has no curve, track 0 serves as
    // it does in normal play.
    const BSpline* orbit = cam.inCinematic ? cam.tracks[cam.orbitTrack].curve : nullptr;
    return orbit ? orbit : cam.tracks[0].curve;
}

void c3_SetOrbitTrack(int index) { cam.orbitTrack = index >= 0 && index < C3_CAMERA_TRACKS ? index : 0; }
int c3_GetOrbitTrack(void) { return cam.orbitTrack; }

// Finds the curve parameter closest to a track point by sampling, not by solving: 19 samples, from
// 0 to 0.9 in steps of 0.05. The result is the fraction before multiplication by the curve's
// range. Only x and y are compared, and on a tie the smaller parameter wins. Without a curve or
// with a bad point index it is 0.
float c3_TrackParameterNear(const CameraTrack* track, int point) {
    if (!track || !track->curve || point < 0 || point >= C3_TRACK_POINTS) return 0.0f;
    float range = (float)(track->pointCount - C3_TRACK_DEGREE);
    float best = 0.0f, bestDistance = 10000.0f;
    for (int i = 0; i < 19; i++) {
        float t = 0.05f * (float)i;
        float p[4];
        bspline_EvalPosition(track->curve, t * range, p);
        float dx = p[0] - track->points[point][0] * C3_TRACK_SCALE,
              dy = p[1] - track->points[point][1] * C3_TRACK_SCALE;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < bestDistance) {
            bestDistance = d;
            best = t;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Cameras

static void ReleaseScenes(void) {
    // The two slots hold separate references even when they name the same scene, so both are
    // released. Clearing them afterwards keeps a second call from releasing twice.
    Scene_Release(cam.missionScene);
    Scene_Release(cam.activeScene);
    cam.missionScene = cam.activeScene = nullptr;
}

void c3_ResetCameraState(void) {
    // Curves and scenes must be released before the state is zeroed, or their pointers would be
    // lost. The tracks are empty afterwards until c3_ReloadCameraTracks runs.
    c3_FreeCameraTracks();
    ReleaseScenes();
    cam = {};
}

void c3_SetMissionScene(Scene* scene) {
    // No scene: the mission is over and the scenes it drew go with it.
    if (!scene) {
        ReleaseScenes();
        return;
    }
    // The new reference is taken before the old one is dropped, so passing the current scene again
    // cannot free it in between.
    Scene_AddRef(scene);
    Scene_Release(cam.missionScene);
    cam.missionScene = scene;
    // The mission scene becomes the drawn one only when none is being drawn; an active scene
    // already set stays.
    if (!cam.activeScene && scene) {
        Scene_AddRef(scene);
        cam.activeScene = scene;
    }
}

Scene* c3_GetActiveScene(void) {
    // The caller receives a reference of its own and has to release it; null carries none.
    if (cam.activeScene) Scene_AddRef(cam.activeScene);
    return cam.activeScene;
}

int c3_IsFreeLookActive(void) { return c3_GetCursorMode() == 1; }

void c3_SetPlayerCamera(DCB* camera) {
    cam.playerCamera = camera;
    // The first player camera also becomes the view. Later calls leave the active camera alone, so
    // a view taken by another camera lasts until c3_RestorePlayerCamera.
    if (!cam.activeCamera) cam.activeCamera = camera;
}
DCB* c3_GetPlayerCamera(void) { return cam.playerCamera; }
void c3_SetActiveCamera(DCB* camera) { cam.activeCamera = camera; }
DCB* c3_GetActiveCamera(void) { return cam.activeCamera; }
void c3_RestorePlayerCamera(void) { cam.activeCamera = cam.playerCamera; }
uint32_t c3_GetCameraYaw(void) { return cam.activeCamera ? cam.activeCamera->facing : 0; }
uint32_t c3_GetCameraPitch(void) { return cam.activeCamera ? cam.activeCamera->tiltX : 0; }
uint32_t c3_GetCameraRoll(void) { return cam.activeCamera ? cam.activeCamera->tiltY : 0; }

void c3_GetActiveCameraPosition(float out[3]) {
    const DCB* c = cam.activeCamera;
    // Object positions are 16.16 fixed point: 98304 gives 1.5. Without an active camera the
    // position is the origin.
    out[0] = c ? (float)c->x / 65536.0f : 0.0f;
    out[1] = c ? (float)c->y / 65536.0f : 0.0f;
    out[2] = c ? (float)c->z / 65536.0f : 0.0f;
}

void c3_RotateActiveCamera(int32_t yawDelta, int32_t pitchDelta) {
    if (!cam.activeCamera) return;
    // The unsigned addition makes the angle wrap round, so a negative delta turns back without
    // signed overflow.
    cam.activeCamera->facing += (uint32_t)yawDelta;
    cam.activeCamera->tiltX += (uint32_t)pitchDelta;
}

void c3_SetActiveCameraPose(const float position[3], uint32_t yaw, uint32_t pitch, uint32_t roll) {
    DCB* c = cam.activeCamera;
    if (!c || !position) return;
    c->x = (int32_t)std::lround(position[0] * 65536.0f);
    c->y = (int32_t)std::lround(position[1] * 65536.0f);
    c->z = (int32_t)std::lround(position[2] * 65536.0f);
    c->facing = yaw;
    c->tiltX = pitch;
    c->tiltY = roll;
}

void c3_TrackDCB(DCB* object) {
    DCB* c = cam.playerCamera;
    if (!c) return;
    if (!object) {
        // The look-at point stays where the followed object was last.
        if (IsCameraObject(c) && c->extra->camera.followID) {
            // If the followed object can no longer be found by its ID, the camera's own last
            // look-at point is used instead.
            const DCB* was = dcbs_GetDCBByID(c->extra->camera.followID);
            float x = was ? (float)was->x / 65536.0f : c->extra->camera.lookX;
            float y = was ? (float)was->y / 65536.0f : c->extra->camera.lookY;
            movfunc_SetCameraTarget(c, nullptr, x, y, 0.0f);
        }
        cam.tracked = nullptr;
        return;
    }
    // A dying object is refused and the camera keeps whatever target it had.
    if (object->flags & DCBF_DYING) return;
    movfunc_SetCameraTarget(c, object, 0.0f, 0.0f, 0.0f);
    cam.tracked = object;
}

DCB* c3_GetTrackedDCB(void) { return cam.tracked; }

void c3_CenterCameraOn(DCB* object, float x, float y) {
    if (!cam.playerCamera) return;
    // Following ends first, because that step sets a target of its own; the one set below must
    // come last to win. A given object overrides x and y.
    c3_TrackDCB(nullptr);
    if (object) {
        x = (float)object->x / 65536.0f;
        y = (float)object->y / 65536.0f;
    }
    movfunc_SetCameraTarget(cam.playerCamera, nullptr, x, y, 0.0f);
}

void c3_ToggleFreeCamera(void) {
    cam.freeCamera = !cam.freeCamera;
    // Mode 0 is the free camera and 1 the normal one. The flag flips even without a player camera,
    // whereas c3_SetFreeCameraFlag changes the flag and never the camera's mode.
    if (cam.playerCamera) movfunc_SetCameraMode(cam.playerCamera, cam.freeCamera ? 0 : 1);
}
int c3_GetFreeCamera(void) { return cam.freeCamera; }
void c3_SetFreeCameraFlag(int flag) { cam.freeCamera = flag != 0; }

void c3_FreeLookTurn(int x, int y, int centreX, int centreY) {
    // The shift is done on unsigned values because a negative offset is normal. A pointer two
    // pixels left of the centre gives a yaw delta of 2 << 19 = 1048576; one below the centre
    // raises the pitch.
    c3_RotateActiveCamera((int32_t)((uint32_t)(centreX - x) << 19), (int32_t)((uint32_t)(y - centreY) << 19));
}

void c3_AdjustCameraZoom(DCB* camera, int delta) {
    if (!IsCameraObject(camera)) return;
    // A wheel notch of 120 moves the zoom by 0.05. The result is clamped, so zoom 0.02 with a
    // delta of -120 becomes 0, not -0.03.
    float z = camera->extra->camera.zoom + (float)delta / 2400.0f;
    camera->extra->camera.zoom = z < 0.0f ? 0.0f : z > C3_MAX_ZOOM ? C3_MAX_ZOOM : z;
}

// Twice the sampled parameter nearest to point 1 of track 0: a sample of 0.3 gives a zoom of 0.6.
// It is 0 while that track has no curve.
float c3_InitialCameraZoom(void) { return 2.0f * c3_TrackParameterNear(&cam.tracks[0], 1); }

void c3_ResetCameraZoom(void) {
    if (cam.playerCamera) movfunc_SetCameraZoom(cam.playerCamera, c3_InitialCameraZoom(), 0, 0.5f);
}

void c3_ForgetCameras(void) {
    ReleaseScenes();
    cam.playerCamera = cam.activeCamera = cam.tracked = nullptr;
    cam.traceChanged = 0;
}

void c3_OnCameraObjectGone(const DCB* object) {
    if (!object) return;
    if (cam.tracked == object) c3_TrackDCB(nullptr);
    // c3_TrackDCB returns early when there is no player camera, so the reference is dropped here
    // as well.
    if (cam.tracked == object) cam.tracked = nullptr;
    // The view falls back to the player camera, or to none when that is the object going away.
    if (cam.activeCamera == object) cam.activeCamera = cam.playerCamera != object ? cam.playerCamera : nullptr;
    if (cam.playerCamera == object) cam.playerCamera = nullptr;
}

// ---------------------------------------------------------------------------
// Cinematics

int c3_InCinematic(void) { return cam.inCinematic; }

void c3_BeginCinematic(void) {
    // A repeated call must not restart the bars, which may already be part of the way closed.
    if (cam.inCinematic) return;
    cam.letterboxElapsed = 0;
    cam.letterboxDuration = kLetterboxTicks;
    cam.letterboxState = 1;
    c3_SetCursorMode(0);
    c3_SetHUDMode(2);
    cam.inCinematic = 1;
    c3_SetFogDisplayMode(C3_FOG_HIDDEN);
}

void c3_EndCinematic(void) {
    if (!cam.inCinematic) return;
    c3_RestorePlayerCamera();
    DCB* c = cam.playerCamera;
    // The credits end with their roll: the camera stays where it took the view.
    if (IsCameraObject(c) && !mission_IsCredits()) {
        movfunc_SetCameraMode(c, 1);
        movfunc_SetCameraTint(c, 0, 0.0f);
        movfunc_SetCameraFieldOfView(c, 90.0f, 0.0f);
        // A followed object is let go at its present position, so the camera stays there instead
        // of moving on with it.
        const DCB* looked = c->extra->camera.followID ? dcbs_GetDCBByID(c->extra->camera.followID) : nullptr;
        if (looked) movfunc_SetCameraTarget(c, nullptr, (float)looked->x / 65536.0f, (float)looked->y / 65536.0f, 0.0f);
    }
    c3_SetHUDMode(1);
    memset(cam.subtitles, 0, sizeof cam.subtitles);
    // The fog comes back as the mission began with it.
    c3_SetFogDisplayMode(missionsetup_Get()->fogMode);
    cam.inCinematic = 0;
    cam.orbitTrack = 0;
    // The bars open gradually after the cinematic has ended, so c3_AgeLetterbox and
    // c3_LetterboxBarHeight must go on being called.
    c3_StopLetterbox();
}

void c3_AddSubtitle(const char* text, int frames) {
    if (!cam.inCinematic) return;
    // Index 0 is the newest line. The older ones move down one slot and the last is lost; the
    // ranges overlap, hence memmove.
    memmove(&cam.subtitles[1], &cam.subtitles[0], sizeof cam.subtitles[0] * (C3_SUBTITLES - 1));
    C3Subtitle& s = cam.subtitles[0];
    str_SafeCopy(s.text, text ? text : "", C3_SUBTITLE_TEXT);
    // Two timer steps per frame asked for: 150 frames give 300 calls of c3_AgeSubtitles.
    s.timer = frames * 100 / 50;
    s.colour = 0xFFFFFFFFu;
    if (envswitch_IsOn("ORU_TRACE_QUESTS", nullptr)) fprintf(stderr, "subtitle %d \"%s\"\n", frames, s.text);
    // The tutorial keeps what was said, for the player who read too slowly.
    if (mission_IsTutorial()) c3_AddQuestText(s.text, C3_QUEST_PLAIN);
}

void c3_AgeSubtitles(void) {
    for (C3Subtitle& s : cam.subtitles)
        if (s.timer > 0) s.timer--;
}

const C3Subtitle* c3_GetSubtitle(int index) {
    // An expired line is still returned with its text, so the reader has to look at its timer.
    return index >= 0 && index < C3_SUBTITLES ? &cam.subtitles[index] : nullptr;
}

void c3_StartLetterbox(int state, int milliseconds) {
    cam.letterboxElapsed = 0;
    // Less than 10 ms gives a duration of 0, which c3_LetterboxBarHeight takes as fully closed at
    // once if the state is nonzero.
    cam.letterboxDuration = milliseconds / 10;
    cam.letterboxState = state & 0x7FFFFFFF;
}

// The bars open for as long as they had closed; bars still closing open
// from where they are.
void c3_StopLetterbox(void) {
    if (cam.letterboxState == 0) return;
    // Bars that have finished closing left their closing time in elapsed, which now becomes the
    // opening time.
    if (cam.letterboxDuration == 0) {
        cam.letterboxDuration = cam.letterboxElapsed;
        cam.letterboxElapsed = 0;
    } else {
        // Mirrors the progress so the height does not jump: stopped at 30 of 100 ticks, elapsed
        // becomes 70, and opening starts at (100 - 70) / 100, the same 30 %. An elapsed count past
        // the duration starts from fully closed.
        int remaining = cam.letterboxDuration - cam.letterboxElapsed;
        cam.letterboxElapsed = remaining < 0 ? 0 : remaining;
    }
    cam.letterboxState |= C3_LETTERBOX_OPENING;
}

void c3_AgeLetterbox(void) {
    // Stands still once the bars have settled, which preserves the closing time that
    // c3_StopLetterbox reads.
    if (cam.letterboxDuration) cam.letterboxElapsed++;
}

// More than a query: the call that finds a movement finished also settles the state. For a view
// 600 high the full bar is 60, and 25 of 100 closing ticks give 15.
float c3_LetterboxBarHeight(float viewHeight) {
    if (cam.letterboxState == 0) return 0.0f;
    float full = kBarShare * viewHeight;
    int opening = (cam.letterboxState & C3_LETTERBOX_OPENING) != 0;
    if (!opening) {
        if (cam.letterboxDuration == 0) return full;
        if (cam.letterboxElapsed < cam.letterboxDuration)
            return full * (float)cam.letterboxElapsed / (float)cam.letterboxDuration;
        // Closing is complete: the duration moves into elapsed, and the zero duration marks the
        // bars as closed and stops the count.
        cam.letterboxElapsed = cam.letterboxDuration;
        cam.letterboxDuration = 0;
        return full;
    }
    if (cam.letterboxDuration > 0 && cam.letterboxElapsed < cam.letterboxDuration)
        return full * (float)(cam.letterboxDuration - cam.letterboxElapsed) / (float)cam.letterboxDuration;
    cam.letterboxState = 0;
    cam.letterboxDuration = 0;
    return 0.0f;
}

void c3_GetLetterbox(int* duration, int* elapsed, int* state) {
    if (duration) *duration = cam.letterboxDuration;
    if (elapsed) *elapsed = cam.letterboxElapsed;
    if (state) *state = cam.letterboxState;
}

// ---------------------------------------------------------------------------
// The render camera

int c3_FillRenderCamera(Camera* camera) {
    const DCB* c = cam.activeCamera;
    if (!camera || !c) return 0;
    int32_t x = c->x, y = c->y, z = c->z;
    // The shake moves only what is drawn; the object keeps its place.
    if (c->extra && c->kind != OBJDEF_TYPE_DECORATION && c->extra->shakeDuration) {
        // The offsets are in the position's fixed-point units, so they are added before the
        // conversion to float.
        x += c->extra->shakeOffset[0];
        y += c->extra->shakeOffset[1];
        z += c->extra->shakeOffset[2];
    }
    camera_SetPosition(camera, (float)x / 65536.0f, (float)y / 65536.0f, (float)z / 65536.0f, 1.0f);
    // The view turns about z by the heading (as its pick ray does), about y
    // by the pitch and about x by the roll: the object's facing is its yaw.
    camera_SetRotationZ(camera, c->facing);
    camera_SetRotationY(camera, c->tiltX);
    camera_SetRotationX(camera, c->tiltY);
    // The render camera is given half the object's angle: the 90 degrees set at a cinematic's end
    // arrive as 45.
    if (IsCameraObject(c)) camera_SetFieldOfView(camera, c->extra->camera.fieldOfView * 0.5f);
    return 1;
}

uint32_t c3_GetScreenTint(void) {
    const DCB* c = cam.activeCamera;
    if (!IsCameraObject(c) || c->extra->camera.tintAlpha <= 0.0f) return 0;
    float a = c->extra->camera.tintAlpha > 1.0f ? 1.0f : c->extra->camera.tintAlpha;
    // The strength replaces the top byte of the stored colour: 0.5 gives 127, or 0x7F, above the
    // unchanged RGB. A strength of 0 or less returned 0 earlier, meaning no tint.
    return ((uint32_t)(a * 255.0f) << 24) | (c->extra->camera.tint & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------
// The trace

int c3_FormatCameraTrace(const DCB* camera, char* out, size_t size) {
    if (!IsCameraObject(camera) || !out || size == 0) return 0;
    const CameraState& s = camera->extra->camera;
    snprintf(out, size, "camera %.2f %.2f %.3f", (double)s.lookX, (double)s.lookY, (double)s.zoom);
    return 1;
}

void c3_TraceCameraTick(void) {
    const DCB* c = cam.playerCamera;
    if (!IsCameraObject(c)) return;
    const CameraState& s = c->extra->camera;
    if (s.lookX != cam.traceX || s.lookY != cam.traceY || s.zoom != cam.traceZoom) cam.traceChanged = 1;
    cam.traceX = s.lookX;
    cam.traceY = s.lookY;
    cam.traceZoom = s.zoom;
    // The increment comes first in the condition, so ticks are counted whether or not anything
    // moved. A change on tick 3 is written on tick 10, and ten still ticks write nothing.
    if (++cam.traceTicks % kTraceEvery != 0 || !cam.traceChanged) return;
    cam.traceChanged = 0;
    if (!envswitch_IsOn("ORU_TRACE_CAMERA", nullptr)) return;
    char line[96];
    c3_FormatCameraTrace(c, line, sizeof line);
    fprintf(stderr, "%s\n", line);
}
