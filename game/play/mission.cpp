// The mission (see mission.h).
//
// Mission start runs inside the main loop's change to the loading state. It
// keeps one fixed order, because every peer must hand out the same object ids
// and draw the same random numbers: stream 1 is seeded from the setup, the
// next object id goes back to 1, the map's objects are created in file order,
// the server rules set up teams and Kests, and only then does the next id move
// past the largest loaded id, so that objects made during the mission get the
// same ids everywhere. Between its steps it turns the main loop once, so the
// loading screen animates and the network stays serviced.
//
// Mission end frees what the start and the map made, in a fixed order, and
// returns to the front end.
#include "game/play/mission.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"

#include <limits.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/play/bmsload.h"
#include "game/play/missionend.h"
#include "game/play/player.h"
#include "game/play/replay.h"
#include "game/play/scriptbin.h"
#include "game/play/server.h"
#include "game/play/session.h"
#include "game/sim/aifunc.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/proximitylist.h"
#include "game/sim/statehash.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "platform/win32/winfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/profile.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/modelmgr.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"

namespace {
MissionData missionData;
int missionInitialised;
int scenePushed;  // the mission's first scene is on the scene stack

constexpr int kNoModel = 254;
constexpr int kMissionStepModels = 29;
constexpr int kMissionStepSetup = 42;
constexpr int kMissionStepIds = 47;
constexpr int kLastModels[] = {258, 1605, 1606, 1669};
constexpr int kCountdownOneMinute = 3050;
constexpr int kCountdownThirtySeconds = 1550;
constexpr int kCountdownTenSeconds = 550;

const MissionSetup& mission_Setup(void) { return *missionsetup_Get(); }

void mission_Pump(void) { playimports_Get()->pumpFrame(); }

void mission_Step(int step) {
    playimports_Get()->setLoadingStep(step);
    mission_Pump();
}

void mission_StopAmbientLoop(void) { playimports_Get()->stopAmbientLoop(); }
void mission_PlayTimerSound(const char* name) { playimports_Get()->playEffect(name); }

// ------------------------------------------------------------ file names

// A mission file name stays inside the map folder: a bare name, or plain
// folder names and the name joined by either separator (the tutorial and the
// credits live in sub-folders). No drive, no leading separator, no empty,
// "." or ".." part.
}  // namespace

int mission_IsSafeFileName(const char* name, size_t size) {
    size_t n = strnlen(name, size);
    if (n == size) return 0;  // not terminated within its field
    if (n == 0) return 1;     // no name: the default map
    if (strchr(name, ':')) return 0;
    for (const char* p = name;;) {
        size_t len = strcspn(p, "/\\");
        if (len == 0) return 0;  // leading, doubled or trailing separator
        if (p[0] == '.' && (len == 1 || (len == 2 && p[1] == '.'))) return 0;
        p += len;
        if (!*p) return 1;
        p++;
    }
}

// A name that keeps the rule may still lead out through a symbolic link
// inside the map folder: the file's real place must lie below the folder's.
// A file or folder that is not there passes; the load reports it.
int mission_IsInsideMapFolder(const char* folder, const char* name) {
    if (!name || !name[0]) return 1;
    const char* base = folder && folder[0] ? folder : ".";
    char joined[MISSION_HOST_PATH], hostFolder[MISSION_HOST_PATH], hostFile[MISSION_HOST_PATH];
    snprintf(joined, sizeof joined, "%s\\%s", base, name);
    if (!winfile_ResolvePath(base, hostFolder, sizeof hostFolder) ||
        !winfile_ResolvePath(joined, hostFile, sizeof hostFile))
        return 0;
    char realFolder[PATH_MAX], realFile[PATH_MAX];
    if (!realpath(hostFolder, realFolder) || !realpath(hostFile, realFile)) return 1;
    size_t n = strlen(realFolder);
    if (n == 1) return 1;  // the file system's root holds everything
    return strncmp(realFile, realFolder, n) == 0 && realFile[n] == '/';
}

// A folder is relative and has no ".." part.
int mission_IsSafeFolder(const char* folder, size_t size) {
    size_t n = strnlen(folder, size);
    if (n == size) return 0;
    if (n == 0) return 1;
    return path_IsSafeRelative(folder);
}

