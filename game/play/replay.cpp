// Replay files: recording and loading.
//
// Recording must never stop a mission: a replay file that cannot be made or
// appended to is given up without a word, so the file is reached through the
// C library here and not through the file module, which reports a failed
// open as an error. The start of the file (header and setup) is written to a
// temporary name and renamed over the old replay, so a failed start never
// leaves half a header behind.
//
// Loading trusts nothing in the file: the header's sizes must be the ones
// this program writes, only whole records are taken, and every record is cut
// to what a peer's command can hold, as if it had come over the network.
#include "game/play/replay.h"
#include "game/play/missionsetup.h"

#include <cstdio>
#include <cstring>

#include "game/play/gameframe.h"
#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/play/session.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"

static struct {
    char path[PLAYER_PATH];
    int32_t recording;
    PlayerCommand* records;  // "replayclist"
    int32_t count;
    uint8_t start[REPLAY_RECORDS_AT];  // the file's start while it is written
    int32_t commandDelay;              // of the loaded replay's game
    int32_t sessionEnd;                // its frame of the session's end (0: none)
    int32_t recordedDelay;             // of the game being recorded
    int32_t recordedEnd;               // its session's end, once written
    int32_t droppedAt;                 // of the loaded replay's game: the frame it was dropped in (0: none)
} replay;

// --- The setup, field by field --------------------------------------------

static uint8_t* replay_PutText(uint8_t* at, const char* text, int size) {
    memset(at, 0, (size_t)size);
    size_t n = strnlen(text, (size_t)size);
    memcpy(at, text, n);
    return at + size;
}

static const uint8_t* replay_GetText(const uint8_t* at, char* text, int size) {
    memcpy(text, at, (size_t)size);
    text[size - 1] = 0;
    return at + size;
}

static uint8_t* replay_PutWord(uint8_t* at, uint32_t value) {
    byteorder_PutU32(at, value);
    return at + 4;
}

static const uint8_t* replay_GetWord(const uint8_t* at, uint32_t* value) {
    *value = byteorder_GetU32(at);
    return at + 4;
}

void replay_EncodeSetup(const MissionSetup* s, uint8_t out[MISSION_SETUP_FILE_SIZE]) {
    uint8_t* at = out;
    at = replay_PutText(at, s->fileName, sizeof s->fileName);
    at = replay_PutText(at, s->folder, sizeof s->folder);
    const uint32_t words[] = {s->flags,
                              (uint32_t)s->missiontype,
                              (uint32_t)s->unused,
                              (uint32_t)s->gameSpeed,
                              (uint32_t)s->removalDelay,
                              (uint32_t)s->requestedHero,
                              (uint32_t)s->assignedHero,
                              (uint32_t)s->campaign,
                              (uint32_t)s->missionIndex,
                              s->seed,
                              (uint32_t)s->startingResources,
                              (uint32_t)s->countdownMinutes,
                              0,
                              0,
                              (uint32_t)s->localPeerId,
                              (uint32_t)s->victoryCondition,
                              (uint32_t)s->fogMode};
    for (uint32_t w : words) at = replay_PutWord(at, w);
    byteorder_PutF32(out + 32 + 80 + 12 * 4, s->expFactor);
    byteorder_PutF32(out + 32 + 80 + 13 * 4, s->hitPointScale);
    for (const StartSlot& slot : s->startSlots) {
        at = replay_PutText(at, slot.name, sizeof slot.name);
        const uint32_t fields[] = {(uint32_t)slot.peerId,        (uint32_t)slot.kind,       (uint32_t)slot.team,
                                   (uint32_t)slot.faction,       (uint32_t)slot.kest,       (uint32_t)slot.colour,
                                   (uint32_t)slot.allianceGroup, (uint32_t)slot.difficulty, slot.address,
                                   (uint32_t)slot.port,          (uint32_t)slot.sessionTag};
        for (uint32_t w : fields) at = replay_PutWord(at, w);
    }
    at = replay_PutWord(at, (uint32_t)s->startSlotCount);
    for (const KeptUnit& k : s->keptUnits) {
        at = replay_PutText(at, k.name, sizeof k.name);
        byteorder_PutU16(at, k.value);
        byteorder_PutU16(at + 2, k.defID);
        byteorder_PutU16(at + 4, k.level);
        byteorder_PutU16(at + 6, k.expPercent);
        at = replay_PutWord(at + 8, k.flags);
        for (int32_t stat : k.stats) at = replay_PutWord(at, (uint32_t)stat);
        for (const KeptUnitItem& item : k.items) {
            byteorder_PutU16(at, item.id);
            byteorder_PutU16(at + 2, item.value1);
            byteorder_PutU16(at + 4, item.value2);
            byteorder_PutU16(at + 6, item.zero);
            at += 8;
        }
        memcpy(at, k.zero, sizeof k.zero);
        at += sizeof k.zero;
    }
    replay_PutWord(at, (uint32_t)s->keptUnitCount);
}
// The names, 17 words, 12 start slots, their count, 64 kept units, their count.
static_assert(32 + 80 + 17 * 4 + 12 * (32 + 11 * 4) + 4 + 64 * (32 + 8 + 4 + 8 * 4 + 4 * 8 + 16) + 4 ==
              MISSION_SETUP_FILE_SIZE);

