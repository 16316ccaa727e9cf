// The group manager.
//
// Twelve fixed records: the ten digit-key groups, the selection (10) and a
// scratch copy (11) that the interface saves a group to around cinematics.
// Members are kept in member order, strongest first, which is also the order
// in which formations hand out their slots.
//
// Groups exist on this machine only, so they live with the interface: the
// simulation never reads them. They may read simulation state but never
// write any of it except the group bits of DCBExtra, which nothing the
// game-state check reads; a random pick of a member (the voice of a recalled
// group, the random selected member) uses the C library's generator, never
// the synchronised stream. Objects leave every record when they die, change
// team or are removed (the simulation's notices, see c3.cpp), so a record
// never keeps a dead reference. Saved games reach the records through the
// missions' import table, which this module fills when it starts.
#include "game/ui/groupmgr.h"

#include <cstdlib>
#include <cstring>

#include "game/play/bmsformat.h"
#include "game/play/imports.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "game/ui/c3.h"
#include "shared/core/error.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/sound/sound.h"

namespace {

const char kCaption[] = "Group Manager";

struct GroupMgrData {
    int initialised;
    int tutorial;
    GroupRecord groups[GROUPMGR_GROUPS];
};

GroupMgrData gm;

/*
==============
ValidIndex: every operation on a record checks its index first
==============
*/
bool ValidIndex(int index) {
    if (index >= 0 && index < GROUPMGR_GROUPS) return true;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "group index %i out of range", index);
    return false;
}

bool NotNull(const DCB* object) {
    if (object) return true;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Null DCB passed to Group Manager");
    return false;
}

/*
==============
ValidateDCB: a live object with a definition and its own state
==============
*/
bool ValidateDCB(const DCB* object) {
    const char* fault = !object                     ? "dcb is null"
                        : !object->def              ? "dcb object def is null"
                        : !dcbs_HasOwnExtra(object) ? "dcb extra is null or decoration block"
                                                    : nullptr;
    if (!fault) return true;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "Validate DCB", "%s", fault);
    return false;
}

int FindMember(const GroupRecord& g, const DCB* object) {
    for (int i = 0; i < g.count; i++)
        if (g.members[i] == object) return i;
    return -1;
}

// The interface keeps its own list of the selection for its panels.
void TellSelection(void) {
    const GroupRecord& s = gm.groups[GROUPMGR_SELECTION];
    c3_SetSelection(s.members, s.count);
}

void SetFocus(int index, DCB* focus) {
    gm.groups[index].focus = focus;
    if (index == GROUPMGR_SELECTION) c3_SetSelectedDCB(focus);
}

void SetBits(int index) {
    const GroupRecord& g = gm.groups[index];
    for (int i = 0; i < g.count; i++)
        if (dcbs_HasOwnExtra(g.members[i])) g.members[i]->extra->groupBits |= (uint16_t)(1u << index);
}

void ClearBits(int index) {
    const GroupRecord& g = gm.groups[index];
    for (int i = 0; i < g.count; i++)
        if (dcbs_HasOwnExtra(g.members[i])) g.members[i]->extra->groupBits &= (uint16_t) ~(1u << index);
}

void RefreshIfLocalFocus(void) {
    const GroupRecord& s = gm.groups[GROUPMGR_SELECTION];
    if (s.count > 0 && dcbs_IsOwnExtraOnLocalTeam(s.focus)) c3_RefreshHUD();
}

float WeaponRange(const DCB* unit) {
    const Equipment* w = dcb_GetPrimaryWeapon(unit);
    return w ? w->range : 0.0f;
}

int Order(int64_t first, int64_t second) { return first > second ? 1 : first < second ? -1 : 0; }

// Saved games keep every record as it is here.
static_assert(BMS_GROUPS == GROUPMGR_GROUPS && BMS_GROUP_MEMBERS == GROUPMGR_MEMBERS);

}  // namespace

/*
==============
groupmgr_Init / groupmgr_Shutdown
==============
*/
int groupmgr_Init(void) {
    if (gm.initialised) return 1;
    gm = GroupMgrData{};
    gm.initialised = 1;
    return 1;
}

void groupmgr_Shutdown(void) { gm = GroupMgrData{}; }

void groupmgr_BeginMission(int tutorial) {
    memset(gm.groups, 0, sizeof gm.groups);
    gm.tutorial = tutorial != 0;
    TellSelection();
    c3_SetSelectedDCB(nullptr);
}