namespace {
// ------------------------------------------------------------ tables

int mission_AllocChunk(uint8_t** chunk, int32_t* chunkSize, int32_t size, const char* tag) {
    if (*chunk || size <= 0) return 0;
    *chunk = (uint8_t*)mem_Alloc(__FILE__, __LINE__, (uint32_t)size + 1, 0, tag);
    if (!*chunk) return 0;
    memset(*chunk, 0, (size_t)size + 1);  // the extra 0 ends a last text cut short
    *chunkSize = size;
    return 1;
}

/*
mission_BuildTable

n little-endian ids up to the first 0 word, then n texts each ended by a 0
byte. A chunk without its 0 word, or whose texts run past its end, gives no
table.
*/
void mission_BuildTable(const uint8_t* chunk, int32_t size, MissionTableEntry** entries, int32_t* count,
                        const char* tag) {
    if (*entries) {
        mem_Free(__FILE__, __LINE__, *entries);
        *entries = nullptr;
    }
    *count = 0;
    if (!chunk || size < 4) return;
    int32_t words = size / 4;
    int32_t n = -1;
    for (int32_t i = 0; i < words; i++) {
        const uint8_t* p = chunk + 4 * i;
        uint32_t id = byteorder_GetU32(p);
        if (id == 0) {
            n = i;
            break;
        }
    }
    if (n <= 0) return;
    MissionTableEntry* list =
        (MissionTableEntry*)mem_Alloc(__FILE__, __LINE__, (uint32_t)(sizeof(MissionTableEntry) * (size_t)n), 0, tag);
    if (!list) return;
    int32_t offset = 4 * (n + 1);
    for (int32_t i = 0; i < n; i++) {
        if (offset >= size) {
            mem_Free(__FILE__, __LINE__, list);
            return;
        }
        const uint8_t* p = chunk + 4 * i;
        list[i].id = byteorder_GetS32(p);
        list[i].text = (const char*)chunk + offset;
        const void* end = memchr(chunk + offset, 0, (size_t)(size - offset));
        if (!end) {
            mem_Free(__FILE__, __LINE__, list);
            return;
        }
        offset = (int32_t)((const uint8_t*)end - chunk) + 1;
    }
    *entries = list;
    *count = n;
}

const char* mission_FindEntry(const MissionTableEntry* entries, int32_t count, int32_t id) {
    for (int32_t i = 0; i < count; i++)
        if (entries[i].id == id) return entries[i].text;
    return nullptr;
}

// The reader keeps the chunks it read; the mission indexes its own copy
// unless the reader filled the mission's chunk itself.
void mission_TakeTable(const uint8_t* chunk, uint32_t size, int (*alloc)(int32_t), uint8_t** own, void (*build)(void)) {
    if (!chunk || size == 0 || size > 0x7FFFFFFF || *own) return;
    if (!alloc((int32_t)size)) return;
    memcpy(*own, chunk, size);
    build();
}

void mission_FreeTable(MissionTableEntry** entries, int32_t* count, uint8_t** chunk, int32_t* chunkSize) {
    if (*entries) mem_Free(__FILE__, __LINE__, *entries);
    if (*chunk) mem_Free(__FILE__, __LINE__, *chunk);
    *entries = nullptr;
    *chunk = nullptr;
    *count = 0;
    *chunkSize = 0;
}

// ------------------------------------------------------------ scenes

void mission_ReleaseScenes(void) {
    for (int32_t i = missionData.sceneCount - 1; i >= 0; i--) playimports_Get()->releaseScene(missionData.scenes[i]);
    missionData.sceneCount = 0;
}

// The map's lights go to the light manager and its scenes to the mission's
// list, in file order: the renderer's part, which a program without one
// leaves out. Nothing the simulation reads comes from there.
void mission_ApplyMapLights(void) { playimports_Get()->applyMapLights(); }

// ------------------------------------------------------------ model preload

void mission_PreloadModel(int modelID) {
    if (modelID == kNoModel) return;
    modelmgr_PreloadModelData(modelID);
    playimports_Get()->loadingHeartbeat(0);
}

void mission_PreloadVisualItem(int id) {
    const VisualItem* v = id ? equipment_GetVisualItemByID(id) : nullptr;
    if (!v) return;
    if (v->modelID != kNoModel) modelmgr_PreloadModelData(v->modelID);
    if (v->modelID2 != kNoModel) modelmgr_PreloadModelData(v->modelID2);
}

void mission_PreloadDefinition(const ObjDef* def, int depth);

void mission_PreloadNamed(int id, int depth) {
    if (id == OBJDEF_ID_NONE) return;
    const ObjDef* def = objdef_GetObjDefByID(id);
    if (def && def->modelID != kNoModel) mission_PreloadDefinition(def, depth);
}

void mission_PreloadDefinition(const ObjDef* def, int depth) {
    mission_PreloadModel(def->modelID);
    for (int megaID : {def->PrimarySlotMegaID, def->SecondarySlotMegaID}) {
        const MegaEquipment* mega = equipment_GetMegaEquipmentByID(megaID);
        if (!mega) continue;
        for (int rank : mega->rankID) {
            if (rank == 1) continue;
            if (const Equipment* row = equipment_GetEquipmentByID(rank)) mission_PreloadVisualItem(row->visualItemID);
        }
    }
    // A spell's pet is preloaded in turn; pets of pets stop after a few levels
    // so that a table naming itself cannot loop.
    for (int megaID : def->specialMegaID) {
        const MegaSpell* mega = spells_GetMegaSpellByID(megaID);
        if (!mega) continue;
        for (int rank : mega->rankID) {
            const Spell* spell = spells_GetSpellByID(rank);
            if (!spell) continue;
            mission_PreloadVisualItem(spell->casterVisual);
            mission_PreloadVisualItem(spell->targetVisual);
            if (depth < 4) mission_PreloadNamed(spell->petUnitID, depth + 1);
        }
    }
}

/*
mission_PreloadModels

Warms the model cache with what the mission's factions can field, so that the
first unit of a kind does not stall the game.
*/
void mission_PreloadModels(void) {
    playimports_Get()->loadingHeartbeat(1);
    playimports_Get()->setLoadingStep(0);
    mission_Pump();
    int count = objdef_GetCount();
    for (int i = 0; i < count; i++) {
        const ObjDef* def = objdef_GetObjDefByIndex(i);
        if (!def || def->mega_faction < 1 || def->mega_faction > 3 || def->modelID == kNoModel) continue;
        if (def->type == OBJDEF_TYPE_OBJECT && def->unit_type == UNITTYPE_KEST) {
            if (!strstr(def->name, "Hi Poly")) mission_PreloadDefinition(def, 0);
        } else if (def->type == OBJDEF_TYPE_OBJECT && def->unit_type == UNITTYPE_TROOP) {
            if (def->builderUnit == OBJDEF_ID_NONE) continue;
            mission_PreloadDefinition(def, 0);
            mission_PreloadNamed(def->knightUnitID, 0);
            mission_PreloadNamed(def->spawnonDeathID, 0);
            mission_PreloadNamed(def->mountID, 0);
        } else if (def->type == OBJDEF_TYPE_BUILDING) {
            if (def->cost == 0) continue;
            mission_PreloadDefinition(def, 0);
            mission_PreloadNamed(def->constructionEffect1, 0);
            mission_PreloadNamed(def->constructionEffect2, 0);
            mission_PreloadNamed(def->destructionEffect1, 0);
            mission_PreloadNamed(def->repairEffect1, 0);
        }
    }
    for (int model : kLastModels) mission_PreloadModel(model);
    playimports_Get()->loadingHeartbeat(1);
}

// ------------------------------------------------------------ start helpers

// What the start and the map made, freed; the loaded models and textures
// that nothing uses any more go too.
void mission_FreeMission(void) {
    playimports_Get()->stopAllSounds();
    scriptbin_EndMission();
    mission_ReleaseScenes();
    if (scenePushed) playimports_Get()->popScene();
    scenePushed = 0;
    playimports_Get()->purgeLights();
    pemitter_ResetAll();
    phandler_ResetAll();
    dcbs_RemoveAllDCBs();
    plistserver_Free();
    dcbs_SetInMission(0);
    mission_FreeStringTables();
    mission_FreeAnimTables();
    if (missionData.soundList) mem_Free(__FILE__, __LINE__, missionData.soundList);
    missionData.soundList = nullptr;
    bmsload_FreeKept();
    dcbmap_Free();
    costmapserver_Shutdown();
    terrain_Free();
    playimports_Get()->endMission();
    player_RemoveAllPlayers();
    player_FreeReplay();
    fow_FreeMap();
    modelmgr_PurgeUnused();
    playimports_Get()->purgeMaterials();
}

// A mission that did not load frees what it made and returns to the front
// end with a message box. The report is level 2: what failed is the map or
// the data, not this machine.
void mission_LoadFailed(void) {
    mission_FreeMission();
    pemitter_ShowAll();
    gameloop_SetPaused(0);
    playimports_Get()->showLoadingScreen(0);
    gameloop_RequestState(MAIN_STATE_FRONTEND);
    const MissionSetup& setup = mission_Setup();
    char name[sizeof setup.fileName + 1];
    str_SafeCopy(name, setup.fileName, sizeof name);
    char text[256];
    str_SafeSprintf(text, sizeof text, "Unable to load %s", name[0] ? name : "default.bms");
    playimports_Get()->messageBox(text, "Loading Error");
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "mission_StartMission()", "%s", text);
}

