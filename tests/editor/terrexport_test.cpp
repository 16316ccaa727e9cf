// Export of the game's map file from the map document: the object records,
// the exported levels, the header's team counts and sizes, the strip table,
// the message log, a failed export that keeps the old file, and an
// independent reader of the file's framing and records. The status bar's
// panes sit here too: they show the document and the export's neighbour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/animtable.h"
#include "editor/buildtreedlg.h"
#include "editor/export.h"
#include "editor/objtype.h"
#include "editor/soundlist.h"
#include "editor/statusbar.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terrexport.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "game/play/bmsformat.h"
#include "game/play/bmssave.h"
#include "game/sim/dcbrecord.h"
#include "game/sim/teammgr.h"
#include "platform/win32/winctl.h"
#include "platform/win32/wincursor.h"
#include "shared/core/binfile.h"
#include "shared/core/rand.h"
#include "shared/world/strips.h"
#include "support/child_process.h"
#include "support/editor_defs.h"
#include "support/export_map.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;

// ---- an independent reader: the file's framing and the fields the editor writes

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // The bytes are put together lowest first, whatever the machine's own order or the offset's
    // alignment. Each is widened before its shift, so a high byte of 0x80 or more does not run
    // into an int's sign. The caller must make sure that four bytes exist at the offset.
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
float GetFloat(const std::vector<uint8_t>& b, size_t at) {
    uint32_t bits = Get32(b, at);
    float f;
    // The bits are copied instead of read through a cast pointer, which would break the language's
    // aliasing rules.
    memcpy(&f, &bits, sizeof f);
    return f;
}
uint32_t Tag(const char* four) {
    // The first letter goes into the highest byte: "HDR0" becomes 0x48445230. Since Get32 reads
    // the lowest byte first, the letters stand reversed in the file. Exactly four characters are
    // needed, so "GEN " keeps its space.
    return (uint32_t)four[3] | (uint32_t)four[2] << 8 | (uint32_t)four[1] << 16 | (uint32_t)four[0] << 24;
}

struct RawChunk {
    uint32_t id, version;
    std::vector<uint8_t> body;
};

// A 16-byte file header, then chunks of a 16-byte head (id, version, size,
// reserved) and their bodies, to the file's end exactly.
bool ReadFraming(const std::string& path, std::vector<RawChunk>* chunks) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and fails here too, so callers need no check of
    // their own for a missing file.
    if (file.size() < 16) return false;
    size_t at = 16;
    while (at < file.size()) {
        if (at + 16 > file.size()) return false;
        uint32_t size = Get32(file, at + 8);
        // The size is compared with what is left after the head. The check above ensures that at +
        // 16 is within the file, so the subtraction cannot wrap. A body may end exactly at the
        // file's end, which then ends the loop.
        if (size > file.size() - at - 16) return false;
        chunks->push_back({Get32(file, at), Get32(file, at + 4),
                           std::vector<uint8_t>(file.begin() + (long)at + 16, file.begin() + (long)(at + 16 + size))});
        at += 16 + size;
    }
    return true;
}

