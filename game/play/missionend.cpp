// The mission-end flow (see missionend.h).
#include "game/play/missionend.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"

#include <algorithm>
#include <cstring>

#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/play/server.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/str.h"
#include "shared/core/textids.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"

namespace {
// The state shared by the whole flow. missionend_ShowPopup notes the winner and opens a box,
// missionend_OnPopupAnswer or missionend_OnResultClosed takes it from there, and
// missionend_RecordResults reads resultsTeam, so that field must be set before the results are
// recorded.
MissionEndData endData;
// The interface's callbacks. Each may be null, so every use tests the pointer first; with no
// showPopup hook no box opens and the game is not paused for one.
MissionEndHooks hooks = {nullptr, nullptr, nullptr};

constexpr int kTextVictory = 812, kTextDefeat = 813;
constexpr int kGameMessageAllied = 47, kGameMessageBeaten = 46;
constexpr uint32_t kUnitNotKept = 0x800000;  // DCBF_NOT_KEPT
constexpr uint32_t kUnitDying = 0x100;       // DCBF_DYING
constexpr uint32_t kTroopLocked = 0x1;       // TroopRecord.flags: kept in the army

struct KindRow {
    int kind, textID, buttonSet;
};
// The boxes that ask before leaving (kinds 2 to 5).
constexpr KindRow kKinds[] = {
    {MISSIONEND_LEAVE_MISSION, 964, 3},
    {MISSIONEND_LEAVE_PROGRAM, 603, 3},
    {MISSIONEND_LOAD_GAME, 965, 3},
    {MISSIONEND_HOST_LOST, 1722, 1},
    {MISSIONEND_OUT_OF_STEP, TEXT_OUT_OF_STEP_ID, 1},
};

void PauseWindow(int show) {
    if (hooks.showPauseWindow) hooks.showPauseWindow(show);
}

// A popup holds the game; the pause window shows only where the game did
// pause (a mission without a network game).
void Pause(void) {
    gameloop_SetPaused(1);
    if (gameloop_IsPaused()) PauseWindow(1);
}

// Hides the pause window without asking whether Pause showed it, so the hook must accept a hide
// with no show before it.
void Unpause(void) {
    gameloop_SetPaused(0);
    PauseWindow(0);
}

// Returns 1 when the interface took the box and 0 when it did not; in the second case pendingKind
// is withdrawn and the game runs on. The hook is handed the caller's local record, which is gone
// after the call, while lastPopup keeps a copy.
int Show(const MissionEndPopup& popup) {
    endData.lastPopup = popup;
    endData.pendingKind = popup.kind;
    if (!hooks.showPopup || !hooks.showPopup(&popup)) {
        endData.pendingKind = 0;
        return 0;
    }
    Pause();
    return 1;
}

// The definition's own name, which a unit bears until it is named.
const char* DefaultName(int defID) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def) return "";
    const DescRecord* d = def->textID != 0 ? desc_GetByID(def->textID) : nullptr;
    return d && d->id != 0 && d->name ? d->name : def->name;
}

// An unknown definition counts as type 0, so the sort still works on a record whose definition is
// gone.
int UnitTypeOf(int defID) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    return def ? def->unit_type : 0;
}

// True when a comes before b in the kept lists.
bool KeptBefore(const KeptUnit& a, const KeptUnit& b) {
    int ta = UnitTypeOf(a.defID), tb = UnitTypeOf(b.defID);
    if (ta != tb) return ta > tb;
    if (a.level != b.level) return a.level > b.level;
    if (a.defID != b.defID) return a.defID > b.defID;
    return a.expPercent > b.expPercent;
}

// The first team a player may take: assigned and playable.
int PlayerTeam(void) {
    for (int team = 0; team < TEAM_COUNT; team++) {
        const TeamRecord* t = teammgr_GetTeam(team);
        if (t && t->assigned && (t->attributes & TEAM_ATTR_PLAYABLE)) return team;
    }
    return -1;
}

