// Undo and redo (see undo.h).
//
// The stacks hold plain records; a group is a closing marker (kind 1) on top
// of its records and an opening marker (kind 2) beneath them. Reversing a
// closing marker opens a group on the other stack and keeps popping to the
// matching opening marker, which closes it there, so a group undone arrives
// on the redo stack as one group and the next Redo takes it whole.
//
// While undo_Execute reads the undo stack, every record pushed (by the
// reversals, through their own operations) goes to the redo stack; while it
// reads the redo stack they go to the undo stack as usual. A push of the
// user's own edit empties the redo stack: replaying reversals recorded
// against another state of the map would edit the wrong cells and slots.
#include "editor/undo.h"

#include <cstring>

#include "editor/costmapwnd.h"
#include "editor/hgt.h"
#include "editor/point.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/winctl.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/wintime.h"
#include "shared/core/error.h"
#include "shared/core/str.h"

namespace {

constexpr int kUndoCommand = 32790;
constexpr int kRedoCommand = 32825;

// A ring: the oldest record is at first, so dropping the oldest record or
// group when the stack is full moves nothing.
struct UndoStack {
    int first;
    int count;
    UndoRecord records[UNDO_STACK_SIZE];
};

UndoRecord& At(UndoStack& s, int index) { return s.records[(s.first + index) % UNDO_STACK_SIZE]; }

struct UndoData {
    UndoStack stacks[2];
    uint8_t suppressed;
    uint8_t executing;
    uint8_t executingRedo;
    HWND mainWindow;
    HWND toolbar;
    HMENU menu;
    void (*pause)(unsigned milliseconds);
    void (*after)(int vertexSelectionChanged);
    void (*changed)(void);
    UndoReversal reversals[UNDO_KIND_COUNT + 1];
};
UndoData undo;

void SleepPause(unsigned milliseconds) { Sleep(milliseconds); }

// The button released and the item enabled while the stack holds records;
// pressed and gray when it is empty.
void ShowState(int stack) {
    int command = stack == UNDO_STACK_UNDO ? kUndoCommand : kRedoCommand;
    int empty = undo.stacks[stack].count == 0;
    if (undo.toolbar) SendMessage(undo.toolbar, TB_PRESSBUTTON, (WPARAM)command, MAKELPARAM(empty ? 1 : 0, 0));
    if (undo.menu) EnableMenuItem(undo.menu, (UINT)command, MF_BYCOMMAND | (empty ? MF_GRAYED : MF_ENABLED));
}

void Store(UndoStack& s, int kind, const int32_t p[UNDO_PARAMS], const char* name) {
    UndoRecord& r = At(s, s.count++);
    r.kind = kind;
    memcpy(r.p, p, sizeof r.p);
    str_SafeCopy(r.name, name ? name : "", sizeof r.name);
}

// Makes room in a stack of UNDO_TRIM_COUNT records: the oldest record goes,
// or the whole oldest group; a group reaching the top empties the stack.
void Trim(UndoStack& s) {
    if (s.count < UNDO_TRIM_COUNT) return;
    int drop = 1;
    if (At(s, 0).kind == UNDO_GROUP_START) {
        int end = -1;
        for (int i = 1; i < s.count; i++)
            if (At(s, i).kind == UNDO_GROUP_END) {
                end = i;
                break;
            }
        if (end < 0 || end == s.count - 1) {
            s.first = s.count = 0;
            return;
        }
        drop = end + 1;
    }
    s.first = (s.first + drop) % UNDO_STACK_SIZE;
    s.count -= drop;
}

void PushOn(int stack, int kind, const int32_t p[UNDO_PARAMS], const char* name) {
    UndoStack& s = undo.stacks[stack];
    Trim(s);
    Store(s, kind, p, name);
    ShowState(stack);
}

// The reversals kept here.
void ReverseVertexDeselect(const UndoRecord* r) { hgt_InsertVertex(r->p[0], r->p[1], r->p[2]); }
void ReverseVertexSelect(const UndoRecord* r) { hgt_RemoveVertex(r->p[0]); }
void ReversePoint(const UndoRecord* r) { point_Remove(point_GetWaterTable(), r->p[0]); }
void ReverseCostDab(const UndoRecord* r) { costmapwnd_UndoDab(r->p); }

}  // namespace

