// The teams and diplomacy editors, a least form (see teamedit.h).
#include "editor/teamedit.h"

#include <cstring>

#include "game/play/bmssave.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

enum : int { kTextTeam1 = 146, kTextTeam2 = 147, kTextTeam3 = 145, kTextOtherTeams = 1687 };
constexpr int kNameCharacters = 31;

struct TeamEditData {
    TeamRecord teams[TEAMEDIT_TEAMS];
    int32_t diplomacy[TEAMEDIT_TEAMS][TEAMEDIT_TEAMS];
    uint8_t block[BMS_DIPT_SIZE];
    uint32_t buildMasks[TEAMEDIT_BUILD_MASKS];
    int reset;
};
TeamEditData te;

void EnsureReset(void) {
    if (!te.reset) teamedit_ResetTeams();
}

}  // namespace

void teamedit_ResetTeams(void) {
    te = TeamEditData{};
    te.reset = 1;
    for (int t = 1; t < TEAMEDIT_TEAMS; t++) {
        int textId = t == 1 ? kTextTeam1 : t == 2 ? kTextTeam2 : t == 3 ? kTextTeam3 : kTextOtherTeams;
        char name[kNameCharacters + 1];
        str_SafeCopy(name, text_GetTextOr(textId, ""), sizeof name);
        str_SafeCopy(te.teams[t].name, name, sizeof te.teams[t].name);
        te.teams[t].megaFaction = t <= 3 ? t : 0;
    }
    for (int a = 0; a < TEAMEDIT_TEAMS; a++)
        for (int b = 0; b < TEAMEDIT_TEAMS; b++)
            te.diplomacy[a][b] = a == b ? TEAMEDIT_ALLIED : (a == 0 || b == 0) ? TEAMEDIT_NEUTRAL : TEAMEDIT_HOSTILE;
}

TeamRecord* teamedit_GetTeam(int team) {
    EnsureReset();
    return team >= 0 && team < TEAMEDIT_TEAMS ? &te.teams[team] : nullptr;
}

int teamedit_GetMegaFaction(int team) {
    const TeamRecord* t = teamedit_GetTeam(team);
    return t ? t->megaFaction : -1;
}

int32_t teamedit_GetDiplomacy(int a, int b) {
    EnsureReset();
    return a >= 0 && a < TEAMEDIT_TEAMS && b >= 0 && b < TEAMEDIT_TEAMS ? te.diplomacy[a][b] : TEAMEDIT_NEUTRAL;
}

void teamedit_SetDiplomacy(int a, int b, int32_t value) {
    EnsureReset();
    if (a >= 0 && a < TEAMEDIT_TEAMS && b >= 0 && b < TEAMEDIT_TEAMS) te.diplomacy[a][b] = value;
}

int teamedit_CountPlayerTeams(void) {
    EnsureReset();
    int n = 0;
    for (const TeamRecord& t : te.teams) n += (t.attributes & TEAMEDIT_PLAYER) != 0;
    return n;
}

uint32_t teamedit_GetBuildMask(int index) {
    EnsureReset();
    return index >= 0 && index < TEAMEDIT_BUILD_MASKS ? te.buildMasks[index] : 0;
}

void teamedit_SetBuildMask(int index, uint32_t mask) {
    EnsureReset();
    if (index >= 0 && index < TEAMEDIT_BUILD_MASKS) te.buildMasks[index] = mask;
}

void teamedit_PrepareExport(void) {
    EnsureReset();
    bmssave_SetTeamData(te.teams);
    for (int a = 0; a < TEAMEDIT_TEAMS; a++)
        for (int b = 0; b < TEAMEDIT_TEAMS; b++) te.block[a * TEAMEDIT_TEAMS + b] = (uint8_t)te.diplomacy[a][b];
    bmssave_SetDiplomaticTable(te.block);
    // No build restrictions: the writer writes their empty form.
    bmssave_SetBuildTreeDisableList(nullptr);
}

void teamedit_FinishExport(void) {}
