// What the missions' folder asks of the folders above it: the main loop's
// states, one turn of the loop while a mission loads, the front end's loading
// screen, and the interface's view of the mission (the local player, the
// camera, selections, message lines, alerts, pings, message boxes). Those
// folders fill the table when they start; an entry left unfilled does
// nothing and answers "no" or 0, so a program without an interface or a
// main loop (the simulation runner) starts and loads missions all the same.
// Nothing here is read back into the simulation.
//
// Who fills it: one function per program, from the "imports" step of the
// start-up list the program runs, setting the table once: the interface's
// list (uistart_PlayEntries: c3_PlayEntries, groupmgr_PlayEntries), the front
// end's (frontstart_PlayEntries adds frontend_PlayEntries), the game program
// (main_FillImports adds the loop's and the mission view's entries) and the
// simulation runner (simrun_StartGame: the voice lengths, or a networked
// run's loading turns and message boxes). The step's shutdown puts the table
// back as it was.
#pragma once
#include <cstdint>

#include "game/play/bmsformat.h"

struct DCB;
struct Light;
struct ScriptUiCall;
struct Scene;
struct TmTexture;
struct TroopRecord;

// Main states. Requests above MAIN_STATE_QUIT are refused as unknown.
enum : int32_t {
    MAIN_STATE_NULL = 0,
    MAIN_STATE_INIT = 1,
    MAIN_STATE_FRONTEND = 2,
    MAIN_STATE_LOADMISSION = 3,
    MAIN_STATE_MISSION = 4,
    MAIN_STATE_ENDMISSION = 5,
    MAIN_STATE_LOADGAME = 6,
    MAIN_STATE_QUIT = 7,
};

// The stages of a tick at which the interface takes its part.
enum : int {
    PLAY_TICK_BEGIN = 0,         // before the session's update
    PLAY_TICK_SESSION_DONE = 1,  // after it, before the frame steps
    PLAY_TICK_END = 2,           // after the frame steps, before the waiting request is applied
};

