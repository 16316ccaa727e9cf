// The command panel, least form: it has no windows yet; it counts the
// requests to lay the panel out again for the current selection, which the
// object code makes when the local team's Knights or upgrades change.
#pragma once

// Lays out the portrait, the button pad and the stats window again.
void c3main_RefreshCommandPanel(void);
int c3main_GetCommandPanelRefreshCount(void);
