// Teams and relations. The team table is the simulation's: every field a
// peer compares goes through the CRC in file form, never as raw memory, so
// the comparison does not depend on how this build lays the record out.
#include "game/sim/teammgr.h"

#include <cstring>
#include <initializer_list>

#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/statevisit.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/util.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/data/team.h"
#include "shared/data/upgrade.h"

// Holds the simulation's one table of teams, the attitudes between them and the build
// restrictions, all in the static record tm. teammgr_Init clears it and builds the relations; a
// diplomatic table set later takes effect only when teammgr_BuildRelations runs again. Loading
// decodes records from their file form into tm, and play then changes them through the setters,
// the statistics counters and teammgr_EliminateTeam. teammgr_UpdateTeamCounts derives unit counts
// and caps from the objects that exist. For saving and for the peers' CRC the records are encoded
// back into file form, while teammgr_Visit names the same fields for the state hash and dump.
static struct {
    int initialised;
    int namedTeams;
    TeamRecord teams[TEAM_COUNT];
    int32_t relations[TEAM_COUNT][TEAM_COUNT];
    uint8_t diplomatic[TEAM_COUNT * TEAM_COUNT];
    TeamRestrictions restrictions;
    uint8_t crcTable[TEAM_TABLE_SIZE];  // the team list as peers compare it
} tm;

// The encoder and decoder copy the whole record by this size and address it by file offsets, so a
// field added or padded would shift what they read. The size alone does not catch two fields that
// have changed places.
static_assert(sizeof(TeamRecord) == TEAM_RECORD_SIZE, "the in-memory team record has the file's size");

// The result is 0 so that the index check can report and fail in one return.
static int ReportRange(int team) {
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "Team Manager", "teamindex %i out of range", team);
    return 0;
}

// Reports a bad index as well as refusing it. Callers for whom a bad index is an ordinary case go
// through teammgr_GetTeam, which answers null without a report.
int teammgr_IsValidTeamIndex(int team) {
    if (team >= 0 && team < TEAM_COUNT) return 1;
    return ReportRange(team);
}

int teammgr_Init(void) {
    memset(&tm, 0, sizeof tm);
    for (int t = 0; t < TEAM_COUNT; t++) tm.teams[t].index = t;
    // The diplomatic bytes are all 0 here, and 0 swaps to 1, so every team begins with attitude 1
    // toward every other and ATTITUDE_SELF toward itself.
    teammgr_BuildRelations();
    if (file_Exists("teamcolors.tab")) team_ReadTeamColors("teamcolors.tab");
    tm.initialised = 1;
    return 1;
}

void teammgr_Shutdown(void) {}

// Brightens a team colour for display and makes its top byte 0xFF. A colour with all three
// channels at 128 or more gets the small factor: 0xC0C0C0 is scaled by 1.2, but 0xFF0000, whose
// green and blue are 0, by 2.0.
static uint32_t DisplayColor(uint32_t value) {
    uint32_t r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
    float factor = (r >= 128 && g >= 128 && b >= 128) ? 1.2f : 2.0f;
    return util_ScaleColor(value, factor) | 0xFF000000u;
}

// Stores the file's bytes only; teammgr_GetRelation goes on answering from the old relations until
// teammgr_BuildRelations is called. A null table keeps the previous one.
void teammgr_SetDiplomaticTable(const uint8_t table[TEAM_COUNT * TEAM_COUNT]) {
    if (table) memcpy(tm.diplomatic, table, sizeof tm.diplomatic);
}

// Files store hostile and neutral swapped.
static int32_t SwapFirstTwo(int32_t v) { return v == 0 ? 1 : v == 1 ? 0 : v; }

// Row a holds what team a thinks of each b, so the two directions of a pair may differ. A file
// byte 0 becomes 1, 1 becomes 0, and higher values stay as they are.
void teammgr_BuildRelations(void) {
    for (int a = 0; a < TEAM_COUNT; a++)
        for (int b = 0; b < TEAM_COUNT; b++) tm.relations[a][b] = SwapFirstTwo(tm.diplomatic[a * TEAM_COUNT + b]);
    // Done after the copy, so that whatever the file holds on the diagonal is overruled.
    for (int t = 0; t < TEAM_COUNT; t++) tm.relations[t][t] = ATTITUDE_SELF;
}

