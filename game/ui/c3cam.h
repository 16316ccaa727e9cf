// The mission's cameras as the interface sees them: which camera object the
// player steers and which one the view looks through, following and
// centring, the free camera, the zoom (a parameter along camera track 0),
// the sixteen camera tracks read from "trackcamera%02i.dat", the render
// camera built from the camera object each drawn frame, and the cinematic
// dressing: letterbox bars, subtitles and the screen tint. Everything here
// is this machine's own view of the mission; the camera object moves by its
// own movement step, which only reads what is handed to it here.
#pragma once
#include <cstddef>
#include <cstdint>

struct BSpline;
struct Camera;
struct DCB;
struct Scene;

constexpr int C3_CAMERA_TRACKS = 16;
constexpr int C3_TRACK_POINTS = 5;  // four form the curve; the fifth is read as it is
constexpr int C3_TRACK_CURVE_POINTS = 4;
constexpr int C3_TRACK_DEGREE = 2;
// The curves stand at this many world units (cells) per track unit: the
// track files' distances and heights, taken as cells, put the opening view
// a few units above the ground, where it shows about three tiles of it; at
// four times that the view shows a dozen, the stretch a player commands.
// The points keep the file's numbers; the curve is built scaled.
constexpr float C3_TRACK_SCALE = 4.0f;
constexpr int C3_SUBTITLES = 5;
constexpr int C3_SUBTITLE_TEXT = 256;
constexpr float C3_MAX_ZOOM = 1.99f;
constexpr int C3_LETTERBOX_OPENING = (int)0x80000000u;  // state bit: the bars open

struct CameraTrack {
    BSpline* curve;                    // owned; null before the tracks are loaded
    float points[C3_TRACK_POINTS][4];  // x, y, z (always 0), weight
    int pointCount;
};

struct C3Subtitle {
    uint32_t colour;
    int32_t timer;  // ticks
    char text[C3_SUBTITLE_TEXT];
};

// Tracks. The buffer form takes the bytes of one track file; lines starting
// with "/" and empty lines are skipped, lines 1..5 set points 0..4 (x, y,
// weight). A sixth point line and a line whose first three tokens are not
// finite numbers are skipped with a level-3 report naming `source`.
void c3_DefaultCameraTrack(CameraTrack* track);
int c3_ReadCameraTrackBuffer(CameraTrack* track, const char* text, size_t length, const char* source);
int c3_LoadCameraTrack(int index);  // 1 from the file, 0 the built-in track
void c3_ReloadCameraTracks(void);   // all sixteen, curves rebuilt
void c3_FreeCameraTracks(void);
const CameraTrack* c3_GetCameraTrack(int index);  // null outside 0..15
// The parameter (0, 0.05 .. 0.9) whose curve point lies nearest control
// point `point` in x and y; 0 when none is nearer than 10,000.
float c3_TrackParameterNear(const CameraTrack* track, int point);

// The mission's scene: setting it takes a reference (dropping the last
// one's) and makes it the active scene when none is; the active scene is
// given with a reference for the caller. Null, or the mission end, releases both.
void c3_SetMissionScene(Scene* scene);
Scene* c3_GetActiveScene(void);
// The pointer turns the camera (cursor mode 1).
int c3_IsFreeLookActive(void);

// Cameras.
void c3_SetPlayerCamera(DCB* camera);  // also the active camera when none is
DCB* c3_GetPlayerCamera(void);
void c3_SetActiveCamera(DCB* camera);
DCB* c3_GetActiveCamera(void);
void c3_RestorePlayerCamera(void);
uint32_t c3_GetCameraYaw(void);  // the active camera's angles, 0 without one
uint32_t c3_GetCameraPitch(void);
uint32_t c3_GetCameraRoll(void);
void c3_GetActiveCameraPosition(float out[3]);  // cells
void c3_RotateActiveCamera(int32_t yawDelta, int32_t pitchDelta);
void c3_SetActiveCameraPose(const float position[3], uint32_t yaw, uint32_t pitch, uint32_t roll);
void c3_TrackDCB(DCB* object);  // null stops following
DCB* c3_GetTrackedDCB(void);
void c3_CenterCameraOn(DCB* object, float x, float y);
void c3_ToggleFreeCamera(void);
int c3_GetFreeCamera(void);
void c3_SetFreeCameraFlag(int flag);  // the flag alone, as start-up keeps it
// Mode-1 turning: the pointer's offset from the centre turns the active camera.
void c3_FreeLookTurn(int x, int y, int centreX, int centreY);
void c3_AdjustCameraZoom(DCB* camera, int delta);  // zoom += delta / 2400, 0..1.99
void c3_ResetCameraZoom(void);                     // the End key
float c3_InitialCameraZoom(void);                  // twice track 0's parameter near point 1
// Everything afresh, the tracks freed (start-up).
void c3_ResetCameraState(void);
// Drops every camera pointer (mission end).
void c3_ForgetCameras(void);
void c3_OnCameraObjectGone(const DCB* object);

// Cinematics.
int c3_InCinematic(void);
void c3_BeginCinematic(void);
void c3_EndCinematic(void);
void c3_AddSubtitle(const char* text, int frames);
void c3_AgeSubtitles(void);
const C3Subtitle* c3_GetSubtitle(int index);  // 0 newest
void c3_StartLetterbox(int state, int milliseconds);
void c3_StopLetterbox(void);
void c3_AgeLetterbox(void);  // one tick
// The bar height for a view of the given height, advancing the bars' state
// as a drawn frame does; 0 when no bars are shown.
float c3_LetterboxBarHeight(float viewHeight);
void c3_GetLetterbox(int* duration, int* elapsed, int* state);

// The render camera: the camera record takes the active camera object's
// position (with its shake offsets), angles and half its field of view.
// The mission view calls it once per drawn frame; 0 when there is no
// active camera object.
int c3_FillRenderCamera(Camera* camera);
// The tint over the view: ARGB with alpha = tint alpha x 255, 0 for none.
uint32_t c3_GetScreenTint(void);

// The camera trace (ORU_TRACE_CAMERA=1): every 10th tick on which the
// player camera's look-at or zoom changed, "camera <x> <y> <zoom>".
void c3_TraceCameraTick(void);
// The trace line for a camera, as written (for tests); 0 without a camera.
int c3_FormatCameraTrace(const DCB* camera, char* out, size_t size);
// What the camera movement reads of the tracks: track 0's curve, or while a
// cinematic runs the track a script chose for its orbiting camera (track 0
// when that one has no curve).
const BSpline* c3_GetZoomTrack(void);
void c3_SetOrbitTrack(int index);  // 0..15; any other index is track 0; the cinematic's end resets it
int c3_GetOrbitTrack(void);