// The largest id in use below the first reserved id, at least 1.
uint32_t mission_NextIDAfterLoad(void) {
    const DCBSData* d = dcbs_GetData();
    int32_t largest = 1;
    for (int i = 0; i < DCBS_SLOTS; i++) {
        const DCB& r = d->slots[i];
        if (r.kind != 0 && r.id > largest && r.id < DCBS_LAST_ALLOCATED_ID) largest = r.id;
    }
    return (uint32_t)largest;
}

void mission_StartCountdown(void) {
    const MissionSetup& setup = mission_Setup();
    missionData.missionFrames = 0;
    missionData.countdown = 0;
    int vc = setup.victoryCondition;
    if (setup.missiontype == MISSION_TYPE_MULTIPLAYER && (vc == 2 || vc == 3 || vc == 5))
        missionData.countdown = (setup.countdownMinutes > 1 ? setup.countdownMinutes : 1) * MISSION_FRAMES_PER_MINUTE;
}

/*
mission_CreateCameraObject

The mission camera is object 65001 of definition 43 at the start position,
steered by the player.
*/
int mission_CreateCameraObject(const ObjDef* def, float x, float y) {
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.id = DCBS_ID_CAMERA;
    p.x = x;
    p.y = y;
    DCB* camera = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (!camera) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "mission_StartMission()", "Unable to create cameraDCB, marker list blown?");
        return 0;
    }
    camera->z = terrain_GetHeightFixed(camera->x, camera->y, 0);
    camera->flags |= DCBF_USER_CAMERA;  // the player steers it
    playimports_Get()->setPlayerCamera(camera);
    return 1;
}

