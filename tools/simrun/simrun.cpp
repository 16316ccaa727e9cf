// simrun's run (see simrun.h).
#include "tools/simrun/simrun.h"

#include <strings.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "game/net/dsock.h"
#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "game/net/p2pstaging.h"
#include "game/play/bmsformat.h"
#include "game/play/bmsload.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/play/gamestate.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/replay.h"
#include "game/play/savegame.h"
#include "game/play/scriptbin.h"
#include "game/play/scripttext.h"
#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "game/sim/simstart.h"
#include "game/sim/statehash.h"
#include "game/sim/teammgr.h"
#include "platform/win32/wintime.h"
#include "platform/win32/winuser.h"
#include "shared/core/imports.h"
#include "shared/core/rand.h"
#include "shared/core/soundlen.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/data/objdef.h"
#include "tools/simrun/simdraw.h"
#include "tools/simrun/simlie.h"
#include "tools/toolrun/toolrun.h"

namespace {

// A networked peer's run.
struct NetRun {
    const SimOptions* options;
    std::vector<TimedCommand>* commands;
    size_t next;
    int team;  // this machine's, from its start slot
    int last;  // the last frame run
    bool started;
    bool ended;  // the mission's rules decided it
    int popups;
    int failed;        // 0, or the exit code
    int wanted;        // the peers the host waits for
    MapHeader header;  // the host's map
    // The last frame seen to move on, and since when (NetAtLast).
    int32_t standFrame = -1;
    DWORD standSince;
    bool outOfStep;      // the game told this machine it was conceded as out of sync
    bool playingOn;      // and it plays on alone (--play-on)
    uint32_t clockRate;  // the main loop's clock against the wall clock (--fast-lockstep)
    void (*messageBox)(const char* text, const char* title);  // the box before ours
};

// What the run keeps beyond a call: a multiplayer start's map header and
// setup, which are large, and the networked peer's state.
struct SimRun {
    MapHeader header;
    MissionSetup setup;
    NetRun net;
};
SimRun simrun;

// Every unit and building, one a line on standard error (a stable form that
// scripts and tests read): position in the whole cells command files use.
// The frame lines written so far go out first, so that a reader taking both
// streams into one sees the listing after the frame lines it follows.
void ListObjects(void) {
    fflush(stdout);
    for (int kind : {(int)OBJDEF_TYPE_OBJECT, (int)OBJDEF_TYPE_BUILDING})
        dcbs_ForEach(kind, [](DCB* r) {
            const DCBExtra* e = r->extra;
            fprintf(stderr, "object %d def=%d team=%d x=%d y=%d hp=%d order=%s\n", r->id, r->def ? r->def->id : 0,
                    e ? e->team : 0, r->x >> 16, r->y >> 16, e ? e->hitPoints : 0,
                    aifunc_GetCommandName(e ? e->command.kind : 0));
        });
}

DCB* Place(int defID, float x, float y, int team);

// A frame's lines: the checksum, and what the options add (the test hook's
// change first, so that its frame's state line shows it).
void PrintFrame(const SimOptions& o, int frame) {
    if (frame == o.setHitPointsAt) {
        DCB* r = dcbs_GetDCBByID(o.setHitPointsID);
        if (r && dcbs_HasState(r))
            r->extra->hitPoints = o.setHitPoints;
        else
            fprintf(stderr, "simrun: --test-set-hit-points: %d is no object with hit points at frame %d\n",
                    o.setHitPointsID, frame);
    }
    if (frame == o.placeAt && !Place(o.placeDef, (float)o.placeX + 0.5f, (float)o.placeY + 0.5f, o.placeTeam))
        fprintf(stderr, "simrun: --test-place: no object of definition %d was placed at frame %d\n", o.placeDef, frame);
    printf("frame %d %08X\n", frame, gamestate_GetChecksum());
    if (o.stateHash) printf("state %d %016llX\n", frame, (unsigned long long)statehash_Compute());
    if (frame == o.dumpStateAt) statehash_Dump(stdout);
}

// ---------------------------------------------------------------------------
// Command files

// One line: "<frame> <team> <kind> [key=value ...] [queued]", read as the
// command queue reads its text form. An empty message means the line was fine.
std::string ParseCommandLine(const std::string& line, TimedCommand* out) {
    char why[160] = "";
    if (player_ParseCommandLine(line.c_str(), line.size(), &out->command, why, sizeof why) != 1) return why;
    out->frame = out->command.frame;
    return "";
}

// Ids that name no live object are fed all the same (the game refuses or
// ignores them as a peer's command would be), but said, with the line.
void WarnDeadIds(const std::string& path, const TimedCommand& t) {
    for (int i = 0; i < t.command.count && i < PLAYER_COMMAND_IDS; i++) {
        DCB* r = dcbs_GetDCBByID(t.command.ids[i]);
        if (!r || r->kind == 0 || (r->flags & DCBF_DYING))
            fprintf(stderr, "simrun: %s:%d: warning: id %d is not a live object at frame %d\n", path.c_str(), t.line,
                    t.command.ids[i], t.frame);
    }
}

// ---------------------------------------------------------------------------
// The scenario

constexpr int kTroops[2][4] = {{10, 11, 12, 18}, {21, 22, 23, 25}};
constexpr int kBuildings[2][2] = {{45, 46}, {48, 50}};
constexpr int kHeadquarters[2] = {OBJDEF_ID_STRONGHOLD, OBJDEF_ID_RALLYHALL};
constexpr int kEffect = OBJDEF_ID_KNIGHTING_GLOW;
constexpr int kProjectile = 1602;
constexpr int kProp = 1601;
constexpr int kDecoration = 1600;

int Draw(int n) { return rand_WholeNumber(1, n); }  // the synchronised stream

// A cell drawn from the stream: y first, then x. Two draws as arguments of
// one call would leave their order to the compiler (gcc on x86-64 and on
// aarch64 differ), so the scenario names it; y first keeps the runs of old.
struct Cell {
    float x, y;
};
Cell DrawCell(float x0, int xRange, float y0, int yRange) {
    float y = y0 + (float)Draw(yRange);
    float x = x0 + (float)Draw(xRange);
    return {x, y};
}

DCB* Place(int defID, float x, float y, int team) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def) return nullptr;
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.team = team;
    p.effect = def->type == OBJDEF_TYPE_EFFECT;
    p.facing = (uint32_t)Draw(256) << 24;
    return dcbs_CreateNewDCB(def, &p, 1.0f);
}

float BaseX(int team) { return team == 1 ? 20.0f : 108.0f; }

// A plain walk toward the order's cell, for units whose movement module is
// not there yet: one sixteenth of a cell per frame, then the order is done.
void ScenarioWalk(DCB* r) {
    DCBExtra* e = r->extra;
    if (e->command.kind != AIFUNC_MOVETO) return;
    int32_t tx = (e->command.x << 16) + 32768, ty = (e->command.y << 16) + 32768;
    int32_t dx = tx - r->x, dy = ty - r->y;
    const int32_t step = 4096;
    if (dx > -step && dx < step && dy > -step && dy < step) {
        r->x = tx;
        r->y = ty;
        aifunc_CommandDone(r);
        return;
    }
    r->x += dx > step ? step : dx < -step ? -step : dx;
    r->y += dy > step ? step : dy < -step ? -step : dy;
    dcb_FacePoint(r, tx, ty);
}

