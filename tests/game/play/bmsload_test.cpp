// The map reader: the demo maps in the four load modes, the container's
// checksum, unknown chunks, truncated and damaged files, and the bounds of
// every count, index and name a map or saved game carries.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "game/play/imports.h"
#include "game/play/missionsetup.h"
#include "game/sim/dcbs.h"
#include "shared/data/playerprofile.h"
#include "shared/world/strips.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

// Each map goes through the full, header, string and editor modes in that order. The full load
// comes first because the later steps are checked against its terrain size. The object registry
// and its ids are reset for each map, so an object found by id belongs to the map just loaded.
TEST_F(BmsTest, DemoMapsLoadInAllFourModes) {
    for (const char* name : {kSkirmish, kSaved}) {
        SCOPED_TRACE(name);
        // Each mission starts from an empty registry.
        dcbs_RemoveAllDCBs();
        // The lookups below use the ids written in the file, so the id state left by the map
        // before must be gone as well as its objects.
        dcbs_ResetIDs();
        uint32_t checksum = 0;
        ASSERT_TRUE(bmsload_LoadMap(name, &checksum)) << AllReports();
        // Every placed or saved object was created with its id.
        std::vector<Chunk> chunks = MapChunks(name);
        for (const Chunk& c : chunks) {
            // These three chunk kinds carry an object record whose first word is the definition id
            // and whose second word, at byte 4, is the object's own id. Both are compared with the
            // live object.
            if (c.id != BMS_ID_DCBE && c.id != BMS_ID_DCBG && c.id != BMS_ID_DEC0) continue;
            DCB* object = dcbs_GetDCBByID((int)U32(c.body.data() + 4));
            ASSERT_NE(object, nullptr) << U32(c.body.data() + 4);
            EXPECT_EQ(object->def->id, (int)U32(c.body.data()));
        }
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_FULL);
        std::vector<uint8_t> file = ReadBytes(std::string("maps/") + name);
        // The container starts with 16 bytes of its own and holds its checksum at byte 12. The sum
        // covers only what follows those 16 bytes, so it does not include itself.
        EXPECT_EQ(checksum, U32(&file[12]));
        EXPECT_EQ(checksum, util_Crc32(0, file.data() + 16, file.size() - 16));
        const MapTerrainSize* t = bmsload_GetTerrainSize();
        ASSERT_NE(t, nullptr);
        uint32_t size = 0;
        ASSERT_NE(bmsload_GetKeptChunk(BMSKEEP_HMAP, &size, nullptr), nullptr);
        // The height map holds a byte for each cell corner, not for each cell, so both sides are
        // one larger than the terrain. A map of 64 by 64 cells needs 65 * 65 = 4225 bytes.
        EXPECT_EQ(size, (t->width + 1) * (t->height + 1));
        EXPECT_EQ(bmsload_GetKeptLightCount(),
                  bmsload_GetKeptScene(0)->lightCount > 0 ? bmsload_GetKeptLightCount() : 0);
        EXPECT_GE(bmsload_GetKeptSceneCount(), 1);

        MapHeader header;
        // The header reader takes a path with its folder, while bmsload_LoadMap above is given the
        // bare file name. The same difference holds for the string table and the editor scan
        // below.
        ASSERT_TRUE(bmsload_ReadHeader((std::string("maps/") + name).c_str(), &header, nullptr, BMSLOAD_FILTER_ANY));
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_HEADER);
        // The terrain size of the full load is still compared here, after the header mode has run,
        // so a header read must not disturb it.
        EXPECT_EQ(header.width, t->width);

        // The full load has already filled the string table. Freeing it first means the name found
        // below can only come from bmsload_LoadStringTable.
        bmsload_FreeStringTable();
        ASSERT_TRUE(bmsload_LoadStringTable((std::string("maps/") + name).c_str()));
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_STRINGS);
        ASSERT_NE(bmsload_GetString(header.nameText), nullptr);
        // The comparison with kSkirmish is one of addresses, not of text. It works because name
        // was copied from that same constant in the loop's list.
        EXPECT_STREQ(bmsload_GetString(header.nameText), name == kSkirmish ? "Twin Fords" : "Ember Hollow");

        ASSERT_TRUE(bmsload_LoadEditorDCBs(name));
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_EDITOR);
    }
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// The buffer forms over a map's bytes read what the path forms read.
TEST_F(BmsTest, BufferFormsReadWhatThePathFormsRead) {
    for (const char* name : {kSkirmish, kSaved}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = ReadBytes(std::string("maps/") + name);
        const uint32_t size = (uint32_t)file.size();
        // Seeding right before the scan fixes the draw. The same seed is set again before the
        // buffer scan, so both scans must pick the same Kest.
        srand(7);  // a random Kest is drawn with the C library's rand
        ASSERT_TRUE(bmsload_LoadEditorDCBs(name));
        // The scan is copied by value because bmsload_GetEditorScan gives a pointer to the one
        // result that the next scan overwrites. Holding the pointer would compare the second scan
        // with itself.
        const BmsEditorScan scan = *bmsload_GetEditorScan();
        // Emptying the registry here makes sure that every object found by id below was created by
        // the buffer load.
        dcbs_RemoveAllDCBs();
        dcbs_ResetIDs();
        uint32_t checksum = 0;
        ASSERT_TRUE(bmsload_LoadMapBuffer(name, file.data(), size, &checksum)) << AllReports();
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_FULL);
        EXPECT_EQ(checksum, U32(&file[12]));
        for (const Chunk& c : MapChunks(name))
            if (c.id == BMS_ID_DCBE || c.id == BMS_ID_DCBG || c.id == BMS_ID_DEC0) {
                ASSERT_NE(dcbs_GetDCBByID((int)U32(c.body.data() + 4)), nullptr);
            }
        // A copy again, so that the header read that follows cannot change the values it is
        // compared with.
        const MapHeader loaded = *bmsload_GetLoadedMapHeader();

        MapHeader header;
        ASSERT_TRUE(bmsload_ReadHeaderBuffer(file.data(), size, &header, nullptr, BMSLOAD_FILTER_ANY));
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_HEADER);
        EXPECT_EQ(header.width, loaded.width);
        EXPECT_EQ(header.nameText, loaded.nameText);
        EXPECT_EQ(header.flags, loaded.flags);

        // Without this the names could still be those left by the buffer load above, and the
        // string table form would not be tested.
        bmsload_FreeStringTable();
        ASSERT_TRUE(bmsload_LoadStringTableBuffer(name, file.data(), size));
        EXPECT_STREQ(bmsload_GetString(header.nameText), name == kSkirmish ? "Twin Fords" : "Ember Hollow");

        // This is the seed used before the path form. With another one kestDef could differ
        // although both forms read the map alike.
        srand(7);
        ASSERT_TRUE(bmsload_LoadEditorDCBsBuffer(file.data(), size));
        EXPECT_EQ(bmsload_GetLoadMode(), BMSLOAD_MODE_EDITOR);
        EXPECT_EQ(bmsload_GetEditorScan()->found, scan.found);
        EXPECT_EQ(bmsload_GetEditorScan()->kestDef, scan.kestDef);
        EXPECT_EQ(bmsload_GetEditorScan()->faction, scan.faction);
    }
    // A null buffer of no length is a failure, unlike a null name given to bmsload_LoadMap, which
    // counts as success with nothing to load.
    EXPECT_FALSE(bmsload_LoadMapBuffer("none.bms", nullptr, 0, nullptr));
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// The numbers and names here are the contents of the demo map itself. If the map is made anew with
// other contents, these expectations have to follow it.
TEST_F(BmsTest, SkirmishMapHoldsWhatTheMakerPutIn) {
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr)) << AllReports();
    const MapHeader* h = bmsload_GetLoadedMapHeader();
    EXPECT_EQ(h->width, 64);
    EXPECT_EQ(h->flags, BMS_HEADER_MULTIPLAYER | 0x4u);  // and offered for single play
    EXPECT_EQ(h->maxPlayers, 2u);
    EXPECT_TRUE(h->teams[1].attributes & 1);
    // The value is read from the held-back set, since the mission itself takes such values only
    // when bmsload_ApplyDeferred runs.
    EXPECT_EQ(bmsload_GetDeferred()->troopTransfer, 4);
    EXPECT_STREQ(teammgr_GetTeamName(1), "Red Host");
    // Relations are asked for each way of standing: team 1 to a foe, team 1 to a neutral team, and
    // a team to itself, which has a stance of its own rather than a friendly one.
    EXPECT_EQ(teammgr_GetRelation(1, 2), ATTITUDE_HOSTILE);
    EXPECT_EQ(teammgr_GetRelation(1, 3), ATTITUDE_NEUTRAL);
    EXPECT_EQ(teammgr_GetRelation(2, 2), ATTITUDE_SELF);
    EXPECT_EQ(bmsload_GetScriptCounts()->scripts, 1u);
    EXPECT_EQ(bmsload_GetKeptLightCount(), 3);
    EXPECT_STREQ(bmsload_GetKeptScene(0)->name, "Mission");
    uint32_t size = 0;
    const uint8_t* water = bmsload_GetKeptChunk(BMSKEEP_WCEL, &size, nullptr);
    ASSERT_EQ(size, (uint32_t)BMS_WATER_SIZE);
    int wet = 0;
    // A water cell takes 8 bytes and its first float decides whether it counts as wet. The
    // comparison adds 1 or 0, so wet ends as the number of such cells.
    for (int i = 0; i < BMS_WATER_CELLS; i++) wet += byteorder_GetF32(water + i * 8) > 0.0f;
    EXPECT_GT(wet, 100);
    const uint8_t* cost = bmsload_GetKeptChunk(BMSKEEP_COST, &size, nullptr);
    // Four bytes for each of the 64 by 64 cells make 16384. The size must be exact before the loop
    // below walks the bytes by it.
    ASSERT_EQ(size, 64u * 64u * 4u);
    int open = 0, blocked = 0;
    for (uint32_t i = 0; i < size; i++) {
        open += cost[i] == 64;
        blocked += cost[i] == 255;
    }
    // The limits are loose on purpose of the check: of the 16384 bytes more than 10000 must be
    // open and more than 100 blocked. A table of one single value fails one of the two.
    EXPECT_GT(open, 10000);
    EXPECT_GT(blocked, 100);
    // Start markers, hero placeholders, main bases and mines for both teams.
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    int markers = 0, heroes = 0, mines = 0, bases = 0;
    for (const Chunk& c : chunks) {
        // Only placed objects are counted, so the other object chunks of the map cannot add to the
        // four totals. Each total of 2 means one for each of the two teams.
        if (c.id != BMS_ID_DCBE) continue;
        uint32_t def = U32(c.body.data());
        markers += def == 382;
        heroes += def == (uint32_t)OBJDEF_ID_RANDOM_KEST;
        mines += def == 385;
        bases += def == 72 || def == 44;
    }
    EXPECT_EQ(markers, 2);
    EXPECT_EQ(heroes, 2);
    EXPECT_EQ(mines, 2);
    EXPECT_EQ(bases, 2);
}

