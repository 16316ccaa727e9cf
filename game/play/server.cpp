// The server rules (see server.h).
//
// Nothing here is sent between peers: every machine runs the set-up at
// mission start and the update every 50 frames from the same mission setup,
// the same map and the same commands, so all reach the same teams, Kests,
// eliminations and winner. The update therefore walks teams in index order
// and draws no random numbers.
#include "game/play/server.h"
#include "game/play/bmsformat.h"
#include "game/play/bmsload.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"

#include <cstring>

#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/player.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/core/shutdown.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/team.h"

namespace {
ServerData serverData;
int colourEntry[TEAM_COUNT];
static_assert(SERVER_TEAMS == TEAM_COUNT && TEAM_COLOR_COUNT == TEAM_COUNT);
// The game options and victory condition a loaded multiplayer game was saved
// with, in force in place of the setup's while rulesSaved is set.
int rulesSaved;
uint32_t savedOptions;
int32_t savedVictory;

uint32_t server_RuleOptions(void) {
    return rulesSaved ? savedOptions : missionsetup_Get()->flags & SERVER_OPTION_BUILDING_DEFEAT;
}
int32_t server_RuleVictory(void) { return rulesSaved ? savedVictory : missionsetup_Get()->victoryCondition; }
// This machine's player, as the mission set-up named it.
struct LocalPlayer {
    int player, team, faction;
};
LocalPlayer localPlayer;

constexpr int kStandaloneLevel = 11;
constexpr int kKestsPerFaction = 6;

// Kests a faction accepts; the last column is the default for anything else.
struct FactionKests {
    int faction;
    int kests[kKestsPerFaction];
    int fallback;
};
constexpr FactionKests kFactionKests[] = {
    {1,
     {OBJDEF_ID_KEST_HUMAN_PALADIN, OBJDEF_ID_KEST_HUMAN_WARRIOR, OBJDEF_ID_KEST_HIGH_ELF_WIZARD,
      OBJDEF_ID_KEST_DWARF_CLERIC, OBJDEF_ID_KEST_HALFLING_ROGUE, OBJDEF_ID_KEST_GNOME_ENCHANTER},
     OBJDEF_ID_KEST_HUMAN_WARRIOR},
    {2,
     {OBJDEF_ID_KEST_DARK_ELF_NECROMANCER, OBJDEF_ID_KEST_TROLL_SHAMAN, OBJDEF_ID_KEST_OGRE_WARRIOR,
      OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK, OBJDEF_ID_KEST_ZHURR_ROGUE, OBJDEF_ID_KEST_RHISSA_MAGICIAN},
     OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK},
    {3,
     {OBJDEF_ID_KEST_BARBARIAN_WARRIOR, OBJDEF_ID_KEST_WOOD_ELF_DRUID, OBJDEF_ID_KEST_BARBARIAN_QUARNVALD,
      OBJDEF_ID_KEST_SJARENE_BARD, OBJDEF_ID_KEST_WOOD_ELF_RANGER, OBJDEF_ID_KEST_SJARENE_MONK},
     OBJDEF_ID_KEST_BARBARIAN_QUARNVALD},
};

const FactionKests* server_FactionKests(int megaFaction) {
    for (const FactionKests& f : kFactionKests)
        if (f.faction == megaFaction) return &f;
    return nullptr;
}

const char* server_Caption(void) { return text_GetTextOr(TEXT_FILE_ERROR_ID, "Server Error"); }

const MissionSetup& server_Setup(void) { return *missionsetup_Get(); }

int server_SlotCount(void) {
    int n = server_Setup().startSlotCount;
    return n < 0 ? 0 : n > 12 ? 12 : n;
}

// Start slots come from the network: a team outside 1..15 names no team.
TeamRecord* server_SlotTeam(const StartSlot& slot) {
    if (slot.team < 1 || slot.team >= TEAM_COUNT) return nullptr;
    return teammgr_GetTeam(slot.team);
}

void server_SetPlayerTeam(TeamRecord* t, int32_t controller) {
    t->attributes |= TEAM_ATTR_IN_USE;
    t->controller = controller;
    t->assigned = 1;
    t->eliminated = 0;
}

// A saved game goes on from its team table: a slot keeps the plat and the
// defeat the game held when it was saved. 1 when a slot is this machine's.
int server_SetupSlots(int resumed) {
    const MissionSetup& setup = server_Setup();
    int localNamed = 0;
    for (int i = 0; i < server_SlotCount(); i++) {
        const StartSlot& slot = setup.startSlots[i];
        TeamRecord* t = server_SlotTeam(slot);
        if (!t) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, server_Caption(), "Start slot %i names no team (%i)", i, slot.team);
            continue;
        }
        // The team's name enters the team table's CRC, which the peers
        // compare: what follows its end is zeros on every machine, whatever
        // the network or an earlier name left there.
        char name[TEAM_NAME];
        str_SafeCopyPadded(name, slot.name, sizeof name);
        memset(t->name, 0, sizeof t->name);
        int human = slot.kind == START_SLOT_HUMAN;
        if (human) teammgr_SetTeamNameServer(slot.team, name);
        t->requestedKest = slot.kest;
        t->megaFaction = slot.faction;
        int32_t eliminated = t->eliminated;
        server_SetPlayerTeam(t, human ? TEAM_CONTROLLER_PLAYER : TEAM_CONTROLLER_COMPUTER);
        if (resumed) {
            t->eliminated = eliminated;
        } else {
            t->plat = setup.startingResources * 100;
        }
        if (human) {
            int player = AddPlayer(name, slot.team, 2, 0);
            if (slot.peerId == setup.localPeerId) {
                server_SetLocalPlayer(player, slot.team, slot.faction);
                localNamed = 1;
            }
        } else {
            int difficulty = slot.difficulty >= 0 && slot.difficulty <= 2 ? slot.difficulty : 0;
            AddPlayer(name, slot.team, 1, difficulty);
            teammgr_SetTeamNameServer(slot.team, name);
        }
    }
    return localNamed;
}