// Swapping twice gives the first value back, so the same helper serves both ways. The source is
// the live relations and not tm.diplomatic, so changes made by teammgr_SetRelation reach the saved
// game.
void teammgr_GetDiplomaticTable(uint8_t out[TEAM_COUNT * TEAM_COUNT]) {
    for (int a = 0; a < TEAM_COUNT; a++)
        for (int b = 0; b < TEAM_COUNT; b++) out[a * TEAM_COUNT + b] = (uint8_t)SwapFirstTwo(tm.relations[a][b]);
}

// A bad index answers 0, which is also a real attitude, so a caller cannot tell the two apart by
// the result.
int teammgr_GetRelation(int a, int b) {
    if (!teammgr_IsValidTeamIndex(a) || !teammgr_IsValidTeamIndex(b)) return 0;
    return tm.relations[a][b];
}

// Sets one direction only; an attitude that is to be mutual needs a second call with the teams
// exchanged.
void teammgr_SetRelation(int a, int b, int attitude) {
    if (!teammgr_IsValidTeamIndex(a) || !teammgr_IsValidTeamIndex(b)) return;
    tm.relations[a][b] = attitude;
}

// The record is 32-bit words except the name (4..36) and the reserved bytes
// (192..228); both are copied as bytes. The word at 188 is the team's group,
// which the editor sets in its team dialog; the rest of the reserved bytes
// are written as zeros.
void teammgr_EncodeTeam(const TeamRecord* team, uint8_t out[TEAM_RECORD_SIZE]) {
    // The words are taken from a byte copy with memcpy, which needs no alignment and breaks no
    // aliasing rule.
    uint8_t raw[TEAM_RECORD_SIZE];
    memcpy(raw, team, TEAM_RECORD_SIZE);
    for (int off = 0; off < TEAM_RECORD_SIZE; off += 4) {
        if ((off >= 4 && off < 36) || (off >= 192 && off < 228)) {
            memcpy(out + off, raw + off, 4);
            continue;
        }
        uint32_t v;
        memcpy(&v, raw + off, 4);
        byteorder_PutU32(out + off, v);
    }
    out[35] = 0;  // the name is always terminated
    // Overwrites what the loop copied for 192..228, so nothing the record holds there can reach
    // the saved game or change the CRC.
    memset(out + 192, 0, 36);
    // The upgrades start at 228 as pairs of words, the id and an unused one. For i = 2 the unused
    // word lies at 228 + 16 + 4 = 248. Only the unused words are cleared: the ids of all entries
    // are written, also those past upgradeCount.
    for (int i = 0; i < TEAM_UPGRADES; i++) byteorder_PutU32(out + 228 + i * 8 + 4, 0);
}

// Reads one record from its file form; bytes past TEAM_RECORD_SIZE are ignored, and on failure out
// is left untouched. The team index is passed on unchecked, so a caller must check it before using
// it on the table.
int teammgr_DecodeTeam(const uint8_t* data, int size, TeamRecord* out) {
    if (!data || !out || size < TEAM_RECORD_SIZE) return 0;
    uint8_t raw[TEAM_RECORD_SIZE];
    for (int off = 0; off < TEAM_RECORD_SIZE; off += 4) {
        if ((off >= 4 && off < 36) || (off >= 192 && off < 228)) {
            memcpy(raw + off, data + off, 4);
            continue;
        }
        uint32_t v = byteorder_GetU32(data + off);
        memcpy(raw + off, &v, 4);
    }
    memcpy(out, raw, TEAM_RECORD_SIZE);
    // The name is used as a C string later, so it is ended here whatever the file holds. The
    // upgrade count is bounded for the same reason: it serves as an index into upgrades.
    out->name[TEAM_NAME - 1] = 0;
    if (out->upgradeCount < 0) out->upgradeCount = 0;
    if (out->upgradeCount > TEAM_UPGRADES) out->upgradeCount = TEAM_UPGRADES;
    return 1;
}

int teammgr_LoadTeam(const uint8_t* data, int size) {
    TeamRecord record;
    if (!teammgr_DecodeTeam(data, size, &record)) return 0;
    // The index comes from the file: a bad one must not reach the table.
    if (!teammgr_IsValidTeamIndex(record.index)) return 0;
    tm.teams[record.index] = record;
    // The colours the file carries are replaced by this machine's team_Colors, which also keeps
    // displayColor in step with colorValue.
    teammgr_SetTeamColor(record.index, team_Colors[record.index]);
    return 1;
}

