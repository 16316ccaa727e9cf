// The start-up table (see startup.h): the front end's list
// (game/frontend/frontstart.h, which holds the game's and the interface's)
// with the program's own steps between its steps. The steps with arguments,
// or more than one call, are small functions here; the program's own steps
// (its window, device, pictures and movies) are in main.cpp.
#include "game/program/startup.h"

#include <cstring>

#include "game/frontend/frontstart.h"
#include "game/frontend/options.h"
#include "game/net/dsock.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/program/config.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/ui/console.h"
#include "game/ui/fowtex.h"
#include "game/ui/rwin.h"
#include "game/ui/sysmsg.h"
#include "game/view/dcbdraw.h"
#include "shared/core/profile.h"
#include "shared/core/sysinfo.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/render/fog.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/gamemsg.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "shared/world/animcontrol.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/particle.h"
#include "shared/world/splat.h"
#include "shared/world/tmmodel.h"

namespace {

// ---------------------------------------------------------------- steps with arguments

int startup_Profiles(void) { return playerprofile_LoadAllProfiles(); }
// The console's chat goes to the peers through the peer-to-peer layer.
void startup_SendChat(int kind, int value, const char* text) { p2p_SendChat(text, kind, value); }
int startup_Console(void) {
    if (!console_Init()) return 0;
    console_SetChatSender(startup_SendChat);
    console_SetGammaStore(config_SetGamma);
    return 1;
}
// The clock measurement's wait overlaps the steps after it; the material
// list's choice, its first reader, finishes it.
int startup_CpuSpeed(void) {
    sysinfo_BeginCpuSpeed();
    return 1;
}
int startup_Profiler(void) {
    profile_Init();  // answers 0 while the profiler is off, which is no failure
    return 1;
}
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
// Model instances ask the device whether it draws with shaders.
bool startup_DeviceShaders(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion) {
    const DeviceLayerState* d = d3d_GetData();
    if (!d) return false;
    *vertexShaderVersion = d->vertexShaderVersion;
    *pixelShaderVersion = d->pixelShaderVersion;
    return true;
}
// Model data and instances get their materials and cameras from the
// renderer; the headless tools, which start no renderer, name none. Model
// data built with the device gets materials for its triangle groups.
int startup_Models(void) {
    tmmodel_SetShaderQuery(startup_DeviceShaders);
    modelmaterials_Install();
    const DeviceLayerState* d = d3d_GetData();
    if (!modelmgr_Init(d ? d->device : nullptr)) return 0;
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
int startup_ModelTables(void) { return modeldata_ReadTables(); }
// The objects' drawing: the splat materials under them first, then the
// draw functions handed to the simulation's tables; the options' detail
// level decides their shadows and decoration.
int startup_ObjectDrawing(void) {
    splat_Init();
    if (!dcbdraw_Init()) return 0;
    dcbdraw_SetDetailLevel(options_GetDetailLevel());
    options_AddDetailListener(dcbdraw_SetDetailLevel);
    return 1;
}
void startup_ObjectDrawingShutdown(void) {
    dcbdraw_Shutdown();
    splat_Shutdown();
}
int startup_Imports(void) {
    main_FillImports();
    return 1;
}
// The program's imports step fills every table the front end's list's would,
// and the program's own entries besides: it takes that step's place.
int startup_IsListImports(const StartupStep& step) { return strcmp(step.name, "imports") == 0; }
// ---------------------------------------------------------------- the table

enum : uint32_t {
    P = STARTUP_PROGRAM,
    C = STARTUP_CORE,
    G = STARTUP_GAME,
    N = STARTUP_NETWORK,
};
enum : int { OPTIONAL = 0, REQUIRED = 1 };

// The program's own steps, each after the step of the front end's list it
// follows (null: before the first), ahead of the interface's and the front
// end's steps that follow the same step there; those after the same step run
// in this order.
struct ProgramStep {
    const char* after;
    StartupStep step;
};
const ProgramStep programSteps[] = {
    {nullptr, {"cmdline", P, main_StartCommandLine, nullptr, OPTIONAL}},
    {nullptr, {"folder", P, main_StartDataFolder, nullptr, REQUIRED}},
    {nullptr, {"version", P, main_StartVersion, nullptr, OPTIONAL}},
    {nullptr, {"stickykeys", P, main_StartStickyKeys, nullptr, OPTIONAL}},
    {nullptr, {"registry", P, main_StartSettingsNames, nullptr, OPTIONAL}},
    {nullptr, {"window", P, main_StartWindow, nullptr, REQUIRED}},
    {nullptr, {"random", P, main_StartRandom, nullptr, OPTIONAL}},
    {nullptr, {"error", P, main_StartErrorReporter, nullptr, OPTIONAL}},
    // No shutdown: the window procedure's last messages, after the shutdown
    // list has run, still reach the loop through the tables.
    {nullptr, {"imports", C | G, startup_Imports, nullptr, OPTIONAL}},
    {"file", {"profiles", P, startup_Profiles, playerprofile_SaveAllProfiles, OPTIONAL}},
    {"file", {"cpuspeed", P, startup_CpuSpeed, nullptr, OPTIONAL}},
    {"file", {"options", P, options_Init, options_Shutdown, REQUIRED}},
    {"file", {"config", P, main_StartConfig, config_Shutdown, REQUIRED}},
    {"descriptions", {"profilenames", P, main_StartProfileNames, nullptr, OPTIONAL}},
    {"binfile", {"console", P, startup_Console, console_Shutdown, OPTIONAL}},
    {"buildtree", {"profiler", P, startup_Profiler, profile_Shutdown, OPTIONAL}},
    {"buildtree", {"sound", P, startup_Sound, nullptr, OPTIONAL}},  // the shutdown stops sound first, outside the list
    {"buildtree", {"d3d", P, main_StartDevice, d3d_Shutdown, REQUIRED}},
    {"buildtree", {"fullscreen", P, main_StartFullScreen, nullptr, OPTIONAL}},
    {"buildtree", {"texturemgr", P, startup_Textures, texturemgr_Shutdown, REQUIRED}},
    {"buildtree", {"materiallist", P, startup_Materials, materiallist_Shutdown, REQUIRED}},
    {"buildtree", {"animcontrol", P, animcontrol_Init, animcontrol_Shutdown, REQUIRED}},
    {"buildtree", {"modelmgr", P, startup_Models, modelmgr_Shutdown, REQUIRED}},
    {"buildtree", {"primitive", P, startup_Primitives, primitive_Shutdown, OPTIONAL}},
    {"buildtree", {"fonts", P, startup_Fonts, fontmgr_Shutdown, OPTIONAL}},
    {"buildtree", {"gamemsg", P, gamemsg_Init, gamemsg_Shutdown, OPTIONAL}},
    {"buildtree", {"visuals", P, main_StartVisuals, gblock_ShutdownGraphics, OPTIONAL}},
    {"buildtree", {"lightmgr", P, startup_Lights, lightmgr_Shutdown, OPTIONAL}},
    {"buildtree", {"scene", P, Scene_Init, Scene_Shutdown, OPTIONAL}},
    {"buildtree", {"fog", P, startup_Fog, fog_Shutdown, OPTIONAL}},
    {"buildtree", {"fowtex", P, fowtex_Init, fowtex_Shutdown, OPTIONAL}},
    {"buildtree", {"particle", P, startup_Particles, particle_FreeTables, OPTIONAL}},
    {"buildtree", {"rwin", P, main_StartToolkit, rwin_Shutdown, OPTIONAL}},
    {"buildtree", {"logomovie", P, main_StartLogoMovie, nullptr, REQUIRED}},
    {"buildtree", {"gblock", P, startup_Visuals, gblock_Shutdown, OPTIONAL}},
    {"buildtree", {"objectdraw", P, startup_ObjectDrawing, startup_ObjectDrawingShutdown, OPTIONAL}},
    {"aifunc", {"blacklogo", P, main_StartBlackLogo, nullptr, OPTIONAL}},
    {"regionmap",
     {"dsock", N, main_StartSockets, dsock_Shutdown, OPTIONAL}},  // without sockets there is no networked play
    {"server", {"p2p", N, p2p_Init, main_ShutdownP2P, OPTIONAL}},
    {"groupmgr", {"portrait", P, main_StartPortraitScene, main_ShutdownPortraitScene, OPTIONAL}},
    {"combat", {"modeldata", P, startup_ModelTables, modeldata_Shutdown, OPTIONAL}},
    {"frontend", {"intromovie", P, main_StartIntroMovie, nullptr, REQUIRED}},
    {"frontend", {"splash", P, main_StartSplash, nullptr, OPTIONAL}},
    {"frontend", {"lobbyicons", P, lobby_LoadIcons, lobby_FreeIcons, OPTIONAL}},
    {"frontend", {"sysmsg", P, main_StartAlerts, sysmsg_Shutdown, OPTIONAL}},
    {"frontend", {"tarn", N, tarn_Init, tarn_Shutdown, OPTIONAL}},
    {"removaldelay", {"frontendrequest", P, main_StartFrontEndRequest, nullptr, OPTIONAL}},
};
constexpr int kProgramStepCount = (int)(sizeof(programSteps) / sizeof(programSteps[0]));
constexpr int kMaxSteps = 128;

// The whole table: the front end's list with the program's steps between, made once.
struct StartupTable {
    StartupStep steps[kMaxSteps];
    int count;
};
StartupTable table;

int startup_SameName(const char* a, const char* b) { return a == b || (a && b && strcmp(a, b) == 0); }

void startup_AddProgramSteps(const char* after) {
    for (const ProgramStep& p : programSteps)
        if (startup_SameName(p.after, after) && table.count < kMaxSteps) table.steps[table.count++] = p.step;
}

const StartupTable& startup_Table(void) {
    if (table.count) return table;
    int frontCount = 0;
    const StartupStep* front = frontstart_GetSteps(&frontCount);
    static_assert(kProgramStepCount < kMaxSteps, "the program's steps fit the table");
    startup_AddProgramSteps(nullptr);
    for (int i = 0; i < frontCount && table.count < kMaxSteps; i++) {
        if (!startup_IsListImports(front[i])) table.steps[table.count++] = front[i];
        startup_AddProgramSteps(front[i].name);
    }
    return table;
}

}  // namespace

const StartupStep* startup_GetSteps(int* count) {
    const StartupTable& t = startup_Table();
    if (count) *count = t.count;
    return t.steps;
}

void startup_SetTrace(void (*trace)(const char* kind, const char* name)) { startlist_SetTrace(trace); }

int startup_Run(uint32_t groups, uint32_t strict) {
    const StartupTable& t = startup_Table();
    return startlist_Run(t.steps, t.count, groups, strict);
}
