// The command panel, least form (see c3main.h).
#include "game/ui/c3main.h"

namespace {
struct C3MainData {
    int refreshes;
};
C3MainData c3main;
}  // namespace

void c3main_RefreshCommandPanel(void) { c3main.refreshes++; }
int c3main_GetCommandPanelRefreshCount(void) { return c3main.refreshes; }
