// The load-game window (see loadwin.h).
#include "game/frontend/loadwin.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/profilesetup.h"
#include "game/frontend/savelist.h"

#include <cstring>

#include "game/play/bmsload.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {
// Shows the saved games of the current folder and loads or deletes the one selected. A button or
// double click copies the selected entry into lw and asks; the answer comes back through
// load_OnDeleteAnswer or load_ConfirmLoad, which work from that copy. Loading fills the mission
// setup from it and then asks the main program for a new state, by a different path for a running
// mission than for the front end. lw holds the one window there can be, and a null lw.window means
// closed.
constexpr int kSinglePlayerWindow = 108;

// list is borrowed from the mission list code and replaced by Refresh, so entries found in it are
// not kept. chosen, chosenFolder and deletePath are copies that last until the question is
// answered, and the first two outlive the window.
struct LoadWindow {
    RWin* window;
    RWin* returnWindow;
    RWin* hiddenScreen;  // the single-player screen while this window is over it
    const MissionList* list;
    MissionListEntry chosen;
    char deletePath[BMSLIST_PATH_SIZE + 1];
    char chosenFolder[BMSLIST_PATH_SIZE + 1];
    SaveListSort sort;
} lw;

// Gives null when the window is closed, which also holds during closing, as lw.window is cleared
// first.
RWin* Child(int id) { return lw.window ? rwin_GetChildByID(lw.window, id) : nullptr; }

void Refresh(void) {
    lw.list = bmslist_ReadFolder(bmsload_GetMapFolder(), 1, 0);
    load_FillList(Child(LOADWIN_LIST_ID), lw.list);
    // Load and delete go off with every new list; the list's own command turns them on again when
    // a file is selected.
    rwin_EnableWindow(Child(2), 0);
    rwin_EnableWindow(Child(3), 0);
}

// The setup of the chosen saved game and its mission's texts.
void FillSetup(void) {
    // Works from lw alone, so it can run after the window has been closed. It overwrites the setup
    // and loads the saved game's string table.
    MissionSetup& s = *missionsetup_Edit();
    str_SafeCopy(s.fileName, lw.chosen.name, sizeof s.fileName);
    str_SafeCopy(s.folder, lw.chosenFolder, sizeof s.folder);
    s.missiontype = lw.chosen.missionType;
    s.requestedHero = lw.chosen.kestDef;
    s.campaign = lw.chosen.campaign;
    s.missionIndex = lw.chosen.missionIndex;
    mission_LoadStringTable(lw.chosen.path);
}
}  // namespace

void load_FillList(RWin* list, const MissionList* files) { savelist_FillList(list, files); }

void load_SortList(RWin* list, BmsListCompareFn compare, int direction) {
    // Sorts against lw.list, so the list window given must be one filled from that list.
    savelist_SortList(list, compare, direction, lw.list);
}

RWin* load_GetWindow(void) { return lw.window; }
int load_IsWindowOpen(void) { return lw.window != nullptr; }

RWin* load_OpenLoadWindow(RWin* parent, RWin* returnWindow) {
    // An earlier window is closed first, which also brings back the screen it had hidden before lw
    // is filled again.
    load_CloseLoadWindow();
    savelist_EnterSavedGames();
    lw.sort = SaveListSort{};
    RWinDesc desc = {};
    desc.parent = parent;
    desc.flags = RWF_VISIBLE;
    desc.id = LOADWIN_ID;
    desc.width = 800;
    desc.height = 600;
    desc.proc = load_WindowProc;
    str_SafeCopy(desc.bitmap, "load_Game_bg.tga", sizeof desc.bitmap);
    lw.returnWindow = returnWindow;
    lw.window = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!lw.window) return nullptr;
    rwin_CenterWindow(lw.window, parent ? parent : rwin_GetRootWindow());
    if (frontend_GetCurrentScreen() == FRONTEND_SCREEN_SINGLE_PLAYER) {
        // The single-player screen is hidden while this window is over it, and remembered so that
        // load_CloseLoadWindow can show it again.
        lw.hiddenScreen = rwin_FindWindowByGlobalID(kSinglePlayerWindow);
        if (lw.hiddenScreen) rwin_ShowWindow(lw.hiddenScreen, RWIN_HIDE);
    }
    Refresh();
    rwin_SlideInFromEdge(lw.window, 1, 25);
    return lw.window;
}

void load_CloseLoadWindow(void) {
    if (!lw.window) return;
    RWin* w = lw.window;
    // Cleared before the hide and destroy calls, so messages they send find the window closed:
    // RWM_SHOW does not refresh, and a nested close returns at once.
    lw.window = nullptr;
    rwin_ShowWindow(w, RWIN_HIDE);
    rwin_DestroyWindow(w);
    if (lw.hiddenScreen) rwin_ShowWindow(lw.hiddenScreen, RWIN_SHOW);
    lw.hiddenScreen = nullptr;
}