// Three versions of the map are scanned in turn: one with random placeholders, one with a real
// Kest for each placeholder, and one whose placeholders are too short to be read. The result must
// change each time, so nothing of an earlier scan may linger.
TEST_F(BmsTest, EditorScanChoosesTheMapsKest) {
    // The skirmish map places random Kests for its playable teams.
    ASSERT_TRUE(bmsload_LoadEditorDCBs(kSkirmish));
    // This pointer is fetched once and read again after the later scans. That relies on
    // bmsload_GetEditorScan giving the same object each time, filled anew by each scan.
    const BmsEditorScan* scan = bmsload_GetEditorScan();
    EXPECT_TRUE(scan->found);
    EXPECT_TRUE(scan->randomDone);
    EXPECT_EQ(scan->faction, 0);  // team 1 is of mega faction 3
    const int32_t* quelmoor = OBJDEF_IDS_PROFILE_KESTS[0];
    // The random choice must be one of the five entries in the first row of the profile table.
    // std::find gives the end position, quelmoor + 5, when the id is not among them, which is why
    // that value means failure.
    EXPECT_NE(std::find(quelmoor, quelmoor + 5, scan->kestDef), quelmoor + 5) << scan->kestDef;
    EXPECT_FALSE(scan->factionSwap);
    // A real Kest of a playable team comes first; a team a player cannot take
    // is passed over. On the hosted copy, where both teams may be played.
    std::vector<Chunk> chunks = Split(ReadBytes(std::string(ORU_FIXTURES) + "/maps/multiplayer/Twin Fords.bms"));
    for (Chunk& c : chunks) {
        // Records of other chunk kinds or other definitions are left as they are, so the
        // placeholders are all that changes from random to real.
        if (c.id != BMS_ID_DCBE || U32(c.body.data()) != (uint32_t)OBJDEF_ID_RANDOM_KEST) continue;
        byteorder_PutU32(c.body.data(), OBJDEF_ID_KEST_HIGH_ELF_WIZARD);  // Jevra Tessmund
        byteorder_PutU32(c.body.data() + 8, 0x4);
    }
    // The word at byte 100 of an object record is its team. Moving one record to a team that
    // cannot be played makes the scan pass it over and settle on another.
    byteorder_PutU32(Find(chunks, BMS_ID_DCBE, 1)->body.data() + 100, 5);  // team 5: not playable
    WriteBytes("maps/scan.bms", Join(chunks));
    ASSERT_TRUE(bmsload_LoadEditorDCBs("scan.bms"));
    EXPECT_EQ(scan->kestDef, OBJDEF_ID_KEST_HIGH_ELF_WIZARD);
    EXPECT_EQ(scan->faction, 1);
    // With a real Kest found, no draw is made. The flag was true after the first scan, so it also
    // shows that the scan starts from a cleared result.
    EXPECT_FALSE(scan->randomDone);
    EXPECT_TRUE(scan->factionSwap);
    // A Kest record too short for the object reader, which skips it, is no
    // choice either.
    chunks = MapChunks(kSkirmish);
    // A body of 104 bytes still holds the definition id at byte 0 and the team word at bytes 100
    // to 103. The scan could read both, so it is the length alone that must rule the record out.
    for (Chunk& c : chunks)
        if (c.id == BMS_ID_DCBE && U32(c.body.data()) == (uint32_t)OBJDEF_ID_RANDOM_KEST) c.body.resize(104);
    WriteBytes("maps/scan.bms", Join(chunks));
    ASSERT_TRUE(bmsload_LoadEditorDCBs("scan.bms"));
    EXPECT_FALSE(scan->found);
    EXPECT_FALSE(scan->randomDone);
}

