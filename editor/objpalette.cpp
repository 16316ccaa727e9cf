// The object list window (see objpalette.h).
//
// The tree is the document's placed-object table seen by category, faction
// and type. It is never read back into the document: every change of the
// table tells this module, and the module finds the item again by the same
// rules it was added by (type name, category, faction). The item of every
// listed slot is also remembered, so that finding it stays quick in a tree
// of thousands of objects; the remembered item is used only while it is
// still the slot's item under the node the rules name, and the tree is
// walked otherwise.
//
// Filling the tree after a map is read runs behind a progress box. While it
// runs it handles paints and the box's own messages only: a Save, an Open or
// the autosave must not see a tree half built, so commands, input and timers
// stay queued until it ends.
#include "editor/objpalette.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "editor/renderwnd.h"
#include "editor/soundlist.h"
#include "editor/statusbar.h"
#include "editor/tabledlg.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/objdef.h"
#include "shared/render/view.h"
#include "shared/world/particle.h"

namespace {

// The seven pictures, in this order; a category's items show its own.
constexpr int kBitmaps[OBJPALETTE_IMAGES] = {303, 302, 304, 306, 307, 301, 308};
enum : int { kImageNode = 1, kImageNodeSelected = 2, kImageFirstCategory = 3 };
// Categories by definition type (objects, buildings, decorations, the rest).
constexpr int kCategoryTexts[OBJPALETTE_CATEGORIES] = {188, 189, 190, 191};
constexpr const char* kCategoryFallbacks[OBJPALETTE_CATEGORIES] = {"Units", "Buildings", "Decorations", "Other"};
// Faction nodes by megafaction: 2, 3, 4, and 1, 5 and any other value.
constexpr int kFactionTexts[OBJPALETTE_FACTIONS] = {147, 145, 192, 146};
constexpr const char* kFactionFallbacks[OBJPALETTE_FACTIONS] = {"Faction 2", "Faction 3", "Faction 4", "Faction 1"};
constexpr int kTextLoadingCaption = 1301;
constexpr int kTextLoadingObjects = 1919;
// The place under the tool windows, and the window's limits.
constexpr int kTop = 330;
constexpr int kWidth = 150;
constexpr int kBelowTools = 397;
constexpr int kHighestTop = 56;
constexpr int kLeastHeight = 10;
// The view's jump: within this distance along its line of sight the camera
// slides; otherwise it looks down from behind the object.
constexpr float kFocusReach = 128.0f;
constexpr float kFocusBack = 14.0f;
constexpr float kFocusHeight = 20.0f;
// Nesting of the tree (category, faction, type, object) bounds the walk.
constexpr int kWalkDepth = 180;

const DialogItem kListItems[] = {
    {WC_TREEVIEW, "", OBJPALETTE_TREE, 0, 0, 150, 300,
     TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP},
};
// A pane of the main window, shown in place.
const DialogTemplate kListTemplate = {OBJPALETTE_DLG, "Objects", WS_CHILD, 0, 0, 150, 300, kListItems, 1};

struct ObjectListData {
    int initialised;
    HWND window;
    HWND tree;
    HWND owner;
    HINSTANCE instance;
    int extra;
    HIMAGELIST images;
    int image[OBJPALETTE_IMAGES];
    HTREEITEM categories[OBJPALETTE_CATEGORIES];
    HTREEITEM factions[OBJPALETTE_CATEGORIES][OBJPALETTE_FACTIONS];
    TVINSERTSTRUCT insert;
    HTREEITEM current;
    int rebuilding;
    int groupSelecting;
    int filling;
    HWND loadingBox;
    int frameBorderX, frameBorderY;
    // The item each listed slot was given (a hint: checked before use).
    HTREEITEM items[TERR_OBJECT_SLOTS];
};
ObjectListData ol;

int Category(const ObjDef* def) {
    switch (def->type) {
    case OBJDEF_TYPE_OBJECT: return 0;
    case OBJDEF_TYPE_BUILDING: return 1;
    case OBJDEF_TYPE_DECORATION: return 2;
    default: return 3;
    }
}

int Faction(const ObjDef* def) {
    switch (def->mega_faction) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    default: return 3;
    }
}