void replay_DecodeSetup(const uint8_t in[MISSION_SETUP_FILE_SIZE], MissionSetup* s) {
    memset(s, 0, sizeof *s);
    const uint8_t* at = in;
    at = replay_GetText(at, s->fileName, sizeof s->fileName);
    at = replay_GetText(at, s->folder, sizeof s->folder);
    uint32_t w[17];
    for (uint32_t& word : w) at = replay_GetWord(at, &word);
    s->flags = w[0];
    s->missiontype = (int32_t)w[1];
    s->unused = (int32_t)w[2];
    s->gameSpeed = (int32_t)w[3];
    s->removalDelay = (int32_t)w[4];
    s->requestedHero = (int32_t)w[5];
    s->assignedHero = (int32_t)w[6];
    s->campaign = (int32_t)w[7];
    s->missionIndex = (int32_t)w[8];
    s->seed = w[9];
    s->startingResources = (int32_t)w[10];
    s->countdownMinutes = (int32_t)w[11];
    s->expFactor = byteorder_GetF32(in + 32 + 80 + 12 * 4);
    s->hitPointScale = byteorder_GetF32(in + 32 + 80 + 13 * 4);
    s->localPeerId = (int32_t)w[14];
    s->victoryCondition = (int32_t)w[15];
    s->fogMode = (int32_t)w[16];
    for (StartSlot& slot : s->startSlots) {
        at = replay_GetText(at, slot.name, sizeof slot.name);
        uint32_t f[11];
        for (uint32_t& word : f) at = replay_GetWord(at, &word);
        slot.peerId = (int32_t)f[0];
        slot.kind = (int32_t)f[1];
        slot.team = (int32_t)f[2];
        slot.faction = (int32_t)f[3];
        slot.kest = (int32_t)f[4];
        slot.colour = (int32_t)f[5];
        slot.allianceGroup = (int32_t)f[6];
        slot.difficulty = (int32_t)f[7];
        slot.address = f[8];
        slot.port = (int32_t)f[9];
        slot.sessionTag = (int32_t)f[10];
    }
    uint32_t count;
    at = replay_GetWord(at, &count);
    s->startSlotCount = count <= 12 ? (int32_t)count : 12;
    for (KeptUnit& k : s->keptUnits) {
        at = replay_GetText(at, k.name, sizeof k.name);
        k.value = byteorder_GetU16(at);
        k.defID = byteorder_GetU16(at + 2);
        k.level = byteorder_GetU16(at + 4);
        k.expPercent = byteorder_GetU16(at + 6);
        at = replay_GetWord(at + 8, &k.flags);
        for (int32_t& stat : k.stats) {
            uint32_t v;
            at = replay_GetWord(at, &v);
            stat = (int32_t)v;
        }
        for (KeptUnitItem& item : k.items) {
            item.id = byteorder_GetU16(at);
            item.value1 = byteorder_GetU16(at + 2);
            item.value2 = byteorder_GetU16(at + 4);
            item.zero = byteorder_GetU16(at + 6);
            at += 8;
        }
        memcpy(k.zero, at, sizeof k.zero);
        at += sizeof k.zero;
    }
    at = replay_GetWord(at, &count);
    s->keptUnitCount = count <= 64 ? (int32_t)count : 64;
}