// A map the scan cannot read to its end is reported as the full load reports
// it (bad input, level 2); a missing file or one that is no map is not.
TEST_F(BmsTest, EditorScanReportsAMapItCannotRead) {
    const std::vector<uint8_t> file = ReadBytes(std::string("maps/") + kSkirmish);
    std::vector<uint8_t> damaged = file;
    // One bit is turned over and the stored checksum is left alone, so the container's sum no
    // longer matches.
    damaged[damaged.size() / 2] ^= 0x40;
    // Here the last 10 bytes go and the checksum is then made right for what is left. The refusal
    // must therefore come from the last chunk reaching past the end of the file, not from the sum.
    std::vector<uint8_t> cut(file.begin(), file.end() - 10);
    FixCrc(cut);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reported;
    };
    const Case cases[] = {
        {"a byte changed", damaged, true},
        {"the last chunk cut short", cut, true},
        {"a chunked file of another user value", Join(MapChunks(kSkirmish), 3), false},
    };
    const char* kReport = "This map version is not supported.  Please reexport the map";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("maps/scan.bms", c.bytes);
        // Reports are cleared before each form is tried. Otherwise the report of the path form
        // would satisfy the check on the buffer form, and the count of one would not hold.
        ClearReports();
        EXPECT_FALSE(bmsload_LoadEditorDCBs("scan.bms"));
        EXPECT_EQ(Saw(kReport, ERROR_LEVEL_WARNING), c.reported) << AllReports();
        // Counting, rather than only looking, catches a map that is reported twice for a single
        // failure.
        EXPECT_EQ(testsupport::ReportCapture::Count(kReport), c.reported ? 1 : 0) << AllReports();
        ClearReports();
        EXPECT_FALSE(bmsload_LoadEditorDCBsBuffer(c.bytes.data(), (uint32_t)c.bytes.size()));
        EXPECT_EQ(Saw(kReport, ERROR_LEVEL_WARNING), c.reported) << AllReports();
    }
    ClearReports();
    EXPECT_FALSE(bmsload_LoadEditorDCBs("missing.bms"));
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
    // The whole map still scans without a word.
    ASSERT_TRUE(bmsload_LoadEditorDCBs(kSkirmish));
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// The loading steps a map read reports, as the front end's loading bar is told of them.
uint64_t reachedSteps;

// Each step number becomes one bit of reachedSteps, so the order and the repetition of steps do
// not matter, only which were reached. Step 4, for example, sets the value 0x10.
TEST_F(BmsTest, EveryChunkReportsItsLoadingStep) {
    // The import table is shared by the whole program, so it is copied here and put back at the
    // end. The checks between are EXPECT and not ASSERT, because an ASSERT that fails would leave
    // the test before the table is put back.
    const PlayImports kept = *playimports_Get();
    PlayImports bar = kept;
    bar.setLoadingStep = [](int step) {
        // The limits keep the shift within the 64 bits of the mask, as shifting by 64 or more is
        // undefined. Step 0 is not recorded.
        if (step > 0 && step < 64) reachedSteps |= (uint64_t)1 << step;
    };
    playimports_Set(&bar);
    reachedSteps = 0;
    EXPECT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    uint64_t want = 0;
    // The list runs from 4 to 28 without 8 and 26. Since the masks are compared for equality, a
    // step reported beyond these fails the test just as a missing one does.
    for (int step : {4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28})
        want |= (uint64_t)1 << step;
    EXPECT_EQ(reachedSteps, want);
    // The mask is cleared between the maps, so that bit 26 can only have been set by the saved
    // game.
    reachedSteps = 0;
    EXPECT_TRUE(bmsload_LoadMap(kSaved, nullptr));
    EXPECT_TRUE(reachedSteps & ((uint64_t)1 << 26));  // the game records
    playimports_Set(&kept);
}

// The quest log a map holds (chunk QSTL) reaches the interface, which
// replaces its own log with it, once the mission has the map's string table
// (with the held-back values); a map without one leaves the log alone.
std::vector<std::pair<int, int>> handedQuests;
// Calls are counted apart from the entries, so that a hand-over of an empty log can be told from
// no hand-over at all.
int questHandOvers;

TEST_F(BmsTest, TheMapsQuestLogIsHandedToTheInterface) {
    const PlayImports kept = *playimports_Get();
    PlayImports withLog = kept;
    // The entries are copied out during the call, so the test does not depend on how long the
    // loader keeps its array afterwards.
    withLog.restoreQuestLog = [](const MapQuestEntry* entries, int count) {
        questHandOvers++;
        for (int i = 0; i < count; i++) handedQuests.push_back({entries[i].stringId, entries[i].state});
    };
    playimports_Set(&withLog);
    handedQuests.clear();
    questHandOvers = 0;
    EXPECT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    // Applying the values of a map without a log must not call the interface. If it did so with a
    // count of 0, the interface would replace its log with an empty one.
    bmsload_ApplyDeferred();
    EXPECT_EQ(questHandOvers, 0) << "no quest log in the map";
    EXPECT_TRUE(bmsload_LoadMap(kSaved, nullptr));
    EXPECT_EQ(questHandOvers, 0) << "the entries name strings the mission has not taken yet";
    bmsload_ApplyDeferred();
    EXPECT_EQ(questHandOvers, 1);
    // The saved game holds two entries, string 3 in state 0 and string 4 in state 5, and they must
    // arrive in that order.
    std::vector<std::pair<int, int>> want = {{3, 0}, {4, 5}};
    EXPECT_EQ(handedQuests, want);
    // The second call finds the log already delivered. Handing it over again would overwrite what
    // the player has done since with the state from the file.
    bmsload_ApplyDeferred();
    EXPECT_EQ(questHandOvers, 1) << "handed over once";
    playimports_Set(&kept);
}