void undo_Init(void) {
    undo.stacks[0].first = undo.stacks[0].count = 0;
    undo.stacks[1].first = undo.stacks[1].count = 0;
    undo.suppressed = undo.executing = undo.executingRedo = 0;
    if (!undo.pause) undo.pause = SleepPause;
}

void undo_Clear(void) {
    undo.stacks[UNDO_STACK_UNDO].first = undo.stacks[UNDO_STACK_UNDO].count = 0;
    undo.stacks[UNDO_STACK_REDO].first = undo.stacks[UNDO_STACK_REDO].count = 0;
    ShowState(UNDO_STACK_UNDO);
    ShowState(UNDO_STACK_REDO);
}

void undo_ClearStack(int stack) {
    if (stack != UNDO_STACK_UNDO && stack != UNDO_STACK_REDO) return;
    undo.stacks[stack].first = undo.stacks[stack].count = 0;
    ShowState(stack);
}

void undo_SetWindows(HWND mainWindow, HWND toolbar, HMENU menu) {
    undo.mainWindow = mainWindow;
    undo.toolbar = toolbar;
    undo.menu = menu;
    ShowState(UNDO_STACK_UNDO);
    ShowState(UNDO_STACK_REDO);
}

void undo_SetPause(void (*pause)(unsigned milliseconds)) { undo.pause = pause ? pause : SleepPause; }

void undo_SetReversal(int kind, UndoReversal reversal) {
    if (kind < UNDO_PAINT_TEXTURE || kind > UNDO_OBJECT_PROPERTY) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "undo", "Kind %d is reversed by the undo module itself", kind);
        return;
    }
    undo.reversals[kind] = reversal;
}

void undo_SetAfterExecute(void (*after)(int vertexSelectionChanged)) { undo.after = after; }
void undo_SetOnChange(void (*changed)(void)) { undo.changed = changed; }

void undo_Push(int kind, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8,
               int32_t p9, int32_t p10, const char* name) {
    if (undo.suppressed) return;
    const int32_t p[UNDO_PARAMS] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
    if (undo.executing && !undo.executingRedo) {
        undo_PushRedo(kind, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, name);
        return;
    }
    UndoStack& s = undo.stacks[UNDO_STACK_UNDO];
    if (kind == UNDO_GROUP_END && s.count > 0 && At(s, s.count - 1).kind == UNDO_GROUP_START) {
        s.count--;  // a group that recorded nothing leaves nothing
        ShowState(UNDO_STACK_UNDO);
        return;
    }
    // A new edit of the user's own: what Redo held no longer fits the map.
    if (!undo.executing && kind != UNDO_GROUP_START && kind != UNDO_GROUP_END &&
        undo.stacks[UNDO_STACK_REDO].count > 0) {
        undo.stacks[UNDO_STACK_REDO].first = undo.stacks[UNDO_STACK_REDO].count = 0;
        ShowState(UNDO_STACK_REDO);
    }
    PushOn(UNDO_STACK_UNDO, kind, p, name);
}

void undo_PushRedo(int kind, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6, int32_t p7,
                   int32_t p8, int32_t p9, int32_t p10, const char* name) {
    if (undo.suppressed) return;
    const int32_t p[UNDO_PARAMS] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
    // The redo stack keeps inside its table the same way the undo stack does.
    PushOn(UNDO_STACK_REDO, kind, p, name);
}

void undo_BeginGroup(void) { undo_Push(UNDO_GROUP_START, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""); }
void undo_EndGroup(void) { undo_Push(UNDO_GROUP_END, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""); }