// The pointers lead into the caller's vector, which must outlive them and must not grow meanwhile.
// This is why the tests keep the result of Export() in a variable before they search it.
std::vector<const RawChunk*> All(const std::vector<RawChunk>& chunks, const char* id) {
    std::vector<const RawChunk*> out;
    for (const RawChunk& c : chunks)
        if (c.id == Tag(id)) out.push_back(&c);
    return out;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int boxes;
std::string lastBox;
// Stands in for the message box during a test, so no dialog waits for a click. It counts the
// calls, keeps the last text and answers 1, the value of IDOK.
int CaptureBox(HWND, const char* text, const char*, UINT) {
    boxes++;
    lastBox = text;
    return 1;
}
void NoPause(unsigned) {}

class TerrExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp before anything has been started. TearDown still runs, and its
        // own check keeps it from shutting down what was never set up.
        if (!LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        binfile_Init();
        bmssave_Init();
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objtype_Reset();
        rand_Seed(0, 7);
        terrobj_SetMessageBox(nullptr, CaptureBox);
        export_SetMessageBox(nullptr, CaptureBox);
        boxes = 0;
        path = folder / "out.bms";
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Strips are freed here and not in the test that makes them, so that they go even when a
        // failed ASSERT ends that test early.
        strip_FreeAll();
        terrobj_SetMessageBox(nullptr, nullptr);
        export_SetMessageBox(nullptr, nullptr);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Writes the document to the fixture's path and splits the result into chunks. It uses EXPECT
    // because an ASSERT can only stand in a function that returns nothing; after a failure the
    // caller goes on with an empty or partial list.
    std::vector<RawChunk> Export() {
        std::vector<RawChunk> chunks;
        EXPECT_EQ(export_WriteBms(path.c_str()), 1) << terr_ExportFailure();
        EXPECT_TRUE(ReadFraming(path, &chunks));
        return chunks;
    }
    // Placing takes no team, so the team is written into the slot afterwards. The position is
    // snapped on the way, so a test should compare with the stored object and not with the x and y
    // it passed.
    int Place(int def, int x, int y, int team) {
        int slot = terr_PlaceObjectSnapped((float)x, (float)y, def);
        EXPECT_GE(slot, 0) << def;
        if (slot >= 0) terr_GetObject(slot)->team = team;
        return slot;
    }
    testsupport::TempFolder folder{"terrexport"};
    std::string path;
};

// The game's own chunk reader walks the file and counts its chunks.
int counted[2];
int CountDEC0(uint32_t, void*, uint32_t) { return ++counted[0], 1; }
int CountDCBE(uint32_t, void*, uint32_t) { return ++counted[1], 1; }
int GameReaderCounts(const std::string& path, int* dec0, int* dcbe) {
    static const MapChunkHandler table[] = {
        {BMS_ID_DEC0, "DEC0", CountDEC0}, {BMS_ID_DCBE, "DCBE", CountDCBE}, {0, "", nullptr}};
    // The handlers count in variables that outlast the call, so each read must start from zero.
    // The table is passed without a length; its entry with id 0 and no handler marks the end.
    counted[0] = counted[1] = 0;
    uint32_t checksum = 0;
    int ok = binfile_ReadBinFile(path.c_str(), table, nullptr, &checksum);
    *dec0 = counted[0];
    *dcbe = counted[1];
    return ok;
}

TEST_F(TerrExportTest, AMapWithoutObjectsHasNoObjectChunks) {
    std::vector<RawChunk> chunks = Export();
    int dec0 = -1, dcbe = -1;
    ASSERT_TRUE(GameReaderCounts(path, &dec0, &dcbe));
    EXPECT_EQ(dec0, 0);
    EXPECT_EQ(dcbe, 0);
    EXPECT_TRUE(All(chunks, "DEC0").empty());
    EXPECT_TRUE(All(chunks, "DCBE").empty());
    ASSERT_EQ(All(chunks, "HDR0").size(), 1u);
    EXPECT_EQ(All(chunks, "HDR0")[0]->body.size(), (size_t)BMS_HEADER_SIZE);
    EXPECT_EQ(export_GetLog()->count, 0);
}

TEST_F(TerrExportTest, AnObjectWhoseDefinitionIsGoneIsSkippedAndLogged) {
    Place(kWarrior, 10, 10, 1);
    int gone = Place(kWarrior, 20, 10, 1);
    // The id is changed only after placing, as placing needs a definition that exists. The export
    // must still succeed: it writes the other warrior, drops this one and names the id in a single
    // warning.
    terr_GetObject(gone)->id = 59999;  // no such definition
    std::vector<RawChunk> chunks = Export();
    EXPECT_EQ(All(chunks, "DCBE").size(), 1u);
    const ExportMessageLog* log = export_GetLog();
    ASSERT_EQ(log->count, 1);
    EXPECT_EQ(log->warnings, 1);
    EXPECT_EQ(log->entries[0].kind, EXPORT_WARNING);
    EXPECT_NE(strstr(log->entries[0].text, "59999"), nullptr) << log->entries[0].text;
}

TEST_F(TerrExportTest, LevelsAreExportedByUnitTypeAndDecorationsCarryNone) {
    struct Case {
        int def, level, exported;
    } cases[] = {{kPriestKnight, 3, 8}, {kKest, 25, 11},   {kKest, 4, 14},       {kPriestKnight, -1, 6},
                 {kWarrior, 20, 20},    {kWarrior, 21, 1}, {kSentryTower, 9, 9}, {kSentryTower, 30, 1}};
    // The expected values fit one rule: a level out of range counts as 1, then the unit type's
    // offset is added. The priest knight adds 5, so 3 gives 8 and -1 gives 6; the kest adds 10, so
    // 4 gives 14 and 25 gives 11. Warriors and towers add nothing. Level 20 is still accepted, 21
    // is not.
    for (const Case& c : cases)
        EXPECT_EQ(terr_MapLevelForExport(c.def, c.level), c.exported) << c.def << " " << c.level;
    EXPECT_EQ(terr_MapLevelForExport(59999, 3), 0);

    terr_GetObject(Place(kPriestKnight, 10, 10, 1))->level = 3;
    terr_GetObject(Place(kKest, 20, 10, 1))->level = 25;
    Place(kOakTree, 30, 10, 0);
    std::vector<RawChunk> chunks = Export();
    std::vector<const RawChunk*> dcbe = All(chunks, "DCBE");
    // The chunks come in the order of placing, so the knight is first and the kest second. The oak
    // tree takes no place among them, as it goes into a DEC0 chunk.
    ASSERT_EQ(dcbe.size(), 2u);
    DCBERecord knight{}, kest{};
    ASSERT_TRUE(dcbrecord_DecodeDCBE(dcbe[0]->body.data(), (uint32_t)dcbe[0]->body.size(), dcbe[0]->version, &knight));
    ASSERT_TRUE(dcbrecord_DecodeDCBE(dcbe[1]->body.data(), (uint32_t)dcbe[1]->body.size(), dcbe[1]->version, &kest));
    EXPECT_EQ(knight.level, 8);
    EXPECT_EQ(kest.level, 11);
    std::vector<const RawChunk*> dec0 = All(chunks, "DEC0");
    ASSERT_EQ(dec0.size(), 1u);
    EXPECT_EQ(dec0[0]->body.size(), (size_t)DCBRECORD_DEC0_SIZE);
    EXPECT_EQ(dec0[0]->version, 0u);
    EXPECT_EQ(dcbe[0]->version, 1u);
}

TEST_F(TerrExportTest, PlayerTeamsAreCountedInTheHeader) {
    struct Case {
        int players, counted, all;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 3}};
    for (const Case& c : cases) {
        teamedit_ResetTeams();
        for (int t = 1; t <= c.players; t++) teamedit_GetTeam(t)->attributes |= TEAMEDIT_PLAYER;
        std::vector<RawChunk> chunks = Export();
        ASSERT_EQ(All(chunks, "HDR0").size(), 1u);
        const std::vector<uint8_t>& h = All(chunks, "HDR0")[0]->body;
        // The first count stops at 2 while the one after it goes on: three player teams give 2 and
        // 3.
        EXPECT_EQ(Get32(h, 65552), (uint32_t)c.counted) << c.players;
        EXPECT_EQ(Get32(h, 65556), (uint32_t)c.all) << c.players;
        // Each team has a 20-byte entry with the player bit lowest in its first word; team 3's
        // entry starts at 65604 + 60 = 65664. The loop also checks that the bit is clear for team
        // 0 and for the teams after the last player.
        for (int t = 0; t < 16; t++)
            EXPECT_EQ(Get32(h, 65604 + 20 * (size_t)t) & 1u, t >= 1 && t <= c.players ? 1u : 0u) << t;
    }
}