// Whether the mission being started is a saved game (its header says so):
// its team table holds who was playing when it was saved.
int server_IsSavedGame(void) {
    const MapHeader* header = bmsload_GetLoadedMapHeader();
    return header && (header->flags & BMS_HEADER_SAVEDGAME) != 0;
}

// A team a player may take that was in a saved multiplayer game: in use and
// held by a player or the computer. It plays on as it was (beaten or not);
// only a start position nobody took is eliminated at the start.
int server_WasPlaying(const TeamRecord* t) {
    return t->assigned && (t->attributes & TEAM_ATTR_PLAYABLE) && (t->attributes & TEAM_ATTR_IN_USE) &&
           (t->controller == TEAM_CONTROLLER_PLAYER || t->controller == TEAM_CONTROLLER_COMPUTER);
}

// The players of a saved multiplayer game that no start slot names, in
// team order as the staging room listed them; the first human team is this
// machine's unless a slot named it. A computer team is handed back at its
// saved difficulty once the saved game's computer words are read.
void server_ResumeSavedPlayers(const int playing[TEAM_COUNT], int localNamed) {
    for (int team = 1; team < TEAM_COUNT; team++) {
        TeamRecord* t = teammgr_GetTeam(team);
        if (!playing[team] || t->assigned) continue;
        t->assigned = 1;
        if (t->controller == TEAM_CONTROLLER_PLAYER) {
            int player = AddPlayer(t->name, team, 2, 0);
            if (!localNamed) server_SetLocalPlayer(player, team, t->megaFaction);
            localNamed = 1;
        } else {
            AddPlayer(t->name, team, 1, 1);
        }
    }
}

void server_SetupRemainingTeams(int multiplayer) {
    for (int team = 1; team < TEAM_COUNT; team++) {
        TeamRecord* t = teammgr_GetTeam(team);
        if (t->assigned) continue;
        t->assigned = 1;
        if (t->attributes & TEAM_ATTR_PLAYABLE) {
            if (multiplayer) {
                // A start position nobody took.
                t->attributes &= ~TEAM_ATTR_IN_USE;
                t->controller = TEAM_CONTROLLER_COMPUTER;
                teammgr_EliminateTeam(team, 0);
            } else {
                server_SetPlayerTeam(t, TEAM_CONTROLLER_PLAYER);
                int player = AddPlayer(t->name, team, 2, 0);
                server_SetLocalPlayer(player, team, t->megaFaction);
            }
        } else {
            t->eliminated = 0;
            if (t->attributes & TEAM_ATTR_COMPUTER) {
                t->controller = TEAM_CONTROLLER_COMPUTER;
                AddPlayer(t->name, team, 1, 1);
            } else {
                t->controller = TEAM_CONTROLLER_NONE;
            }
        }
    }
}

