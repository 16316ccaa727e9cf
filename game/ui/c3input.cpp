// The mission view's input (see c3input.h): the cursor-mode state machine,
// selection, picks, placement, targeting and the mission's keys. Orders leave
// through the wrappers of c3cmd.cpp only.
#include "game/ui/c3input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/savegame.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/teammgr.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3menu.h"
#include "game/ui/c3show.h"
#include "game/ui/c3windows.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinutil.h"
#include "game/ui/sysmsg.h"
#include "game/view/dcbdraw.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/render/camera.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/sound/sound.h"
#include "shared/world/terrain.h"
#include "shared/world/tmmodel.h"

namespace {

// The toolkit's cursor slots (the table of rwin.cpp).
enum : int {
    // These numbers index kCursorNames as well as the toolkit's table, so a slot changed here must
    // move in that list too. The gaps (1, 3 and 6) are slots that this code never sets.
    kCursorDefault = 0,
    kCursorTarget = 2,
    kCursorRotate = 4,
    kCursorSortOrder = 5,
    kCursorPatrol = 7,
    kCursorGuard = 8,
    kCursorMove = 9,
    kCursorForceAttack = 10,
    kCursorAttack = 11,
    kCursorRally = 12,
    kCursorSpell = 13,
};

constexpr int kMsgMove = 103, kMsgWheel = 104, kMsgLeftDown = 105, kMsgLeftUp = 106, kMsgLeftDouble = 107,
              kMsgRightDown = 108, kMsgRightUp = 109, kMsgMiddleDown = 111, kMsgMiddleUp = 112, kMsgDraw = 115,
              kMsgResized = 130;
constexpr int kVoiceSelect = 1, kVoiceAcknowledge = 2, kVoiceEngage = 3;
constexpr int kClassHarvester = 17;
// Given to the ghost and to an object that PlaceObject makes directly, so the object keeps the
// facing its ghost showed.
constexpr uint32_t kGhostFacing = 0xC0000000u;
// Windows sets bit 30 of a key message's lParam when the key was already down before the message.
// Handlers that test it act once per press, however long the key is held.
constexpr uint32_t kRepeatFlag = 1u << 30;

// One instance serves the whole view and starts zeroed. The object pointers in it own nothing
// except the ghost, which is made on entering a placement mode and removed on leaving it; the
// others must be dropped when their object goes (see c3_ForgetLastClicked).
struct InputState {
    // The meaning depends on the cursor mode: the press point in PRESSED and DRAG_BOX, the last
    // pointer position in ROTATE, and the position to put the pointer back to in FREE_LOOK.
    // Sharing the pair works because only one mode is active at a time.
    int dragX, dragY;
    int dragBoxReady;
    // The pointer as the view window last heard of it. The hover, the ghost, the drag box and the
    // keys that act at the pointer read this and do not ask the system again.
    int mouseX, mouseY;
    // Means something only in targeting mode; c3_GetTargetingCommand answers 0 in the other modes.
    int targetingCommand;
    DCB* targetingTarget;
    // A one-shot switch: the cast that uses it sets it back to 0.
    int castWithAll;
    // Must be set before a placement mode is entered, because c3_SetCursorMode refuses the mode
    // without it. Leaving the mode, or being refused it, clears it.
    const ObjDef* placementDef;
    DCB* ghost;
    uint32_t ghostColour;
    int reorderFrom, reorderTo;
    int cursor;
    int captured;
    DCB* lastClicked;
    // Holds a usable view only while viewSet is nonzero; withdrawing the view leaves the old
    // contents here.
    View view;
    int viewSet;
    C3PickHooks hooks;
    int hooked;
    int lastGroupKey;
    int groupKeyTimer;
    // Each holds the last visited slot plus one, so the zeroed state means that nothing was
    // visited yet (see CycleRecords).
    int lastUnitSlot, lastBuildingSlot, lastHome;
    // Read through a pointer so that another source of key states can stand in for GetKeyState.
    // While it is null, Shift and Ctrl answer 0.
    int16_t (*modifiers)(int virtualKey);
    RWin* window;  // the view window, as its procedure last named it
};
InputState in = {};

// The building ghost's material (one reference), kept from start-up to
// shutdown: it outlives the missions, as the ghosts made from it come and go.
Material* buildCursor = nullptr;
constexpr const char* kBuildCursorSuffix = "__BuildCursor";

// Ghost copies are known by the end of their name alone: "Wall__BuildCursor" is one, "Wall" is
// not. A null material or a null name counts as length 0 and fails. Dressing and tinting both rely
// on this test, so the suffix must stay the same in both places.
int IsGhostCopy(const Material* m) {
    const char* name = m ? material_GetName(m) : nullptr;
    size_t n = name ? strlen(name) : 0, k = strlen(kBuildCursorSuffix);
    return n >= k && strcmp(name + n - k, kBuildCursorSuffix) == 0;
}

int Mode(void) { return c3_GetCursorMode(); }
void SetMode(int mode) { c3_SetCursorMode(mode); }
// HUD modes 2 and 4 shut the map off from the mouse and keys. Mode 3, which the held C key sets,
// is not among them, so orders still work while the HUD is aside.
int MapInputAllowed(void) {
    int hud = c3_GetHUDMode();
    return hud != 2 && hud != 4;
}
// GetKeyState reports a key that is down in the top bit of its 16-bit result. The value is widened
// with its sign, which leaves bit 15 in place for this mask.
int Shift(void) { return in.modifiers && (in.modifiers(VK_SHIFT) & 0x8000) != 0; }
int Ctrl(void) { return in.modifiers && (in.modifiers(VK_CONTROL) & 0x8000) != 0; }
int Team(void) { return c3_GetLocalTeam(); }
// This says nothing about whose object it is. Callers that need one of the local team compare
// d->extra->team with Team() after it, and rely on it first so that the record can be read.
int Own(const DCB* d) { return dcbs_HasOwnState(d) && d->def; }
int IsUnit(const DCB* d) { return d && d->kind == OBJDEF_TYPE_OBJECT; }
int IsBuilding(const DCB* d) { return d && d->kind == OBJDEF_TYPE_BUILDING; }
int Dying(const DCB* d) { return d && (d->flags & DCBF_DYING); }
// Kind 0 marks an empty record in a partition, so a walk over the slots has to test it before
// trusting the rest of the record.
int Live(const DCB* d) { return d && d->kind != 0 && !Dying(d); }
int IsResourceSite(const DCB* d) { return d && d->def && d->def->id == C3_DEF_PLAT_MINE; }

void SetCursor(int slot) {
    in.cursor = slot;
    rwin_SetCursor(slot);
}
// A drag or a turn keeps the pointer's messages on the view window even
// when the pointer passes over a HUD window on the way.
void Capture(int on) {
    // The flag follows the request even when there is no visible window to capture. The release
    // goes out only if the view window really holds the capture, so another window's capture is
    // not taken away from it.
    in.captured = on;
    if (on && in.window && rwin_IsWindowVisible(in.window))
        rwin_SetCapture(in.window);
    else if (!on && in.window && rwin_GetCapture() == in.window)
        rwin_ReleaseCapture();
}
void RefreshStats(void) { c3_RefreshHUDWindow(C3_HUD_WINDOWS - 1); }
void RandomVoice(int event) {
    DCB* d = groupmgr_GetRandomSelected();
    if (d) sound_PlayUnitSound(d, event, 0);
}

// The kind is a separate argument from the targeting command and chooses only the cursor. The M
// key passes kind 5 and gets the move cursor, while a ping passes 0 and falls to the plain target
// cursor.
int TargetingCursor(int kind) {
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4: return kCursorSpell;
    case 5: return kCursorMove;
    case 6: return kCursorAttack;
    case 7: return kCursorRally;
    case 8: return kCursorPatrol;
    case 10: return kCursorForceAttack;
    case 16: return kCursorGuard;
    default: return kCursorTarget;
    }
}

// Indexed by cursor slot, so the order is fixed: entry 9 is the move cursor because kCursorMove is
// 9. The first two slots have no image name.
const char* const kCursorNames[] = {
    "",
    "",
    "Cursor_Target01.tga",
    "Cursor_TargetNot01.tga",
    "Cursor_RotateView.tga",
    "Cursor_SortOrder.tga",
    "Cursor_ResizeWindow.tga",
    "Cursor_Patrol.tga",
    "Cursor_Guard.tga",
    "Cursor_Move.tga",
    "Cursor_ForceAttack.tga",
    "Cursor_Attack.tga",
    "Cursor_SetRallyFlag.tga",
    "Cursor_SingleSpell.tga",
};

// The ghost's record may already have been emptied with the mission's
// objects: only a record that still holds the ghost is removed.
void RemoveGhost(void) {
    if (in.ghost && in.ghost->kind != 0 && in.ghost->id == DCBS_ID_GHOST) dcbs_RemoveDCB(in.ghost);
    in.ghost = nullptr;
}