// The text before the first "(", one trailing blank dropped.
void CutName(const char* text, char* out, int size) {
    str_SafeCopy(out, text ? text : "", size);
    char* open = strchr(out, '(');
    if (open) *open = 0;
    size_t n = strlen(out);
    if (n && out[n - 1] == ' ') out[n - 1] = 0;
}

const SoundListEntry* KnownSound(const TerrObject* o) {
    if (o->id != OBJDEF_ID_SOUND_MARKER) return nullptr;
    int at = soundlist_FindIndex(o->soundid);
    return at >= 0 ? soundlist_GetEntry(at) : nullptr;
}

HTREEITEM Child(HTREEITEM item) { return (HTREEITEM)SendMessage(ol.tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item); }
HTREEITEM Next(HTREEITEM item) { return (HTREEITEM)SendMessage(ol.tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item); }
HTREEITEM Parent(HTREEITEM item) { return (HTREEITEM)SendMessage(ol.tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item); }

// An item's text and parameter; 0 for no such item.
int ReadItem(HTREEITEM item, char* text, int size, LPARAM* param) {
    TVITEM read{};
    read.mask = TVIF_HANDLE | TVIF_PARAM | (text ? (UINT)TVIF_TEXT : 0u);
    read.hItem = item;
    read.pszText = text;
    read.cchTextMax = size;
    if (text && size > 0) text[0] = 0;
    if (!SendMessage(ol.tree, TVM_GETITEM, 0, (LPARAM)&read)) return 0;
    if (param) *param = read.lParam;
    return 1;
}

void SetItemText(HTREEITEM item, const char* text) {
    TVITEM set{};
    set.mask = TVIF_HANDLE | TVIF_TEXT;
    set.hItem = item;
    set.pszText = (char*)text;
    SendMessage(ol.tree, TVM_SETITEM, 0, (LPARAM)&set);
}

HTREEITEM Insert(HTREEITEM parent, HTREEITEM after, const char* text, int image, int selectedImage, LPARAM param) {
    ol.insert = TVINSERTSTRUCT{};
    ol.insert.hParent = parent;
    ol.insert.hInsertAfter = after;
    ol.insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ol.insert.item.pszText = (char*)text;
    ol.insert.item.cchTextMax = (int)strlen(text);
    ol.insert.item.iImage = image;
    ol.insert.item.iSelectedImage = selectedImage;
    ol.insert.item.lParam = param;
    ol.current = (HTREEITEM)SendMessage(ol.tree, TVM_INSERTITEM, 0, (LPARAM)&ol.insert);
    return ol.current;
}

void Repaint(void) {
    if (!ol.filling && ol.tree) InvalidateRect(ol.tree, nullptr, TRUE);
}

// The faction node an object's type is listed under; null without the tree
// or a definition.
HTREEITEM FactionNodeOf(const ObjDef* def) {
    if (!ol.tree || !def) return nullptr;
    return ol.factions[Category(def)][Faction(def)];
}

// The faction node's type node of name (compared before its "("), or null.
HTREEITEM FindTypeNode(HTREEITEM faction, const char* name) {
    char want[OBJPALETTE_TEXT_SIZE], text[OBJPALETTE_TEXT_SIZE + 16], cut[OBJPALETTE_TEXT_SIZE + 16];
    CutName(name, want, sizeof want);
    for (HTREEITEM t = Child(faction); t; t = Next(t)) {
        if (!ReadItem(t, text, sizeof text, nullptr)) continue;
        CutName(text, cut, sizeof cut);
        if (strcasecmp(cut, want) == 0) return t;
    }
    return nullptr;
}

// The item of slot under typeNode; the remembered one when it still is.
HTREEITEM FindSlotItem(HTREEITEM typeNode, int slot) {
    LPARAM param = 0;
    HTREEITEM hint = ol.items[slot];
    if (hint && ReadItem(hint, nullptr, 0, &param) && param == (LPARAM)slot + 1 && Parent(hint) == typeNode)
        return hint;
    for (HTREEITEM i = Child(typeNode); i; i = Next(i))
        if (ReadItem(i, nullptr, 0, &param) && param == (LPARAM)slot + 1) return i;
    return nullptr;
}