void BuildScenario(void) {
    for (int side = 0; side < 2; side++) {
        int team = side + 1;
        Place(kHeadquarters[side], BaseX(team), 64.0f, team);
        for (int b = 0; b < 2; b++) Place(kBuildings[side][b], BaseX(team), 48.0f + 32.0f * b, team);
        for (int i = 0; i < 40; i++)
            Place(kTroops[side][i % 4], BaseX(team) + (side ? -6.0f : 6.0f) + (float)(i % 8),
                  50.0f + (float)(i / 8) * 3.0f, team);
        TeamRecord* t = teammgr_GetTeam(team);
        t->controller = TEAM_CONTROLLER_COMPUTER;
        t->baseUnitCap = 60;
        t->unitCapMaximum = 100;
        t->plat = 1000;
    }
    for (int i = 0; i < 20; i++) {
        Cell at = DrawCell(30.0f, 70, 20.0f, 90);
        Place(kProp, at.x, at.y, 0);
    }
    for (int i = 0; i < 200; i++) {
        Cell at = DrawCell(0.0f, 128, 0.0f, 128);
        Place(kDecoration, at.x, at.y, 0);
    }
    for (int i = 0; i < 10; i++) {
        Cell at = DrawCell(40.0f, 50, 40.0f, 50);
        if (DCB* e = Place(kEffect, at.x, at.y, 0)) e->extra->lifetime = 100 + Draw(200);
    }
    teammgr_UpdateTeamCounts();
}

DCB* RandomUnit(int team) {
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    int start = Draw(DCBS_OBJECTS);
    for (int k = 0; k < DCBS_OBJECTS; k++) {
        DCB* r = &units[(start + k) % DCBS_OBJECTS];
        if (r->kind != 0 && r->id != 0 && !(r->flags & DCBF_DYING) && (team < 0 || r->extra->team == team)) return r;
    }
    return nullptr;
}

// The frame's "commands": what players, scripts and computer players would
// order, decided from the synchronised stream.
void ScenarioCommands(int frame) {
    int team = 1 + frame % 2;
    int enemy = 3 - team;
    if (frame % 5 == 0) {
        if (DCB* u = RandomUnit(team)) {
            UnitCommand c;
            memset(&c, 0, sizeof c);
            c.kind = AIFUNC_MOVETO;
            c.serial = aifunc_GetNextCommandID();
            c.x = (int32_t)BaseX(enemy) + Draw(21) - 10;
            c.y = 40 + Draw(50);
            aifunc_IssueCommand(u, &c, Draw(2));
        }
    }
    if (frame % 9 == 0) {
        DCB* a = RandomUnit(team);
        DCB* b = RandomUnit(enemy);
        if (a && b) {
            aifunc_SetInteractionTarget(a, b);
            aifunc_SetLastAttacker(b, a);
            if (dcb_InRange(a, b, 40) || Draw(4) == 0) {
                b->extra->hitPoints -= 10 + Draw(60);
                if (b->extra->hitPoints <= 0) {
                    teammgr_CountKill(b, team, enemy);
                    dcbs_KillDCB(b, 0);
                }
            }
        }
    }
    if (frame % 15 == 0) {
        DCB* a = RandomUnit(team);
        DCB* b = RandomUnit(enemy);
        if (a && b) {
            if (DCB* p = dcbs_CreateProjectile(kProjectile, a, b, b->x >> 16, b->y >> 16)) p->extra->lifetime = 30;
        }
    }
    if (frame % 7 == 0) {
        Cell at = DrawCell(30.0f, 70, 30.0f, 70);
        if (DCB* e = Place(kEffect, at.x, at.y, team)) e->extra->lifetime = 40;
    }
    if (frame % 60 == 0) {
        // Production: the headquarters queues a unit.
        DCB* buildings = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
        for (int i = 0; i < DCBS_BUILDINGS; i++) {
            DCB* b = &buildings[i];
            if (b->kind == 0 || b->extra->team != team || (b->flags & DCBF_DYING) || !b->def ||
                b->def->id != kHeadquarters[team - 1])
                continue;
            DCBExtra* e = b->extra;
            if (e->buildQueueCount < DCBS_BUILD_QUEUE) {
                e->buildQueueDefs[e->buildQueueCount] = objdef_GetObjDefByID(kTroops[team - 1][Draw(4)]);
                e->buildQueueTags[e->buildQueueCount] = 0;
                e->buildQueueCount++;
            }
            e->rallyX = (int32_t)BaseX(team) + 4;
            e->rallyY = 64 + Draw(9) - 4;
            break;
        }
    }
    if (frame % 45 == 0) {
        DCB* a = RandomUnit(team);
        DCB* b = RandomUnit(team);
        if (a && b && a != b && b->extra->ownerID == 0 && b->extra->petCount == 0) dcbs_AddPet(a, b);
    }
    if (frame % 300 == 0) {
        if (DCB* a = RandomUnit(-1)) dcbs_AttachPersistentEffect(a);
    }
}

// ---------------------------------------------------------------------------
// Missions from map files and saved games

// Saves in the file's own folder: the game saves by names below its folder.
bool SaveGame(const std::string& path) {
    std::string folder, name;
    toolrun_SplitPath(path, &folder, &name);
    char back[PATH_MAX];
    if (!getcwd(back, sizeof back) || chdir(folder.c_str()) != 0) {
        fprintf(stderr, "simrun: cannot enter %s to save\n", folder.c_str());
        return false;
    }
    int ok = savegame_SaveGame(name.c_str());
    if (chdir(back) != 0) return false;
    if (!ok) fprintf(stderr, "simrun: the game was not saved to %s\n", path.c_str());
    return ok != 0;
}

constexpr int kStartingPlat = 1500;  // what the demo map's teams start with

// A multiplayer mission as a lobby of human players would start it: the
// server rules eliminate at once any team a player may take but nobody
// does, so every such team of the map gets a start slot, in the map's own
// faction and team group, with the plat a lobby would give. The first slot
// is this machine's.
// The difficulty --computer gives a team, -1 when the team is not handed over.
int ComputerDifficulty(const SimOptions& o, int team) {
    for (const SimComputerTeam& c : o.computer)
        if (c.team == team) return c.difficulty;
    return -1;
}

// A story or stand-alone mission whose setup asks for a Kest (--kest), as
// the Kest select and campaign screens put it: the mission's hero placeholder
// becomes that Kest.
bool StartWithKest(const std::string& path, const SimOptions& o) {
    std::string folder, name;
    toolrun_SplitPath(path, &folder, &name);
    MissionSetup setup;
    memset(&setup, 0, sizeof setup);
    if (name.size() >= sizeof setup.fileName) {
        fprintf(stderr, "simrun: the file name %s is too long for a mission\n", name.c_str());
        return false;
    }
    memcpy(setup.fileName, name.c_str(), name.size() + 1);
    bmsload_SetMapFolder(folder.c_str());
    setup.missiontype = o.type;
    setup.seed = o.seed;
    setup.gameSpeed = o.speed;
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    setup.requestedHero = o.kest;
    return toolrun_StartSetup(setup, path.c_str());
}