// The map's tables reach their chunks: the text, animation and sound lists,
// the 16 team records, the diplomacy bytes (each value's low byte) and the
// build tree's masks at bytes 4, 8 and 12.
TEST_F(TerrExportTest, TheTablesReachTheirChunks) {
    stringtable_AddString("Hold the bridge");
    // An empty text keeps its place in the list: the count rises to 2 and the body gains just a
    // terminating zero. In the same way the animation added twice below is stored twice, not
    // merged.
    stringtable_AddString("");
    soundlist_AddString("voices\\hail.wav");
    animtable_AddAnim("walk.gr2");
    animtable_AddAnim("walk.gr2");
    teamedit_GetTeam(2)->attributes |= TEAMEDIT_PLAYER;
    teamedit_GetTeam(2)->plat = 321;
    const int32_t seven = 7;
    memcpy(teamedit_GetTeam(2)->reserved, &seven, sizeof seven);
    teamedit_SetDiplomacy(4, 5, TEAMEDIT_ALLIED);
    buildtreedlg_SetMask(0, 0x0C00);
    buildtreedlg_SetMask(2, 0x1001);
    std::vector<RawChunk> chunks = Export();
    // The expected bodies contain zero bytes, so each is built with its length; without it the
    // string would stop at the first zero. The text table has 12 bytes of head, 16 for "Hold the
    // bridge" with its zero and 1 for the empty text, 29 in all. The sound list's head has only 8
    // bytes, and 8 + 16 gives 24.
    struct Case {
        const char* id;
        std::string body;
    } cases[] = {
        {"STBL", std::string("\x01\0\0\0\x02\0\0\0\0\0\0\0Hold the bridge\0\0", 29)},
        {"SNDL", std::string("\x01\0\0\0\0\0\0\0voices\\hail.wav\0", 24)},
        {"ATBL", std::string("\x01\0\0\0\x02\0\0\0\0\0\0\0walk.gr2\0walk.gr2\0", 30)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(All(chunks, c.id).size(), 1u) << c.id;
        const std::vector<uint8_t>& body = All(chunks, c.id)[0]->body;
        EXPECT_EQ(std::string(body.begin(), body.end()), c.body) << c.id;
    }
    ASSERT_EQ(All(chunks, "TEAM").size(), 16u);
    const std::vector<uint8_t>& team2 = All(chunks, "TEAM")[2]->body;
    ASSERT_EQ(team2.size(), 1256u);
    EXPECT_EQ(Get32(team2, 0), 2u);
    EXPECT_EQ(std::string((const char*)&team2[4]), teamedit_GetTeam(2)->name);
    EXPECT_EQ(Get32(team2, 36) & 1u, 1u);
    EXPECT_EQ(Get32(team2, 52), 2u);
    EXPECT_EQ(Get32(team2, 60), 321u);
    // The team group of the team dialog reaches the chunk, and the game's reader reads it back.
    EXPECT_EQ(Get32(team2, 188), 7u);
    TeamRecord back{};
    ASSERT_TRUE(teammgr_DecodeTeam(team2.data(), (int)team2.size(), &back));
    int32_t group = 0;
    memcpy(&group, back.reserved, sizeof group);
    EXPECT_EQ(group, 7);
    ASSERT_EQ(All(chunks, "DIPT").size(), 1u);
    const std::vector<uint8_t>& dipt = All(chunks, "DIPT")[0]->body;
    ASSERT_EQ(dipt.size(), 256u);
    // The table has one row of 16 bytes per team, so team 4's stance towards team 5 is byte 69.
    // The three checks after it look at bytes the test did not set: a team towards itself, a row
    // for team 0 and an ordinary pair.
    EXPECT_EQ(dipt[4 * 16 + 5], 2);
    EXPECT_EQ(dipt[3 * 16 + 3], 2);
    EXPECT_EQ(dipt[0 * 16 + 7], 0);
    EXPECT_EQ(dipt[7 * 16 + 1], 1);
    ASSERT_EQ(All(chunks, "BTDL").size(), 1u);
    const std::vector<uint8_t>& btdl = All(chunks, "BTDL")[0]->body;
    ASSERT_EQ(btdl.size(), 280u);
    EXPECT_EQ(Get32(btdl, 0), 0u);
    // Mask i sits at byte 4 + 4 * i: mask 0 at 4 and mask 2 at 12. Mask 1 was not set and must be
    // zero, as must the 264 bytes after the first 16.
    EXPECT_EQ(Get32(btdl, 4), 0x0C00u);
    EXPECT_EQ(Get32(btdl, 8), 0u);
    EXPECT_EQ(Get32(btdl, 12), 0x1001u);
    EXPECT_EQ(std::vector<uint8_t>(btdl.begin() + 16, btdl.end()), std::vector<uint8_t>(264, 0));
}

TEST_F(TerrExportTest, AStripPointsFlagsWordComesFirst) {
    const float points[12] = {10, 10, 6, 2, 20, 12, 6, 2, 30, 10, 6, 2};
    const int32_t users[3] = {2, 0, 5};
    int index = -1;
    ASSERT_NE(strip_Create(&index, 3, points, nullptr, users, 0x2A, 9), nullptr);
    std::vector<RawChunk> chunks = Export();
    ASSERT_EQ(All(chunks, "STRP").size(), 1u);
    const std::vector<uint8_t>& s = All(chunks, "STRP")[0]->body;
    ASSERT_EQ(Get32(s, 0), 1u);   // strips
    ASSERT_EQ(Get32(s, 4), 3u);   // points
    EXPECT_EQ(Get32(s, 12), 9u);  // the word stored before the flags' word
    const size_t first = 16;
    // A point's record takes 36 bytes, so the flags of the three points are at 0, 36 and 72 from
    // the first and must read 2, 0 and 5. X and y follow the flags directly.
    EXPECT_EQ(Get32(s, first), 2u);
    EXPECT_FLOAT_EQ(GetFloat(s, first + 4), 10.0f);
    EXPECT_FLOAT_EQ(GetFloat(s, first + 8), 10.0f);
    EXPECT_FLOAT_EQ(GetFloat(s, first + 16), 2.0f);  // width
    EXPECT_EQ(Get32(s, first + 36), 0u);
    EXPECT_EQ(Get32(s, first + 72), 5u);
    // The game's decoder takes the table.
    MapStripHead heads[1];
    EXPECT_EQ(bmsformat_DecodeStrips(s.data(), (uint32_t)s.size(), heads, 1), 1);
}

TEST_F(TerrExportTest, AMapOf96By160KeepsItsSizeAndTheGamesCostLayers) {
    ASSERT_TRUE(terr_NewMap(96, 160));
    // At two world units a cell this map is 192 by 320 units. The warrior at (150, 300) would be
    // outside a map of 64 x 64, so finding it in the runner's list shows that the larger size was
    // really used.
    Place(kWarrior, 150, 300, 1);
    std::vector<RawChunk> chunks = Export();
    const std::vector<uint8_t>& h = All(chunks, "HDR0")[0]->body;
    EXPECT_EQ(Get16(h, 65560), 96);
    EXPECT_EQ(Get16(h, 65562), 160);
    // 2 x 128 by 2 x 256 cells of one byte each.
    ASSERT_EQ(All(chunks, "COST").size(), 1u);
    // Each side is raised to the next power of two and then doubled: 96 to 128 to 256, and 160 to
    // 256 to 512.
    EXPECT_EQ(All(chunks, "COST")[0]->body.size(), 256u * 512u);
    EXPECT_EQ(All(chunks, "CSKY")[0]->body.size(), 256u * 512u);
    const std::vector<uint8_t>& gen = All(chunks, "GEN ")[0]->body;
    MapTerrainSize size{};
    ASSERT_TRUE(bmsformat_DecodeTerrainSize(gen.data(), (uint32_t)gen.size(), &size));
    EXPECT_EQ(size.width, 96u);
    EXPECT_EQ(size.height, 160u);
    // Heights belong to the corners of the cells, so both sides have one more than the size;
    // textures belong to the cells themselves.
    EXPECT_EQ(All(chunks, "HMAP")[0]->body.size(), 97u * 161u);
    EXPECT_EQ(All(chunks, "TMAP")[0]->body.size(), 96u * 160u);
    MapHeader header{};
    EXPECT_TRUE(bmsformat_DecodeHeader(h.data(), (uint32_t)h.size(), All(chunks, "HDR0")[0]->version, &header));
    EXPECT_EQ(header.width, 96);
    // The whole game reader, in the simulation runner, plays it.
    testsupport::ChildResult run = testsupport::RunProgram(
        ORU_SIMRUN_EXE, {"--data", ORU_RUN_DIR, "--map", path, "--frames", "2", "--list-objects"},
        testsupport::ChildOptions{}, std::chrono::seconds(120));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("def=10 team=1 x=150 y=300"), std::string::npos) << run.err;
}

