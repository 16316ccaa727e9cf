// What the dialogs of the map's tables share (the sound list, the string
// table, the animation table, the teams, the diplomatic table and the build
// tree): the main window they are centred over, the message box the program
// shows (which a script can answer), texts by id on controls, the two-column
// report list of the sound and animation lists with its new-entry row, and
// the blanking of tabs and line breaks in a text a companion file keeps on
// one line. Main thread only.
#pragma once
#include "platform/win32/windlg.h"
#include "platform/win32/winlistview.h"

typedef int (*TableDlgBoxFn)(HWND owner, const char* text, const char* caption, UINT type);

// The main window and the program's message box; null keeps MessageBox.
void tabledlg_SetHost(HWND mainWindow, TableDlgBoxFn box);
HWND tabledlg_MainWindow(void);
// A box over the main window with two texts by id; its answer.
int tabledlg_MessageBox(int textId, int captionId, UINT type);
// The same with a text already made.
int tabledlg_MessageBoxText(const char* text, int captionId, UINT type);
// Centres the window over another (over the screen without one).
void tabledlg_CenterOver(HWND window, HWND over, BOOL repaint);
// Centres the window over the main window (over the screen without one).
void tabledlg_Center(HWND window);
// Text id on a control, or on the window itself for control 0; a missing
// text leaves the template's.
void tabledlg_SetText(HWND dialog, int control, int textId);

// The report list of two columns (texts 1632 and 1633, 120 and 305 pixels),
// with grid lines, header drag and drop and full-row select, emptied.
void tabledlg_SetupListView(HWND list);
// A row of two texts and its data, appended.
void tabledlg_AddRow(HWND list, const char* first, const char* second, LPARAM data);
// The new-entry row's text: "<< %s >>" with text 221.
void tabledlg_NewEntryText(char* text, int size);
// The row a person double-clicked or selected (the selection mark), -1 for none.
int tabledlg_SelectedRow(HWND list);
// Whether row's first text is the new-entry row's.
int tabledlg_IsNewEntryRow(HWND list, int row);

// The list dialog of a table of named files (the sound and animation lists):
// what the table gives and does, for the rows and the list's messages.
struct TableDlgFileList {
    int listView;
    int deleteButton;
    int noFileText;   // the row of an entry without a file: "%4i - <<< %s >>>"
    int newFileText;  // the new-entry row's second column
    int newRowWhenFull;
    int capacity;
    int (*count)(void);
    // Entry index's id, name and file.
    void (*entry)(int index, int* id, const char** name, const char** file);
    // A new empty entry's id, 0 when the table is full.
    int (*addEmpty)(void);
    // The entry dialog on entry index; whether it was cancelled.
    int (*edit)(int index, HWND owner);
    void (*removeById)(int id);
    HWND* listDialog;
};
// The rows anew: one an entry, then the new-entry row.
void tabledlg_FillFileList(HWND dialog, const TableDlgFileList& table);
// A double-click (on the new-entry row: a new entry, dropped again when its
// dialog is cancelled), the close box, OK, Cancel and Delete; 0 for every
// other message, which the table's own procedure handles.
int tabledlg_FileListMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const TableDlgFileList& table);

// Text id filled as a format with what its signature names ("s" a string,
// "i" a number; see textformat.h), without handing the text to printf: a
// text whose markers are not exactly those is copied as it stands.
void tabledlg_FormatText(char* out, int size, int textId, const char* signature, const char* string, int number);

// Adds a 16 x 16 picture of the editor's bitmap (editor/bitmap<id>.bmp) to
// a tree's image list, or one drawn in a plain colour when the data folder
// lacks it (counted in *missing when given); its index (0 when it could not
// be added).
int tabledlg_AddTreeImage(HIMAGELIST images, int bitmap, COLORREF plain, int* missing = nullptr);

// The tables count their changes, so that a command that showed a dialog
// marks the map modified only when something changed.
void tabledlg_NoteChange(void);
int tabledlg_GetChangeCount(void);

// Tabs, carriage returns and line feeds become blanks.
void tabledlg_Blank(char* text);
