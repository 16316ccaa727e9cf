// Saved games.
//
// A saved game is the map file of the running mission: the mission's
// current teams, diplomacy and build limits, the map's other chunks as the
// mission holds them, one record per live object, then the saved-game
// chunks. Chunks whose owning module is not in this program yet come from
// what the map reader kept when the mission loaded, so a saved game carries
// them on unchanged.
#include "game/play/savegame.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"

#include <cstdio>
#include <cstring>

#include "game/play/bmsload.h"
#include "game/play/bmssave.h"
#include "game/play/gameframe.h"
#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/playercommand.h"
#include "game/play/scriptbin.h"
#include "game/play/server.h"
#include "game/play/session.h"
#include "game/sim/dcbrecord.h"
#include "game/sim/dcbs.h"
#include "game/sim/simsave.h"
#include "game/sim/teammgr.h"
#include "platform/win32/winfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/playerprofile.h"

namespace {

struct SaveGameData {
    char quickName[32];
    char announcement[160];
    // Scratch for one save, too large for the stack; the writer reads the
    // lights, scenes and campaign block from here until the file is written.
    MapQuestEntry quests[BMS_MAX_QUESTS];
    MapStripHead strips[BMS_MAX_STRIPS];
    MapHeader header;
    MapLightRecord lights[BMS_MAX_LIGHTS];
    MapScene scenes[BMS_MAX_SCENES];
    uint8_t campaignBlock[BMS_CAMPAIGN_BLOCK_SIZE];
    DCBGRecord record;
    uint8_t bytes[DCBRECORD_DCBG_SIZE];
};
SaveGameData sg;

int KeptSize(int which, const uint8_t** data, uint32_t* version = nullptr) {
    uint32_t size = 0;
    *data = bmsload_GetKeptChunk(which, &size, version);
    return *data ? (int)size : 0;
}

// Hands the writer the buffers of the saved-game chunks; 0 when one could
// not be allocated.
int PrepareBuffers(void) {
    const uint8_t* data;
    // Cost maps: the base layers as the map gave them.
    if (const MapTerrainSize* t = bmsload_GetTerrainSize()) {
        if (!bmssave_AllocCostMapWriters(t->width2, t->height2)) return 0;
        uint32_t size = (uint32_t)t->width2 * t->height2 * 4;
        for (int sky = 0; sky < 2; sky++)
            if (KeptSize(sky ? BMSKEEP_CSKY : BMSKEEP_COST, &data) == (int)size)
                memcpy(bmssave_GetCostMapWriter(sky), data, size);
    }
    // Quest log: the interface's as the mission built it up; without an
    // interface, the loaded map's.
    MapQuestEntry* quests = sg.quests;
    int count = playimports_Get()->getQuestLog(quests, BMS_MAX_QUESTS);
    int size = 0;
    if (count < 0) {
        size = KeptSize(BMSKEEP_QSTL, &data);
        count = size ? bmsformat_DecodeQuestLog(data, (uint32_t)size, quests, BMS_MAX_QUESTS) : 0;
    }
    if (count < 0) count = 0;
    if (count > BMS_MAX_QUESTS) count = BMS_MAX_QUESTS;
    if (!bmssave_AllocQuestLogWriter(count)) return 0;
    if (count) memcpy(bmssave_GetQuestLogWriter(), quests, sizeof(MapQuestEntry) * (size_t)count);
    // Groups: the writer starts from the live group manager.
    if (!bmssave_AllocGroupWriter(BMS_GROUPS, BMS_GROUP_MEMBERS)) return 0;
    // Computer players.
    if (!bmssave_AllocAIWriter(BMS_TEAMS)) return 0;
    // The computer players' words as they stand; outside a mission the
    // loaded file's own.
    if (playerai_GetData()->initialised) {
        static_assert(BMS_AI_WORDS == PLAYERAI_SAVE_WORDS && BMS_TEAMS == PLAYERAI_TEAMS);
        playerai_GetSaveWords((uint32_t(*)[PLAYERAI_SAVE_WORDS])bmssave_GetAIWriter());
    } else if ((size = KeptSize(BMSKEEP_AI00, &data)) != 0) {
        bmsformat_DecodeAI(data, (uint32_t)size, (uint32_t(*)[BMS_AI_WORDS])bmssave_GetAIWriter());
    }
    // Mission transfer.
    size = KeptSize(BMSKEEP_MOTS, &data);
    count = size ? bmsformat_CheckTransfer(data, (uint32_t)size) : 0;
    if (count < 0) count = 0;
    if (!bmssave_AllocTransferWriter(count, count * BMS_TRANSFER_RECORD_SIZE)) return 0;
    if (count) memcpy(bmssave_GetTransferWriter(), data + 8, (size_t)count * BMS_TRANSFER_RECORD_SIZE);
    // Strips.
    size = KeptSize(BMSKEEP_STRP, &data);
    MapStripHead* strips = sg.strips;
    count = size ? bmsformat_DecodeKeptStrips(data, (uint32_t)size, strips, BMS_MAX_STRIPS) : 0;
    if (count < 0) count = 0;
    bmssave_FreeStripWriter();
    if (!bmssave_AllocStripWriter(count)) return 0;
    for (int i = 0; i < count; i++)
        if (!bmssave_SetStrip(i, (int)strips[i].pointCount, strips[i].flags, strips[i].value, strips[i].points))
            return 0;
    return 1;
}

void FreeBuffers(void) {
    bmssave_FreeTransferWriter();
    bmssave_FreeAIWriter();
    bmssave_FreeGroupWriter();
    bmssave_FreeQuestLogWriter();
    bmssave_FreeCostMapWriters();
    bmssave_FreeStripWriter();
}

// What the records have no place for, so that the loaded game goes on as
// this one does.
int WriteSimulationState(int fileHandle) {
    uint32_t size = simsave_Measure();
    uint8_t* block = (uint8_t*)MEM_ALLOC(size, MEMA_TEMPORARY, "savegame.sims");
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory saving the simulation state");
        return 0;
    }
    uint32_t written = simsave_Write(block, size);
    int ok = written > 0 && binfile_WriteChunk(fileHandle, BMS_ID_SIMS, 0, block, (int)written);
    MEM_FREE(block);
    return ok;
}

