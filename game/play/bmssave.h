// The map writer: writes a map file or a saved game from what its callers
// handed it beforehand through the setters. The editor exports maps with it
// and the game writes saved games. Pointers handed to the setters must stay
// valid until the next bmssave_SaveBMS.
#pragma once
#include <cstdint>

#include "game/play/bmsformat.h"
#include "game/sim/teammgr.h"

// The object callback: writes the object chunks into the open file.
typedef int (*BmsObjectWriterFn)(int fileHandle);

int bmssave_Init(void);
void bmssave_Shutdown(void);
// Clears every setter's value (the buffers are freed).
void bmssave_Reset(void);

void bmssave_SetHeader(const MapHeader* header);
// The teams, the diplomatic table and the build restrictions, as the team
// module hands them over.
void bmssave_SetTeamData(const TeamRecord* teams);  // 16 records
void bmssave_SetDiplomaticTable(const uint8_t table[BMS_DIPT_SIZE]);
void bmssave_SetBuildTreeDisableList(const TeamRestrictions* list);
void bmssave_SetScriptData(int scriptCount, const void* scripts, int conditionCount, const void* conditions,
                           int actionCount, const void* actions);
void bmssave_SetCinematicData(int cinematicCount, const void* cinematics, int actionCount, const void* actions);
void bmssave_SetDialogData(int dialogCount, const void* dialogs);
void bmssave_SetPadData(const void* pads, int size);
void bmssave_SetLosData(const void* table, int size);
void bmssave_SetStringTable(const void* data, int size);
void bmssave_SetSoundList(const void* data, int size);
void bmssave_SetAnimTable(const void* data, int size);
void bmssave_SetFogData(const void* fog, int size);
void bmssave_SetCameraData(const uint32_t words[4]);
void bmssave_SetCampaignData(int campaign, const void* block, int size);
void bmssave_SetMissionData(uint32_t countdown, uint32_t assignedHero, const char* fileName, const char* folder);
// The mission clock of a saved game (after bmssave_SetMissionData, which clears it).
void bmssave_SetMissionClock(uint32_t missionFrames, uint32_t timeOfDay);

// The terrain's own records (GEN 136 bytes, heights (w+1)x(h+1), textures
// w x h, water 524,288 bytes), the lights and the scenes, as the terrain
// and scene modules would hand them.
void bmssave_SetTerrainData(const uint8_t* gen, const uint8_t* heights, int heightSize, const uint8_t* textures,
                            int textureSize, const uint8_t* water, int waterSize);
void bmssave_SetLightData(const MapLightRecord* lights, int count);
void bmssave_SetSceneData(const MapScene* scenes, int count);

// Buffers of a save (tracked heap, temporary).
int bmssave_AllocCostMapWriters(int width2, int height2);
void bmssave_FreeCostMapWriters(void);
uint8_t* bmssave_GetCostMapWriter(int sky);  // W2 x H2 x 4 bytes; sky 0 ground, 1 air
int bmssave_AllocGroupWriter(int groups, int membersPerGroup);
void bmssave_FreeGroupWriter(void);
MapGroupRecord* bmssave_GetGroupWriter(void);
int bmssave_AllocQuestLogWriter(int count);
void bmssave_FreeQuestLogWriter(void);
MapQuestEntry* bmssave_GetQuestLogWriter(void);
int bmssave_AllocAIWriter(int teams);
void bmssave_FreeAIWriter(void);
uint32_t* bmssave_GetAIWriter(void);  // teams x 16 words
int bmssave_AllocTransferWriter(int count, int size);
void bmssave_FreeTransferWriter(void);
uint8_t* bmssave_GetTransferWriter(void);
int bmssave_AllocStripWriter(int count);
void bmssave_FreeStripWriter(void);
// Copies count x 36 bytes of control points into strip index.
int bmssave_SetStrip(int index, int pointCount, uint32_t flags, uint32_t value, const uint8_t* points);

// 1 when the whole file reached the disk and replaced any old one at path; 0
// when it could not be created or any of it was not written, and then an old
// file at path is kept as it was.
int bmssave_SaveBMS(const char* path, BmsObjectWriterFn objects, int savedGame);
