// The save-game window (see savewin.h).
#include "game/frontend/savewin.h"
#include "game/frontend/savelist.h"

#include <cstring>

#include "game/play/bmsload.h"
#include "game/play/savegame.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {
// Runs the save-game window, with one static record holding the open window, the file list and the
// question being asked. Opening goes to the top saved-games folder, creates the window and reads
// the folder; the window procedure then turns clicks and keys into saving, deleting, sorting or
// changing folder. Saving under a new name happens at once, but overwriting and deleting first
// store a path and folder and finish later in an answer callback. A null window in the record
// means closed, and the callbacks then do nothing.
struct SaveWindow {
    RWin* window;
    RWin* returnWindow;
    // The list rows hold indexes into this, so it is replaced only in Refresh, which refills the
    // rows at once.
    const MissionList* list;
    // The answer callback receives nothing but a number, so the file concerned is kept here from
    // the moment the question is asked. Overwrite and delete share this one place.
    char pendingPath[BMSLIST_PATH_SIZE + 1];
    char pendingFolder[BMSLIST_PATH_SIZE + 1];
    SaveListSort sort;
} sw;

RWin* Child(int id) { return sw.window ? rwin_GetChildByID(sw.window, id) : nullptr; }

// The name as the player sees it: while the box has the focus, what he typed
// is still in the toolkit's edit line (the box takes it only on losing the
// focus), and the save button and Enter must see it there.
const char* NameText(void) {
    // The pointer leads to the box's or the toolkit's own text, so use it before the name is
    // changed; Save builds its path from it before calling SetName.
    RWin* box = Child(SAVEWIN_NAME_ID);
    if (!box) return "";
    return box == rwin_GetFocus() ? rwin_GetEditText() : box->text;
}
void SetName(const char* text) {
    if (RWin* box = Child(SAVEWIN_NAME_ID)) rwin_SetWindowText(box, text);
}

void Refresh(void) {
    sw.list = bmslist_ReadFolder(bmsload_GetMapFolder(), 1, 0);
    savegame_FillList(Child(SAVEWIN_LIST_ID), sw.list);
    // Refilling clears the list and with it the selection, so there is nothing left to delete.
    rwin_EnableWindow(Child(2), 0);
}

// The current folder may have changed since the question was asked. The list then shows another
// folder, which this file does not touch.
void RefreshIfStill(const char* folder) {
    if (strcmp(folder, bmsload_GetMapFolder()) == 0) Refresh();
}

// An empty name is ignored in silence, a refused one gets a message. After that, whether the file
// exists decides between saving now and asking first.
void Save(void) {
    const char* name = NameText();
    int check = savelist_CheckSaveName(name);
    if (check == 0) return;
    if (check < 0) {
        rwin_MessageBox(nullptr, text_GetText(811), text_GetText(810), RWIN_MB_OK, nullptr);
        return;
    }
    char path[BMSLIST_PATH_SIZE + 1];
    // Lower case: the list matches "*.bms" and a saved game must show in it.
    str_SafeSprintf(path, sizeof path, "%s\\%s.bms", bmsload_GetMapFolder(), name);
    if (!file_Exists(path)) {
        savegame_SaveGame(path);
        Refresh();
        SetName("");
        return;
    }
    // path is local and gone by the time the answer comes, so it is copied to where
    // savegame_OnOverwriteAnswer looks.
    str_SafeCopy(sw.pendingPath, path, sizeof sw.pendingPath);
    str_SafeCopy(sw.pendingFolder, bmsload_GetMapFolder(), sizeof sw.pendingFolder);
    savelist_Confirm(809, 808, 807, savegame_OnOverwriteAnswer);
}

void Selected(void) {
    const MissionListEntry* e = savelist_Selected(Child(SAVEWIN_LIST_ID), sw.list);
    if (!e) return;
    if (e->folder) {
        SetName("");
        rwin_EnableWindow(Child(2), 0);
        rwin_EnableWindow(Child(3), 0);
        return;
    }
    char line[sizeof(RWinListItem::text)];
    savelist_FormatLine(e, line, sizeof line);
    // The first field of the line is the base name, which is what the name box should hold.
    if (char* tab = strchr(line, '\t')) *tab = 0;
    SetName(line);
    rwin_EnableWindow(Child(2), 1);
    rwin_EnableWindow(Child(3), 1);
}
}  // namespace

void savegame_FillList(RWin* list, const MissionList* files) { savelist_FillList(list, files); }

void savegame_SortList(RWin* list, BmsListCompareFn compare, int direction) {
    savelist_SortList(list, compare, direction, sw.list);
}

RWin* savegame_GetSaveWindow(void) { return sw.window; }
int savegame_IsSaveWindowOpen(void) { return sw.window != nullptr; }

// A window already open is closed first, so there is only one at a time. The folder is set before
// the window is created because Refresh reads whichever folder is current.
RWin* savegame_OpenSaveWindow(RWin* parent, RWin* returnWindow) {
    savegame_CloseSaveWindow();
    savelist_EnterSavedGames();
    sw.sort = SaveListSort{};
    RWinDesc desc = {};
    desc.parent = parent;
    desc.flags = RWF_VISIBLE;
    desc.id = SAVEWIN_ID;
    desc.width = 800;
    desc.height = 600;
    desc.proc = savegame_WindowProc;
    str_SafeCopy(desc.bitmap, "Load_Game_bg.tga", sizeof desc.bitmap);
    sw.returnWindow = returnWindow;
    sw.window = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!sw.window) return nullptr;
    rwin_CenterWindow(sw.window, parent ? parent : rwin_GetRootWindow());
    Refresh();
    rwin_SlideInFromEdge(sw.window, 1, 25);
    return sw.window;
}