// Each map is read with each filter: the map filter takes only the skirmish map, the saved game
// filter only the saved game, and the last filter takes both.
TEST_F(BmsTest, HeaderFilters) {
    struct Case {
        const char* name;
        int filter;
        int want;
    } cases[] = {{kSkirmish, BMSLOAD_FILTER_MAPS, 1},    {kSkirmish, BMSLOAD_FILTER_SAVEDGAMES, 0},
                 {kSkirmish, BMSLOAD_FILTER_ANY, 1},     {kSaved, BMSLOAD_FILTER_MAPS, 0},
                 {kSaved, BMSLOAD_FILTER_SAVEDGAMES, 1}, {kSaved, BMSLOAD_FILTER_ANY, 1}};
    for (const Case& c : cases) {
        MapHeader h;
        EXPECT_EQ(bmsload_ReadHeader((std::string("maps/") + c.name).c_str(), &h, nullptr, c.filter), c.want)
            << c.name << " " << c.filter;
    }
    // A null path delivers the header read last.
    MapHeader h;
    // The last of the cases above read the saved game, so that is the header a null path delivers
    // here. A change to the order of the cases changes the two values expected below.
    EXPECT_TRUE(bmsload_ReadHeader(nullptr, &h, nullptr, BMSLOAD_FILTER_SAVEDGAMES));
    EXPECT_EQ(h.flags, 1u);
    EXPECT_EQ(h.kestDef, OBJDEF_ID_KEST_HUMAN_WARRIOR);
    // Missing files and other chunked files: 0 without a report.
    EXPECT_FALSE(bmsload_ReadHeader("maps/none.bms", &h, nullptr, 2));
    // The chunks are those of a good map, but the container is written with the user value 5. That
    // alone makes it a file of another kind, which is turned down without a report.
    WriteBytes("maps/other.bms", Join(MapChunks(kSkirmish), 5));
    EXPECT_FALSE(bmsload_ReadHeader("maps/other.bms", &h, nullptr, 2));
    EXPECT_FALSE(bmsload_LoadMap("other.bms", nullptr));
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// A null name means there is nothing to load, and each of the three path forms treats that as
// success. Callers cannot take a true result as proof that a map is present.
TEST_F(BmsTest, NullNamesLoadNothing) {
    EXPECT_TRUE(bmsload_LoadMap(nullptr, nullptr));
    EXPECT_TRUE(bmsload_LoadStringTable(nullptr));
    EXPECT_TRUE(bmsload_LoadEditorDCBs(nullptr));
}

TEST_F(BmsTest, DamagedFileFailsItsChecksum) {
    std::vector<uint8_t> file = ReadBytes(std::string("maps/") + kSkirmish);
    // Exclusive or with 0x40 changes the byte whatever it holds, so the damage is certain. The
    // checksum in the container is left as it was.
    file[file.size() / 2] ^= 0x40;
    WriteBytes("maps/damaged.bms", file);
    EXPECT_FALSE(bmsload_LoadMap("damaged.bms", nullptr));
    // Two reports are expected: one naming the cause, and the general one that the map cannot be
    // used, which comes as a warning.
    EXPECT_TRUE(Saw("fails its checksum"));
    EXPECT_TRUE(Saw("This map version is not supported.  Please reexport the map", ERROR_LEVEL_WARNING));
}

TEST_F(BmsTest, UnknownChunksAreSkipped) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    // The strange chunk stands among the first ones, with a version and 1000 bytes of its own. The
    // reader must step over exactly its length, or every chunk after it would be misread.
    chunks.insert(chunks.begin() + 3, Chunk{BINFILE_ID("ZZZZ"), 9, std::vector<uint8_t>(1000, 0xEE)});
    // A chunk without any bytes at the very end checks that a length of 0 is accepted and that the
    // reader stops cleanly at the end of the file.
    chunks.push_back(Chunk{BINFILE_ID("LAST"), 0, {}});
    ASSERT_TRUE(LoadChunks(chunks)) << AllReports();
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// Every cut at a chunk boundary and at random places: a real cut fails the
// container's checksum; with the checksum made right again, the reader
// refuses every map that lost a chunk it needs and never overruns.
TEST_F(BmsTest, TruncatedMapsAreRefused) {
    for (const char* name : {kSkirmish, kSaved}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = ReadBytes(std::string("maps/") + name);
        std::vector<size_t> cuts;
        // This walks from chunk to chunk. The first starts at byte 16, and each has 16 bytes of
        // header with its body length at byte 8. A chunk at 16 with a body of 100 bytes puts the
        // next cut at 16 + 16 + 100 = 132.
        for (size_t at = 16; at < file.size(); at += 16 + U32(&file[at + 8])) cuts.push_back(at);
        // The fixed seed gives the same 40 cuts on each run, so a cut that fails can be tried
        // again.
        std::mt19937 random(7);
        for (int i = 0; i < 40; i++) cuts.push_back(random() % file.size());
        for (size_t cut : cuts) {
            std::vector<uint8_t> part(file.begin(), file.begin() + (long)cut);
            WriteBytes("maps/cut.bms", part);
            EXPECT_FALSE(bmsload_LoadMap("cut.bms", nullptr)) << cut;
            // From memory, the bytes past the length given are no part of the map.
            EXPECT_FALSE(bmsload_LoadMapBuffer("cut.bms", file.data(), (uint32_t)cut, nullptr)) << cut;
            MapHeader h;
            // The smallest file that can hold a whole map header has 16 bytes of container, 16 of
            // chunk header and then the header body. A shorter cut must fail in header mode as
            // well, while for longer ones that mode is not tested here.
            if (cut < 16 + 16 + (size_t)BMS_HEADER_SIZE) {
                EXPECT_FALSE(bmsload_ReadHeader("maps/cut.bms", &h, nullptr, 2)) << cut;
            }
            // From here on the container is sound for its new length, so the checks on the chunks
            // themselves have to notice what is missing.
            FixCrc(part);
            WriteBytes("maps/cut.bms", part);
            int loaded = bmsload_LoadMap("cut.bms", nullptr);
            // The result is not fixed yet at this point, since some cuts may still load. What must
            // hold for each cut is that the file and the memory form agree.
            EXPECT_EQ(bmsload_LoadMapBuffer("cut.bms", part.data(), (uint32_t)part.size(), nullptr), loaded) << cut;
            // Only the scenes may be cut off a map without its noticing.
            std::vector<Chunk> kept = Split(part), all = Split(file);
            // It starts as true only when chunks were lost, and one lost chunk that is not a scene
            // makes it false.
            bool onlyScenes = kept.size() < all.size();
            for (size_t k = kept.size(); k < all.size(); k++) onlyScenes &= all[k].id == BMS_ID_SCEN;
            bool whole = cut >= file.size() || (Split(part).size() == all.size());
            // A cut that lost nothing but scenes, or that still splits into as many chunks as the
            // full map, is free to load or not. Any other one must be refused.
            if (!whole && !onlyScenes) {
                EXPECT_FALSE(loaded) << cut;
            }
        }
    }
}

// The names climb out of the folder with either kind of slash or start at a root or a drive. Both
// the full load and the editor scan have to turn them down.
TEST_F(BmsTest, FileNamesStayInTheirFolder) {
    for (const char* name : {"../maps/Twin Fords.bms", "..\\maps\\Twin Fords.bms", "/etc/passwd", "C:\\x.bms"}) {
        EXPECT_FALSE(bmsload_LoadMap(name, nullptr)) << name;
        EXPECT_FALSE(bmsload_LoadEditorDCBs(name)) << name;
    }
    // A saved game's mission record names the next map file and folder.
    for (const char* folder : {"..", "maps\\..\\..", "/tmp"}) {
        std::vector<Chunk> chunks = MapChunks(kSaved);
        Chunk* misn = Find(chunks, BMS_ID_MISN);
        ASSERT_NE(misn, nullptr);
        // The folder name takes 80 bytes from byte 40 of the mission record. They are cleared
        // first, so that the copied name ends in a 0 and nothing of the old name trails behind it.
        memset(&misn->body[40], 0, 80);
        memcpy(&misn->body[40], folder, strlen(folder));
        ClearReports();
        EXPECT_FALSE(LoadChunks(chunks)) << folder;
        EXPECT_TRUE(Saw("outside the game's folders")) << folder;
    }
}

// One chunk of the demo maps changed; the map is refused with a report.
TEST_F(BmsTest, BadCountsAndSizesRefuseTheMap) {
    // Each case names a chunk, an edit to its body and a piece of the report that must follow. The
    // edit is a plain function pointer, so the lambdas below cannot capture anything and work on
    // the body alone.
    struct Case {
        const char* what;
        const char* map;
        uint32_t id;
        void (*edit)(std::vector<uint8_t>&);
        const char* report;
    } cases[] = {
        {"GEN wider than the water table", kSkirmish, BMS_ID_GEN,
         [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[0], 300); }, "Terrain size"},
        {"GEN of no width", kSkirmish, BMS_ID_GEN, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[0], 0); },
         "Terrain size"},
        {"HMAP one byte short", kSkirmish, BMS_ID_HMAP, [](std::vector<uint8_t>& b) { b.pop_back(); }, "Height map"},
        {"TMAP one byte long", kSkirmish, BMS_ID_TMAP, [](std::vector<uint8_t>& b) { b.push_back(0); }, "Texture map"},
        {"WCEL larger than the table", kSkirmish, BMS_ID_WCEL, [](std::vector<uint8_t>& b) { b.resize(b.size() + 8); },
         "WCEL"},
        {"COST of another size", kSkirmish, BMS_ID_COST, [](std::vector<uint8_t>& b) { b.resize(100); }, "COST"},
        {"TEAM index 16", kSkirmish, BMS_ID_TEAM, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[0], 16); },
         "Team chunk"},
        {"TEAM cut short", kSkirmish, BMS_ID_TEAM, [](std::vector<uint8_t>& b) { b.resize(100); }, "Team chunk"},
        {"DIPT stance 7", kSkirmish, BMS_ID_DIPT, [](std::vector<uint8_t>& b) { b[5] = 7; }, "Diplomatic"},
        {"BTDL of 65 units", kSkirmish, BMS_ID_BTDL, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[276], 65); },
         "Build-tree"},
        {"SCRI with a huge count", kSkirmish, BMS_ID_SCRI,
         [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[4], 0x40000000u); }, "Script counts"},
        {"SCRL larger than its count", kSkirmish, BMS_ID_SCRL, [](std::vector<uint8_t>& b) { b.resize(b.size() + 80); },
         "SCRL"},
        {"script naming 9 conditions", kSkirmish, BMS_ID_SCRL,
         [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[64], 9); }, "more conditions"},
        {"script naming -1 actions", kSkirmish, BMS_ID_SCRL,
         [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[68], 0xFFFFFFFFu); }, "more conditions"},
        {"STBL text without its end", kSkirmish, BMS_ID_STBL, [](std::vector<uint8_t>& b) { b.pop_back(); },
         "String table"},
        {"STBL ids without their 0", kSkirmish, BMS_ID_STBL, [](std::vector<uint8_t>& b) { b.assign(8, 1); },
         "String table"},
        {"SNDL path too long", kSkirmish, BMS_ID_SNDL,
         [](std::vector<uint8_t>& b) {
             // The body becomes the id 1, the closing id 0, and one path of 5000 letters with its
             // end, 5009 bytes in all. The list is well formed, so only the path's length, above
             // 4095, can be the cause of the refusal.
             std::vector<uint8_t> n(12, 0);
             byteorder_PutU32(&n[0], 1);
             n.resize(8);
             n.insert(n.end(), 5000, 'a');
             n.push_back(0);
             b = n;
         },
         "longer than 4095"},
        {"SNDL ids end but a path does not", kSkirmish, BMS_ID_SNDL,
         [](std::vector<uint8_t>& b) { b = {1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'}; }, "SNDL chunk"},
        {"SCEN with 1000 lights", kSkirmish, BMS_ID_SCEN,
         [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[256], 1000); }, "Scene chunk"},
    };
    for (const Case& c : cases) {
        // The chunks are read afresh for each case, so that just one thing is wrong at a time.
        std::vector<Chunk> chunks = MapChunks(c.map);
        Chunk* chunk = Find(chunks, c.id);
        ASSERT_NE(chunk, nullptr) << c.what;
        c.edit(chunk->body);
        ClearReports();
        EXPECT_FALSE(LoadChunks(chunks)) << c.what;
        EXPECT_TRUE(Saw(c.report)) << c.what << "\n" << AllReports();
        // Bad input, not this machine's fault: level 2, never the level that ends the game.
        EXPECT_TRUE(Saw("This map version is not supported", ERROR_LEVEL_WARNING)) << c.what;
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << c.what << "\n" << AllReports();
        // Nothing of the refused map is kept.
        EXPECT_EQ(bmsload_GetKeptChunk(BMSKEEP_HMAP, nullptr, nullptr), nullptr) << c.what;
    }
}