void server_SetupAttitudes(void) {
    const MissionSetup& setup = server_Setup();
    int n = server_SlotCount();
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            const StartSlot &a = setup.startSlots[i], &b = setup.startSlots[j];
            if (!server_SlotTeam(a) || !server_SlotTeam(b)) continue;
            teammgr_SetRelation(a.team, b.team, ATTITUDE_HOSTILE);
            teammgr_SetRelation(b.team, a.team, ATTITUDE_HOSTILE);
        }
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            const StartSlot &a = setup.startSlots[i], &b = setup.startSlots[j];
            if (!server_SlotTeam(a) || !server_SlotTeam(b) || a.allianceGroup != b.allianceGroup) continue;
            teammgr_SetRelation(a.team, b.team, ATTITUDE_ALLIED);
            teammgr_SetRelation(b.team, a.team, ATTITUDE_ALLIED);
        }
}

// A saved multiplayer game keeps what its staging room chose; without it (an
// older file) the loaded game has the setup's.
const ServerRules* server_SavedRules(int resumed) {
    const BmsDeferred* d = bmsload_GetDeferred();
    return resumed && d->rulesFlag ? &d->rules : nullptr;
}

void server_SetupColours(int multiplayer, const ServerRules* saved) {
    for (int t = 0; t < TEAM_COUNT; t++) colourEntry[t] = saved ? saved->colours[t] : t;
    if (multiplayer && !saved) {
        const MissionSetup& setup = server_Setup();
        for (int i = 0; i < server_SlotCount(); i++) {
            const StartSlot& slot = setup.startSlots[i];
            if (!server_SlotTeam(slot) || slot.colour < 0 || slot.colour >= TEAM_COUNT) continue;
            int previous = colourEntry[slot.team];
            for (int holder = 0; holder < TEAM_COUNT; holder++)
                if (colourEntry[holder] == slot.colour) colourEntry[holder] = previous;
            colourEntry[slot.team] = slot.colour;
        }
    }
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_SetTeamColor(t, team_Colors[colourEntry[t]]);
    if (multiplayer) {
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [](DCB* r) { teammgr_ApplyTeamColorToDCB(r); });
        dcbs_ForEach(OBJDEF_TYPE_BUILDING, [](DCB* r) { teammgr_ApplyTeamColorToDCB(r); });
    }
}

// Items of a kept Kest go back into the slots they were carried in.
void server_RestoreKeptKest(DCB* kest) {
    const MissionSetup& setup = server_Setup();
    int count = setup.keptUnitCount < 0 ? 0 : setup.keptUnitCount > 64 ? 64 : setup.keptUnitCount;
    for (int i = 0; i < count; i++) {
        const KeptUnit& kept = setup.keptUnits[i];
        if (!kest->def || kept.defID != kest->def->id) continue;
        str_SafeCopy(kest->extra->name, kept.name, DCBS_NAME);
        for (int k = 0; k < DCBS_ITEMS; k++) {
            if (kept.items[k].id == 0) continue;
            Equipment* item = equipment_CreateItem(kept.items[k].id);
            if (!item) continue;
            item->charges = kept.items[k].value1;
            item->finderTeams = kept.items[k].value2;
            if (kest->extra->items[k]) equipment_FreeItem(kest->extra->items[k]);
            kest->extra->items[k] = item;
        }
        return;
    }
}

// The campaign Kest's level and experience as the profile keeps them. The
// Kest record is set from a level and a percent through it, so the percent
// is the one whose experience is the profile's: the experience table's
// rounding would otherwise lose a point of progress at every mission start.
// The level comes from a file: it is held to the Kest's range.
void server_ProfileKestLevel(int* level, int* percent) {
    constexpr int kKestMinLevel = 11, kKestMaxLevel = 30;
    int l = playerprofile_GetKestLevel();
    *level = l < kKestMinLevel ? kKestMinLevel : l > kKestMaxLevel ? kKestMaxLevel : l;
    uint32_t exp = playerprofile_GetKestExp();
    int p = 0;
    while (p < 99 && (uint32_t)exp_GetExpAtPercent(*level, p + 1) <= exp) p++;
    *percent = p;
}

void server_AssignKest(DCB* r) {
    const MissionSetup& setup = server_Setup();
    int team = r->extra->team;
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) return;
    int requested;
    if (setup.missiontype == MISSION_TYPE_STORY || setup.missiontype == MISSION_TYPE_STANDALONE)
        requested = setup.requestedHero;
    else if (setup.missiontype == MISSION_TYPE_MULTIPLAYER)
        requested = t->requestedKest;
    else
        return;
    int kest = server_ValidateKest(requested, t->megaFaction);
    missionsetup_SetAssignedHero(kest);

    int story = setup.missiontype == MISSION_TYPE_STORY;
    int level = kStandaloneLevel, percent = 0;
    if (story) {
        // An unnamed campaign Kest keeps the name it has.
        const char* name = playerprofile_GetKestName();
        if (name[0]) str_SafeCopy(r->extra->name, name, DCBS_NAME);
        server_ProfileKestLevel(&level, &percent);
    }
    dcbs_SetLevelAndExperience(r, level, percent);
    if (kest == OBJDEF_ID_NONE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "server_AssignKests()",
                       "Bad Kest Request: Team %i has undefined megafaction (%i)", team, t->megaFaction);
        dcbs_RemoveDCB(r);
        return;
    }
    dcbs_ChangeDCBDef(r, kest, 1, 0);
    dcbs_SetLevelAndExperience(r, level, percent);
    if (story) server_RestoreKeptKest(r);
}
}  // namespace