// Fills both kept lists from the units still on the map, adds the roster, sorts, then hands copies
// to the profile and the troop lists. The caller must pass a valid team, as its record is used
// without a test.
void RecordKeptUnits(int team) {
    MissionData& data = *mission_GetDataForTest();
    MissionSetup& setup = *missionsetup_Edit();
    // Both counts start at zero because mission_RecordKeptUnit appends; otherwise the units of an
    // earlier mission would stay in front.
    setup.keptUnitCount = 0;
    data.keptTroopCount = 0;
    int faction = teammgr_GetTeam(team)->megaFaction;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        if (!u->def || !u->extra || u->extra->team != team || (u->flags & kUnitNotKept)) return;
        // A unit of another faction stays behind even when it belongs to the player's team.
        if (u->def->mega_faction != faction) return;
        // The assigned hero's experience and level go to the profile before mission_RecordKeptUnit
        // decides on the unit, so they are stored even if the list then refuses it.
        if (u->def->unit_type == UNITTYPE_KEST && u->def->id == setup.assignedHero)
            playerprofile_StoreKestForNextMission(u->def->id, (uint32_t)u->extra->experience, u->extra->level);
        mission_RecordKeptUnit(u);
    });
    // The merge has to come before the sort, since it appends roster units at the end or
    // overwrites records in the middle.
    mission_MergeRoster();
    mission_SortKeptUnits();
    // Troops wait in the reserve, to be taken for their cost; heroes and
    // knights go along into the next mission, locked and free.
    static_assert(sizeof(TroopRecord) == sizeof(KeptUnit), "the profile keeps the kept-unit records as they are");
    // One bound, PLAYERPROFILE_TROOPS, limits the copies from both lists, so the source arrays
    // must have exactly that many records.
    static_assert(sizeof setup.keptUnits / sizeof setup.keptUnits[0] == PLAYERPROFILE_TROOPS);
    static_assert(MISSION_KEPT_TROOPS == PLAYERPROFILE_TROOPS);
    TroopRecord army[PLAYERPROFILE_TROOPS], reserve[PLAYERPROFILE_TROOPS];
    int armyCount = std::clamp(setup.keptUnitCount, 0, PLAYERPROFILE_TROOPS);
    int reserveCount = std::clamp(data.keptTroopCount, 0, PLAYERPROFILE_TROOPS);
    memcpy(army, setup.keptUnits, (size_t)armyCount * sizeof(TroopRecord));
    // Only the local copies are locked and made free; setup.keptUnits keeps the records as they
    // were built.
    for (int i = 0; i < armyCount; i++) {
        army[i].flags |= kTroopLocked;
        army[i].transferCost = 0;
    }
    memcpy(reserve, data.keptTroops, (size_t)reserveCount * sizeof(TroopRecord));
    playerprofile_StoreTroopsForNextMission(army, armyCount);
    playimports_Get()->setTroopLists(army, armyCount, reserve, reserveCount);
    mission_SetMissionType(MISSION_TYPE_STORY, 1);
}
}  // namespace

void missionend_SetHooks(const MissionEndHooks* h) {
    if (h)
        hooks = *h;
    else
        hooks = MissionEndHooks{nullptr, nullptr, nullptr};
    // Another interface: no box of the one before is open any more.
    endData.pendingKind = 0;
    endData.decidedShown = 0;
}

const MissionEndData* missionend_GetData(void) { return &endData; }

// Clears what the last mission left. With decidedShown still set, missionend_ShowPopup would
// ignore the next decision in a story or standalone mission.
void missionend_Reset(void) {
    teammgr_UpdateTeamCounts();
    endData.resultsValid = 0;
    endData.resultsTeam = 0;
    endData.popupCount = 0;
    endData.lastKind = endData.lastTeam = endData.lastTextID = 0;
    endData.pendingKind = 0;
    endData.decidedShown = 0;
    memset(&endData.lastPopup, 0, sizeof endData.lastPopup);
}

