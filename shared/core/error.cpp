// Error reporting.
//
// One reporter serves the whole program. The flags given to error_Init decide,
// per level, whether a report is appended to the log, handed to the display
// callback (the program's message box) and whether the program must quit
// afterwards. Once the quitting state is entered every later report is
// dropped, so the shutdown that follows a fatal report is not interrupted by
// the reports it causes.
//
// The log is opened and closed for every line so that it survives a crash
// right after the report. It is written with stdio rather than the file layer,
// which reports its own failures here.
//
// One-shot reports are remembered by (file name, line, key) in a table of 512
// entries that wraps around when full.
//
// The reporter stands below every other module, so it uses none of them: the
// text table hands it the localised default caption when it loads.
//
// Threads: main thread only (checked).
#include "shared/core/error.h"
#include "shared/core/mainthread.h"

#include <strings.h>
#include <cstdarg>
#include <cstring>
#include <ctime>

struct ErrorOneShot {
    char file[ERROR_ONE_SHOT_NAME_SIZE];
    int line;
    uintptr_t key;
};

static struct {
    int initialised;
    uint32_t flags;
    ErrorDisplayFn display;
    ErrorQuitFn quit;
    int quitCalled;
    char logPath[ERROR_PATH_SIZE];
    char appName[ERROR_PATH_SIZE];
    char message[ERROR_MESSAGE_SIZE];
    char defaultCaption[ERROR_CAPTION_SIZE];
    ErrorOneShot oneShots[ERROR_ONE_SHOT_COUNT];
    int oneShotFill;
    ErrorExceptionSettings exception;
    int editorStyle;
} error = {0,  0,  nullptr, nullptr, 0, "errors.txt",
           "", "", "Error", {},      0, {"", nullptr, ERROR_DEFAULT_CODE_ROWS, ERROR_DEFAULT_STACK_WORDS, 0},
           0};

static const char* const errorLevelPrefixes[] = {"Error - ", "Warning - ", "Asset - ", "Ingame - ", "Debug - "};

// Copies with truncation; the destination is always terminated.
static void error_Copy(char* dest, const char* src, size_t size) { snprintf(dest, size, "%s", src ? src : ""); }

// The file name of a source path, without its drive and folders.
static const char* error_FileName(const char* path) {
    if (!path) return "";
    if (path[0] && path[1] == ':') path += 2;
    const char* name = path;
    for (const char* c = path; *c; c++)
        if (*c == '\\' || *c == '/') name = c + 1;
    return name;
}

static const char* error_LevelPrefix(int level) {
    if (level >= ERROR_LEVEL_ERROR && level <= ERROR_LEVEL_DEBUG) return errorLevelPrefixes[level - 1];
    return "Unknown - ";
}

/*
error_Init

Starts the reporter afresh: flags, callbacks, log path ("errors.txt" when
none is given) and the application name for the log header.
*/
int error_Init(ErrorDisplayFn display, ErrorQuitFn quit, const char* logPath, uint32_t flags, const char* appName) {
    error.flags = flags;
    error.display = display;
    error.quit = quit;
    error.quitCalled = 0;
    error_Copy(error.logPath, logPath ? logPath : "errors.txt", sizeof error.logPath);
    error.appName[0] = 0;
    if (appName && appName[0]) error_Copy(error.appName, appName, sizeof error.appName);
    error.message[0] = 0;
    memset(error.oneShots, 0, sizeof error.oneShots);
    error.oneShotFill = 0;
    error.editorStyle = 0;
    error.initialised = 1;
    return 1;
}

uint32_t error_GetFlags(void) { return error.flags; }

void error_SetSettingsFlags(uint32_t flags) {
    error.flags = (error.flags & ~ERROR_SETTINGS_BITS) | (flags & ERROR_SETTINGS_BITS);
}

void error_SetEditorStyle(int on) { error.editorStyle = on != 0; }
int error_GetEditorStyle(void) { return error.editorStyle; }

/*
error_EnterQuitting

Sets the quitting state and, when asked, calls the quit callback. The callback
is called at most once per run, however many rules ask for it.
*/
static void error_EnterQuitting(int callQuit) {
    error.flags |= ERRF_QUITTING;
    if (callQuit && error.quit && !error.quitCalled) {
        error.quitCalled = 1;
        error.quit();
    }
}

/*
error_IsRepeatedOneShot

Looks the report up in the one-shot table and records it when new. Returns 1
when it was reported before and must be dropped.
*/
static int error_IsRepeatedOneShot(const char* file, int line, uintptr_t key) {
    char name[ERROR_ONE_SHOT_NAME_SIZE];
    error_Copy(name, error_FileName(file), sizeof name);
    for (const ErrorOneShot& entry : error.oneShots)
        if (entry.line == line && entry.key == key && strcasecmp(entry.file, name) == 0) return 1;
    if (error.oneShotFill >= ERROR_ONE_SHOT_COUNT) {
        error_Report(__FILE__, __LINE__, ERROR_LEVEL_WARNING,
                     "Out of room in track one shot error messages - wrapping buffer", "Error Track One Shots", 0, 0);
        error.oneShotFill = 0;
        return 0;
    }
    ErrorOneShot* entry = &error.oneShots[error.oneShotFill++];
    memcpy(entry->file, name, sizeof entry->file);
    entry->line = line;
    entry->key = key;
    return 0;
}