const ServerData* server_GetData(void) { return &serverData; }
int server_GetColourEntry(int team) { return team >= 0 && team < TEAM_COUNT ? colourEntry[team] : -1; }

void server_GetRules(ServerRules* out) {
    out->options = server_RuleOptions();
    out->victoryCondition = server_RuleVictory();
    for (int t = 0; t < TEAM_COUNT; t++) out->colours[t] = colourEntry[t];
}

void server_ReportError(int code, const char* text, const char* file, int line) {
    int level = ERROR_LEVEL_ERROR;
    const char* message;
    switch (code) {
    case SERVER_ERR_ALREADY_INITIALISED: message = "Server already initialized"; break;
    case SERVER_ERR_NOT_INITIALISED: message = "Server call without ServerData.initialized"; break;
    case SERVER_ERR_CLIENT_LIST: message = "ServerData.clist[] blown"; break;
    case SERVER_ERR_CLIENT_NOT_LOGGED_OUT:
        message = str_Format("Shutdown: client %s not logged out", text ? text : "");
        level = ERROR_LEVEL_WARNING;
        break;
    default: message = "Unknown Error"; break;
    }
    error_Reportf(file, line, level, server_Caption(), 0, 0, "%s", message);
}

void server_SetLocalPlayer(int player, int team, int megaFaction) {
    localPlayer = {player, team, megaFaction};
    dcbs_SetLocalTeam(team);
    playimports_Get()->setLocalPlayer(player, team, megaFaction);
}
int server_GetLocalTeam(void) { return localPlayer.team; }

int server_Init(void) {
    if (serverData.initialised) {
        server_ReportError(SERVER_ERR_ALREADY_INITIALISED, nullptr, __FILE__, __LINE__);
        return 0;
    }
    memset(&serverData, 0, sizeof serverData);
    localPlayer = {};
    rulesSaved = 0;
    serverData.word = 1;
    serverData.initialised = 1;
    for (int t = 0; t < TEAM_COUNT; t++) colourEntry[t] = t;
    return 1;
}

void server_Shutdown(void) {
    if (!serverData.initialised) server_ReportError(SERVER_ERR_NOT_INITIALISED, nullptr, __FILE__, __LINE__);
    memset(&serverData, 0, sizeof serverData);
}

void server_SetupTeams(void) {
    int multiplayer = server_Setup().missiontype == MISSION_TYPE_MULTIPLAYER;
    // A saved multiplayer game has no start slots of its own: who played,
    // and who was beaten, comes from its team table, read before the marks
    // are cleared. Without this every team would be a start position nobody
    // took and be eliminated at once.
    int resumed = multiplayer && server_IsSavedGame();
    int playing[TEAM_COUNT] = {}, beaten[TEAM_COUNT] = {};
    if (resumed)
        for (int team = 1; team < TEAM_COUNT; team++) {
            const TeamRecord* t = teammgr_GetTeam(team);
            playing[team] = server_WasPlaying(t);
            beaten[team] = t->assigned && t->eliminated;
        }
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_GetTeam(t)->assigned = 0;
    teammgr_SetTeamNameServer(0, "Null Team");
    int localNamed = multiplayer ? server_SetupSlots(resumed) : 0;
    if (resumed) server_ResumeSavedPlayers(playing, localNamed);
    server_SetupRemainingTeams(multiplayer);
    // A team beaten before the save stays beaten (a computer team the map
    // names is set up as at any start, which would clear the mark).
    if (resumed)
        for (int team = 1; team < TEAM_COUNT; team++)
            if (beaten[team]) teammgr_GetTeam(team)->eliminated = 1;
    if (multiplayer) server_SetupAttitudes();
    const ServerRules* saved = server_SavedRules(resumed);
    rulesSaved = saved != nullptr;
    if (saved) {
        savedOptions = saved->options & SERVER_OPTION_BUILDING_DEFEAT;
        savedVictory = saved->victoryCondition;
    }
    server_SetupColours(multiplayer, saved);
}