/*
==============
groupmgr_Compare

Units: the lower formation rank, then the higher unit type, the higher
level and the longer weapon range come first. Anything else goes by the
lower definition id.
==============
*/
int groupmgr_Compare(const DCB* a, const DCB* b) {
    if (!a || !b || !a->def || !b->def) return 0;
    if (a->kind != OBJDEF_TYPE_OBJECT || b->kind != OBJDEF_TYPE_OBJECT) return Order(b->def->id, a->def->id);
    if (int o = Order(formation_GetClassRank(b), formation_GetClassRank(a))) return o;
    if (int o = Order(a->def->unit_type, b->def->unit_type)) return o;
    int levelA = dcbs_HasOwnExtra(a) ? a->extra->level : 0, levelB = dcbs_HasOwnExtra(b) ? b->extra->level : 0;
    if (int o = Order(levelA, levelB)) return o;
    float ra = WeaponRange(a), rb = WeaponRange(b);
    return ra > rb ? 1 : ra < rb ? -1 : 0;
}

/*
==============
Adding members
==============
*/
void groupmgr_AddToGroup(int index, DCB* object) {
    if (!ValidIndex(index) || !NotNull(object) || dcbs_IsTrap(object)) return;
    GroupRecord& g = gm.groups[index];
    if (g.count >= GROUPMGR_MEMBERS) return;
    // Before the first member it does not come after: an equal one goes first.
    int at = 0;
    while (at < g.count && groupmgr_Compare(g.members[at], object) > 0) at++;
    memmove(&g.members[at + 1], &g.members[at], sizeof(DCB*) * (size_t)(g.count - at));
    g.members[at] = object;
    g.count++;
    if (g.count == 1) SetFocus(index, object);
    if (index == GROUPMGR_SELECTION) TellSelection();
}

void groupmgr_AddToGroupOnce(int index, DCB* object) {
    if (!ValidIndex(index) || !ValidateDCB(object) || FindMember(gm.groups[index], object) >= 0) return;
    groupmgr_AddToGroup(index, object);
}

void groupmgr_AddToSelection(DCB* object) {
    if (!NotNull(object) || FindMember(gm.groups[GROUPMGR_SELECTION], object) >= 0) return;
    groupmgr_AddToGroup(GROUPMGR_SELECTION, object);
    RefreshIfLocalFocus();
}

void groupmgr_AddGroupToSelection(int index) {
    if (!ValidIndex(index)) return;
    // A copy: adding to the selection must not disturb the walk when the
    // group is the selection itself.
    GroupRecord g = gm.groups[index];
    for (int i = 0; i < g.count; i++) groupmgr_AddToSelection(g.members[i]);
}

/*
==============
Removing members
==============
*/
void groupmgr_RemoveFromGroup(int index, DCB* object) {
    if (!ValidIndex(index) || !NotNull(object)) return;
    GroupRecord& g = gm.groups[index];
    if (g.count == 0)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Attempting to remove DCB (%08X) from empty group %i",
                       (unsigned)object->id, index);
    int at = FindMember(g, object);
    if (at < 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption,
                       "Could not find dcb (%08X) %s in group index %i for remove opertaion", (unsigned)object->id,
                       dcbs_GetDCBDisplayName(object), index);
        return;
    }
    // The focus moves on while the object is still a member, so that the
    // member after it takes over.
    if (g.focus == object && g.count > 1) groupmgr_CycleFocus(index, 1);
    memmove(&g.members[at], &g.members[at + 1], sizeof(DCB*) * (size_t)(g.count - at - 1));
    g.count--;
    g.members[g.count] = nullptr;
    if (dcbs_HasOwnExtra(object)) object->extra->groupBits &= (uint16_t) ~(1u << index);
    if (g.count == 0 || g.focus == object) SetFocus(index, g.count ? g.members[0] : nullptr);
    if (index == GROUPMGR_SELECTION) {
        TellSelection();
        if (dcbs_IsOwnExtraOnLocalTeam(object)) c3_RefreshHUD();
    }
}

void groupmgr_RemoveFromAllGroups(DCB* object) {
    if (!ValidateDCB(object)) return;
    for (int index = 0; index < GROUPMGR_GROUPS; index++)
        if (FindMember(gm.groups[index], object) >= 0) groupmgr_RemoveFromGroup(index, object);
}