void replay_EncodeStart(const MissionSetup* setup, uint8_t out[REPLAY_RECORDS_AT]) {
    memset(out, 0, REPLAY_HEADER_SIZE);
    byteorder_PutU32(out, REPLAY_MAGIC);
    byteorder_PutU32(out + 4, REPLAY_VERSION);
    byteorder_PutU32(out + 8, REPLAY_HEADER_SIZE);
    byteorder_PutU32(out + 12, MISSION_SETUP_FILE_SIZE);
    byteorder_PutU32(out + 16, PLAYER_COMMAND_SIZE);
    replay_EncodeSetup(setup, out + REPLAY_HEADER_SIZE);
}

// --- Recording --------------------------------------------------------------

int replay_StartRecording(const char* path) {
    replay.recording = 0;
    const MissionSetup& setup = *missionsetup_Get();
    if (!path || (setup.flags & PLAYER_SETUP_PLAYBACK)) return 0;
    if (snprintf(replay.path, sizeof replay.path, "%s", path) >= (int)sizeof replay.path) return 0;
    uint8_t* start = replay.start;
    replay_EncodeStart(&setup, start);
    // The queue stamps the commands the simulation makes itself with the
    // networked game's command delay: a playback needs it to run them in
    // the same frames.
    const SessionView session = session_GetView();
    replay.recordedDelay = session.active ? session.commandDelay : 0;
    replay.recordedEnd = 0;
    byteorder_PutU32(start + REPLAY_DELAY_AT, (uint32_t)replay.recordedDelay);
    char temporary[PLAYER_PATH + 8];
    snprintf(temporary, sizeof temporary, "%s.tmp", path);
    FILE* f = fopen(temporary, "wb");
    if (!f) return 0;
    int written = fwrite(start, 1, sizeof replay.start, f) == sizeof replay.start;
    if (fclose(f) != 0) written = 0;
    if (!written || rename(temporary, path) != 0) {
        remove(temporary);
        return 0;
    }
    replay.recording = 1;
    return 1;
}

// The leader dropped this machine from the game: its mission ends in that
// frame, which the header keeps, so that a playback ends where the game did
// and does not run on past it.
static void replay_NoteDropped(void) {
    int32_t frame = session_GetView().droppedAt;
    if (replay.recordedDelay == 0 || frame <= 0) return;
    FILE* f = fopen(replay.path, "r+b");
    if (!f) return;
    uint8_t word[4];
    byteorder_PutU32(word, (uint32_t)frame);
    if (fseek(f, REPLAY_DROPPED_AT, SEEK_SET) == 0) fwrite(word, 1, sizeof word, f);
    fclose(f);
}

void replay_RefuseLoadedGame(void) {
    const MissionSetup& setup = *missionsetup_Get();
    if (!(setup.flags & PLAYER_SETUP_RECORD)) return;
    if (replay.recording) remove(replay.path);
    replay.recording = 0;
    MissionSetup s = setup;
    s.flags &= ~PLAYER_SETUP_RECORD;
    missionsetup_Set(&s);
    REPORT(ERROR_LEVEL_WARNING, "A loaded game is not recorded: a replay plays its map from the first frame");
}

