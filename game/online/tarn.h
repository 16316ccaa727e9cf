// The online service adapter, least form: it starts, stops and is pumped each tick; it never connects yet, so no game is registered or matched.
#pragma once
#include <cstdint>

void tarn_CloseGame(void);
typedef void (*TarnGameFoundFn)(const char* address, const char* gameName, const char* hostName);
// Registers a hosted game when connected and logged in; does nothing otherwise.
void tarn_CreateGame(int gameSocket, const char* gameName, int a, int b, int c, const void* attributes, int port);
// Asks for matching games when connected and logged in; 0 without asking otherwise.
int tarn_MatchGames(int a, int b, int c, int d, const void* attributes, int e, int f, int g, int h,
                    TarnGameFoundFn callback);
// Reads "a.b.c.d:port" (at most 64 characters); 1 on success, 0 with both outputs 0 otherwise.
int tarn_ParseAddress(const char* text, uint32_t* address, uint16_t* port);

int tarn_Init(void);
void tarn_Shutdown(void);
void tarn_Update(void);
int tarn_IsConnected(void);
int tarn_GetUpdateCount(void);
