// The online service adapter, least form: it starts, stops and is pumped each tick; it never connects yet, so no game is registered or matched.
#pragma once
#include <cstdint>

#include "game/online/services.h"  // games, matching and addresses

int tarn_Init(void);
void tarn_Shutdown(void);
void tarn_Update(void);
int tarn_IsConnected(void);
int tarn_GetUpdateCount(void);
