// The interface's side of the mission scripts (see c3script.h).
#include "game/ui/c3script.h"

#include <cstring>

#include "game/play/scriptbin.h"
#include "game/sim/dcbs.h"
#include "game/sim/movobject.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3show.h"
#include "game/ui/c3windows.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/str.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/sound/sound.h"

namespace {

constexpr uint32_t kPingColour = 0x7F00FF00u;
constexpr int kScriptCursorKind = 7;  // the targeting command of the script's cursor mode
constexpr int kFreeHUDMode = 3;       // a HUD mode in which the cursor modes are not refused
// The group that form 2 of c3_ScriptInterfaceState looks in.
constexpr int kTutorialGroup = 1;
constexpr int kRevealElement = 6;  // the button pad
constexpr int kMarkElement = 4;    // the stats window
constexpr int kBuildingState = 3, kBuildTreeState = 4;
constexpr int kBuildingPage = 32, kBuildTreePage = 34;  // pages of the stats window
constexpr int kBuildingPageChild = 1, kBuildTreePageChild = 7;
// The pad buttons that c3_ClearScriptHighlights unmarks. HUDElement marks whatever id the script
// passes, so a button missing from this list would keep its highlight into the next mission.
constexpr int kRevealedButtons[SCRIPT_HUD_REVEALS] = {20, 21, 24, 7, 10};
constexpr int kVoiceCategory = SOUND_CATEGORY_SPEECH;
constexpr int kPathSize = 600;

// Turns a script's object id into its record. The range is checked before the lookup, and a record
// of kind 0 counts as absent, so callers need only test for null.
DCB* Object(int32_t id) {
    if (id <= 0 || id >= DCBS_IDS) return nullptr;
    DCB* r = dcbs_GetDCBByID(id);
    return r && r->kind != 0 ? r : nullptr;
}

// The tag is compared as an int with byte values, so one outside 0-255 matches no record.
bool Tagged(const DCB& r, int tag) {
    if (!r.extra) return false;
    for (uint8_t t : r.extra->scriptTags)
        if (t == tag) return true;
    return false;
}

// ------------------------------------------------------------ sounds

// "folder\file" split at its last backslash; a path without one is a file
// of no folder.
void Split(const char* path, char* folder, char* file) {
    // "audio\vo\hi.mp3" gives the folder "audio\vo" and the file "hi.mp3"; the backslash between
    // them goes to neither.
    const char* slash = strrchr(path, '\\');
    size_t folderLength = slash ? (size_t)(slash - path) : 0;
    // Leaves room for the terminator written below; both output buffers must hold kPathSize
    // characters.
    if (folderLength >= kPathSize) folderLength = kPathSize - 1;
    memcpy(folder, path, folderLength);
    folder[folderLength] = 0;
    str_SafeCopy(file, slash ? slash + 1 : path, kPathSize);
}

// A voice comes whole ("audio\...\name.mp3"); a sound is a path of the
// mission's sound list under "audio".
void PlayVoice(const char* path) {
    char folder[kPathSize], file[kPathSize];
    Split(path, folder, file);
    // The file name is empty when the path is empty or ends in a backslash, and then nothing is
    // played.
    if (file[0]) sound_PlaySound(file, 0.0f, 0.0f, 0, folder, kVoiceCategory, 0.0f, 1);
}

void PlayScriptSound(const char* path) {
    char under[kPathSize], folder[kPathSize], file[kPathSize];
    // An empty path becomes "audio\", which splits into a folder and no file, so the test below
    // drops it.
    str_SafeSprintf(under, sizeof under, "audio\\%s", path);
    Split(under, folder, file);
    if (file[0]) sound_PlaySound(file, 0.0f, 0.0f, 1, folder, SOUND_ROUTE_AMBIENT_LOOP, 0.0f, 0);
}

// ------------------------------------------------------------ cameras

uint32_t Tint(int transparencyPercent, int white) {
    // Transparency runs opposite to alpha: 0 percent gives 255, 100 gives 0, and 25 gives 191.25,
    // cut to 191 (0xBF), so a white tint becomes 0xBFFFFFFF.
    double alpha = 255.0 - transparencyPercent * 0.01 * 255.0;
    // Clamped before the shift, since a larger value would lose its high bits: -20 percent makes
    // 306 (0x132), which would end up as alpha 0x32.
    if (alpha < 0.0) alpha = 0.0;
    if (alpha > 255.0) alpha = 255.0;
    return ((uint32_t)(int)alpha << 24) | (white ? 0xFFFFFFu : 0u);
}

// v[0] picks the action and p[0] names the camera object; when that id finds no object the whole
// action is dropped.
void ScriptCamera(const ScriptUiCall& c) {
    const int32_t* p = &c.v[1];  // the action's p1 .. p4
    DCB* camera = Object(p[0]);
    if (!camera) return;
    switch (c.v[0]) {
    case 6: c3_SetActiveCamera(camera); break;
    case 7: movfunc_SetCameraMode(camera, 0); break;
    case 8:
        movfunc_SetCameraMode(camera, 1);
        c3_SetOrbitTrack(p[1]);
        break;
    case 10:
        // The followed object has to exist as well, otherwise the camera's target is left as it
        // was.
        if (DCB* followed = Object(p[1])) movfunc_SetCameraTarget(camera, followed, 0.0f, 0.0f, c.time);
        break;
    // The field of view is passed as it comes, unlike the positions and the zoom below, which the
    // script gives in hundredths (250 means 2.5).
    case 11: movfunc_SetCameraFieldOfView(camera, (float)p[1], c.time); break;
    case 12: movfunc_SetCameraTint(camera, Tint(p[1], p[2] != 0), c.time); break;
    case 13:
        movfunc_SetCameraPosition(camera, (float)(p[1] * 0.01), (float)(p[2] * 0.01), (float)(p[3] * 0.01), c.time);
        break;
    case 14: movfunc_SetCameraZoom(camera, (float)(p[1] * 0.01), p[2], c.time); break;
    default: break;
    }
}

void Shake(int amplitude, int milliseconds) {
    // The amplitude is in hundredths too. The shake goes to whichever camera is active now, and
    // without one nothing happens.
    if (DCB* camera = c3_GetActiveCamera()) movfunc_StartShake(camera, (float)(amplitude * 0.01), milliseconds, 0);
}

// ------------------------------------------------------------ HUD

void Highlight(RWin* parent, int id) {
    // A null parent or an unknown id is passed over, so a page that was not found can be handed
    // straight in.
    if (RWin* w = parent ? rwin_GetChildByID(parent, id) : nullptr) w->style |= C3_WINDOW_HIGHLIGHT;
}

void Unhighlight(RWin* parent, int id) {
    if (RWin* w = parent ? rwin_GetChildByID(parent, id) : nullptr) w->style &= ~C3_WINDOW_HIGHLIGHT;
}

RWin* StatsPage(int page) { return rwin_GetChildByID(c3_GetHUDWindow(C3_HUD_STATS), page); }

// The HUD element shown or hidden as the script asks, kept on the screen's
// upper nine tenths; the stats window marks its page's button, the button
// pad reveals one more of its buttons.
void HUDElement(int element, int shown, int revealed) {
    HUDWindowSlot* slot = element > 0 ? c3_GetHUDSlot(element) : nullptr;
    RWin* window = c3_GetHUDWindow(element);
    if (!slot || !window) return;
    // The toggle flips the slot's state rather than setting it, so it is called only when the two
    // differ; comparing both with 0 lets any nonzero value count as shown.
    if ((slot->visible != 0) != (shown != 0)) c3_ToggleHUDWindow(element);
    rwin_ShowWindow(window, shown ? RWIN_SHOW : RWIN_HIDE);
    RWin* root = rwin_GetRootWindow();
    int height = root ? root->height : 0;
    // With a height of 768 the limit is 692.2: a window ending at 768 moves up 76 to end at 692
    // and then stays. Without the + 1 it would climb again on each call. With no root window the
    // height is 0 and the move changes nothing.
    if (window->y + window->height > height * 0.9 + 1)
        rwin_MoveWindow(window, window->x, window->y - height / 10, window->width, window->height);
    int state = c3_GetInterfaceState()->state;
    if (element == kMarkElement) {
        if (state == kBuildingState) Highlight(StatsPage(kBuildingPage), kBuildingPageChild);
        if (state == kBuildTreeState) Highlight(StatsPage(kBuildTreePage), kBuildTreePageChild);
    }
    if (element == kRevealElement && revealed) {
        Highlight(window, revealed);
        if (state == kBuildTreeState) Highlight(StatsPage(kBuildTreePage), kBuildTreePageChild);
    }
}

// ------------------------------------------------------------ cursor

// The script's cursor modes are entered as in a free HUD mode, so that a
// cinematic's HUD does not refuse them.
template <typename Enter>
void WithFreeHUD(Enter enter) {
    // The exchange hands back the word it replaced, which must be restored after enter has run, or
    // the HUD would stay in the free mode.
    int kept = c3_ExchangeHUDModeWord(kFreeHUDMode);
    enter();
    c3_ExchangeHUDModeWord(kept);
}

void Cursor(int form, int slotIndex) {
    if (form == 3) {
        // The command given here is what form 3 of c3_ScriptInterfaceState later recognises the
        // mode by.
        WithFreeHUD([] { c3_BeginTargeting(kScriptCursorKind, kScriptCursorKind, nullptr); });
    } else if (form == 4) {
        BuildTreeSlot* slots = buildtree_GetFactionSlots(c3_GetLocalFaction());
        if (!slots || slotIndex < 0 || slotIndex >= BUILDTREE_SLOTS) return;
        const ObjDef* def = slots[slotIndex].building;
        // A slot without a building leaves the cursor as it is.
        if (!def) return;
        WithFreeHUD([def] { c3_BeginBuildingPlacement(def); });
    }
}

// ------------------------------------------------------------ selection

void Group(int form, int tag, int index) {
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    DCB* buildings = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    // Checked ahead of every form, so form 6 also does nothing without both partitions, though it
    // walks neither.
    if (!units || !buildings) return;
    switch (form) {
    case 1: {
        if (index < 0 || index >= GROUPMGR_GROUPS) return;
        // Emptied before the search, so a tag that no unit carries leaves the group empty.
        groupmgr_ClearGroup(index);
        int added = 0;
        for (int i = 0; i < DCBS_OBJECTS && added < GROUPMGR_MEMBERS; i++) {
            DCB& r = units[i];
            if (r.kind == 0 || (r.flags & DCBF_DYING) || !Tagged(r, tag)) continue;
            groupmgr_AddToGroupOnce(index, &r);
            added++;
        }
        break;
    }
    case 5: {
        groupmgr_ClearSelection();
        int added = 0;
        for (int i = 0; i < DCBS_OBJECTS; i++)
            if (units[i].kind != 0 && Tagged(units[i], tag)) {
                groupmgr_AddToSelection(&units[i]);
                added++;
            }
        // Buildings are searched only when no unit had the tag, and the first match ends the loop,
        // so at most one building is selected.
        for (int i = 0; !added && i < DCBS_BUILDINGS; i++)
            if (buildings[i].kind != 0 && Tagged(buildings[i], tag)) {
                groupmgr_AddToSelection(&buildings[i]);
                added++;
            }
        break;
    }
    case 6:
        // In this form tag holds an object id, not a script tag. The selection is cleared only
        // once the object is found, so a bad id keeps the old one.
        if (DCB* r = Object(tag)) {
            groupmgr_ClearSelection();
            groupmgr_AddToSelection(r);
            c3_SetSelectedDCB(groupmgr_GetSelectionFocus());
        }
        break;
    default: break;
    }
}

}  // namespace