// The victory of a timed multiplayer game: the best team by the condition's score.
void mission_TimedVictory(void) {
    const MissionSetup& setup = mission_Setup();
    if (setup.missiontype != MISSION_TYPE_MULTIPLAYER) return;
    int vc = setup.victoryCondition;
    int winner = 0;
    if (vc == 2 || vc == 3) {
        int32_t best = 0;
        for (int team = 1; team < TEAM_COUNT; team++) {
            const TeamRecord* t = teammgr_GetTeam(team);
            if (!(t->attributes & TEAM_ATTR_IN_USE) || t->eliminated) continue;
            // Condition 2 counts what a team destroyed, 3 what it gathered.
            int32_t score = vc == 2 ? t->enemyUnitsKilled + t->enemyBuildingsDestroyed : t->platHarvested;
            if (score > best) {
                best = score;
                winner = team;
            }
        }
    } else if (vc == 5) {
        int32_t best = -1;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) {
            if (r->id == 0 || (r->flags & DCBF_DYING) || !r->def || r->def->unit_type != UNITTYPE_KEST || !r->extra)
                return;
            const TeamRecord* t = teammgr_GetTeam(r->extra->team);
            if (!t || !(t->attributes & TEAM_ATTR_IN_USE) || t->eliminated || r->extra->team == 0) return;
            if (r->extra->experience > best) {
                best = r->extra->experience;
                winner = r->extra->team;
            }
        });
    } else {
        return;
    }
    missionend_ShowPopup(MISSIONEND_DECIDED, winner, 0);
}
}  // namespace

// ------------------------------------------------------------ life

const MissionData* mission_GetData(void) { return &missionData; }
MissionData* mission_GetDataForTest(void) { return &missionData; }
void mission_SetCountdown(int32_t frames) { missionData.countdown = frames; }
void mission_SetMissionFlags(uint32_t flags) { missionData.missionFlags = flags; }

int mission_RosterAddUnit(const DCB* unit) {
    if (!missionend_UnitQualifies(unit)) return 0;
    if (missionData.rosterCount < 0 || missionData.rosterCount >= MISSION_ROSTER) return 0;
    missionend_BuildKeptUnit(unit, &missionData.roster[missionData.rosterCount++]);
    return 1;
}