uint32_t teammgr_GetTeamColor(int team) { return teammgr_IsValidTeamIndex(team) ? tm.teams[team].displayColor : 0; }
// Gives the colour word as teammgr_SetTeamColor stored it, before the brightening that makes
// displayColor.
uint32_t teammgr_GetTeamColorIndex(int team) { return teammgr_IsValidTeamIndex(team) ? tm.teams[team].colorValue : 0; }

// The one place that writes both colour fields, as displayColor is derived from colorValue and
// must change with it.
void teammgr_SetTeamColor(int team, uint32_t colorValue) {
    if (!teammgr_IsValidTeamIndex(team)) return;
    tm.teams[team].colorValue = colorValue;
    tm.teams[team].displayColor = DisplayColor(colorValue);
}

const char* teammgr_GetTeamName(int team) { return teammgr_IsValidTeamIndex(team) ? tm.teams[team].name : ""; }

void teammgr_SetTeamNameServer(int team, const char* name) {
    if (!teammgr_IsValidTeamIndex(team)) return;
    if (!name) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Team Manager", "NULL pointer: teamname");
        return;
    }
    // The whole field is written: bytes after the end enter the team CRC.
    str_SafeCopyPadded(tm.teams[team].name, name, TEAM_NAME);
    // The count is the highest named index plus one, not the number of names: naming only team 5
    // makes it 6. It never goes down until teammgr_Init clears the table.
    if (tm.namedTeams < team + 1) tm.namedTeams = team + 1;
}

int teammgr_GetMegafaction(int team) { return teammgr_IsValidTeamIndex(team) ? tm.teams[team].megaFaction : 0; }

// Scripts pass these without a check; a bad index still must not write outside the table.
void teammgr_SetUnitCapMaximum(int team, int maximum) {
    if (team >= 0 && team < TEAM_COUNT) tm.teams[team].unitCapMaximum = maximum;
}

// The value holds only until the next teammgr_UpdateTeamCounts, which works unitCap out afresh.
void teammgr_SetUnitCap(int team, int value) {
    if (team >= 0 && team < TEAM_COUNT) tm.teams[team].unitCap = value;
}

// Hands out the live record, so a write through the pointer changes the simulation's state. Null
// for a bad index is how the statistics functions skip a team that does not exist.
TeamRecord* teammgr_GetTeam(int team) { return team >= 0 && team < TEAM_COUNT ? &tm.teams[team] : nullptr; }
int teammgr_GetNamedTeamCount(void) { return tm.namedTeams; }
TeamRestrictions* teammgr_GetRestrictions(void) { return &tm.restrictions; }

// Resets colours, caps and upgrades only; the plat, the statistics, the names and the relations
// stay as they are.
void teammgr_ResetTeams(void) {
    for (int t = 0; t < TEAM_COUNT; t++) {
        TeamRecord* r = &tm.teams[t];
        teammgr_SetTeamColor(t, team_Colors[t]);
        r->unitCap = 50;
        r->unitCapMaximum = 50;
        r->upgradeCount = 0;
        // Setting the count to 0 would not be enough: teammgr_EncodeTeam writes every entry's id,
        // so old ids left behind would enter the CRC.
        memset(r->upgrades, 0, sizeof r->upgrades);
    }
}

void teammgr_AddPlatToAllTeams(int amount) {
    for (TeamRecord& r : tm.teams) r.plat += amount;
}

// The statistics take the team byte from an object; a byte of 16 or more
// (a damaged record) is ignored rather than written past the table.
static TeamRecord* TeamOf(const DCB* record) {
    if (!record || !record->extra) return nullptr;
    return teammgr_GetTeam(record->extra->team);
}

// An object without a definition gives 0, which the counters treat as an ordinary unit unless 0 is
// one of the two named types.
static int UnitTypeOf(const DCB* r) { return r && r->def ? r->def->unit_type : 0; }

// The sum is made in 64 bits so that it cannot overflow before it is bounded: 2147483600 plus 100
// stops at 2147483647 instead of turning negative.
void teammgr_AddExperienceStat(DCB* record, int amount) {
    if (TeamRecord* t = TeamOf(record)) {
        int64_t sum = (int64_t)t->experienceGained + amount;  // a statistic: it stops at the ends
        t->experienceGained = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
    }
}

void teammgr_AddItemFoundStat(DCB* record, int amount) {
    if (TeamRecord* t = TeamOf(record)) t->itemsFound += amount;
}

void teammgr_AddHarvestStat(int team, int amount) {
    if (TeamRecord* t = teammgr_GetTeam(team)) t->platHarvested += amount;
}