bool StartMultiplayer(const std::string& path, const SimOptions& o) {
    uint32_t seed = o.seed;
    int32_t speed = o.speed;
    MapHeader& header = simrun.header;
    if (!bmsload_ReadHeader(path.c_str(), &header, nullptr, BMSLOAD_FILTER_MAPS)) {
        fprintf(stderr, "simrun: %s is no map a mission can start from\n", path.c_str());
        return false;
    }
    std::string folder, name;
    toolrun_SplitPath(path, &folder, &name);
    MissionSetup& setup = simrun.setup;
    memset(&setup, 0, sizeof setup);
    if (name.size() >= sizeof setup.fileName) {
        fprintf(stderr, "simrun: the file name %s is too long for a mission\n", name.c_str());
        return false;
    }
    memcpy(setup.fileName, name.c_str(), name.size() + 1);
    bmsload_SetMapFolder(folder.c_str());
    setup.missiontype = MISSION_TYPE_MULTIPLAYER;
    setup.seed = seed;
    setup.gameSpeed = speed;
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    setup.localPeerId = 1;
    setup.startingResources = kStartingPlat / 100;
    if (o.buildingDefeat) setup.flags |= 1;  // the server rules' alternative defeat
    for (int team = 1; team < TEAM_COUNT && team < BMS_TEAMS && setup.startSlotCount < 12; team++) {
        const MapHeaderTeam& h = header.teams[team];
        if (!(h.attributes & TEAM_ATTR_PLAYABLE)) continue;
        StartSlot& slot = setup.startSlots[setup.startSlotCount++];
        snprintf(slot.name, sizeof slot.name, "Player %d", team);
        slot.peerId = setup.startSlotCount;
        slot.kind = START_SLOT_HUMAN;
        slot.team = team;
        slot.faction = h.megaFaction;
        slot.colour = team;
        slot.allianceGroup = h.teamGroup;
        // A staging room's computer slot: no peer, a generated name.
        int difficulty = ComputerDifficulty(o, team);
        if (difficulty >= 0) {
            slot.kind = START_SLOT_COMPUTER;
            slot.difficulty = difficulty;
            slot.peerId = 0;
            snprintf(slot.name, sizeof slot.name, "Computer %d", team);
        }
    }
    return toolrun_StartSetup(setup, path.c_str());
}

// --computer names teams of the map or saved game: a multiplayer game's
// start slots (the teams a player may take), or any team a mission plays.
bool CheckComputerTeams(const SimOptions& o, bool multiplayer) {
    MapHeader header;
    const std::string& file = o.map.empty() ? o.load : o.map;
    int filter = o.map.empty() ? BMSLOAD_FILTER_SAVEDGAMES : BMSLOAD_FILTER_MAPS;
    if (file.empty() || !bmsload_ReadHeader(file.c_str(), &header, nullptr, filter)) {
        fprintf(stderr, "simrun: bad or incomplete option --computer\n");
        return false;
    }
    uint32_t wanted = multiplayer ? TEAM_ATTR_PLAYABLE : TEAM_ATTR_PLAYABLE | TEAM_ATTR_COMPUTER;
    for (const SimComputerTeam& c : o.computer)
        if (c.team >= BMS_TEAMS || !(header.teams[c.team].attributes & wanted)) {
            fprintf(stderr, "simrun: bad or incomplete option --computer\n");
            return false;
        }
    return true;
}

// Outside a multiplayer game the mission's own set-up chose the players:
// the teams --computer names change hands to the computer player.
// A team a loaded game gave back to the computer player keeps its words
// (and the game its random stream): only the difficulty changes.
void HandOverComputerTeams(const SimOptions& o) {
    for (const SimComputerTeam& c : o.computer) {
        int slot = player_FindSlotOfTeam(c.team);
        const PlayerSlot* s = player_GetSlot(slot);
        bool computer = !o.load.empty() && s && s->kind == 1 && playerai_GetData()->teams[c.team].faction != 0;
        PlayerAITeam kept = playerai_GetData()->teams[c.team];
        uint32_t stream = rand_GetState(1);
        char name[32];
        snprintf(name, sizeof name, "Computer %d", c.team);
        if (computer) snprintf(name, sizeof name, "%s", s->name);
        if (slot >= 0) RemovePlayer(slot);
        if (TeamRecord* t = teammgr_GetTeam(c.team)) t->controller = TEAM_CONTROLLER_COMPUTER;
        AddPlayer(name, c.team, 1, c.difficulty);
        if (computer) {
            playerai_GetData()->teams[c.team] = kept;
            rand_Seed(1, stream);
        }
    }
}

void ReportComputerTeams(void) {
    const PlayerAIData* ai = playerai_GetData();
    for (int i = 0; i < PLAYER_SLOTS; i++) {
        const PlayerSlot* s = player_GetSlot(i);
        if (!s || s->kind != 1 || s->team < 0 || s->team >= PLAYERAI_TEAMS) continue;
        const PlayerAITeam& t = ai->teams[s->team];
        if (!t.faction) continue;
        fprintf(stderr, "computer %d faction=%d difficulty=%d personality=\"%s\"\n", s->team, t.faction, s->difficulty,
                playerai_GetPersonalityText(t.personality));
    }
}

void TraceOrder(const PlayerCommand* c) {
    std::string line =
        "order " + std::to_string(c->frame) + " " + std::to_string(c->team) + " " + player_GetCommandName(c->kind);
    int count = c->count < 0 ? 0 : c->count > PLAYER_COMMAND_IDS ? PLAYER_COMMAND_IDS : c->count;
    if (count == 0 && c->ids[0] != 0) count = 1;
    for (int i = 0; i < count; i++) line += (i == 0 ? " ids=" : ",") + std::to_string(c->ids[i]);
    const struct {
        const char* name;
        int32_t value;
    } fields[] = {{"target", c->target}, {"x", c->x},       {"y", c->y},
                  {"v1", c->value},      {"v2", c->value2}, {"v3", c->value3}};
    for (const auto& f : fields)
        if (f.value != 0) line += std::string(" ") + f.name + "=" + std::to_string(f.value);
    if (c->queued) line += " queued";
    printf("%s\n", line.c_str());
}

void TraceScript(const char* line) { printf("%s\n", line); }

// A command fed from the command file, as the game's command trace writes it.
void PrintCommand(const PlayerCommand& c) {
    char line[256];
    player_FormatCommandLine(&c, line, sizeof line);
    fprintf(stderr, "command %s\n", line);
}

// The map's scripts, cinematics and dialogues in the editor's words.
void ListScripts(void) {
    const ScriptData* d = scriptbin_GetData();
    for (int i = 0; i < d->scriptCount; i++) {
        const ScriptRecord& s = d->scripts[i];
        printf("script %d delay=%d flags=0x%x \"%s\"\n", i, s.delay, s.flags, s.name);
        for (int k = 0; k < s.conditionCount; k++)
            printf("  if %s\n", filter_CreateFilterString(&s.conditions[k], k == s.conditionCount - 1));
        for (int k = 0; k < s.actionCount; k++) printf("  do %s\n", script_CreateActionString(&s.actions[k]));
    }
    for (int i = 0; i < d->cinematicCount; i++) {
        const CinematicRecord& c = d->cinematics[i];
        printf("cinematic %d flags=0x%x \"%s\"\n", c.id, c.flags, c.name);
        for (int k = 0; k < c.actionCount; k++) printf("  do %s\n", script_CreateActionString(&c.actions[k]));
    }
    for (int i = 0; i < d->dialogCount; i++) {
        const DialogRecord& g = d->dialogs[i];
        printf("dialogue %d\n", g.id);
        for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++)
            if (g.texts[j] || g.sounds[j] || g.anims[j])
                printf("  variant %d text=%d sound=%d anim=%d\n", j, g.texts[j], g.sounds[j], g.anims[j]);
    }
    fflush(stdout);
}

