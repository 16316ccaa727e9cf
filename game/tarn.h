// The online service adapter, least form: it starts, stops and is pumped each tick; it never connects yet, so no game is registered or matched.
#pragma once
#include <cstdint>

int tarn_Init(void);
void tarn_Shutdown(void);
void tarn_Update(void);
void tarn_CloseGame(void);
int tarn_IsConnected(void);
int tarn_GetUpdateCount(void);
// Reads "a.b.c.d:port" (at most 64 characters); 1 on success, 0 with both outputs 0 otherwise.
int tarn_ParseAddress(const char* text, uint32_t* address, uint16_t* port);