int WriteUpgradeSlots(int fileHandle) {
    uint32_t size = savegame_MeasureUpgradeSlots();
    uint8_t* block = (uint8_t*)MEM_ALLOC(size, MEMA_TEMPORARY, "savegame.upgs");
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory saving the upgrade slots");
        return 0;
    }
    uint32_t written = savegame_EncodeUpgradeSlots(block, size);
    int ok = written == size && binfile_WriteChunk(fileHandle, BMS_ID_UPGS, 0, block, (int)written);
    MEM_FREE(block);
    return ok;
}

int WriteCommandQueue(int fileHandle) {
    uint32_t size = savegame_MeasureCommandQueue();
    uint8_t* block = (uint8_t*)MEM_ALLOC(size, MEMA_TEMPORARY, "savegame.cmdq");
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory saving the command queue");
        return 0;
    }
    uint32_t written = savegame_EncodeCommandQueue(block, size);
    int ok = written == size && binfile_WriteChunk(fileHandle, BMS_ID_CMDQ, 0, block, (int)written);
    MEM_FREE(block);
    return ok;
}

// A queued command the saved frame has not run yet.
bool Pending(const PlayerCommand* c) { return c && c->frame > gameframe_Get(); }

// An object that carries upgrade equipment: one slot holds more than the
// empty item.
bool CarriesUpgrade(const DCB* o) {
    if (!simsave_IsKept(o) || !dcbs_HasState(o)) return false;
    for (const Equipment* q : o->extra->upgradeSlots)
        if (q && q->id != EQUIPMENT_ID_NONE) return true;
    return false;
}

// The computer player's lists, counts and drawn plans beyond its AI00 words.
int WriteEffects(int fileHandle) {
    uint32_t size = simsave_MeasureEffects();
    uint8_t* block = (uint8_t*)MEM_ALLOC(size, MEMA_TEMPORARY, "savegame.efct");
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory saving the effects");
        return 0;
    }
    uint32_t written = simsave_WriteEffects(block, size);
    int ok = written == size && binfile_WriteChunk(fileHandle, BMS_ID_EFCT, 0, block, (int)written);
    MEM_FREE(block);
    return ok;
}