// A replay starts from its own setup: the mission type, seed, speed and
// Kest, and a multiplayer game's start slots and options, whoever recorded
// it. Its map is in the data folder's maps.
bool StartRecordedSetup(const MissionSetup& recorded) {
    if (!recorded.folder[0]) bmsload_SetMapFolder("maps");
    return toolrun_StartSetup(recorded, recorded.fileName);
}

// A story or stand-alone mission has no start slots of its own, so a
// replay keeps there the teams --computer handed to the computer player
// (a computer slot each, with its difficulty) and in a flag bit the choice
// of --computer none: a playback makes the same choices without being told.
constexpr uint32_t kSetupComputerNone = 0x10;

void RecordComputerChoices(const SimOptions& o, MissionSetup* s) {
    if (s->missiontype == MISSION_TYPE_MULTIPLAYER) return;
    memset(s->startSlots, 0, sizeof s->startSlots);
    s->startSlotCount = 0;
    for (const SimComputerTeam& c : o.computer) {
        if (s->startSlotCount >= NET_START_SLOTS) break;
        StartSlot& slot = s->startSlots[s->startSlotCount++];
        snprintf(slot.name, sizeof slot.name, "Computer %d", c.team);
        slot.kind = START_SLOT_COMPUTER;
        slot.team = c.team;
        slot.difficulty = c.difficulty;
    }
    if (o.computerNone)
        s->flags |= kSetupComputerNone;
    else
        s->flags &= ~kSetupComputerNone;
}

// The other way round, for a playback: the choices come out of the setup,
// which then starts the mission without them. Slots that name no team or
// no difficulty the option takes are refused.
bool TakeComputerChoices(MissionSetup* s, SimOptions* o) {
    if (s->missiontype == MISSION_TYPE_MULTIPLAYER) return true;
    o->computer.clear();
    o->computerNone = (s->flags & kSetupComputerNone) != 0;
    int count = s->startSlotCount;
    if (count < 0 || count > NET_START_SLOTS) return false;
    for (int i = 0; i < count; i++) {
        const StartSlot& slot = s->startSlots[i];
        if (slot.kind != START_SLOT_COMPUTER || slot.team < 1 || slot.team >= TEAM_COUNT || slot.difficulty < 0 ||
            slot.difficulty > 2)
            return false;
        for (const SimComputerTeam& c : o->computer)
            if (c.team == slot.team) return false;
        o->computer.push_back({(int)slot.team, (int)slot.difficulty});
    }
    if (o->computerNone && count > 0) return false;
    memset(s->startSlots, 0, sizeof s->startSlots);
    s->startSlotCount = 0;
    s->flags &= ~kSetupComputerNone;
    return true;
}

// The line of a decided mission: the winner and the teams its results
// count as its allies, in team order.
void PrintEnd(int frame) {
    const MissionEndData* end = missionend_GetData();
    if (end->winner <= 0 || end->winner >= TEAM_COUNT) {
        printf("end %d none\n", frame);
        return;
    }
    std::string winners;
    const MissionData* m = mission_GetData();
    for (int team = 1; team < TEAM_COUNT && team <= MISSION_TEAM_RESULTS; team++) {
        const MissionTeamResult& r = m->teamResults[team - 1];
        bool won = team == end->winner || (end->resultsValid && r.valid && r.allied);
        if (won) winners += (winners.empty() ? "" : ",") + std::to_string(team);
    }
    printf("end %d winners=%s\n", frame, winners.c_str());
}

// The results the statistics pages show and the units a story mission
// keeps. A single-player decision records them when its box closes: with
// no box here, it is closed at once.
void PrintEndResults(void) {
    const MissionEndData* end = missionend_GetData();
    if (!end->resultsValid) missionend_OnResultClosed();
    const MissionData* m = mission_GetData();
    for (int team = 1; team <= MISSION_TEAM_RESULTS; team++) {
        const MissionTeamResult& r = m->teamResults[team - 1];
        if (!r.valid) continue;
        printf("result %d allied=%d", team, r.allied ? 1 : 0);
        for (int32_t s : r.stats) printf(" %d", (int)s);
        printf("\n");
    }
    if (m->resultMissionType != MISSION_TYPE_STORY) return;
    auto print = [](const KeptUnit& k, const char* kind) {
        char name[sizeof k.name + 1];
        memcpy(name, k.name, sizeof k.name);
        name[sizeof k.name] = 0;
        printf("kept %s def=%u level=%u exp=%u value=%u \"%s\"\n", kind, (unsigned)k.defID, (unsigned)k.level,
               (unsigned)k.expPercent, (unsigned)k.value, name);
    };
    const MissionSetup* setup = missionsetup_Get();
    for (int i = 0; i < setup->keptUnitCount && i < 64; i++) print(setup->keptUnits[i], "hero");
    for (int i = 0; i < m->keptTroopCount && i < MISSION_KEPT_TROOPS; i++) print(m->keptTroops[i], "troop");
}

// ---------------------------------------------------------------------------
// Networked play: one peer per process, paced by the game's own main loop

constexpr DWORD kStartWaitMs = 120000;  // for the peers to join, or the game to start
constexpr DWORD kEndWaitMs = 60000;     // for the next frame, or every peer to reach the last
constexpr DWORD kLingerMs = 2000;       // acknowledgements still owed to the others

LRESULT NetWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == DSOCK_MESSAGE) dsock_OnSocketMessage(w, l);
    return DefWindowProc(h, m, w, l);
}

// The socket layer announces datagrams to a window: a hidden one of ours,
// on no display.
HWND NetWindow(void) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    WNDCLASSEX wc{};
    wc.lpfnWndProc = NetWindowProc;
    wc.lpszClassName = "SimrunNet";
    RegisterClassEx(&wc);
    return CreateWindowEx(0, "SimrunNet", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

uint32_t NetScaledClock(void) { return (uint32_t)GetTickCount() * simrun.net.clockRate; }

// One turn of the game loop: the socket window's messages, then the ticks
// the clock owes (the session's update, the frames it allows, the waiting
// main state). Nothing is drawn.
bool NetTurn(void) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    gameloop_AdvanceClock();
    while (gameloop_TakeTick()) gameloop_Tick();
    gameloop_EndTicks();
    return true;
}
// A mission load turns the loop between its steps, as the game's does.
void NetLoadTurn(void) { NetTurn(); }

// One turn of the loop, then a short wait for datagrams.
bool NetPump(void) {
    if (!NetTurn()) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, 0);
    return true;
}