void replay_StopRecording(void) {
    if (replay.recording) replay_NoteDropped();
    replay.recording = 0;
}
int replay_IsRecording(void) { return replay.recording; }

// A networked game's session can end while the mission goes on (the
// machine conceded as out of sync plays on alone): from then on the queue
// stamps what the simulation orders with no delay, and so must a playback.
// That happens while a recorded command runs (the concede), so the frame is
// noted in the header right after it.
static void replay_NoteSessionEnd(int32_t frame) {
    if (replay.recordedDelay == 0 || replay.recordedEnd != 0 || session_GetView().active) return;
    replay.recordedEnd = frame > 0 ? frame : 1;
    FILE* f = fopen(replay.path, "r+b");
    if (!f) return;
    uint8_t word[4];
    byteorder_PutU32(word, (uint32_t)replay.recordedEnd);
    if (fseek(f, REPLAY_SESSION_END_AT, SEEK_SET) == 0) fwrite(word, 1, sizeof word, f);
    fclose(f);
}

void replay_AppendCommand(const PlayerCommand* command) {
    if (!replay.recording || !command) return;
    uint8_t record[PLAYER_COMMAND_SIZE];
    player_EncodeCommand(command, record);
    FILE* f = fopen(replay.path, "ab");
    if (!f) return;
    fwrite(record, 1, sizeof record, f);
    fclose(f);
    replay_NoteSessionEnd(command->frame);
}

void replay_InitMission(void) {
    replay.recording = 0;
    uint32_t flags = missionsetup_Get()->flags;
    if (!(flags & PLAYER_SETUP_RECORD)) return;
    if ((flags & PLAYER_SETUP_PLAYBACK) || !replay_StartRecording(REPLAY_FILE_NAME)) {
        MissionSetup s = *missionsetup_Get();
        s.flags &= ~PLAYER_SETUP_RECORD;
        missionsetup_Set(&s);
    }
}

// --- Loading ----------------------------------------------------------------

void replay_Free(void) {
    if (replay.records) MEM_FREE(replay.records);
    replay.records = nullptr;
    replay.count = 0;
    replay.commandDelay = 0;
    replay.sessionEnd = 0;
    replay.droppedAt = 0;
    player_SetReplayRecords(nullptr, 0);
}

int32_t replay_GetDroppedFrame(void) { return replay.droppedAt; }

int32_t replay_GetCommandDelay(void) {
    if (replay.sessionEnd > 0 && gameframe_Get() >= replay.sessionEnd) return 0;
    return replay.commandDelay;
}

int replay_GetRecordCount(void) { return replay.count; }
const PlayerCommand* replay_GetRecords(void) { return replay.records; }

int replay_IsPlayableSetup(const MissionSetup* setup) {
    if (!setup) return 0;
    if (!mission_IsSafeFileName(setup->fileName, sizeof setup->fileName) || !setup->fileName[0]) return 0;
    if (!mission_IsSafeFolder(setup->folder, sizeof setup->folder)) return 0;
    if (setup->gameSpeed < 1 || setup->gameSpeed > 1000) return 0;
    return setup->missiontype >= 1 && setup->missiontype <= 3;
}