void savegame_CloseSaveWindow(void) {
    if (!sw.window) return;
    RWin* w = sw.window;
    // Cleared before hiding and destroying, so that messages arriving meanwhile find the window
    // closed: Child returns null and RWM_SHOW does not refresh.
    sw.window = nullptr;
    rwin_ShowWindow(w, RWIN_HIDE);
    rwin_DestroyWindow(w);
}

int64_t savegame_WindowProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // Creation messages arrive before rwin_CreateWindow has returned its result, and Child
        // needs the window from here on.
        if (!sw.window) sw.window = window;
        RWinDesc desc = {};
        desc.parent = window;
        desc.id = SAVEWIN_NAME_ID;
        desc.flags = 0x8403;
        // Centres the 700-pixel box: in an 800-wide window it runs from 50 to 750.
        desc.x = window->width / 2 - 350;
        desc.y = 490;
        desc.width = 700;
        desc.height = 22;
        desc.textColour = 0xFF544022;
        desc.font = 5;
        str_SafeCopy(desc.bitmap, "combo_edit_box.tga", sizeof desc.bitmap);
        if (RWin* box = rwin_CreateWindow(RWIN_KIND_EDIT, &desc)) {
            // 27 characters, ".bms" and the terminator make 32, the size of the mission setup's
            // file name.
            rwin_SendMessage(box, RWM_EDIT_SETMAXLEN, 27, 0);
            rwin_SetFocus(box);
        }
        // The list ends at 116 + 366 = 482, just above the name box at 490.
        savelist_CreateControls(window, SAVEWIN_LIST_ID, 366, 807, 0x8000000);
        rwin_EnableWindow(rwin_GetChildByID(window, 2), 0);
        rwin_EnableWindow(rwin_GetChildByID(window, 3), 0);
        break;
    }
    case RWM_DRAW: {
        int64_t r = rwin_DefWindowProc(window, message, a, b);
        // Checked at each draw, so the save button follows the typing even while the text is still
        // in the edit line.
        rwin_EnableWindow(rwin_GetChildByID(window, 3), NameText()[0] != 0);
        savelist_DrawTitles(window, 808);
        return r;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW && sw.window == window) Refresh();
        break;
    case RWM_KEYDOWN:
        // Enter takes the same path as the save button. With an empty name the key goes on to the
        // default handling.
        if (a == 13 && NameText()[0]) {
            rwin_SendMessage(window, RWM_COMMAND, 3, 0);
            return 1;
        }
        break;
    case RWM_LISTDBLCLK: {
        const MissionListEntry* e = savelist_Selected(Child(SAVEWIN_LIST_ID), sw.list);
        if (!e || !e->folder) return 1;
        char name[BMSLIST_NAME_SIZE];
        str_SafeCopy(name, e->name, sizeof name);
        if (savelist_EnterFolder(name)) {
            Refresh();
            SetName("");
        }
        return 1;
    }
    case RWM_COMMAND:
        switch (a) {
        case 1: savegame_CloseSaveWindow(); return 1;
        case 2: {
            const MissionListEntry* e = savelist_Selected(Child(SAVEWIN_LIST_ID), sw.list);
            // Only files can be deleted here; a folder or no selection ends the command.
            if (!e || e->folder) return 1;
            str_SafeCopy(sw.pendingPath, e->path, sizeof sw.pendingPath);
            str_SafeCopy(sw.pendingFolder, bmsload_GetMapFolder(), sizeof sw.pendingFolder);
            savelist_Confirm(792, 793, 784, savegame_OnDeleteAnswer);
            return 1;
        }
        case 3: Save(); return 1;
        case SAVEWIN_LIST_ID: Selected(); return 1;
        case SAVELIST_SORT_NAME:
        case SAVELIST_SORT_DATE:
        case SAVELIST_SORT_CAMPAIGN:
        case SAVELIST_SORT_KEST: {
            int direction = 1;
            // This also moves sw.sort on, so call it once per click; a second call would flip the
            // direction again.
            BmsListCompareFn compare = savelist_SortFor((int)a, &sw.sort, &direction);
            savegame_SortList(Child(SAVEWIN_LIST_ID), compare, direction);
            return 1;
        }
        default: return 1;
        }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

void savegame_OnDeleteAnswer(int32_t answer) {
    if (answer != 2 || !sw.window) return;
    // When the delete fails, the list and the typed name stay as they are.
    if (!file_Delete(sw.pendingPath)) return;
    RefreshIfStill(sw.pendingFolder);
    SetName("");
}

// Answer 2 is the confirming button; any other answer leaves the existing file untouched and the
// name still in the box.
void savegame_OnOverwriteAnswer(int32_t answer) {
    if (answer != 2 || !sw.window) return;
    savegame_SaveGame(sw.pendingPath);
    RefreshIfStill(sw.pendingFolder);
    SetName("");
}
