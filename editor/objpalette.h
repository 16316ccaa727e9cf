// The object list window (dialog 300): every placed object of the open map
// in a tree of four categories, under each four faction nodes, under those a
// node per object type with its count, and under each type node one item per
// object. Selecting an item selects its object (and the view moves there), a
// type node selects every object of its type, a category or faction node
// every object under it. The placed-object code keeps it in step item by
// item; a map read is listed again behind the "Loading Objects" box (dialog
// 362). Main thread only.
//
// An item's parameter says what it is: OBJPALETTE_PARAM_NODE for category
// and faction nodes, OBJPALETTE_PARAM_TYPE for type nodes, slot + 1 for an
// object. A type node's text is its type name and " (n)"; nodes are matched
// by the text before its first "(" (one blank before it dropped), ignoring
// case, so names that agree up to a "(" share a node.
#pragma once
#include "editor/terr.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wintree.h"

struct ObjDef;

enum : int {
    OBJPALETTE_DLG = 300,
    OBJPALETTE_TREE = 1122,
    OBJPALETTE_CATEGORIES = 4,
    OBJPALETTE_FACTIONS = 4,
    OBJPALETTE_IMAGES = 7,
    // Type names and item texts are cut to this (with the terminator).
    OBJPALETTE_TEXT_SIZE = 120,
};
constexpr LPARAM OBJPALETTE_PARAM_NODE = -2;
constexpr LPARAM OBJPALETTE_PARAM_TYPE = -1;

// Creates the window at the left edge of mainWindow, below the tool windows
// (frame borders of the shell), and builds the empty tree. 1 on success.
int objpalette_Create(HWND mainWindow, int frameBorderX, int frameBorderY, HINSTANCE instance, int extra);
// The shutdown: the window and its image list go.
void objpalette_Destroy(void);
INT_PTR objpalette_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Empties the tree and builds the category and faction nodes.
void objpalette_Rebuild(void);
// The loading box over the main window and the tree filled with every
// placed object. While it runs only paints and the box's own messages are
// handled: commands, input and timers wait until it ends.
void objpalette_ShowLoading(void);
// The progress bar's range for count objects (it holds 16 bits) and its
// position after done of them.
int objpalette_ProgressRange(int count);
int objpalette_ProgressPosition(int done, int count);

// Kept in step by the placed-object code. Every call with a free slot, or an
// object whose item is not in the tree, does nothing.
void objpalette_AddObject(const ObjDef* definition, int slot);
void objpalette_RemoveObject(const TerrObject* object, int slot);
void objpalette_UpdateObjectText(const TerrObject* object, int slot);
void objpalette_SelectObject(const TerrObject* object, int slot);
// 1 when the object's item is there; it is then the current item.
int objpalette_FindObjectItem(const TerrObject* object, int slot);
void objpalette_UpdateGroupCount(HTREEITEM typeNode);
// Moves the 3D view to look at a placed object.
void objpalette_FocusCamera(int slot);
// Selects the objects a type node's text names.
void objpalette_SelectGroup(const char* text);

// The type name an object is listed under, and its item's text.
void objpalette_TypeName(const TerrObject* object, char* out, int size);
void objpalette_ItemText(const TerrObject* object, char* out, int size);

HWND objpalette_GetWindow(void);
HWND objpalette_GetTree(void);
HTREEITEM objpalette_GetCurrentItem(void);
HTREEITEM objpalette_GetFactionNode(int category, int faction);
// Set while the tree is filled in one batch (the loading box): the items
// are then neither shown as picked nor repainted one by one.
int objpalette_IsFilling(void);
// Set while a type node's objects after the first are selected: the
// placed-object code then skips its per-object refresh.
int objpalette_IsSelectingSeveral(void);
// The loading box while it runs; null otherwise.
HWND objpalette_GetLoadingBox(void);
