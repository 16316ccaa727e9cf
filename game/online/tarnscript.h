// The online adapter driven from a file (ORU_DEV_ONLINE=FILE), for tests of
// the whole program against a test realm server: one "<tick> <op> [args]" a
// line, fed when the front end's tick count reaches it. A line's action id
// is its line number. The file holds test passwords, so it is only fed when
// the realm server is on this machine (127.x.x.x).
//
// Ops: connect; create-account USER PASS THIRD MM/DD/YYYY; login USER PASS;
// avatar; channels; join INDEX; say TEXT; whisper HANDLE TEXT; friend NAME;
// language; host NAME PORT; create-game NAME; get-game NAME; match; close;
// logout; quit. TEXT is the rest of the line; every argument may carry \xNN
// escapes. Empty lines and lines starting with '#' are skipped. A line whose
// tick has passed is fed at once; a line waits for the lines above it.
//
// Lines added to the file while the game runs are read every 10 ticks (whole
// lines only), numbered on from the lines before, so a test can go step by
// step. A bad line is reported with its number; nothing of what was read
// with it is fed, and nothing after it.
#pragma once
#include <cstdint>

constexpr int TARNSCRIPT_LINES = 256;
constexpr int TARNSCRIPT_LINE_SIZE = 512;

// Reads the file the first time it is called with the switch set, and what
// is added to it later; feeds every line whose tick has come.
void tarnscript_Update(int32_t frontendTick);
// Starts afresh with the script of text; 0 (with a report naming the line)
// when a line is bad, and then nothing is fed. For tests.
int tarnscript_Load(const char* text);
// Feeds the lines whose tick has come; how many were fed.
int tarnscript_Feed(int32_t tick);
void tarnscript_Reset(void);
