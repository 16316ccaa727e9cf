// Saved games: the running mission written as a map file with one record per
// live object and the saved-game chunks.
#pragma once
#include <cstdint>

constexpr const char* SAVEGAME_FOLDER = "SavedGames";

// 1 when the whole saved game reached the disk; 0 when refused (not in a
// mission, in a cinematic, a bad name) or failed, and then an earlier saved
// game at path is kept as it was.
int savegame_SaveGame(const char* path);
// The object callback of saved games.
int savegame_WriteObjects(int fileHandle);
// The quick-save key: 1 when saved, 0 when refused or failed (the previous
// quick save is then kept).
int savegame_QuickSave(void);
// The name a quick save would use now, or null when quick saving is refused.
const char* savegame_GetQuickSaveName(void);
