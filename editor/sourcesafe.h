// Source control: the modal dialog 355 over a source-control server's
// database, its project tree with the map files grouped by map, and six
// operations on the selected item (get latest, check out, check in, undo
// check-out, add the open map's five source files, post a file to the
// posting folder). The server is reached through a table of its calls that
// the platform fills; nothing fills it on Linux, so the version check
// answers -1 and the command only says that source control is not there.
#pragma once
#include <cstdint>

#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wintree.h"
#include "shared/core/str.h"

enum : int {
    SOURCESAFE_COMMAND = 32835,
    SOURCESAFE_DIALOG = 355,
    SOURCESAFE_TREE = 1122,
    SOURCESAFE_DONE = 1016,
    SOURCESAFE_BROWSE = 1017,
    SOURCESAFE_CONNECT = 1014,
    SOURCESAFE_DATABASE_BOX = 1440,
    SOURCESAFE_USER_BOX = 1441,
    SOURCESAFE_PASSWORD_BOX = 1442,
    SOURCESAFE_STATUS_BOX = 1444,
    SOURCESAFE_STATUS = 1270,
    SOURCESAFE_INFO_BOX = 1443,
    SOURCESAFE_INFO = 1271,
    SOURCESAFE_GET_LATEST = 1194,
    SOURCESAFE_CHECK_OUT = 1272,
    SOURCESAFE_CHECK_IN = 1273,
    SOURCESAFE_UNDO_CHECK_OUT = 1274,
    SOURCESAFE_ADD = 1275,
    SOURCESAFE_POST = 1281,
    SOURCESAFE_DATABASE = 1202,
    SOURCESAFE_USER = 1200,
    SOURCESAFE_PASSWORD = 1201,
};

// Operations of sourcesafe_RunOperation.
enum : int {
    SOURCESAFE_OP_CHECK_OUT = 0,
    SOURCESAFE_OP_CHECK_IN = 1,
    SOURCESAFE_OP_UNDO_CHECK_OUT = 2,
    SOURCESAFE_OP_GET_LATEST = 3,
    SOURCESAFE_OP_ADD = 4,
    SOURCESAFE_OP_POST = 5,
};

// Result codes of the server the dialog acts on.
constexpr int32_t SOURCESAFE_CHECKED_OUT = (int32_t)0x8004D697;
constexpr int32_t SOURCESAFE_SS_FILE_NOTFOUND = (int32_t)0x8004D74B;
constexpr int32_t SOURCESAFE_FILE_NOTFOUND = (int32_t)0x8004D83E;
constexpr int32_t SOURCESAFE_FILE_ACCESSDENIED = (int32_t)0x8004D84B;

constexpr int SOURCESAFE_TEXT_SIZE = 260;
constexpr int SOURCESAFE_SELECT_SIZE = 100;
constexpr int SOURCESAFE_WALK_STACK = 180;

// A server item (project or file); 0 is none. In the tree, -1 marks a map group.
typedef intptr_t SourceSafeItem;
constexpr SourceSafeItem SOURCESAFE_GROUP = -1;

enum : int { SOURCESAFE_PROJECT = 0, SOURCESAFE_FILE = 1 };
// Check-out status: not, by someone else, to the current user.
enum : int { SOURCESAFE_NOT_OUT = 0, SOURCESAFE_OUT_OTHER = 1, SOURCESAFE_OUT_MINE = 2 };

struct SourceSafeItemInfo {
    wchar16 spec[SOURCESAFE_TEXT_SIZE];
    wchar16 name[SOURCESAFE_TEXT_SIZE];
    int type;
    int deleted;
    int binary;
    int version;
    int checkedOut;
};
// A check-out or a version: who, where (check-outs), what (versions) and when
// (an automation date: days since 30 December 1899, the time as the fraction).
struct SourceSafeEntry {
    wchar16 user[SOURCESAFE_TEXT_SIZE];
    wchar16 machine[SOURCESAFE_TEXT_SIZE];
    wchar16 action[SOURCESAFE_TEXT_SIZE];
    double date;
};