// The slot and team of this machine, once the mission has begun.
void NetStarted(void) {
    const P2PData* p = p2p_GetData();
    const MissionSetup& s = *missionsetup_Get();
    for (int i = 0; i < s.startSlotCount && i < 12; i++)
        if (s.startSlots[i].kind == START_SLOT_HUMAN && s.startSlots[i].peerId == p->ownPeerId)
            simrun.net.team = s.startSlots[i].team;
    fprintf(stderr, "slot %d team %d\n", p->ownLobbySlot, simrun.net.team);
    fflush(stderr);
    if (!simrun.net.options->record.empty()) {
        MissionSetup r = s;
        r.flags |= PLAYER_SETUP_RECORD;
        missionsetup_Set(&r);
        if (!player_StartReplayRecording(simrun.net.options->record.c_str())) {
            fprintf(stderr, "simrun: cannot write the replay %s\n", simrun.net.options->record.c_str());
            simrun.net.failed = 1;
        }
    }
    simrun.net.popups = missionend_GetData()->popupCount;
    simrun.net.started = true;
}

// This machine's user issues its team's lines of frame F once frame F - 1
// has run (those of frame 1 once the mission has begun); they run at the
// queue's execute frame on every peer.
void NetIssue(int ranFrame) {
    std::vector<TimedCommand>& commands = *simrun.net.commands;
    for (; simrun.net.next < commands.size() && commands[simrun.net.next].frame <= ranFrame + 1; simrun.net.next++) {
        TimedCommand& t = commands[simrun.net.next];
        if (t.command.team != simrun.net.team) continue;
        WarnDeadIds(simrun.net.options->commands, t);
        PlayerCommand c = t.command;
        c.frame = 0;
        c.issuedByUser = 1;
        if (!player_AddCommand(&c, 0))
            fprintf(stderr, "simrun: %s:%d: the command was refused at frame %d\n",
                    simrun.net.options->commands.c_str(), t.line, ranFrame);
    }
}

// A machine conceded as out of sync is told so in a box, and its session
// ends: its game cannot go on with the others.
void NetMessageBox(const char* text, const char* title) {
    if (text && strcmp(text, text_GetText(TEXT_OUT_OF_STEP_ID)) == 0) simrun.net.outOfStep = true;
    if (simrun.net.messageBox) simrun.net.messageBox(text, title);
}

// A machine the leader dropped from the game (told with Kick Player) ends
// at once, also with exit code 3: its side was conceded on the others.
void NetRemoved(void) {
    if (simrun.net.failed) return;
    int frame = p2p_GetStats()->removedAtFrame;
    fprintf(stderr, "simrun: the leader dropped this machine from the game at frame %d; its game stops\n", frame);
    fflush(stderr);
    simrun.net.failed = 3;
    simrun.net.last = frame;
}

// --test-withhold-records: every datagram leaves without its Game State F
// and Full State F subpackets, as a machine that keeps its records back
// would send it.
int NetSendWithoutRecords(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    P2PHeader h;
    if (length < P2P_HEADER_SIZE || length > P2P_MAX_DATAGRAM) return p2p_SendRaw(address, port, data, length);
    p2p_DecodeHeader(data, &h);
    if (h.kind != P2P_MSG_GAME_PACKET) return p2p_SendRaw(address, port, data, length);
    uint8_t out[P2P_MAX_DATAGRAM];
    int kept = P2P_HEADER_SIZE;
    const SubPacketType* types = p2p_GetSubPacketTable();
    int at = P2P_HEADER_SIZE;
    while (at < length) {
        int start = at, type = data[at++];
        if (type >= P2P_SUBPACKET_TYPES) return p2p_SendRaw(address, port, data, length);
        if (!(types[type].flags & SPF_UNRELIABLE)) at += 2;
        int size = types[type].length;
        if (types[type].flags & SPF_VARIABLE) {
            if (at + 2 > length) return p2p_SendRaw(address, port, data, length);
            size = data[at] | data[at + 1] << 8;
            at += 2;
        }
        at += size;
        if (at > length) return p2p_SendRaw(address, port, data, length);
        if (type == SP_GAME_STATE_F || type == SP_FULL_STATE_F) continue;
        memcpy(out + kept, data + start, (size_t)(at - start));
        kept += at - start;
    }
    h.length = (uint16_t)kept;
    p2p_EncodeHeader(&h, out);
    return p2p_SendRaw(address, port, out, kept);
}

// The run of a machine conceded as out of sync ends with exit code 3.
// With --play-on it plays on alone, as the game lets its user do.
void NetOutOfStep(int frame) {
    if (simrun.net.playingOn) return;
    if (simrun.net.options->playOn) {
        fprintf(stderr, "simrun: this machine was conceded as out of sync after frame %d; it plays on alone\n", frame);
        fflush(stderr);
        simrun.net.playingOn = true;
        return;
    }
    fprintf(stderr, "simrun: this machine was conceded as out of sync after frame %d; its game stops\n", frame);
    fflush(stderr);
    simrun.net.failed = 3;
    simrun.net.last = frame;
}

