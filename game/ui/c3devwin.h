// Developer windows that show the inner state of a running mission: object
// pool usage, the upgrade and build-tree tables, a font test list, a graph
// editor for camera tracks, the sound library's sample handles, the game
// camera, the interface state and views of the selected object. Nothing in
// the game opens them; with ORU_DEV_WINDOWS=1 the console's `devwindow
// <name>` command does (c3dev_OpenWindow).
#pragma once
#include <cstdint>

struct RWin;
struct DCB;

constexpr int C3DEV_PARTITIONS = 8;
constexpr int C3DEV_COUNT_EVERY = 30;  // draws between two counts of the pools
constexpr int C3DEV_EDIT_POINTS = 10;
constexpr float C3DEV_PICK_RANGE = 10.0f;  // graph units
constexpr int C3DEV_FONT_TEST_COMMAND = 1002;
constexpr int C3DEV_FONT_SLOT = 11;

int64_t c3_ObjectCountWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_UpgradeListWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_BuildingListWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_CameraTrackWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_SoundChannelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_CameraInfoWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_InterfaceStateWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_SelectedObjectWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_SelectedAIWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_ResourceSlotsWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_SelectedTeamWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_FontTestWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
uint32_t c3_AnimStateItemColour(int64_t state, int32_t selected);
// The front end's scene debug commands call this in place of the windows.
void c3_DevWindowStub(void);

// Object counts: the last count of a partition (0 outside).
int c3dev_GetObjectCount(int partition);
int c3dev_GetPartitionCapacity(int partition);
void c3dev_ResetObjectCounts(void);

// The building list: fills a list box with the build-tree slots of mega
// factions 1-3 (item data = the slot's index among all factions' slots).
int c3dev_FillBuildingList(RWin* list);

// The font test: the folder searched (a path; "fonts\fonttest" by default)
// and the list it fills. Only plain file names inside the folder are listed
// or deleted.
void c3dev_SetFontTestFolder(const char* folder);
void c3dev_SetFontTestList(RWin* list);
int c3_FillFontTestList(int selection);
void c3_FontTestCommand(int command);

// Camera track graph.
struct C3EditPoint {
    float x, y, weight, spare;
};
void c3_TrackPixelToGraph(const RWin* window, int x, int y, float* gx, float* gy);
C3EditPoint* c3_PickTrackPoint(float gx, float gy);
void c3_RebuildTrackSpline(void);
void c3dev_SetEditPoints(const C3EditPoint* points, int count);
C3EditPoint* c3dev_GetEditPoint(int index);
C3EditPoint* c3dev_GetPickedPoint(void);

// Sound channels: the name of a sample status.
const char* c3dev_SampleStatusName(uint32_t status);
// One row's texts as the window draws them (index, status, file name,
// handle, levels or "", loop mark); 0 when there is no such handle.
struct C3SoundRow {
    char status[48];
    char file[64];
    char handle[24];
    char levels[24];
    char loop[16];
    uint32_t colour;
};
int c3dev_GetSoundRows(C3SoundRow* rows, int capacity);

// Opens a developer window by name (objects, upgrades, buildings, fonts,
// track, sounds, camera, interface, selected, behaviour, slots, team); an
// unknown name prints "devwindow: unknown window <name>" in the console.
RWin* c3dev_OpenWindow(const char* name);
// Whether ORU_DEV_WINDOWS=1 is set (the console command exists only then).
int c3dev_WindowsEnabled(void);