// Picks the column of levelRises and rankRises: 1 for a knight, 2 for a kest, 0 for everything
// else.
static int TypeColumn(const DCB* r) {
    int type = UnitTypeOf(r);
    return type == UNITTYPE_KNIGHT ? 1 : type == UNITTYPE_KEST ? 2 : 0;
}

void teammgr_CountLevelRise(DCB* record) {
    if (TeamRecord* t = TeamOf(record)) t->levelRises[TypeColumn(record)]++;
}

void teammgr_CountRankRise(DCB* record) {
    if (TeamRecord* t = TeamOf(record)) t->rankRises[TypeColumn(record)]++;
}

// Each side is counted by itself, so a bad index for one team still leaves the other's loss or
// kill counted. A knight or kest adds to the general unit total and to its own: one knight killed
// raises both enemyUnitsKilled and enemyKnightsKilled.
void teammgr_CountKill(DCB* victim, int killerTeam, int victimTeam) {
    if (!victim) return;
    TeamRecord* killer = teammgr_GetTeam(killerTeam);
    TeamRecord* lost = teammgr_GetTeam(victimTeam);
    int type = UnitTypeOf(victim);
    if (victim->kind == OBJDEF_TYPE_BUILDING) {
        if (killer) killer->enemyBuildingsDestroyed++;
        if (lost) lost->buildingsLost++;
        return;
    }
    if (killer) {
        killer->enemyUnitsKilled++;
        if (type == UNITTYPE_KNIGHT) killer->enemyKnightsKilled++;
        if (type == UNITTYPE_KEST) killer->enemyKestsKilled++;
    }
    if (lost) {
        lost->unitsLost++;
        if (type == UNITTYPE_KNIGHT) lost->knightsLost++;
        if (type == UNITTYPE_KEST) lost->kestsLost++;
    }
}

// Unlike the kills, the production totals do not overlap: a knight adds to knightsMade alone, and
// a kest is not counted at all.
void teammgr_CountProduced(DCB* record) {
    TeamRecord* t = TeamOf(record);
    if (!t) return;
    if (record->kind == OBJDEF_TYPE_BUILDING) {
        t->buildingsMade++;
        return;
    }
    int type = UnitTypeOf(record);
    if (type == UNITTYPE_KNIGHT)
        t->knightsMade++;
    else if (type != UNITTYPE_KEST)
        t->unitsMade++;
}

// Counts for the new owner only, and only buildings. The object's own team is not read, so the
// call may come before or after the team byte changes.
void teammgr_CountConversion(int newOwner, DCB* converted) {
    if (TeamRecord* t = teammgr_GetTeam(newOwner))
        if (converted && converted->kind == OBJDEF_TYPE_BUILDING) t->buildingsConverted++;
}

// A team byte out of range is reported and the model gets colour 0, rather than a read past the
// table.
void teammgr_ApplyTeamColorToDCB(DCB* record) {
    if (!record || !record->extra) return;
    int team = record->extra->team;
    uint32_t color = 0;
    if (team >= TEAM_COUNT)
        ReportRange(team);
    else
        color = tm.teams[team].colorValue;
    gblock_SetModelColor(dcbs_GetVisual(record), color);
}

// Recounts from nothing, so every team must be reset before either pass over the objects. A
// player's cap starts at baseUnitCap and grows with buildings; any other controller gets
// baseUnitCap plus unitCapMaximum at once and no share from buildings.
void teammgr_UpdateTeamCounts(void) {
    for (TeamRecord& t : tm.teams) {
        t.buildingCount = t.unitCount = t.kestCount = 0;
        t.unitCap = t.controller == TEAM_CONTROLLER_PLAYER ? t.baseUnitCap : t.baseUnitCap + t.unitCapMaximum;
    }
    // Kests are counted within unitCount as well as in kestCount.
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [](DCB* r) {
        if (r->id == 0 || (r->flags & DCBF_DYING)) return;
        TeamRecord* t = TeamOf(r);
        if (!t) return;
        t->unitCount++;
        if (UnitTypeOf(r) == UNITTYPE_KEST) t->kestCount++;
    });
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [](DCB* r) {
        // Traps belong to the building partition but do not count as buildings here.
        if (r->id == 0 || (r->flags & DCBF_DYING) || dcbs_IsTrap(r)) return;
        TeamRecord* t = TeamOf(r);
        if (!t) return;
        t->buildingCount++;
        // A building still under construction is counted but gives no cap yet. With a base of 10,
        // a maximum of 50 and two finished buildings of 25 each, the cap goes to 35, then to 60,
        // which is cut to 50.
        if (t->controller == TEAM_CONTROLLER_PLAYER && !(r->flags & DCBF_CONSTRUCTING) && r->def) {
            t->unitCap += (int32_t)r->def->var01;
            if (t->unitCap > t->unitCapMaximum) t->unitCap = t->unitCapMaximum;
        }
    });
}