// The slot's item anywhere in the tree (an object whose type name changed
// since it was listed is not where the rules look now).
HTREEITEM FindSlotAnywhere(int slot) {
    LPARAM param = 0;
    HTREEITEM hint = ol.items[slot];
    if (hint && ReadItem(hint, nullptr, 0, &param) && param == (LPARAM)slot + 1) return hint;
    for (int c = 0; c < OBJPALETTE_CATEGORIES; c++)
        for (int f = 0; f < OBJPALETTE_FACTIONS; f++)
            for (HTREEITEM t = Child(ol.factions[c][f]); t; t = Next(t))
                for (HTREEITEM i = Child(t); i; i = Next(i))
                    if (ReadItem(i, nullptr, 0, &param) && param == (LPARAM)slot + 1) return i;
    return nullptr;
}

const TerrObject* UsedObject(int slot) {
    const TerrObject* o = terr_GetObject(slot);
    return o && o->id ? o : nullptr;
}

// Deletes an item and keeps its type node's count, the node going with its last item.
void DeleteItem(HTREEITEM item, int slot) {
    HTREEITEM parent = Parent(item);
    SendMessage(ol.tree, TVM_DELETEITEM, 0, (LPARAM)item);
    if (slot >= 0 && slot < TERR_OBJECT_SLOTS && ol.items[slot] == item) ol.items[slot] = nullptr;
    if (!parent) return;
    objpalette_UpdateGroupCount(parent);
    if (!Child(parent)) SendMessage(ol.tree, TVM_DELETEITEM, 0, (LPARAM)parent);
    if (ol.current == item || ol.current == parent) ol.current = nullptr;
}

// Every type node under node, in tree order, selected by its text.
void SelectTypeNodesUnder(HTREEITEM node) {
    HTREEITEM stack[kWalkDepth];
    int depth = 0;
    HTREEITEM at = Child(node);
    while (at || depth > 0) {
        if (!at) {
            at = Next(stack[--depth]);
            continue;
        }
        LPARAM param = 0;
        char text[OBJPALETTE_TEXT_SIZE + 16];
        if (!ReadItem(at, text, sizeof text, &param)) break;
        if (param == OBJPALETTE_PARAM_TYPE) {
            objpalette_SelectGroup(text);
            at = Next(at);
        } else if (param == OBJPALETTE_PARAM_NODE && depth < kWalkDepth) {
            stack[depth++] = at;
            at = Child(at);
        } else {
            at = Next(at);
        }
    }
}

// The user's selection in the tree: one undo group.
void OnUserSelection(const NMTREEVIEW* note) {
    const LPARAM param = note->itemNew.lParam;
    undo_BeginGroup();
    terrobj_SelectNone();
    if (param >= 1 && param <= TERR_OBJECT_SLOTS) {
        terrobj_SelectObject((int)param - 1);
        objpalette_FocusCamera((int)param - 1);
    } else if (param == OBJPALETTE_PARAM_TYPE) {
        char text[OBJPALETTE_TEXT_SIZE + 16];
        if (ReadItem(note->itemNew.hItem, text, sizeof text, nullptr)) objpalette_SelectGroup(text);
    } else if (param == OBJPALETTE_PARAM_NODE) {
        SelectTypeNodesUnder(note->itemNew.hItem);
    }
    undo_EndGroup();
}