int groupmgr_MoveMember(int index, int from, int to) {
    if (!ValidIndex(index)) return 0;
    GroupRecord& g = gm.groups[index];
    if (from == to || from < 0 || to < 0 || from >= g.count || to >= g.count) return 0;
    DCB* moved = g.members[from];
    if (from < to)
        memmove(&g.members[from], &g.members[from + 1], sizeof(DCB*) * (size_t)(to - from));
    else
        memmove(&g.members[to + 1], &g.members[to], sizeof(DCB*) * (size_t)(from - to));
    g.members[to] = moved;
    if (index == GROUPMGR_SELECTION) TellSelection();
    return 1;
}

void groupmgr_ClearSelection(void) {
    gm.groups[GROUPMGR_SELECTION] = GroupRecord{};
    TellSelection();
}

void groupmgr_ClearGroup(int index) {
    if (!ValidIndex(index)) return;
    gm.groups[index] = GroupRecord{};
    if (index == GROUPMGR_SELECTION) TellSelection();
}

/*
==============
Whole groups
==============
*/
void groupmgr_RecallGroup(int index) {
    if (!ValidIndex(index)) return;
    GroupRecord& s = gm.groups[GROUPMGR_SELECTION];
    s = gm.groups[index];
    TellSelection();
    c3_SetSelectedDCB(s.focus);
    if (s.count > 0) {
        // Which member answers is presentation only: the C library's generator.
        DCB* voice = s.members[rand() % s.count];
        if (ValidateDCB(voice) && voice->kind == OBJDEF_TYPE_OBJECT && voice->def->soundset)
            sound_PlayUnitSound(voice, GROUPMGR_SELECT_VOICE, 0);
    }
    c3_RefreshHUD();
}

void groupmgr_StoreGroup(int index) {
    if (!ValidIndex(index)) return;
    ClearBits(index);
    gm.groups[index] = gm.groups[GROUPMGR_SELECTION];
    SetBits(index);
    c3_RefreshHUD();
}

void groupmgr_SaveToScratch(int index) {
    if (!ValidIndex(index)) return;
    gm.groups[GROUPMGR_SCRATCH] = gm.groups[index];
}

void groupmgr_RestoreFromScratch(int index) {
    if (!ValidIndex(index)) return;
    ClearBits(index);
    gm.groups[index] = gm.groups[GROUPMGR_SCRATCH];
    SetBits(index);
    if (index != GROUPMGR_SELECTION) return;
    TellSelection();
    if (!gm.tutorial) c3_SetSelectedDCB(gm.groups[index].focus);
}

/*
==============
Focus
==============
*/
int groupmgr_CycleFocus(int index, int direction) {
    if (!ValidIndex(index)) return 0;
    GroupRecord& g = gm.groups[index];
    if (g.count == 0) {
        SetFocus(index, nullptr);
        return 0;
    }
    DCB* next = g.members[0];
    int at = FindMember(g, g.focus);
    if (g.count > 1 && at >= 0) next = g.members[(at + (direction > 0 ? 1 : g.count - 1)) % g.count];
    if (groupmgr_IsInGroup(index, next)) SetFocus(index, next);
    return 1;
}

int groupmgr_CycleSelectionFocus(int direction) {
    if (gm.groups[GROUPMGR_SELECTION].count == 0) return 0;
    return groupmgr_CycleFocus(GROUPMGR_SELECTION, direction);
}

int groupmgr_SetGroupFocus(int index, DCB* object) {
    if (!ValidIndex(index) || !ValidateDCB(object) || FindMember(gm.groups[index], object) < 0) return 0;
    SetFocus(index, object);
    return 1;
}

void groupmgr_FocusOnBestSelected(void) {
    const GroupRecord& s = gm.groups[GROUPMGR_SELECTION];
    if (s.count < 2) return;
    auto type = [](const DCB* o) {
        int t = o && o->def ? o->def->unit_type : 0;
        return t == UNITTYPE_MONSTER ? 0 : t;
    };
    auto experience = [](const DCB* o) { return dcbs_HasOwnExtra(o) ? o->extra->experience : 0; };
    DCB* best = s.members[0];
    for (int i = 1; i < s.count; i++) {
        DCB* m = s.members[i];
        if (type(m) > type(best) || (type(m) == type(best) && experience(m) > experience(best))) best = m;
    }
    SetFocus(GROUPMGR_SELECTION, best);
}

/*
==============
Read-outs
==============
*/
int groupmgr_GetSelectionCount(void) { return gm.groups[GROUPMGR_SELECTION].count; }

int groupmgr_GetGroupCount(int index) { return ValidIndex(index) ? gm.groups[index].count : 0; }

