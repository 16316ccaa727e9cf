// Placed objects: the operations on the document's object slots (terr.h)
// that place, remove, move, rotate, select and edit them, the object map of
// 512 x 512 cells that records the ground their footprints cover, and the
// undo records of their edits (kinds 4 to 10 and 12), whose reversals this
// module installs. The object palette (objpalette.h) and the cost grid
// (costmapwnd.h) are kept in step. Main thread only.
//
// An object's footprint is the rectangle of w columns and d rows centred on
// it: columns int(x) - w / 2 .. + w - 1, rows likewise. The rectangle an
// object marked is kept with it, and clearing clears exactly that, so a
// move, turn or removal never leaves cells marked behind.
#pragma once
#include <cstdint>

#include "editor/terr.h"
#include "platform/win32/winuser.h"

// Per-type limits of placed objects, by definition type 1..8.
constexpr int TERROBJ_TYPE_COUNT = 8;
constexpr int TERROBJ_LIMITS[TERROBJ_TYPE_COUNT + 1] = {0, 500, 244, 16372, 500, 244, 244, 244, 500};
// Texts of the limit message: text and caption of type t are these + 2 (t - 1).
constexpr int TERROBJ_TEXT_LIMIT = 1901;
constexpr int TERROBJ_TEXT_LIMIT_CAPTION = 1902;
constexpr uint32_t TERROBJ_ICON_EXCLAMATION = 0x30;
// The marker effect's lifetime that makes it loop, and the turn factors.
constexpr float TERROBJ_DEGREES_PER_ANGLE = 8.381903e-8f;  // 360 / 2^32
constexpr float TERROBJ_ANGLE_PER_DEGREE = 11930465.0f;

// Why the last placement placed nothing.
enum : int {
    TERROBJ_PLACED = 0,
    TERROBJ_REFUSED_UNKNOWN = 1,  // no definition or object-type entry
    TERROBJ_REFUSED_BLOCKED = 2,  // the footprint is off the map or covered
    TERROBJ_REFUSED_LIMIT = 3,    // the type's limit is reached
    TERROBJ_REFUSED_FULL = 4,     // no free slot or unit id
};

// Installs the undo reversals of the object kinds; terr_Init's caller runs it.
void terrobj_Init(void);
// The window limit messages are shown over and the box that shows them
// (the editor's own, which a script can answer); null keeps MessageBox.
void terrobj_SetMessageBox(HWND owner, int (*box)(HWND, const char*, const char*, UINT));

// ---- placing and removing

// The slot placed, or -1 (terrobj_LastRefusal says why).
int terr_PlaceObjectSnapped(float x, float y, int defId);
int terr_PlaceObject(float x, float y, int defId);
int terrobj_LastRefusal(void);
void terrobj_RemoveObject(int slot);
int terrobj_DeleteSelection(void);
int terrobj_RemoveOverlapping(int x, int y, int w, int d, int defId);

// ---- moving and rotating

void terrobj_MoveObject(TerrObject* object, float x, float y);
void terrobj_SetDragOffset(float dx, float dy);
void terrobj_MoveSelection(void);
void terrobj_RotateSelection(float angle);
void terrobj_UpdateHeight(TerrObject* object);
void terrobj_RefreshHeightsInRect(float x, float y, float r);
void terrobj_RefreshHeightsInBox(float x0, float y0, float x1, float y1);
int terrobj_IsInsideMap(const TerrObject* object);

// ---- selection

void terrobj_SelectAll(void);
void terrobj_SelectNone(void);
void terrobj_SelectObject(int slot);
void terrobj_InvertSelection(void);
int terrobj_CountSelected(void);
int terrobj_CountObjects(void);
// The object nearest the ray's origin within one world unit of the ray; null for none.
TerrObject* terrobj_PickByRay(const float origin[3], const float direction[3]);
// 1 when at least one object in use is selected; the properties sheet's
// refresh requests made so far.
int terrobj_GetSelectionFlag(void);
int terrobj_GetPropertyRefreshes(void);

// ---- properties

void terrobj_ApplyPropertyToSelection(const TerrObject* value, int control);

// ---- footprints, slots, pick list

void terrobj_StampFootprint(TerrObject* object);
void terrobj_ClearFootprint(TerrObject* object);
int terrobj_IsFootprintBlocked(int x, int y, int w, int d);
int terrobj_FindFreeSlot(void);
void terrobj_SetFootprintFromDef(TerrObject* object);
void terr_SwapFootprintByRotation(uint32_t rotation, int* columns, int* rows);
// The cost grid's footprint of an object: its definition's width and height,
// exchanged by its turn. 0 when it marks none (no definition, or one without
// collision).
int terrobj_CostFootprint(const TerrObject* object, int* columns, int* rows);
void terrobj_EnsureObjectType(TerrObject* object);
void terr_SetPickDirty(void);
void terrobj_BuildPickList(void);
// The pick list after terrobj_BuildPickList: objects in use in slot order.
int terrobj_GetPickCount(void);
TerrObject* terrobj_GetPicked(int index);
void terrobj_FreeSlotId(TerrObject* object);
// The slot of an object of the table, or -1.
int terrobj_SlotOf(const TerrObject* object);