// Paint keeps the window's left, top and width and stretches it down to
// the status bar.
void FitHeight(HWND dialog) {
    HWND main = GetParent(dialog);
    RECT frame{}, client{};
    if (!main || !GetWindowRect(dialog, &frame) || !GetClientRect(main, &client)) return;
    int height = (int)(client.bottom - frame.top) - (statusbar_GetHeight() + 1);
    if (height <= kLeastHeight) height = kLeastHeight;
    const int width = (int)(frame.right - frame.left);
    if (height == (int)(frame.bottom - frame.top)) return;
    SetWindowPos(dialog, nullptr, (int)frame.left, (int)frame.top, width, height, SWP_NOZORDER);
    if (ol.tree) SetWindowPos(ol.tree, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

// A move keeps the window at the left edge and no higher than the tool windows' bottom.
void KeepInPlace(WINDOWPOS* pos) {
    if (!pos || (pos->flags & SWP_NOMOVE)) return;
    if (pos->x != 0) {
        pos->cx += pos->x;
        pos->x = 0;
    }
    if (pos->y < kHighestTop) {
        pos->cy -= kHighestTop - pos->y;
        pos->y = kHighestTop;
    }
}

void LoadImages(void) {
    ol.images = ImageList_Create(16, 16, ILC_COLOR16, 4, 4);
    int missing = 0;
    for (int i = 0; i < OBJPALETTE_IMAGES; i++)
        ol.image[i] = ol.images ? tabledlg_AddTreeImage(ol.images, kBitmaps[i], RGB(0xC0, 0xC0, 0xC0), &missing) : 0;
    if (missing) REPORT(ERROR_LEVEL_ASSET, "objpalette_Create(): %d object list pictures are missing", missing);
}

}  // namespace

/*
==============
objpalette_Create
==============
*/
int objpalette_Create(HWND mainWindow, int frameBorderX, int frameBorderY, HINSTANCE instance, int extra) {
    if (ol.initialised) objpalette_Destroy();
    memset(&ol, 0, sizeof ol);
    windlg_RegisterTemplate(&kListTemplate);
    ol.window = CreateDialogParam(nullptr, MAKEINTRESOURCE(OBJPALETTE_DLG), mainWindow, objpalette_DlgProc, 0);
    if (!ol.window) {
        REPORT(ERROR_LEVEL_WARNING, "objpalette_Create(): the object list window could not be made");
        return 0;
    }
    ol.initialised = 1;
    ol.owner = mainWindow;
    ol.tree = GetDlgItem(ol.window, OBJPALETTE_TREE);
    ol.frameBorderX = frameBorderX;
    ol.frameBorderY = frameBorderY;
    RECT main{};
    if (mainWindow) GetWindowRect(mainWindow, &main);
    const int width = kWidth + frameBorderX;
    int height = (int)(main.bottom - main.top) - 2 * frameBorderY - kBelowTools;
    if (height < kLeastHeight) height = kLeastHeight;
    SetWindowPos(ol.window, nullptr, 0, kTop + 2 * frameBorderY, width, height, SWP_NOZORDER);
    if (ol.tree) SetWindowPos(ol.tree, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    ShowWindow(ol.window, SW_SHOW);
    // The view lies behind the list.
    HWND view = renderwnd_GetWindow();
    if (view) SetWindowPos(view, ol.window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING);
    ol.instance = instance;
    ol.extra = extra;
    LoadImages();
    objpalette_Rebuild();
    // Its first paint stretches it down to the status bar.
    InvalidateRect(ol.window, nullptr, TRUE);
    return 1;
}

void objpalette_Destroy(void) {
    if (ol.loadingBox && IsWindow(ol.loadingBox)) DestroyWindow(ol.loadingBox);
    if (ol.window && IsWindow(ol.window)) DestroyWindow(ol.window);
    if (ol.images) ImageList_Destroy(ol.images);
    memset(&ol, 0, sizeof ol);
}

/*
==============
objpalette_DlgProc
==============
*/
INT_PTR objpalette_DlgProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (ol.rebuilding) return 0;
    switch (message) {
    case WM_INITDIALOG: return 0;
    case WM_SIZE:
    case WM_SIZING: return 1;
    case WM_PAINT: FitHeight(dialog); return 0;
    case WM_WINDOWPOSCHANGING: KeepInPlace((WINDOWPOS*)lParam); return 0;
    case WM_CLOSE:
        // The main window's own close: it asks about unsaved changes and shuts down in order.
        if (GetParent(dialog)) PostMessage(GetParent(dialog), WM_CLOSE, 0, 0);
        return 1;
    case WM_NOTIFY: {
        const auto* header = (const NMHDR*)lParam;
        if (!header || header->idFrom != (UINT_PTR)OBJPALETTE_TREE || header->code != TVN_SELCHANGED) return 0;
        const auto* note = (const NMTREEVIEW*)lParam;
        // The program's own selection (an object selected in the map) is not the user's.
        if (note->itemNew.lParam == 0 || (note->action != TVC_BYMOUSE && note->action != TVC_BYKEYBOARD)) return 0;
        OnUserSelection(note);
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
        return 1;
    }
    default: return 0;
    }
}

/*
==============
objpalette_Rebuild
==============
*/
void objpalette_Rebuild(void) {
    if (!ol.tree) return;
    ol.rebuilding = 1;
    ol.insert = TVINSERTSTRUCT{};
    SendMessage(ol.tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    memset(ol.items, 0, sizeof ol.items);
    ol.current = nullptr;
    SendMessage(ol.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)ol.images);
    for (int c = 0; c < OBJPALETTE_CATEGORIES; c++) {
        const int image = ol.image[kImageFirstCategory + c];
        ol.categories[c] = Insert(TVI_ROOT, TVI_LAST, text_GetTextOr(kCategoryTexts[c], kCategoryFallbacks[c]), image,
                                  image, OBJPALETTE_PARAM_NODE);
        for (int f = 0; f < OBJPALETTE_FACTIONS; f++)
            ol.factions[c][f] =
                Insert(ol.categories[c], TVI_SORT, text_GetTextOr(kFactionTexts[f], kFactionFallbacks[f]),
                       ol.image[kImageNode], ol.image[kImageNodeSelected], OBJPALETTE_PARAM_NODE);
    }
    for (HTREEITEM category : ol.categories) SendMessage(ol.tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)category);
    ol.rebuilding = 0;
}