// The recount always runs, because it also sets unitCap. For a saved game the three counts are
// then put back: they are hashed state, and the loaded game must go on with the numbers it was
// saved with.
void teammgr_StartMissionCounts(int savedGame) {
    int32_t kept[TEAM_COUNT][3];
    for (int t = 0; t < TEAM_COUNT; t++) {
        kept[t][0] = tm.teams[t].buildingCount;
        kept[t][1] = tm.teams[t].unitCount;
        kept[t][2] = tm.teams[t].kestCount;
    }
    teammgr_UpdateTeamCounts();
    if (!savedGame) return;
    for (int t = 0; t < TEAM_COUNT; t++) {
        tm.teams[t].buildingCount = kept[t][0];
        tm.teams[t].unitCount = kept[t][1];
        tm.teams[t].kestCount = kept[t][2];
    }
}

// A text with the team's name inserted: at its %1 marker, or at a "%s" that
// the text table carries instead. The text is never used as a format.
static void InsertName(char* dest, int size, const char* text, const char* name) {
    str_FormatPositional(dest, size, text ? text : "", 1, name);
    char* at = strstr(dest, "%s");
    if (!at) return;
    char rest[SIM_MESSAGE_TEXT];
    // The tail is set aside first, since the name is written over it. With "Team %s lost" and
    // "Red", at is offset 5 and rest is " lost"; after the name used is 5 + 3 = 8, where the tail
    // goes back.
    str_SafeCopy(rest, at + 2, sizeof rest);
    *at = 0;
    int used = (int)(at - dest);
    str_SafeCopy(at, name, size - used);
    // Measured from what was really copied, as the name may have been cut to fit.
    used += (int)strlen(at);
    str_SafeCopy(dest + used, rest, size - used);
}

// Takes a team out of the game and disposes of its objects. With newOwner 0 they are killed in a
// mission and removed outside one; with a valid index above 0 they change sides; any other value
// leaves them in place. Team 0 therefore cannot be named as the new owner.
void teammgr_EliminateTeam(int team, int newOwner) {
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) {
        ReportRange(team);
        return;
    }
    if (t->eliminated) return;
    // Set before any object is touched, so a further call for this team, even one made while its
    // objects go, returns at once.
    t->eliminated = 1;
    bool inMission = dcbs_IsInMission() != 0;
    if (inMission) {
        char line[SIM_MESSAGE_TEXT];
        InsertName(line, sizeof line, text_GetText(TEXT_TEAM_DEFEATED_ID), t->name);
        simimports_Get()->addMessageLine(line, 3, 0);
    }
    for (int kind : {(int)OBJDEF_TYPE_OBJECT, (int)OBJDEF_TYPE_BUILDING}) {
        DCB* start = dcbs_GetPartitionStart(kind);
        int n = dcbs_GetPartitionSize(kind);
        for (int i = 0; i < n; i++) {
            DCB* r = &start[i];
            if (r->kind == 0 || !r->extra || r->extra->team != team || r->id == 0) continue;
            if (newOwner != 0) {
                if (newOwner > 0 && newOwner < TEAM_COUNT) {
                    teammgr_CountConversion(newOwner, r);
                    // The calls before the assignment see the object still under its old team, and
                    // those after it under the new one. Moving the assignment would show one of
                    // the two listObject calls the wrong team.
                    simimports_Get()->objectChangesTeam(r);
                    simimports_Get()->listObject(r, 0);
                    r->extra->team = (uint8_t)newOwner;
                    plistserver_NoteHead(r);
                    simimports_Get()->listObject(r, 1);
                    r->extra->groupBits = 0;
                    // Must follow the change of the team byte, from which the colour is taken.
                    teammgr_ApplyTeamColorToDCB(r);
                }
            } else if (dcbs_IsInMission()) {
                dcbs_KillDCB(r, 0);
            } else {
                dcbs_RemoveDCB(r);
            }
        }
    }
    if (!inMission) return;
    // What this machine hears and shows of the defeat.
    int local = dcbs_GetLocalTeam();
    if (team == local) {
        simimports_Get()->playGameMessage(47);
        simimports_Get()->localDefeat();
    } else {
        // What counts is the local team's attitude toward the defeated one, which may differ from
        // the attitude the other way.
        simimports_Get()->playGameMessage(teammgr_GetRelation(local, team) < ATTITUDE_ALLIED ? 54 : 53);
    }
    simimports_Get()->refreshPlayerList();
}

