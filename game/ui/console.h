// The developer console, least form: it starts, stops, opens and says whether
// it is open; it has no commands yet. The game messages posted through it are
// kept, with their kind and team, in a ring of the last 32 lines, which the
// interface (and tests) read back.
#pragma once
#include <cstdint>

constexpr int CONSOLE_KEPT = 32;
constexpr int CONSOLE_TEXT = 256;

struct ConsoleLine {
    int32_t kind;
    int32_t team;
    char text[CONSOLE_TEXT];
};

int console_Init(void);
void console_Shutdown(void);
int console_IsOpen(void);
void console_Open(void);
// Shows a game message by kind (2 chat, 3 team chat, 5 modal box, 6 own team,
// 7 system, 11 announcement); team 0 is everybody.
void console_PostMessage(int kind, int team, const char* text);
// The same with a map text id; a missing id shows "Error: Can't find string ID %i".
void console_PostMessageID(int kind, int team, int textId);
const char* console_GetLastMessage(void);
int console_GetPostedCount(void);               // since start
const ConsoleLine* console_GetLine(int index);  // 0 newest; null outside the kept ones