void mission_RestoreClock(int32_t missionFrames, uint32_t timeOfDay) {
    missionData.missionFrames = missionFrames;
    missionData.timeOfDay = (int32_t)(timeOfDay % (uint32_t)MISSION_DAY_SECONDS);
    missionData.daytime = missionData.timeOfDay >= MISSION_DAY_START && missionData.timeOfDay < MISSION_DAY_END;
}

void mission_SetResults(int32_t missionType, int32_t flags, int32_t campaign) {
    missionData.resultMissionType = missionType;
    missionData.resultFlags = flags;
    missionData.resultCampaign = campaign;
}

void mission_SetTeamResult(int team, const MissionTeamResult* result) {
    if (team < 1 || team > MISSION_TEAM_RESULTS || !result) return;
    memcpy(&missionData.teamResults[team - 1], result, sizeof *result);
}

void mission_SetKeptTroops(const KeptUnit* troops, int count) {
    if (!troops) return;
    memcpy(missionData.keptTroops, troops, sizeof missionData.keptTroops);
    missionData.keptTroopCount = count < 0 ? 0 : count > MISSION_KEPT_TROOPS ? MISSION_KEPT_TROOPS : count;
}

// The mission's synchronised clock, for the full-state hash.
void mission_VisitState(StateVisit* v) {
    statevisit_HashLine(v, "mission", 0);
    statevisit_HashField(v, "missionFrames", -1, missionData.missionFrames);
    statevisit_HashField(v, "countdown", -1, missionData.countdown);
    statevisit_HashField(v, "timeOfDay", -1, missionData.timeOfDay);
    statevisit_HashField(v, "daytime", -1, missionData.daytime);
    statevisit_HashField(v, "clockStep", -1, missionData.clockStep);
    statevisit_HashField(v, "result", -1, missionData.result);
    // Which script is looked at next and what the scripts remember decide
    // when they fire.
    scriptbin_VisitState(v);
}

int mission_Init(void) {
    if (missionInitialised) mission_Shutdown();
    MissionSetup empty;
    memset(&empty, 0, sizeof empty);
    missionsetup_Set(&empty);
    memset(&missionData, 0, sizeof missionData);
    missionData.clockStep = 2;
    missionData.scenes =
        (Scene**)mem_Alloc(__FILE__, __LINE__, sizeof(Scene*) * MISSION_SCENES, 0, "MissionData.scenes");
    if (!missionData.scenes) {
        REPORT(ERROR_LEVEL_ERROR, "mission_Init(): no memory for the scene list");
        return 0;
    }
    missionData.sceneCapacity = MISSION_SCENES;
    missionInitialised = 1;
    return 1;
}

void mission_Shutdown(void) {
    mission_FreeStringTables();
    mission_FreeAnimTables();
    mission_ReleaseScenes();
    if (missionData.scenes) mem_Free(__FILE__, __LINE__, missionData.scenes);
    missionData.scenes = nullptr;
    missionData.sceneCapacity = 0;
    if (missionData.soundList) mem_Free(__FILE__, __LINE__, missionData.soundList);
    missionData.soundList = nullptr;
    missionInitialised = 0;
}

// ------------------------------------------------------------ start

