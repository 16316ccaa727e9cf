/*
Source control (see sourcesafe.h).

The dialog connects to the database as it opens when the settings name a
database and a user, fills the tree depth first (a file goes under its
map's group node, found anywhere in the tree by its text, else made under
the file's project) and runs the operations on the current item: a map
group's files, a project's files recursively, or one file.

Paths: the server names each item's project ("$/Maps/Hills"), and the
working copy lives in the same folders below the working folder (and a
posted copy below the posting folder). A project path is the server's
word, so a component that is "..", a path that is absolute or one that
names a drive is refused before any folder is made or file written: the
server cannot steer a write outside those two folders.

The password is never stored: the settings file is no protected store. A
password an earlier version stored there is erased the first time the
dialog opens.
*/
#include "editor/sourcesafe.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/tabledlg.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/winfile.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/error.h"
#include "shared/core/path.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"

namespace {

// Text looks these ids up and pairs each with the wording to fall back on when the lookup finds
// none, so a new message needs an id here and a fallback at its call.
enum : int {
    kTextCaption = 1549,
    kTextConnecting = 1562,
    kTextConnected = 1563,
    kTextNoDatabase = 1564,
    kTextNoUser = 1565,
    kTextNoUserCaption = 1566,
    kTextNoDatabaseCaption = 1567,
    kTextPosted = 1568,
    kTextAdded = 1569,
    kTextUndone = 1570,
    kTextCheckedIn = 1571,
    kTextCheckedOut = 1572,
    kTextGotLatest = 1573,
    kTextNoSelection = 1574,
    kTextLatest = 1575,
    kTextCheckedOutBy = 1576,
    kTextVersion = 1577,
    kTextBinary = 1578,
    kTextUnavailable = 1580,
    kTextVersionLine = 1581,
    kTextNoSelectionCaption = 234,
    kTextTextFile = 1056,
    kTextNoProject = 1666,
    kTextNoProjectCaption = 1667,
    kTextMakeFolder = 1668,
    kTextMakeFolderCaption = 1669,
    kTextFailedCaption = 1670,
    kTextFailed = 1671,
    kTextPostCheckedOut = 1683,
    kTextPostCopyFailed = 1684,
};

// The images of the tree, in the image list's order.
enum : int { kImageProject, kImageProjectOpen, kImageFile, kImageFileOther, kImageFileMine, kImageGroup };

constexpr uint32_t kCheckOutFlags = 0x10000000, kGetFlags = 0x04000000, kAddFlags = 0x20000;
constexpr int kMaxDepth = 64;  // projects below projects the tree follows

// Indexed directly by the operation number, so the order here must follow the SOURCESAFE_OP_
// values: a new operation needs its name in the same place. RunOperation checks the range before
// it reads the array.
const char* const kOperationNames[] = {"Checking Out",    "Checking In", "Undoing CheckOut on",
                                       "Getting Latest ", "Adding File", "Posting File"};
// Endings put behind a map's base name by Add: the base "hills" gives hills.lxt, hillsh.pcx,
// hillst.pcx, hillsst.tab and hillssnd.tab. sourcesafe_MapBaseName undoes the same endings, so a
// new one here needs its rule there, or the file will not land under the map's group.
const char* const kMapEndings[] = {".lxt", "h.pcx", "t.pcx", "st.tab", "snd.tab"};

// The wording here is the fallback: SetLabels replaces a control's text when kLabels gives it an
// id that has a non-empty text. The control ids are what the dialog procedure and the kLabels
// table go by.
const DialogItem kItems[] = {
    {"BUTTON", "Database", SOURCESAFE_DATABASE_BOX, 7, 4, 206, 30, BS_GROUPBOX},
    {"EDIT", "", SOURCESAFE_DATABASE, 13, 15, 140, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Browse...", SOURCESAFE_BROWSE, 158, 14, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "User Name", SOURCESAFE_USER_BOX, 7, 36, 100, 30, BS_GROUPBOX},
    {"EDIT", "", SOURCESAFE_USER, 13, 47, 88, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Password", SOURCESAFE_PASSWORD_BOX, 113, 36, 100, 30, BS_GROUPBOX},
    {"EDIT", "", SOURCESAFE_PASSWORD, 119, 47, 88, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Connect", SOURCESAFE_CONNECT, 219, 14, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {WC_TREEVIEW, "", SOURCESAFE_TREE, 7, 70, 206, 150,
     TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP},
    {"BUTTON", "Get Latest", SOURCESAFE_GET_LATEST, 219, 70, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Check Out", SOURCESAFE_CHECK_OUT, 219, 88, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Check In", SOURCESAFE_CHECK_IN, 219, 106, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Undo Check Out", SOURCESAFE_UNDO_CHECK_OUT, 219, 124, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Add To SS", SOURCESAFE_ADD, 219, 142, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Post", SOURCESAFE_POST, 219, 160, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "File", SOURCESAFE_INFO_BOX, 7, 224, 272, 44, BS_GROUPBOX},
    {"STATIC", "", SOURCESAFE_INFO, 13, 235, 260, 30, 0},
    {"BUTTON", "Status", SOURCESAFE_STATUS_BOX, 7, 270, 206, 24, BS_GROUPBOX},
    {"STATIC", "", SOURCESAFE_STATUS, 13, 280, 196, 10, 0},
    {"BUTTON", "Done", SOURCESAFE_DONE, 219, 276, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kTemplate = {SOURCESAFE_DIALOG,
                                  "Source Control",
                                  DS_MODALFRAME,
                                  0,
                                  0,
                                  286,
                                  300,
                                  kItems,
                                  (int)(sizeof kItems / sizeof kItems[0])};

// Control = text id of the dialog's labels.
const int kLabels[][2] = {
    {SOURCESAFE_DONE, 584},          {SOURCESAFE_BROWSE, 1533},         {SOURCESAFE_CONNECT, 1550},
    {SOURCESAFE_DATABASE_BOX, 1551}, {SOURCESAFE_USER_BOX, 1552},       {SOURCESAFE_PASSWORD_BOX, 614},
    {SOURCESAFE_STATUS_BOX, 322},    {SOURCESAFE_STATUS, 1553},         {SOURCESAFE_INFO_BOX, 1554},
    {SOURCESAFE_INFO, 1555},         {SOURCESAFE_GET_LATEST, 1556},     {SOURCESAFE_CHECK_OUT, 1557},
    {SOURCESAFE_CHECK_IN, 1558},     {SOURCESAFE_UNDO_CHECK_OUT, 1559}, {SOURCESAFE_ADD, 1560},
    {SOURCESAFE_POST, 1561}};
// The buttons that stay off until a connection is made. Post is not among them; pressed with no
// current item it ends in the "select a file" message of OnOperationButton.
const int kOperationButtons[] = {SOURCESAFE_GET_LATEST, SOURCESAFE_CHECK_OUT, SOURCESAFE_CHECK_IN,
                                 SOURCESAFE_UNDO_CHECK_OUT, SOURCESAFE_ADD};

// The state of the one dialog and its connection, shared by the functions below. The window
// handles are valid only while the dialog is open, and item handles only while the server is
// connected; the server table is a pointer to the caller's object, while the host table is copied.
struct SourceSafeData {
    HINSTANCE instance;
    HWND parent;
    HWND dialog, tree;
    HIMAGELIST images;
    const SourceSafeServer* server;
    SourceSafeHost host;
    int registered;
    int connected;
    // The item behind the last selected tree node: a server handle, the SOURCESAFE_GROUP marker
    // for a map's group node, or 0 when nothing is selected.
    SourceSafeItem currentItem;
    // Text of the last selected node. Before the first selection it holds the setting SS_Select,
    // so that OnConnect can open the same place again; sourcesafe_Disconnect writes it back.
    char selectedText[SOURCESAFE_SELECT_SIZE];
    // Starts at 1 for each dialog, then takes the code of a failed connection or of the latest
    // operation. OnDone turns 0 into the dialog result 1 and other values into 0.
    int32_t lastResult;
    char serverPath[SOURCESAFE_TEXT_SIZE];
    char workFolder[SOURCESAFE_TEXT_SIZE];
    // Ancestors of the node a tree search stands on, outermost first. After a successful
    // sourcesafe_FindTreeItem they are still here, and OnConnect relies on that; the next search
    // overwrites them.
    HTREEITEM walk[SOURCESAFE_WALK_STACK];
    int walkDepth;
};
SourceSafeData ss;

// ---------------------------------------------------------------- small helpers

const char* Text(int id, const char* fallback) { return text_GetTextOr(id, fallback); }

// The host's hook, when set, takes the place of the real message box and its answer counts as the
// user's. EnterFolders compares that answer with IDOK before it makes a folder.
int Box(const char* text, const char* caption, UINT type) {
    if (ss.host.messageBox) return ss.host.messageBox(ss.dialog, text, caption, type);
    return MessageBox(ss.dialog, text, caption, type);
}

// Does nothing without a dialog, because the public operations that report progress here can be
// called when none is open.
void Status(const char* text) {
    if (ss.dialog) SetDlgItemText(ss.dialog, SOURCESAFE_STATUS, text);
}

// The gate through which item records are read: it returns 0 for no server, a null item, a group
// marker or a failed query, so callers need no checks of their own. The record is cleared first,
// so it holds zeros when the query is not made.
int Info(SourceSafeItem item, SourceSafeItemInfo* info) {
    memset(info, 0, sizeof *info);
    if (!ss.server || !item || item == SOURCESAFE_GROUP || !ss.server->info(item, info)) return 0;
    // The server's texts are bounded here whatever it wrote.
    info->spec[SOURCESAFE_TEXT_SIZE - 1] = 0;
    info->name[SOURCESAFE_TEXT_SIZE - 1] = 0;
    return 1;
}

// A status that is neither "mine" nor "other" gets the plain file image, so a value the editor
// does not know shows as not checked out.
int ImageOfStatus(int status) {
    return status == SOURCESAFE_OUT_MINE    ? kImageFileMine
           : status == SOURCESAFE_OUT_OTHER ? kImageFileOther
                                            : kImageFile;
}

// The node's lParam carries what it stands for: 0 for the root, SOURCESAFE_GROUP for a map's
// group, otherwise the server's item handle. OnSelection and RunOnSelection tell the nodes apart
// by it. TVI_LAST keeps siblings in the order the server lists them.
HTREEITEM Insert(HTREEITEM parent, const char* text, int image, int selected, SourceSafeItem param) {
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = (char*)text;
    insert.item.iImage = image;
    insert.item.iSelectedImage = selected;
    insert.item.lParam = (LPARAM)param;
    return (HTREEITEM)SendMessage(ss.tree, TVM_INSERTITEM, 0, (LPARAM)&insert);
}

HTREEITEM Next(HTREEITEM item, UINT how) { return (HTREEITEM)SendMessage(ss.tree, TVM_GETNEXTITEM, how, (LPARAM)item); }

// Returns 0 when the tree does not know the node. The text is emptied first so that it can be read
// as a string even then, but param is left as it was, which is why callers set it to 0 beforehand.
int ReadNode(HTREEITEM item, char* text, int size, LPARAM* param) {
    TVITEM read{};
    read.mask = TVIF_TEXT | TVIF_PARAM | TVIF_HANDLE;
    read.hItem = item;
    read.pszText = text;
    read.cchTextMax = size;
    text[0] = 0;
    if (!SendMessage(ss.tree, TVM_GETITEM, 0, (LPARAM)&read)) return 0;
    if (param) *param = read.lParam;
    return 1;
}

void Expand(HTREEITEM item) {
    if (item) SendMessage(ss.tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)item);
}

// The group node of a map: the first node anywhere with its text, else a new one under parent.
HTREEITEM GroupNode(const char* base, HTREEITEM parent) {
    // The search writes the found node's text through the record, so it needs a buffer even though
    // only hItem is used here. It also resets the walk stack, so the stack's earlier contents are
    // gone after a file is inserted.
    TVITEM found{};
    char text[SOURCESAFE_TEXT_SIZE];
    found.pszText = text;
    found.cchTextMax = sizeof text;
    if (sourcesafe_FindTreeItem(base, &found)) return found.hItem;
    return Insert(parent, base, kImageGroup, kImageGroup, SOURCESAFE_GROUP);
}

// A file whose name follows a map ending goes under the node of its base name: hillsh.pcx and
// hills.lxt both end up under "hills". Other files hang directly from the project. The node keeps
// the file's full name, which sourcesafe_UpdateFileImage later searches for.
void InsertFile(HTREEITEM projectNode, SourceSafeItem item, const SourceSafeItemInfo& info) {
    char name[SOURCESAFE_TEXT_SIZE], base[SOURCESAFE_TEXT_SIZE];
    str_ToNarrow(name, info.name, sizeof name);
    HTREEITEM parent = projectNode;
    if (sourcesafe_MapBaseName(name, base, sizeof base)) parent = GroupNode(base, projectNode);
    const int image = ImageOfStatus(info.checkedOut);
    Insert(parent, name, image, image, item);
}

// Adds a project's children below node, calling itself for subprojects. Deleted items and those
// whose record cannot be read are left out, and the depth limit ends the recursion on a very deep
// or circular hierarchy.
void FillProject(SourceSafeItem project, HTREEITEM node, int depth) {
    SourceSafeItemInfo info;
    if (!Info(project, &info) || info.type != SOURCESAFE_PROJECT || info.deleted || depth > kMaxDepth) return;
    const int count = ss.server->childCount(project);
    // The server counts children from 1, so the loop runs up to and including count.
    for (int i = 1; i <= count; i++) {
        SourceSafeItem child = ss.server->child(project, i);
        SourceSafeItemInfo c;
        if (!Info(child, &c) || c.deleted) continue;
        char name[SOURCESAFE_TEXT_SIZE];
        str_ToNarrow(name, c.name, sizeof name);
        Status(name);
        if (c.type == SOURCESAFE_FILE) {
            InsertFile(node, child, c);
        } else {
            HTREEITEM sub = Insert(node, name, kImageProject, kImageProjectOpen, child);
            FillProject(child, sub, depth + 1);
        }
    }
}

// The project path of a spec: its folder part without "$/". 0 when the server
// named a path that would leave the working folder.
int ProjectPath(const char* spec, char* out, int size) {
    // Set before the early returns: a spec without a folder part is a success with an empty path.
    // "$/Maps/Hills/a.lxt" gives "Maps/Hills", while "$/a.lxt" gives "", the working folder
    // itself.
    out[0] = 0;
    const char* folder = spec;
    if (strncmp(folder, "$/", 2) == 0)
        folder += 2;
    else if (folder[0] == '$')
        folder += 1;
    const char* end = nullptr;
    for (const char* c = folder; *c; c++)
        if (*c == '/' || *c == '\\') end = c;
    if (!end) return 1;
    const int length = (int)(end - folder);
    // A path that does not fit is refused instead of cut, since a shortened path would name a
    // different folder.
    if (length + 1 > size) return 0;
    memcpy(out, folder, (size_t)length);
    out[length] = 0;
    // Tested after the "$/" is gone and before a caller joins the path to a root folder;
    // EnterFolders relies on this check and makes none of its own.
    if (!path_IsSafeRelative(out)) return 0;
    for (const char* c = out; *c; c++)  // no empty part either
        if ((*c == '/' || *c == '\\') && (c[1] == '/' || c[1] == '\\')) return 0;
    return 1;
}

// Walks the project path below root, asking before it makes a missing folder;
// 0 when the user cancelled (or a folder could not be made).
int EnterFolders(const char* root, const char* project, char* out, int size) {
    // For root "W" and project "Maps/Hills" the loop handles W/Maps and then W/Maps/Hills.
    // CreateDirectory makes one level at a time, so parents must come first. The root itself is
    // neither checked nor made, and an empty project leaves out equal to root.
    str_SafeCopy(out, root, size);
    const char* c = project;
    while (*c) {
        size_t n = strcspn(c, "/\\");
        char part[SOURCESAFE_TEXT_SIZE];
        // The size passed counts the terminating NUL, hence n + 1: "Maps/Hills" gives n = 4 and a
        // size of 5, which copies "Maps".
        str_SafeCopy(part, c, n + 1 < sizeof part ? (int)n + 1 : (int)sizeof part);
        str_SafeCat(out, "/", size);
        str_SafeCat(out, part, size);
        DWORD attributes = GetFileAttributes(out);
        // A plain file with the folder's name counts as missing too: the user is asked,
        // CreateDirectory then fails and the walk ends with 0.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            char question[SOURCESAFE_TEXT_SIZE * 2];
            tabledlg_FormatText(question, sizeof question, kTextMakeFolder, "s", part, 0);
            if (Box(question, Text(kTextMakeFolderCaption, "Source Control"), MB_OKCANCEL | MB_ICONSTOP) != IDOK)
                return 0;
            if (!CreateDirectory(out, nullptr)) return 0;
        }
        c += n;
        // Steps over the separator only when there is one, so that the last component leaves c on
        // the final NUL and the loop ends.
        if (*c) c++;
    }
    return 1;
}

// A read-only copy already posted is not overwritten: the copy fails and says so.
int CopyWorkingFile(const char* source, const char* destination) { return CopyFile(source, destination, FALSE) != 0; }

// The arguments are numbered in the text: %1 the operation, %2 the error's name, %3 its code in
// hexadecimal, %4 the file or message in what. A replacement text may put them in another order,
// but this call must keep its own.
void Report(int operation, int32_t result, const char* what) {
    char code[16];
    str_SafeSprintf(code, sizeof code, "0x%X", (unsigned)result);
    char text[1024];
    str_FormatPositional(text, sizeof text, Text(kTextFailed, "%1 failed on %4 (%2, %3)."), 4,
                         kOperationNames[operation], sourcesafe_ErrorName(result), code, what);
    Box(text, Text(kTextFailedCaption, "Source Control Error"), MB_OK | MB_ICONEXCLAMATION);
}

void SetLabels(HWND dialog) {
    SetWindowText(dialog, Text(kTextCaption, "Source Control"));
    // Looked up with a null fallback so that a missing text can be told from a found one; the
    // control then keeps the label from the template.
    for (const auto& label : kLabels) {
        const char* text = text_GetTextOr(label[1], nullptr);
        if (text && *text) SetDlgItemText(dialog, label[0], text);
    }
}

void EnableOperations(int enable) {
    for (int id : kOperationButtons) EnableWindow(GetDlgItem(ss.dialog, id), enable);
}

void MakeImages(void) {
    // Made once and kept across openings of the dialog. A tree view does not destroy its image
    // list along with itself, so the next opening can attach the same one.
    if (ss.images) return;
    ss.images = ImageList_Create(16, 16, ILC_COLOR16, 6, 4);
    const struct {
        int bitmap;
        COLORREF plain;
    } kImages[] = {{302, RGB(230, 200, 60)}, {304, RGB(250, 225, 110)}, {357, RGB(200, 200, 200)},
                   {358, RGB(220, 60, 60)},  {359, RGB(60, 180, 90)},   {360, RGB(60, 120, 220)}};
    // Each call adds one picture, and its position becomes the index that the kImage values use,
    // so the rows above must stay in the order of that enum.
    for (const auto& image : kImages) tabledlg_AddTreeImage(ss.images, image.bitmap, image.plain);
}

// The file info line of a file node.
void ShowFileInfo(SourceSafeItem item, const SourceSafeItemInfo& info) {
    char name[SOURCESAFE_TEXT_SIZE];
    str_ToNarrow(name, info.name, sizeof name);
    char shown[2048];
    str_SafeSprintf(shown, sizeof shown, "%s - %s - %s: %d", name,
                    info.binary ? Text(kTextBinary, "binary") : Text(kTextTextFile, "text"),
                    Text(kTextVersion, "version"), info.version);
    // The list of users is asked for only when somebody has the file out. More than one entry is
    // possible, so each checkout is read by its 1-based number and unreadable ones are skipped.
    if (info.checkedOut == SOURCESAFE_OUT_OTHER || info.checkedOut == SOURCESAFE_OUT_MINE) {
        str_SafeCat(shown, "\r\n", sizeof shown);
        str_SafeCat(shown, Text(kTextCheckedOutBy, "Checked out by:"), sizeof shown);
        str_SafeCat(shown, " ", sizeof shown);
        const int count = ss.server->checkoutCount(item);
        for (int i = 1; i <= count; i++) {
            SourceSafeEntry entry{};
            SourceSafeDate date{};
            if (!ss.server->checkout(item, i, &entry)) continue;
            sourcesafe_DateToFields(entry.date, &date);
            char user[SOURCESAFE_TEXT_SIZE], machine[SOURCESAFE_TEXT_SIZE], line[600];
            // Ends the server's texts inside their arrays before they are converted, as Info does
            // for the record's own texts.
            entry.user[SOURCESAFE_TEXT_SIZE - 1] = entry.machine[SOURCESAFE_TEXT_SIZE - 1] = 0;
            str_ToNarrow(user, entry.user, sizeof user);
            str_ToNarrow(machine, entry.machine, sizeof machine);
            str_SafeSprintf(line, sizeof line, "%s (%s) on %02d/%02d/%d at %02d:%02d", user, machine, date.month,
                            date.day, date.year, date.hour, date.minute);
            str_SafeCat(shown, line, sizeof shown);
        }
    }
    SourceSafeEntry latest{};
    if (ss.server->latestVersion(item, &latest)) {
        latest.user[SOURCESAFE_TEXT_SIZE - 1] = latest.action[SOURCESAFE_TEXT_SIZE - 1] = 0;
        char action[SOURCESAFE_TEXT_SIZE], user[SOURCESAFE_TEXT_SIZE], when[32], line[1024];
        str_ToNarrow(action, latest.action, sizeof action);
        // Drops everything from the first '$' on, so a project path starting with "$/" inside the
        // action text does not appear in the line.
        if (char* dollar = strchr(action, '$')) *dollar = 0;
        str_ToNarrow(user, latest.user, sizeof user);
        SourceSafeDate date{};
        sourcesafe_DateToFields(latest.date, &date);
        str_SafeSprintf(when, sizeof when, "%02d/%02d/%d", date.month, date.day, date.year);
        str_FormatPositional(line, sizeof line, Text(kTextVersionLine, "%1 %2 %3"), 3, action, when, user);
        str_SafeCat(shown, "\r\n", sizeof shown);
        str_SafeCat(shown, Text(kTextLatest, "Latest version:"), sizeof shown);
        str_SafeCat(shown, " ", sizeof shown);
        str_SafeCat(shown, line, sizeof shown);
    }
    SetDlgItemText(ss.dialog, SOURCESAFE_INFO, shown);
}

void OnSelection(const NMTREEVIEW* change) {
    // TVC_UNKNOWN marks a change made neither by mouse nor by keyboard, such as those that occur
    // while the tree is emptied. The root node carries 0, so choosing it leaves the current item
    // and the information line as they were.
    if (change->action == TVC_UNKNOWN || !change->itemNew.lParam) return;
    char text[SOURCESAFE_TEXT_SIZE];
    LPARAM param = 0;
    ReadNode(change->itemNew.hItem, text, sizeof text, &param);
    // Item and text are set before the group test, because a group has no server record to show
    // but still has to become the current item for the operation buttons.
    ss.currentItem = (SourceSafeItem)param;
    str_SafeCopy(ss.selectedText, text, sizeof ss.selectedText);
    if (ss.currentItem == SOURCESAFE_GROUP) return;
    SourceSafeItemInfo info;
    if (!Info(ss.currentItem, &info)) return;
    if (info.type == SOURCESAFE_PROJECT) {
        char name[SOURCESAFE_TEXT_SIZE];
        str_ToNarrow(name, info.name, sizeof name);
        SetDlgItemText(ss.dialog, SOURCESAFE_INFO, name);
        return;
    }
    ShowFileInfo(ss.currentItem, info);
}

// Run by the Connect button and by OnInit when both settings are present. It checks the fields,
// connects, switches the buttons over, remembers the settings and then opens the tree at the last
// selected place.
void OnConnect(void) {
    char path[SOURCESAFE_TEXT_SIZE] = "", user[SOURCESAFE_TEXT_SIZE] = "", password[SOURCESAFE_TEXT_SIZE] = "";
    GetDlgItemText(ss.dialog, SOURCESAFE_DATABASE, path, sizeof path);
    GetDlgItemText(ss.dialog, SOURCESAFE_USER, user, sizeof user);
    GetDlgItemText(ss.dialog, SOURCESAFE_PASSWORD, password, sizeof password);
    if (!path[0]) {
        Box(Text(kTextNoDatabase, "Please enter the database path."), Text(kTextNoDatabaseCaption, "Database"),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!user[0]) {
        Box(Text(kTextNoUser, "Please enter a user name."), Text(kTextNoUserCaption, "User Name"),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Status(Text(kTextConnecting, "Connecting..."));
    // The outcome is read from ss.connected below. The call returns only after the tree has been
    // filled, so the "Connecting..." status has to be set before it.
    sourcesafe_Connect(path, user, password);
    memset(password, 0, sizeof password);
    if (!ss.connected) {
        // A failed connection is not reported as made: the operations stay off.
        Status(sourcesafe_ErrorName(ss.lastResult));
        return;
    }
    Status(Text(kTextConnected, "Connected."));
    // A second connection would add another root to the tree, because sourcesafe_Connect inserts
    // one without clearing. After a failed attempt the button stays on, and as nothing was
    // inserted the user can try again.
    EnableWindow(GetDlgItem(ss.dialog, SOURCESAFE_CONNECT), FALSE);
    EnableOperations(1);
    // Written only after success, so a mistyped database or user does not replace the settings
    // that worked last time.
    registry_WriteString("SS_Path", path);
    registry_WriteString("SS_Name", user);
    if (!ss.selectedText[0]) return;
    TVITEM found{};
    char text[SOURCESAFE_TEXT_SIZE];
    found.pszText = text;
    found.cchTextMax = sizeof text;
    if (!sourcesafe_FindTreeItem(ss.selectedText, &found)) return;
    // The walk stack holds the node's ancestors.
    for (int i = 0; i < ss.walkDepth; i++) Expand(ss.walk[i]);
    Expand(found.hItem);
}

// The item that Add To SS adds to: the current project, or a map group's project.
SourceSafeItem AddTarget(void) {
    if (ss.currentItem != SOURCESAFE_GROUP) return ss.currentItem;
    // A group node has no project handle of its own, so its parent in the tree is used. With
    // nothing selected or no parent the result is 0, which Info rejects, and the add operation
    // ends without effect.
    HTREEITEM selected = Next(nullptr, TVGN_CARET);
    HTREEITEM parent = selected ? Next(selected, TVGN_PARENT) : nullptr;
    char text[SOURCESAFE_TEXT_SIZE];
    LPARAM param = 0;
    if (!parent || !ReadNode(parent, text, sizeof text, &param)) return 0;
    return (SourceSafeItem)param;
}

void OnOperationButton(int id) {
    if (!ss.currentItem) {
        Box(Text(kTextNoSelection, "Please select a file first."), Text(kTextNoSelectionCaption, "Source Control"),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int saved = 1;
    switch (id) {
    case SOURCESAFE_GET_LATEST:
        sourcesafe_RunOnSelection(ss.currentItem, SOURCESAFE_OP_GET_LATEST);
        Status(Text(kTextGotLatest, ""));
        return;
    case SOURCESAFE_CHECK_OUT:
        sourcesafe_RunOnSelection(ss.currentItem, SOURCESAFE_OP_CHECK_OUT);
        Status(Text(kTextCheckedOut, ""));
        return;
    case SOURCESAFE_CHECK_IN:
        sourcesafe_RunOnSelection(ss.currentItem, SOURCESAFE_OP_CHECK_IN);
        Status(Text(kTextCheckedIn, ""));
        return;
    case SOURCESAFE_UNDO_CHECK_OUT:
        sourcesafe_RunOnSelection(ss.currentItem, SOURCESAFE_OP_UNDO_CHECK_OUT);
        Status(Text(kTextUndone, ""));
        return;
    case SOURCESAFE_ADD:
        // The files are added from disk, so the host first gets the chance to save the open map.
        // An answer of 0 means no operation is started; without the hook the operation goes ahead.
        if (ss.host.querySaveChanges) saved = ss.host.querySaveChanges();
        if (saved) sourcesafe_RunOperation(AddTarget(), SOURCESAFE_OP_ADD);
        Status(Text(kTextAdded, ""));
        return;
    case SOURCESAFE_POST:
        if (ss.host.querySaveChanges) saved = ss.host.querySaveChanges();
        // Asked to save first for the same reason as in adding: posting copies the files from the
        // working folder, not the map in memory.
        if (saved) sourcesafe_RunOnSelection(ss.currentItem, SOURCESAFE_OP_POST);
        Status(Text(kTextPosted, ""));
        return;
    default: return;
    }
}

void OnBrowse(void) {
    char path[SOURCESAFE_TEXT_SIZE] = "", folder[SOURCESAFE_TEXT_SIZE] = "";
    GetDlgItemText(ss.dialog, SOURCESAFE_DATABASE, folder, sizeof folder);
    if (char* slash = strrchr(folder, '/')) *slash = 0;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    // Pairs of description and pattern separated by NULs. The list must end with two NULs: the one
    // written at the end and the literal's own.
    ofn.lpstrFilter = "SourceSafe (srcsafe.ini)\0srcsafe.ini\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrInitialDir = folder;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (GetOpenFileName(&ofn)) SetDlgItemText(ss.dialog, SOURCESAFE_DATABASE, path);
}

void OnInit(HWND dialog) {
    // Dialog and tree are stored before anything else, because the helpers called below reach the
    // window through ss and not through a parameter.
    ss.dialog = dialog;
    ss.tree = GetDlgItem(dialog, SOURCESAFE_TREE);
    SetLabels(dialog);
    // The images must exist before sourcesafe_ClearTree, which also attaches the image list to the
    // new tree.
    MakeImages();
    sourcesafe_ClearTree();
    const char* stored = registry_ReadString("SS_Path");
    SetDlgItemText(dialog, SOURCESAFE_DATABASE, stored ? stored : "");
    stored = registry_ReadString("SS_Name");
    SetDlgItemText(dialog, SOURCESAFE_USER, stored ? stored : "");
    // The password is asked each time; one an earlier version kept in the clear goes.
    SetDlgItemText(dialog, SOURCESAFE_PASSWORD, "");
    if (registry_ValueExists("SS_Pass")) registry_DeleteValue("SS_Pass");
    stored = registry_ReadString("SS_Select");
    str_SafeCopy(ss.selectedText, stored ? stored : "", sizeof ss.selectedText);
    EnableOperations(0);
    if (ss.host.centerWindow) ss.host.centerWindow(dialog, ss.parent, FALSE);
    // The connection below is made while WM_INITDIALOG is still being handled, before the dialog
    // would normally appear. Showing it now lets the progress in the status line be seen while the
    // tree fills.
    ShowWindow(dialog, SW_SHOW);
    // Eight characters are enough, as the only question is whether the fields are empty; OnConnect
    // reads them again in full.
    char path[8] = "", user[8] = "";
    GetDlgItemText(dialog, SOURCESAFE_DATABASE, path, sizeof path);
    GetDlgItemText(dialog, SOURCESAFE_USER, user, sizeof user);
    if (path[0] && user[0]) OnConnect();
}

void OnDone(void) {
    HWND dialog = ss.dialog;
    // EndDialog only marks the dialog to close, so the window still exists for the steps after it.
    // The disconnect stores the last selection, and the current item is dropped because its handle
    // belonged to the closed connection.
    EndDialog(dialog, ss.lastResult == 0 ? 1 : 0);
    sourcesafe_Disconnect();
    ss.currentItem = 0;
}

// Runs an operation on a file, or on the files below a project depth first, and stops at the first
// failure so that one report appears and not one per file. Items that cannot be read, and levels
// beyond the depth limit, count as success.
int32_t RunOn(SourceSafeItem item, int operation, int depth) {
    SourceSafeItemInfo info;
    if (!Info(item, &info)) return 0;
    if (info.type == SOURCESAFE_FILE) return sourcesafe_RunOperation(item, operation);
    if (depth > kMaxDepth) return 0;
    const int count = ss.server->childCount(item);
    for (int i = 1; i <= count; i++) {
        int32_t result = RunOn(ss.server->child(item, i), operation, depth + 1);
        if (result) return result;
    }
    return 0;
}

// Posts one file of the working folder to the posting folder: 0, or the failure's code with what in the report.
int32_t Post(const char* postRoot, const char* project, const char* name, char* what, int whatSize, int* cancelled) {
    // With posting folder P, working folder W, project "Maps" and name hills.lxt this copies
    // W/Maps/hills.lxt to P/Maps/hills.lxt. An empty project leaves out its slash, so the source
    // becomes W/hills.lxt.
    char destination[SOURCESAFE_TEXT_SIZE * 2], source[SOURCESAFE_TEXT_SIZE * 2];
    if (!EnterFolders(postRoot, project, destination, sizeof destination)) {
        *cancelled = 1;
        return 0;
    }
    str_SafeCat(destination, "/", sizeof destination);
    str_SafeCat(destination, name, sizeof destination);
    str_SafeSprintf(source, sizeof source, "%s%s%s/%s", ss.workFolder, project[0] ? "/" : "", project, name);
    if (!CopyWorkingFile(source, destination)) {
        tabledlg_FormatText(what, whatSize, kTextPostCopyFailed, "s", name, 0);
        return SOURCESAFE_FILE_ACCESSDENIED;
    }
    // A map's source is posted with the map file exported beside it.
    if (!strstr(name, "lxt")) return 0;
    char bms[SOURCESAFE_TEXT_SIZE];
    str_SafeCopy(bms, name, sizeof bms);
    if (char* dot = strchr(bms, '.')) *dot = 0;
    str_SafeCat(bms, ".bms", sizeof bms);
    str_SafeSprintf(source, sizeof source, "%s%s%s/%s", ss.workFolder, project[0] ? "/" : "", project, bms);
    // A map that has not been exported yet is posted without its .bms; that is not an error.
    if (GetFileAttributes(source) == INVALID_FILE_ATTRIBUTES) return 0;
    // Cuts destination back to its folder so that the second name can be added: P/Maps/hills.lxt
    // becomes P/Maps and then P/Maps/hills.bms.
    char* slash = strrchr(destination, '/');
    if (slash) *slash = 0;
    str_SafeCat(destination, "/", sizeof destination);
    str_SafeCat(destination, bms, sizeof destination);
    CopyWorkingFile(source, destination);
    return 0;
}

// Adds the open map's own files to the project, one for each ending. The path "maps/hills.lxt" is
// split into the folder "maps/" and the base "hills". The first failure ends the loop and names
// its file in what; files added before it stay in the database and in the tree.
int32_t Add(SourceSafeItem project, const SourceSafeItemInfo& info, char* what, int whatSize) {
    const char* mapPath = ss.host.mapPath ? ss.host.mapPath() : "";
    char folder[SOURCESAFE_TEXT_SIZE] = "", base[SOURCESAFE_TEXT_SIZE] = "";
    str_SafeCopy(folder, mapPath ? mapPath : "", sizeof folder);
    const char* name = folder;
    char* slash = nullptr;
    for (char* c = folder; *c; c++)
        if (*c == '/' || *c == '\\') slash = c;
    if (slash) {
        name = slash + 1;
        // The base is copied before the next line cuts the folder, since name points into the same
        // buffer and would be emptied by the cut. The folder keeps its trailing slash, so the
        // local path needs no separator.
        str_SafeCopy(base, name, sizeof base);
        slash[1] = 0;
    } else {
        str_SafeCopy(base, folder, sizeof base);
        folder[0] = 0;
    }
    if (char* dot = strrchr(base, '.')) *dot = 0;
    char projectName[SOURCESAFE_TEXT_SIZE];
    str_ToNarrow(projectName, info.name, sizeof projectName);
    int32_t result = 0;
    for (const char* ending : kMapEndings) {
        char line[SOURCESAFE_TEXT_SIZE * 2], local[SOURCESAFE_TEXT_SIZE * 2];
        str_SafeSprintf(line, sizeof line, "%s %s%s...", kOperationNames[SOURCESAFE_OP_ADD], base, ending);
        Status(line);
        str_SafeSprintf(local, sizeof local, "%s%s%s", folder, base, ending);
        wchar16 wide[SOURCESAFE_TEXT_SIZE], comment[1] = {0};
        str_ToWide(wide, local, SOURCESAFE_TEXT_SIZE);
        SourceSafeItem added = 0;
        result = ss.server->add(project, wide, comment, kAddFlags, &added);
        if (result) {
            str_SafeSprintf(what, whatSize, "%s%s", base, ending);
            break;
        }
        // The node goes in at once, file by file, so the tree matches the database even if a later
        // ending fails.
        sourcesafe_AddFileNode(projectName, added);
    }
    TVITEM found{};
    char text[SOURCESAFE_TEXT_SIZE];
    found.pszText = text;
    found.cchTextMax = sizeof text;
    if (sourcesafe_FindTreeItem(projectName, &found)) Expand(found.hItem);
    return result;
}

}  // namespace

// ---------------------------------------------------------------- set-up

void sourcesafe_SetServer(const SourceSafeServer* server) { ss.server = server; }

// The table is copied, so the caller's object need not stay alive; null clears the hooks and the
// built-in behaviour applies again.
void sourcesafe_SetHost(const SourceSafeHost* host) { ss.host = host ? *host : SourceSafeHost{}; }

void sourcesafe_SetWorkFolder(const char* folder) {
    str_SafeCopy(ss.workFolder, folder ? folder : "", sizeof ss.workFolder);
}

void sourcesafe_RegisterTemplate(void) {
    if (ss.registered) return;
    windlg_RegisterTemplate(&kTemplate);
    ss.registered = 1;
}

// ---------------------------------------------------------------- the dialog

INT_PTR sourcesafe_ShowDialog(HINSTANCE instance, HWND parent) {
    ss.instance = instance;
    ss.parent = parent;
    // A value other than 0, so a dialog that is closed without an operation having run returns 0
    // and not success.
    ss.lastResult = 1;
    ss.selectedText[0] = 0;
    ss.walkDepth = 0;
    // Checked before the dialog is created. Version 5 and a missing server both end here with the
    // same message, shown without an owner window because ss.dialog was just cleared.
    if (sourcesafe_GetServerVersion() != 6) {
        const char* text = Text(kTextUnavailable, "Source control is not available.");
        ss.dialog = nullptr;
        Box(text, text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    sourcesafe_RegisterTemplate();
    INT_PTR result = DialogBoxParam(instance, MAKEINTRESOURCE(SOURCESAFE_DIALOG), parent, sourcesafe_DlgProc, 0);
    // However the dialog ended, the connection does not outlive it.
    if (ss.connected) sourcesafe_Disconnect();
    ss.dialog = ss.tree = nullptr;
    // DialogBoxParam returns -1 when the dialog could not be created; callers see that as 0.
    return result < 0 ? 0 : result;
}

INT_PTR sourcesafe_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog); return 1;
    case WM_NOTIFY: {
        const NMHDR* header = (const NMHDR*)lParam;
        if (header && header->idFrom == SOURCESAFE_TREE && header->code == TVN_SELCHANGED)
            OnSelection((const NMTREEVIEW*)lParam);
        return 0;
    }
    case WM_CLOSE: OnDone(); return 1;
    case WM_COMMAND:
        // Edit fields also send WM_COMMAND, with a notification code in the high word. BN_CLICKED
        // is 0, so Escape, which arrives as IDCANCEL with a high word of 0, passes too.
        if (HIWORD(wParam) != BN_CLICKED) return 0;
        switch (LOWORD(wParam)) {
        case SOURCESAFE_DONE:
        case IDCANCEL: OnDone(); return 1;
        case SOURCESAFE_CONNECT: OnConnect(); return 1;
        case SOURCESAFE_BROWSE: OnBrowse(); return 1;
        case SOURCESAFE_GET_LATEST:
        case SOURCESAFE_CHECK_OUT:
        case SOURCESAFE_CHECK_IN:
        case SOURCESAFE_UNDO_CHECK_OUT:
        case SOURCESAFE_ADD:
        case SOURCESAFE_POST: OnOperationButton(LOWORD(wParam)); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// Returns a buffer in ss that the next call overwrites. It is empty when there is no server or the
// server cannot tell its path, and the last byte is forced to NUL whatever was written.
const char* sourcesafe_FindServer(void) {
    ss.serverPath[0] = 0;
    if (ss.server && ss.server->serverPath) ss.server->serverPath(ss.serverPath, sizeof ss.serverPath);
    ss.serverPath[sizeof ss.serverPath - 1] = 0;
    return ss.serverPath;
}

int sourcesafe_GetServerVersion(void) {
    const char* path = sourcesafe_FindServer();
    uint32_t most = 0, least = 0;
    // The empty-path test must stay first: without a server the path is empty, and that is what
    // keeps ss.server from being read when it is null. Anything above 0x00050000 counts as version
    // 6, that value and below as 5, and -1 means unknown.
    if (!path[0] || !ss.server->fileVersion || !ss.server->fileVersion(path, &most, &least)) return -1;
    return most > 0x00050000u ? 6 : 5;
}

// Opens the database and, if a dialog is open, fills its tree from the root. A failure leaves its
// code in ss.lastResult and ss.connected unchanged; null arguments are passed on as empty strings.
int sourcesafe_Connect(const char* iniPath, const char* user, const char* password) {
    if (!ss.server) return 0;
    wchar16 wideIni[SOURCESAFE_TEXT_SIZE], wideUser[SOURCESAFE_TEXT_SIZE], widePassword[SOURCESAFE_TEXT_SIZE];
    str_ToWide(wideIni, iniPath ? iniPath : "", SOURCESAFE_TEXT_SIZE);
    str_ToWide(wideUser, user ? user : "", SOURCESAFE_TEXT_SIZE);
    str_ToWide(widePassword, password ? password : "", SOURCESAFE_TEXT_SIZE);
    int32_t result = ss.server->open(wideIni, wideUser, widePassword);
    memset(widePassword, 0, sizeof widePassword);
    if (result) {
        ss.lastResult = result;
        return 0;
    }
    ss.connected = 1;
    // Without a dialog the connection alone is made, as there is no tree to fill.
    if (!ss.tree) return 0;
    HTREEITEM root = Insert(TVI_ROOT, "$/", kImageProject, kImageProjectOpen, 0);
    wchar16 rootSpec[4];
    str_ToWide(rootSpec, "$/", 4);
    sourcesafe_FillProjectTree(ss.server->item(rootSpec), root);
    Expand(root);
    return 0;
}

// Can be called more than once: OnDone calls it and sourcesafe_ShowDialog checks again afterwards,
// and only the first call closes the connection and stores the selection.
void sourcesafe_Disconnect(void) {
    if (!ss.connected) return;
    if (ss.server && ss.server->close) ss.server->close();
    char base[SOURCESAFE_SELECT_SIZE];
    // A selected map file is stored as its base name, so hills.lxt becomes "hills" and the next
    // connection opens the map's group. A text without a map ending, such as a project's name,
    // comes back whole, so the return value is not needed.
    sourcesafe_MapBaseName(ss.selectedText, base, sizeof base);
    registry_WriteString("SS_Select", base);
    ss.connected = 0;
}

int sourcesafe_IsConnected(void) { return ss.connected; }

void sourcesafe_FillProjectTree(SourceSafeItem project, HTREEITEM node) { FillProject(project, node, 0); }

void sourcesafe_AddFileNode(const char* projectName, SourceSafeItem item) {
    TVITEM found{};
    char text[SOURCESAFE_TEXT_SIZE];
    found.pszText = text;
    found.cchTextMax = sizeof text;
    // The project is looked up by its name alone, and the first node with that text is taken.
    // Project nodes therefore have to carry the plain name, as FillProject gives them.
    if (!sourcesafe_FindTreeItem(projectName, &found)) {
        Box(Text(kTextNoProject, "The project was not found."), Text(kTextNoProjectCaption, "Source Control"),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Expand(found.hItem);
    SourceSafeItemInfo info;
    if (Info(item, &info)) InsertFile(found.hItem, item, info);
}

// Asks the server for the status again after an operation and changes only the picture of the
// node, so selection and expansion stay as they are. A name that is not in the tree, or one that
// finds a group node, is ignored.
void sourcesafe_UpdateFileImage(const char* fileName) {
    TVITEM found{};
    char text[SOURCESAFE_TEXT_SIZE];
    found.pszText = text;
    found.cchTextMax = sizeof text;
    if (!sourcesafe_FindTreeItem(fileName, &found)) return;
    SourceSafeItemInfo info;
    if (!Info((SourceSafeItem)found.lParam, &info)) return;
    TVITEM set{};
    set.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    set.hItem = found.hItem;
    set.iImage = set.iSelectedImage = ImageOfStatus(info.checkedOut);
    SendMessage(ss.tree, TVM_SETITEM, 0, (LPARAM)&set);
}

// Searches the tree in display order, parents before children, for an exact, case-sensitive match.
// The caller sets pszText and cchTextMax in the record to its own buffer; on success the record is
// filled and ss.walk holds the ancestors, on failure the stack is empty.
int sourcesafe_FindTreeItem(const char* text, TVITEM* record) {
    ss.walkDepth = 0;
    if (!ss.tree || !text || !record) return 0;
    const int total = (int)SendMessage(ss.tree, TVM_GETCOUNT, 0, 0);
    HTREEITEM item = Next(nullptr, TVGN_ROOT);
    // The number of nodes bounds the walk, so it ends even if the links between nodes should lead
    // in a circle.
    for (int visited = 0; item && visited < total; visited++) {
        char name[SOURCESAFE_TEXT_SIZE];
        LPARAM param = 0;
        ReadNode(item, name, sizeof name, &param);
        if (strcmp(name, text) == 0) {
            TVITEM read{};
            read.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
            read.hItem = item;
            read.pszText = record->pszText;
            read.cchTextMax = record->cchTextMax;
            SendMessage(ss.tree, TVM_GETITEM, 0, (LPARAM)&read);
            read.hItem = item;
            *record = read;
            return 1;
        }
        HTREEITEM child = Next(item, TVGN_CHILD);
        // When the stack is full the push is refused, and the walk goes on with the next sibling,
        // leaving out that node's children.
        if (child && sourcesafe_PushTreeItem(item)) {
            item = child;
            continue;
        }
        // With no sibling left, ancestors are popped until one has a next sibling. When the stack
        // runs out next stays null, which ends the search.
        HTREEITEM next = Next(item, TVGN_NEXT);
        while (!next && ss.walkDepth > 0) next = Next(sourcesafe_PopTreeItem(), TVGN_NEXT);
        item = next;
    }
    ss.walkDepth = 0;
    return 0;
}

void sourcesafe_ClearTree(void) {
    if (!ss.tree) return;
    SendMessage(ss.tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    SendMessage(ss.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)ss.images);
}

// Returns 0 when the stack is full; the caller must then not descend, or the later pops would
// return the wrong parents.
int sourcesafe_PushTreeItem(HTREEITEM item) {
    if (ss.walkDepth >= SOURCESAFE_WALK_STACK) return 0;
    ss.walk[ss.walkDepth++] = item;
    return 1;
}

HTREEITEM sourcesafe_PopTreeItem(void) { return ss.walkDepth > 0 ? ss.walk[--ss.walkDepth] : nullptr; }

int sourcesafe_WalkDepth(void) { return ss.walkDepth; }

// ---------------------------------------------------------------- operations

int32_t sourcesafe_RunOnSelection(SourceSafeItem item, int operation) {
    if (item != SOURCESAFE_GROUP) return RunOn(item, operation, 0);
    // The marker does not say which group is meant, so the group is taken from the tree's current
    // selection and its children are run one by one. The first failure ends the run.
    HTREEITEM selected = Next(nullptr, TVGN_CARET);
    for (HTREEITEM child = selected ? Next(selected, TVGN_CHILD) : nullptr; child; child = Next(child, TVGN_NEXT)) {
        char text[SOURCESAFE_TEXT_SIZE];
        LPARAM param = 0;
        if (!ReadNode(child, text, sizeof text, &param)) continue;
        int32_t result = RunOn((SourceSafeItem)param, operation, 0);
        if (result) return result;
    }
    return 0;
}

// Runs one operation on one item: the server's project path is checked, the matching working
// folder is entered or made, and the work goes to the server, Add or Post. A failure is reported
// here, so callers need not do so. Returning early with 0 leaves ss.lastResult as it was.
int32_t sourcesafe_RunOperation(SourceSafeItem item, int operation) {
    SourceSafeItemInfo info;
    if (operation < SOURCESAFE_OP_CHECK_OUT || operation > SOURCESAFE_OP_POST || !Info(item, &info)) return 0;
    char spec[SOURCESAFE_TEXT_SIZE], name[SOURCESAFE_TEXT_SIZE], project[SOURCESAFE_TEXT_SIZE];
    str_ToNarrow(spec, info.spec, sizeof spec);
    str_ToNarrow(name, info.name, sizeof name);
    char what[SOURCESAFE_TEXT_SIZE * 2];
    // The report names the file unless Add or Post puts a more exact text here.
    str_SafeCopy(what, name, sizeof what);
    int32_t result = 0;
    // A name with a folder in it would leave the project's folder as ".." would.
    if (!ProjectPath(spec, project, sizeof project) || strpbrk(name, "/\\:") || !strcmp(name, "..")) {
        result = SOURCESAFE_FILE_ACCESSDENIED;
    } else {
        char folder[SOURCESAFE_TEXT_SIZE * 2];
        if (!EnterFolders(ss.workFolder, project, folder, sizeof folder)) return 0;
        char local[SOURCESAFE_TEXT_SIZE * 2];
        str_SafeSprintf(local, sizeof local, "%s/%s", folder, name);
        wchar16 wide[SOURCESAFE_TEXT_SIZE * 2], comment[1] = {0};
        str_ToWide(wide, local, SOURCESAFE_TEXT_SIZE * 2);
        const int status = info.checkedOut;
        char line[SOURCESAFE_TEXT_SIZE * 2];
        str_SafeSprintf(line, sizeof line, "%s %s...", kOperationNames[operation], name);
        Status(line);
        switch (operation) {
        case SOURCESAFE_OP_CHECK_OUT: result = ss.server->checkOut(item, comment, wide, kCheckOutFlags); break;
        case SOURCESAFE_OP_CHECK_IN:
            // A file the user does not have checked out is passed over with result 0, so checking
            // in a whole project touches only the user's own files.
            if (status == SOURCESAFE_OUT_MINE) {
                result = ss.server->checkIn(item, comment, wide, 0);
                // A missing working copy counts as success; otherwise RunOn would stop there and
                // leave the remaining files of the project unchecked in.
                if (result == SOURCESAFE_FILE_NOTFOUND || result == SOURCESAFE_SS_FILE_NOTFOUND) result = 0;
            }
            break;
        case SOURCESAFE_OP_UNDO_CHECK_OUT: result = ss.server->undoCheckOut(item, wide, 0); break;
        case SOURCESAFE_OP_GET_LATEST: result = ss.server->get(item, wide, kGetFlags); break;
        case SOURCESAFE_OP_ADD: result = Add(item, info, what, sizeof what); break;
        case SOURCESAFE_OP_POST: {
            const char* postFolder = registry_ReadString("SS_PostFolder");
            if (!postFolder || !postFolder[0]) {
                Box("No posting folder is set (the setting SS_PostFolder): nothing was posted.",
                    Text(kTextFailedCaption, "Source Control Error"), MB_OK | MB_ICONEXCLAMATION);
                return 0;
            }
            char root[SOURCESAFE_TEXT_SIZE];
            str_SafeCopy(root, postFolder, sizeof root);
            // A file that anyone has checked out is not posted, the user's own checkouts included.
            if (status != SOURCESAFE_NOT_OUT) {
                tabledlg_FormatText(what, sizeof what, kTextPostCheckedOut, "s", name, 0);
                result = SOURCESAFE_CHECKED_OUT;
            } else {
                int cancelled = 0;
                result = Post(root, project, name, what, sizeof what, &cancelled);
                if (cancelled) return 0;
            }
            break;
        }
        default: break;
        }
        // The four operations up to Get Latest act on an existing file node, whose picture may now
        // be out of date. Add inserts its own nodes, and posting leaves the status alone.
        if (operation <= SOURCESAFE_OP_GET_LATEST) sourcesafe_UpdateFileImage(name);
    }
    if (result) Report(operation, result, what);
    ss.lastResult = result;
    return result;
}

const char* sourcesafe_ErrorName(int32_t result) {
    // Compared as unsigned because the codes have their top bit set: a label such as 0x80048002u
    // does not fit a signed 32-bit switch. The names returned are literals, so callers may keep
    // the pointers.
    switch ((uint32_t)result) {
    case (uint32_t)SOURCESAFE_CHECKED_OUT: return "ESS_VS_CHECKED_OUT";
    case (uint32_t)SOURCESAFE_SS_FILE_NOTFOUND: return "ESS_SS_FILE_NOTFOUND";
    case (uint32_t)SOURCESAFE_FILE_NOTFOUND: return "ESS_FILE_NOTFOUND";
    case (uint32_t)SOURCESAFE_FILE_ACCESSDENIED: return "ESS_FILE_ACCESSDENIED";
    case 0x80048002u: return "ESS_CANCEL";
    case 0x8004D75Bu: return "You cannot check out a file which is already checked out.";
    case 0x80070057u: return "ESS_FILE_NOTFOUND";
    default: return "Undefined Error";
    }
}

// ---------------------------------------------------------------- names and dates

int sourcesafe_MapBaseName(const char* name, char* out, int size) {
    // The whole name is copied first, so out is usable even when the result is 0;
    // sourcesafe_Disconnect depends on that for projects.
    str_SafeCopy(out, name ? name : "", size);
    if (!name) return 0;
    const char* dot = strrchr(name, '.');
    if (!dot || strlen(dot + 1) < 3) return 0;
    const int length = (int)strlen(name);
    // The comparison copy is lowered letter by letter, so HILLS.LXT is recognised as well, while
    // out keeps the case of the name.
    char ext[4] = {dot[1], dot[2], dot[3], 0};
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    int cut = 0;
    // The cut covers the dot and what belongs to the ending: hills.lxt loses 4 of its 9
    // characters, hillsh.pcx 5 of 10, hillsst.tab 6 of 11 and hillssnd.tab 7 of 12, and each gives
    // "hills".
    if (!strcmp(ext, "lxt") || !strcmp(ext, "bms")) {
        cut = 4;
    } else if (!strcmp(ext, "pcx")) {
        cut = 5;
    } else if (!strcmp(ext, "tab")) {
        // The length test comes first, so a short name such as "a.tab" does not make the
        // comparison read before the start of the string.
        const bool snd = dot - name >= 3 && strncasecmp(dot - 3, "snd", 3) == 0;
        cut = snd ? 7 : 6;
    }
    // A name no longer than what the rule cuts names no map.
    if (!cut || length <= cut) return 0;
    const int keep = length - cut;
    // The size counts the NUL: keeping 5 characters passes 6. A smaller buffer limits the copy to
    // its own size.
    str_SafeCopy(out, name, keep + 1 < size ? keep + 1 : size);
    return 1;
}

int sourcesafe_DateToFields(double date, SourceSafeDate* fields) {
    // Written as a negated range so that a NaN, for which each comparison is false, is refused as
    // well. The limits are 1 January 100 and 31 December 9999; outside them the fields are left
    // untouched.
    if (!fields || !(date >= -657434.0 && date <= 2958465.0)) return 0;
    // The whole days count from 30 December 1899; the fraction is the time of
    // day whatever the sign of the date.
    long long days = (long long)date;
    // The cast above drops the fraction towards zero, so -1.25 gives day -1 and a quarter of a
    // day: 29 December 1899, 06:00. Rounding to whole seconds absorbs the small error of the
    // floating-point fraction.
    long long seconds = llround(fabs(date - (double)days) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += date < 0 ? -1 : 1;
    }
    // Days since 1 March 0000 of the proleptic Gregorian calendar.
    long long z = days - 25569 + 719468;  // 25569: 30 December 1899 to 1 January 1970
    // The calendar repeats every 400 years, or 146,097 days. Example, followed below: date 36526.5
    // gives days = 36526 and z = 730425, so era is 4 and doe, the day within the era, is 146037.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365: (146037 - 100 + 3 - 0) / 365 gives year 399
    // of the era.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The day within a year that starts on 1 March: 146037 - (145635 + 99 - 3) = 306. Starting in
    // March puts the leap day last, so it does not shift the other months.
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on have 153 days together, which turns the day into a month number:
    // (5 * 306 + 2) / 153 = 10, counted from March as 0. That gives day 1 and month 10 - 9 = 1,
    // January.
    const long long mp = (5 * doy + 2) / 153;
    const int day = (int)(doy - (153 * mp + 2) / 5 + 1);
    const int month = (int)(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March year before, so they get one more: 399 + 4 * 400 +
    // 1 = 2000. The example is 1 January 2000, and its half day gives 12:00:00.
    const int year = (int)(yoe + era * 400 + (month <= 2));
    fields->second = (int)(seconds % 60);
    fields->minute = (int)(seconds / 60 % 60);
    fields->hour = (int)(seconds / 3600);
    fields->day = day;
    fields->month = month;
    fields->year = year;
    const long long unixDays = days - 25569;
    // Sunday is 0. The added 7 keeps the value positive for days before 1970, where % gives a
    // negative remainder. 1 January 2000 is day 10957: remainder 2, and (2 + 7 + 4) % 7 = 6, a
    // Saturday.
    fields->weekday = (int)(((unixDays % 7) + 7 + 4) % 7);  // 1 January 1970 was a Thursday
    static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Counted from 1. The leap day counts only from March on: 1 March 2000 is 59 + 1 + 1 = 61.
    fields->dayOfYear = kBefore[month - 1] + day + (leap && month > 2 ? 1 : 0);
    return 1;
}

SourceSafeItem sourcesafe_GetCurrentItem(void) { return ss.currentItem; }
// Points into the shared state, so the text changes with the next selection; copy it to keep it.
const char* sourcesafe_GetSelectedText(void) { return ss.selectedText; }
int32_t sourcesafe_GetLastResult(void) { return ss.lastResult; }
HWND sourcesafe_GetTree(void) { return ss.tree; }