// The strips are only seen: a damaged strip chunk is reported and the map
// loads without its strips.
TEST_F(BmsTest, DamagedStripChunksCostOnlyTheStrips) {
    struct Case {
        const char* what;
        const char* map;
        uint32_t id;
        void (*edit)(std::vector<uint8_t>&);
        const char* report;
    };
    const Case cases[] = {
        {"STRP points beyond the chunk", kSkirmish, BMS_ID_STRP,
         [](std::vector<uint8_t>& b) {
             // The body has 4 + 12 + 36 = 52 bytes and claims one strip of 2 points, which needs
             // more bytes than that.
             b.assign(4 + 12 + 36, 0);
             byteorder_PutU32(&b[0], 1);
             byteorder_PutU32(&b[4], 2);
         },
         "Strip chunk"},
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = MapChunks(c.map);
        Chunk* chunk = Find(chunks, c.id);
        ASSERT_NE(chunk, nullptr) << c.what;
        c.edit(chunk->body);
        ClearReports();
        EXPECT_TRUE(LoadChunks(chunks)) << c.what << "\n" << AllReports();
        EXPECT_TRUE(Saw(c.report, ERROR_LEVEL_WARNING)) << c.what << "\n" << AllReports();
        // The strips alone are dropped: the strip chunk is not kept, while the height map of the
        // same map is.
        EXPECT_EQ(bmsload_GetKeptChunk(BMSKEEP_STRP, nullptr, nullptr), nullptr) << c.what;
        EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_HMAP, nullptr, nullptr), nullptr) << c.what;
    }
}