void mission_StartMission(void) {
    const MissionSetup& setup = *missionsetup_Get();

    playimports_Get()->showLoadingScreen(1);
    pemitter_HideAll();
    // The loading screen empties the emitter pool, and emitters are handed
    // out from the free list an update builds: without one, every effect
    // started while the map loads (weapons, markers, buildings' states)
    // would find none and never show.
    pemitter_Update(nullptr);
    rand_Seed(1, setup.seed);
    player_InitMission();
    gameframe_Set(0);
    dcbs_SetGameFrame(0);
    dcbs_ResetIDs();
    // Orders are numbered from 1 in every mission, as in a fresh process:
    // the numbers are in the full-state hash, and a machine that played a
    // mission before would otherwise number on from where it stopped.
    aifunc_SetNextCommandID(1);
    // The groups start empty; a saved game fills them from its objects.
    playimports_Get()->beginGroups(mission_IsTutorial());
    missionData.rosterCount = 0;
    mission_Step(0);

    // Every unit's neighbour lists live from here to the mission's end; a
    // set a harness left behind goes first.
    plistserver_Free();
    plistserver_Init();

    memset(missionData.roster, 0, sizeof missionData.roster);
    missionsetup_SetRemovalDelay(missionsetup_GetRemovalDelayDefault());
    dcbs_SetRemovalDelay(setup.removalDelay);
    missionData.timeOfDay = MISSION_NOON;
    missionData.daytime = 1;
    if (setup.missiontype < MISSION_TYPE_STORY || setup.missiontype > MISSION_TYPE_MULTIPLAYER) {
        // A setup from a peer or a file may carry anything: play it as a stand-alone map.
        REPORT(ERROR_LEVEL_WARNING, "StartMission(): MainData.missiontype not set or unknown");
        missionsetup_SetMissionType(MISSION_TYPE_STANDALONE);
    }
    mission_Step(0);

    missionend_Reset();
    if (setup.missiontype == MISSION_TYPE_MULTIPLAYER)
        exp_SetExpFactor(setup.expFactor);
    else
        exp_SetExpFactor(1.0f);
    mission_Step(0);

    // The quest log starts empty; a saved game's log comes with its map.
    playimports_Get()->restoreQuestLog(nullptr, 0);
    dcbs_SetInMission(0);
    dcbs_SetLoading(1);
    if (!mission_LoadMissionMap()) {
        dcbs_SetLoading(0);
        mission_LoadFailed();
        return;
    }
    // The static objects of the map stand in the map layers by now.
    costmapserver_RebuildRegions();
    playimports_Get()->setLoadingStep(kMissionStepModels);
    mission_Step(0);

    server_SetupTeams();
    server_AssignKests();
    server_ApplyFactionEquivalents();
    dcbs_SetLocalTeam(server_GetLocalTeam());
    mission_Step(0);

    playimports_Get()->setLoadingStep(kMissionStepSetup);
    mission_Step(0);
    mission_Step(0);
    modelmgr_AdvanceClock();
    mission_Step(0);

    teammgr_StartMissionCounts(missionData.mapHeader.flags & BMS_HEADER_SAVEDGAME);
    if (missionData.mapHeader.flags & BMS_HEADER_SAVEDGAME) replay_RefuseLoadedGame();
    dcbs_GetData()->nextID = mission_NextIDAfterLoad();
    mission_Step(kMissionStepIds);

    // Without the camera definition the mission cannot be shown: give the
    // load up before the mission state is requested.
    const ObjDef* cameraDef = objdef_GetObjDefByID(OBJDEF_ID_MISSION_CAMERA);
    if (!cameraDef) {
        REPORT(ERROR_LEVEL_WARNING, "mission_StartMission(): the mission camera (object definition 43) is missing");
        dcbs_SetLoading(0);
        mission_LoadFailed();  // frees what the map made and returns to the front end
        return;
    }
    gameloop_RequestState(MAIN_STATE_MISSION);

    int32_t cx, cy;
    mission_GetStartPosition(&cx, &cy);
    float cameraX = (float)cx + 0.5f, cameraY = (float)cy + 0.5f;
    pemitter_ShowAll();
    if (missionData.sceneCount > 0) {
        playimports_Get()->pushScene(missionData.scenes[0]);
        scenePushed = 1;
    }
    dcbs_SetLoading(0);
    dcbs_SetInMission(1);
    if (!mission_CreateCameraObject(cameraDef, cameraX, cameraY)) return;

    mission_StartCountdown();
    playimports_Get()->setFogDisplayMode(missionsetup_Get()->fogMode);
    playimports_Get()->clearMessageLines();
    bmsload_ApplyDeferred();
    scriptbin_StartMission();
    playimports_Get()->showLoadingScreen(0);
    playimports_Get()->resetDevice();
    playimports_Get()->setSelection(nullptr, 0);
    playimports_Get()->refreshHUD();
    playimports_Get()->clearAnnouncements();
}

