// What the core asks of the modules that start after it and of the folders
// above it: a look at each of the heap's reports (tests and tools), the
// wording of the heap's texts (the text table), free names for its dump
// files (the file table), and the window layer for centring a window (the
// program's main window). The core calls nothing above it. An entry left
// unfilled keeps its default, which works without them: no look, the heap's
// English wording, the heap's own probe of the disk, and no window layer
// (reported, answering 0).
//
// Who fills it: one function per program, from the "imports" step of the
// start-up list the program runs, setting the table once: the simulation's
// list and every list above it (simstart_CoreEntries: the text and the
// free-name lookups), and the game program (main_FillImports adds the window
// layer: mainwnd_CoreEntries). The step's shutdown puts the table back as it
// was. Tests take a look at the heap's reports through memReport.
#pragma once
#include <cstdint>

// The window layer's answers for centring a window (sysinfo_CenterWindow).
struct SysinfoRect {
    int32_t left, top, right, bottom;
};
typedef int (*SysinfoGetRectFn)(void* window, SysinfoRect* rect);  // null window: the desktop
typedef int (*SysinfoMoveFn)(void* window, int32_t x, int32_t y, int32_t width, int32_t height, int repaint);

struct CoreImports {
    void (*memReport)(int level, const char* message, const char* caption) = [](int, const char*, const char*) {};
    // The wording of a text id; the fallback when there is none.
    const char* (*memText)(int id, const char* fallback) = [](int, const char* fallback) { return fallback; };
    // A free numbered file name ("" when none is free); null: the heap probes the disk itself.
    const char* (*memFileName)(const char* folder, const char* base, const char* extension) =
        [](const char*, const char*, const char*) -> const char* { return nullptr; };
    // Null here means the default: no window layer.
    SysinfoGetRectFn getWindowRect = nullptr;  // null window: the desktop
    SysinfoMoveFn moveWindow = nullptr;
};

// The table in force; never null, every entry set.
const CoreImports* coreimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
// Only the fill functions named at the top call it (and tests).
void coreimports_Set(const CoreImports* imports);