// The export benchmark's map (256 x 256, 16,000 oak trees and 500 warriors set
// straight into the object slots) exports to the very bytes it did before the
// writer's buffers were made to grow by doubling: the file's size and digest
// were recorded then.
TEST_F(TerrExportTest, TheBenchmarksMapExportsTheRecordedBytes) {
    ASSERT_TRUE(terr_NewMap(testsupport::kExportMapSide, testsupport::kExportMapSide));
    ASSERT_TRUE(testsupport::FillExportMap());
    ASSERT_EQ(export_WriteBms(path.c_str()), 1) << terr_ExportFailure();
    const std::string bytes = FileText(path);
    uint64_t digest = 1469598103934665603ull;  // FNV-1a
    // Reading the bytes as unsigned keeps values from 0x80 up from being sign-extended over the
    // digest's upper bits. The product wraps at 64 bits, which is well defined for unsigned
    // numbers.
    for (unsigned char c : bytes) digest = (digest ^ c) * 1099511628211ull;
    EXPECT_EQ(bytes.size(), 2131969u);
    EXPECT_EQ(digest, 16658557992560862948ull);
}

TEST_F(TerrExportTest, TheRecordsHoldTheFieldsAsPlaced) {
    TerrMapInfo info = *terr_GetMapInfo();
    info.nameTextId = 101;
    info.descTextId = 102;
    info.objectiveTextId = 103;
    info.areaTextId = 104;
    terr_SetMapInfo(&info);
    teamedit_GetTeam(2)->attributes |= TEAMEDIT_PLAYER;
    struct Placed {
        int def, x, y, team, slot;
        bool decoration;
    } placed[] = {{kSpearman, 10, 10, 1, -1, false}, {kRaider, 20, 14, 2, -1, false},
                  {kGarrison, 40, 40, 1, -1, false}, {kOakTree, 60, 20, 0, -1, true},
                  {kDrillPit, 80, 80, 2, -1, false}, {kOakTree, 62, 20, 0, -1, true}};
    // The loop takes each entry by reference, because the slot stored here is needed again when
    // the records are compared.
    for (Placed& p : placed) {
        p.slot = Place(p.def, p.x, p.y, p.team);
        terr_GetObject(p.slot)->level = 2;
    }
    std::vector<RawChunk> chunks = Export();
    const std::vector<uint8_t>& h = All(chunks, "HDR0")[0]->body;
    EXPECT_EQ(Get16(h, 4), 101);
    EXPECT_EQ(Get16(h, 6), 102);
    EXPECT_EQ(Get16(h, 8), 103);
    EXPECT_EQ(Get16(h, 10), 104);
    EXPECT_EQ(Get16(h, 65560), 64);
    EXPECT_EQ(Get16(h, 65562), 64);
    EXPECT_EQ(Get32(h, 65604 + 20 * 2), 1u);  // team 2: the player bit
    EXPECT_EQ(h[65604 + 20 * 2 + 8], 2);      // its megafaction
    std::vector<const RawChunk*> dcbe = All(chunks, "DCBE"), dec0 = All(chunks, "DEC0");
    ASSERT_EQ(dcbe.size(), 4u);
    ASSERT_EQ(dec0.size(), 2u);
    size_t nextDcbe = 0, nextDec0 = 0;
    for (const Placed& p : placed) {
        const TerrObject* o = terr_GetObject(p.slot);
        // Decorations and other objects go to different chunks, each kind in the order of placing,
        // so each has its own counter. The garrison is dcbe[2]; the oak tree after it is dec0[0],
        // and the drill pit after that is dcbe[3].
        const RawChunk* c = p.decoration ? dec0[nextDec0++] : dcbe[nextDcbe++];
        const std::vector<uint8_t>& b = c->body;
        EXPECT_EQ(Get32(b, 0), (uint32_t)p.def);
        EXPECT_EQ(Get32(b, 4), (uint32_t)o->unitid);
        EXPECT_FLOAT_EQ(GetFloat(b, 12), o->position[0]);
        EXPECT_FLOAT_EQ(GetFloat(b, 16), o->position[1]);
        EXPECT_FLOAT_EQ(GetFloat(b, 24), o->rotation[2]);
        // Both kinds of record share the fields checked so far. The team at 100 and the level at
        // 128 are checked only in the 176-byte DCBE record.
        if (p.decoration) continue;
        EXPECT_EQ(b.size(), 176u);
        EXPECT_EQ(Get32(b, 100), (uint32_t)p.team);
        EXPECT_EQ(Get32(b, 128), 2u);  // level 2 of troops and buildings stays
    }
}