/*
error_LogLine

Appends one line to the log, writing the header (and so emptying an old log)
before the first line of the run.
*/
static void error_LogLine(const char* file, int line, int level, const char* message) {
    if (!(error.flags & ERRF_LOG_HEADER_WRITTEN)) {
        FILE* log = fopen(error.logPath, "w");
        if (!log) return;
        time_t now = time(nullptr);
        struct tm local;
        char stamp[64] = "";
        if (localtime_r(&now, &local)) asctime_r(&local, stamp);
        fprintf(log, "Error Log initalized for %s on %s\n", error.appName, stamp);
        fclose(log);
        error.flags |= ERRF_LOG_HEADER_WRITTEN;
    }
    FILE* log = fopen(error.logPath, "a");
    if (!log) return;
    fprintf(log, "%s,%d: %s%s\n", error_FileName(file), line, error_LevelPrefix(level), message);
    fclose(log);
}

// Whether the flags log a report of this level.
static int error_IsLogged(int level) {
    if (error.flags & ERRF_LOG_ALL) return 1;
    // In the editor's style the higher bits mean something else.
    if (error.editorStyle) return (error.flags & ERRF_LOG_LEVEL1) && level == ERROR_LEVEL_ERROR;
    return ((error.flags & ERRF_LOG_LEVEL1) && level == ERROR_LEVEL_ERROR) ||
           ((error.flags & ERRF_LOG_LEVEL2) && level == ERROR_LEVEL_WARNING) ||
           ((error.flags & ERRF_LOG_LEVEL3) && level == ERROR_LEVEL_ASSET);
}

/*
error_Report

Logs, shows and acts on one report. Returns 1 when it was processed, 0 when it
was dropped (quitting, no message, or a one-shot report seen before).
*/
int error_Report(const char* file, int line, int level, const char* message, const char* caption, uint32_t flags,
                 uintptr_t key) {
    MAINTHREAD_CHECK("error_Report");
    if ((error.flags & ERRF_QUITTING) || !message) return 0;
    if (!file) file = "";

    if (flags & ERRC_ONE_SHOT) {
        if (error_IsRepeatedOneShot(file, line, key)) return 0;
        // The wrap warning may itself have started the quit.
        if (error.flags & ERRF_QUITTING) return 0;
    }

    if (!caption) caption = error.defaultCaption;

    if (error_IsLogged(level)) error_LogLine(file, line, level, message);

    if (error.editorStyle) {
        // "<name>,<line> : <prefix><message>", each piece cut at the buffer's end.
        snprintf(error.message, sizeof error.message, "%s,%i : %s%s", error_FileName(file), line,
                 error_LevelPrefix(level), message);
        if (error.flags & ERRF_EDITOR_DEBUG_COPY) {
            char copy[ERROR_MESSAGE_SIZE];
            snprintf(copy, sizeof copy, "%s(%i) : %s%s - %s\n", file, line, error_LevelPrefix(level), caption, message);
            fputs(copy, stderr);
        }
    } else {
        error_Copy(error.message, message, sizeof error.message);
    }

    if (level >= ERROR_LEVEL_ERROR && level <= ERROR_LEVEL_DEBUG && error.display) {
        uint32_t showBit = ERRF_SHOW_LEVEL1 << (level - 1);
        if ((error.flags & showBit) || (flags & ERRC_FORCE_DISPLAY)) {
            if (error.display(error.message, caption, level, flags) == 2) error_EnterQuitting(1);
        }
    }

    if ((error.flags & ERRF_STOP_LEVEL1) && level == 1) error_EnterQuitting(0);
    if ((error.flags & ERRF_STOP_LEVEL2) && level == 2) error_EnterQuitting(0);
    if ((error.flags & ERRF_STOP_LEVEL3) && level == 3) error_EnterQuitting(0);
    if ((error.flags & ERRF_QUIT_LEVEL1) && level == 1) error_EnterQuitting(1);
    if ((error.flags & ERRF_QUIT_LEVEL2) && level == 2) error_EnterQuitting(1);
    if ((error.flags & ERRF_QUIT_LEVEL3) && level == 3) error_EnterQuitting(1);
    return 1;
}

/*
error_Reportf

Formats the message into a buffer of the reporter's message size (the display
is cut to that size anyway) and reports it. "%s" passes its text through.
*/
int error_Reportf(const char* file, int line, int level, const char* caption, uint32_t flags, uintptr_t key,
                  const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (format && strcmp(format, "%s") == 0) {
        const char* text = va_arg(args, const char*);
        va_end(args);
        return error_Report(file, line, level, text, caption, flags, key);
    }
    char message[ERROR_MESSAGE_SIZE];
    message[0] = 0;
    if (format) vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return error_Report(file, line, level, format ? message : nullptr, caption, flags, key);
}

void error_SetExceptionInfo(const char* appName, ErrorAppDataFn appData) {
    error.exception.appName[0] = 0;
    if (appName) error_Copy(error.exception.appName, appName, sizeof error.exception.appName);
    error.exception.appData = appData;
}

void error_SetCodeDumpSize(int rows) {
    error.exception.codeRows = rows < 0 ? 0 : rows > ERROR_MAX_CODE_ROWS ? ERROR_MAX_CODE_ROWS : rows;
}

void error_SetStackDumpSize(int words) {
    error.exception.stackWords = words < 0 ? 0 : words > ERROR_MAX_STACK_WORDS ? ERROR_MAX_STACK_WORDS : words;
}

void error_SetExceptionFlags(uint32_t flags) { error.exception.flags = flags; }

const ErrorExceptionSettings* error_GetExceptionSettings(void) { return &error.exception; }

void error_SetDefaultCaption(const char* caption) {
    error_Copy(error.defaultCaption, caption ? caption : "Error", sizeof error.defaultCaption);
}