int WriteComputerState(int fileHandle) {
    if (!playerai_GetData()->initialised) return 1;
    uint32_t size = playerai_MeasureState();
    uint8_t* block = (uint8_t*)MEM_ALLOC(size, MEMA_TEMPORARY, "savegame.aist");
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory saving the computer players");
        return 0;
    }
    uint32_t written = playerai_WriteState(block, size);
    int ok =
        written == size && binfile_WriteChunk(fileHandle, BMS_ID_AIST, PLAYERAI_STATE_VERSION, block, (int)written);
    MEM_FREE(block);
    return ok;
}

}  // namespace

int savegame_SaveGame(const char* path) {
    if (gameloop_GetState() != MAIN_STATE_MISSION) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Game is not in MAIN_STATE_MISSION");
        return 0;
    }
    if ((gameloop_GetOps()->cinematicRunning && gameloop_GetOps()->cinematicRunning())) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Can not save durring an IGC");
        return 0;
    }
    if (!path || !bmsformat_IsSafeName(path, 0)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "A saved game stays inside the game's folders");
        return 0;
    }
    const MissionSetup* setup = missionsetup_Get();

    // The header of the map as the mission loaded it, marked as a saved game.
    MapHeader& header = sg.header;
    header = *bmsload_GetLoadedMapHeader();
    header.flags = BMS_HEADER_SAVEDGAME;
    header.missionType = (uint16_t)setup->missiontype;
    header.kestDef = (uint16_t)setup->assignedHero;
    header.campaign = setup->missiontype == 1 ? (uint16_t)setup->campaign : 0;
    header.missionIndex = setup->missiontype == 1 ? (uint16_t)setup->missionIndex : 0;
    bmssave_SetHeader(&header);

    // The scripts as they stand now: flags, countdowns and pads included.
    const uint8_t* data;
    const uint8_t* lists[6];
    uint32_t counts[6];
    const uint8_t* pads = nullptr;
    if (!scriptbin_EncodeLists(lists, counts, &pads)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory saving the mission scripts");
        return 0;
    }
    bmssave_SetScriptData((int)counts[0], lists[0], (int)counts[1], lists[1], (int)counts[2], lists[2]);
    bmssave_SetCinematicData((int)counts[3], lists[3], (int)counts[4], lists[4]);
    bmssave_SetDialogData((int)counts[5], lists[5]);
    bmssave_SetPadData(pads, BMS_PAD_SIZE);
    int size = 0;

    // Teams as they stand now.
    uint8_t diplomatic[TEAM_COUNT * TEAM_COUNT];
    teammgr_GetDiplomaticTable(diplomatic);
    bmssave_SetTeamData(teammgr_GetTeams());
    bmssave_SetDiplomaticTable(diplomatic);
    bmssave_SetBuildTreeDisableList(teammgr_GetBuildRestrictions());

    size = KeptSize(BMSKEEP_STBL, &data);
    bmssave_SetStringTable(data, size);
    size = KeptSize(BMSKEEP_SNDL, &data);
    bmssave_SetSoundList(data, size);
    size = KeptSize(BMSKEEP_ATBL, &data);
    bmssave_SetAnimTable(data, size);
    size = KeptSize(BMSKEEP_FOGW, &data);
    bmssave_SetFogData(data, size);
    const BmsDeferred* deferred = bmsload_GetDeferred();
    bmssave_SetCameraData(deferred->camera);

    const uint8_t *gen, *heights, *textures, *water;
    KeptSize(BMSKEEP_GEN, &gen);
    int heightSize = KeptSize(BMSKEEP_HMAP, &heights);
    int textureSize = KeptSize(BMSKEEP_TMAP, &textures);
    int waterSize = KeptSize(BMSKEEP_WCEL, &water);
    bmssave_SetTerrainData(gen, heights, heightSize, textures, textureSize, water, waterSize);
    // The live lights and scenes; a map whose scenes were never made live
    // (read without a mission start) keeps the ones it was read with.
    const MissionData* mission = mission_GetData();
    if (mission->sceneCount > 0) {
        playimports_Get()->saveLiveLights(mission->scenes, mission->sceneCount);
    } else {
        MapLightRecord* lights = sg.lights;
        int lightCount = bmsload_GetKeptLightCount();
        for (int i = 0; i < lightCount; i++) lights[i] = *bmsload_GetKeptLight(i);
        bmssave_SetLightData(lights, lightCount);
        MapScene* scenes = sg.scenes;
        int sceneCount = bmsload_GetKeptSceneCount();
        for (int i = 0; i < sceneCount; i++) scenes[i] = *bmsload_GetKeptScene(i);
        bmssave_SetSceneData(scenes, sceneCount);
    }
    bmssave_SetMissionData((uint32_t)mission->countdown, (uint32_t)setup->assignedHero, setup->fileName, setup->folder);
    bmssave_SetMissionClock((uint32_t)mission->missionFrames, (uint32_t)mission->timeOfDay);
    // The player's campaign progress as it stands, which loading the game
    // gives back to the profile: a block of zeros there would wipe it. The
    // index is read after the block, which settles a campaign never chosen.
    // A mission outside the campaigns carries the block too (the chunk is part
    // of every saved game), but it neither chooses a campaign for a profile
    // that has none nor is given back when loaded.
    uint8_t* campaignBlock = sg.campaignBlock;
    static_assert(PLAYERPROFILE_CAMPAIGN_SIZE == BMS_CAMPAIGN_BLOCK_SIZE, "CAMP carries one profile block");
    // A saved game of such a mission that was loaded carries its block on as
    // it was read.
    const bool story = setup->missiontype == MISSION_TYPE_STORY;
    uint32_t keptSize = 0, keptVersion = 0;
    const uint8_t* kept = story ? nullptr : bmsload_GetKeptChunk(BMSKEEP_CAMP, &keptSize, &keptVersion);
    int campaignIndex = 0;
    if (kept && keptVersion == 1 && keptSize == 8 + BMS_CAMPAIGN_BLOCK_SIZE &&
        byteorder_GetU32(kept) < (uint32_t)PLAYERPROFILE_CAMPAIGNS) {
        campaignIndex = (int)byteorder_GetU32(kept);
        memcpy(campaignBlock, kept + 8, BMS_CAMPAIGN_BLOCK_SIZE);
    } else {
        const int chosen = playerprofile_GetCurrentCampaign();
        const bool unchosen = chosen < 0 || chosen >= PLAYERPROFILE_CAMPAIGNS;
        if (!story && unchosen) playerprofile_SetCurrentCampaign(0);
        int written = playerprofile_WriteCampaignBlock(campaignBlock, (int)sizeof sg.campaignBlock);
        campaignIndex = playerprofile_GetCurrentCampaign();
        if (!story && unchosen) playerprofile_SetCurrentCampaign(chosen);
        if (!written) return 0;  // reported
    }
    bmssave_SetCampaignData(campaignIndex, campaignBlock, BMS_CAMPAIGN_BLOCK_SIZE);

    int result = 0;
    if (!PrepareBuffers()) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_SaveGame()", "Out of memory preparing the saved game");
    } else {
        result = bmssave_SaveBMS(path, savegame_WriteObjects, 1);
    }
    FreeBuffers();
    return result;
}