int objpalette_ProgressRange(int count) {
    if (count <= 0) return 0;
    return count > 0xFFFF ? 0xFFFF : count;
}

int objpalette_ProgressPosition(int done, int count) {
    if (count <= 0 || done <= 0) return 0;
    if (done >= count) return objpalette_ProgressRange(count);
    return (int)((int64_t)done * objpalette_ProgressRange(count) / count);
}

/*
==============
objpalette_ShowLoading
==============
*/
void objpalette_ShowLoading(void) {
    if (!ol.tree || ol.loadingBox) return;
    const int count = terr_GetObjectCount();
    terrlxt_RegisterTemplate();
    HWND box = CreateDialogParam(nullptr, MAKEINTRESOURCE(TERRLXT_DLG_PROGRESS), ol.owner, terrlxt_ProgressProc, 0);
    ol.loadingBox = box;
    char text[128];
    if (box) {
        str_SafeSprintf(text, sizeof text, " %s...", text_GetTextOr(kTextLoadingCaption, "Loading"));
        SetDlgItemText(box, TERRLXT_PROGRESS_TEXT, text);
        SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, objpalette_ProgressRange(count)));
        SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_SETPOS, 0, 0);
        SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_SETSTEP, 1, 0);
        if (ol.owner) tabledlg_CenterOver(box, ol.owner, FALSE);
        str_SafeSprintf(text, sizeof text, " %s...", text_GetTextOr(kTextLoadingObjects, "Loading Objects"));
        SetDlgItemText(box, TERRLXT_PROGRESS_TEXT, text);
        ShowWindow(box, SW_SHOW);
        terrlxt_PumpProgress(box);
    }
    objpalette_Rebuild();
    ol.filling = 1;
    SendMessage(ol.tree, WM_SETREDRAW, FALSE, 0);
    int done = 0;
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        const TerrObject* o = UsedObject(slot);
        if (!o) continue;
        if (box && IsWindow(box)) {
            SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_SETPOS,
                               (WPARAM)objpalette_ProgressPosition(++done, count), 0);
            terrlxt_PumpProgress(box);
        }
        objpalette_AddObject(o->definition ? o->definition : objdef_GetObjDefByID(o->id), slot);
    }
    ol.filling = 0;
    SendMessage(ol.tree, WM_SETREDRAW, TRUE, 0);
    Repaint();
    if (box && IsWindow(box)) DestroyWindow(box);
    ol.loadingBox = nullptr;
}

void objpalette_TypeName(const TerrObject* o, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (!o) return;
    const SoundListEntry* sound = KnownSound(o);
    if (sound) {
        str_SafeSprintf(out, size, ".sound %s", sound->name);
        return;
    }
    const ObjDef* def = o->definition ? o->definition : objdef_GetObjDefByID(o->id);
    if (def) str_SafeCopy(out, def->name, size);
}