DCB* groupmgr_GetSelectionFocus(void) {
    const GroupRecord& s = gm.groups[GROUPMGR_SELECTION];
    return s.count > 0 ? s.focus : nullptr;
}

DCB* groupmgr_GetGroupFocus(int index) { return ValidIndex(index) ? gm.groups[index].focus : nullptr; }

DCB* groupmgr_GetSelectedMember(int i) { return groupmgr_GetGroupMember(GROUPMGR_SELECTION, i); }

DCB* groupmgr_GetGroupMember(int index, int i) {
    if (!ValidIndex(index)) return nullptr;
    const GroupRecord& g = gm.groups[index];
    return i >= 0 && i < g.count ? g.members[i] : nullptr;
}

DCB* groupmgr_GetRandomSelected(void) {
    const GroupRecord& s = gm.groups[GROUPMGR_SELECTION];
    return s.count > 0 ? s.members[rand() % s.count] : nullptr;
}

int groupmgr_IsInGroup(int index, const DCB* object) {
    return ValidIndex(index) && object && FindMember(gm.groups[index], object) >= 0;
}

int groupmgr_IsGroupAllUnits(int index) {
    if (!ValidIndex(index)) return 0;
    const GroupRecord& g = gm.groups[index];
    for (int i = 0; i < g.count; i++)
        if (g.members[i]->kind != OBJDEF_TYPE_OBJECT) return 0;
    return 1;
}

int groupmgr_CanGroupDamage(int index, const DCB* target) {
    if (!ValidIndex(index)) return 0;
    const GroupRecord& g = gm.groups[index];
    for (int i = 0; i < g.count; i++)
        if (dcb_CanIDamageTarget(g.members[i], target, nullptr, nullptr)) return 1;
    return 0;
}

const GroupRecord* groupmgr_GetGroup(int index) {
    return index >= 0 && index < GROUPMGR_GROUPS ? &gm.groups[index] : nullptr;
}

/*
==============
Saved games
==============
*/
int groupmgr_GetGroupIDs(int index, uint32_t* focusID, uint32_t members[GROUPMGR_MEMBERS]) {
    if (focusID) *focusID = 0;
    if (members) memset(members, 0, sizeof(uint32_t) * GROUPMGR_MEMBERS);
    if (!ValidIndex(index)) return 0;
    const GroupRecord& g = gm.groups[index];
    if (focusID && g.focus) *focusID = (uint32_t)g.focus->id;
    for (int i = 0; members && i < g.count; i++) members[i] = (uint32_t)g.members[i]->id;
    return g.count;
}

int groupmgr_SetGroupByIDs(int index, uint32_t count, uint32_t focusID, const uint32_t members[GROUPMGR_MEMBERS]) {
    if (!ValidIndex(index)) return -1;
    if (count > (uint32_t)GROUPMGR_MEMBERS || !members) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption, "Group %i holds %u members, more than %i", index, count,
                       GROUPMGR_MEMBERS);
        return -1;
    }
    GroupRecord g{};
    int skipped = 0;
    for (uint32_t i = 0; i < count; i++) {
        DCB* object = members[i] < (uint32_t)DCBS_IDS ? dcbs_GetDCBByID((int)members[i]) : nullptr;
        if (!object || !object->def || !dcbs_HasOwnExtra(object) || FindMember(g, object) >= 0) {
            skipped++;
            continue;
        }
        g.members[g.count++] = object;
    }
    // A dangling id costs one member, not the load.
    if (skipped)
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption,
                       "Group %i: %i of %u member ids name no object that can be grouped or repeat one; left out",
                       index, skipped, count);
    DCB* focus = focusID < (uint32_t)DCBS_IDS ? dcbs_GetDCBByID((int)focusID) : nullptr;
    g.focus = FindMember(g, focus) >= 0 ? focus : g.count ? g.members[0] : nullptr;
    gm.groups[index] = g;
    if (index == GROUPMGR_SELECTION) TellSelection();
    return g.count;
}

void groupmgr_ShowSelection(void) {
    TellSelection();
    c3_SetSelectedDCB(groupmgr_GetSelectionFocus());
}

void groupmgr_PlayEntries(PlayImports* imports) {
    imports->beginGroups = groupmgr_BeginMission;
    imports->getGroupIDs = groupmgr_GetGroupIDs;
    imports->setGroupByIDs = groupmgr_SetGroupByIDs;
    imports->showSelection = groupmgr_ShowSelection;
}
