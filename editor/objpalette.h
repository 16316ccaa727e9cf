// The object palette in its least form: the list of placed objects by slot,
// the picked line, and whether it is filling its list or selecting several
// objects at once. The palette window replaces it in place. Main thread only.
#pragma once

void objpalette_Reset(void);
void objpalette_Add(int slot);
void objpalette_Remove(int slot);
int objpalette_Contains(int slot);
int objpalette_GetCount(void);
// The picked line's slot, -1 for none.
void objpalette_SetPicked(int slot);
int objpalette_GetPicked(void);
// A line shown again after its object changed.
void objpalette_Refresh(int slot);
int objpalette_GetRefreshCount(void);
void objpalette_SetFilling(int filling);
int objpalette_IsFilling(void);
void objpalette_SetSelectingSeveral(int several);
int objpalette_IsSelectingSeveral(void);