void undo_Execute(int stack) {
    if (stack != UNDO_STACK_UNDO && stack != UNDO_STACK_REDO) return;
    UndoStack& s = undo.stacks[stack];
    if (s.count == 0) {
        MessageBeep(64);
        if (undo.mainWindow) FlashWindow(undo.mainWindow, TRUE);
        if (undo.pause) undo.pause(UNDO_EMPTY_PAUSE_MS);
    } else if (!undo.executing) {  // a reversal never runs another execution
        undo.executing = 1;
        undo.executingRedo = stack == UNDO_STACK_REDO;
        int inGroup = 0, vertexSelection = 0, mapChanged = 0;
        while (s.count > 0) {
            UndoRecord r = At(s, --s.count);
            int end = 0;
            switch (r.kind) {
            case UNDO_GROUP_END:
                // The group opens on the other stack (the push goes there).
                undo_Push(UNDO_GROUP_START, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
                inGroup = 1;
                break;
            case UNDO_GROUP_START:
                undo_Push(UNDO_GROUP_END, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
                end = 1;
                break;
            case UNDO_VERTEX_DESELECT:
                ReverseVertexDeselect(&r);
                vertexSelection = 1;
                break;
            case UNDO_VERTEX_SELECT:
                ReverseVertexSelect(&r);
                vertexSelection = 1;
                break;
            case UNDO_NOTHING: break;
            case UNDO_POINT: ReversePoint(&r); break;
            case UNDO_COST_DAB: ReverseCostDab(&r); break;
            default:
                if (r.kind < 1 || r.kind > UNDO_KIND_COUNT) {
                    REPORT_CAPTION(ERROR_LEVEL_WARNING, "Unknown Undo Command", "Command = %d", r.kind);
                } else if (undo.reversals[r.kind]) {
                    undo.reversals[r.kind](&r);
                }
                break;
            }
            // Every kind but the selections and the empty one changes what a save writes.
            mapChanged |= r.kind >= UNDO_PAINT_TEXTURE && r.kind <= UNDO_COST_DAB && r.kind != UNDO_DESELECT_OBJECT &&
                          r.kind != UNDO_SELECT_OBJECT && r.kind != UNDO_INVERT_SELECTION &&
                          r.kind != UNDO_VERTEX_DESELECT && r.kind != UNDO_VERTEX_SELECT && r.kind != UNDO_NOTHING;
            if (end || !inGroup) break;
        }
        if (mapChanged && undo.changed) undo.changed();
        if (undo.after) undo.after(vertexSelection);
        undo.executing = 0;
        undo.executingRedo = 0;
    }
    ShowState(UNDO_STACK_UNDO);
    ShowState(UNDO_STACK_REDO);
}

void undo_Undo(void) { undo_Execute(UNDO_STACK_UNDO); }
void undo_Redo(void) { undo_Execute(UNDO_STACK_REDO); }

void undo_SetSuppressed(int suppressed) { undo.suppressed = suppressed != 0; }
int undo_IsSuppressed(void) { return undo.suppressed; }
int undo_IsExecuting(void) { return undo.executing; }

int undo_GetCount(int stack) {
    if (stack != UNDO_STACK_UNDO && stack != UNDO_STACK_REDO) return 0;
    return undo.stacks[stack].count;
}

const UndoRecord* undo_GetRecord(int stack, int index) {
    if (stack != UNDO_STACK_UNDO && stack != UNDO_STACK_REDO) return nullptr;
    if (index < 0 || index >= undo.stacks[stack].count) return nullptr;
    return &At(undo.stacks[stack], index);
}

int32_t undo_FloatWhole(float value) { return (int32_t)value; }
int32_t undo_FloatFraction(float value) {
    float whole = (float)(int32_t)value;
    return (int32_t)((value - whole + 0.00001f) * 10000.0f);
}
float undo_MakeFloat(int32_t whole, int32_t fraction) { return (float)whole + (float)fraction * 0.0001f; }
