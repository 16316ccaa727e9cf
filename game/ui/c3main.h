// The command panel, least form: it has no windows yet; it counts the
// requests to lay the panel out again for the current selection, which the
// object code makes when the local team's Knights or upgrades change.
#pragma once

#include "game/ui/services.h"  // c3main_RefreshCommandPanel
int c3main_GetCommandPanelRefreshCount(void);