TEST_F(TerrExportTest, AFolderThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    namespace fs = std::filesystem;
    const std::string dir = folder / "locked";
    fs::create_directory(dir);
    const std::string target = dir + "/map.bms";
    std::ofstream(target) << "the old map";
    Place(kWarrior, 10, 10, 1);
    // The child may give up root below, so other users need the right to pass through the outer
    // folder. Without it the export would fail on the way to the locked folder and not at writing
    // into it.
    fs::permissions(folder.String(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    chmod(dir.c_str(), 0555);
    // Root writes into any folder: the export then runs as an ordinary user.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to be changed first: once the user id is given up, the process no longer
        // has the right to change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        boxes = 0;
        int ok = export_WriteBms(target.c_str());
        bool named = lastBox.find(target) != std::string::npos;
        // The child has its own copy of the memory, so its result can come back only as an exit
        // code. _exit leaves at once, without TearDown or exit handlers, so the child does not
        // clean up what the parent still uses.
        _exit(ok ? 1 : boxes == 1 && named ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The folder is made writable again before the first ASSERT that could end the test, so that
    // it can be removed in any case.
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported written, 2: no box naming the file, 9: no ordinary user";
    EXPECT_EQ(FileText(target), "the old map");
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    // And with the folder writable the export replaces the old file.
    EXPECT_EQ(export_WriteBms(target.c_str()), 1);
    EXPECT_NE(FileText(target), "the old map");
}

TEST_F(TerrExportTest, TheCursorIsGivenBackAfterTheExport) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(LoadCursor(nullptr, "no such cursor"), nullptr);
    SetCursor(arrow);
    Export();
    EXPECT_EQ(GetCursor(), arrow);
    // SetCursor returns the cursor that was set before, which confirms once more that the export
    // left the arrow in place.
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(wincursor_Shape(GetCursor()), WINCURSOR_WAIT);
    SetCursor(arrow);
}

TEST_F(TerrExportTest, TheExportLeavesTheModifiedFlagAndTheWriterClear) {
    Place(kWarrior, 10, 10, 1);
    ASSERT_TRUE(terr_IsModified());
    Export();
    // An export is not a save of the document, so changes that were unsaved before it must still
    // count as unsaved.
    EXPECT_TRUE(terr_IsModified());
    EXPECT_EQ(bmssave_GetCostMapWriter(0), nullptr);
    EXPECT_EQ(terr_GetObjectCount(), 1);
}

TEST_F(TerrExportTest, TheLogStoresAtMost127MessagesAfterAClear) {
    const ExportMessageLog* log = export_ClearLog();
    for (int i = 0; i < 127; i++) export_LogMessage(i % 3, "message");
    EXPECT_EQ(log->count, 127);
    // 127 calls are 42 rounds of three kinds and one more call of kind 0, so warnings and errors
    // come to 42 each.
    EXPECT_EQ(log->warnings, 42);
    EXPECT_EQ(log->errors, 42);
    export_LogMessage(EXPORT_ERROR, "the 128th");
    EXPECT_EQ(log->count, 127);
    // A message that finds the log full is dropped whole: neither the count nor the error total
    // moves, and the last entry stays empty. A text that is too long is only shortened, 400
    // characters to 255.
    EXPECT_EQ(log->errors, 42);
    EXPECT_EQ(log->entries[127].text[0], 0);
    std::string longText(400, 'x');
    export_ClearLog();
    export_LogMessage(EXPORT_MESSAGE, longText.c_str());
    EXPECT_EQ(strlen(log->entries[0].text), 255u);
}

// ---- the status bar

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must be set before the first window is made below, so that the test needs no
        // display.
        setenv("ORU_HEADLESS", "1", 1);
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        ASSERT_TRUE(terr_NewMap(96, 64));
        WNDCLASSEX wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "StatusBarTestFrame";
        RegisterClassEx(&wc);
        winctl_RegisterClasses();  // the status bar's class, as the editor's start-up registers it
        frame = CreateWindowEx(0, "StatusBarTestFrame", "frame", WS_CAPTION, 0, 0, 1000, 700, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(statusbar_Create(frame));
    }
    void TearDown() override {
        // The bar goes before its frame, because destroying a window destroys its children as well
        // and the bar's handle would then be stale.
        statusbar_Destroy();
        if (frame) DestroyWindow(frame);
        terr_SetReadOnly(0);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    static std::string Pane(int part) {
        char text[128];
        statusbar_GetText(part, text, sizeof text);
        return text;
    }
    HWND frame = nullptr;
};

TEST_F(StatusBarTest, ThePanesShowTheCameraTheSizeAndTheModifiedState) {
    const float position[3] = {12.5f, -3.25f, 40.0f};
    struct Case {
        uint32_t yaw, pitch;
        const char *yawText, *pitchText;
    } cases[] = {{0x40000000u, 0u, "Y=90.00", "P=0.00"},
                 {0xC0000000u, 0x20000000u, "Y=270.00", "P=45.00"},
                 {0x80000000u, 0xE0000000u, "Y=180.00", "P=315.00"}};
    // Angles are fractions of a full turn of 2^32: 0x40000000 is a quarter, or 90 degrees. They
    // are unsigned, so a pitch of 0xE0000000, seven eighths of a turn, shows as 315 and not as
    // -45.
    for (const Case& c : cases) {
        statusbar_ShowCamera(position, c.yaw, c.pitch);
        EXPECT_EQ(Pane(STATUSBAR_PANE_YAW), c.yawText);
        EXPECT_EQ(Pane(STATUSBAR_PANE_PITCH), c.pitchText);
    }
    EXPECT_EQ(Pane(STATUSBAR_PANE_X), "X=12.50");
    EXPECT_EQ(Pane(STATUSBAR_PANE_Y), "Y=-3.25");
    EXPECT_EQ(Pane(STATUSBAR_PANE_Z), "Z=40.00");
    EXPECT_EQ(Pane(STATUSBAR_PANE_STATUS), "Status");
    EXPECT_EQ(Pane(STATUSBAR_PANE_SIZE), "96 x 64");
    EXPECT_EQ(Pane(2), "");
    EXPECT_EQ(Pane(9), "");
    // Texts 158 and 159 (the table is not loaded: their own words stand in).
    terr_SetModified();
    // Setting and clearing the modified flag updates the pane without a call from here. The
    // read-only state is followed by an explicit refresh, and it shows "No unsaved changes"
    // although a change was marked just before.
    EXPECT_EQ(Pane(STATUSBAR_PANE_MODIFIED), "Unsaved changes");
    terr_SetReadOnly(1);
    statusbar_Refresh();
    EXPECT_EQ(Pane(STATUSBAR_PANE_MODIFIED), "No unsaved changes");
    terr_SetReadOnly(0);
    terr_ClearModified();
    EXPECT_EQ(Pane(STATUSBAR_PANE_MODIFIED), "No unsaved changes");
}

TEST_F(StatusBarTest, ThePanesEdgesFollowTheBarsWidth) {
    RECT client;
    GetClientRect(statusbar_GetWindow(), &client);
    int parts[STATUSBAR_PARTS] = {}, expected[STATUSBAR_PARTS] = {};
    // SB_GETPARTS fills in the right edge of each part and returns how many parts there are. The
    // expected edges are worked out from the bar's real client width, so the frame's borders do
    // not matter.
    ASSERT_EQ((int)SendMessage(statusbar_GetWindow(), SB_GETPARTS, STATUSBAR_PARTS, (LPARAM)parts), STATUSBAR_PARTS);
    statusbar_PaneEdges((int)client.right, expected);
    for (int i = 0; i < STATUSBAR_PARTS; i++) EXPECT_EQ(parts[i], expected[i]) << i;
}

// The fractions where they leave room for the numbers; the number panes
// grown where they do not (a 1280-pixel bar gives pane 1 only 51 pixels).
TEST(StatusBarEdges, NumberPanesGrowWhereTheFractionsLeaveThemTooNarrow) {
    struct Case {
        int width;
        int edges[STATUSBAR_PARTS];
    };
    // The fractions apply to the width plus one: 30 percent of 3000 is 900 and 34 percent is 1020.
    // For 1280 the second edge would be 435, so the pane is widened to 80 pixels and ends at 464.
    // The third edge stays at 40 percent, 512, and the number panes after it go on in steps of 80.
    const Case cases[] = {
        {2999, {900, 1020, 1200, 1320, 1440, 1560, 1680, 1800, 2700, 3000}},
        {1279, {384, 464, 512, 592, 672, 752, 832, 912, 1152, 1280}},
        {400, {120, 200, 200, 280, 360, 401, 401, 401, 401, 401}},
    };
    // At width 400 the third edge would be 160, which is left of the second at 200, so it moves up
    // to 200 and that pane has no width. Steps of 80 then reach 360; the next would be 440 and is
    // held at 401, as are the rest. The edges never run backwards or past the bar.
    for (const Case& c : cases) {
        int edges[STATUSBAR_PARTS];
        statusbar_PaneEdges(c.width, edges);
        for (int i = 0; i < STATUSBAR_PARTS; i++) EXPECT_EQ(edges[i], c.edges[i]) << c.width << " pane " << i;
    }
}

}  // namespace