const char* missionend_ResultPicture(int won, int campaign) {
    if (campaign == 1) return won ? "Victory_JT.tga" : "Defeat_JT.tga";
    if (campaign == 2) return won ? "Victory_VQ.tga" : "Defeat_VQ.tga";
    return won ? "Victory_QM.tga" : "Defeat_QM.tga";
}

/*
missionend_RecordResults

The mission type, flags and campaign, and the result record of every team
that took part, seen from the results team; after a story mission the
player's units are kept when his team is the results team.
*/
void missionend_RecordResults(void) {
    const MissionSetup& setup = *missionsetup_Get();
    mission_SetResults(setup.missiontype, (int32_t)setup.flags, setup.campaign);
    endData.resultsValid = 1;
    int rt = endData.resultsTeam;
    int local = server_GetLocalTeam();
    // Results start at team 1; team 0 gets no record, and elsewhere in this flow a winner of 0
    // stands for no winning team.
    for (int team = 1; team <= MISSION_TEAM_RESULTS && team < TEAM_COUNT; team++) {
        MissionTeamResult r;
        memset(&r, 0, sizeof r);
        const TeamRecord* t = teammgr_GetTeam(team);
        if (!t->assigned || !(t->attributes & TEAM_ATTR_IN_USE)) {
            // An unused team still gets its zeroed record, with valid 0, so that no numbers of an
            // earlier mission remain in its place.
            mission_SetTeamResult(team, &r);
            continue;
        }
        // The results team counts as allied with itself; for another team both sides must hold the
        // allied attitude, so a one-sided alliance does not count.
        r.allied = team == rt || (teammgr_GetRelation(team, rt) >= ATTITUDE_ALLIED &&
                                  teammgr_GetRelation(rt, team) >= ATTITUDE_ALLIED);
        str_SafeCopy(r.name, t->name, sizeof r.name);
        // The position gives each number its meaning: 0 is units made, 13 to 15 the level rises,
        // 16 to 18 the rank rises, 20 the items found. An entry put in the middle would shift all
        // those after it for whoever reads stats by index.
        const int32_t stats[21] = {
            t->unitsMade,        t->buildingsMade, t->enemyUnitsKilled,   t->enemyBuildingsDestroyed,
            t->platHarvested,    t->unitsLost,     t->buildingsLost,      t->buildingsConverted,
            t->knightsMade,      t->knightsLost,   t->enemyKnightsKilled, t->kestsLost,
            t->enemyKestsKilled, t->levelRises[0], t->levelRises[1],      t->levelRises[2],
            t->rankRises[0],     t->rankRises[1],  t->rankRises[2],       t->experienceGained,
            t->itemsFound,
        };
        memcpy(r.stats, stats, sizeof stats);
        r.valid = 1;
        mission_SetTeamResult(team, &r);
        if (team == local) {
            // The endSoundOff hook silences only the beaten message; the allied one plays
            // regardless.
            if (r.allied)
                playimports_Get()->playGameMessage(kGameMessageAllied);
            else if (!(hooks.endSoundOff && hooks.endSoundOff()))
                playimports_Get()->playGameMessage(kGameMessageBeaten);
        }
    }
    if (setup.missiontype != MISSION_TYPE_STORY) return;
    int player = PlayerTeam();
    // Units are kept only if the player's team is the results team. Otherwise the story mission is
    // marked with result 2 instead of the 1 that RecordKeptUnits sets, and the kept lists are not
    // touched here.
    if (player < 0 || player != rt) {
        mission_SetMissionType(MISSION_TYPE_STORY, 2);
        return;
    }
    RecordKeptUnits(player);
}

