// The developer console, least form: it starts, stops, opens and says whether it is open; it has no commands yet.
#pragma once
#include <cstdint>

int console_Init(void);
void console_Shutdown(void);
int console_IsOpen(void);
void console_Open(void);