void server_AssignKests(void) {
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        DCB* r = &units[i];
        if (r->kind == 0 || !r->def || r->def->id != OBJDEF_ID_RANDOM_KEST || !r->extra) continue;
        server_AssignKest(r);
    }
}

void server_ApplyFactionEquivalents(void) {
    auto apply = [](DCB* r) {
        if (!(r->flags & DCBF_FACTION_SWAP) || !r->def || !r->extra) return;
        int faction = teammgr_GetMegafaction(r->extra->team);
        int other = buildtree_GetFactionEquivalent(r->def->id, faction);
        if (other != 0 && other != r->def->id && objdef_GetObjDefByID(other)) dcbs_ChangeDCBDef(r, other, 1, 0);
        r->flags &= ~DCBF_FACTION_SWAP;
    };
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, apply);
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, apply);
}

/*
server_Update

Elimination first, then the end of the mission: when no two live playable
teams are hostile, the first live team wins; when no human player is left,
the mission ends without a winner.
*/
void server_Update(void) {
    const MissionSetup& setup = server_Setup();
    if (setup.missiontype != MISSION_TYPE_MULTIPLAYER) return;
    for (int team = 1; team < TEAM_COUNT; team++) {
        TeamRecord* t = teammgr_GetTeam(team);
        if (!t->assigned || t->eliminated) continue;
        if (t->buildingCount == 0 && t->unitCount == 0 && t->buildingsMade == 0 && t->unitsMade == 0 &&
            t->platHarvested == 0) {
            t->eliminated = 1;  // a slot nobody played
            continue;
        }
        int lost;
        if (server_RuleOptions() & SERVER_OPTION_BUILDING_DEFEAT)
            lost = (t->attributes & TEAM_ATTR_PLAYABLE) && t->buildingCount == 0;
        else
            lost = t->buildingCount == 0 && t->unitCount == 0;
        if (server_RuleVictory() == 4 && t->unitCount == 0) lost = 1;
        if (lost) teammgr_EliminateTeam(team, 0);
    }

    auto live = [](const TeamRecord* t) { return t->assigned && !t->eliminated; };
    int hostile = 0;
    for (int a = 1; a < TEAM_COUNT && !hostile; a++) {
        const TeamRecord* ta = teammgr_GetTeam(a);
        if (!live(ta) || !(ta->attributes & TEAM_ATTR_PLAYABLE)) continue;
        for (int b = 1; b < TEAM_COUNT; b++) {
            const TeamRecord* tb = teammgr_GetTeam(b);
            if (b == a || !live(tb) || !(tb->attributes & TEAM_ATTR_PLAYABLE)) continue;
            if (teammgr_GetRelation(a, b) == ATTITUDE_HOSTILE) {
                hostile = 1;
                break;
            }
        }
    }
    if (!hostile) {
        for (int team = 0; team < TEAM_COUNT; team++)
            if (live(teammgr_GetTeam(team))) {
                missionend_ShowPopup(1, team, 0);
                return;
            }
        missionend_ShowPopup(1, 0, 0);  // nobody left at all
        return;
    }
    for (int team = 1; team < TEAM_COUNT; team++) {
        const TeamRecord* t = teammgr_GetTeam(team);
        if (live(t) && t->controller == TEAM_CONTROLLER_PLAYER) return;
    }
    missionend_ShowPopup(1, 0, 0);
}

void server_Resume(void) { gameloop_SetPaused(0); }

int server_FindOpenTeam(int randomSwitch) {
    int open[TEAM_COUNT];
    int n = 0;
    for (int team = 1; team < TEAM_COUNT; team++) {
        const TeamRecord* t = teammgr_GetTeam(team);
        if (!t->assigned && (t->attributes & TEAM_ATTR_PLAYABLE)) open[n++] = team;
    }
    if (n == 0) return -1;
    if (!randomSwitch) return open[0];
    int counter = gameloop_GetTickCounter();
    if (counter < 0) counter = -counter;
    return open[counter % n];
}

int server_PickRandomKest(int megaFaction) {
    const FactionKests* f = server_FactionKests(megaFaction);
    if (!f) return OBJDEF_ID_NONE;
    return f->kests[rand_WholeNumber(1, 5)];
}

int server_ValidateKest(int definition, int megaFaction) {
    const FactionKests* f = server_FactionKests(megaFaction);
    if (!f) return OBJDEF_ID_NONE;
    for (int k : f->kests)
        if (k == definition) return definition;
    return f->fallback;
}
