// Items and small controls of single objects: using, dropping and picking
// up carried items, items lying on the ground (objects of the ground-item
// definition holding the item in their first slot), moving an object to
// another team, and the acknowledgement, selection, script animation and
// hold controls that scripts and the team rules call.
//
// An item instance has exactly one holder: a unit's item slot or a ground
// item's first slot. Moving it moves the reference; it is freed when its
// charges run out and it has no other effect, when it merges into a stack
// (the ground copy), or with its holder.
//
// A drop looks for a free neighbouring cell in an order drawn from random
// stream 1, so every peer drops on the same cell.
#pragma once
#include <cstddef>

#include "game/sim/dcbs.h"

// Drop directions 0..7, as (dx, dy): (0,+1) (+1,+1) (+1,0) (+1,-1) (0,-1)
// (-1,-1) (-1,0) (-1,+1).
constexpr int DCBS_DROP_DIRECTIONS = 8;
// What a unit says when it cannot carry another item.
constexpr int TEXT_INVENTORY_FULL_ID = 1785;

// Whether the unit's class may carry and use the item: an item whose class
// flags leave out some hero class is for the named classes only (a unit of
// no hero class, or of a class left out, may not have it); an item open to
// every class is open to every unit.
int dcbs_MayUseItem(const DCB* unit, const Equipment* item);
// The UseItem order's item (param) cast on its target; 1 when used.
int dcbs_UseItem(DCB* unit);
// The DropItem order's item (equipment id in the order's target field) put
// on a free neighbouring cell; 1 when dropped.
int dcbs_DropItem(DCB* unit);
// Takes the item of a ground item (stacked onto a carried item of the same
// kind with charges, else into an empty slot); 1 when picked up. An item
// the unit's class may not use stays on the ground.
int dcbs_PickupItem(DCB* unit, DCB* groundItem);
// dcbs_DropAllItems (in dcbs.h): at death, every carried item that finds a
// cell goes to the ground; the rest stay and go with the carrier.

// A ground item at the centre of cell (x, y) holding the item; 1 on success,
// after which the ground item owns the instance.
int dcbs_CreateItemInWorld(int x, int y, Equipment* item);
// Frees the first carried item with the instance's equipment id.
void dcbs_RemoveItem(DCB* object, const Equipment* item);
// Adds the instance's charges to the carried item in the slot.
void dcbs_AddItemCharges(DCB* object, int slot, const Equipment* item);

// Moves (x, y) one step in the direction and tells whether the team may drop
// there: open ground, no neutral occupant (nor an ally of another team for a
// team no player controls), no prop on the cell, inside the map.
int dcbs_IsDropCellFree(int direction, int32_t* x, int32_t* y, int team);
// The first free neighbour of (x, y) in the stream-1 order, written back;
// 0 with (x, y) unchanged when all eight are taken.
int dcbs_FindDropCell(int32_t* x, int32_t* y, int team);

// Moves an object to another team: a building's queue is refunded to its
// old team, orders and every reference to it are cleared, then the team set.
void dcbs_ChangeTeam(DCB* object, int team);
// Every unit's build-tree row and slot from the local faction's tree.
void dcbs_RefreshBuildTreeSlots(void);
// The ready voice for this machine's team, with the animation switch also
// the acknowledgement animation.
void dcbs_PlayAcknowledge(DCB* object, int voice, int animation);
// Mode 0: highlight for 512 frames; mode 1: the object becomes the
// selection; every mode is kept as the highlight style.
void dcbs_SetSelectMode(DCB* object, int mode);
// Plays a mission animation on the object, its action held for frames + 5
// when frames is not 0. The caller resolves the mission's animation id to
// its name (mission_GetAnimName).
void dcbs_PlayScriptAnimation(DCB* object, const char* animationName, int frames);
// The animation name without its extension, when the name is a safe
// relative path longer than its extension; 0 otherwise.
int dcbs_ScriptAnimationName(const char* animationName, char* out, size_t outSize);
// Every unit carrying the script tag is held.
void dcbs_HoldTaggedUnits(int tag);
// Turns the object into its definition's spawn-on-death object.
void dcbs_SwitchToSpawnOnDeath(DCB* object, int team);