// A strip chunk whose bytes all lie inside it goes to the strip module,
// which keeps what its table holds: 100 of 101 strips with one report, and
// a strip of more points than a strip holds skipped with a report while
// the strips around it are read.
TEST_F(BmsTest, AMapsStripsBeyondTheTableAreLeftOutOneByOne) {
    const PlayImports kept = *playimports_Get();
    PlayImports imports = kept;
    // The table is emptied before each read, so the number of strips in use afterwards is that of
    // the map just loaded and not a sum over the cases.
    imports.readStrips = [](const uint8_t* data, uint32_t size) {
        strip_MissionEnd();
        strip_ReadChunk(data, size);
    };
    playimports_Set(&imports);
    // The table is set up before the first load, because the replaced import calls into the strip
    // module while the map is being read.
    strip_InitTable();
    struct Case {
        const char* what;
        std::vector<int> points;
        int strips;
        const char* report;
    } cases[] = {
        {"101 strips", std::vector<int>(101, 3), 100, "Max strips reached"},
        {"a strip of 101 points between two good ones", {4, 101, 4}, 2, "strip control point size exceeded"},
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = MapChunks(kSkirmish);
        Chunk* chunk = Find(chunks, BMS_ID_STRP);
        ASSERT_NE(chunk, nullptr);
        chunk->body = StripBytes(c.points);
        dcbs_RemoveAllDCBs();
        dcbs_ResetIDs();
        ClearReports();
        EXPECT_TRUE(LoadChunks(chunks)) << c.what << "\n" << AllReports();
        // Of 101 strips 100 fit, and of the three strips with 4, 101 and 4 points the middle one
        // is left out, which gives 2.
        EXPECT_EQ(strip_CountInUse(), c.strips) << c.what << "\n" << AllReports();
        EXPECT_EQ(testsupport::ReportCapture::Count(c.report), 1) << c.what << "\n" << AllReports();
        // The raw chunk stays kept in full even though the table took only part of its strips.
        EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_STRP, nullptr, nullptr), nullptr) << c.what;
    }
    strip_MissionEnd();
    playimports_Set(&kept);
}

// A team's upgrade count is a word of the file: whatever it says, the team
// keeps at most its table's worth and never a negative count.
TEST_F(BmsTest, TeamUpgradeCountsAreHeldToTheTable) {
    const struct {
        // The word as it stands in the file, and beside it the count the team must end with.
        // 0x7FFFFFFF is cut down to TEAM_UPGRADES, and 0xFFFFFFFF, which is -1 as a signed number,
        // becomes 0.
        uint32_t stored;
        int32_t kept;
    } cases[] = {{3, 3}, {(uint32_t)TEAM_UPGRADES, TEAM_UPGRADES}, {0x7FFFFFFFu, TEAM_UPGRADES}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<Chunk> chunks = MapChunks(kSkirmish);
        Chunk* team = Find(chunks, BMS_ID_TEAM);
        ASSERT_NE(team, nullptr);
        ASSERT_EQ(team->body.size(), (size_t)TEAM_RECORD_SIZE);
        // The count is the last word of the team record. The size check above makes sure that this
        // position is right for the chunk at hand.
        byteorder_PutU32(&team->body[TEAM_RECORD_SIZE - 4], c.stored);
        // The record begins with the index of its team, which tells the test where to look for the
        // count after the load.
        int index = (int)byteorder_GetU32(&team->body[0]);
        ASSERT_TRUE(LoadChunks(chunks)) << AllReports();
        ASSERT_NE(teammgr_GetTeam(index), nullptr);
        EXPECT_EQ(teammgr_GetTeam(index)->upgradeCount, c.kept);
    }
}

// A malformed saved-game chunk stops the reading there; the file still counts
// as read and what came before stands.
TEST_F(BmsTest, MalformedSavedGameChunksStopTheReading) {
    // Each case breaks one chunk and names a kept chunk that must then be absent. For the last
    // case that is the broken chunk itself.
    struct Case {
        const char* what;
        uint32_t id;
        void (*edit)(std::vector<uint8_t>&);
        uint32_t notRead;  // a later chunk that must not have been kept
    } cases[] = {
        {"MISN of 128 bytes", BMS_ID_MISN, [](std::vector<uint8_t>& b) { b.resize(128); }, BMSKEEP_GRPS},
        {"CAMR of 12 bytes", BMS_ID_CAMR, [](std::vector<uint8_t>& b) { b.resize(12); }, BMSKEEP_CAMP},
        {"CAMP campaign 4", BMS_ID_CAMP, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[0], 4); }, BMSKEEP_QSTL},
        {"CAMP of the old size", BMS_ID_CAMP, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[4], 178692); },
         BMSKEEP_QSTL},
        {"QSTL size not count x 12", BMS_ID_QSTL, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[4], 25); },
         BMSKEEP_GRPS},
        {"GRPS of 13 groups", BMS_ID_GRPS, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[0], 13); }, BMSKEEP_AI00},
        {"GRPS group of 40 members", BMS_ID_GRPS, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[12], 40); },
         BMSKEEP_AI00},
        {"AI00 size 1000", BMS_ID_AI00, [](std::vector<uint8_t>& b) { byteorder_PutU32(&b[4], 1000); }, BMSKEEP_MOTS},
        {"MOTS of 101 units", BMS_ID_MOTS,
         [](std::vector<uint8_t>& b) {
             // Count, size word and body length agree with each other at 101 units of 124 bytes,
             // 12524 bytes and 8 more in front. The number of units is thus the only thing wrong.
             byteorder_PutU32(&b[0], 101);
             byteorder_PutU32(&b[4], 101 * 124);
             b.resize(8 + 101 * 124);
         },
         BMSKEEP_MOTS},
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = MapChunks(kSaved);
        Chunk* chunk = Find(chunks, c.id);
        ASSERT_NE(chunk, nullptr) << c.what;
        c.edit(chunk->body);
        ClearReports();
        // The load reports success here, unlike the damaged map chunks of the earlier test. A
        // caller learns of the missing parts only by asking for them.
        EXPECT_TRUE(LoadChunks(chunks)) << c.what << "\n" << AllReports();
        EXPECT_EQ(bmsload_GetKeptChunk((int)c.notRead, nullptr, nullptr), nullptr) << c.what;
        EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_HMAP, nullptr, nullptr), nullptr) << c.what;
    }
    // The roster's full 100 kept units are taken.
    std::vector<Chunk> chunks = MapChunks(kSaved);
    Chunk* mots = Find(chunks, BMS_ID_MOTS);
    // This is the largest roster accepted: 8 + 100 * 124 = 12408 bytes. Together with the case of
    // 101 units it pins the limit from both sides.
    mots->body.assign(8 + 100 * 124, 0);
    byteorder_PutU32(&mots->body[0], 100);
    byteorder_PutU32(&mots->body[4], 100 * 124);
    ASSERT_TRUE(LoadChunks(chunks));
    uint32_t size = 0;
    EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_MOTS, &size, nullptr), nullptr);
    EXPECT_EQ(size, 8u + 100 * 124);
    // A computer-player chunk of another team count is passed over.
    chunks = MapChunks(kSaved);
    // The first word of this chunk is its team count. A count of 8 skips only this chunk and the
    // reading goes on, which the kept roster after it shows, whereas a wrong size word stops the
    // reading.
    byteorder_PutU32(&Find(chunks, BMS_ID_AI00)->body[0], 8);
    ASSERT_TRUE(LoadChunks(chunks));
    EXPECT_EQ(bmsload_GetKeptChunk(BMSKEEP_AI00, nullptr, nullptr), nullptr);
    EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_MOTS, nullptr, nullptr), nullptr);
}