// Gives a team an upgrade and tells the simulation's listeners. An id that has no definition is
// still entered in the list as a team upgrade.
void teammgr_AddUpgrade(int team, int upgradeID) {
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) {
        ReportRange(team);
        return;
    }
    const Upgrade* u = upgrade_GetUpgradeByID(upgradeID);
    // A building's upgrade stays with the building that researched it, but
    // the computer player must still learn that its team has it, or it would
    // research it again at every chance.
    if (u && upgrade_UpgradesBuilding(u)) {
        // Nothing is stored for the team, so teammgr_TeamHasUpgrade does not find an upgrade
        // gained this way.
        simimports_Get()->upgradeGained(team, upgradeID);
        return;
    }
    // An upgrade the team already has, or one for which the list has no room, ends here without
    // any notice being sent.
    if (teammgr_TeamHasUpgrade(team, upgradeID)) return;
    if (t->upgradeCount >= TEAM_UPGRADES) return;
    t->upgrades[t->upgradeCount].id = upgradeID;
    t->upgrades[t->upgradeCount].unused = 0;
    t->upgradeCount++;
    simimports_Get()->upgradeGained(team, upgradeID);
    simimports_Get()->refreshAfterUpgrade();
}

int teammgr_TeamHasUpgrade(int team, int upgradeID) {
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) return 0;
    int n = t->upgradeCount < 0 ? 0 : t->upgradeCount > TEAM_UPGRADES ? TEAM_UPGRADES : t->upgradeCount;
    for (int i = 0; i < n; i++)
        if (t->upgrades[i].id == upgradeID) return 1;
    return 0;
}

// Buildings are barred by a set bit in their faction's mask, everything else by an entry in the
// units list. An id without a definition is handled as a unit.
void teammgr_SetBuildAllowed(int defID, int allowed) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    TeamRestrictions* r = &tm.restrictions;
    if (def && def->type == OBJDEF_TYPE_BUILDING) {
        for (int f = 0; f < TEAM_BUILD_FACTIONS; f++) {
            BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
            if (!slots) continue;
            // Every slot of every faction is searched, since the same building may stand in
            // several. Slot 3 is bit 1u << 3 = 8; a mask has 32 bits, so BUILDTREE_SLOTS must not
            // exceed 32.
            for (int s = 0; s < BUILDTREE_SLOTS; s++) {
                if (slots[s].buildingID != defID) continue;
                if (allowed)
                    r->buildingMasks[f] &= ~(1u << s);
                else
                    r->buildingMasks[f] |= 1u << s;
            }
        }
        return;
    }
    int n = r->unitCount < 0 ? 0 : r->unitCount > TEAM_RESTRICTED_UNITS ? TEAM_RESTRICTED_UNITS : r->unitCount;
    int at = -1;
    for (int i = 0; i < n; i++)
        if (r->units[i] == defID) at = i;
    if (allowed) {
        if (at < 0) return;
        // Closes the gap and keeps the order: allowing 9 in {7, 9, 12} leaves {7, 12, 0} and a
        // count of 2. The freed entry is zeroed because all entries are saved, whatever the count.
        for (int i = at + 1; i < n; i++) r->units[i - 1] = r->units[i];
        r->units[n - 1] = 0;
        r->unitCount = n - 1;
    } else if (at < 0 && n < TEAM_RESTRICTED_UNITS) {
        r->units[n] = defID;
        r->unitCount = n + 1;
    }
}

// Looks at the units list only; a building barred through the masks is still answered with 1.
int teammgr_IsUnitAllowed(int defID) {
    const TeamRestrictions* r = &tm.restrictions;
    int n = r->unitCount < 0 ? 0 : r->unitCount > TEAM_RESTRICTED_UNITS ? TEAM_RESTRICTED_UNITS : r->unitCount;
    for (int i = 0; i < n; i++)
        if (r->units[i] == defID) return 0;
    return 1;
}