// Opens the box for one kind of ending. Here textID names a string of the map, shown as
// missionText, while popup.textID is the built-in heading chosen below. An id of 0 or one without
// a string leaves missionText empty.
void missionend_ShowPopup(int kind, int team, int textID) {
    // The credits end at once for any kind, without a box and without counting as a popup.
    if (mission_IsCredits()) {
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
        return;
    }
    endData.popupCount++;
    endData.lastKind = kind;
    endData.lastTeam = team;
    endData.lastTextID = textID;

    MissionEndPopup popup;
    memset(&popup, 0, sizeof popup);
    popup.kind = kind;
    popup.team = team;
    if (textID != 0)
        if (const char* s = mission_GetString(textID)) str_SafeCopy(popup.missionText, s, sizeof popup.missionText);

    const MissionSetup& setup = *missionsetup_Get();
    if (kind == MISSIONEND_DECIDED) {
        // A mission is decided once: a second decision (two scripts ending
        // it in one frame, or one in the frames before the end takes hold)
        // neither changes the winner nor shows a second box and tune.
        if (endData.decidedShown) return;
        endData.winner = team;
        // A multiplayer mission shows no box here: the results are recorded at once, with the
        // winner as results team, and the end is requested.
        if (setup.missiontype == MISSION_TYPE_MULTIPLAYER) {
            endData.resultsTeam = team;
            missionend_RecordResults();
            gameloop_RequestState(MAIN_STATE_ENDMISSION);
            return;
        }
        if (setup.missiontype != MISSION_TYPE_STORY && setup.missiontype != MISSION_TYPE_STANDALONE) return;
        // Team 0 is no winner, so a decision for team 0 gives the defeat box even if the local
        // team were 0.
        popup.won = team != 0 && team == server_GetLocalTeam();
        popup.textID = popup.won ? kTextVictory : kTextDefeat;
        popup.buttonSet = 1;
        popup.frame = "VD_Popup.tga";
        popup.picture = missionend_ResultPicture(popup.won, setup.campaign);
        popup.music = popup.won ? "WinMission.mp3" : "LoseMission.mp3";
        // Set only if the box really opened; after a refusal a later decision may try again.
        endData.decidedShown = Show(popup);
        return;
    }
    // A kind not in the table opens nothing, though it has already been counted and noted as the
    // last one.
    for (const KindRow& row : kKinds)
        if (row.kind == kind) {
            popup.textID = row.textID;
            popup.buttonSet = row.buttonSet;
            Show(popup);
            return;
        }
}

// Called when a box closes. Apart from the decided and out-of-step boxes, which act on any answer,
// only a confirm does something; any other answer just resumes the game.
void missionend_OnPopupAnswer(int kind, int answer) {
    endData.pendingKind = 0;
    if (kind == MISSIONEND_DECIDED) {
        // Returns without unpausing here because missionend_OnResultClosed does that itself.
        missionend_OnResultClosed();
        return;
    }
    if (kind == MISSIONEND_OUT_OF_STEP) {
        // Its game cannot go on with the others: it ends as a lost one does,
        // the statistics first.
        endData.resultsTeam = 0;
        missionend_RecordResults();
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
        Unpause();
        return;
    }
    if (answer == MISSIONEND_ANSWER_CONFIRM) {
        int local = server_GetLocalTeam();
        switch (kind) {
        case MISSIONEND_LEAVE_MISSION:
            player_CommandConcede(local, 1, 1);
            missionend_RecordResults();
            gameloop_RequestState(MAIN_STATE_ENDMISSION);
            break;
        // Leaving the program concedes but records no results, unlike leaving the mission; loading
        // a game records results but does not concede.
        case MISSIONEND_LEAVE_PROGRAM:
            player_CommandConcede(local, 1, 1);
            gameloop_RequestState(MAIN_STATE_QUIT);
            break;
        case MISSIONEND_LOAD_GAME:
            missionend_RecordResults();
            gameloop_RequestState(MAIN_STATE_LOADGAME);
            break;
        default: break;
        }
    }
    Unpause();
}

