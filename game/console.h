// The developer console, least form: it starts, stops, opens and says whether it is open; it has no commands yet.
#pragma once
#include <cstdint>

int console_Init(void);
void console_Shutdown(void);
int console_IsOpen(void);
void console_Open(void);
// Shows a game message by kind (2 chat, 3 team chat, 5 modal box, 6 own team,
// 7 system, 11 announcement); team 0 is everybody. Kept as the last message.
void console_PostMessage(int kind, int team, const char* text);
// The same with a map text id; a missing id shows "Error: Can't find string ID %i".
void console_PostMessageID(int kind, int team, int textId);
const char* console_GetLastMessage(void);