// Right after each frame the main loop runs.
void NetFrameDone(void) {
    int frame = gameframe_Get();
    if (!simrun.net.started) NetStarted();
    if (p2p_GetStats()->removed) NetRemoved();
    if (frame > simrun.net.last || simrun.net.ended || simrun.net.failed) return;
    PrintFrame(*simrun.net.options, frame);
    if (frame == simrun.net.options->listAt) ListObjects();
    fflush(stdout);  // a test watching the lines sees each frame as it runs
    if (simrun.net.outOfStep) NetOutOfStep(frame);
    if (simrun.net.failed) return;
    if (frame == simrun.net.options->leaveAt) {
        // Gone as the game goes at a mission's end: End Connection to every
        // partner; the others play on.
        fprintf(stderr, "simrun: this machine leaves the game after frame %d\n", frame);
        fflush(stderr);
        p2p_LeaveSession();
        p2p_EndSession();
        simrun.net.last = frame;
        return;
    }
    if (frame == simrun.net.options->quitAt) {
        // Gone as a crashed machine goes: no goodbye, no shutdown.
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    const MissionEndData* end = missionend_GetData();
    if (end->popupCount != simrun.net.popups && end->lastKind == MISSIONEND_DECIDED) {
        PrintEnd(frame);
        if (simrun.net.options->endResults) PrintEndResults();
        simrun.net.ended = true;
        simrun.net.last = frame;
    }
    simrun.net.popups = end->popupCount;
    NetIssue(frame);
    simlie_FrameDone(frame, simrun.net.team);
}

// The main loop runs no frame past the last one, but keeps the session going.
int32_t NetAllowedFrame(void) {
    int32_t allowed = p2p_GetAllowedFrame();
    return allowed < simrun.net.last - 1 ? allowed : simrun.net.last - 1;
}

// The host's map as the staging room offers it: its playable teams.
bool NetMapEntry(const std::string& path, const MapHeader& header, P2PMapEntry* entry) {
    std::string folder, name;
    toolrun_SplitPath(path, &folder, &name);
    memset(entry, 0, sizeof *entry);
    if (name.size() >= sizeof entry->name || !p2p_IsPlainMapName(name.c_str())) {
        fprintf(stderr, "simrun: the map %s has no name the peers can load (a plain \".bms\" name)\n", name.c_str());
        return false;
    }
    memcpy(entry->name, name.c_str(), name.size() + 1);
    for (int team = 1; team <= 15 && team < BMS_TEAMS; team++)
        entry->teams[team].flags = (header.teams[team].attributes & TEAM_ATTR_PLAYABLE) ? 1 : 0;
    return true;
}

// The lobby choices a room of players would make here: each slot starts at
// the position of its own number, with the faction the map gives that team.
// A team --computer names takes an open slot as the staging room's computer
// slot of that difficulty.
bool NetChooseSlots(const MapHeader& header, const SimOptions& o) {
    P2PData* p = p2p_EditData();
    size_t placed = 0;
    for (int i = 0; i < p->lobbySlotCount; i++) {
        LobbySlot& slot = p->lobbySlots[i];
        int team = p->startPositions[i].team;
        int faction = team > 0 && team < BMS_TEAMS ? header.teams[team].megaFaction : 3;
        slot.startPosition = i + 1;
        slot.faction = faction == 1 || faction == 2 ? faction : LOBBY_FACTION_THIRD;
        int difficulty = ComputerDifficulty(o, team);
        if (difficulty < 0) continue;
        if (slot.state != LOBBY_OPEN) {
            fprintf(stderr, "simrun: team %d is a player's: no computer slot\n", team);
            return false;
        }
        slot.state = LOBBY_COMPUTER_EASY + difficulty;
        placed++;
    }
    if (placed != o.computer.size()) {
        fprintf(stderr, "simrun: bad or incomplete option --computer\n");
        return false;
    }
    return true;
}

bool NetWaitUntil(bool (*done)(void), DWORD limit, const char* what) {
    DWORD since = GetTickCount();
    while (!done()) {
        if (GetTickCount() - since > limit) {
            fprintf(stderr, "simrun: %s did not happen within %u s\n", what, (unsigned)(limit / 1000));
            return false;
        }
        if (!NetPump()) return false;
    }
    return true;
}

bool NetAllJoined(void) { return p2p_GetData()->peerCount >= simrun.net.wanted; }
bool NetInMission(void) { return gameloop_GetState() == MAIN_STATE_MISSION; }
// A game that stops moving (no partner left to allow a frame) fails the run.
bool NetAtLast(void) {
    int32_t now = gameframe_Get();
    if (now != simrun.net.standFrame) {
        simrun.net.standFrame = now;
        simrun.net.standSince = GetTickCount();
    } else if (GetTickCount() - simrun.net.standSince > kEndWaitMs) {
        fprintf(stderr, "simrun: the game stood still at frame %d\n", now);
        simrun.net.failed = 1;
    }
    if (simrun.net.outOfStep && !simrun.net.failed) NetOutOfStep(now);
    if (p2p_GetStats()->removed) NetRemoved();
    return simrun.net.failed || now >= simrun.net.last || (!p2p_IsSessionActive() && !simrun.net.playingOn);
}
// Every peer has reached the last frame once the allowed frame, the least of
// what they report, has passed it by the command delay.
bool NetAllAtLast(void) {
    const P2PData* p = p2p_GetData();
    return !p->session || p2p_GetAllowedFrame() >= simrun.net.last + p->commandDelay;
}

bool NetHost(const SimOptions& o) {
    MapHeader& header = simrun.net.header;
    if (!bmsload_ReadHeader(o.map.c_str(), &header, nullptr, BMSLOAD_FILTER_MAPS)) {
        fprintf(stderr, "simrun: %s is no map a mission can start from\n", o.map.c_str());
        return false;
    }
    P2PMapEntry entry;
    if (!NetMapEntry(o.map, header, &entry)) return false;
    std::string folder, name;
    toolrun_SplitPath(o.map, &folder, &name);
    bmsload_SetMapFolder(folder.c_str());
    MissionSetup setup;
    memset(&setup, 0, sizeof setup);
    memcpy(setup.fileName, entry.name, sizeof entry.name);
    setup.missiontype = MISSION_TYPE_MULTIPLAYER;
    setup.seed = o.seed;
    setup.gameSpeed = o.speed;
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    setup.startingResources = kStartingPlat / 100;
    missionsetup_Set(&setup);
    if (!p2p_HostGame("simrun", "", &entry, "Host", 0, 0, 0)) return false;
    if (p2p_GetData()->lobbySlotCount < o.host) {
        fprintf(stderr, "simrun: the map %s has room for %d players, not %d\n", name.c_str(),
                p2p_GetData()->lobbySlotCount, o.host);
        return false;
    }
    simrun.net.wanted = o.host - 1;
    if (!NetWaitUntil(NetAllJoined, kStartWaitMs, "the peers' joining")) return false;
    if (!NetChooseSlots(header, o)) return false;
    p2p_BuildStartSlots();
    p2p_StartGame();
    gameloop_RequestState(MAIN_STATE_LOADMISSION);
    return true;
}

bool NetJoin(const SimOptions& o) {
    std::string address = o.join;
    long long port = P2P_FIRST_PORT;
    size_t colon = address.rfind(':');
    if (colon != std::string::npos) {
        if (!simopts_ParseNumber(address.c_str() + colon + 1, 1, 65535, &port)) {
            fprintf(stderr, "simrun: bad port in --join %s\n", o.join.c_str());
            return false;
        }
        address.erase(colon);
    }
    uint32_t host = dsock_ResolveHost(address.c_str());
    if (host == 0) {
        fprintf(stderr, "simrun: cannot find the host %s\n", address.c_str());
        return false;
    }
    char name[P2P_NAME_SIZE];
    snprintf(name, sizeof name, "Peer %d", p2p_GetData()->localPort);
    p2p_SetJoinTarget(host, (int)port, name, "");
    return true;
}

// The runner's fill of the import tables, in the place of the game's list's
// "imports" step: the game's entries, and the runner's own as its options
// ask. The tables as they were before are kept for the step's shutdown.
struct RunnerImports {
    const SimOptions* options;
    CoreImports core;
    SimImports sim;
    NetImports net;
    PlayImports play;
};
RunnerImports runnerImports;
constexpr int kRunnerSteps = 64;  // the game's list fits

int FillImports(void) {
    RunnerImports& r = runnerImports;
    r.core = *coreimports_Get();
    r.sim = *simimports_Get();
    r.net = *netimports_Get();
    r.play = *playimports_Get();
    const SimOptions& o = *r.options;
    bool networked = o.host > 0 || !o.join.empty();
    CoreImports core = r.core;
    simstart_CoreEntries(&core);
    coreimports_Set(&core);
    SimImports sim = r.sim;
    gamestart_SimEntries(&sim);
    simimports_Set(&sim);
    NetImports net = r.net;
    gamestart_NetEntries(&net);
    if (networked && o.withholdRecords) net.sendDatagram = NetSendWithoutRecords;
    p2p_SetOwnFeatures(networked && o.earlierBuild ? 0 : P2P_FEATURES);
    simlie_Set(networked ? o.lie : std::string(), o.lieAt);
    if (simlie_RewritesDatagrams()) net.sendDatagram = simlie_SendDatagram;
    netimports_Set(&net);
    PlayImports play = r.play;
    if (!networked) {
        // A voice holds its script or cinematic for the voice file's length,
        // as in the game: the same reader of the file's own bytes, so that
        // every build of this runner waits as long as the game does.
        play.soundLength = soundlen_OfFile;
    } else {
        play.pumpFrame = NetLoadTurn;
        play.messageBox = NetMessageBox;
        play.hasToolkit = [] { return 1; };  // the game's boxes come to NetMessageBox
    }
    playimports_Set(&play);
    StateHashImports hash{};
    gamestart_StateHashEntries(&hash);
    statehash_SetImports(&hash);
    return 1;
}

void EmptyImports(void) {
    const RunnerImports& r = runnerImports;
    statehash_SetImports(nullptr);
    playimports_Set(&r.play);
    netimports_Set(&r.net);
    simimports_Set(&r.sim);
    coreimports_Set(&r.core);
}

}  // namespace