TEST_F(BmsTest, ScriptCountsAreClearedWithTheLists) {
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    EXPECT_EQ(bmsload_GetScriptCounts()->scripts, 1u);
    EXPECT_TRUE(bmsload_HasScriptChunk());
    // Freeing the lists must also reset the counts and the flag. Counts left behind would describe
    // scripts whose memory is gone.
    bmsload_FreeScriptLists();
    EXPECT_EQ(bmsload_GetScriptCounts()->scripts, 0u);
    EXPECT_EQ(bmsload_GetScriptCounts()->conditions, 0u);
    EXPECT_FALSE(bmsload_HasScriptChunk());
    EXPECT_EQ(bmsload_GetKeptChunk(BMSKEEP_SCRL, nullptr, nullptr), nullptr);
    // A later map with empty script lists runs with none.
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    // The lists are filled again first, so the zeros after the next load show that the saved
    // game's counts replaced these rather than that nothing was there.
    EXPECT_EQ(bmsload_GetScriptCounts()->actions, 1u);
    ASSERT_TRUE(bmsload_LoadMap(kSaved, nullptr));
    EXPECT_EQ(bmsload_GetScriptCounts()->scripts, 0u);
    EXPECT_EQ(bmsload_GetScriptCounts()->actions, 0u);
}

TEST_F(BmsTest, OldHeaderAndUnknownHeaderVersions) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    Chunk* hdr = Find(chunks, BMS_ID_HDR0);
    hdr->version = 0;
    // The body is four bytes longer than an old header. That brings a warning, yet the header is
    // still taken and the map loads.
    hdr->body.resize(BMS_HEADER_V0_SIZE + 4);
    ASSERT_TRUE(LoadChunks(chunks));
    EXPECT_TRUE(Saw("Size mismatch in old header", ERROR_LEVEL_WARNING));
    EXPECT_EQ(bmsload_GetHeader()->headerVersion, 0u);
    EXPECT_EQ(bmsload_GetHeader()->teamGroupings, 0u);
    EXPECT_EQ(bmsload_GetHeader()->width, 64);
    // hdr still points into the same chunk list, so only the version differs from the load before.
    // An unknown version means the header is not taken, and a map without a header is refused.
    hdr->version = 7;
    ClearReports();
    EXPECT_FALSE(LoadChunks(chunks));  // no header was taken
    EXPECT_TRUE(Saw("Unknown userversion in bmsload_HandleHDR0()"));
}

TEST_F(BmsTest, OldWaterChunkAndOldCinematics) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    Chunk* wcel = Find(chunks, BMS_ID_WCEL);
    wcel->version = 0;
    // The old table is shorter than the present one. The loader still has to keep a table of the
    // full present size, with the old bytes at its front.
    wcel->body.resize(BMS_WATER_V0_SIZE);
    // Old maps carry no cost chunks.
    std::erase_if(chunks, [](const Chunk& c) { return c.id == BMS_ID_COST || c.id == BMS_ID_CSKY; });
    ASSERT_TRUE(LoadChunks(chunks)) << AllReports();
    uint32_t size = 0, version = 9;
    // The version starts at 9, a value the chunk does not have, so a 0 afterwards proves that the
    // call wrote it.
    const uint8_t* water = bmsload_GetKeptChunk(BMSKEEP_WCEL, &size, &version);
    EXPECT_EQ(size, (uint32_t)BMS_WATER_SIZE);
    EXPECT_EQ(version, 0u);
    // wcel was taken before the cost chunks were erased. It still names the water chunk only as
    // long as that one stands ahead of them in the map.
    EXPECT_EQ(memcmp(water, wcel->body.data(), BMS_WATER_V0_SIZE), 0);
    // A version 2 water table needs its ground cost map.
    chunks = MapChunks(kSkirmish);
    // The fresh map has its water chunk in the present version again, and with that the missing
    // ground costs are an error and no longer a matter of age.
    std::erase_if(chunks, [](const Chunk& c) { return c.id == BMS_ID_COST; });
    EXPECT_FALSE(LoadChunks(chunks));
}

// What the reader may do without: each map loads, without a report.
TEST_F(BmsTest, OptionalChunksAndOldCinematicsLoad) {
    // Unlike the tables of damaged chunks, an edit here works on the whole chunk list, since a
    // case may remove a chunk or change its version. The check gets the edited list, so it can
    // compare what was kept with what was written.
    struct Case {
        const char* what;
        void (*edit)(std::vector<Chunk>&);
        void (*check)(std::vector<Chunk>&);
    } cases[] = {
        {"no CSKY",
         [](std::vector<Chunk>& chunks) { std::erase_if(chunks, [](const Chunk& c) { return c.id == BMS_ID_CSKY; }); },
         [](std::vector<Chunk>&) {
             // The air layers stay as the container made them.
             EXPECT_EQ(bmsload_GetKeptChunk(BMSKEEP_CSKY, nullptr, nullptr), nullptr);
             EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_COST, nullptr, nullptr), nullptr);
         }},
        {"SNDL without its closing 0 id",
         [](std::vector<Chunk>& chunks) {
             // The 16 bytes make four words, 7 and 9 and then the text, and none of them is 0. A
             // reader looking for the end of the ids therefore runs through the whole chunk
             // without finding it.
             Find(chunks, BMS_ID_SNDL)->body = {7, 0, 0, 0, 9, 0, 0, 0, 'a', '.', 'w', 'a', 'v', 0, 1, 0};
         },
         [](std::vector<Chunk>& chunks) {
             // Kept as it came, so that a saved game writes it back; it has no entries.
             uint32_t size = 0;
             const uint8_t* list = bmsload_GetSoundList(&size);
             ASSERT_NE(list, nullptr);
             const std::vector<uint8_t>& body = Find(chunks, BMS_ID_SNDL)->body;
             ASSERT_EQ(size, body.size());
             EXPECT_EQ(memcmp(list, body.data(), size), 0);
             EXPECT_FALSE(bmsformat_GetIdTextEntry(list, size, 0, nullptr, nullptr));
         }},
        {"IGCL of version 0 larger than its count",
         [](std::vector<Chunk>& chunks) {
             Chunk* igcl = Find(chunks, BMS_ID_IGCL);
             igcl->version = 0;
             // The body is made three records too long and filled with 0xFF. Any byte copied from
             // it would stand out against the zeros expected below.
             igcl->body.assign(igcl->body.size() + 3 * BMS_CINEMATIC_SIZE, 0xFF);
         },
         [](std::vector<Chunk>&) {
             // Old cinematics are not read: the list stays as the counts made it.
             uint32_t size = 0;
             const uint8_t* list = bmsload_GetKeptChunk(BMSKEEP_IGCL, &size, nullptr);
             // The size follows the count from the script counts chunk, not the length of the
             // cinematics chunk, which was made larger.
             EXPECT_EQ(size, bmsload_GetScriptCounts()->cinematics * (uint32_t)BMS_CINEMATIC_SIZE);
             for (uint32_t i = 0; i < size; i++) ASSERT_EQ(list[i], 0) << i;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Chunk> chunks = MapChunks(kSkirmish);
        c.edit(chunks);
        dcbs_RemoveAllDCBs();  // each map into an empty registry
        dcbs_ResetIDs();
        ClearReports();
        bool loaded = LoadChunks(chunks);
        EXPECT_TRUE(loaded) << AllReports();
        EXPECT_FALSE(SawAnyBelow3()) << AllReports();
        // The checks look at kept chunks, which a refused map does not leave behind, so they run
        // only after a load that worked.
        if (loaded) c.check(chunks);
    }
}