void c3_ClearScriptHighlights(void) {
    RWin* pad = c3_GetHUDWindow(kRevealElement);
    for (int id : kRevealedButtons) Unhighlight(pad, id);
    Unhighlight(StatsPage(kBuildTreePage), kBuildTreePageChild);
}

void c3_OnScriptUiCall(const ScriptUiCall* call) {
    if (!call) return;
    const ScriptUiCall& c = *call;
    const int32_t* v = c.v;
    char text[sizeof c.text];
    str_SafeCopy(text, c.text, sizeof text);  // bounded whatever the caller left in it
    switch (c.op) {
    case SCRIPTUI_BEGIN_CINEMATIC: c3_BeginCinematic(); break;
    case SCRIPTUI_END_CINEMATIC: c3_EndCinematic(); break;
    case SCRIPTUI_SUBTITLE: c3_AddSubtitle(text, v[0]); break;
    case SCRIPTUI_MESSAGE_ID: console_PostMessageID(v[0], v[1], v[2]); break;
    case SCRIPTUI_MESSAGE: console_PostMessage(v[0], v[1], text); break;
    case SCRIPTUI_ANNOUNCEMENT: c3_ShowAnnouncement(text, v[0], v[1]); break;
    case SCRIPTUI_QUEST: c3_OnQuestEvent(v[0], v[1], v[2]); break;
    case SCRIPTUI_VOICE: PlayVoice(text); break;
    case SCRIPTUI_MUSIC:
        if (text[0]) sound_PlayMusic(text);
        break;
    case SCRIPTUI_SOUND: PlayScriptSound(text); break;
    case SCRIPTUI_CAMERA: ScriptCamera(c); break;
    case SCRIPTUI_HUD: HUDElement(v[0], v[1], v[2]); break;
    case SCRIPTUI_CURSOR: Cursor(v[0], v[1]); break;
    case SCRIPTUI_GROUP: Group(v[0], v[1], v[2]); break;
    case SCRIPTUI_PING: automap_AddPing(v[0], v[1], kPingColour); break;
    case SCRIPTUI_SHAKE: Shake(v[0], v[1]); break;
    // Highlights are style bits that stay on the windows until removed, so a new mission starts by
    // clearing them.
    case SCRIPTUI_MISSION_START: c3_ClearScriptHighlights(); break;
    default: break;
    }
}

// Answers the script's questions about the interface with 1 or 0; an id that finds no object and
// an unknown form both give 0.
int c3_ScriptInterfaceState(int form, int p1) {
    switch (form) {
    case 1: {
        DCB* r = Object(p1);
        return r && groupmgr_IsInGroup(GROUPMGR_SELECTION, r);
    }
    case 2: {
        DCB* r = Object(p1);
        return r && groupmgr_IsInGroup(kTutorialGroup, r);
    }
    // The mode alone is not enough: targeting begun for another command must not count as the
    // script's.
    case 3: return c3_GetCursorMode() == C3_MODE_TARGETING && c3_GetTargetingCommand() == kScriptCursorKind;
    case 4: return c3_GetInterfaceState()->state == kBuildTreeState;
    case 5: {
        const ObjDef* def = c3_GetPlacementDef();
        return c3_GetCursorMode() == C3_MODE_PLACE_BUILDING && def && def->id == p1;
    }
    default: return 0;
    }
}
