// Shared set-up of the map file tests: the object tests' fresh folder with
// the demo tables, the demo maps copied into "maps", and a small chunk
// editor that takes a map file apart and puts it back together with its
// checksum, so a test can change one chunk and nothing else.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/bmsload.h"
#include "game/play/bmssave.h"
#include "game/play/gameloop.h"
#include "game/play/missionsetup.h"
#include "shared/core/binfile.h"
#include "shared/core/util.h"
#include "support/objects_fixture.h"

namespace bmstest {

struct Chunk {
    uint32_t id;
    uint32_t version;
    std::vector<uint8_t> body;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline uint32_t U32(const uint8_t* p) { return byteorder_GetU32(p); }

// The chunk run of a well-formed file.
inline std::vector<Chunk> Split(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    for (size_t at = 16; at + 16 <= file.size();) {
        uint32_t size = U32(&file[at + 8]);
        if (at + 16 + size > file.size()) break;
        chunks.push_back({U32(&file[at]), U32(&file[at + 4]),
                          std::vector<uint8_t>(file.begin() + (long)at + 16, file.begin() + (long)(at + 16 + size))});
        at += 16 + size;
    }
    return chunks;
}

// Patches the container's checksum over everything after the file header.
inline void FixCrc(std::vector<uint8_t>& file) {
    if (file.size() < 16) return;
    uint32_t crc = util_Crc32(0, file.data() + 16, file.size() - 16);
    byteorder_PutU32(&file[12], crc);
}

inline std::vector<uint8_t> Join(const std::vector<Chunk>& chunks, uint32_t userValue = BMS_USER_VALUE) {
    std::vector<uint8_t> file(16, 0);
    byteorder_PutU32(&file[0], BINFILE_MAGIC);
    byteorder_PutU32(&file[4], BINFILE_VERSION);
    byteorder_PutU32(&file[8], userValue);
    for (const Chunk& c : chunks) {
        size_t at = file.size();
        file.resize(at + 16 + c.body.size());
        byteorder_PutU32(&file[at], c.id);
        byteorder_PutU32(&file[at + 4], c.version);
        byteorder_PutU32(&file[at + 8], (uint32_t)c.body.size());
        if (!c.body.empty()) memcpy(&file[at + 16], c.body.data(), c.body.size());
    }
    FixCrc(file);
    return file;
}

inline Chunk* Find(std::vector<Chunk>& chunks, uint32_t id, int nth = 0) {
    for (Chunk& c : chunks)
        if (c.id == id && nth-- == 0) return &c;
    return nullptr;
}

inline int CountOf(const std::vector<Chunk>& chunks, uint32_t id) {
    int n = 0;
    for (const Chunk& c : chunks) n += c.id == id;
    return n;
}

// Strip bytes: the count, then per strip its point count, flags, value and
// 36-byte points, each strip a short straight run of `points` points on the
// map (a count above 100 says more points than the table of a strip holds).
inline std::vector<uint8_t> StripBytes(const std::vector<int>& pointCounts) {
    std::vector<uint8_t> b(4, 0);
    byteorder_PutU32(&b[0], (uint32_t)pointCounts.size());
    for (size_t s = 0; s < pointCounts.size(); s++) {
        size_t at = b.size();
        b.resize(at + 12 + (size_t)pointCounts[s] * 36, 0);
        byteorder_PutU32(&b[at], (uint32_t)pointCounts[s]);
        for (int i = 0; i < pointCounts[s]; i++) {
            uint8_t* p = &b[at + 12 + (size_t)i * 36];
            byteorder_PutF32(p + 4, 4.0f + 0.5f * (float)i);
            byteorder_PutF32(p + 8, 2.0f + (float)s);
            byteorder_PutF32(p + 12, 5.0f);
            byteorder_PutF32(p + 16, 1.0f);
            byteorder_PutF32(p + 28, 1.0f);
        }
    }
    return b;
}

constexpr const char* kSkirmish = "Twin Fords.bms";
constexpr const char* kSaved = "Ember Hollow.bms";

class BmsTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        std::filesystem::create_directory("maps");
        for (const char* name : {kSkirmish, kSaved})
            std::filesystem::copy_file(std::string(ORU_FIXTURES) + "/maps/" + name, std::string("maps/") + name);
        bmsload_Init();
        bmssave_Init();
        bmsload_FreeKept();
        bmssave_Reset();
        bmsload_SetMapFolder("maps");
        bmsload_SetLanguageMapName(nullptr);
        gameloop_SetState(MAIN_STATE_NULL);
    }
    void TearDown() override {
        bmsload_FreeKept();
        bmsload_FreeStringTable();
        bmssave_Reset();
        ObjectsTest::TearDown();
    }

    static std::vector<Chunk> MapChunks(const char* name) { return Split(ReadBytes(std::string("maps/") + name)); }
    // Writes chunks as maps/<name> and loads it fully.
    static int LoadChunks(const std::vector<Chunk>& chunks, const char* name = "test.bms") {
        WriteBytes(std::string("maps/") + name, Join(chunks));
        return bmsload_LoadMap(name, nullptr);
    }
};

// A skirmish set up as a mission start sees it, with a folder for saved games.
class SaveSetupTest : public BmsTest {
protected:
    explicit SaveSetupTest(const char* map = kSkirmish) : map(map) {}
    void SetUp() override {
        BmsTest::SetUp();
        std::filesystem::create_directory("SavedGames");
        MissionSetup* s = missionsetup_Edit();
        *s = MissionSetup{};
        strcpy(s->fileName, map);
        strcpy(s->folder, "maps");
        s->missiontype = 2;
    }
    void TearDown() override {
        gameloop_SetState(MAIN_STATE_NULL);
        *missionsetup_Edit() = MissionSetup{};
        BmsTest::TearDown();
    }
    const char* map;
};

}  // namespace bmstest
