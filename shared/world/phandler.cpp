// The particle handler, least form: the time source and the view are kept; no particle exists yet, so an update moves nothing.
#include "shared/world/phandler.h"

namespace {
struct PHandlerData {
    PHandlerTimeFn timeSource;
    const void* view;
    int updates;
};
PHandlerData handler;
}  // namespace

void phandler_SetTimeSource(PHandlerTimeFn source) { handler.timeSource = source; }
void phandler_SetView(const void* view) { handler.view = view; }
void phandler_Update(const float cameraPosition[3]) { handler.updates++; }
void phandler_Render(void) {}
void phandler_ResetAll(void) {}
int phandler_GetUpdateCount(void) { return handler.updates; }