int simrun_StartGame(const SimOptions& o, uint32_t groups, uint32_t strict) {
    runnerImports.options = &o;
    int count = 0;
    const StartupStep* game = gamestart_GetSteps(&count);
    StartupStep steps[kRunnerSteps];
    if (count > kRunnerSteps) count = kRunnerSteps;
    for (int i = 0; i < count; i++) {
        steps[i] = game[i];
        if (strcmp(steps[i].name, "imports") == 0) {
            steps[i].init = FillImports;
            steps[i].shutdown = EmptyImports;
        }
    }
    return startlist_Run(steps, count, groups, strict);
}

int simrun_RunNetworked(const SimOptions& o, std::vector<TimedCommand>* commands) {
    simrun.net = NetRun{};
    simrun.net.options = &o;
    simrun.net.commands = commands;
    simrun.net.last = o.frames;
    HWND window = NetWindow();
    if (!window || !dsock_Init(window) || !p2p_Init()) {
        fprintf(stderr, "simrun: the network layer did not start\n");
        return 1;
    }
    MainGameOps ops = *gameloop_GetOps();
    ops.p2pGetAllowedFrame = NetAllowedFrame;
    gameloop_SetOps(&ops);
    gameloop_SetFrameHook(NetFrameDone);
    // The game's boxes come to NetMessageBox (the runner's imports), which
    // hands them on to what the table held before.
    simrun.net.messageBox = runnerImports.play.messageBox;
    // The real clock paces the game; a test's fast lockstep scales it, so
    // that frames and the session's tick-counted time-outs keep their ratio.
    simrun.net.clockRate = (uint32_t)o.clockRate;
    gameloop_SetClock(o.clockRate == 1 ? nullptr : NetScaledClock);
    gameloop_StartClock();
    gameloop_SetState(MAIN_STATE_FRONTEND);
    if (!p2p_StartSession(1)) {
        fprintf(stderr, "simrun: no game port is free\n");
        return 1;
    }
    if (o.host > 0) {
        fprintf(stderr, "listening %d\n", p2p_GetData()->localPort);
        fflush(stderr);
    }
    playerai_SetEnabled(!o.computerNone);
    playerai_SetOrderTrace(o.traceComputer ? TraceOrder : nullptr);
    scriptbin_SetTrace(o.traceScripts ? TraceScript : nullptr);
    // In a networked run the file's lines are this machine's user's commands:
    // the queue writes them as it stamps them.
    if (o.printCommands) player_SetCommandTrace(1);
    if (o.host > 0 ? !NetHost(o) : !NetJoin(o)) return 1;
    if (!NetWaitUntil(NetInMission, kStartWaitMs, "the game's start")) return 1;
    ReportComputerTeams();
    if (!NetWaitUntil(NetAtLast, UINT32_MAX, "the last frame")) return 1;
    fflush(stdout);
    if (simrun.net.failed) {
        replay_StopRecording();  // a drop is noted in the replay
        return simrun.net.failed;
    }
    if (simrun.net.playingOn) {
        replay_StopRecording();
        return 3;
    }
    // The others may still need this machine (its commands, its
    // acknowledgements): it leaves once every peer has run the last frame.
    if (!NetWaitUntil(NetAllAtLast, kEndWaitMs, "every peer's last frame")) return 1;
    DWORD since = GetTickCount();
    while (GetTickCount() - since < kLingerMs && NetPump()) {}
    replay_StopRecording();
    p2p_LeaveSession();
    p2p_EndSession();
    if (simrun.net.next < commands->size())
        fprintf(stderr, "simrun: %zu command line(s) lie after the last frame %d\n", commands->size() - simrun.net.next,
                simrun.net.last);
    return 0;
}

bool simrun_ReadCommands(const std::string& path, std::vector<TimedCommand>* out) {
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "simrun: cannot read the command file %s\n", path.c_str());
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        TimedCommand t;
        t.line = number;
        std::string error = ParseCommandLine(line, &t);
        if (!error.empty()) {
            fprintf(stderr, "simrun: %s:%d: %s\n", path.c_str(), number, error.c_str());
            return false;
        }
        out->push_back(t);
    }
    return true;
}

void simrun_RegisterWalk(void) {
    if (!movfunc_GetMovementFunction("Unit")) movfunc_RegisterMovementFunction("Unit", ScenarioWalk);
}

// A saved game goes on as the type of mission it was saved in; a --type
// that says otherwise is refused rather than playing it as another.
static bool TakeSavedType(SimOptions& o) {
    MapHeader header{};
    if (!bmsload_ReadHeader(o.load.c_str(), &header, nullptr, BMSLOAD_FILTER_SAVEDGAMES)) {
        fprintf(stderr, "simrun: %s is no saved game that can be loaded\n", o.load.c_str());
        return false;
    }
    int saved = header.missionType;
    if (saved < MISSION_TYPE_STORY || saved > MISSION_TYPE_MULTIPLAYER) {
        fprintf(stderr, "simrun: the saved game %s is of an unknown mission type %d\n", o.load.c_str(), saved);
        return false;
    }
    if (o.typeGiven && o.type != saved) {
        fprintf(stderr, "simrun: --type %d does not match the saved game %s, saved as type %d\n", o.type,
                o.load.c_str(), saved);
        return false;
    }
    o.type = saved;
    return true;
}

