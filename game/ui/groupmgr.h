// The group manager: the local player's selection and numbered groups of
// game objects, each with a focus member that the panels show. It is local
// to this machine and belongs to the interface: commands that act on a group
// go through the command queue, the simulation only tells it of objects that
// die, are removed or change sides, and nothing here draws from the
// synchronised random stream or changes a value the game-state check reads.
#pragma once
#include <cstdint>

struct DCB;
struct PlayImports;

constexpr int GROUPMGR_GROUPS = 12;       // records 0..11
constexpr int GROUPMGR_MEMBERS = 12;      // members per record
constexpr int GROUPMGR_NUMBERED = 10;     // records 0..9: the digit-key groups
constexpr int GROUPMGR_SELECTION = 10;    // the current selection
constexpr int GROUPMGR_SCRATCH = 11;      // the copy a group is saved to and restored from
constexpr int GROUPMGR_SELECT_VOICE = 1;  // the unit voice a recalled group plays

// One record; the first count members are in use, the rest are null.
struct GroupRecord {
    int32_t count;
    DCB* focus;
    DCB* members[GROUPMGR_MEMBERS];
};

int groupmgr_Init(void);
void groupmgr_Shutdown(void);
// What the missions' folder asks of the groups (the group records of saved
// games, the selection shown), written into a table its filler sets.
void groupmgr_PlayEntries(PlayImports* imports);
// Mission start: every record empty (group bits untouched); the tutorial
// sets the interface's selected object itself.
void groupmgr_BeginMission(int tutorial);

// Member order: positive when a comes before b, 0 when neither does.
int groupmgr_Compare(const DCB* a, const DCB* b);

void groupmgr_AddToGroup(int index, DCB* object);
void groupmgr_AddToGroupOnce(int index, DCB* object);
void groupmgr_AddToSelection(DCB* object);
void groupmgr_AddGroupToSelection(int index);
void groupmgr_RemoveFromGroup(int index, DCB* object);
// An object that dies, changes team or is removed leaves every record.
void groupmgr_RemoveFromAllGroups(DCB* object);
void groupmgr_ClearSelection(void);
// Moves the member at place from to place to, the members between shifting
// by one (the player's own order, which orders and formations then follow);
// 1 when moved, 0 for equal or out-of-range places.
int groupmgr_MoveMember(int index, int from, int to);
void groupmgr_ClearGroup(int index);

void groupmgr_RecallGroup(int index);  // group -> selection
void groupmgr_StoreGroup(int index);   // selection -> group, with the group bits
void groupmgr_SaveToScratch(int index);
void groupmgr_RestoreFromScratch(int index);

// Moves the focus to the next (direction > 0) or previous member; 0 for an
// empty group.
int groupmgr_CycleFocus(int index, int direction);
int groupmgr_CycleSelectionFocus(int direction);
int groupmgr_SetGroupFocus(int index, DCB* object);
void groupmgr_FocusOnBestSelected(void);

// Read-outs.
int groupmgr_GetSelectionCount(void);
int groupmgr_GetGroupCount(int index);
DCB* groupmgr_GetSelectionFocus(void);
DCB* groupmgr_GetGroupFocus(int index);
DCB* groupmgr_GetSelectedMember(int i);
DCB* groupmgr_GetGroupMember(int index, int i);
DCB* groupmgr_GetRandomSelected(void);
int groupmgr_IsInGroup(int index, const DCB* object);
int groupmgr_IsGroupAllUnits(int index);
int groupmgr_CanGroupDamage(int index, const DCB* target);
const GroupRecord* groupmgr_GetGroup(int index);  // null out of range

// Saved games keep the records by object id. GetGroupIDs fills the focus id
// (0 for none) and the member ids (0 past the count) and returns the count.
// SetGroupByIDs replaces a record from stored ids: ids that name no object,
// an object without its own state or one already listed are left out with
// an asset-level report; a focus that is not among the members becomes the first member.
// Returns the number of members kept, -1 for a bad index or count.
int groupmgr_GetGroupIDs(int index, uint32_t* focusID, uint32_t members[GROUPMGR_MEMBERS]);
int groupmgr_SetGroupByIDs(int index, uint32_t count, uint32_t focusID, const uint32_t members[GROUPMGR_MEMBERS]);
// Tells the interface the selection and its focus (after a restore).
void groupmgr_ShowSelection(void);
