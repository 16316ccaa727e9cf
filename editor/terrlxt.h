// The map source: the text file base.lxt and its four companions in the same
// folder (baseh.pcx heights, baset.pcx textures, basest.tab strings,
// basesnd.tab sounds), written from the open document and read back into it.
// docs/formats.md describes the text. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"

constexpr int TERRLXT_WARNINGS_KEPT = 64;
constexpr int TERRLXT_WARNING_SIZE = 160;
constexpr int TERRLXT_CAPTION_SIZE = 32;
// The kinds of warning one box lists, the first lines kept of each, and the
// warnings logged one by one (the rest are counted).
constexpr int TERRLXT_WARNING_KINDS = 32;
constexpr int TERRLXT_FIRST_LINES = 3;
constexpr int TERRLXT_WARNINGS_LIMIT = 1000;
// The lights a source may hold: past it the rest are skipped with one warning.
constexpr int TERRLXT_MAX_LIGHTS = 1024;
// The four companions of a source.
enum : int {
    TERRLXT_HEIGHTS = 0,
    TERRLXT_TEXTURES = 1,
    TERRLXT_STRINGS = 2,
    TERRLXT_SOUNDS = 3,
    TERRLXT_COMPANIONS = 4
};
// The progress box a load shows and its controls.
enum : int { TERRLXT_DLG_PROGRESS = 362, TERRLXT_PROGRESS_BAR = 1279, TERRLXT_PROGRESS_TEXT = 1280 };

struct TerrLxtWarning {
    char caption[TERRLXT_CAPTION_SIZE];  // empty for a report without one
    char text[TERRLXT_WARNING_SIZE];
    int line;  // the source's line, 0 for one about the whole source
};

// Hands over the bytes of a companion by its kind and the name the source
// gives it; they stay valid until the next call. 0 when it is missing.
typedef int (*TerrLxtFetchFn)(int kind, const char* name, void* user, const void** data, int* length);

// Writes the five files of the map at path (the source) and its folder. Each
// is written under a temporary name first; only when all five are whole do
// they replace the old ones, so a failed save leaves the old files as they
// were. 1 on success; 0 with a report, the map then staying modified.
// autosave set leaves the modified flag alone.
int terr_WriteLxt(const char* path, int autosave);
// Replaces the document by the map whose source is path; the start folder
// (null for the batch export) is made current while the pictures are read.
// A source that is missing or no map source (no line the reader knows, a
// size outside 64..256, a picture of another size or damaged) is reported
// and the open map stays as it was: 0. A source read with warnings
// replaces it: 1.
// The warnings are logged one by one and shown once, in one box listing
// each kind with its count and first lines.
int terr_OpenMap(const char* path, const char* startFolder);
// The same from a source held in memory (path only names it in reports),
// each companion taken through fetch.
int terr_OpenMapBuffer(const char* path, const char* source, int length, TerrLxtFetchFn fetch, void* user,
                       const char* startFolder);
// The line callback of the reader (null line: the end).
int terr_ReadLxtLine(const FileTokenLine* line, int lineNumber);
// Strip points flagged 0x2 put back on the ground.
void terr_ReseatStrips(void);

// The warnings of the last open, in order (the first TERRLXT_WARNINGS_KEPT
// kept), and their count.
int terrlxt_GetWarningCount(void);
const TerrLxtWarning* terrlxt_GetWarning(int index);
// Why the last write or open failed ("" after a success).
const char* terrlxt_GetFailure(void);
// The window the progress box is centred over (the main window); null shows none.
void terrlxt_SetProgressOwner(HWND owner);
// Set while a map loads: the shell holds commands and the autosave meanwhile.
int terrlxt_IsLoading(void);
// The progress box while a load shows it; null otherwise.
HWND terrlxt_GetProgressBox(void);
// The progress box's template (registered once).
void terrlxt_RegisterTemplate(void);
// The progress box's procedure (it handles nothing of its own).
INT_PTR terrlxt_ProgressProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
// One turn of the queue while a progress box runs: a paint and one of the
// box's own messages. Commands, input and timers wait until it ends.
void terrlxt_PumpProgress(HWND box);