// Encodes all teams in index order into tm.crcTable and takes the CRC over those bytes. The buffer
// is shared, so each call overwrites the last table.
uint32_t teammgr_ComputeTeamListCRC(void) {
    uint8_t* table = tm.crcTable;
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_EncodeTeam(&tm.teams[t], table + t * TEAM_RECORD_SIZE);
    uint32_t crc = util_Crc32(0, table, sizeof tm.crcTable);
    if (dcbs_GetDiagnosticDumps()) {
        // A frame header of 64 bytes, then the table as peers compare it.
        char header[64];
        // The whole header goes to the file, so the bytes after the text must not be left
        // undefined.
        memset(header, 0, sizeof header);
        str_SafeSprintf(header, sizeof header, "Frame Header: %i, CRC: %i", dcbs_GetGameFrame(), (int)crc);
        int f = file_Open("TListServerCRC.bin", FILE_WRITE_BINARY);
        if (f) {
            file_Write(f, header, sizeof header);
            file_Write(f, table, sizeof tm.crcTable);
            file_Close(f);
        }
    }
    return crc;
}

// ---------------------------------------------------------------------------
// Saving

void teammgr_EncodeRestrictions(const TeamRestrictions* r, uint8_t out[TEAM_RESTRICTIONS_SIZE]) {
    // Writes the masks, then all the ids whatever the count says, then the count. With five masks
    // and 64 ids the count lies at 20 + 256 = 276, and the chunk is 280 bytes long.
    uint8_t* p = out;
    for (uint32_t mask : r->buildingMasks) {
        byteorder_PutU32(p, mask);
        p += 4;
    }
    for (int32_t id : r->units) {
        byteorder_PutU32(p, (uint32_t)id);
        p += 4;
    }
    byteorder_PutU32(p, (uint32_t)r->unitCount);
}

int teammgr_LoadBuildRestrictions(const uint8_t* data, int size) {
    if (!data || size < 0) return 0;
    uint8_t bytes[TEAM_RESTRICTIONS_SIZE];
    // The present restrictions are laid down first, so a short chunk replaces only what it covers:
    // 20 bytes change the five masks and leave the ids and the count as they were.
    teammgr_EncodeRestrictions(&tm.restrictions, bytes);
    memcpy(bytes, data, (size_t)(size < TEAM_RESTRICTIONS_SIZE ? size : TEAM_RESTRICTIONS_SIZE));
    TeamRestrictions* r = &tm.restrictions;
    const uint8_t* p = bytes;
    for (uint32_t& mask : r->buildingMasks) {
        mask = byteorder_GetU32(p);
        p += 4;
    }
    for (int32_t& id : r->units) {
        id = (int32_t)byteorder_GetU32(p);
        p += 4;
    }
    // The count comes from the file; every reader of the list bounds it.
    r->unitCount = (int32_t)byteorder_GetU32(p);
    return 1;
}

const TeamRecord* teammgr_GetTeams(void) { return tm.teams; }
const TeamRestrictions* teammgr_GetBuildRestrictions(void) { return &tm.restrictions; }

void teammgr_SaveTeams(TeamSaveData* out) {
    if (!out) return;
    for (int t = 0; t < TEAM_COUNT; t++) {
        // Works on a copy, so that the index can be set to the table position without touching the
        // live record. Loading places a record by that index.
        TeamRecord record = tm.teams[t];
        record.index = t;
        teammgr_EncodeTeam(&record, out->teams[t]);
    }
    teammgr_GetDiplomaticTable(out->diplomatic);
    teammgr_EncodeRestrictions(&tm.restrictions, out->restrictions);
}

static_assert(TEAM_BUILD_FACTIONS * 4 + TEAM_RESTRICTED_UNITS * 4 + 4 == TEAM_RESTRICTIONS_SIZE,
              "the BTDL chunk is five masks, 64 ids and their count");