void missionend_OnResultClosed(void) {
    endData.pendingKind = 0;
    // Must precede missionend_RecordResults, which judges alliances and the keeping of units by
    // resultsTeam.
    endData.resultsTeam = endData.winner;
    missionend_RecordResults();
    gameloop_RequestState(MAIN_STATE_ENDMISSION);
    const MissionSetup& setup = *missionsetup_Get();
    int won = endData.winner != 0 && endData.winner == server_GetLocalTeam();
    if (won && setup.missiontype == MISSION_TYPE_STORY) {
        // Tested before the advance, while the profile still points at the mission just won.
        if (playerprofile_GetCurrentMission() == PLAYERPROFILE_LAST_MISSION) {
            playerprofile_MarkCampaignWon();
            // After the last mission nothing is carried on, so the lists that
            // missionend_RecordResults has just filled are emptied again.
            missionsetup_Edit()->keptUnitCount = 0;
            mission_GetDataForTest()->keptTroopCount = 0;
            playerprofile_AdvanceMission();
        } else {
            playerprofile_AdvanceMission();
            playerprofile_RevealCurrentMission(1);
        }
    }
    Unpause();
}

// ------------------------------------------------------------ kept units

int missionend_UnitValue(int level, int buildTime, int cost) {
    // Worked in double: a table's extreme build time or cost must neither
    // overflow nor wrap the 16-bit field.
    double v = (1.0 + 0.1 * ((double)level - 1.0)) * (1.0 + 0.02 * ((double)buildTime - 25.0)) *
               (1.0 + 0.00625 * ((double)cost - 80.0)) * 8.0;
    // Written as a negated test so that a NaN would also end as 0 and never reach the conversion
    // to int.
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return (int)v;
}

// Accepts null and units without definition or extra data, answering 0. A dying unit is refused
// unless it is a Kest; certain definitions never qualify, and ownerID must be 0.
int missionend_UnitQualifies(const DCB* u) {
    if (!u || u->kind != OBJDEF_TYPE_OBJECT || !u->def || !u->extra) return 0;
    if (u->flags & kUnitNotKept) return 0;
    if ((u->flags & kUnitDying) && u->def->unit_type != UNITTYPE_KEST) return 0;
    int id = u->def->id;
    if ((id >= 132 && id <= 134) || id == 8 || id == 20 || id == 33) return 0;
    return u->extra->ownerID == 0;
}

// Overwrites the whole record. The unit must have its definition and extra data, which
// missionend_UnitQualifies checks beforehand.
void missionend_BuildKeptUnit(const DCB* u, KeptUnit* out) {
    memset(out, 0, sizeof *out);
    str_SafeCopy(out->name, u->extra->name, sizeof out->name);
    int type = u->def->unit_type;
    int level = u->extra->level > 0 ? u->extra->level : 0;
    // Only troops carry a value; heroes and knights get 0 and are marked by flag 1 instead. A
    // negative level has been raised to 0 above, so it cannot wrap in the 16-bit field.
    out->value = type == UNITTYPE_TROOP ? (uint16_t)missionend_UnitValue(level, u->def->buildingTime, u->def->cost) : 0;
    out->defID = (uint16_t)u->def->id;
    out->level = (uint16_t)level;
    out->expPercent = (uint16_t)dcbs_GetExperiencePercent(u);
    out->flags = type == UNITTYPE_TROOP ? 0u : 1u;
    // The statistics as the rank gives them, without what auras and
    // equipment add for the moment: read in their base form, so the unit
    // itself is left as it is.
    StatDisplay s;
    dcb_GetAttackStatDisplay(u, &s, 1);
    // Packs the kind into the low byte and the value into the upper 16 bits: kind 2 with value 10
    // becomes 0x000A0002. The unsigned casts keep a negative value from spreading its sign over
    // other bits.
    out->stats[0] = (int32_t)((uint32_t)(uint8_t)s.kind | ((uint32_t)(uint16_t)s.value << 16));
    dcb_GetSpeedStatDisplay(u, &s, 1);
    out->stats[1] = (int32_t)((uint32_t)(uint8_t)s.kind | ((uint32_t)(uint16_t)s.value << 16));
    for (int k = 1; k <= 6; k++) {
        dcb_GetArmorStatDisplay(u, k, &s, 1);
        // Armour kinds 1 to 6 land in stats[2] to stats[7], after attack in 0 and speed in 1.
        out->stats[1 + k] = (int32_t)((uint32_t)(uint8_t)s.kind | ((uint32_t)(uint16_t)s.value << 16));
    }
    // An item keeps its slot number; an empty slot stays zero from the memset, so later items do
    // not move up.
    for (int i = 0; i < 4 && i < DCBS_ITEMS; i++)
        if (const Equipment* e = u->extra->items[i]) {
            out->items[i].id = (uint16_t)e->id;
            out->items[i].value1 = (uint16_t)e->charges;
        }
}