// The server's calls. Results are the server's 32-bit codes, 0 success.
struct SourceSafeServer {
    // The server's file (empty when none is registered) and its file version; 0 without version information.
    void (*serverPath)(char* path, int size);
    int (*fileVersion)(const char* path, uint32_t* mostSignificant, uint32_t* leastSignificant);
    int32_t (*open)(const wchar16* iniPath, const wchar16* user, const wchar16* password);
    void (*close)(void);
    SourceSafeItem (*item)(const wchar16* spec);
    int (*info)(SourceSafeItem item, SourceSafeItemInfo* out);
    // Children, deleted ones included: how many, and the one at index 1..count.
    int (*childCount)(SourceSafeItem project);
    SourceSafeItem (*child)(SourceSafeItem project, int index);
    int (*checkoutCount)(SourceSafeItem file);
    int (*checkout)(SourceSafeItem file, int index, SourceSafeEntry* out);
    int (*latestVersion)(SourceSafeItem file, SourceSafeEntry* out);
    int32_t (*get)(SourceSafeItem file, const wchar16* localPath, uint32_t flags);
    int32_t (*checkOut)(SourceSafeItem file, const wchar16* comment, const wchar16* localPath, uint32_t flags);
    int32_t (*checkIn)(SourceSafeItem file, const wchar16* comment, const wchar16* localPath, uint32_t flags);
    int32_t (*undoCheckOut)(SourceSafeItem file, const wchar16* localPath, uint32_t flags);
    int32_t (*add)(SourceSafeItem project, const wchar16* localPath, const wchar16* comment, uint32_t flags,
                   SourceSafeItem* added);
};
// Null: no server (the version check answers -1).
void sourcesafe_SetServer(const SourceSafeServer* server);

// What the dialog needs of the editor's shell.
struct SourceSafeHost {
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT type);
    int (*querySaveChanges)(void);  // 0 when the user stopped
    const char* (*mapPath)(void);
    void (*centerWindow)(HWND window, HWND over, BOOL repaint);
};
void sourcesafe_SetHost(const SourceSafeHost* host);
// The working folder that mirrors the database below it (the editor's program folder).
void sourcesafe_SetWorkFolder(const char* folder);

void sourcesafe_RegisterTemplate(void);
// The command: 1 when an operation ran to its end while the dialog was open.
INT_PTR sourcesafe_ShowDialog(HINSTANCE instance, HWND parent);
INT_PTR sourcesafe_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
const char* sourcesafe_FindServer(void);
// -1 without version information, 6 above 5.0, else 5.
int sourcesafe_GetServerVersion(void);
int sourcesafe_Connect(const char* iniPath, const char* user, const char* password);
void sourcesafe_Disconnect(void);
int sourcesafe_IsConnected(void);
void sourcesafe_FillProjectTree(SourceSafeItem project, HTREEITEM node);
void sourcesafe_AddFileNode(const char* projectName, SourceSafeItem item);
void sourcesafe_UpdateFileImage(const char* fileName);
int sourcesafe_FindTreeItem(const char* text, TVITEM* record);
void sourcesafe_ClearTree(void);
int32_t sourcesafe_RunOnSelection(SourceSafeItem item, int operation);
int32_t sourcesafe_RunOperation(SourceSafeItem item, int operation);
const char* sourcesafe_ErrorName(int32_t result);

// The depth-first walks' stack (this tree's and the object list's).
int sourcesafe_PushTreeItem(HTREEITEM item);
HTREEITEM sourcesafe_PopTreeItem(void);
int sourcesafe_WalkDepth(void);

// A map file's base name by the grouping rule ("lxt"/"bms" lose 4
// characters, "pcx" 5, "snd.tab" 7, another "tab" 6); 0 for a name the rule
// does not group (out then holds the name whole).
int sourcesafe_MapBaseName(const char* name, char* out, int size);

struct SourceSafeDate {
    int second, minute, hour, day, month, year;
    int weekday;    // 0 Sunday
    int dayOfYear;  // 1 .. 366
};
// 0 for a date outside -657434 .. 2958465.
int sourcesafe_DateToFields(double date, SourceSafeDate* fields);

// What the dialog holds, for tests.
SourceSafeItem sourcesafe_GetCurrentItem(void);
const char* sourcesafe_GetSelectedText(void);
int32_t sourcesafe_GetLastResult(void);
HWND sourcesafe_GetTree(void);
