// Undo and redo: two fixed stacks of typed records with ten parameters each.
// An edit pushes the records that reverse it (several bracketed by a group's
// opening and closing markers); undo_Execute pops the newest record or group
// of a stack and reverses it, and whatever the reversal records lands on the
// other stack, so Redo walks back the same way.
//
// Kinds 1, 2, 15 and 16 are reversed here, 13 and 14 through the height
// tool's vertex selection and 17 through the cost grid; the kinds of the
// objects, texture painting and height edits (3 to 12) are reversed by the
// operation their module installs with undo_SetReversal. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int UNDO_STACK_SIZE = 10000;
constexpr int UNDO_TRIM_COUNT = 9999;  // a stack this full drops its oldest record or group first
constexpr int UNDO_NAME_SIZE = 50;
constexpr int UNDO_PARAMS = 10;
constexpr unsigned UNDO_EMPTY_PAUSE_MS = 200;

enum UndoKind : int32_t {
    UNDO_GROUP_END = 1,
    UNDO_GROUP_START = 2,
    UNDO_PAINT_TEXTURE = 3,
    UNDO_PLACE_OBJECT = 4,
    UNDO_REMOVE_OBJECT = 5,
    UNDO_DESELECT_OBJECT = 6,
    UNDO_SELECT_OBJECT = 7,
    UNDO_INVERT_SELECTION = 8,
    UNDO_ROTATE_OBJECT = 9,
    UNDO_MOVE_OBJECT = 10,
    UNDO_VERTEX_HEIGHT = 11,
    UNDO_OBJECT_PROPERTY = 12,
    UNDO_VERTEX_DESELECT = 13,
    UNDO_VERTEX_SELECT = 14,
    UNDO_NOTHING = 15,
    UNDO_POINT = 16,
    UNDO_COST_DAB = 17,
    UNDO_KIND_COUNT = 17,
};

struct UndoRecord {
    int32_t kind;
    int32_t p[UNDO_PARAMS];  // p1 .. p10
    char name[UNDO_NAME_SIZE];
};

// Which stack undo_Execute reads.
enum : int { UNDO_STACK_UNDO = 0, UNDO_STACK_REDO = 1 };

// The reversal of a kind: it gets the record popped.
typedef void (*UndoReversal)(const UndoRecord* record);

void undo_Init(void);
// Both stacks emptied; the buttons and menu items follow.
void undo_Clear(void);
// One stack emptied (Save As empties the undo stack).
void undo_ClearStack(int stack);
// The Undo and Redo buttons and menu items (commands 32790 and 32825) that
// follow the stacks, and the window that flashes on an empty stack. Any may
// be null.
void undo_SetWindows(HWND mainWindow, HWND toolbar, HMENU menu);
// The pause after the empty-stack beep; tests put one that does not wait.
void undo_SetPause(void (*pause)(unsigned milliseconds));
// Installs the reversal of one of the kinds 3 to 12 (null removes it; a
// record of a kind without a reversal is consumed doing nothing).
void undo_SetReversal(int kind, UndoReversal reversal);
// Called after every execution, when the selection of objects may have
// changed (the object module refreshes its properties sheet).
void undo_SetAfterExecute(void (*after)(int vertexSelectionChanged));
// Called after an execution that reversed an edit of the map (not only a
// selection): the document marks itself modified.
void undo_SetOnChange(void (*changed)(void));

// Records on the undo stack, or on the redo stack while an undo runs. A
// record an edit makes (not a reversal's) empties the redo stack: its
// records were made against the map as it was before the edit.
void undo_Push(int kind, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8,
               int32_t p9, int32_t p10, const char* name);
void undo_PushRedo(int kind, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6, int32_t p7,
                   int32_t p8, int32_t p9, int32_t p10, const char* name);
// The group markers around an edit's records; an empty group vanishes.
void undo_BeginGroup(void);
void undo_EndGroup(void);
// Pops and reverses the newest record or group of the stack. An empty stack
// beeps, flashes the main window and pauses, and changes nothing.
void undo_Execute(int stack);
// The Undo and Redo commands.
void undo_Undo(void);
void undo_Redo(void);

// While suppressed nothing is recorded (drags record once at their end).
void undo_SetSuppressed(int suppressed);
int undo_IsSuppressed(void);
int undo_IsExecuting(void);

int undo_GetCount(int stack);
// The record at index (0 the oldest), or null.
const UndoRecord* undo_GetRecord(int stack, int index);

// A float as two parameters: its truncated whole part and its ten-thousandths.
int32_t undo_FloatWhole(float value);
int32_t undo_FloatFraction(float value);
float undo_MakeFloat(int32_t whole, int32_t fraction);
