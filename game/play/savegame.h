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

// The upgrade equipment the live objects carry in their two upgrade slots
// (a building's researched upgrade lives only there): u32 count, then per
// object that carries one u32 id and the two slots' equipment ids. Measure
// gives the bytes Encode writes (0 when out is too small).
uint32_t savegame_MeasureUpgradeSlots(void);
uint32_t savegame_EncodeUpgradeSlots(uint8_t* out, uint32_t capacity);
// Puts them back into the loaded objects: 1 when applied; 0 (reported,
// level 2) when the block is malformed, names an object not in the game or
// equipment that is no upgrade, and then nothing changes.
int savegame_ApplyUpgradeSlots(const uint8_t* data, uint32_t size);

// The player commands queued for frames after the current one: u32 count,
// then each in its record form. A loaded game runs them at their frames.
uint32_t savegame_MeasureCommandQueue(void);
uint32_t savegame_EncodeCommandQueue(uint8_t* out, uint32_t capacity);
// Queues them again after a load: 1 when queued; 0 (reported, level 2) when
// the block is malformed or a command lies outside the frames to come or
// names no team, and then none is queued.
int savegame_ApplyCommandQueue(const uint8_t* data, uint32_t size);