void objpalette_ItemText(const TerrObject* o, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (!o) return;
    if (o->name[0]) {
        str_SafeCopy(out, o->name, size < TERR_OBJECT_NAME_SIZE ? size : TERR_OBJECT_NAME_SIZE);
        return;
    }
    const ObjDef* def = o->definition ? o->definition : objdef_GetObjDefByID(o->id);
    if (def && def->type == OBJDEF_TYPE_MARKER && o->particle) {
        const ParticleSubScript* script = particle_GetSubScript(o->particle);
        if (script) {
            str_SafeSprintf(out, size, ".particle %s", script->name);
            return;
        }
    }
    objpalette_TypeName(o, out, size);
}

/*
==============
objpalette_AddObject
==============
*/
void objpalette_AddObject(const ObjDef* definition, int slot) {
    const TerrObject* o = slot >= 0 && slot < TERR_OBJECT_SLOTS ? UsedObject(slot) : nullptr;
    if (!o || !definition) return;
    HTREEITEM faction = FactionNodeOf(definition);
    if (!faction) return;
    // A slot is listed once: listed again, its line is only brought up to date.
    LPARAM param = 0;
    if (ol.items[slot] && ReadItem(ol.items[slot], nullptr, 0, &param) && param == (LPARAM)slot + 1) {
        objpalette_UpdateObjectText(o, slot);
        return;
    }
    char name[OBJPALETTE_TEXT_SIZE], text[OBJPALETTE_TEXT_SIZE];
    objpalette_TypeName(o, name, sizeof name);
    HTREEITEM typeNode = FindTypeNode(faction, name);
    if (!typeNode)
        typeNode =
            Insert(faction, TVI_SORT, name, ol.image[kImageNode], ol.image[kImageNodeSelected], OBJPALETTE_PARAM_TYPE);
    if (!typeNode) return;
    objpalette_ItemText(o, text, sizeof text);
    const int image = ol.image[kImageFirstCategory + Category(definition)];
    HTREEITEM item = Insert(typeNode, TVI_SORT, text, image, image, (LPARAM)slot + 1);
    ol.items[slot] = item;
    objpalette_UpdateGroupCount(typeNode);
    ol.current = item;
    Repaint();
}

int objpalette_FindObjectItem(const TerrObject* o, int slot) {
    if (!ol.tree || !o || !o->id || slot < 0 || slot >= TERR_OBJECT_SLOTS) return 0;
    char name[OBJPALETTE_TEXT_SIZE];
    objpalette_TypeName(o, name, sizeof name);
    HTREEITEM typeNode = FindTypeNode(FactionNodeOf(o->definition ? o->definition : objdef_GetObjDefByID(o->id)), name);
    HTREEITEM item = typeNode ? FindSlotItem(typeNode, slot) : nullptr;
    // An object whose sound or definition changed since it was listed is
    // found where it was listed.
    if (!item) item = FindSlotAnywhere(slot);
    if (!item) return 0;
    ol.items[slot] = item;
    ol.current = item;
    return 1;
}

void objpalette_UpdateGroupCount(HTREEITEM typeNode) {
    if (!ol.tree || !typeNode) return;
    char text[OBJPALETTE_TEXT_SIZE + 16], cut[OBJPALETTE_TEXT_SIZE + 16], counted[OBJPALETTE_TEXT_SIZE + 32];
    if (!ReadItem(typeNode, text, sizeof text, nullptr)) return;
    CutName(text, cut, sizeof cut);
    str_SafeSprintf(counted, sizeof counted, "%s (%d)", cut, wintree_ChildCount(ol.tree, typeNode));
    SetItemText(typeNode, counted);
}

void objpalette_RemoveObject(const TerrObject* o, int slot) {
    if (!objpalette_FindObjectItem(o, slot)) return;
    DeleteItem(ol.current, slot);
    Repaint();
}