TEST_F(BmsTest, LightsAndScenes) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    Chunk* scen = Find(chunks, BMS_ID_SCEN);
    byteorder_PutU32(&scen->body[256 + 4], 99);  // the second light: unknown
    ASSERT_TRUE(LoadChunks(chunks));
    bool warned = false;
    // Message, caption and level must all match in one and the same report. Three separate
    // searches could be met by three different ones.
    for (const auto& r : tabletest::Reports())
        warned |= r.message == "Unknown Light ID.  Map file may be corrupt" && r.caption == "BMSLoad Warning" &&
                  r.level == ERROR_LEVEL_WARNING;
    EXPECT_TRUE(warned) << AllReports();
    ASSERT_EQ(bmsload_GetKeptSceneCount(), 1);
    // The unchanged map keeps three lights, so one unknown id leaves two. The list closes up
    // without a gap, which puts the light with id 3 at index 1.
    EXPECT_EQ(bmsload_GetKeptScene(0)->lightCount, 2u);
    EXPECT_EQ(bmsload_GetKeptScene(0)->lightIds[1], 3u);
}

TEST_F(BmsTest, LanguageFileReplacesTheStringTable) {
    std::filesystem::create_directories("maps/language");
    // Each line is an id, a tab and the text. One line ends in a carriage return and line feed and
    // the other in a line feed alone, and neither may stay in the text. The byte 233 is the 0xE9
    // expected below and passes through unchanged.
    WriteBytes("maps/language/Twin Fords.frn", std::vector<uint8_t>{'1', '\t', 'G', 'u', 233, '\r', '\n', '4', '\t',
                                                                    'M', 'a', 'r', 'c', 'h', 'e', 's', '\n'});
    playerprofile_SetLanguage(1);
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    EXPECT_STREQ(bmsload_GetString(1), "Gu\xe9");
    EXPECT_STREQ(bmsload_GetString(4), "Marches");
    // The language file has no line for id 2, and the map's own text does not fill the gap: the
    // table is replaced as a whole, not merged.
    EXPECT_EQ(bmsload_GetString(2), nullptr);
    // Going back to language 0 brings back the map's own strings on the next load, and it also
    // keeps the setting from reaching the tests that follow.
    playerprofile_SetLanguage(0);
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    EXPECT_STREQ(bmsload_GetString(1), "Twin Fords");
}

// The language text in memory builds the table the file does; lines without
// an id or a tab are passed over, and the kept table is a sound id-text list.
TEST_F(BmsTest, LanguageTextInMemoryBuildsTheStringTable) {
    // Of the six lines three count: 1, 4 and 99. One has no tab, one has the id 0 and one has a
    // tab with no id before it. The last line has no line end and no text, yet it is still an
    // entry.
    const std::string text = "1\tGu\xe9\r\nno tab here\n0\tzero id\n\t\n4\tMarches\n99\t";
    ASSERT_EQ(bmsload_LoadLanguageStringsBuffer(text.data(), (uint32_t)text.size()), 1);
    EXPECT_STREQ(bmsload_GetString(1), "Gu\xe9");
    EXPECT_STREQ(bmsload_GetString(4), "Marches");
    // An id with nothing after its tab gives an empty string, while an id that is not in the table
    // gives null.
    EXPECT_STREQ(bmsload_GetString(99), "");
    EXPECT_EQ(bmsload_GetString(0), nullptr);
    uint32_t size = 0;
    const uint8_t* kept = bmsload_GetKeptChunk(BMSKEEP_STBL, &size, nullptr);
    ASSERT_NE(kept, nullptr);
    // The count is taken from the raw kept list, so it also proves that ids and texts match up. It
    // is 3, for the ids 1, 4 and 99.
    EXPECT_EQ(bmsformat_CountIdTextList(kept, size), 3);
    EXPECT_EQ(bmsload_LoadLanguageStringsBuffer("", 0), 0);
    // A null text fails whatever length is given with it, so the length must not lead to a read.
    EXPECT_EQ(bmsload_LoadLanguageStringsBuffer(nullptr, 4), 0);
}

// The load only holds these values back and raises a flag for each group of them. The mission
// takes them over in bmsload_ApplyDeferred, so the first half of the test looks at the held values
// and the second at their effect.
TEST_F(BmsTest, DeferredMissionValues) {
    ASSERT_TRUE(bmsload_LoadMap(kSaved, nullptr));
    const BmsDeferred* d = bmsload_GetDeferred();
    EXPECT_TRUE(d->cameraFlag);
    // The camera values are read as bytes through byteorder_GetF32 rather than as floats, so they
    // are taken in the byte order of the file.
    EXPECT_EQ(byteorder_GetF32((const uint8_t*)&d->camera[0]), 20.5f);
    ASSERT_TRUE(d->missionFlag);
    EXPECT_EQ(d->mission.countdown, 30000u);
    EXPECT_TRUE(d->groupsFlag);
    EXPECT_TRUE(d->aiFlag);
    // The cap is set to 7 first, so that the 50 found afterwards must have been written by
    // bmsload_ApplyDeferred and cannot be left from the load.
    teammgr_SetUnitCap(3, 7);
    bmsload_ApplyDeferred();
    EXPECT_EQ(missionsetup_Get()->assignedHero, OBJDEF_ID_KEST_HUMAN_WARRIOR);
    EXPECT_STREQ(missionsetup_Get()->fileName, "Ember Hollow.bms");
    EXPECT_STREQ(bmsload_GetMapFolder(), "maps");
    EXPECT_EQ(teammgr_GetTeam(3)->unitCap, 50);
    EXPECT_EQ(teammgr_GetTeam(3)->unitCapMaximum, 50);
    // The flag is lowered once the values are taken, so another call does not set up the same
    // mission again.
    EXPECT_FALSE(bmsload_GetDeferred()->missionFlag);
}

}  // namespace
