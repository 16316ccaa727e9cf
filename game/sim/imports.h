// What the simulation asks of the folders above it: the interface's notices,
// answers and sounds, and the missions' folder's self-orders, the computer
// player's notices and the scripts' answers. An entry left unfilled does
// nothing and answers "no", so the simulation runs alone (tests, the
// headless runner) all the same.
//
// Who fills it: one function per program, from the "imports" step of the
// start-up list the program runs, setting the table once: the game's list
// (gamestart's, with the missions' folder's entries: gamestart_SimEntries),
// the interface's and the front end's (uistart_SimEntries, which adds the
// interface's: c3_SimEntries), the game program (main_FillImports) and the
// simulation runner (simrun_StartGame). The step's shutdown puts the table
// back as it was. The providing modules only write their entries into a
// table handed to them (player_SimEntries, playerai_SimEntries,
// scriptbin_SimEntries, c3_SimEntries); none sets it.
//
// Everything here only decides what this machine shows and hears, and what
// the entries return never changes simulation state, except:
//
//   inCinematic      a cinematic starts and ends through commands and
//                    scripts, in the same frames on every machine.
//   findInBuildTree  the row and slot of a faction's build tree (the
//                    object's team's, the same on every machine); the
//                    object record keeps them for the interface's
//                    counters, which alone read them back.
//   isFocus, isShown decide only whether the interface is asked to refresh
//                    its HUD.
//   order*           the orders units give themselves (a unit walking over
//                    to an ally that can hit its attacker, a harvester sent
//                    to a mine it found, a spell that sends its caster at the
//                    target, a summoned pet told to guard its owner, a
//                    produced unit sent to its rally point). They change the
//                    simulation: every peer derives them alike, the command
//                    queue takes them with issued 0, never sends them, and
//                    runs them on every machine. The missions' folder fills
//                    them when it starts; the default refuses (answers 0).
//   spellApplied     a spell was applied to an object: the mission scripts
//                    keep the object of certain spells as their trigger
//                    object (condition 3.6). Every peer applies the same
//                    spells in the same frame. The missions' folder fills
//                    it when a mission starts; the default does nothing.
//   upgradeGained,   the computer player's notices: a team gained an
//   researchEnded,   upgrade (a building's own upgrade too, which the team
//   listObject,      record does not keep), a research left the head of a
//   countTeams       building's queue, or an object joined or left the
//                    objects in use or a team (add 1 after it joined, 0
//                    before it leaves); countTeams takes the once-a-second
//                    counts at the end of the object update of every 50th
//                    frame. The computer player's marks, lists and counts
//                    are simulation state: every peer gives the same notices
//                    in the same frame. The missions' folder fills them when
//                    a mission starts; the default does nothing.
//
// Sounds return the sample they started, which only the sound emitters keep
// (to stop a loop), never the simulation's state.
#pragma once
#include <cstdint>

struct DCB;
struct MilesSample;

// Routing values of playSound's category (the sound front end's).
enum : int {
    SIM_SOUND_EFFECTS = 1,
    SIM_SOUND_SPEECH = 2,
    SIM_SOUND_AMBIENT = 4,
};

// The slot word a building stores in its record's build-tree slot.
constexpr int SIM_BUILD_SLOT_BUILDING = 255;
// The longest message line the interface keeps.
constexpr int SIM_MESSAGE_TEXT = 256;

struct SimImports {
    // Notices to the interface.
    void (*postAlert)(int kind, float x, float y, int a, int b) = [](int, float, float, int, int) {};  // cells
    void (*addPing)(int32_t x, int32_t y, uint32_t colour) = [](int32_t, int32_t, uint32_t) {};
    void (*addMessageLine)(const char* text, int type, int value) = [](const char*, int, int) {};
    void (*showLevelUp)(const DCB* unit) = [](const DCB*) {};
    void (*showRankUp)(const DCB* unit) = [](const DCB*) {};
    // A team's share of a bounty paid at the victim (once for each share).
    void (*showPlatGain)(const DCB* object, int amount) = [](const DCB*, int) {};
    void (*refreshHUD)(void) = [] {};
    void (*refreshHUDWindow)(int window) = [](int) {};  // 0..9
    void (*refreshCommandPanel)(void) = [] {};
    void (*refreshPlayerList)(void) = [] {};
    void (*refreshAfterUpgrade)(void) = [] {};
    // A dying object stops being selected, focused or a targeting source; a
    // removed one also stops being hovered or portrayed.
    void (*objectKilled)(DCB* object) = [](DCB*) {};
    void (*objectRemoved)(DCB* object) = [](DCB*) {};
    void (*knightAdded)(DCB* object) = [](DCB*) {};  // the local team's Knights
    void (*knightRemoved)(DCB* object) = [](DCB*) {};
    void (*clearBuildTreeCounters)(void) = [] {};
    void (*countBuildTreeEntry)(int row, int slot) = [](int, int) {};  // slot SIM_BUILD_SLOT_BUILDING: the building
    void (*localDefeat)(void) = [] {};  // this machine's team is out: the fog goes, the defeat shows
    // An object's visual was set up or changed (created, a ground item's
    // model): the view places it by running its view record's update.
    void (*visualChanged)(DCB* object) = [](DCB*) {};
    // An object of the local player's groups is about to change sides (it
    // still counts as local): it leaves every group.
    void (*objectChangesTeam)(DCB* object) = [](DCB*) {};
    // A script's select mode: the object becomes the player's whole selection.
    void (*selectObject)(DCB* object) = [](DCB*) {};