/*
==============
teammgr_Visit

The teams' visit (see statevisit.h): one team's record and its attitudes
toward every other. The saved game's team and diplomatic chunks carry all of
it in their fixed layouts, so every field is of the record's kind: hashed
and dumped, not written again. The colours are what is shown; the reserved
words and the room past the upgrades are no state.
==============
*/
void teammgr_Visit(StateVisit* v, int team) {
    if (!teammgr_IsValidTeamIndex(team)) return;
    TeamRecord& r = tm.teams[team];
    statevisit_Other(v, "index", &r.index, (int)sizeof r.index, STATE_KEY);
    // Goes straight to the visitor's op because the shorthand cannot pass STATEF_TEXT, without
    // which the bytes after the name's end would count as state.
    v->ops->word(v, "name", r.name, 1, STATEF_RECORD | STATEF_TEXT, TEAM_NAME);
    statevisit_RecordWord(v, "attributes", &r.attributes);
    statevisit_Other(v, "colorValue", &r.colorValue, (int)sizeof r.colorValue, STATE_LOCAL);
    statevisit_Other(v, "displayColor", &r.displayColor, (int)sizeof r.displayColor, STATE_LOCAL);
    statevisit_RecordWord(v, "assigned", &r.assigned);
    statevisit_RecordWord(v, "megaFaction", &r.megaFaction);
    statevisit_RecordWord(v, "controller", &r.controller);
    statevisit_RecordWord(v, "plat", &r.plat);
    statevisit_RecordWord(v, "buildingCount", &r.buildingCount);
    statevisit_RecordWord(v, "unitCount", &r.unitCount);
    statevisit_RecordWord(v, "eliminated", &r.eliminated);
    statevisit_RecordWord(v, "buildingsMade", &r.buildingsMade);
    statevisit_RecordWord(v, "unitsMade", &r.unitsMade);
    statevisit_RecordWord(v, "unitCap", &r.unitCap);
    statevisit_RecordWord(v, "enemyBuildingsDestroyed", &r.enemyBuildingsDestroyed);
    statevisit_RecordWord(v, "enemyUnitsKilled", &r.enemyUnitsKilled);
    statevisit_RecordWord(v, "platHarvested", &r.platHarvested);
    statevisit_RecordWord(v, "unitsLost", &r.unitsLost);
    statevisit_RecordWord(v, "buildingsLost", &r.buildingsLost);
    statevisit_RecordWord(v, "buildingsConverted", &r.buildingsConverted);
    statevisit_RecordWord(v, "knightsMade", &r.knightsMade);
    statevisit_RecordWord(v, "knightsLost", &r.knightsLost);
    statevisit_RecordWord(v, "enemyKnightsKilled", &r.enemyKnightsKilled);
    statevisit_RecordWord(v, "kestsLost", &r.kestsLost);
    statevisit_RecordWord(v, "enemyKestsKilled", &r.enemyKestsKilled);
    statevisit_RecordWord(v, "levelRises", r.levelRises, 3);
    statevisit_RecordWord(v, "rankRises", r.rankRises, 3);
    statevisit_RecordWord(v, "experienceGained", &r.experienceGained);
    statevisit_RecordWord(v, "itemsFound", &r.itemsFound);
    statevisit_RecordWord(v, "kestCount", &r.kestCount);
    statevisit_RecordWord(v, "unitCapMaximum", &r.unitCapMaximum);
    statevisit_RecordWord(v, "baseUnitCap", &r.baseUnitCap);
    statevisit_RecordWord(v, "exitCounter", &r.exitCounter);
    statevisit_RecordWord(v, "requestedKest", &r.requestedKest);
    statevisit_RecordWord(v, "exitGoal", &r.exitGoal);
    statevisit_Other(v, "reserved", r.reserved, (int)sizeof r.reserved, STATE_UNUSED);
    // The count is the record's too: its elements follow it in the hash and
    // the dump, though the record lays the count out after them.
    const int count = r.upgradeCount < 0 ? 0 : r.upgradeCount > TEAM_UPGRADES ? TEAM_UPGRADES : r.upgradeCount;
    // The count is hashed as stored, while the loop uses the bounded one, so a count out of range
    // cannot lead past the array.
    statevisit_RecordWord(v, "upgradeCount", &r.upgradeCount);
    for (int i = 0; i < count; i++) {
        v->element = i;
        statevisit_RecordWord(v, "upgrade", &r.upgrades[i].id);
        statevisit_Other(v, "upgrade.unused", &r.upgrades[i].unused, 4, STATE_UNUSED);
    }
    // Back to no element, or the dump would take the fields that follow for parts of the last
    // upgrade.
    v->element = -1;
    // Names the entries past the count so that the whole array is accounted for; with a full list
    // the size is 0.
    statevisit_Other(v, "upgrades", &r.upgrades[count], (int)((TEAM_UPGRADES - count) * sizeof r.upgrades[0]),
                     STATE_UNUSED);
    // Covers this team's row only; the attitudes of the others toward it come with their own
    // visits.
    for (int o = 0; o < TEAM_COUNT; o++) {
        v->element = o;
        statevisit_RecordWord(v, "attitude", &tm.relations[team][o]);
    }
    v->element = -1;
}