// Every live object in slot order: decorations as DEC0, the rest as DCBG.
// Free slots, effects, objects without a definition and the mission camera,
// placement ghost and protected effects (ids above 65,000) are not saved.
// The simulation state comes first: it names each object's slot, which the
// loader gives the records as it creates them.
int savegame_WriteObjects(int fileHandle) {
    const DCBSData* registry = dcbs_GetData();
    if (!registry) return 0;
    if (!WriteSimulationState(fileHandle)) return 0;
    uint8_t scripts[SCRIPT_STATE_SIZE];
    scriptbin_EncodeState(scripts);
    if (!binfile_WriteChunk(fileHandle, BMS_ID_SCRS, SCRIPT_STATE_VERSION, scripts, (int)sizeof scripts)) return 0;
    if (!WriteComputerState(fileHandle)) return 0;
    if (!WriteUpgradeSlots(fileHandle)) return 0;
    if (!WriteCommandQueue(fileHandle)) return 0;
    if (!WriteEffects(fileHandle)) return 0;
    // What the staging room chose, which the header and team table lack.
    ServerRules rules;
    server_GetRules(&rules);
    uint8_t staging[BMS_STAG_SIZE];
    byteorder_PutU32(staging, rules.options);
    byteorder_PutS32(staging + 4, rules.victoryCondition);
    for (int t = 0; t < SERVER_TEAMS; t++) byteorder_PutS32(staging + 8 + 4 * t, rules.colours[t]);
    if (!binfile_WriteChunk(fileHandle, BMS_ID_STAG, 0, staging, BMS_STAG_SIZE)) return 0;
    DCBGRecord& record = sg.record;
    uint8_t* bytes = sg.bytes;
    for (int i = 0; i < DCBS_SLOTS; i++) {
        const DCB* object = &registry->slots[i];
        switch (dcbrecord_GetSaveKind(object)) {
        case 1: {
            DEC0Record decoration;
            dcbrecord_CaptureDEC0(object, &decoration);
            dcbrecord_EncodeDEC0(&decoration, bytes);
            if (!binfile_WriteChunk(fileHandle, BMS_ID_DEC0, DCBRECORD_DEC0_VERSION, bytes, DCBRECORD_DEC0_SIZE))
                return 0;
            break;
        }
        case 2:
            dcbrecord_CaptureDCBG(object, &record);
            dcbrecord_EncodeDCBG(&record, bytes);
            if (!binfile_WriteChunk(fileHandle, BMS_ID_DCBG, DCBRECORD_DCBG_VERSION, bytes, DCBRECORD_DCBG_SIZE))
                return 0;
            break;
        default: break;
        }
    }
    return 1;
}