int mission_LoadMissionMap(void) {
    const MissionSetup& setup = mission_Setup();
    mission_StopAmbientLoop();
    if (!mission_IsSafeFileName(setup.fileName, sizeof setup.fileName) ||
        !mission_IsSafeFolder(setup.folder, sizeof setup.folder)) {
        REPORT(ERROR_LEVEL_WARNING, "mission_LoadMissionMap(): the mission's file name or folder leaves its folder");
        return 0;
    }
    if (setup.fileName[0] == 0) {
        missionsetup_SetMissionFile("default.bms", bmsload_GetMapFolder());
    } else if (setup.folder[0]) {
        bmsload_SetMapFolder(setup.folder);
    }
    if (!mission_IsInsideMapFolder(bmsload_GetMapFolder(), setup.fileName)) {
        REPORT(ERROR_LEVEL_WARNING, "mission_LoadMissionMap(): the mission's file leaves its folder by a link");
        return 0;
    }
    // A fog map left from an earlier run would stand in for this map's.
    fow_FreeMap();
    scriptbin_ResetPads();
    if (!bmsload_LoadMap(setup.fileName, nullptr)) return 0;
    if (!scriptbin_TakeMapLists()) return 0;
    mission_ApplyMapLights();
    if (const MapHeader* header = bmsload_GetLoadedMapHeader()) missionData.mapHeader = *header;
    // A saved game's fog made the map already and keeps it; a map starts
    // never seen, at twice the terrain's power-of-two size.
    // (A size the fog cannot take is reported; the mission goes on without.)
    if (const TerrainSize* t = terrain_IsAllocated() ? terrain_GetSize() : nullptr)
        fow_CreateMap(2 * t->width2, 2 * t->height2);
    uint32_t size = 0;
    const uint8_t* chunk = bmsload_GetStringTable(&size);
    mission_TakeTable(chunk, size, mission_AllocStringTable, &missionData.stringChunk, mission_BuildStringTable);
    chunk = bmsload_GetAnimTable(&size);
    mission_TakeTable(chunk, size, mission_AllocAnimTable, &missionData.animChunk, mission_BuildAnimTable);
    if (strcasecmp(setup.fileName, "credits\\tmw_credits.bms") != 0) mission_PreloadModels();
    return 1;
}

void mission_GetStartPosition(int32_t* x, int32_t* y) {
    int team = server_GetLocalTeam();
    DCB* markers = dcbs_GetPartitionStart(OBJDEF_TYPE_MARKER);
    for (int i = 0; i < DCBS_MARKERS; i++) {
        const DCB& r = markers[i];
        if (r.kind == 0 || !r.def || r.def->id != OBJDEF_ID_PLAYER_START || !r.extra || r.extra->team != team) continue;
        *x = r.x >> 16;
        *y = r.y >> 16;
        return;
    }
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        const DCB& r = units[i];
        if (r.kind == 0 || !r.def || r.def->unit_type != UNITTYPE_KEST || !r.extra || r.extra->team != team) continue;
        *x = r.x >> 16;
        *y = r.y >> 16;
        return;
    }
    *x = 8;
    *y = 8;
}

// ------------------------------------------------------------ clock

void mission_Update(void) {
    missionData.timeOfDay += missionData.clockStep;
    while (missionData.timeOfDay >= MISSION_DAY_SECONDS) missionData.timeOfDay -= MISSION_DAY_SECONDS;
    missionData.daytime = missionData.timeOfDay >= MISSION_DAY_START && missionData.timeOfDay < MISSION_DAY_END;
    missionData.missionFrames++;

    if (missionData.countdown != 0 && !scriptbin_IsCinematicRunning() && !playimports_Get()->inCinematic()) {
        missionData.countdown--;
        switch (missionData.countdown) {
        case kCountdownOneMinute:
            mission_StopAmbientLoop();
            mission_PlayTimerSound("Timer_Stopping_Done.mp3");
            mission_PlayTimerSound("Timer_Stopping_1min.mp3");
            break;
        case kCountdownThirtySeconds: mission_PlayTimerSound("Timer_Stopping_30sec.mp3"); break;
        case kCountdownTenSeconds: mission_PlayTimerSound("Timer_Stopping_10sec.mp3"); break;
        case 0:
            mission_StopAmbientLoop();
            mission_PlayTimerSound("Timer_Stopping_Done.mp3");
            break;
        default: break;
        }
        return;
    }
    mission_TimedVictory();
}

// ------------------------------------------------------------ end

void mission_EndMission(void) {
    // The partners learn at once that this machine is gone, instead of
    // waiting out its time-out and conceding its team as dropped.
    session_Leave();
    mission_FreeMission();
    gameloop_RequestState(MAIN_STATE_FRONTEND);
    playimports_Get()->showScreen(mission_IsCredits() ? 1 : 7);
}

// ------------------------------------------------------------ tables