int64_t load_WindowProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        // This message can arrive before rwin_CreateWindow has returned to load_OpenLoadWindow, so
        // the window is recorded here for Child to work.
        if (!lw.window) lw.window = window;
        savelist_CreateControls(window, LOADWIN_LIST_ID, 386, 785, 0);
        break;
    case RWM_DRAW: {
        int64_t r = rwin_DefWindowProc(window, message, a, b);
        savelist_DrawTitles(window, 786);
        return r;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW && lw.window == window) Refresh();
        break;
    case RWM_LISTDBLCLK: {
        const MissionListEntry* e = savelist_Selected(Child(LOADWIN_LIST_ID), lw.list);
        if (!e) return 1;
        if (!e->folder) {
            // Double-clicking a file takes the same path as the load button, question included.
            rwin_SendMessage(window, RWM_COMMAND, 3, 0);
            return 1;
        }
        char name[BMSLIST_NAME_SIZE];
        // The name is copied first because e points into the list, which changing folder and
        // refreshing replace.
        str_SafeCopy(name, e->name, sizeof name);
        if (savelist_EnterFolder(name)) Refresh();
        return 1;
    }
    case RWM_COMMAND:
        switch (a) {
        case 1: load_CloseLoadWindow(); return 1;
        case 2: {
            const MissionListEntry* e = savelist_Selected(Child(LOADWIN_LIST_ID), lw.list);
            if (!e || e->folder) return 1;
            // The path is kept now, so the answer deletes the file the question was about even if
            // the selection has moved on.
            str_SafeCopy(lw.deletePath, e->path, sizeof lw.deletePath);
            savelist_Confirm(792, 793, 784, load_OnDeleteAnswer);
            return 1;
        }
        case 3: {
            const MissionListEntry* e = savelist_Selected(Child(LOADWIN_LIST_ID), lw.list);
            if (!e || e->folder) return 1;
            lw.chosen = *e;
            // The folder is taken along with the entry, since the current map folder may be
            // another by the time the setup is filled.
            str_SafeCopy(lw.chosenFolder, bmsload_GetMapFolder(), sizeof lw.chosenFolder);
            savelist_Confirm(794, 786, 785, load_ConfirmLoad);
            return 1;
        }
        case LOADWIN_LIST_ID: {
            const MissionListEntry* e = savelist_Selected(Child(LOADWIN_LIST_ID), lw.list);
            // Folders can be opened by double click but not loaded or deleted, so both buttons
            // stay off for them.
            int file = e && !e->folder;
            rwin_EnableWindow(Child(2), file);
            rwin_EnableWindow(Child(3), file);
            return 1;
        }
        case SAVELIST_SORT_NAME:
        case SAVELIST_SORT_DATE:
        case SAVELIST_SORT_CAMPAIGN:
        case SAVELIST_SORT_KEST: {
            int direction = 1;
            // The sort state stays in lw from one heading click to the next, and starts afresh
            // when the window is opened.
            BmsListCompareFn compare = savelist_SortFor((int)a, &lw.sort, &direction);
            load_SortList(Child(LOADWIN_LIST_ID), compare, direction);
            return 1;
        }
        default: return 1;
        }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

void load_OnDeleteAnswer(int32_t answer) {
    // Answer 2 is the one that goes ahead. Nothing is deleted if the window was closed while the
    // question was up.
    if (answer != 2 || !lw.window) return;
    file_Delete(lw.deletePath);
    Refresh();
}

void load_ConfirmLoad(int32_t answer) {
    if (answer != 2) return;
    // A name as long as the limit is refused too, as it leaves no room for the ending zero. Both
    // length checks come before anything is closed, so the window stays open for another choice.
    if (strlen(lw.chosen.name) >= SAVELIST_NAME_SIZE) {
        rwin_MessageBox(nullptr, text_GetText(783), text_GetText(782), RWIN_MB_OK, nullptr);
        return;
    }
    if (strlen(lw.chosenFolder) >= SAVELIST_FOLDER_SIZE) {
        rwin_MessageBox(nullptr, text_GetText(783), text_GetText(782), RWIN_MB_OK, nullptr);
        return;
    }
    int32_t state = frontendimports_Get()->getState();
    if (state == MAIN_STATE_MISSION) {
        load_CloseLoadWindow();
        // The results are recorded before FillSetup, which replaces the setup and string table of
        // the mission still running.
        missionend_RecordResults();
        frontendimports_Get()->requestState(MAIN_STATE_LOADGAME);
        FillSetup();
    } else if (state == MAIN_STATE_FRONTEND) {
        load_CloseLoadWindow();
        FillSetup();
        // Runs after FillSetup so that its settings are not overwritten, and before the state
        // change is requested.
        frontend_ApplyProfileMissionSettings();
        frontendimports_Get()->requestState(MAIN_STATE_LOADMISSION);
    } else {
        REPORT(ERROR_LEVEL_WARNING, "Unknown Main state");
    }
}