const char* savegame_GetQuickSaveName(void) {
    const MissionSetup* setup = missionsetup_Get();
    if (session_GetView().active) return nullptr;
    if (setup->missiontype == 1) {
        static const char* const names[3] = {"Quicksave_QM", "Quicksave_JT", "Quicksave_VQ"};
        return setup->campaign >= 0 && setup->campaign < 3 ? names[setup->campaign] : nullptr;
    }
    return setup->missiontype == 2 ? "Quicksave" : nullptr;
}

int savegame_QuickSave(void) {
    CreateDirectory(SAVEGAME_FOLDER, nullptr);
    const char* name = savegame_GetQuickSaveName();
    if (!name) return 0;
    str_SafeCopy(sg.quickName, name, sizeof sg.quickName);
    bmsload_SetMapFolder(SAVEGAME_FOLDER);
    char path[64];
    snprintf(path, sizeof path, "%s\\%s.bms", SAVEGAME_FOLDER, sg.quickName);
    // Only a save that reached the disk is announced.
    if (!savegame_SaveGame(path)) return 0;
    snprintf(sg.announcement, sizeof sg.announcement, "%s %s", sg.quickName, text_GetText(TEXT_GAME_SAVED_ID));
    return 1;
}

uint32_t savegame_MeasureUpgradeSlots(void) {
    const DCBSData* registry = dcbs_GetData();
    uint32_t n = 0;
    for (int i = 0; registry && i < DCBS_SLOTS; i++)
        if (CarriesUpgrade(&registry->slots[i])) n++;
    return 4 + n * 12;
}

uint32_t savegame_EncodeUpgradeSlots(uint8_t* out, uint32_t capacity) {
    const DCBSData* registry = dcbs_GetData();
    if (!out || capacity < 4 || !registry) return 0;
    uint32_t at = 4, n = 0;
    for (int i = 0; i < DCBS_SLOTS; i++) {
        const DCB* o = &registry->slots[i];
        if (!CarriesUpgrade(o)) continue;
        if (capacity - at < 12) return 0;
        byteorder_PutU32(out + at, (uint32_t)o->id);
        for (int s = 0; s < 2; s++) {
            const Equipment* q = o->extra->upgradeSlots[s];
            byteorder_PutU32(out + at + 4 + 4 * s, q ? (uint32_t)q->id : 0);
        }
        at += 12;
        n++;
    }
    byteorder_PutU32(out, n);
    return at;
}