int replay_LoadBuffer(const uint8_t* data, int length) {
    replay_Free();
    if (!data || length < REPLAY_RECORDS_AT) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()", "Not a replay: %i bytes", length);
        return 0;
    }
    uint32_t magic = byteorder_GetU32(data), headerSize = byteorder_GetU32(data + 8),
             setupSize = byteorder_GetU32(data + 12), recordSize = byteorder_GetU32(data + 16);
    // The version is not checked: the sizes say whether this program can read it.
    if (magic != REPLAY_MAGIC || headerSize != REPLAY_HEADER_SIZE || setupSize != MISSION_SETUP_FILE_SIZE ||
        recordSize != PLAYER_COMMAND_SIZE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()",
                       "Not a replay this program reads (magic %08x, sizes %u, %u, %u)", magic, headerSize, setupSize,
                       recordSize);
        return 0;
    }
    uint32_t delay = byteorder_GetU32(data + REPLAY_DELAY_AT);
    if (delay > REPLAY_MAX_COMMAND_DELAY) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()", "Not a replay this program reads (command delay %u)",
                       delay);
        return 0;
    }
    int count = (length - REPLAY_RECORDS_AT) / PLAYER_COMMAND_SIZE;
    if (count > 0) {
        replay.records = (PlayerCommand*)MEM_ALLOC((uint32_t)count * sizeof(PlayerCommand), 0, "replayclist");
        if (!replay.records) return 0;
    }
    int kept = 0, dropped = 0, groupStart = 0;
    for (int i = 0; i < count; i++) {
        PlayerCommand& c = replay.records[kept];
        player_DecodeCommand(data + REPLAY_RECORDS_AT + PLAYER_COMMAND_SIZE * i, &c);
        // Bounded as a peer's command is: the executors then see nothing a
        // peer could not have sent.
        player_ToWireForm(&c);
        if (kept > groupStart && replay.records[kept - 1].frame != c.frame) groupStart = kept;
        // A networked game ran no more of one side's commands in a frame
        // than its peers take: a replay of one plays no more either.
        if (delay > 0) {
            int side = player_GetCommandSide(&c), same = 0;
            for (int k = groupStart; k < kept; k++) same += player_GetCommandSide(&replay.records[k]) == side;
            if (same >= PLAYER_SIDE_COMMANDS_PER_FRAME) {
                dropped++;
                continue;
            }
        }
        kept++;
    }
    if (dropped > 0)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()", "%i records past %i of one side in a frame dropped",
                       dropped, PLAYER_SIDE_COMMANDS_PER_FRAME);
    // A recording cut short (the program stopped while appending, a copy
    // cut off) ends in part of a record: that part is not played, and the
    // game from there on is not the recorded one, so it is said.
    int partial = (length - REPLAY_RECORDS_AT) % PLAYER_COMMAND_SIZE;
    if (partial != 0)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()",
                       "The replay ended early: %i bytes of a last record after frame %i are not played", partial,
                       kept > 0 ? (int)replay.records[kept - 1].frame : 0);
    count = kept;
    replay.count = count;
    replay.commandDelay = (int32_t)delay;
    uint32_t end = byteorder_GetU32(data + REPLAY_SESSION_END_AT);
    replay.sessionEnd = end <= 0x7FFFFFFF ? (int32_t)end : 0;
    uint32_t droppedAt = byteorder_GetU32(data + REPLAY_DROPPED_AT);
    replay.droppedAt = droppedAt <= 0x7FFFFFFF ? (int32_t)droppedAt : 0;
    MissionSetup setup;
    replay_DecodeSetup(data + REPLAY_HEADER_SIZE, &setup);
    // The setup names the map to load and how to run it: checked as a saved
    // game's is before anything of it is taken.
    if (!replay_IsPlayableSetup(&setup)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()",
                       "Not a replay this program plays (map, folder, speed %i or mission type %i)", setup.gameSpeed,
                       setup.missiontype);
        replay_Free();
        return 0;
    }
    setup.flags |= PLAYER_SETUP_PLAYBACK;
    missionsetup_Set(&setup);
    player_SetReplayRecords(replay.records, replay.count);
    return 1;
}

int replay_Load(const char* path) {
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return 0;  // no replay to play: the caller stays where it was
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || size > 0x40000000L || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "replay_Load()", "Unreadable replay: %s", path);
        return 0;
    }
    uint8_t* data = size > 0 ? (uint8_t*)MEM_ALLOC((uint32_t)size, MEMA_TEMPORARY, "replayfile") : nullptr;
    size_t got = data ? fread(data, 1, (size_t)size, f) : 0;
    fclose(f);
    int ok = replay_LoadBuffer(data, (int)got);
    if (data) MEM_FREE(data);
    return ok;
}
