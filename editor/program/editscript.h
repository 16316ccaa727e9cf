// The editor script (ORU_DEV_EDITOR_SCRIPT=FILE): actions read from a file,
// one a line, run once the editor is up, a line at a time between frames.
// Each line prints "editor-script <line> ok" or "editor-script <line> error
// <reason>" on standard error; a failed line, or a dialog block that leaves
// its dialog open, stops the script and the editor ends in order with exit
// code 3. docs/editor.md is the reference of its lines.
#pragma once
#include "platform/win32/winuser.h"

constexpr int EDITSCRIPT_EXIT_FAILED = 3;
constexpr int EDITSCRIPT_MAX_LINES = 1024;
constexpr int EDITSCRIPT_LINE_SIZE = 512;

// Reads the script from a buffer (the path form reads the file). 0 with a
// report when it cannot be read or is too long.
int editscript_LoadBuffer(const char* data, int length);
int editscript_Load(const char* path);
// Starts the script named by ORU_DEV_EDITOR_SCRIPT, if any, on the main window.
void editscript_Start(HWND mainWindow);
// Begins a loaded script on the main window.
void editscript_Begin(HWND mainWindow);
// Runs lines until one waits for frames or the script ends; once a frame.
void editscript_Frame(void);
int editscript_Running(void);
int editscript_Failed(void);
// The answers waiting for the next message boxes, taken in turn.
constexpr int EDITSCRIPT_ANSWERS = 8;
// The answer waiting for the next message box; 0 when none waits.
int editscript_TakeAnswer(int* answer);
// Queues an answer after those waiting; 0 when EDITSCRIPT_ANSWERS wait.
int editscript_QueueAnswer(int answer);
// Whether a script key holds the control key down.
int editscript_CtrlHeld(void);
int editscript_ShiftHeld(void);
void editscript_Reset(void);