int mission_AllocStringTable(int32_t size) {
    return mission_AllocChunk(&missionData.stringChunk, &missionData.stringChunkSize, size, "stringtablebin");
}

int mission_AllocAnimTable(int32_t size) {
    return mission_AllocChunk(&missionData.animChunk, &missionData.animChunkSize, size, "animtablebin");
}

void mission_BuildStringTable(void) {
    mission_BuildTable(missionData.stringChunk, missionData.stringChunkSize, &missionData.strings,
                       &missionData.stringCount, "MissionData.slist");
}

void mission_BuildAnimTable(void) {
    mission_BuildTable(missionData.animChunk, missionData.animChunkSize, &missionData.anims, &missionData.animCount,
                       "MissionData.alist");
}

const char* mission_GetString(int32_t id) {
    return mission_FindEntry(missionData.strings, missionData.stringCount, id);
}
const char* mission_GetAnimName(int32_t id) { return mission_FindEntry(missionData.anims, missionData.animCount, id); }

void mission_FreeStringTables(void) {
    mission_FreeTable(&missionData.strings, &missionData.stringCount, &missionData.stringChunk,
                      &missionData.stringChunkSize);
}

void mission_FreeAnimTables(void) {
    mission_FreeTable(&missionData.anims, &missionData.animCount, &missionData.animChunk, &missionData.animChunkSize);
}

int mission_LoadStringTable(const char* path) {
    mission_FreeStringTables();
    int ok = bmsload_LoadStringTable(path);
    uint32_t size = 0;
    const uint8_t* chunk = bmsload_GetStringTable(&size);
    if (ok)
        mission_TakeTable(chunk, size, mission_AllocStringTable, &missionData.stringChunk, mission_BuildStringTable);
    return ok;
}

// ------------------------------------------------------------ small services

void mission_SetMissionType(int32_t type, int32_t result) {
    missionsetup_SetMissionType(type);
    missionData.result = result;
}

void mission_AddScene(Scene* scene) {
    if (!missionData.scenes) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to Add Scene to mission: No Valid Scene List");
        return;
    }
    if (!scene) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to Add Scene to mission: NULL scene specified");
        return;
    }
    if (missionData.sceneCount == missionData.sceneCapacity) {
        int32_t capacity = missionData.sceneCapacity * 2;
        Scene** grown =
            (Scene**)mem_Alloc(__FILE__, __LINE__, sizeof(Scene*) * (size_t)capacity, 0, "MissionData.scenes");
        if (!grown) {
            REPORT(ERROR_LEVEL_WARNING, "Unable to Add Scene to mission: no memory");
            return;
        }
        memcpy(grown, missionData.scenes, sizeof(Scene*) * (size_t)missionData.sceneCount);
        mem_Free(__FILE__, __LINE__, missionData.scenes);
        missionData.scenes = grown;
        missionData.sceneCapacity = capacity;
    }
    playimports_Get()->addRefScene(scene);
    missionData.scenes[missionData.sceneCount++] = scene;
}

void mission_AddLight(Light* light) {
    if (!missionData.scenes || missionData.sceneCount == 0) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to Add a Light to the mission: No Valid Scene List");
        return;
    }
    if (!light) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to Add a Light to the mission: NULL light");
        return;
    }
    playimports_Get()->addLight(missionData.scenes[missionData.sceneCount - 1], light);
}

namespace {
int mission_BaseNameIs(const char* wanted) {
    const MissionSetup& setup = mission_Setup();
    char name[sizeof setup.fileName + 1];
    str_SafeCopy(name, setup.fileName, sizeof name);
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    char* dot = strrchr((char*)base, '.');
    if (dot) *dot = 0;
    return strcasecmp(base, wanted) == 0;
}
}  // namespace

int mission_IsTutorial(void) { return mission_BaseNameIs("tutorial"); }
int mission_IsCredits(void) { return mission_BaseNameIs("TMW_Credits"); }

// The ground circle's size under an object (drawn by the view's missiondraw).
void mission_SelectionCircleSize(const DCB* object, int definition, float* w, float* h) {
    float f = object && object->kind == OBJDEF_TYPE_OBJECT ? (definition ? 0.55f : 0.45f) : (definition ? 0.8f : 0.7f);
    *w = object ? (float)object->footprintWidth * f : 0.0f;
    *h = object ? (float)object->footprintHeight * f : 0.0f;
}

void mission_SetRenderedObjectCount(int32_t count) { missionData.renderedObjectCount = count; }