struct PlayImports {
    // The program's loop around the game's (game/play/gameloop.h).
    void (*pumpFrame)(void) = [] {};  // one turn of the loop while a long step runs
    void (*resetDevice)(void) = [] {};
    // The interface's parts of a tick, at each PLAY_TICK_* stage.
    void (*tickInterface)(int stage) = [](int) {};
    // Where the view's camera stands; 0 when there is no view to step (the
    // frame step then waits). Without a view the game runs with the camera
    // at the origin.
    int (*viewCamera)(float out[3]) = [](float*) { return 1; };
    void (*gameFrameDone)(void) = [] {};  // after each simulation frame the loop ran
    // What entering and leaving the main states means to the screens.
    void (*enterFrontEnd)(void) = [] {};
    void (*leaveFrontEnd)(void) = [] {};
    void (*beginMission)(void) = [] {};
    void (*quit)(void) = [] {};  // the program's shutdown, before the state becomes MAIN_STATE_QUIT
    void (*stateChanged)(int32_t state) = [](int32_t) {};
    // The front end.
    void (*showLoadingScreen)(int show) = [](int) {};
    void (*setLoadingStep)(int step) = [](int) {};
    void (*loadingHeartbeat)(int reset) = [](int) {};
    void (*showScreen)(int screen) = [](int) {};
    // The troop transfer screen's two lists after a won story mission: both
    // are emptied, then take the army (list A: the locked heroes and knights)
    // and the reserve (list B: the surviving troops), 0-64 records each.
    void (*setTroopLists)(const TroopRecord* army, int armyCount, const TroopRecord* reserve,
                          int reserveCount) = [](const TroopRecord*, int, const TroopRecord*, int) {};
    // The renderer: the map's lights and scenes (each scene made goes to the
    // mission through mission_AddScene), the scene stack, the live lights a
    // saved game records (bmssave_SetLightData and bmssave_SetSceneData),
    // unused lights, materials and textures, the map pictures' previews.
    void (*applyMapLights)(void) = [] {};
    void (*saveLiveLights)(Scene* const* scenes, int count) = [](Scene* const*, int) {};
    void (*pushScene)(Scene* scene) = [](Scene*) {};
    void (*popScene)(void) = [] {};
    void (*addRefScene)(Scene* scene) = [](Scene*) {};
    void (*releaseScene)(Scene* scene) = [](Scene*) {};
    void (*addLight)(Scene* scene, Light* light) = [](Scene*, Light*) {};
    void (*purgeLights)(void) = [] {};
    void (*purgeMaterials)(void) = [] {};
    void (*flushPrimitives)(void) = [] {};
    // The ground's drawing, built by the map reader from what it has read:
    // the chunks and textures once the texture map is in, the colour map
    // once the water cells are (a program without a renderer builds none).
    void (*buildTerrain)(void) = [] {};
    void (*buildTerrainColourMap)(void) = [] {};
    // The river strips of a map whose heights are in (the strip chunk's bytes,
    // checked by the reader).
    void (*readStrips)(const uint8_t* data, uint32_t size) = [](const uint8_t*, uint32_t) {};
    TmTexture* (*createPreview)(const uint32_t* pixels, const char* name,
                                int keyBlack) = [](const uint32_t*, const char*, int) { return (TmTexture*)nullptr; };
    void (*releasePreview)(TmTexture* texture) = [](TmTexture*) {};
    // Sound.
    void (*stopAllSounds)(void) = [] {};
    void (*stopAmbientLoop)(void) = [] {};
    void (*playEffect)(const char* name) = [](const char*) {};
    void (*playErrorSound)(void) = [] {};
    void (*playGameMessage)(int id) = [](int) {};
    // The interface.
    void (*setLocalPlayer)(int playerID, int team, int megaFaction) = [](int, int, int) {};
    void (*setPlayerCamera)(DCB* camera) = [](DCB*) {};
    int (*inCinematic)(void) = [] { return 0; };
    void (*endMission)(void) = [] {};
    void (*clearMessageLines)(void) = [] {};
    // The mission's initial fog display (the setup's fog mode) as it starts.
    void (*setFogDisplayMode)(int mode) = [](int) {};
    // A map's quest log (chunk QSTL), once the mission holds the map's
    // string table: the interface empties its log and adds each entry
    // (mission string id, state). No entries (the mission start,
    // before the map loads) leaves the log empty.
    void (*restoreQuestLog)(const MapQuestEntry* entries, int count) = [](const MapQuestEntry*, int) {};
    // The interface's live quest log, which a saved game writes: at most
    // capacity entries (mission string id, state) in the log's order; the
    // count, or -1 when there is no interface log (the save then carries the
    // loaded map's log on).
    int (*getQuestLog)(MapQuestEntry* entries, int capacity) = [](MapQuestEntry*, int) { return -1; };
    void (*setSelection)(DCB* const* objects, int count) = [](DCB* const*, int) {};
    void (*refreshHUD)(void) = [] {};
    void (*clearAnnouncements)(void) = [] {};
    // Tints the building placement ghost: green-grey where it can stand, red where not.
    void (*setGhostColour)(uint32_t argb) = [](uint32_t) {};
    // An alert of a kind at a place (cells); 1 when shown.
    int (*postAlert)(int kind, float x, float y) = [](int, float, float) { return 0; };
    void (*addPing)(int32_t x, int32_t y, uint32_t colour) = [](int32_t, int32_t, uint32_t) {};
    int (*hasToolkit)(void) = [] { return 0; };  // the window toolkit has its root
    // An OK box over whatever screen is up (title null: none).
    void (*messageBox)(const char* text, const char* title) = [](const char*, const char*) {};
    // The interface's groups and selection (records 0..BMS_GROUPS-1), which
    // saved games keep by object id. beginGroups empties every record at a
    // mission's start; getGroupIDs fills a record's focus and member ids (0
    // past the count) and returns the count; setGroupByIDs replaces a record
    // from stored ids and returns the members kept (-1 refused);
    // showSelection shows the restored selection. Without an interface there
    // are no groups: a save writes empty records and a load keeps none.
    void (*beginGroups)(int tutorial) = [](int) {};
    int (*getGroupIDs)(int index, uint32_t* focusID, uint32_t members[BMS_GROUP_MEMBERS]) =
        [](int, uint32_t* focusID, uint32_t members[BMS_GROUP_MEMBERS]) {
            if (focusID) *focusID = 0;
            for (int i = 0; members && i < BMS_GROUP_MEMBERS; i++) members[i] = 0;
            return 0;
        };
    int (*setGroupByIDs)(int index, uint32_t count, uint32_t focusID, const uint32_t members[BMS_GROUP_MEMBERS]) =
        [](int, uint32_t, uint32_t, const uint32_t*) { return 0; };
    void (*showSelection)(void) = [] {};
    // The mission scripts: what they show or play (cinematic mode, subtitles,
    // messages, the quest log, camera, HUD, cursor, sounds; game/play/scriptbin.h),
    // the local interface's answer to an interface condition (kind 7, form,
    // p1; asked only outside networked games), and the length in seconds of a
    // sound file from its own data (0.0 for a missing file), which scripts wait
    // for and so must be the same on every machine.
    void (*scriptUi)(const ScriptUiCall* call) = [](const ScriptUiCall*) {};
    int (*scriptInterfaceState)(int form, int p1) = [](int, int) { return 0; };
    double (*soundLength)(const char* path) = [](const char*) { return 0.0; };
    // A script cinematic started (1) or ended (0): the sound layer halves the
    // playing sounds and the music while it runs.
    void (*duckSounds)(int on) = [](int) {};
};

// The table in force; never null, every entry set.
const PlayImports* playimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
// Only the fill functions named at the top call it (and tests).
void playimports_Set(const PlayImports* imports);