// The ghost is made with the local team and the ghost's own id, which no
// command may name; it stands outside the shared records.
DCB* MakeGhost(const ObjDef* def) {
    DCBPlacement p = {};
    p.id = DCBS_ID_GHOST;
    p.team = Team();
    p.facing = kGhostFacing;
    int x = 0, y = 0;
    // If the pointer meets no ground, the ghost starts at 0, 0 and stays there until
    // c3_UpdateGhost finds a cell under the pointer. With ground, the half added puts it in the
    // middle of the cell: cell 12 gives 12.5.
    if (c3_PickGroundPoint(in.mouseX, in.mouseY, &x, &y)) {
        p.x = (float)x + 0.5f;
        p.y = (float)y + 0.5f;
    }
    return dcbs_CreateNewDCB(def, &p, 1.0f);
}

// A stand-alone game that records nothing may place an object directly: the
// object is made on this machine alone, which peers and replays never see.
int DirectPlacementAllowed(void) {
    const MissionSetup* s = missionsetup_Get();
    if (uiimports_Get()->sessionActive()) return 0;
    // A missing mission setup counts as a game that records nothing, so placement is allowed then.
    return !(s && (s->flags & (PLAYER_SETUP_RECORD | PLAYER_SETUP_PLAYBACK)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Cursor modes

int c3_SetCursorMode(int mode, int kind, uint32_t point) {
    // Returns 1 when the change is accepted and 0 when it is refused. A request for the normal
    // mode is taken before the HUD check, so a mode can still be ended after the HUD has shut the
    // map off.
    if (mode == C3_MODE_NORMAL) {
        c3_EndCursorMode();
        return 1;
    }
    if (!MapInputAllowed()) return 0;
    int current = Mode();
    if (mode == C3_MODE_DRAG_BOX) {
        // A drag box can grow only out of a press, which is what put its first corner into dragX
        // and dragY; they are left untouched here.
        if (current != C3_MODE_PRESSED) return 0;
        c3_PlayCachedSound(C3_SOUND_DRAG_START, 0.2f);
        SetMode(C3_MODE_DRAG_BOX);
        Capture(1);
        return 1;
    }
    // The remaining modes start from the normal mode only. One mode never replaces another
    // directly, so the clean-up in c3_EndCursorMode cannot be skipped.
    if (current != C3_MODE_NORMAL) return 0;
    switch (mode) {
    case C3_MODE_FREE_LOOK: {
        int x = 0, y = 0;
        // The pointer's position is kept so that c3_EndCursorMode can return it there. It then
        // sits at the middle of the root window while the view is turned.
        rwin_GetCursorPos(&x, &y);
        in.dragX = x;
        in.dragY = y;
        c3_SetCursorHidden(0);
        RWin* root = rwin_GetRootWindow();
        if (root) rwin_SetCursorPos(root->width / 2, root->height / 2);
        SetMode(mode);
        break;
    }
    case C3_MODE_PRESSED:
        in.dragX = c3_PointX(point);
        in.dragY = c3_PointY(point);
        SetMode(mode);
        break;
    case C3_MODE_ROTATE:
        SetMode(mode);
        in.dragX = c3_PointX(point);
        in.dragY = c3_PointY(point);
        SetCursor(kCursorRotate);
        Capture(1);
        break;
    case C3_MODE_PLACE_BUILDING:
    case C3_MODE_PLACE_OBJECT:
        if (!in.placementDef) return 0;
        SetMode(mode);
        in.ghost = MakeGhost(in.placementDef);
        // The ghost may be null, and the mode goes on without it. Only a building's ghost is made
        // half transparent and dressed in the builder material; an object's ghost keeps its own
        // materials, so c3_SetGhostColour has nothing to tint on it.
        if (in.ghost && mode == C3_MODE_PLACE_BUILDING) {
            in.ghost->fade = 0.5f;
            c3_DressGhostModel(dcbs_GetVisual(in.ghost)->instance, buildCursor);
        }
        c3_SetCursorHidden(0);
        break;
    case C3_MODE_TARGETING:
        SetMode(mode);
        SetCursor(TargetingCursor(kind));
        break;
    case C3_MODE_REORDER:
        SetMode(mode);
        SetCursor(kCursorSortOrder);
        break;
    default: break;
    }
    return 1;
}

void c3_EndCursorMode(void) {
    // Undoes what entering the mode set up, and switches to normal only at the end, so that the
    // clean-up still runs under the old mode. It makes no check of the HUD, and in the normal mode
    // it changes nothing.
    switch (Mode()) {
    case C3_MODE_FREE_LOOK:
        rwin_SetCursorPos(in.dragX, in.dragY);
        c3_SetCursorHidden(1);
        break;
    case C3_MODE_ROTATE:
        SetCursor(kCursorDefault);
        Capture(0);
        break;
    case C3_MODE_DRAG_BOX: Capture(0); break;
    case C3_MODE_PLACE_BUILDING:
    case C3_MODE_PLACE_OBJECT:
        c3_SetCursorHidden(1);
        // The definition goes with the mode. Code that still needs it after ending a placement has
        // to take its own copy of the pointer first, as PlaceBuilding does.
        in.placementDef = nullptr;
        RemoveGhost();
        break;
    case C3_MODE_TARGETING:
        SetCursor(kCursorDefault);
        c3_SetTargetingDCB(nullptr);
        in.targetingTarget = nullptr;
        in.targetingCommand = 0;
        break;
    // The window being dragged holds the capture, not this code. It is sent a button release so
    // that it finishes its drag in its own way.
    case C3_MODE_WINDOW_DRAG: {
        RWin* w = rwin_GetCapture();
        if (w) rwin_SendMessage(w, kMsgLeftUp, 0, 0);
        break;
    }
    case C3_MODE_REORDER:
        SetCursor(kCursorDefault);
        in.reorderFrom = 0;
        in.reorderTo = 1;
        break;
    default: break;
    }
    SetMode(C3_MODE_NORMAL);
}

const char* c3_GetCursorName(void) {
    // A slot outside the name table gives an empty string, so the caller gets a valid pointer for
    // whatever slot is set.
    return in.cursor >= 0 && in.cursor < (int)(sizeof kCursorNames / sizeof *kCursorNames) ? kCursorNames[in.cursor]
                                                                                           : "";
}
int c3_IsMouseCaptured(void) { return in.captured; }

void c3_BeginTargeting(int command, int kind, DCB* source) {
    // If the mode is refused, for instance because another targeting is under way, the command and
    // source already stored stay as they are. Both are therefore written only after the mode was
    // entered.
    if (!c3_SetCursorMode(C3_MODE_TARGETING, kind, 0)) return;
    in.targetingCommand = command;
    c3_SetTargetingDCB(source);
}
int c3_GetTargetingCommand(void) { return Mode() == C3_MODE_TARGETING ? in.targetingCommand : 0; }
void c3_SetTargetingTarget(DCB* target) { in.targetingTarget = target; }
void c3_SetCastWithAll(int on) { in.castWithAll = on != 0; }

void c3_CancelTargetingForItem(DCB* source, int slot) {
    // Targeting ends only if it belongs to this object and this very slot. Item commands count up
    // from C3_TARGET_ITEM0, so slot 2 compares with C3_TARGET_ITEM0 + 2; targeting for another
    // item, or for a move, goes on.
    if (Mode() != C3_MODE_TARGETING || c3_GetTargetingDCB() != source) return;
    if (in.targetingCommand == C3_TARGET_ITEM0 + slot) c3_EndCursorMode();
}

void c3_ForgetLastClicked(DCB* object) {
    // Has to be called before the object's record is emptied or used again; otherwise the last
    // clicked object or the hero panel's choice would point at whatever takes the slot next.
    if (in.lastClicked == object) in.lastClicked = nullptr;
    if (in.targetingTarget == object) in.targetingTarget = nullptr;
}
DCB* c3_GetLastClicked(void) { return in.lastClicked; }

void c3_BeginBuildingPlacement(const ObjDef* def) {
    if (Mode() != C3_MODE_NORMAL || !def) return;
    // The definition is stored first because c3_SetCursorMode reads it to make the ghost. If the
    // mode is refused, for instance in HUD mode 2, it is taken back so that no placement appears
    // to be pending.
    in.placementDef = def;
    if (!c3_SetCursorMode(C3_MODE_PLACE_BUILDING, 0, 0)) in.placementDef = nullptr;
}
void c3_BeginObjectPlacement(const ObjDef* def) {
    if (Mode() != C3_MODE_NORMAL || !def) return;
    in.placementDef = def;
    if (!c3_SetCursorMode(C3_MODE_PLACE_OBJECT, 0, 0)) in.placementDef = nullptr;
}
const ObjDef* c3_GetPlacementDef(void) { return in.placementDef; }
DCB* c3_GetPlacementGhost(void) { return in.ghost; }
int c3_LoadBuildCursorMaterial(void) {
    // The reference from an earlier load is let go first, so calling this twice still leaves
    // exactly one held.
    c3_ReleaseBuildCursorMaterial();
    // A program without a renderer has no material list: its ghosts draw nothing.
    if (materiallist_GetMethodCount() == 0) return 0;
    buildCursor = materiallist_LoadMaterial("materials\\StructureMaterials.rmt", "BuildCursor", "Auto");
    if (!buildCursor) REPORT_CAPTION(ERROR_LEVEL_ERROR, "C3 Error", "Unable to load builder cursor material");
    return buildCursor != nullptr;
}
void c3_ReleaseBuildCursorMaterial(void) {
    if (buildCursor) material_Release(buildCursor);
    buildCursor = nullptr;
}
Material* c3_GetBuildCursorMaterial(void) { return buildCursor; }

int c3_DressGhostModel(TmModel* model, const Material* material) {
    // Gives each filled material slot of the model its own copy of the builder material, carrying
    // the slot's own textures. Returns how many slots were changed. Slots that already hold a
    // ghost copy are passed over, so a second call on the same model makes none.
    if (!model || !material) return 0;
    int made = 0;
    for (int mesh = 0; mesh < MODELDATA_MAX_MESHES; mesh++)
        for (int slot = 0; slot < MODELDATA_MAX_MATERIALS; slot++) {
            Material* current = tmmodel_GetMeshMaterial(model, mesh, slot);
            if (!current) continue;
            Material* copy = IsGhostCopy(current) ? nullptr : material_Copy(material, nullptr);
            if (copy) {
                char name[256];
                snprintf(name, sizeof name, "%s%s", material_GetName(current) ? material_GetName(current) : "",
                         kBuildCursorSuffix);
                material_SetName(copy, name);
                // The textures come from the material being replaced, so the ghost still shows the
                // building's own surfaces under the builder material's passes.
                material_CopyStageTextures(copy, current, 0);
                // A slot that answered its material takes the copy.
                tmmodel_SetMeshMaterial(model, mesh, slot, copy);
                made++;
                material_Release(copy);  // the slot holds its own reference
            }
            // The getter hands out a reference, which is given back here whether or not the slot
            // was changed.
            material_Release(current);
        }
    return made;
}

void c3_TintGhostMaterial(Material* material, uint32_t argb) {
    // Splits the packed colour into red, green, blue and alpha from 0 to 1: 0x80FF0000 becomes
    // 1.0, 0, 0 and about 0.502. Alpha sits in the top byte of the packed value but comes last in
    // the array.
    const float rgba[4] = {(float)(argb >> 16 & 255) / 255.0f, (float)(argb >> 8 & 255) / 255.0f,
                           (float)(argb & 255) / 255.0f, (float)(argb >> 24) / 255.0f};
    for (int i = 0; material && i < material_GetPassCount(material); i++) {
        int pass = material_GetPass(material, i);
        // The colour reaches a pass in one of two ways: as the packed texture factor where no
        // pixel shader runs, or as the four floats in shader constant 0.
        if (material_HasNoPixelShader(material, pass))
            material_PutPassRenderState(material, pass, C3_MATERIAL_RS_TEXTURE_FACTOR, argb);
        else
            material_SetPassPSConstants(material, pass, 0, rgba, 1);
    }
}

void c3_SetGhostColour(uint32_t argb) {
    in.ghostColour = argb;
    // The colour is remembered even without a ghost. The record is checked for kind 0 because the
    // mission's clean-up may have emptied it while the pointer still stands.
    TmModel* model = in.ghost && in.ghost->kind != 0 ? dcbs_GetVisual(in.ghost)->instance : nullptr;
    if (!model) return;
    for (int mesh = 0; mesh < MODELDATA_MAX_MESHES; mesh++)
        for (int slot = 0; slot < MODELDATA_MAX_MATERIALS; slot++) {
            Material* m = tmmodel_GetMeshMaterial(model, mesh, slot);
            if (!m) continue;
            // Only the copies made for the ghost are tinted. Another material in a slot may be
            // shared with real buildings, which would change colour too.
            if (IsGhostCopy(m)) c3_TintGhostMaterial(m, argb);
            material_Release(m);
        }
}
uint32_t c3_GetGhostColour(void) { return in.ghostColour; }

void c3_UpdateGhost(int mouseX, int mouseY) {
    if (!in.ghost) return;
    int x = 0, y = 0;
    // Over no ground the ghost stays at its last cell.
    if (!c3_PickGroundPoint(mouseX, mouseY, &x, &y)) return;
    // Positions are fixed point with 16 fraction bits, and 0x8000 is half a cell. Cell 12 becomes
    // 819200, which is 12.5, the same centre that MakeGhost gives. The height is then read at that
    // point.
    in.ghost->x = (x << 16) + 0x8000;
    in.ghost->y = (y << 16) + 0x8000;
    in.ghost->z = terrain_GetHeightFixed(in.ghost->x, in.ghost->y, 0);
}

void c3_SetReorder(int from, int to) {
    // Both are positions in the current selection. A release over the map takes the member at the
    // first one out of the selection, while c3_ApplyCursorClick moves it to the second.
    in.reorderFrom = from;
    in.reorderTo = to;
}

// ---------------------------------------------------------------------------
// Picks

void c3_SetPickView(const View* view) {
    // The view is copied, so the caller's may go away afterwards. Null withdraws it, and picks and
    // projections that have no hook then find nothing.
    in.viewSet = view != nullptr;
    if (view) in.view = *view;
}
int c3_UpdatePickView(int width, int height) {
    Camera camera = {};
    // Without a camera the former pick view stays in force and 0 is returned.
    if (!c3_FillRenderCamera(&camera)) return 0;
    view_InitFromCamera(&in.view, 0, 0, width, height, &camera);
    in.viewSet = 1;
    return 1;
}
const View* c3_GetPickView(void) { return in.viewSet ? &in.view : nullptr; }
void c3_SetPickHooks(const C3PickHooks* hooks) {
    // Hooks replace the view one by one: a hook left null falls back to the view, but the size in
    // ViewSize comes from the hooks as soon as a set is installed.
    in.hooked = hooks != nullptr;
    in.hooks = hooks ? *hooks : C3PickHooks{};
}

static void ViewSize(int* w, int* h) {
    if (in.hooked) {
        *w = in.hooks.width;
        *h = in.hooks.height;
    } else if (in.viewSet) {
        *w = in.view.width;
        *h = in.view.height;
    } else {
        *w = *h = 0;
    }
}

int c3_ProjectDCB(const DCB* d, float* sx, float* sy) {
    if (in.hooked && in.hooks.project) return in.hooks.project(d, sx, sy);
    if (!in.viewSet || !d) return 0;
    // Turns 16.16 fixed point into cells: 819200 / 65536 = 12.5. On failure the results are left
    // unwritten, so callers must test the return value before reading them.
    float p[3] = {(float)d->x / 65536.0f, (float)d->y / 65536.0f, (float)d->z / 65536.0f};
    float out[3];
    if (!view_ProjectToScreen(&in.view, out, p)) return 0;
    *sx = out[0];
    *sy = out[1];
    return 1;
}

// The object whose drawn figure the pick ray meets. A figure stands upright
// on its point, as tall as twice its model's bound centre height (at the
// object's scale; at least the model's radius when the bound gives no
// centre), as wide as its footprint or a third of the model's radius and
// never wider than the model's bounding sphere: a model's sphere is loose (it
// reaches a full height to every side), so a click on open ground beside a
// slim warrior must not take it, while one anywhere on its drawn body does,
// not only at its foot as the footprint alone would have it. Without a drawn model's bound the footprint
// stands in, three cells tall at least. Where figures overlap, the one the
// ray passes nearest the axis of (for its width) wins, the nearer one on a
// tie: a small unit before a large building is picked where it is drawn.
namespace {
struct PickFigure {
    float base[3];  // the axis's foot
    float height;   // its length upwards
    float radius;
};
PickFigure FigureOf(const DCB* d) {
    PickFigure f = {};
    // Half a cell is the smallest radius, so that even a tiny object, or one without a definition,
    // can be hit.
    float soft = d->def && d->def->softradius > 0.5f ? d->def->softradius : 0.5f;
    f.base[0] = (float)d->x / 65536.0f;
    f.base[1] = (float)d->y / 65536.0f;
    f.base[2] = (float)d->z / 65536.0f;
    float c[3], r = 0.0f;
    if (!dcbdraw_ModelSphere(d, c, &r)) {
        // With no model bound and the smallest radius of 0.5, the figure is 2 * 1.5 = 3 cells tall
        // and 0.5 in radius.
        f.height = 2.0f * (soft > 1.5f ? soft : 1.5f);
        f.radius = soft;
        return f;
    }
    // A bound centre off the point (in the model's own axes, which the
    // object turns) only widens the figure.
    float footprint = 0.5f * (float)(d->footprintWidth > d->footprintHeight ? d->footprintWidth : d->footprintHeight);
    float wide = (footprint > soft ? footprint : soft) + std::hypot(d->boundCentre[0], d->boundCentre[1]);
    // An upright figure is about a third as wide as it is tall.
    if (wide < r / 3.0f) wide = r / 3.0f;
    // A bound centre below the object's point lowers the foot to the centre. The height then comes
    // out as 0, and the next check raises it to the model's radius. In the usual case, a centre 1
    // cell above the foot with radius 1.2 gives a height of 2.
    if (c[2] < f.base[2]) f.base[2] = c[2];
    f.height = 2.0f * (c[2] - f.base[2]);
    if (f.height < r) f.height = r;
    f.radius = wide < r ? wide : r;
    return f;
}
// The squared distance from the ray to the figure's axis and the ray's
// length there; 0 when the figure lies behind the ray's origin.
int RayToFigure(const float o[3], const float dir[3], const PickFigure& f, float* d2, float* t) {
    // Finds the closest approach of the ray to an upright segment. The formula takes dir to be of
    // unit length. With origin (0, -10, 1), direction (0, 1, 0), foot (0.3, 0, 0) and height 2, dw
    // is -10, s is 1, t is 10 and the squared distance is 0.09.
    float w[3] = {o[0] - f.base[0], o[1] - f.base[1], o[2] - f.base[2]};
    float b = dir[2], dw = dir[0] * w[0] + dir[1] * w[1] + dir[2] * w[2];
    float denom = 1.0f - b * b;
    // A ray that runs straight up or down is parallel to the axis and would divide by nearly zero,
    // so the foot stands in for the nearest point.
    float s = denom > 1e-6f ? (w[2] - b * dw) / denom : 0.0f;  // along the axis
    // Held to the segment, so a ray passing above the head or below the foot is measured to that
    // end. The ray's length is worked out after this, from the clamped value.
    s = s < 0.0f ? 0.0f : s > f.height ? f.height : s;
    *t = -dw + s * b;
    if (*t <= 0.0f) return 0;
    float p[3] = {w[0] + *t * dir[0], w[1] + *t * dir[1], w[2] + *t * dir[2] - s};
    *d2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    return 1;
}
}  // namespace

static DCB* PickThroughView(int x, int y) {
    if (!in.viewSet) return nullptr;
    float origin[4], dir[4];
    view_GetPickRay(&in.view, (float)x, (float)y, origin, dir);
    DCB* best = nullptr;
    // A hit has a share of at most 1, so starting at 2 lets the first one in.
    float bestShare = 2.0f, bestT = 1e30f;
    static const int kinds[] = {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING, OBJDEF_TYPE_PROP, OBJDEF_TYPE_WALL};
    for (int kind : kinds) {
        DCB* start = dcbs_GetPartitionStart(kind);
        int n = dcbs_GetPartitionSize(kind);
        for (int i = 0; start && i < n; i++) {
            DCB* d = &start[i];
            // Skips empty records, the placement ghost, which stands right under the pointer, and
            // objects faded out completely, which cannot be seen.
            if (d->kind == 0 || d->id == DCBS_ID_GHOST || d->fade == 0.0f) continue;
            PickFigure f = FigureOf(d);
            float d2 = 0.0f, t = 0.0f;
            if (!RayToFigure(origin, dir, f, &d2, &t) || d2 > f.radius * f.radius) continue;
            // The squared distance as a part of the squared radius, from 0 on the axis to 1 at the
            // edge. A ray 0.1 off a unit of radius 0.5 gives 0.04, and one 1.0 off a building of
            // radius 2 gives 0.25, so the unit wins even if the building is nearer.
            float share = d2 / (f.radius * f.radius);
            if (share > bestShare || (share == bestShare && t >= bestT)) continue;
            best = d;
            bestShare = share;
            bestT = t;
        }
    }
    return best;
}

int c3_PickDCBAt(DCB** out, int x, int y, int acceptDying) {
    DCB* d = in.hooked && in.hooks.pick ? in.hooks.pick(x, y) : PickThroughView(x, y);
    // These filters also apply to what a hook returns. They run on the winner alone, so a click on
    // a dying object with acceptDying 0 picks nothing, not the object behind it.
    if (d && (d->kind == OBJDEF_TYPE_EFFECT || d->kind == OBJDEF_TYPE_PROJECTILE)) d = nullptr;
    if (d && !acceptDying && Dying(d)) d = nullptr;
    if (out) *out = d;
    return d != nullptr;
}

int c3_PickGroundPoint(int x, int y, int* cellX, int* cellY) {
    if (in.hooked && in.hooks.ground) return in.hooks.ground(x, y, cellX, cellY);
    if (!in.viewSet) return 0;
    float origin[4], dir[4], hit[3];
    view_GetPickRay(&in.view, (float)x, (float)y, origin, dir);
    // A miss leaves the cell unwritten. A hit is cut down to its cell, so 12.7 gives cell 12.
    if (!terrain_IntersectRay(origin, dir, hit)) return 0;
    *cellX = (int)hit[0];
    *cellY = (int)hit[1];
    return 1;
}

// The hovered list, every 10th interface tick: nothing changes in free look;
// while the drag box is out it holds every own unit and building inside it,
// otherwise the object under the pointer (not an effect or a projectile).
void c3_RefreshHovered(void) {
    if (Mode() == C3_MODE_FREE_LOOK) return;
    if (Mode() == C3_MODE_DRAG_BOX) {
        DCB* inBox[C3_HOVERED];
        int n = c3_CollectUnitsInBox(inBox, C3_HOVERED, in.dragX, in.dragY, in.mouseX, in.mouseY);
        c3_SetHoveredList(inBox, n);
        return;
    }
    DCB* d = nullptr;
    // Dying objects are accepted here, though c3_SelectAt refuses them: they can be hovered but
    // not selected.
    c3_PickDCBAt(&d, in.mouseX, in.mouseY, 1);
    c3_SetHoverDCB(d);
}

void c3_UpdateGhostAtPointer(void) { c3_UpdateGhost(in.mouseX, in.mouseY); }

// ---------------------------------------------------------------------------
// Selection

void c3_SelectAt(int x, int y, int shift) {
    DCB* d = nullptr;
    c3_PickDCBAt(&d, x, y, 0);
    // An object of this machine alone (the ghost, a marker) is no object to select.
    if (d && !c3_IsCommandable(d)) d = nullptr;
    // What a click picked, for checks that click what the game reports drawn.
    if (envswitch_IsOn("ORU_TRACE_SELECTION", nullptr)) fprintf(stderr, "pick %d at %d,%d\n", d ? d->id : 0, x, y);
    // The hover follows the click even when nothing was hit. A click on open ground stops after
    // this, so the selection is kept.
    c3_SetHoverDCB(d);
    if (!d) return;
    in.lastClicked = d;
    c3_SetSelectedDCB(d);
    c3_RequestInterfaceState(0);
    // Other teams' objects and resource sites become the panels' object but never enter the
    // selection group, which is what orders go to.
    if (!Own(d) || d->extra->team != Team() || IsResourceSite(d)) return;
    // The selection holds either units or buildings, not both. When the clicked object is of the
    // other sort, the group is emptied first, even with Shift held.
    if (IsUnit(d)) {
        if (!groupmgr_IsGroupAllUnits(GROUPMGR_SELECTION)) groupmgr_ClearSelection();
    } else if (groupmgr_GetSelectionCount() > 0 && groupmgr_IsGroupAllUnits(GROUPMGR_SELECTION)) {
        groupmgr_ClearSelection();
    }
    if (!shift) {
        groupmgr_ClearSelection();
        groupmgr_AddToSelection(d);
    } else if (groupmgr_IsInGroup(GROUPMGR_SELECTION, d)) {
        // With Shift the click toggles, so running this twice for one click would undo it.
        // c3_MapWndProc therefore selects on the press and does not select again on the release.
        groupmgr_RemoveFromGroup(GROUPMGR_SELECTION, d);
    } else {
        groupmgr_AddToSelection(d);
    }
    if (IsUnit(d))
        sound_PlayUnitSound(d, kVoiceSelect, 0);
    else
        sound_PlayBuildingSound(d, 1);
    for (int w = 1; w < C3_HUD_WINDOWS; w++) c3_RefreshHUDWindow(w);
}

int c3_CollectUnitsInBox(DCB** out, int capacity, int x0, int y0, int x1, int y1) {
    // A box without width or height holds nothing. The corners may come in either order: (100, 50)
    // and (40, 90) cover x from 40 up to but not including 100, and y from 50 up to but not
    // including 90.
    if (x0 == x1 || y0 == y1 || !out) return 0;
    int minX = x0 < x1 ? x0 : x1, maxX = x0 < x1 ? x1 : x0;
    int minY = y0 < y1 ? y0 : y1, maxY = y0 < y1 ? y1 : y0;
    int team = Team(), n = 0;
    int direct = !(in.hooked && in.hooks.project);
    if (direct && !in.viewSet) return 0;
    const float fx0 = (float)minX, fx1 = (float)maxX, fy0 = (float)minY, fy1 = (float)maxY;
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    DCB* buildings = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    // One index runs over both partitions: below DCBS_OBJECTS it names a unit, and DCBS_OBJECTS
    // itself is the first building. Units come first, so they fill the output before buildings
    // when the capacity is short.
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS && n < capacity; i++) {
        DCB* d =
            i < DCBS_OBJECTS ? (units ? &units[i] : nullptr) : (buildings ? &buildings[i - DCBS_OBJECTS] : nullptr);
        // The extra record must be known to exist before the team is read from it.
        if (!d || d->kind == 0 || Dying(d) || !d->extra || d->extra->team != team) continue;
        if (d->id == DCBS_ID_GHOST || IsResourceSite(d)) continue;
        float sx, sy;
        if (direct) {
            // The view's own projection, without the per-record hook test.
            float p[3] = {(float)d->x / 65536.0f, (float)d->y / 65536.0f, (float)d->z / 65536.0f}, s[3];
            if (!view_ProjectToScreen(&in.view, s, p)) continue;
            sx = s[0];
            sy = s[1];
        } else if (!c3_ProjectDCB(d, &sx, &sy)) {
            continue;
        }
        if (sx >= fx0 && sx < fx1 && sy >= fy0 && sy < fy1) out[n++] = d;
    }
    return n;
}

void c3_SelectInBox(int x0, int y0, int x1, int y1, int shift) {
    DCB* found[C3_BOX_CAPACITY];
    int n = c3_CollectUnitsInBox(found, C3_BOX_CAPACITY, x0, y0, x1, y1);
    // An empty box leaves the selection alone, with or without Shift.
    if (n == 0) return;
    int units = 0, nonHarvesters = 0;
    for (int i = 0; i < n; i++)
        if (IsUnit(found[i])) {
            units++;
            if (found[i]->extra->charclass != kClassHarvester) nonHarvesters++;
        }
    if (units == 0) {
        // Buildings are taken only when the box holds no unit at all. Shift adds them to a
        // selection of buildings, but a selection of units is replaced, so the two are not mixed.
        int keep = shift && groupmgr_GetSelectionCount() > 0 && !groupmgr_IsGroupAllUnits(GROUPMGR_SELECTION);
        if (!keep) groupmgr_ClearSelection();
        for (int i = 0; i < n; i++) groupmgr_AddToSelection(found[i]);
    } else if (shift) {
        // Shift normally adds, but units cannot join buildings, so a selection whose focus is a
        // building is dropped first.
        if (IsBuilding(groupmgr_GetSelectionFocus())) groupmgr_ClearSelection();
        for (int i = 0; i < n; i++)
            if (IsUnit(found[i])) groupmgr_AddToSelection(found[i]);
    } else {
        groupmgr_ClearSelection();
        for (int i = 0; i < n; i++) {
            DCB* d = found[i];
            if (!IsUnit(d)) continue;
            // Harvesters at work stay out of a box that also holds fighters.
            if (nonHarvesters > 0 && d->extra->charclass == kClassHarvester && d->extra->command.kind == 3) continue;
            groupmgr_AddToSelection(d);
        }
        if (nonHarvesters > 0) groupmgr_FocusOnBestSelected();
    }
    RandomVoice(kVoiceSelect);
    RefreshStats();
}

void c3_SelectAllOfTypeOnScreen(int x, int y, int add) {
    DCB* clicked = nullptr;
    c3_PickDCBAt(&clicked, x, y, 0);
    // Checked before the selection is cleared, so a double click on open ground or on another
    // team's object loses nothing.
    if (!clicked || !Own(clicked) || clicked->extra->team != Team() || !c3_IsCommandable(clicked)) return;
    if (!add) groupmgr_ClearSelection();
    int w = 0, h = 0;
    ViewSize(&w, &h);
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    DCB* buildings = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
        DCB* d =
            i < DCBS_OBJECTS ? (units ? &units[i] : nullptr) : (buildings ? &buildings[i - DCBS_OBJECTS] : nullptr);
        if (!d || !Live(d) || !d->extra || d->extra->team != Team() || d->def != clicked->def) continue;
        if (d->id == DCBS_ID_GHOST) continue;
        float sx, sy;
        if (!c3_ProjectDCB(d, &sx, &sy)) continue;
        // An object counts as on screen when its own point falls inside the view, even if part of
        // its model reaches in from outside. Without hooks or a view the size is 0 by 0 and
        // nothing would pass.
        if (sx >= 0.0f && sx < (float)w && sy >= 0.0f && sy < (float)h) groupmgr_AddToSelection(d);
    }
}

// ---------------------------------------------------------------------------
// A click in the current mode

namespace {

void Ping(int x, int y, uint32_t colour) { automap_AddPing(x, y, colour); }

// The object a targeting click names: the hero panel's choice, else the one
// under the point (not an effect, not a projectile, not this machine's own).
DCB* TargetUnder(int x, int y, int onMap) {
    // The hero panel's choice counts while it is still a live object of the shared records.
    if (in.targetingTarget && c3_IsCommandable(in.targetingTarget) && !Dying(in.targetingTarget))
        return in.targetingTarget;
    // On the mini-map the point is a cell and not a screen position, so a pick through the view
    // would hit something unrelated.
    if (onMap) return nullptr;
    DCB* d = nullptr;
    c3_PickDCBAt(&d, x, y, 1);
    return d && c3_IsCommandable(d) ? d : nullptr;
}

void ApplyTargeting(uint32_t buttons, int px, int py, int onMap, int gx, int gy, int haveGround) {
    // Carries out the stored command; the caller ends the mode afterwards. gx and gy count only
    // when haveGround is set. Markers, pings and voices come after an order was accepted, so a
    // refused one gives no false sign of success.
    int shift = (buttons & C3_BUTTON_SHIFT) != 0;
    DCB* source = c3_GetTargetingDCB();
    DCB* target = TargetUnder(px, py, onMap);
    int command = in.targetingCommand;
    // The marker takes the cell and stands at its centre itself.
    float cx = (float)gx, cy = (float)gy;
    switch (command) {
    case 1:
    case 2:
    case 3:
    case 4: {
        // Commands 1 to 4 are the special slots 0 to 3.
        int slot = command - 1;
        if (!target || !source) break;
        int sent = 0;
        // Each selected member of the caster's own type whose check returns 0, meaning the target
        // is allowed, sends its own order. The count decides whether the one voice line is played.
        if (in.castWithAll) {
            int count = groupmgr_GetSelectionCount();
            for (int i = 0; i < count; i++) {
                DCB* m = groupmgr_GetSelectedMember(i);
                if (!m || m->def != source->def || c3_CheckSpellTarget(m, slot, target) != 0) continue;
                sent += c3_CommandSpecial(m->id, slot, target->id, shift);
            }
            in.castWithAll = 0;
        } else if (c3_CheckSpellTarget(source, slot, target) == 0) {
            sent = c3_CommandSpecial(source->id, slot, target->id, shift);
        }
        if (sent) sound_PlayUnitSound(source, kVoiceEngage, 0);
        break;
    }
    case C3_TARGET_MOVE:
        // The order is sent within this condition, so nothing is shown unless it was taken. A
        // mini-map click answers with a ping on the map, a click in the view with a marker and a
        // voice.
        if (!haveGround || !c3_GroupMoveTo(C3_GROUP_SELECTION, gx, gy, shift)) break;
        if (onMap) {
            Ping(gx, gy, 0x7F00FF00u);
        } else {
            c3_SpawnClickMarker(1, nullptr, cx, cy);
            RandomVoice(kVoiceAcknowledge);
        }
        break;
    case C3_TARGET_ADVANCE:
        if (!haveGround) break;
        if (onMap) {
            if (c3_GroupAdvance(C3_GROUP_SELECTION, gx, gy, shift)) Ping(gx, gy, 0x7FFF0000u);
        } else if (target) {
            c3_IssueDefaultCommand(px, py, 0, target);
        } else if (c3_GroupAdvance(C3_GROUP_SELECTION, gx, gy, shift)) {
            c3_SpawnClickMarker(2, nullptr, cx, cy);
            RandomVoice(kVoiceEngage);
        }
        break;
    case C3_TARGET_RALLY:
        if (onMap) {
            // The mini-map offers no object, so the rally point can only be a cell there, and the
            // selection's focus must be a building. In the view the default command takes the
            // click.
            DCB* focus = groupmgr_GetSelectionFocus();
            if (haveGround && IsBuilding(focus) && c3_CommandSetRallyPoint(focus, 0, gx, gy)) Ping(gx, gy, 0xAF0000FFu);
        } else {
            c3_IssueDefaultCommand(px, py, 0, target);
        }
        break;
    case C3_TARGET_PATROL:
        if (!haveGround || !c3_GroupPatrol(C3_GROUP_SELECTION, gx, gy, shift)) break;
        if (onMap) {
            Ping(gx, gy, 0x7FFFFF00u);
        } else {
            c3_SpawnClickMarker(3, nullptr, cx, cy);
            RandomVoice(kVoiceAcknowledge);
        }
        break;
    case C3_TARGET_GUARD_POINT:
        if (haveGround && c3_GroupGuard(C3_GROUP_SELECTION, 0, gx, gy, 4, shift)) RandomVoice(kVoiceSelect);
        break;
    case C3_TARGET_FORCE_FIRE:
        if (onMap || !haveGround || !c3_GroupForceFire(C3_GROUP_SELECTION, gx, gy, shift)) break;
        c3_SpawnClickMarker(2, nullptr, cx, cy);
        RandomVoice(kVoiceEngage);
        break;
    case 11:
    case 12:
    case 13:
    case 14: {
        int slot = command - C3_TARGET_ITEM0;
        // The slot is looked up again at the click, since the item may have been used or dropped
        // after targeting began.
        if (!target || !Own(source) || !source->extra->items[slot]) break;
        player_CommandUseItem(Team(), source->id, source->extra->items[slot]->id, target->id, 0, 1);
        break;
    }
    case C3_TARGET_PING:
        if (haveGround) c3_CommandPingMap(gx, gy);
        break;
    case C3_TARGET_GUARD:
        // Guarding an object needs one that is not hostile. With a hostile object, or none, the
        // click guards the ground cell under it.
        if (target && Own(target) && teammgr_GetRelation(Team(), target->extra->team) != ATTITUDE_HOSTILE) {
            c3_IssueDefaultCommand(px, py, 0, target);
        } else if (haveGround && c3_GroupGuard(C3_GROUP_SELECTION, 0, gx, gy, 4, shift)) {
            c3_SpawnClickMarker(1, nullptr, cx, cy);
            RandomVoice(kVoiceSelect);
        }
        break;
    default: break;
    }
}

void PlaceBuilding(int px, int py) {
    int gx = 0, gy = 0;
    // Three outcomes: without ground the placement is given up, on a bad site the mode stays on
    // for another click, and otherwise the command goes out and the mode ends.
    if (!c3_PickGroundPoint(px, py, &gx, &gy)) {
        c3_EndCursorMode();
        return;
    }
    const ObjDef* def = in.placementDef;
    // The shift drops the fraction again: 819200 >> 16 is cell 12.
    if (in.ghost && !dcb_CanPlaceBuilding(in.ghost, def, Team(), in.ghost->x >> 16, in.ghost->y >> 16, 0)) {
        c3_AddMessageLine(text_GetText(C3_TEXT_CANNOT_PLACE), 5, 0);
        sound_PlayGameMessage(61);
        return;  // the ghost stays for another try
    }
    // This only sends a command; no building is made here. The sound is played only when the
    // command was accepted.
    if (c3_CanIssue() && player_CommandBuild(Team(), 0, def->id, gx, gy, 0, 0, 1))
        sound_PlaySound("BuildingPlacement.wav", (float)gx + 0.5f, (float)gy + 0.5f, 0, "audio\\buildings",
                        SOUND_CATEGORY_EFFECTS, 1.0f, 0);
    c3_EndCursorMode();
}

void PlaceObject(int px, int py) {
    int gx = 0, gy = 0;
    const ObjDef* def = in.placementDef;
    // Where direct placement is not allowed, or no ground is hit, the click just ends the mode.
    if (def && DirectPlacementAllowed() && c3_PickGroundPoint(px, py, &gx, &gy)) {
        DCBPlacement p = {};
        p.x = (float)gx;
        p.y = (float)gy;
        p.team = Team();
        p.facing = kGhostFacing;
        p.effect = def->type == OBJDEF_TYPE_EFFECT;
        dcbs_CreateNewDCB(def, &p, 1.0f);
    }
    c3_EndCursorMode();
}

}  // namespace

void c3_ApplyCursorClick(uint32_t buttons, uint32_t point, int onMiniMap) {
    // Finishes the current mode with a click. The action comes before c3_EndCursorMode, which
    // clears the targeting command and the placement definition it needs. Every case ends the mode
    // except a building refused for its site.
    int px = c3_PointX(point), py = c3_PointY(point);
    int shift = (buttons & C3_BUTTON_SHIFT) != 0;
    switch (Mode()) {
    case C3_MODE_PRESSED:
        // Uses the press point and not the release point, so a small slip of the hand does not
        // change what is picked.
        c3_SelectAt(in.dragX, in.dragY, shift);
        c3_EndCursorMode();
        return;
    case C3_MODE_DRAG_BOX:
        c3_PlayCachedSound(C3_SOUND_DRAG_END, 0.2f);
        c3_SelectInBox(in.dragX, in.dragY, px, py, shift);
        c3_EndCursorMode();
        return;
    case C3_MODE_PLACE_BUILDING: PlaceBuilding(px, py); return;
    case C3_MODE_PLACE_OBJECT: PlaceObject(px, py); return;
    case C3_MODE_TARGETING: {
        int gx = 0, gy = 0, ground = 0;
        if (onMiniMap) {
            gx = px;  // the mini-map hands cells
            gy = py;
            ground = 1;
        } else {
            ground = c3_PickGroundPoint(px, py, &gx, &gy);
        }
        // If orders may not be given now, the click is used up without effect and targeting still
        // ends.
        if (c3_CanIssue()) ApplyTargeting(buttons, px, py, onMiniMap, gx, gy, ground);
        c3_EndCursorMode();
        return;
    }
    case C3_MODE_REORDER:
        groupmgr_MoveMember(GROUPMGR_SELECTION, in.reorderFrom, in.reorderTo);
        RefreshStats();
        c3_EndCursorMode();
        return;
    // Rotation and free look arrive here when their button or key is let go; they have nothing to
    // carry out, only a state to undo.
    default: c3_EndCursorMode(); return;
    }
}

int c3_MiniMapTargetClick(uint32_t buttons, int cellX, int cellY) {
    // Answers 0 outside targeting, which leaves the click to the caller. Otherwise the cell
    // travels packed as a point, and the last argument tells the receiver to read it as a cell.
    if (Mode() != C3_MODE_TARGETING) return 0;
    c3_ApplyCursorClick(buttons, c3_PackPoint(cellX, cellY), 1);
    return 1;
}

// ---------------------------------------------------------------------------
// The view window's procedure

namespace {
// Written at each draw of the view, so c3_GetDragBox reports the box as last drawn, not the
// pointer's newest position.
int boxShown, boxX0, boxY0, boxX1, boxY1;
}

void c3_SetMousePoint(int x, int y) {
    in.mouseX = x;
    in.mouseY = y;
}

int c3_GetDragBox(int* x0, int* y0, int* x1, int* y1) {
    if (!boxShown) return 0;
    *x0 = boxX0;
    *y0 = boxY0;
    *x1 = boxX1;
    *y1 = boxY1;
    return 1;
}

int c3_MapWndProc(RWin* window, int message, uint32_t a, uint32_t b) {
    // A left click passes through several messages here: the press selects and enters PRESSED, a
    // draw turns that into DRAG_BOX once the pointer has moved far enough, and the release
    // finishes either. The window may be null; the state still changes, but nothing is drawn and 0
    // is returned.
    if (window) in.window = window;
    int allowed = MapInputAllowed();
    int px = c3_PointX(b), py = c3_PointY(b);
    uint32_t buttons = a;
    int shift = (buttons & C3_BUTTON_SHIFT) != 0, ctrl = (buttons & C3_BUTTON_CTRL) != 0;
    switch (message) {
    case kMsgMove:
        c3_SetMousePoint(px, py);
        if (Mode() == C3_MODE_ROTATE && c3_GetActiveCamera()) {
            // Up and down zoom, left and right turn. Moving 3 pixels up zooms by 30, and 8 pixels
            // left turns by 8 * 2097152 = 16777216. The drag point then moves along, so the next
            // message counts only the new movement.
            c3_AdjustCameraZoom(c3_GetActiveCamera(), (in.dragY - py) * 10);
            c3_RotateActiveCamera((int32_t)((in.dragX - px) * (1 << 21)), 0);
            in.dragX = px;
            in.dragY = py;
        }
        break;
    case kMsgWheel:
        // The notches travel in the high word, the keys held in the low one.
        if (allowed) c3_HandleMouseWheel((int)(int16_t)(a >> 16));
        break;
    case kMsgLeftDown:
        c3_SetMousePoint(px, py);
        if (Mode() == C3_MODE_PLACE_BUILDING || Mode() == C3_MODE_PLACE_OBJECT) {
            if (allowed) c3_ApplyCursorClick(buttons, b, 0);
        } else if (Mode() == C3_MODE_TARGETING) {
            if (allowed) c3_ApplyCursorClick(buttons, b, 0);
        } else if (allowed) {
            // The selection is made at the press, so the panels react at once. If a drag follows,
            // the box works on the selection this click left behind.
            c3_SelectAt(px, py, shift);
            if (c3_SetCursorMode(C3_MODE_PRESSED, 0, b)) in.dragBoxReady = 1;
        }
        break;
    case kMsgLeftUp:
        c3_SetMousePoint(px, py);
        // A release without a drag must not select again, because with Shift held the second pick
        // would take the object straight back out.
        if (Mode() == C3_MODE_PRESSED) {
            if (ctrl) c3_SelectAllOfTypeOnScreen(px, py, shift);
            // The press already selected: the release makes it the panels' object.
            else
                c3_SetSelectedDCB(groupmgr_GetSelectionFocus() ? groupmgr_GetSelectionFocus() : c3_GetSelectedDCB());
            c3_EndCursorMode();
        } else if (Mode() == C3_MODE_DRAG_BOX) {
            c3_ApplyCursorClick(buttons, b, 0);
            c3_SetSelectedDCB(groupmgr_GetSelectionFocus());
        } else if (Mode() == C3_MODE_REORDER) {
            // Letting go over the map means the member was dragged off its panel, so it leaves the
            // selection and is not moved within it.
            DCB* m = groupmgr_GetSelectedMember(in.reorderFrom);
            if (m) groupmgr_RemoveFromGroup(GROUPMGR_SELECTION, m);
            c3_EndCursorMode();
        }
        break;
    case kMsgLeftDouble:
        if (allowed) c3_SelectAllOfTypeOnScreen(px, py, shift);
        break;
    case kMsgRightDown: break;
    case kMsgRightUp:
        // The right button first cancels a mode that is under way; only in the normal mode does it
        // give an order, so leaving targeting never sends the units off.
        if (Mode() != C3_MODE_NORMAL) {
            if (allowed) c3_EndCursorMode();
        } else if (allowed && groupmgr_GetSelectionCount() > 0) {
            c3_IssueDefaultCommand(px, py, shift, nullptr);
        }
        break;
    case kMsgMiddleDown:
        if (allowed) c3_SetCursorMode(c3_GetFreeCamera() ? C3_MODE_FREE_LOOK : C3_MODE_ROTATE, 0, b);
        break;
    case kMsgMiddleUp:
        if (Mode() == C3_MODE_FREE_LOOK || Mode() == C3_MODE_ROTATE) c3_ApplyCursorClick(buttons, b, 0);
        break;
    case kMsgDraw:
        // Cleared first, so the box vanishes at the first draw after the drag has ended.
        boxShown = 0;
        // The press becomes a drag here and not in the move message. Passing the threshold on one
        // axis is enough, and the box is then shown in this same draw.
        if (Mode() == C3_MODE_PRESSED &&
            (std::abs(in.mouseX - in.dragX) > C3_DRAG_THRESHOLD || std::abs(in.mouseY - in.dragY) > C3_DRAG_THRESHOLD))
            c3_SetCursorMode(C3_MODE_DRAG_BOX, 0, 0);
        if (Mode() == C3_MODE_DRAG_BOX) {
            boxShown = 1;
            boxX0 = in.dragX;
            boxY0 = in.dragY;
            boxX1 = in.mouseX;
            boxY1 = in.mouseY;
            if (window) {
                // The outline needs its upper left corner and a positive size: a drag from (100,
                // 50) to (40, 90) draws at (40, 50), 60 wide and 40 high.
                int x = boxX0 < boxX1 ? boxX0 : boxX1, y = boxY0 < boxY1 ? boxY0 : boxY1;
                rwin_DrawRectOutline(window, x, y, std::abs(boxX1 - boxX0), std::abs(boxY1 - boxY0), C3_BOX_COLOUR);
                // Drawn now, over the mission and under the windows drawn after it.
                primitive_Flush();
            }
        }
        c3_UpdateGhost(in.mouseX, in.mouseY);
        c3_UpdateInterfaceState();
        break;
    case kMsgResized:
        if (window) {
            RWin* root = rwin_GetRootWindow();
            if (root) {
                window->width = root->width;
                window->height = root->height;
            }
        }
        break;
    default: break;
    }
    // Handled messages go on to the default procedure as well.
    return window ? (int)rwin_DefWindowProc(window, (uint32_t)message, a, b) : 0;
}

// ---------------------------------------------------------------------------
// Keys

void c3_SetModifierReader(int16_t (*reader)(int virtualKey)) { in.modifiers = reader ? reader : GetKeyState; }
void c3_TickGroupKey(void) {
    if (in.groupKeyTimer > 0) in.groupKeyTimer--;
}
int c3_GetGroupKeyTimer(void) { return in.groupKeyTimer; }

void c3_CycleSelectionFocus(int direction) { groupmgr_CycleSelectionFocus(direction); }

void c3_BeginPingTargeting(void) {
    const TeamRecord* t = teammgr_GetTeam(Team());
    // An eliminated team may not ping. A missing team record does not prevent it.
    if (t && t->eliminated) return;
    c3_BeginTargeting(C3_TARGET_PING, 0, nullptr);
}

namespace {

void LookAt(DCB* d) {
    // Null is accepted, so callers can pass on a search that found nothing. Tracking is let go
    // before the camera is centred, so that it does not stay on the followed object.
    if (!d || !c3_GetPlayerCamera()) return;
    c3_TrackDCB(nullptr);
    c3_CenterCameraOn(nullptr, (float)d->x / 65536.0f, (float)d->y / 65536.0f);
}

int IsHome(const DCB* d) { return d->def && (d->def->id == 44 || d->def->id == 61 || d->def->id == 72); }

// The next live, not dying own record of a partition after the last one
// visited (backwards with direction -1), wrapping; *last holds the last
// visited slot plus one, 0 before the first visit.
DCB* CycleRecords(int kind, int size, int* last, int direction, int (*accept)(const DCB*)) {
    DCB* start = dcbs_GetPartitionStart(kind);
    if (!start) return nullptr;
    int previous = *last - 1;
    // A first forward search starts from -1 and tries slot 0; a first backward one starts from 0
    // and, with 5 slots, tries slot 4. Later searches start from the stored slot.
    if (previous < 0) previous = direction < 0 ? 0 : -1;
    // Runs through the full size, so the last step comes back to the slot visited before; a team's
    // only object is found again at each press.
    for (int step = 1; step <= size; step++) {
        // The remainder of a negative number is negative in C++, so the size is added and the
        // remainder taken again: with 5 slots, -1 becomes 4.
        int i = ((previous + direction * step) % size + size) % size;
        DCB* d = &start[i];
        if (!Live(d) || !d->extra || d->extra->team != Team() || (accept && !accept(d))) continue;
        *last = i + 1;
        return d;
    }
    return nullptr;
}

void ClickWindow(int globalId) {
    RWin* w = rwin_FindWindowByGlobalID(globalId);
    if (!w) return;
    // The button gets the same press and release as from the mouse, so a key does exactly what a
    // click on it does. A window that does not exist makes the key do nothing.
    rwin_SendMessage(w, kMsgLeftDown, 0, 0);
    rwin_SendMessage(w, kMsgLeftUp, 0, 0);
}

void GroupKey(int n) {
    // Ctrl is tested first and wins when Shift is held too. Neither storing nor adding touches the
    // double-press memory below.
    if (Ctrl()) {
        groupmgr_StoreGroup(n);
        return;
    }
    if (Shift()) {
        groupmgr_AddGroupToSelection(n);
        return;
    }
    // Pressing 3 twice in time recalls group 3 and then moves the camera to it. Pressing 3 and
    // then 4 recalls both in turn, as the digit differs. The look does not restart the timer.
    if (n != in.lastGroupKey || in.groupKeyTimer < 1) {
        groupmgr_RecallGroup(n);
        c3_SetHighlightedGroup(n);
        in.lastGroupKey = n;
        in.groupKeyTimer = C3_GROUP_KEY_TICKS;
        return;
    }
    // The same digit again within the second: look at the group.
    LookAt(groupmgr_GetGroupFocus(n));
}

}  // namespace

int c3_HandleEscape(void) {
    c3_EndCursorMode();
    // Dialogs that take Escape themselves.
    for (int id : {106, 107, 109, 123})
        if (rwin_FindWindowByGlobalID(id)) return 1;
    // The credits end on Escape; a cinematic in them is skipped as well.
    if (mission_IsCredits()) gameloop_RequestState(MAIN_STATE_ENDMISSION);
    if (c3_InCinematic()) {
        c3_CommandSkipCinematic();
        return 1;
    }
    c3_ToggleEscapeMenu();
    return 1;
}

void c3_CycleHomeBuildings(void) {
    DCB* d = CycleRecords(OBJDEF_TYPE_BUILDING, DCBS_BUILDINGS, &in.lastHome, 1, IsHome);
    if (d) LookAt(d);
}

void c3_CycleHeroPanelFocus(int direction) {
    DCB* members[3] = {c3_GetKestDCB(), c3_GetKnight(0), c3_GetKnight(1)};
    DCB* focus = c3_GetPanelFocus();
    // When the focus is none of the three, the search begins with the first member whichever the
    // direction. Otherwise step 3 comes back to the present one: from 0 going backwards it tries
    // 2, then 1, then 0.
    int at = -1;
    for (int i = 0; i < 3; i++)
        if (members[i] && members[i] == focus) at = i;
    for (int step = 1; step <= 3; step++) {
        int i = at < 0 ? step - 1 : ((at + direction * step) % 3 + 3) % 3;
        DCB* d = members[i];
        if (!d || d->kind == 0) continue;
        // The focus moves, so that the next press goes on from here.
        c3_SetPanelFocus(d);
        // A dying member still gets the panel and the camera, but is not made the selection.
        if (!Dying(d)) {
            groupmgr_ClearSelection();
            groupmgr_AddToSelection(d);
        }
        LookAt(d);
        return;
    }
}

// The order of the checks matters. Escape comes before the tests for the console and text fields,
// so it works there too. The digits come before the build tree, and the build tree's hotkeys
// before the letter orders, so a row with hotkey M is placed while the tree is open and no move
// begins.
int c3_HandleKeyDown(uint32_t key, uint32_t flags) {
    if (!in.modifiers) in.modifiers = GetKeyState;
    int repeat = (flags & kRepeatFlag) != 0;
    if (key == VK_ESCAPE) {
        // Escape in the chat line only leaves the line (its character does):
        // the keys go back to the view, and no menu opens over it.
        if (c3_ChatLineHasFocus()) return 0;
        // Escape first leaves the current mode; it takes another press to reach the menu.
        if (Mode() != C3_MODE_NORMAL && MapInputAllowed()) {
            c3_EndCursorMode();
            return 1;
        }
        return c3_HandleEscape();
    }
    RWin* focus = rwin_GetFocus();
    // While the console is open or an edit field has the focus, letters are text and must not give
    // orders.
    if (!MapInputAllowed() || console_IsOpen() || (focus && focus->kind == RWIN_KIND_EDIT)) return 0;
    int shift = Shift(), ctrl = Ctrl();
    DCB* main = c3_GetInterfaceState()->mainDCB;
    if (key == VK_END) {
        if (c3_GetPlayerCamera()) c3_ResetCameraZoom();
        return 1;
    }
    if (key >= '0' && key <= '9') {
        GroupKey((int)(key - '0'));
        return 0;
    }
    if (c3_GetInterfaceState()->state == C3_STATE_BUILD_TREE) {
        if (key == 'X') {
            c3_RequestInterfaceState(0);
            c3_SetSelectedDCB(nullptr);
            return 1;
        }
        int tree = 0;
        const BuildTreeSlot* rows = c3_GetLocalBuildTree(&tree);
        // A hotkey of 0 means the row has none. The tree may be missing, in which case the keys
        // fall through to the normal orders.
        for (int r = 0; rows && r < BUILDTREE_SLOTS; r++)
            if (rows[r].building && rows[r].hotkey != 0 && (uint32_t)rows[r].hotkey == key) {
                c3_PlaceFromBuildTree(r);
                return 1;
            }
    }
    switch (key) {
    // Keys like this one only choose the command and the cursor. The order goes out with the next
    // click, to whatever is selected then.
    case 'M': c3_BeginTargeting(C3_TARGET_MOVE, 5, nullptr); return 0;
    case 'A':
        if (ctrl)
            c3_BeginTargeting(C3_TARGET_FORCE_FIRE, 10, nullptr);
        else
            c3_BeginTargeting(C3_TARGET_ADVANCE, 6, nullptr);
        return 0;
    case 'S': {
        int n = groupmgr_GetSelectionCount();
        for (int i = 0; i < n; i++) {
            DCB* d = groupmgr_GetSelectedMember(i);
            if (d) c3_CommandCancel(d->id);
        }
        return 0;
    }
    case 'B':
        groupmgr_ClearSelection();
        c3_RequestInterfaceState(C3_STATE_BUILD_TREE);
        return 0;
    case 'P': c3_BeginTargeting(C3_TARGET_PATROL, 8, nullptr); return 0;
    case 'D':
        if (c3_GroupDefend(C3_GROUP_SELECTION, 0, 4, shift)) RandomVoice(kVoiceAcknowledge);
        return 0;
    case VK_OEM_PERIOD:
        if (c3_GroupStandFirm(C3_GROUP_SELECTION, shift)) RandomVoice(kVoiceAcknowledge);
        return 0;
    case 'K':
        if (main) c3_CommandKnightUnit(main);
        return 0;
    case 'G': c3_BeginTargeting(C3_TARGET_GUARD, 16, nullptr); return 0;
    case 'F': {
        DCB* f = groupmgr_GetSelectionFocus();
        // Sets the rally point at the pointer without a targeting step, and only for a building in
        // focus. A unit or a resource site under the pointer is named by its id; anything else
        // leaves the ground cell.
        if (!IsBuilding(f)) return 0;
        DCB* under = nullptr;
        c3_PickDCBAt(&under, in.mouseX, in.mouseY, 0);
        if (under && c3_IsCommandable(under) && (IsUnit(under) || IsResourceSite(under))) {
            c3_CommandSetRallyPoint(f, under->id, 0, 0);
        } else {
            int gx = 0, gy = 0;
            if (c3_PickGroundPoint(in.mouseX, in.mouseY, &gx, &gy)) c3_CommandSetRallyPoint(f, 0, gx, gy);
        }
        return 0;
    }
    case 'Z': ClickWindow(114); return 0;
    case 'R':
        if (!repeat && main) c3_CommandRepairBuilding(main);
        return 0;
    case 'T':
        // The same key starts and stops following. Stopping is tested first and asks for no team;
        // starting needs an object of the local team.
        if (main && c3_GetTrackedDCB() == main)
            c3_TrackDCB(nullptr);
        else if (main && Own(main) && main->extra->team == Team())
            c3_TrackDCB(main);
        return 0;
    case 'N': c3_BeginPingTargeting(); return 0;
    case 'C':
        // Held, the HUD steps aside for a clear view until the key is let go.
        if (shift || ctrl || c3_GetHUDMode() != 1) return 0;
        c3_SetHUDMode(3);
        return 1;
    case VK_OEM_2:
        // Turns the view from the keyboard, measured from the pointer's present place as with the
        // middle button. Once rotation is on, further repeats are ignored, and the key's release
        // ends it.
        if (Mode() != C3_MODE_ROTATE && MapInputAllowed())
            c3_SetCursorMode(C3_MODE_ROTATE, 0, c3_PackPoint(in.mouseX, in.mouseY));
        return 0;
    case VK_TAB:
        if (!repeat) c3_CycleSelectionFocus(shift ? -1 : 1);
        return 0;
    case 'L':
        if (!repeat) c3_CycleHeroPanelFocus(shift ? -1 : 1);
        return 0;
    case VK_SPACE: {
        if (c3_GetFreeCamera()) {
            c3_SetCursorMode(C3_MODE_FREE_LOOK, 0, 0);
            return 1;
        }
        if (repeat) return 1;
        const SysMsgAlert* alert = sysmsg_PreviousAlert();
        // An alert without a positive position has no place on the map to show.
        if (alert && alert->x > 0.0f && alert->y > 0.0f && c3_GetPlayerCamera())
            c3_CenterCameraOn(nullptr, alert->x, alert->y);
        // Taken even with nothing to step to, so that it never presses a focused button.
        return 1;
    }
    case VK_F1 + 8:  // F9
        if (!shift && !repeat) savegame_QuickSave();
        return 0;
    case 'H': c3_CycleHomeBuildings(); return 0;
    case 'U':
    case 'Y': {
        // Units and buildings keep separate memories, so switching between the two keys loses
        // neither place.
        int kind = key == 'U' ? OBJDEF_TYPE_OBJECT : OBJDEF_TYPE_BUILDING;
        int size = key == 'U' ? DCBS_OBJECTS : DCBS_BUILDINGS;
        int* last = key == 'U' ? &in.lastUnitSlot : &in.lastBuildingSlot;
        LookAt(CycleRecords(kind, size, last, shift ? -1 : 1, nullptr));
        return 0;
    }
    default: break;
    }
    if (key >= VK_F1 && key <= VK_F1 + 3 && main) {
        int slot = (int)(key - VK_F1);
        if (IsUnit(main) && Own(main)) {
            // A unit's key counts only if its slot is filled and its switch bit is set. The bits
            // start at 0x10, so F3 is slot 2, tests 0x40 and clicks window 112.
            int filled = main->extra->spellSlots[slot] != nullptr;
            int bit = (main->extra->specialSwitches & (0x10u << slot)) != 0;
            if (filled && bit) ClickWindow(110 + slot);
        } else if (IsBuilding(main)) {
            // The building buttons' ids are not consecutive, so they are listed: F3 clicks 135,
            // not 134.
            static const int buttons[] = {132, 133, 135, 136};
            ClickWindow(buttons[slot]);
        }
        return 0;
    }
    // F5 to F8 click windows 143 to 146; F6, for example, gives 143 + 1 = 144.
    if (key >= VK_F1 + 4 && key <= VK_F1 + 7 && main && Own(main)) ClickWindow(143 + (int)(key - VK_F1 - 4));
    return 0;
}

int c3_HandleKeyUp(uint32_t key, uint32_t flags) {
    // Releases are handled without asking whether map input is allowed, so a mode held by a key
    // still ends if the HUD has shut the map off meanwhile.
    if (key == VK_SPACE) {
        if (Mode() == C3_MODE_FREE_LOOK) c3_EndCursorMode();
        return 1;
    }
    if (key == 'C' && c3_GetHUDMode() == 3) {
        c3_SetHUDMode(1);
        return 1;
    }
    if (key == VK_OEM_2 && (Mode() == C3_MODE_FREE_LOOK || Mode() == C3_MODE_ROTATE))
        c3_ApplyCursorClick(0, c3_PackPoint(in.mouseX, in.mouseY), 0);
    return 0;
}

// The menu bar's commands go to whoever owns the menu bar.
namespace {
// Null until the owner of the menu bar sets it; commands sent before that are dropped.
void (*menuBarCommand)(int command);
}
void c3_SetMenuBarCommandHandler(void (*handler)(int command)) { menuBarCommand = handler; }
static void MenuCommand(int command) {
    if (menuBarCommand) menuBarCommand(command);
}

int c3_HandleSysKeyDown(uint32_t key, uint32_t flags) {
    if (!MapInputAllowed()) return 0;
    // Windows delivers F10 as a system key, so it arrives here and not in c3_HandleKeyDown.
    if (key == VK_F10) {
        MenuCommand(10);
        return 1;
    }
    return 0;
}

int c3_HandleSysChar(uint32_t key, uint32_t flags) {
    if (!MapInputAllowed()) return 0;
    int repeat = (flags & kRepeatFlag) != 0;
    // Lower case letters are folded to upper case, so 'q' (113) becomes 81, which is 'Q', and Caps
    // Lock makes no difference.
    switch (key >= 'a' && key <= 'z' ? key - 32 : key) {
    case 'A':
        // Sends the same command as F10, but only while a session is active.
        if (uiimports_Get()->sessionActive()) MenuCommand(10);
        break;
    case 'C': MenuCommand(5); break;
    case 'K': MenuCommand(8); break;
    case 'L': MenuCommand(4); break;
    case 'M': MenuCommand(3); break;
    case 'P': MenuCommand(7); break;
    case 'Q':
        // Ignored during a cinematic and for a held key, so one press gives the command once.
        if (!c3_InCinematic() && !repeat) MenuCommand(9);
        break;
    case 'W': MenuCommand(6); break;
    default: break;
    }
    return 0;
}