int savegame_ApplyUpgradeSlots(const uint8_t* data, uint32_t size) {
    auto refuse = [](const char* why) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_ApplyUpgradeSlots", "The saved upgrade slots are refused: %s",
                       why);
        return 0;
    };
    if (!data || size < 4) return refuse("the block is cut short");
    uint32_t n = byteorder_GetU32(data);
    if (n > (uint32_t)DCBS_SLOTS || size != 4 + n * 12) return refuse("its count does not fit its size");
    // Everything is checked before anything changes.
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t* p = data + 4 + i * 12;
            DCB* o = dcbs_GetDCBByID((int)byteorder_GetU32(p));
            if (!o || !dcbs_HasState(o)) return refuse("an object that is not in the game");
            for (int s = 0; s < 2; s++) {
                uint32_t id = byteorder_GetU32(p + 4 + 4 * s);
                const Equipment* q = id && id <= 0x7FFFFFFFu ? equipment_GetEquipmentByID((int)id) : nullptr;
                if (id != 0 && (!q || (id != (uint32_t)EQUIPMENT_ID_NONE && !(q->slotFlags & EQUIP_SLOT_UPGRADE))))
                    return refuse("equipment that is no upgrade");
                if (pass == 1) o->extra->upgradeSlots[s] = q;
            }
        }
    return 1;
}

uint32_t savegame_MeasureCommandQueue(void) {
    uint32_t n = 0;
    for (int i = 0; i < player_GetCommandCount(); i++)
        if (Pending(player_GetCommand(i))) n++;
    return 4 + n * PLAYER_COMMAND_SIZE;
}

uint32_t savegame_EncodeCommandQueue(uint8_t* out, uint32_t capacity) {
    if (!out || capacity < 4) return 0;
    uint32_t at = 4, n = 0;
    for (int i = 0; i < player_GetCommandCount(); i++) {
        const PlayerCommand* c = player_GetCommand(i);
        if (!Pending(c)) continue;
        if (capacity - at < (uint32_t)PLAYER_COMMAND_SIZE) return 0;
        player_EncodeCommand(c, out + at);
        at += PLAYER_COMMAND_SIZE;
        n++;
    }
    byteorder_PutU32(out, n);
    return at;
}

int savegame_ApplyCommandQueue(const uint8_t* data, uint32_t size) {
    auto refuse = [](const char* why) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "savegame_ApplyCommandQueue", "The saved command queue is refused: %s",
                       why);
        return 0;
    };
    if (!data || size < 4) return refuse("the block is cut short");
    uint32_t n = byteorder_GetU32(data);
    if (n > (uint32_t)PLAYER_QUEUE_SIZE || size != 4 + n * (uint32_t)PLAYER_COMMAND_SIZE)
        return refuse("its count does not fit its size");
    if ((int)n > PLAYER_QUEUE_SIZE - player_GetCommandCount()) return refuse("the queue has no room for it");
    // A command waits at most the network delay and the lead; anything
    // further off did not come from a running game.
    constexpr int32_t kFurthest = 10000;
    int32_t now = gameframe_Get();
    for (uint32_t i = 0; i < n; i++) {
        PlayerCommand c;
        player_DecodeCommand(data + 4 + i * PLAYER_COMMAND_SIZE, &c);
        if (c.frame <= now || c.frame > now + kFurthest) return refuse("a command outside the frames to come");
        if (c.team < 0 || c.team >= TEAM_COUNT) return refuse("a command of no team");
        if (c.count < 0 || c.count > PLAYER_COMMAND_IDS) return refuse("a command naming too many objects");
    }
    for (uint32_t i = 0; i < n; i++) {
        PlayerCommand c;
        player_DecodeCommand(data + 4 + i * PLAYER_COMMAND_SIZE, &c);
        player_AddCommand(&c, c.frame);
    }
    return 1;
}
