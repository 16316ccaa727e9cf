// The start-up table (see startup.h). The steps with arguments, or more than
// one call, are small functions here; the program's own steps (its window,
// device, pictures and movies) are in main.cpp.
#include "game/program/startup.h"

#include "game/frontend/frontend.h"
#include "game/frontend/options.h"
#include "game/net/dsock.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/play/bmslist.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/server.h"
#include "game/program/config.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/sim/aifunc.h"
#include "game/sim/biastar.h"
#include "game/sim/combat.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbspreview.h"
#include "game/sim/formation.h"
#include "game/sim/fow.h"
#include "game/sim/regionmap.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "game/ui/c3.h"
#include "game/ui/console.h"
#include "game/ui/fowtex.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/sysmsg.h"
#include "shared/core/binfile.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/profile.h"
#include "shared/core/shutdown.h"
#include "shared/core/sysinfo.h"
#include "shared/core/text.h"
#include "shared/core/timers.h"
#include "shared/core/tolangd.h"
#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/campaign.h"
#include "shared/data/combattables.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/team.h"
#include "shared/data/upgrade.h"
#include "shared/render/d3d.h"
#include "shared/render/fog.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/gamemsg.h"
#include "shared/render/lightmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "shared/world/animcontrol.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/particle.h"

namespace {

void (*traceFn)(const char* kind, const char* name);

void startup_Trace(const char* kind, const char* name) {
    if (traceFn) traceFn(kind, name);
}

// ---------------------------------------------------------------- steps with arguments

int startup_Timers(void) { return timers_Init(1); }
int startup_ShutdownList(void) {
    shutdown_Init();
    return 1;
}
int startup_Heap(void) { return mem_Init(0x6400000, 0x400000, 16, "memlog.txt"); }
int startup_Files(void) { return file_Init(nullptr); }
int startup_Profiles(void) { return playerprofile_LoadAllProfiles(); }
// The console's chat goes to the peers through the peer-to-peer layer.
void startup_SendChat(int kind, int value, const char* text) { p2p_SendChat(text, kind, value); }
int startup_Console(void) {
    if (!console_Init()) return 0;
    console_SetChatSender(startup_SendChat);
    console_SetGammaStore(config_SetGamma);
    return 1;
}
int startup_CpuSpeed(void) {
    sysinfo_MeasureCpuSpeed();
    return 1;
}
int startup_Profiler(void) {
    profile_Init();  // answers 0 while the profiler is off, which is no failure
    return 1;
}
int startup_Archives(void) { return TolanGD_Init(); }
int startup_Text(void) {
    text_SetLanguageHooks(playerprofile_GetLanguage, playerprofile_SetLanguage);
    text_SetDebugMode(0);
    return 1;
}
// An empty or missing descriptions table leaves its lookups empty; start-up goes on.
int startup_Descriptions(void) {
    desc_Init(0);
    return 1;
}
int startup_ChunkedFiles(void) {
    binfile_Init();  // answers 0 when it started, the handle counter when it ran already
    return 1;
}

int startup_ObjDef(void) {
    if (!objdef_Init(&OBJDEF_GAME_SETTINGS)) return 0;
    int ok = objdef_ReadSoundSetFile("soundcommandbindings.tab") != 0;
    ok &= objdef_ReadFile("objdef.tab") != 0;
    return ok;
}
int startup_BuildTree(void) { return buildtree_Init() == BUILDTREE_SLOTS; }

// The data tables' shutdowns answer a value the list has no use for.
void startup_StopObjDef(void) { objdef_Shutdown(); }
void startup_StopUpgrade(void) { upgrade_Shutdown(); }
void startup_StopBuildTree(void) { buildtree_Shutdown(); }
void startup_StopExp(void) { exp_Shutdown(); }
void startup_StopSpells(void) { spells_Shutdown(); }
void startup_StopEquipment(void) { equipment_Shutdown(); }
void startup_StopCombatTables(void) { combattables_Shutdown(); }
void startup_StopAttrib(void) { attrib_Shutdown(); }

// The four sound switches come from the current profile.
int startup_Sound(void) {
    if (!miles_Init()) return 0;
    if (const PlayerProfile* profile = playerprofile_GetCurrent()) {
        sound_SetMusicEnabled(profile->musicOn);
        sound_SetAmbientEnabled(profile->ambientOn);
        sound_SetEffectsEnabled(profile->effectsOn);
        sound_SetSpeechEnabled(profile->speechOn);
    }
    return 1;
}

int startup_Textures(void) { return texturemgr_Init(nullptr); }
int startup_Materials(void) { return materiallist_Init(d3d_GetData()->device); }
int startup_Models(void) {
    if (!modelmgr_Init(nullptr)) return 0;
    modelmgr_SetClockRate(2.0f);
    return 1;
}
int startup_Primitives(void) { return primitive_Init(nullptr); }
int startup_Fonts(void) { return font_CreateBaseMaterial() && fontmgr_Init(0); }
int startup_Lights(void) { return lightmgr_Init(d3d_GetData()->device); }
int startup_Fog(void) { return fog_Init(d3d_GetData()->device); }
int startup_Particles(void) {
    particle_ReadTables();
    return 1;
}
int startup_Visuals(void) {
    if (!gblock_Init(nullptr)) return 0;
    gblock_SetFrameTime(20);
    return 1;
}
int startup_Player(void) {
    player_Init();  // answers 0 whatever happens
    return 1;
}
int startup_TeamColours(void) {
    team_Init();
    return team_ReadTeamColors("teamcolors.tab");
}
int startup_ModelTables(void) { return modeldata_ReadTables(); }
int startup_Rebase(void) {
    TolanGD_RebaseRawFiles();
    return 1;
}
// Every definition's ground and air rating at each rank, once the equipment
// and spell tables it reads are in; the shutdown forgets them, so a second
// start-up rates the definitions it reads anew.
int startup_ThreatRatings(void) {
    dcbs_ComputeThreatRatings();
    return 1;
}
// The registry, and the frame step the loop runs instead of the simulation
// while the game is paused; the other entries of the loop's table are kept.
void startup_SetCameraStep(void (*step)(void)) {
    MainGameOps ops = *main_GetGameOps();
    ops.updateCameraObjects = step;
    main_SetGameOps(&ops);
}
int startup_Objects(void) {
    if (!dcbs_Init()) return 0;
    startup_SetCameraStep(dcbs_UpdateCameraObjects);
    return 1;
}
void startup_StopObjects(void) {
    startup_SetCameraStep(nullptr);
    dcbs_Shutdown();
}
int startup_Imports(void) {
    main_FillImports();
    return 1;
}
// Dying objects stay this many frames; each mission start copies it into its setup.
int startup_RemovalDelay(void) {
    missionsetup_SetRemovalDelayDefault(MAIN_REMOVAL_DELAY);
    return 1;
}

// ---------------------------------------------------------------- the table

enum : uint32_t {
    P = STARTUP_PROGRAM,
    C = STARTUP_CORE,
    T = STARTUP_TABLES,
    G = STARTUP_GAME,
    N = STARTUP_NETWORK,
};
enum : int { OPTIONAL = 0, REQUIRED = 1 };

const StartupStep steps[] = {
    {"cmdline", P, main_StartCommandLine, nullptr, OPTIONAL},
    {"folder", P, main_StartDataFolder, nullptr, REQUIRED},
    {"version", P, main_StartVersion, nullptr, OPTIONAL},
    {"stickykeys", P, main_StartStickyKeys, nullptr, OPTIONAL},
    {"registry", P, main_StartSettingsNames, nullptr, OPTIONAL},
    {"window", P, main_StartWindow, nullptr, REQUIRED},
    {"random", P, main_StartRandom, nullptr, OPTIONAL},
    {"error", P, main_StartErrorReporter, nullptr, OPTIONAL},
    {"imports", C | G, startup_Imports, nullptr, OPTIONAL},
    {"timers", C, startup_Timers, nullptr, OPTIONAL},  // puts its own shutdown on the list
    {"shutdown", C, startup_ShutdownList, nullptr, OPTIONAL},
    {"mem", C, startup_Heap, mem_Shutdown, OPTIONAL},
    {"file", C, startup_Files, file_Shutdown, OPTIONAL},
    {"profiles", P, startup_Profiles, playerprofile_SaveAllProfiles, OPTIONAL},
    {"cpuspeed", P, startup_CpuSpeed, nullptr, OPTIONAL},
    {"options", P, options_Init, options_Shutdown, REQUIRED},
    {"config", P, main_StartConfig, config_Shutdown, REQUIRED},
    {"archives", C, startup_Archives, TolanGD_Shutdown, OPTIONAL},
    {"text", C, startup_Text, text_Shutdown, OPTIONAL},
    {"descriptions", C, startup_Descriptions, desc_Shutdown, OPTIONAL},
    {"profilenames", P, main_StartProfileNames, nullptr, OPTIONAL},
    {"binfile", C, startup_ChunkedFiles, binfile_Shutdown, OPTIONAL},
    {"console", P, startup_Console, console_Shutdown, OPTIONAL},
    {"objdef", T, startup_ObjDef, startup_StopObjDef, OPTIONAL},
    {"upgrade", T, upgrade_Init, startup_StopUpgrade, OPTIONAL},
    {"buildtree", T, startup_BuildTree, startup_StopBuildTree, OPTIONAL},
    {"profiler", P, startup_Profiler, profile_Shutdown, OPTIONAL},
    {"sound", P, startup_Sound, nullptr, OPTIONAL},  // the shutdown stops sound first, outside the list
    {"d3d", P, main_StartDevice, d3d_Shutdown, REQUIRED},
    {"fullscreen", P, main_StartFullScreen, nullptr, OPTIONAL},
    {"texturemgr", P, startup_Textures, texturemgr_Shutdown, REQUIRED},
    {"materiallist", P, startup_Materials, materiallist_Shutdown, REQUIRED},
    {"animcontrol", P, animcontrol_Init, animcontrol_Shutdown, REQUIRED},
    {"modelmgr", P, startup_Models, modelmgr_Shutdown, REQUIRED},
    {"primitive", P, startup_Primitives, primitive_Shutdown, OPTIONAL},
    {"fonts", P, startup_Fonts, fontmgr_Shutdown, OPTIONAL},
    {"gamemsg", P, gamemsg_Init, gamemsg_Shutdown, OPTIONAL},
    {"visuals", P, main_StartVisuals, gblock_ShutdownGraphics, OPTIONAL},
    {"lightmgr", P, startup_Lights, lightmgr_Shutdown, OPTIONAL},
    {"scene", P, Scene_Init, Scene_Shutdown, OPTIONAL},
    {"fog", P, startup_Fog, fog_Shutdown, OPTIONAL},
    {"fowtex", P, fowtex_Init, fowtex_Shutdown, OPTIONAL},
    {"particle", P, startup_Particles, particle_FreeTables, OPTIONAL},
    {"rwin", P, main_StartToolkit, rwin_Shutdown, OPTIONAL},
    {"logomovie", P, main_StartLogoMovie, nullptr, REQUIRED},
    {"gblock", P, startup_Visuals, gblock_Shutdown, OPTIONAL},
    {"aifunc", G, aifunc_Init, aifunc_Shutdown, OPTIONAL},
    {"blacklogo", P, main_StartBlackLogo, nullptr, OPTIONAL},
    {"dcbs", G, startup_Objects, startup_StopObjects, OPTIONAL},
    {"biastar", G, biastar_StartUp, biastar_Shutdown, OPTIONAL},
    {"regionmap", G, regionmap_StartUp, regionmap_Shutdown, OPTIONAL},
    {"dsock", N, main_StartSockets, dsock_Shutdown, OPTIONAL},  // without sockets there is no networked play
    {"teammgr", G, teammgr_Init, teammgr_Shutdown, OPTIONAL},
    {"teamcolours", G, startup_TeamColours, nullptr, OPTIONAL},
    {"campaign", G, campaign_Init, campaign_Shutdown, OPTIONAL},
    {"server", G, server_Init, server_Shutdown, OPTIONAL},
    {"p2p", N, p2p_Init, main_ShutdownP2P, OPTIONAL},
    {"c3", G, c3_Init, c3_Shutdown, OPTIONAL},
    {"groupmgr", G, groupmgr_Init, groupmgr_Shutdown, OPTIONAL},
    {"portrait", P, main_StartPortraitScene, main_ShutdownPortraitScene, OPTIONAL},
    {"player", G, startup_Player, player_Shutdown, OPTIONAL},
    {"bmsload", G, bmsload_Init, bmsload_Shutdown, OPTIONAL},
    {"mission", G, mission_Init, mission_Shutdown, REQUIRED},
    {"exp", T, exp_ReadFile, startup_StopExp, OPTIONAL},
    {"spells", T, spells_Init, startup_StopSpells, OPTIONAL},
    {"equipment", T, equipment_Init, startup_StopEquipment, OPTIONAL},
    {"combattables", T, combattables_ReadFile, startup_StopCombatTables, OPTIONAL},
    {"combat", G, combat_Init, nullptr, OPTIONAL},  // only the hit-point scale; nothing to free
    {"modeldata", P, startup_ModelTables, modeldata_FreeTables, OPTIONAL},
    {"fow", G, fow_Init, fow_Shutdown, OPTIONAL},
    {"formation", G, formation_Init, nullptr, OPTIONAL},
    {"rebase", C, startup_Rebase, nullptr, OPTIONAL},
    {"bmslist", G, bmslist_Init, bmslist_Shutdown, OPTIONAL},
    {"frontend", G, frontend_Init, frontend_Shutdown, OPTIONAL},
    {"intromovie", P, main_StartIntroMovie, nullptr, REQUIRED},
    {"splash", P, main_StartSplash, nullptr, OPTIONAL},
    {"lobbyicons", P, lobby_CreateIcons, lobby_FreeIcons, OPTIONAL},
    {"sysmsg", P, main_StartAlerts, sysmsg_Shutdown, OPTIONAL},
    {"tarn", N, tarn_Init, tarn_Shutdown, OPTIONAL},
    {"attrib", T, attrib_ReadFile, startup_StopAttrib, OPTIONAL},
    {"threatratings", G, startup_ThreatRatings, dcbs_ForgetThreatRatings, OPTIONAL},
    {"removaldelay", G, startup_RemovalDelay, nullptr, OPTIONAL},
    {"frontendrequest", P, main_StartFrontEndRequest, nullptr, OPTIONAL},
};
constexpr int kStepCount = (int)(sizeof(steps) / sizeof(steps[0]));

}  // namespace

const StartupStep* startup_GetSteps(int* count) {
    if (count) *count = kStepCount;
    return steps;
}

void startup_SetTrace(void (*trace)(const char* kind, const char* name)) { traceFn = trace; }

int startup_Run(uint32_t groups, uint32_t strict) {
    for (const StartupStep& step : steps) {
        if (!(step.group & groups)) continue;
        startup_Trace("step", step.name);
        if (!step.init()) {
            if (step.required || (step.group & strict)) return 0;
            continue;
        }
        if (step.shutdown) {
            shutdown_Register(step.shutdown);
            startup_Trace("register", step.name);
        }
    }
    return 1;
}