// Sorts a qualifying unit by type: troops go to the mission's keptTroops, heroes and knights to
// the setup's keptUnits, and other types are refused. Returns 0 as well when the list is full;
// nothing is displaced here.
int mission_RecordKeptUnit(const DCB* u) {
    if (!missionend_UnitQualifies(u)) return 0;
    int type = u->def->unit_type;
    if (type == UNITTYPE_TROOP) {
        MissionData& data = *mission_GetDataForTest();
        if (data.keptTroopCount < 0 || data.keptTroopCount >= MISSION_KEPT_TROOPS) return 0;
        missionend_BuildKeptUnit(u, &data.keptTroops[data.keptTroopCount++]);
        return 1;
    }
    if (type != UNITTYPE_KEST && type != UNITTYPE_KNIGHT) return 0;
    MissionSetup& setup = *missionsetup_Edit();
    if (setup.keptUnitCount < 0 || setup.keptUnitCount >= 64) return 0;
    missionend_BuildKeptUnit(u, &setup.keptUnits[setup.keptUnitCount++]);
    return 1;
}

// Adds the units that left during the mission to the kept troops. While there is room they are
// appended; after that each may only displace a lesser troop, and is dropped if none fits. The
// roster itself is not changed.
void mission_MergeRoster(void) {
    MissionData& data = *mission_GetDataForTest();
    int rosterCount = std::clamp(data.rosterCount, 0, MISSION_ROSTER);
    for (int r = 0; r < rosterCount; r++) {
        const KeptUnit& unit = data.roster[r];
        if (data.keptTroopCount < MISSION_KEPT_TROOPS) {
            data.keptTroops[data.keptTroopCount++] = unit;
            continue;
        }
        for (int k = 0; k < MISSION_KEPT_TROOPS; k++) {
            KeptUnit& kept = data.keptTroops[k];
            // A troop whose name differs from its definition's default is never displaced,
            // whatever its value.
            if (strncmp(kept.name, DefaultName(kept.defID), sizeof kept.name) != 0) continue;
            // The first default-named troop of lower value gives way, not the weakest. With values
            // 20 and 5 in that order, a roster unit worth 30 replaces the 20. An equal value does
            // not displace.
            if (kept.value >= unit.value) continue;
            kept = unit;
            break;
        }
    }
}

void missionend_SortUnits(KeptUnit* units, int count) {
    if (!units || count <= 1) return;
    // The stable sort leaves units that tie on all four keys in the order they were recorded.
    std::stable_sort(units, units + count, KeptBefore);
}

// Sorts the two lists separately. The counts are clamped to the arrays, so a bad count cannot lead
// the sort past their ends.
void mission_SortKeptUnits(void) {
    MissionData& data = *mission_GetDataForTest();
    missionend_SortUnits(data.keptTroops, std::clamp(data.keptTroopCount, 0, MISSION_KEPT_TROOPS));
    MissionSetup& setup = *missionsetup_Edit();
    missionend_SortUnits(setup.keptUnits, std::clamp(setup.keptUnitCount, 0, 64));
}