int simrun_Run(SimOptions& o, std::vector<TimedCommand>& commands) {
    MissionSetup replaySetup{};
    if (!o.replay.empty()) {
        if (!player_LoadReplay(o.replay.c_str())) {
            fprintf(stderr, "simrun: %s is no replay that can be played\n", o.replay.c_str());
            return 1;
        }
        replaySetup = *missionsetup_Get();
        // The replay names its map as a follower's map is named: a plain
        // ".bms" name in the data folder's maps or its multiplayer maps (where
        // the game's hosted maps are), nowhere else.
        bool hosted = strcasecmp(replaySetup.folder, "maps\\multiplayer") == 0;
        if ((replaySetup.folder[0] && strcmp(replaySetup.folder, "maps") != 0 && !hosted) ||
            !p2p_IsPlainMapName(replaySetup.fileName)) {
            fprintf(stderr, "simrun: the replay %s names no map in the data folder's maps\n", o.replay.c_str());
            return 1;
        }
        if (replaySetup.missiontype < MISSION_TYPE_STORY || replaySetup.missiontype > MISSION_TYPE_MULTIPLAYER) {
            fprintf(stderr, "simrun: the replay %s is of an unknown mission type %d\n", o.replay.c_str(),
                    (int)replaySetup.missiontype);
            return 1;
        }
        if (!TakeComputerChoices(&replaySetup, &o)) {
            fprintf(stderr, "simrun: the replay %s hands teams to the computer player as no game can\n",
                    o.replay.c_str());
            return 1;
        }
        o.map = std::string(hosted ? "maps/multiplayer/" : "maps/") + replaySetup.fileName;  // in the data folder
        o.type = replaySetup.missiontype;
        o.seed = replaySetup.seed;
        o.speed = replaySetup.gameSpeed;
        // A game the leader dropped the recording machine from ended then.
        int32_t dropped = replay_GetDroppedFrame();
        if (dropped > 0) {
            fprintf(stderr,
                    "simrun: the recorded machine was dropped from the game at frame %d; the replay ends there\n",
                    (int)dropped);
            if (!o.framesGiven || o.frames > dropped) o.frames = dropped;
            o.framesGiven = true;
        }
        if (!o.framesGiven) {
            // The last record's frame and 500 more, in 64 bits: a record's
            // frame can be any 32-bit value.
            int count = replay_GetRecordCount();
            int64_t last = count > 0 ? replay_GetRecords()[count - 1].frame : 0;
            int64_t frames = (last > 0 ? last : 0) + 500;
            constexpr int64_t kMostFrames = 10000000;
            o.frames = (int)(frames < kMostFrames ? frames : kMostFrames);
            o.framesGiven = true;
        }
    }
    const std::string& mission = o.map.empty() ? o.load : o.map;
    if (!mission.empty()) {
        if (access(mission.c_str(), F_OK) != 0) {
            fprintf(stderr, "simrun: the %s %s does not exist\n", o.map.empty() ? "saved game" : "map",
                    mission.c_str());
            return 1;
        }
        if (o.map.empty() && !TakeSavedType(o)) return 2;
        bool multiplayer = o.type == MISSION_TYPE_MULTIPLAYER && !o.map.empty() && o.replay.empty();
        if (!o.computer.empty() && !CheckComputerTeams(o, multiplayer)) return 2;
        playerai_SetEnabled(!o.computerNone);
        playerai_SetOrderTrace(o.traceComputer ? TraceOrder : nullptr);
        scriptbin_SetTrace(o.traceScripts ? TraceScript : nullptr);
        bool recordedSetup = !o.replay.empty();
        bool started = recordedSetup ? StartRecordedSetup(replaySetup)
                       : multiplayer ? StartMultiplayer(mission, o)
                       : o.kest      ? StartWithKest(mission, o)
                                     : toolrun_StartMission(mission, o.type, o.seed, o.speed);
        if (!started) return 1;
        if (!multiplayer) HandOverComputerTeams(o);
        ReportComputerTeams();
        if (o.localTeamGiven) dcbs_SetLocalTeam(o.localTeam);
        if (!o.replay.empty()) {
            // The mission start made a setup of its own: play the records.
            MissionSetup s = *missionsetup_Get();
            s.flags |= PLAYER_SETUP_PLAYBACK;
            missionsetup_Set(&s);
            player_SetReplayRecords(replay_GetRecords(), replay_GetRecordCount());
        }
        if (!o.record.empty()) {
            MissionSetup s = *missionsetup_Get();
            s.flags |= PLAYER_SETUP_RECORD;
            // The file's setup carries the computer choices; the running
            // mission's stays as the mission start left it.
            MissionSetup recorded = s;
            RecordComputerChoices(o, &recorded);
            // A map of the hosted maps' folder is named as the host set-up
            // screen names it, so that the replay loads that map again.
            std::string folder, name;
            toolrun_SplitPath(o.map, &folder, &name);
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
            const std::string hosted = "maps/multiplayer";
            if (folder.size() >= hosted.size() &&
                strcasecmp(folder.c_str() + folder.size() - hosted.size(), hosted.c_str()) == 0 &&
                (folder.size() == hosted.size() || folder[folder.size() - hosted.size() - 1] == '/'))
                snprintf(recorded.folder, sizeof recorded.folder, "%s", "maps\\multiplayer");
            missionsetup_Set(&recorded);
            int started = player_StartReplayRecording(o.record.c_str());
            missionsetup_Set(&s);
            if (!started) {
                fprintf(stderr, "simrun: cannot write the replay %s\n", o.record.c_str());
                return 1;
            }
        }
    } else {
        rand_Seed(1, o.seed);
        dcbs_ResetIDs();
        dcbs_SetLoading(1);
        dcbs_SetInMission(0);
        dcbs_SetLocalTeam(o.localTeam);
        dcbs_SetGameFrame(0);
        for (int a = 1; a < TEAM_COUNT; a++)
            for (int b = 1; b < TEAM_COUNT; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        BuildScenario();
        dcbs_SetLoading(0);
        dcbs_SetInMission(1);
        gameloop_SetState(MAIN_STATE_MISSION);
        gameframe_Set(0);
    }

    // The units and buildings at the start, for writing command files.
    if (o.listObjects) ListObjects();
    if (o.listScripts) {
        ListScripts();
        return 0;
    }

    // Frames go on from the mission's own frame count (a saved game's).
    size_t next = 0;
    int first = gameframe_Get() + 1;
    if (next < commands.size() && commands[next].frame < first) {
        fprintf(stderr, "simrun: the command of frame %d lies before the first frame %d\n", commands[next].frame,
                first);
        return 2;
    }
    int last = first + o.frames - 1;
    if (o.saveAt >= 0 && (o.saveAt < first || o.saveAt > last)) {
        fprintf(stderr, "simrun: --save-at %d lies outside the frames run (%d to %d)\n", o.saveAt, first, last);
        return 2;
    }
    int popups = missionend_GetData()->popupCount;
    for (int frame = first; frame <= last; frame++) {
        for (; next < commands.size() && commands[next].frame == frame; next++) {
            WarnDeadIds(o.commands, commands[next]);
            // The file's commands stand for this machine's user's: recorded.
            commands[next].command.recordFlags = PLAYER_RECORD;
            if (!player_AddCommand(&commands[next].command, frame)) return 1;
            if (o.printCommands) PrintCommand(commands[next].command);
        }
        if (mission.empty()) {
            dcbs_SetGameFrame(frame);
            ScenarioCommands(frame);
        }
        gameframe_Run();
        if (o.renderEvery > 0 && frame % o.renderEvery == 0)
            simdraw_Pass(o.localTeam, frame, BaseX(o.localTeam == 2 ? 2 : 1));
        PrintFrame(o, frame);
        if (frame == o.saveAt && !SaveGame(o.save)) return 1;
        if (frame == o.listAt) ListObjects();
        const MissionEndData* end = missionend_GetData();
        if (end->popupCount != popups && end->lastKind == MISSIONEND_DECIDED) {
            PrintEnd(frame);
            if (o.endResults) PrintEndResults();
            last = frame;
            break;
        }
        popups = end->popupCount;
    }
    fflush(stdout);
    if (next < commands.size())
        fprintf(stderr, "simrun: %zu command(s) lie after the last frame %d and were not fed\n", commands.size() - next,
                last);
    if (!o.framesGiven) fprintf(stderr, "simrun: ran %d frames; --frames N runs N\n", o.frames);
    if (!mission.empty()) {
        // A multiplayer decision has asked for the end of the mission: the
        // main states end it as the game would.
        gameloop_UpdateState();
        if (gameloop_GetState() == MAIN_STATE_MISSION) mission_EndMission();
    } else {
        dcbs_RemoveAllDCBs();
    }
    return 0;
}
