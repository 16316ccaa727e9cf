// Error reporting: one reporter for the whole program, with an error log,
// a display callback, quitting rules and one-shot reports.
#pragma once
#include <cstdint>
#include <cstdio>

// Report levels.
enum : int {
    ERROR_LEVEL_ERROR = 1,
    ERROR_LEVEL_WARNING = 2,
    ERROR_LEVEL_ASSET = 3,
    ERROR_LEVEL_INGAME = 4,
    ERROR_LEVEL_DEBUG = 5,
};

// Reporter flags given to error_Init.
enum : uint32_t {
    ERRF_LOG_ALL = 0x1,
    ERRF_SHOW_LEVEL1 = 0x2,
    ERRF_SHOW_LEVEL2 = 0x4,
    ERRF_SHOW_LEVEL3 = 0x8,
    ERRF_SHOW_LEVEL4 = 0x10,
    ERRF_SHOW_LEVEL5 = 0x20,
    ERRF_QUIT_LEVEL1 = 0x40,
    ERRF_QUIT_LEVEL2 = 0x80,
    ERRF_QUIT_LEVEL3 = 0x100,
    ERRF_STOP_LEVEL1 = 0x1000,
    ERRF_STOP_LEVEL2 = 0x2000,
    ERRF_STOP_LEVEL3 = 0x4000,
    ERRF_LOG_LEVEL1 = 0x80000,
    ERRF_LOG_LEVEL2 = 0x100000,  // level-2 reports are logged even without ERRF_LOG_ALL
    ERRF_LOG_LEVEL3 = 0x200000,  // level-3 reports the same
    ERRF_LOG_HEADER_WRITTEN = 0x8000000,
    ERRF_QUITTING = 0x80000000u,
};

// Per-call flags of error_Report (the low 24 bits are message-box style bits).
enum : uint32_t {
    ERRC_OKCANCEL = 0x1,
    ERRC_NO_DISPLAY = 0x1000000,
    ERRC_FORCE_DISPLAY = 0x2000000,
    ERRC_ONE_SHOT = 0x4000000,
};

// The game's reporter flags: level-1 reports are logged, shown and end the program.
constexpr uint32_t ERROR_GAME_FLAGS = 0x80042;

// Returns 2 when the user chose to quit.
typedef int (*ErrorDisplayFn)(const char* message, const char* caption, int level, uint32_t flags);
typedef void (*ErrorQuitFn)(void);

int error_Init(ErrorDisplayFn display, ErrorQuitFn quit, const char* logPath, uint32_t flags, const char* appName);
// 1 when the report was processed, 0 when it was dropped.
int error_Report(const char* file, int line, int level, const char* message, const char* caption, uint32_t flags,
                 uintptr_t key);
uint32_t error_GetFlags(void);
// The settings bits of the flags word (0 to 23) replaced; the run-time bits stay.
constexpr uint32_t ERROR_SETTINGS_BITS = 0xFFFFFF;
void error_SetSettingsFlags(uint32_t flags);
// The editor's reporter (off until set; error_Init sets it back to off): the
// display text starts with "<file name>,<line> : " and the level's prefix,
// and ERRF_EDITOR_DEBUG_COPY copies every report to standard error as
// "<source path>(<line>) : <level prefix><caption> - <message>" (the bit no
// longer logs level-2 reports).
void error_SetEditorStyle(int on);
int error_GetEditorStyle(void);
constexpr uint32_t ERRF_EDITOR_DEBUG_COPY = 0x100000;
// The caption of reports that name none ("Error" until set; null sets it back).
// The text table sets its localised caption whenever it loads.
void error_SetDefaultCaption(const char* caption);

// Sizes of the reporter's texts and tables.
constexpr int ERROR_PATH_SIZE = 260;
constexpr int ERROR_MESSAGE_SIZE = 1024;
constexpr int ERROR_ONE_SHOT_COUNT = 512;
constexpr int ERROR_ONE_SHOT_NAME_SIZE = 16;
constexpr int ERROR_CAPTION_SIZE = 256;

// Crash-report settings, kept here with the reporter and read by the crash report.
typedef void (*ErrorAppDataFn)(FILE* file);
constexpr int ERROR_DEFAULT_CODE_ROWS = 5;
constexpr int ERROR_DEFAULT_STACK_WORDS = 160;
constexpr int ERROR_MAX_CODE_ROWS = 1024;    // rows of 32 bytes
constexpr int ERROR_MAX_STACK_WORDS = 8192;  // 32-bit words

struct ErrorExceptionSettings {
    char appName[ERROR_PATH_SIZE];  // empty: the report says "Module"
    ErrorAppDataFn appData;
    int codeRows;
    int stackWords;
    uint32_t flags;  // ERROR_EXCEPT_NO_REPORT
};
constexpr uint32_t ERROR_EXCEPT_NO_REPORT = 0x1;  // a crash writes no report

void error_SetExceptionInfo(const char* appName, ErrorAppDataFn appData);
void error_SetCodeDumpSize(int rows);    // cut to 0 .. ERROR_MAX_CODE_ROWS
void error_SetStackDumpSize(int words);  // cut to 0 .. ERROR_MAX_STACK_WORDS
void error_SetExceptionFlags(uint32_t flags);
const ErrorExceptionSettings* error_GetExceptionSettings(void);

// error_Report with a printf-style message. A format that is exactly "%s"
// hands its argument over as it is, so a plain text (a localised one, or one
// built elsewhere) keeps its length and a null text is dropped as before.
int error_Reportf(const char* file, int line, int level, const char* caption, uint32_t flags, uintptr_t key,
                  const char* format, ...) __attribute__((format(printf, 7, 8)));

// The one way to report: a named level (ERROR_LEVEL_*), a printf-style message
// and this file and line. The format must be a string literal (the macros
// glue "" in front of it), so a text that is not a format is passed as "%s".
// REPORT_CAPTION adds a caption; REPORT_FULL a caption, ERRC_* flags and the
// one-shot key. Each gives error_Report's result: 1 when the report was
// processed, 0 when it was dropped.
#define REPORT(level, format, ...) \
    error_Reportf(__FILE__, __LINE__, (level), nullptr, 0, 0, "" format __VA_OPT__(, ) __VA_ARGS__)
#define REPORT_CAPTION(level, caption, format, ...) \
    error_Reportf(__FILE__, __LINE__, (level), (caption), 0, 0, "" format __VA_OPT__(, ) __VA_ARGS__)
#define REPORT_FULL(level, caption, flags, key, format, ...) \
    error_Reportf(__FILE__, __LINE__, (level), (caption), (flags), (key), "" format __VA_OPT__(, ) __VA_ARGS__)