    // Answers (see the top of this file).
    int (*inCinematic)(void) = [] { return 0; };
    // The row (faction x 13 + building slot) holding the definition, 0 for
    // none; slot -1 is the building itself, 0..2 one of the units it trains.
    int (*findInBuildTree)(int defID, int megaFaction, int* slot) = [](int, int, int*) { return 0; };
    int (*isFocus)(const DCB* object) = [](const DCB*) { return 0; };
    int (*isShown)(const DCB* object) = [](const DCB*) { return 0; };  // focus, selected or in the selection

    // Sounds. playSound plays "folder\file" and returns the sample or null.
    MilesSample* (*playSound)(const char* file, float x, float y, int loop, const char* folder, int category,
                              float volumeScale, int forceMp3) = [](const char*, float, float, int, const char*, int,
                                                                    float, int) -> MilesSample* { return nullptr; };
    void (*playGameMessage)(int n) = [](int) {};
    // A unit's voice for an event (1 select, 5 death, 6 ready, 11 level up,
    // 12 and 14 rank up ...); -1 plays nothing.
    void (*playUnitSound)(const DCB* object, int event, int atPosition) = [](const DCB*, int, int) {};
    void (*playSpellSound)(const DCB* object, const char* name, int caster) = [](const DCB*, const char*, int) {};
    void (*playBuildingSound)(const DCB* object, int event) = [](const DCB*, int) {};
    // The attacker's impact sound (weaponType: its active weapon's type, 0
    // for none; the sound finds the weapon's own sound name), a splash of a
    // local unit in water, and an object's positional samples following it
    // after it moved. What this machine hears only.
    void (*playAttackSound)(int weaponType, const DCB* object) = [](int, const DCB*) {};
    void (*playWaterSplash)(const DCB* object) = [](const DCB*) {};
    void (*updateObjectSamples)(const DCB* object) = [](const DCB*) {};

    // The ambient sound emitters' samples and the mission's sound list.
    int (*sampleStillPlays)(MilesSample* sample) = [](MilesSample*) {
        return -1;
    };  // -1: unknown, a kept loop plays on
    void (*sampleLevels)(MilesSample* sample, float* left, float* right) = [](MilesSample*, float*, float*) {};
    void (*sampleEnd)(MilesSample* sample) = [](MilesSample*) {};
    void (*sampleTag)(MilesSample* sample, const DCB* object) = [](MilesSample*, const DCB*) {};
    int (*inView)(float x, float y, float z, float radius) = [](float, float, float, float) { return 1; };
    const char* (*soundFile)(int soundID) = [](int) -> const char* { return nullptr; };

    // The self-orders (see the top of this file); 1 when queued.
    int (*orderMoveTo)(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int value3,
                       int queued,
                       int issued) = [](int, int, const int32_t*, int, int, int, int, int, int, int) { return 0; };
    int (*orderHarvest)(int team, int count, const int32_t* ids, int mine, int queued,
                        int issued) = [](int, int, const int32_t*, int, int, int) { return 0; };
    int (*orderAttack)(int team, int count, const int32_t* ids, int target, int queued,
                       int issued) = [](int, int, const int32_t*, int, int, int) { return 0; };
    // On to the point or the target, then guarding the target.
    int (*orderAdvance)(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                        int issued) = [](int, int, const int32_t*, int, int, int, int, int, int) { return 0; };
    // value: the follow range around the target.
    int (*orderGuard)(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                      int issued) = [](int, int, const int32_t*, int, int, int, int, int, int) { return 0; };

    // The mission scripts' notice (see the top of this file): spell id
    // applied by the caster (null for none) to the target.
    void (*spellApplied)(DCB* caster, DCB* target, int spellID) = [](DCB*, DCB*, int) {};

    // The computer player's notices (see the top of this file).
    void (*upgradeGained)(int team, int upgradeID) = [](int, int) {};
    void (*researchEnded)(int team, int upgradeID) = [](int, int) {};
    void (*listObject)(DCB* object, int add) = [](DCB*, int) {};
    void (*countTeams)(void) = [] {};
};

// The table in force; never null, every entry set.
const SimImports* simimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
// Only the fill functions named at the top call it (and tests).
void simimports_Set(const SimImports* imports);
