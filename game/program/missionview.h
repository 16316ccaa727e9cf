// The mission view: the world of a running mission drawn once per frame,
// before the interface's windows. The render camera comes from the active
// camera object through the interface (c3_BeginViewFrame), or from the
// developer camera (ORU_DEV_CAMERA) that picture checks pose; then the
// ground (terrain_Render), the objects (mission_Render), the ground's
// after-pass (terrain_PostRender), the water (water_Render) and the
// particles (phandler_Render). The river strips are the editor's to draw.
//
// The developer switches that serve picture checks live here too:
//   ORU_DEV_HIDE=NAME[,NAME...]  skips passes: objects, terrain, clouds, fog, particles,
//                                water, strips (taken, though the game draws no strips)
//   ORU_DEV_CAMERA=X,Y,HEIGHT,PITCH
//   ORU_DEV_SCREENSHOT_FRAMES=F[,F...]
//   ORU_DEV_CINEMATIC=FRAME      from that frame on a cinematic of the interface's own:
//                                the bars close, a subtitle shows, the view is tinted
//   ORU_DEV_PLACE=DEF            once the view is up, the placement of a building of that
//                                definition starts, its ghost under the pointer
// Nothing here changes what the simulation reads, but for the developer
// cinematic: the simulation hears that a cinematic runs.
#pragma once
#include <cstdint>

struct Camera;
struct View;

enum : uint32_t {
    MISSIONVIEW_HIDE_OBJECTS = 0x01,
    MISSIONVIEW_HIDE_TERRAIN = 0x02,
    MISSIONVIEW_HIDE_CLOUDS = 0x04,
    MISSIONVIEW_HIDE_FOG = 0x08,
    MISSIONVIEW_HIDE_PARTICLES = 0x10,
    MISSIONVIEW_HIDE_WATER = 0x20,
    MISSIONVIEW_HIDE_STRIPS = 0x40,
    MISSIONVIEW_HIDE_INTERFACE = 0x80,  // the windows and messages drawn over the view
};
constexpr int MISSIONVIEW_MAX_SHOTS = 32;
constexpr float MISSIONVIEW_NEAR = 1.0f;  // world units
constexpr float MISSIONVIEW_FAR = 600.0f;

// The developer camera: where it stands (x, y in the simulation's units, as
// simrun lists objects), its height above the ground there (world units)
// and how far it looks down (degrees, 90 straight down). It faces the
// map's +y axis, so that +x runs to the right of the picture.
struct MissionDevCamera {
    float x, y, height, pitch;
};

// The hide names in a list (case ignored, spaces around names allowed);
// an unknown name is reported (level 2) and left out.
uint32_t missionview_ParseHide(const char* text);
// ORU_DEV_OVERLAYS: a number (0x.. for hex) of the overlay bits dcbdraw
// knows; anything else is reported and gives 0.
uint32_t missionview_ParseOverlays(const char* text);
// "X,Y,HEIGHT,PITCH": four finite numbers, pitch 0..90; 0 (reported) otherwise.
int missionview_ParseCamera(const char* text, MissionDevCamera* out);
// "F[,F...]": frames 0..2^31-1, at most MISSIONVIEW_MAX_SHOTS; the count
// read, -1 (reported) for a bad list.
int missionview_ParseFrames(const char* text, int32_t* frames, int most);
// Sets the render camera to the developer camera's pose over a ground of
// the given height.
void missionview_PoseCamera(Camera* camera, const MissionDevCamera& pose, float ground);
// The world-to-screen matrix of a view, row-major: for a world point p,
// (M p) / w gives the pixel column and row from the window's top left and
// the depth 0..1.
void missionview_WorldToScreen(const View* view, double out[16]);

// Draws the world of the running mission with the current device (nothing
// while the view is held back or no mission runs).
void missionview_Draw(int width, int height);
// After the windows, before the frame is shown: the screenshot the frame
// owes (ORU_DEV_SCREENSHOT_FRAMES) with its lines on standard error.
void missionview_AfterFrame(void);
// True when a screenshot is owed for a simulation frame that has run: the
// main loop draws before it runs further frames, so that a slow machine
// still pictures the frame asked for.
int missionview_IsShotDue(void);
// Whether ORU_DEV_HIDE names the interface: the mission's frames then show
// the world alone, for pictures that compare the ground between runs.
bool missionview_HidesInterface(void);
// The switches read again and the camera let go (tests, shutdown).
void missionview_Reset(void);
// The hide flags in force.
uint32_t missionview_GetHidden(void);
