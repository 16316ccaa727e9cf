// The options window's Info page: a report of the machine the game runs on
// (program, operating system and memory, processor and its instruction-set
// extensions, network address, graphics device), shown as a list of coloured
// rows and written on request to "SystemInfo.txt" for support.
#pragma once
#include <cstdint>

struct CpuInfo;
struct RWin;

// The report's colours: headings, values and the empty separator row.
constexpr uint32_t OPTIONS_INFO_HEADING = 0xFFFCD211u;
constexpr uint32_t OPTIONS_INFO_VALUE = 0xFF3FFF00u;
constexpr uint32_t OPTIONS_INFO_BLANK = 0;
constexpr int OPTIONS_INFO_LIST_ID = 1;
constexpr int OPTIONS_INFO_LINE_SIZE = 1024;
constexpr const char* OPTIONS_INFO_FILE = "SystemInfo.txt";
// The file's lines are wrapped as a list of this width would show them.
constexpr int OPTIONS_INFO_FILE_WIDTH = 540;
constexpr int OPTIONS_INFO_FILE_FONT = 2;

// Refreshes the system record and emits the report into the list (cleared
// first), or, with a null list, into the open text file.
void options_BuildSystemInfo(RWin* list, int file);
// Emits one report text: wrapped to the list's width less 20 (continuation
// rows of an indented text keep its indent), or to 540 pixels into the file.
void options_AddInfoText(RWin* list, int file, const char* text, uint32_t colour);
// The list's item colour: each row's data is its colour.
uint32_t options_InfoItemColour(int64_t itemData, int32_t selected);
// Writes the report to "SystemInfo.txt" through a temporary file renamed over
// the old one; 1 when it was written, 0 (reported) when the old file stays.
int options_WriteSystemInfo(void);
// The operating system's line (row 6 of the report).
void options_FormatWindowsVersion(const CpuInfo* info, char* out, int size);

// Where the system record comes from; tests stand in for other machines
// (null: sysinfo_GetCpuInfo).
typedef void (*OptionsCpuInfoFn)(CpuInfo* info);
void options_SetCpuInfoSource(OptionsCpuInfoFn source);