void objpalette_UpdateObjectText(const TerrObject* o, int slot) {
    if (!objpalette_FindObjectItem(o, slot)) return;
    HTREEITEM item = ol.current;
    // An object whose type name changed (a sound marker given another
    // sound) moves to the node of its new name.
    char name[OBJPALETTE_TEXT_SIZE], node[OBJPALETTE_TEXT_SIZE + 16], cutNode[OBJPALETTE_TEXT_SIZE + 16],
        cutName[OBJPALETTE_TEXT_SIZE];
    objpalette_TypeName(o, name, sizeof name);
    ReadItem(Parent(item), node, sizeof node, nullptr);
    CutName(node, cutNode, sizeof cutNode);
    CutName(name, cutName, sizeof cutName);
    if (strcasecmp(cutNode, cutName) != 0) {
        const int wasSelected = (HTREEITEM)SendMessage(ol.tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == item;
        DeleteItem(item, slot);
        objpalette_AddObject(o->definition ? o->definition : objdef_GetObjDefByID(o->id), slot);
        if (wasSelected) objpalette_SelectObject(o, slot);
        return;
    }
    char text[OBJPALETTE_TEXT_SIZE];
    objpalette_ItemText(o, text, sizeof text);
    SetItemText(item, text);
    Repaint();
}

void objpalette_SelectObject(const TerrObject* o, int slot) {
    if (!objpalette_FindObjectItem(o, slot)) return;
    SendMessage(ol.tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)ol.current);
    Repaint();
}

/*
==============
objpalette_FocusCamera
==============
*/
void objpalette_FocusCamera(int slot) {
    const TerrObject* o = slot >= 0 && slot < TERR_OBJECT_SLOTS ? UsedObject(slot) : nullptr;
    if (!o) return;
    float position[4];
    uint32_t yaw = 0, pitch = 0, roll = 0;
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    const View* view = renderwnd_GetView();
    float origin[4], direction[4] = {0, 0, 0, 0};
    if (view) view_GetPickRay(view, (float)view->width * 0.5f, (float)view->height * 0.5f, origin, direction);
    if (direction[2] != 0.0f) {
        const float t = (position[2] - o->position[2]) / -direction[2];
        if (t >= 0.0f && t <= kFocusReach) {
            position[0] = o->position[0] - direction[0] * t;
            position[1] = o->position[1] - direction[1] * t;
            renderwnd_SetCamera(position, yaw, pitch, roll);
            return;
        }
    }
    const float behind[4] = {o->position[0], o->position[1] - kFocusBack, kFocusHeight, 0.0f};
    renderwnd_SetCamera(behind, RENDERWND_QUARTER_TURN, RENDERWND_EIGHTH_TURN, 0);
}

/*
==============
objpalette_SelectGroup
==============
*/
void objpalette_SelectGroup(const char* text) {
    char want[OBJPALETTE_TEXT_SIZE + 16], name[OBJPALETTE_TEXT_SIZE], cut[OBJPALETTE_TEXT_SIZE];
    CutName(text, want, sizeof want);
    int first = 1;
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        const TerrObject* o = UsedObject(slot);
        if (!o) continue;
        // The object's own type name, as its node was found by: a sound
        // marker of a known sound is no "Sound Marker" of its definition.
        objpalette_TypeName(o, name, sizeof name);
        CutName(name, cut, sizeof cut);
        if (strcasecmp(cut, want) != 0) continue;
        terrobj_SelectObject(slot);
        if (first) {
            objpalette_FocusCamera(slot);
            ol.groupSelecting = 1;
            first = 0;
        }
    }
    ol.groupSelecting = 0;
}

HWND objpalette_GetWindow(void) { return ol.window; }
HWND objpalette_GetTree(void) { return ol.tree; }
HTREEITEM objpalette_GetCurrentItem(void) { return ol.current; }
HTREEITEM objpalette_GetFactionNode(int category, int faction) {
    if (category < 0 || category >= OBJPALETTE_CATEGORIES || faction < 0 || faction >= OBJPALETTE_FACTIONS)
        return nullptr;
    return ol.factions[category][faction];
}
int objpalette_IsFilling(void) { return ol.filling; }
int objpalette_IsSelectingSeveral(void) { return ol.groupSelecting; }
HWND objpalette_GetLoadingBox(void) { return ol.loadingBox; }
