// The particle handler, least form: the time source and the view are kept; no particle exists yet, so an update moves nothing.
#pragma once
#include <cstdint>

typedef int32_t (*PHandlerTimeFn)(void);
void phandler_SetTimeSource(PHandlerTimeFn source);
void phandler_SetView(const void* view);
void phandler_Update(const float cameraPosition[3]);
void phandler_Render(void);
void phandler_ResetAll(void);
int phandler_GetUpdateCount(void);
