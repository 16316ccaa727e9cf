// The map writer and saved games: every chunk written from the setters comes
// back through the reader field by field; saved games are refused where they
// must be, carry the chunks the mission kept, and a failed quick save is not
// announced.
#include <sys/stat.h>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/playercommand.h"
#include "game/play/savegame.h"
#include "game/play/scriptbin.h"
#include "game/play/server.h"
#include "game/sim/dcbs.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

// Fills a buffer from a small linear congruential generator whose unsigned arithmetic wraps by
// design. The same size and seed give the same bytes on each run, so a failure can be repeated.
// Callers use a different seed per chunk, so two chunks swapped by the writer or reader would show
// up as a mismatch.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after a short
        // period.
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// Everything the writer can be handed, with values that differ per field.
struct WriterInput {
    MapHeader header;
    std::vector<uint8_t> gen, heights, textures, water, cost, sky, pads, los, fog, campaign, transfer;
    std::vector<uint8_t> scripts, conditions, actions, cinematics, cinematicActions, dialogs;
    std::vector<uint8_t> strings, anims, sounds, points;
    TeamRecord teams[TEAM_COUNT];
    uint8_t diplomatic[BMS_DIPT_SIZE];
    TeamRestrictions restrictions;
    MapLightRecord lights[4];
    MapScene scenes[2];
    uint32_t camera[4];

    // Builds sizes and counts that agree with one another. The map is 40 x 24 tiles, so a change
    // to width or height has to be carried into the height, texture, cost and fog buffers below.
    void Fill() {
        header = MapHeader{};
        header.nameText = 1;
        header.width = 40;
        header.height = 24;
        header.textureSet = 4;
        // Bit 0 is clear here, so the flags word of 1 that the round trip test reads back can only
        // have been put there by the save.
        header.flags = 0x14;
        // Comes back through the deferred data as the single troopTransfer value 9.
        header.troopTransfer[1] = 9;
        header.teams[4].megaFaction = 2;
        for (int i = 0; i < BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE; i++) header.preview[i] = 0xFF000000u | (uint32_t)i;
        gen.assign(BMS_GEN_SIZE, 0);
        bmsformat_EncodeTerrainSize(40, 24, 4, gen.data());
        gen[100] = 0xAB;  // bytes of the terrain module pass through untouched
        // Heights belong to tile corners, one more than the tiles along each side: 41 x 25 = 1025
        // bytes. Textures belong to the tiles: 40 x 24 = 960 bytes.
        heights = Pattern(41 * 25, 1);
        textures = Pattern(40 * 24, 2);
        water = Pattern(BMS_WATER_SIZE, 3);
        // The cost maps cover the map rounded up to powers of two, 40 to 64 and 24 to 32, with
        // four bytes per cell: 64 x 32 x 4 = 8192 bytes. Hand allocates the writer's buffers with
        // the same 64 and 32.
        cost = Pattern(64 * 32 * 4, 4);
        sky = Pattern(64 * 32 * 4, 5);
        pads = Pattern(BMS_PAD_SIZE, 6);
        los = Pattern(333, 7);
        fog = Pattern(128 * (64 + 2) + 2, 8);  // the fog buffer of a 64 x 32 tile power-of-two map
        campaign = Pattern(BMS_CAMPAIGN_BLOCK_SIZE, 9);
        transfer = Pattern(3 * BMS_TRANSFER_RECORD_SIZE, 10);
        // Two script records of 80 bytes. Their words at offset 64 add up to 2 + 1 = 3 and those
        // at offset 68 to 1 + 2 = 3, the same totals as the three conditions and three actions
        // made below.
        scripts.assign(2 * BMS_SCRIPT_SIZE, 0);
        byteorder_PutU32(&scripts[64], 2);
        byteorder_PutU32(&scripts[68], 1);
        byteorder_PutU32(&scripts[80 + 64], 1);
        byteorder_PutU32(&scripts[80 + 68], 2);
        conditions = Pattern(3 * BMS_CONDITION_SIZE, 11);
        actions = Pattern(3 * BMS_ACTION_SIZE, 12);
        cinematics.assign(BMS_CINEMATIC_SIZE, 0);
        // The word at offset 40 is 2, in step with the two cinematic actions on the next line.
        byteorder_PutU32(&cinematics[40], 2);
        cinematicActions = Pattern(2 * BMS_CINEMATIC_ACTION_SIZE, 13);
        dialogs = Pattern(2 * BMS_DIALOG_SIZE, 14);
        const uint32_t ids[2] = {3, 8};
        const char* texts[2] = {"three", "eight"};
        // The list is built in a 64-byte scratch buffer and then cut to the length the builder
        // returns, since the kept chunk is later compared by size as well as by content.
        strings.resize(64);
        strings.resize((size_t)bmsformat_BuildIdTextList(ids, texts, 2, strings.data(), 64));
        const char* animNames[2] = {"a.gr2", "b.gr2"};
        anims.resize(64);
        anims.resize((size_t)bmsformat_BuildIdTextList(ids, animNames, 2, anims.data(), 64));
        const char* soundNames[2] = {"audio\\x.wav", "audio\\y.mp3"};
        sounds.resize(64);
        sounds.resize((size_t)bmsformat_BuildIdTextList(ids, soundNames, 2, sounds.data(), 64));
        // Three points shared by two strips: Hand gives the first two to strip 0 and the last one
        // to strip 1.
        points = Pattern(3 * BMS_STRIP_POINT_SIZE, 15);
        for (int t = 0; t < TEAM_COUNT; t++) {
            teams[t] = TeamRecord{};
            snprintf(teams[t].name, TEAM_NAME, "Team %d", t);
            teams[t].plat = 100 * t;
            teams[t].attributes = (uint32_t)t & 3;
            teams[t].upgradeCount = t % 5;
        }
        // A 16 x 16 table: the diagonal, a team against itself, holds 3 and the other cells run
        // through 0, 1 and 2. Entry 17 is row 1, column 1 and so 3; entry 18 is row 1, column 2
        // and so 18 % 3 = 0.
        for (int i = 0; i < BMS_DIPT_SIZE; i++) diplomatic[i] = (uint8_t)(i / 16 == i % 16 ? 3 : i % 3);
        restrictions = TeamRestrictions{};
        restrictions.buildingMasks[2] = 0x5;
        restrictions.units[0] = 10;
        restrictions.units[1] = 26;
        restrictions.unitCount = 2;
        // One light of each kind from 0 to 3, with the full set of fields filled in whatever the
        // kind. That way the test can see which fields the trip through the file drops.
        for (int i = 0; i < 4; i++) {
            MapLightRecord& l = lights[i];
            l = MapLightRecord{};
            l.kind = (uint32_t)i;
            // The ids 10 to 13 are what the scenes below refer to, so the two must be changed
            // together.
            l.id = 10 + (uint32_t)i;
            // The product wraps in 32 bits, which still gives four different colours: 0xFF010101
            // for the first light, 0xFE020202 for the second.
            l.ambient = 0xFF010101u * (uint32_t)(i + 1);
            l.diffuse = 0xFF112233u;
            l.specular = 0xFF445566u;
            for (int k = 0; k < 4; k++) {
                l.direction[k] = (float)k;
                l.position[k] = (float)(k + 4);
                l.attenuation[k] = (float)(k + 8);
            }
            l.range = 5.0f;
            l.falloff = 6.0f;
            l.theta = 7.0f;
            l.phi = 8.0f;
        }
        scenes[0] = MapScene{};
        strcpy(scenes[0].name, "Mission");
        scenes[0].lightCount = 4;
        for (int i = 0; i < 4; i++) scenes[0].lightIds[i] = 10 + (uint32_t)i;
        scenes[1] = MapScene{};
        strcpy(scenes[1].name, "Sky");
        scenes[1].lightCount = 1;
        scenes[1].lightIds[0] = 11;
        camera[0] = 0x41A40000u;
        camera[1] = 0x41200000u;
        camera[2] = 77;
        camera[3] = 88;
    }

    // Passes the filled record to the writer, partly through setters and partly by filling buffers
    // the writer allocates. The order of calls here is not the order of chunks in the file. An
    // ASSERT that fails in here leaves only this function; the failure is recorded, but the
    // calling test goes on.
    void Hand() {
        bmssave_SetHeader(&header);
        bmssave_SetTerrainData(gen.data(), heights.data(), (int)heights.size(), textures.data(), (int)textures.size(),
                               water.data(), (int)water.size());
        bmssave_SetScriptData(2, scripts.data(), 3, conditions.data(), 3, actions.data());
        bmssave_SetCinematicData(1, cinematics.data(), 2, cinematicActions.data());
        bmssave_SetDialogData(2, dialogs.data());
        bmssave_SetPadData(pads.data(), (int)pads.size());
        bmssave_SetLosData(los.data(), (int)los.size());
        bmssave_SetStringTable(strings.data(), (int)strings.size());
        bmssave_SetAnimTable(anims.data(), (int)anims.size());
        bmssave_SetSoundList(sounds.data(), (int)sounds.size());
        bmssave_SetTeamData(teams);
        bmssave_SetDiplomaticTable(diplomatic);
        bmssave_SetBuildTreeDisableList(&restrictions);
        bmssave_SetLightData(lights, 4);
        bmssave_SetSceneData(scenes, 2);
        bmssave_SetFogData(fog.data(), (int)fog.size());
        bmssave_SetCameraData(camera);
        bmssave_SetCampaignData(2, campaign.data(), (int)campaign.size());
        bmssave_SetMissionData(4321, 238, "Somewhere.bms", "maps\\custom");
        // The writer owns these two buffers and they are filled in place. Buffer 0 ends up in the
        // COST chunk and buffer 1 in CSKY.
        ASSERT_TRUE(bmssave_AllocCostMapWriters(64, 32));
        memcpy(bmssave_GetCostMapWriter(0), cost.data(), cost.size());
        memcpy(bmssave_GetCostMapWriter(1), sky.data(), sky.size());
        ASSERT_TRUE(bmssave_AllocQuestLogWriter(2));
        bmssave_GetQuestLogWriter()[0] = {21, 1};
        bmssave_GetQuestLogWriter()[1] = {22, 2};
        ASSERT_TRUE(bmssave_AllocGroupWriter(12, 12));
        // Group 5 rather than group 0, so that a record written to the wrong slot is noticed.
        bmssave_GetGroupWriter()[5] = {1, 9, {9}};
        ASSERT_TRUE(bmssave_AllocAIWriter(16));
        // Sixteen teams with sixteen words each, laid out in one run. The last entry is 255 * 7 =
        // 1785, which the test looks up as team 15, word 15.
        for (int i = 0; i < 16 * 16; i++) bmssave_GetAIWriter()[i] = (uint32_t)i * 7;
        // Takes the record count and the total size in bytes, and the two have to agree.
        ASSERT_TRUE(bmssave_AllocTransferWriter(3, 3 * BMS_TRANSFER_RECORD_SIZE));
        memcpy(bmssave_GetTransferWriter(), transfer.data(), transfer.size());
        ASSERT_TRUE(bmssave_AllocStripWriter(2));
        ASSERT_TRUE(bmssave_SetStrip(0, 2, 0x100, 5, points.data()));
        // Offset 72 skips the two 36-byte points that belong to strip 0.
        ASSERT_TRUE(bmssave_SetStrip(1, 1, 0x101, 6, points.data() + 72));
    }
};

// Compares one chunk kept by the reader with the bytes handed to the writer. Pointer and size are
// asserted first, so memcmp never reads past a missing or shorter chunk; the label tells which
// chunk failed.
void ExpectKept(int which, const std::vector<uint8_t>& want, const char* what) {
    uint32_t size = 0;
    const uint8_t* data = bmsload_GetKeptChunk(which, &size, nullptr);
    ASSERT_NE(data, nullptr) << what;
    ASSERT_EQ(size, want.size()) << what;
    EXPECT_EQ(memcmp(data, want.data(), size), 0) << what;
}

TEST_F(BmsTest, EveryChunkRoundTripsThroughWriterAndReader) {
    // Static storage keeps the raw pointers given to the writer valid until the program ends,
    // beyond the end of this test.
    static WriterInput in;
    in.Fill();
    in.Hand();
    // The last argument, 1, writes the map as a saved game, which is why the header's flags are
    // expected to come back as 1 below.
    ASSERT_TRUE(bmssave_SaveBMS("maps/round.bms", nullptr, 1)) << AllReports();

    // The written order.
    std::vector<Chunk> chunks = MapChunks("round.bms");
    // Neighbouring chunks with the same id count as one entry, so the sixteen TEAM chunks appear
    // once. An id that came back later, after a different one, would be listed again and fail the
    // comparison.
    std::vector<uint32_t> order;
    for (const Chunk& c : chunks)
        if (order.empty() || order.back() != c.id) order.push_back(c.id);
    const std::vector<uint32_t> want = {BMS_ID_HDR0, BMS_ID_STBL, BMS_ID_GEN,  BMS_ID_LGHT, BMS_ID_LOST, BMS_ID_TEAM,
                                        BMS_ID_DIPT, BMS_ID_BTDL, BMS_ID_SCRI, BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA,
                                        BMS_ID_IGCL, BMS_ID_IGCA, BMS_ID_DLGS, BMS_ID_PAD0, BMS_ID_ATBL, BMS_ID_SNDL,
                                        BMS_ID_HMAP, BMS_ID_TMAP, BMS_ID_WCEL, BMS_ID_COST, BMS_ID_CSKY, BMS_ID_STRP,
                                        BMS_ID_SCEN, BMS_ID_FOGW, BMS_ID_CAMR, BMS_ID_CAMP, BMS_ID_MISN, BMS_ID_QSTL,
                                        BMS_ID_GRPS, BMS_ID_AI00, BMS_ID_MOTS};
    EXPECT_EQ(order, want);
    EXPECT_EQ(CountOf(chunks, BMS_ID_TEAM), 16);
    EXPECT_EQ(CountOf(chunks, BMS_ID_LGHT), 4);
    EXPECT_EQ(Find(chunks, BMS_ID_HDR0)->version, 2u);
    EXPECT_EQ(Find(chunks, BMS_ID_IGCL)->version, 1u);
    EXPECT_EQ(Find(chunks, BMS_ID_WCEL)->version, 2u);
    EXPECT_EQ(Find(chunks, BMS_ID_COST)->version, 1u);
    EXPECT_EQ(Find(chunks, BMS_ID_CAMP)->version, 1u);
    // LOST is checked in the file itself; it is not among the chunks fetched from the reader
    // below.
    EXPECT_EQ(Find(chunks, BMS_ID_LOST)->body, in.los);

    ASSERT_TRUE(bmsload_LoadMap("round.bms", nullptr)) << AllReports();
    // Header: a saved game's flags word is exactly 1, every other field kept.
    MapHeader h = *bmsload_GetLoadedMapHeader();
    EXPECT_EQ(h.flags, 1u);
    // Flags and version are the two fields expected to differ. Once checked, they are set back to
    // the input so that a single memcmp can cover the rest of the header.
    h.flags = in.header.flags;
    EXPECT_EQ(h.headerVersion, 2u);
    h.headerVersion = in.header.headerVersion;
    EXPECT_EQ(memcmp(&h, &in.header, sizeof h), 0);
    EXPECT_EQ(bmsload_GetDeferred()->troopTransfer, 9);

    ExpectKept(BMSKEEP_GEN, in.gen, "GEN");
    ExpectKept(BMSKEEP_HMAP, in.heights, "HMAP");
    ExpectKept(BMSKEEP_TMAP, in.textures, "TMAP");
    ExpectKept(BMSKEEP_WCEL, in.water, "WCEL");
    ExpectKept(BMSKEEP_COST, in.cost, "COST");
    ExpectKept(BMSKEEP_CSKY, in.sky, "CSKY");
    ExpectKept(BMSKEEP_PAD0, in.pads, "PAD0");
    ExpectKept(BMSKEEP_STBL, in.strings, "STBL");
    ExpectKept(BMSKEEP_ATBL, in.anims, "ATBL");
    ExpectKept(BMSKEEP_SNDL, in.sounds, "SNDL");
    ExpectKept(BMSKEEP_FOGW, in.fog, "FOGW");
    ExpectKept(BMSKEEP_SCRL, in.scripts, "SCRL");
    ExpectKept(BMSKEEP_SCRC, in.conditions, "SCRC");
    ExpectKept(BMSKEEP_SCRA, in.actions, "SCRA");
    ExpectKept(BMSKEEP_IGCL, in.cinematics, "IGCL");
    ExpectKept(BMSKEEP_IGCA, in.cinematicActions, "IGCA");
    ExpectKept(BMSKEEP_DLGS, in.dialogs, "DLGS");
    const MapScriptCounts* counts = bmsload_GetScriptCounts();
    EXPECT_EQ(counts->scripts, 2u);
    EXPECT_EQ(counts->conditions, 3u);
    EXPECT_EQ(counts->cinematics, 1u);
    EXPECT_EQ(counts->dialogs, 2u);
    EXPECT_STREQ(bmsload_GetString(8), "eight");

    // Teams, diplomacy and build limits went through the team module.
    for (int t = 0; t < TEAM_COUNT; t++) {
        const TeamRecord* r = teammgr_GetTeam(t);
        // Fill never sets index, so the team number has to come from the way the record is saved
        // and loaded.
        EXPECT_EQ(r->index, t);
        EXPECT_STREQ(r->name, in.teams[t].name);
        EXPECT_EQ(r->plat, in.teams[t].plat);
        EXPECT_EQ(r->upgradeCount, in.teams[t].upgradeCount);
    }
    uint8_t diplomatic[BMS_DIPT_SIZE];
    teammgr_GetDiplomaticTable(diplomatic);
    EXPECT_EQ(memcmp(diplomatic, in.diplomatic, sizeof diplomatic), 0);
    EXPECT_EQ(teammgr_GetRestrictions()->buildingMasks[2], 5u);
    EXPECT_EQ(teammgr_GetRestrictions()->units[1], 26);
    EXPECT_EQ(teammgr_GetRestrictions()->unitCount, 2);

    // Lights keep the fields of their kind; the rest is zero.
    ASSERT_EQ(bmsload_GetKeptLightCount(), 4);
    // Light 0 was handed over with direction[1] = 1 and theta = 7. Both come back as zero because
    // a point light keeps position, range and attenuation but no direction or cone. Its
    // position[1] is 1 + 4 = 5.
    const MapLightRecord* point = bmsload_GetKeptLight(0);
    EXPECT_EQ(point->kind, BMS_LIGHT_POINT);
    EXPECT_EQ(point->position[1], 5.0f);
    EXPECT_EQ(point->range, 5.0f);
    EXPECT_EQ(point->direction[1], 0.0f);
    EXPECT_EQ(point->theta, 0.0f);
    // A directional light keeps its direction and loses position and range, which went in as 4 and
    // 5.
    const MapLightRecord* directional = bmsload_GetKeptLight(1);
    EXPECT_EQ(directional->direction[2], 2.0f);
    EXPECT_EQ(directional->position[0], 0.0f);
    EXPECT_EQ(directional->range, 0.0f);
    // A spot light uses the full set of fields, so the whole record can be compared at once.
    const MapLightRecord* spot = bmsload_GetKeptLight(2);
    EXPECT_EQ(memcmp(spot, &in.lights[2], sizeof *spot), 0);
    // An ambient light keeps its ambient colour; the diffuse colour and the attenuation of 2 + 8 =
    // 10 handed over with it are gone.
    const MapLightRecord* ambient = bmsload_GetKeptLight(3);
    EXPECT_EQ(ambient->ambient, in.lights[3].ambient);
    EXPECT_EQ(ambient->diffuse, 0u);
    EXPECT_EQ(ambient->attenuation[2], 0.0f);
    ASSERT_EQ(bmsload_GetKeptSceneCount(), 2);
    EXPECT_EQ(memcmp(bmsload_GetKeptScene(0), &in.scenes[0], sizeof(MapScene)), 0);
    EXPECT_EQ(memcmp(bmsload_GetKeptScene(1), &in.scenes[1], sizeof(MapScene)), 0);

    // Strips.
    uint32_t size = 0;
    const uint8_t* strp = bmsload_GetKeptChunk(BMSKEEP_STRP, &size, nullptr);
    MapStripHead heads[2];
    // The chunk is decoded through the format module, which returns the number of strips.
    // Asserting on it first ensures that both heads are filled before they are read.
    ASSERT_EQ(bmsformat_DecodeStrips(strp, size, heads, 2), 2);
    EXPECT_EQ(heads[0].pointCount, 2u);
    EXPECT_EQ(heads[1].flags, 0x101u);
    EXPECT_EQ(heads[1].value, 6u);
    // One point of 36 bytes, the third of the shared list.
    EXPECT_EQ(memcmp(heads[1].points, in.points.data() + 72, 36), 0);

    // Saved-game chunks.
    const BmsDeferred* d = bmsload_GetDeferred();
    EXPECT_EQ(memcmp(d->camera, in.camera, sizeof d->camera), 0);
    EXPECT_EQ(d->mission.countdown, 4321u);
    EXPECT_EQ(d->mission.assignedHero, 238u);
    EXPECT_STREQ(d->mission.fileName, "Somewhere.bms");
    EXPECT_STREQ(d->mission.folder, "maps\\custom");
    const uint8_t* camp = bmsload_GetKeptChunk(BMSKEEP_CAMP, &size, nullptr);
    // Eight bytes stand in front of the campaign block. The first word is the 2 given to
    // bmssave_SetCampaignData.
    ASSERT_EQ(size, 8u + BMS_CAMPAIGN_BLOCK_SIZE);
    EXPECT_EQ(U32(camp), 2u);
    EXPECT_EQ(memcmp(camp + 8, in.campaign.data(), BMS_CAMPAIGN_BLOCK_SIZE), 0);
    const uint8_t* qstl = bmsload_GetKeptChunk(BMSKEEP_QSTL, &size, nullptr);
    // There is room for four entries, so a decoder that found more than the two written would
    // return a different count.
    MapQuestEntry quests[4];
    ASSERT_EQ(bmsformat_DecodeQuestLog(qstl, size, quests, 4), 2);
    EXPECT_EQ(quests[1].stringId, 22);
    EXPECT_EQ(quests[1].state, 2);
    const uint8_t* grps = bmsload_GetKeptChunk(BMSKEEP_GRPS, &size, nullptr);
    MapGroupRecord groups[BMS_GROUPS];
    ASSERT_TRUE(bmsformat_DecodeGroups(grps, size, groups));
    EXPECT_EQ(groups[5].leader, 9u);
    EXPECT_EQ(groups[5].members[0], 9u);
    const uint8_t* ai = bmsload_GetKeptChunk(BMSKEEP_AI00, &size, nullptr);
    // The decoder fills one row per team, so the flat list written in Hand is read here as
    // [team][word].
    static uint32_t words[BMS_TEAMS][BMS_AI_WORDS];
    ASSERT_TRUE(bmsformat_DecodeAI(ai, size, words));
    EXPECT_EQ(words[15][15], 255u * 7);
    const uint8_t* mots = bmsload_GetKeptChunk(BMSKEEP_MOTS, &size, nullptr);
    // As with the campaign chunk, eight bytes come before the data, here the three transfer
    // records.
    ASSERT_EQ(size, 8u + 3 * BMS_TRANSFER_RECORD_SIZE);
    EXPECT_EQ(memcmp(mots + 8, in.transfer.data(), in.transfer.size()), 0);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

TEST_F(BmsTest, AMapWrittenWithNothingHandedOverIsComplete) {
    MapHeader h{};
    h.width = 16;
    h.height = 16;
    // The header is the one thing handed over; the remaining chunks have to come from the writer's
    // own defaults and still load.
    bmssave_SetHeader(&h);
    ASSERT_TRUE(bmssave_SaveBMS("maps/empty.bms", nullptr, 0));
    std::vector<Chunk> chunks = MapChunks("empty.bms");
    EXPECT_EQ(Find(chunks, BMS_ID_STBL)->body, std::vector<uint8_t>(4, 0));  // a single 0 id
    // The default height map follows the corner rule, 17 x 17 = 289 bytes for 16 x 16 tiles. The
    // cost map needs no rounding up, because 16 is already a power of two.
    EXPECT_EQ(Find(chunks, BMS_ID_HMAP)->body.size(), 17u * 17u);
    EXPECT_EQ(Find(chunks, BMS_ID_COST)->body.size(), 16u * 16u * 4u);
    EXPECT_EQ(Find(chunks, BMS_ID_STRP)->body, std::vector<uint8_t>(4, 0));
    // These three have no default: without data the chunk is left out rather than written empty,
    // and the reader has to accept that.
    EXPECT_EQ(Find(chunks, BMS_ID_LOST), nullptr);
    EXPECT_EQ(Find(chunks, BMS_ID_PAD0), nullptr);
    EXPECT_EQ(Find(chunks, BMS_ID_FOGW), nullptr);
    EXPECT_TRUE(bmsload_LoadMap("empty.bms", nullptr)) << AllReports();
}

TEST_F(BmsTest, WriterRefusesWhatItCannotHold) {
    // The writer does not create a missing folder; the save fails instead.
    EXPECT_FALSE(bmssave_SaveBMS("no such folder/x.bms", nullptr, 0));
    // The byte size agrees with 101 records of 124 bytes, so it is the count that is refused. The
    // next call has an allowed count, but its 100 bytes are less than the 2 x 124 = 248 needed.
    EXPECT_FALSE(bmssave_AllocTransferWriter(101, 101 * 124));
    EXPECT_FALSE(bmssave_AllocTransferWriter(2, 100));
    // This and the next two calls step outside the shapes used in Hand: 13 groups instead of 12,
    // 15 teams instead of 16, and a cost map side of 512.
    EXPECT_FALSE(bmssave_AllocGroupWriter(13, 12));
    EXPECT_FALSE(bmssave_AllocAIWriter(15));
    EXPECT_FALSE(bmssave_AllocCostMapWriters(512, 16));
    ASSERT_TRUE(bmssave_AllocStripWriter(1));
    // Large enough for the 101 points claimed below, so the refusal is about the count and not
    // about a short buffer.
    uint8_t points[36 * 101] = {};
    EXPECT_FALSE(bmssave_SetStrip(0, 101, 0, 0, points));
    // The writer was allocated for one strip, so index 0 is the last valid one.
    EXPECT_FALSE(bmssave_SetStrip(1, 1, 0, 0, points));
    ClearReports();
    // The strip writer from above was never saved and still exists. Allocating again succeeds but
    // is reported, which is why the reports are cleared first.
    ASSERT_TRUE(bmssave_AllocStripWriter(2));
    EXPECT_TRUE(Saw("strip writer not NULL", ERROR_LEVEL_ERROR));
}

// Starts from the fixture's saved game. The hero is set after the base class has run, so nothing
// it sets up can overwrite the value; the header check further down expects this 214.
class SaveGameTest : public SaveSetupTest {
protected:
    SaveGameTest() : SaveSetupTest(kSaved) {}
    void SetUp() override {
        SaveSetupTest::SetUp();
        missionsetup_Edit()->assignedHero = 214;
    }
};

// The game loop takes a plain function pointer, which cannot carry state, so the answer is kept in
// a global that the test switches.
int gCinematic;
int Cinematic(void) { return gCinematic; }

TEST_F(SaveGameTest, RefusedOutsideAMissionAndDuringACinematic) {
    gameloop_SetState(MAIN_STATE_FRONTEND);
    EXPECT_FALSE(savegame_SaveGame("SavedGames\\a.bms"));
    EXPECT_TRUE(Saw("Game is not in MAIN_STATE_MISSION", ERROR_LEVEL_WARNING));
    gameloop_SetState(MAIN_STATE_MISSION);
    // The hooks not named here stay null. The record lives on the stack, so it has to be taken out
    // of the game loop again before the test returns.
    MainGameOps ops{};
    ops.cinematicRunning = Cinematic;
    gameloop_SetOps(&ops);
    gCinematic = 1;
    EXPECT_FALSE(savegame_SaveGame("SavedGames\\a.bms"));
    EXPECT_TRUE(Saw("Can not save durring an IGC"));
    gCinematic = 0;
    // The state is right and the cinematic is over, so the path leading out of the folder is the
    // remaining reason to refuse.
    EXPECT_FALSE(savegame_SaveGame("..\\a.bms"));
    // Unhooks the record before it goes out of scope.
    gameloop_SetOps(nullptr);
    EXPECT_FALSE(std::filesystem::exists("SavedGames/a.bms"));
}

// A saved game of a loaded saved game carries every chunk the mission kept.
TEST_F(SaveGameTest, SavedGameCarriesTheKeptChunks) {
    ASSERT_TRUE(bmsload_LoadMap(kSaved, nullptr)) << AllReports();
    // The scripts' live lists, as the mission takes them; a save writes those.
    ASSERT_TRUE(scriptbin_TakeMapLists());
    // A mission camera (an id above 65,000) and an effect are never saved.
    DCBPlacement camera = Place(10.5f, 10.5f, 0);
    camera.id = 65100;
    // The camera and the effect add two objects to the running game. If either were saved, the
    // object counts compared below would no longer match the original file.
    ASSERT_NE(dcbs_CreateNewDCB(Def(objtest::kMarker), &camera, 1.0f), nullptr);
    Make(objtest::kEffect, 12.5f, 12.5f, 0);
    // Puts the data held back during loading into the game. The save reads the running game, so
    // this has to happen before it.
    bmsload_ApplyDeferred();
    gameloop_SetState(MAIN_STATE_MISSION);
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\again.bms")) << AllReports();
    std::vector<Chunk> before = MapChunks(kSaved);
    std::vector<Chunk> after = Split(ReadBytes("SavedGames/again.bms"));
    // The objects: one record each, in slot order, with their definitions,
    // ids, teams and hit points.
    for (uint32_t id : {BMS_ID_DEC0, BMS_ID_DCBG}) {
        ASSERT_EQ(CountOf(before, id), CountOf(after, id));
        for (int i = 0; i < CountOf(before, id); i++) {
            const Chunk* b = Find(before, id, i);
            bool found = false;
            // Records are paired by the id word at offset 4 of the body, not by their position, so
            // a missing object is reported with its id instead of shifting the comparisons after
            // it.
            for (int k = 0; k < CountOf(after, id); k++) {
                const Chunk* a = Find(after, id, k);
                if (U32(a->body.data() + 4) != U32(b->body.data() + 4)) continue;
                found = true;
                EXPECT_EQ(a->body.size(), b->body.size());
                EXPECT_EQ(U32(a->body.data()), U32(b->body.data()));
                // The offsets below belong to the DCBG record; for DEC0 the size and the first two
                // words are what is compared.
                if (id == BMS_ID_DCBG) {
                    EXPECT_EQ(U32(a->body.data() + 104), U32(b->body.data() + 104));  // team
                    EXPECT_EQ(U32(a->body.data() + 204), U32(b->body.data() + 204));  // hit points
                    EXPECT_EQ(U32(a->body.data() + 144), U32(b->body.data() + 144));  // carried resource
                }
            }
            EXPECT_TRUE(found) << U32(b->body.data() + 4);
        }
    }
    // The simulation state is the game's as it stands now.
    EXPECT_EQ(CountOf(after, BMS_ID_SIMS), 1);
    EXPECT_EQ(CountOf(after, BMS_ID_SCRS), 1);
    // The state written with the objects is the game's now too.
    for (uint32_t id : {BMS_ID_UPGS, BMS_ID_CMDQ, BMS_ID_EFCT, BMS_ID_STAG}) EXPECT_EQ(CountOf(after, id), 1);
    // Picks out the chunks that are written afresh from the running game. With them removed from
    // both lists, the remaining chunks can be compared index by index, which checks their order
    // too.
    auto objects = [](const Chunk& c) {
        for (uint32_t id : {BMS_ID_DCBG, BMS_ID_DEC0, BMS_ID_SIMS, BMS_ID_SCRS, BMS_ID_AIST, BMS_ID_UPGS, BMS_ID_CMDQ,
                            BMS_ID_EFCT, BMS_ID_STAG})
            if (c.id == id) return true;
        return false;
    };
    std::erase_if(before, objects);
    std::erase_if(after, objects);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(before[i].id, after[i].id) << i;
        EXPECT_EQ(before[i].version, after[i].version) << i;
        // For the chunks skipped here and below, id and version have already been compared; only
        // the body is left out.
        if (before[i].id == BMS_ID_TEAM) continue;  // the teams as they stand now
        // The selection groups are the interface's, handed to the writer
        // where it runs (tests/game/whole/play/bmsgroups_test.cpp keeps them).
        if (before[i].id == BMS_ID_GRPS) continue;
        if (before[i].id == BMS_ID_MISN) {
            // The mission words as loaded; the clock is the mission's now.
            ASSERT_EQ(after[i].body.size(), (size_t)BMS_MISN_SIZE);
            EXPECT_TRUE(std::equal(before[i].body.begin(), before[i].body.begin() + 120, after[i].body.begin()));
            EXPECT_EQ(U32(after[i].body.data() + 120), (uint32_t)mission_GetData()->missionFrames);
            EXPECT_EQ(U32(after[i].body.data() + 124), (uint32_t)mission_GetData()->timeOfDay);
            EXPECT_EQ(U32(after[i].body.data() + 128), 1u);
            continue;
        }
        // The vectors are compared inside EXPECT_TRUE so that a failure prints the four characters
        // of the chunk id instead of two long byte dumps.
        EXPECT_TRUE(before[i].body == after[i].body) << std::string((const char*)&before[i].id, 4);
    }
    // The header is a saved game's: flags 1, type 2, no campaign or mission index.
    MapHeader h;
    ASSERT_TRUE(bmsload_ReadHeader("SavedGames/again.bms", &h, nullptr, BMSLOAD_FILTER_SAVEDGAMES));
    EXPECT_EQ(h.flags, 1u);
    EXPECT_EQ(h.missionType, 2);
    EXPECT_EQ(h.kestDef, 214);
    EXPECT_EQ(h.campaign, 0);
    EXPECT_EQ(h.missionIndex, 0);
    // The file is there, but a name that climbs out of the map folder is refused. The same file
    // loads once the folder itself is switched to SavedGames.
    ASSERT_TRUE(bmsload_LoadMap("../SavedGames/again.bms", nullptr) == 0);
    bmsload_SetMapFolder("SavedGames");
    EXPECT_TRUE(bmsload_LoadMap("again.bms", nullptr)) << AllReports();
}

TEST_F(SaveGameTest, QuickSaveNamesAndRefusals) {
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    gameloop_SetState(MAIN_STATE_MISSION);
    MissionSetup* s = missionsetup_Edit();
    struct Case {
        int type, campaign;
        const char* name;
    } cases[] = {{1, 0, "Quicksave_QM"}, {1, 1, "Quicksave_JT"}, {1, 2, "Quicksave_VQ"},
                 {1, 3, nullptr},        {2, 0, "Quicksave"},    {3, 0, nullptr}};
    for (const Case& c : cases) {
        s->missiontype = c.type;
        s->campaign = c.campaign;
        const char* name = savegame_GetQuickSaveName();
        if (!c.name) {
            EXPECT_EQ(name, nullptr) << c.type << " " << c.campaign;
            // Without a name there is nothing to write to, so the quick save has to fail too.
            EXPECT_FALSE(savegame_QuickSave());
            continue;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
        EXPECT_TRUE(savegame_QuickSave()) << AllReports();
        EXPECT_TRUE(std::filesystem::exists(std::string("SavedGames/") + c.name + ".bms")) << c.name;
    }
    // After the quick saves the map folder is the one they were written to, so a quick save can be
    // loaded by its bare name.
    EXPECT_STREQ(bmsload_GetMapFolder(), "SavedGames");
    // A story mission's header keeps its campaign and mission index.
    s->missiontype = 1;
    s->campaign = 2;
    s->missionIndex = 6;
    // Replaces the Quicksave_VQ file left by the loop above, so the header read next belongs to
    // this save.
    ASSERT_TRUE(savegame_QuickSave());
    MapHeader h;
    ASSERT_TRUE(bmsload_ReadHeader("SavedGames/Quicksave_VQ.bms", &h, nullptr, BMSLOAD_FILTER_SAVEDGAMES));
    EXPECT_EQ(h.campaign, 2);
    EXPECT_EQ(h.missionIndex, 6);
    EXPECT_EQ(h.missionType, 1);
}

// The save fails (the folder is a file): the quick save says so.
TEST_F(SaveGameTest, FailedQuickSaveIsNotASuccess) {
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    gameloop_SetState(MAIN_STATE_MISSION);
    std::filesystem::remove_all("SavedGames");
    // With a regular file in the folder's place, no file can be created below that name.
    WriteBytes("SavedGames", {1, 2, 3});
    EXPECT_FALSE(savegame_QuickSave());
    // Frees the name again for code that needs the folder.
    std::filesystem::remove("SavedGames");
}

// A quick save onto a full disk (its temporary file is /dev/full, which
// fails every write with ENOSPC) fails and keeps the previous quick save
// byte for byte; a save that reaches the disk replaces it. No temporary
// file is left either way.
TEST_F(SaveGameTest, FailedQuickSaveKeepsThePreviousOne) {
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr));
    gameloop_SetState(MAIN_STATE_MISSION);
    const std::string path = "SavedGames/Quicksave.bms";
    // The temporary name is the final path plus the suffix. The test has to build it the same way
    // as the save code, or the link placed below would not be hit.
    const std::string temp = path + FILE_REPLACE_SUFFIX;
    const std::vector<uint8_t> junk{1, 2, 3};
    // Three bytes stand in for an earlier quick save. The result of more than 1000 bytes then
    // shows that the file was replaced and not merely left alone.
    WriteBytes(path, junk);
    ASSERT_TRUE(savegame_QuickSave()) << AllReports();
    const std::vector<uint8_t> saved = ReadBytes(path);
    EXPECT_GT(saved.size(), 1000u);
    EXPECT_FALSE(std::filesystem::exists(temp));
    MapHeader h;
    EXPECT_TRUE(bmsload_ReadHeader(path.c_str(), &h, nullptr, BMSLOAD_FILTER_SAVEDGAMES));

    // Opening the temporary file follows the link, so the writes end at the full device while the
    // real quick save stays untouched.
    std::filesystem::create_symlink("/dev/full", temp);
    ClearReports();
    EXPECT_FALSE(savegame_QuickSave());
    EXPECT_TRUE(Saw("Unable to write the map file", ERROR_LEVEL_WARNING)) << AllReports();
    EXPECT_TRUE(ReadBytes(path) == saved);
    // exists follows links and /dev/full exists, so a false answer means that the link itself has
    // been removed.
    EXPECT_FALSE(std::filesystem::exists(temp));
}

}  // namespace

// What a multiplayer game's staging room chose (the alternative defeat rule,
// the victory condition, the colours) goes into its saved game and is in
// force again when the game is loaded as one. A saved game without it (an
// older file) or with a colour outside the table keeps the choices of the
// setup it is loaded with.
TEST_F(SaveGameTest, StagingChoicesComeBackWithTheSavedMultiplayerGame) {
    MissionSetup* s = missionsetup_Edit();
    ASSERT_TRUE(bmsload_LoadMap(kSaved, nullptr)) << AllReports();
    // Type 3 is a multiplayer game here. server_SetupTeams has to run after the choices are set
    // and before the save, so that the server's rules reflect them.
    s->missiontype = 3;
    s->flags = SERVER_OPTION_BUILDING_DEFEAT;
    s->victoryCondition = 4;
    server_SetupTeams();
    gameloop_SetState(MAIN_STATE_MISSION);
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\rules.bms")) << AllReports();
    std::vector<Chunk> chunks = Split(ReadBytes("SavedGames/rules.bms"));
    Chunk* stag = Find(chunks, BMS_ID_STAG);
    ASSERT_NE(stag, nullptr);
    ASSERT_EQ(stag->body.size(), (size_t)BMS_STAG_SIZE);
    EXPECT_EQ(U32(stag->body.data()), SERVER_OPTION_BUILDING_DEFEAT);
    EXPECT_EQ(U32(stag->body.data() + 4), 4u);
    // Teams 1 and 3 swapped colours in the staging room.
    byteorder_PutU32(stag->body.data() + 8 + 4 * 1, 3);
    byteorder_PutU32(stag->body.data() + 8 + 4 * 3, 1);
    // The checksum covers the edited bytes, so it is renewed after joining and before writing. The
    // list is taken by value, which leaves the caller's chunks as they were.
    auto write = [](std::vector<Chunk> list, const char* path) {
        std::vector<uint8_t> file = Join(list);
        FixCrc(file);
        WriteBytes(path, file);
    };
    write(chunks, "SavedGames/swapped.bms");
    std::vector<Chunk> older = chunks;
    std::erase_if(older, [](const Chunk& c) { return c.id == BMS_ID_STAG; });
    write(older, "SavedGames/older.bms");
    std::vector<Chunk> bad = chunks;
    // Only the colour of team 2 is bad, but the copy also carries the swapped colours and the
    // valid rules. The expected values show that the chunk is dropped as a whole: options 0,
    // victory condition 0, and teams 1 and 3 back at colours 1 and 3.
    byteorder_PutU32(Find(bad, BMS_ID_STAG)->body.data() + 8 + 4 * 2, 16);
    write(bad, "SavedGames/badcolour.bms");

    struct Case {
        const char* file;
        uint32_t options;
        int32_t victory, colour1, colour3;
        const char* report;
    } cases[] = {{"swapped.bms", SERVER_OPTION_BUILDING_DEFEAT, 4, 3, 1, nullptr},
                 {"older.bms", 0, 0, 1, 3, nullptr},
                 {"badcolour.bms", 0, 0, 1, 3, "STAG chunk of 72 bytes is malformed; skipped"}};
    bmsload_SetMapFolder("SavedGames");
    for (const Case& c : cases) {
        // The setup the game is loaded with chose nothing of the kind.
        s->flags = 0;
        s->victoryCondition = 0;
        ClearReports();
        ASSERT_TRUE(bmsload_LoadMap(c.file, nullptr)) << c.file << AllReports();
        // The loaded choices take effect when the teams are set up, so this has to follow the load
        // and precede the check.
        server_SetupTeams();
        ServerRules rules;
        server_GetRules(&rules);
        EXPECT_EQ(rules.options, c.options) << c.file;
        EXPECT_EQ(rules.victoryCondition, c.victory) << c.file;
        EXPECT_EQ(rules.colours[1], c.colour1) << c.file;
        EXPECT_EQ(rules.colours[3], c.colour3) << c.file;
        EXPECT_EQ(server_GetColourEntry(1), c.colour1) << c.file;
        if (c.report) {
            EXPECT_TRUE(Saw(c.report)) << c.file << AllReports();
        }
    }
}

// The computer player's state, the upgrade slots and the queued commands of
// a saved game are put back only whole: a block cut short, holding a count
// past its list, naming an object that is not in the game or a command
// outside the frames to come is reported and changes nothing.
TEST_F(SaveGameTest, SavedStateBlocksAreCheckedBeforeAnythingChanges) {
    ASSERT_TRUE(bmsload_LoadMap(kSaved, nullptr)) << AllReports();
    playerai_StartMission();
    PlayerAIData* ai = playerai_GetData();
    int unit = 0;
    // Takes the first object with an id, because a stored unit list names its units by id and the
    // good block needs one that really exists.
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* o) {
        if (!unit && o->id) unit = o->id;
    });
    ASSERT_NE(unit, 0);
    // Writes the current computer player state to a buffer of exactly the measured size; measuring
    // and writing have to agree or the block is unusable.
    auto block = [&]() {
        std::vector<uint8_t> b(playerai_MeasureState());
        EXPECT_EQ(playerai_WriteState(b.data(), (uint32_t)b.size()), (uint32_t)b.size());
        return b;
    };
    // A state that round-trips: a listed unit, a drawn tower count, a plan.
    ai->unitCount[1] = 1;
    ai->units[1][0] = unit;
    ai->teams[1].attackTarget = 2;
    ai->teams[1].upgrades[7].researched = 1;
    ai->counted = 1;
    std::vector<uint8_t> good = block();
    std::vector<uint8_t> ghost = good;
    ai->units[1][0] = 60000;  // no such object
    // Same state as the good block except for the unit id, so the refusal can only be about the
    // missing object.
    ghost = block();
    // Back to zero before the refused blocks are tried. If one of them were applied in part, a
    // nonzero value would show in the checks of the loop.
    ai->unitCount[1] = 0;
    ai->teams[1].attackTarget = 0;
    ai->teams[1].upgrades[7].researched = 0;
    ai->counted = 0;
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), 4, 0);
    std::vector<uint8_t> tooMany = good;
    // The first word of the block is a count; it is set to one more than its list can hold.
    byteorder_PutU32(tooMany.data(), PLAYERAI_MINES + 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report;
    } cases[] = {{"cut short", std::vector<uint8_t>(good.begin(), good.end() - 4), "cut short"},
                 {"bytes past the end", longer, "bytes past its end"},
                 {"a count past its list", tooMany, "count past its list"},
                 {"an object not in the game", ghost, "a unit that is not in the game"}};
    for (const Case& c : cases) {
        ClearReports();
        EXPECT_EQ(playerai_ApplyState(c.bytes.data(), (uint32_t)c.bytes.size()), 0) << c.name;
        EXPECT_TRUE(Saw(c.report)) << c.name << AllReports();
        EXPECT_EQ(ai->unitCount[1], 0) << c.name;
        EXPECT_EQ(ai->counted, 0) << c.name;
    }
    // The unedited block is accepted, which shows that the refusals above were caused by the edits
    // alone.
    ASSERT_EQ(playerai_ApplyState(good.data(), (uint32_t)good.size()), 1) << AllReports();
    EXPECT_EQ(ai->unitCount[1], 1);
    EXPECT_EQ(ai->units[1][0], unit);
    EXPECT_EQ(ai->teams[1].attackTarget, 2);
    EXPECT_EQ(ai->teams[1].upgrades[7].researched, 1);
    EXPECT_EQ(ai->counted, 1);
    playerai_EndMission();

    // Upgrade slots: an object not in the game, equipment that is no upgrade.
    uint8_t slots[16] = {};
    byteorder_PutU32(slots, 1);
    byteorder_PutU32(slots + 4, 60000);
    EXPECT_EQ(savegame_ApplyUpgradeSlots(slots, sizeof slots), 0);
    EXPECT_TRUE(Saw("an object that is not in the game"));
    // The same bytes cut to 12 no longer hold the one entry that the count promises.
    EXPECT_EQ(savegame_ApplyUpgradeSlots(slots, 12), 0);
    EXPECT_TRUE(Saw("its count does not fit its size"));

    // Queued commands: one for a frame gone by is refused with the rest.
    player_InitMission();
    PlayerCommand c{};
    c.team = 1;
    c.kind = PLAYER_CMD_STANDFIRM;
    // Three frames ahead is still to come. The second command below carries the current frame,
    // which already counts as too late.
    c.frame = gameframe_Get() + 3;
    uint8_t queue[4 + 2 * PLAYER_COMMAND_SIZE];
    byteorder_PutU32(queue, 2);
    player_EncodeCommand(&c, queue + 4);
    c.frame = gameframe_Get();
    player_EncodeCommand(&c, queue + 4 + PLAYER_COMMAND_SIZE);
    ClearReports();
    // The first command is valid, yet the queue stays empty: one bad command refuses the whole
    // block.
    EXPECT_EQ(savegame_ApplyCommandQueue(queue, sizeof queue), 0);
    EXPECT_TRUE(Saw("a command outside the frames to come"));
    EXPECT_EQ(player_GetCommandCount(), 0);
    // With the count lowered to 1 and the size shortened to match, the same first command is
    // accepted.
    byteorder_PutU32(queue, 1);
    EXPECT_EQ(savegame_ApplyCommandQueue(queue, 4 + PLAYER_COMMAND_SIZE), 1) << AllReports();
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->frame, gameframe_Get() + 3);
    // Starts the player module afresh so the queued command does not stay behind for another test.
    player_InitMission();
}

// A computer-state block larger than any state is reported and skipped, and
// nothing else of the saved game goes with it: upgrade slots and queued
// commands read before it still wait for the objects and the mission clock
// and are put back then (taken at once, while the map is still being read,
// the objects they name do not stand yet and the commands find no clock).
TEST_F(SaveGameTest, AnOversizedComputerStateLeavesTheEarlierBlocksToTheirTurn) {
    constexpr int kHonedEdge = 70;  // an upgrade
    ASSERT_TRUE(bmsload_LoadMap(kSaved, nullptr)) << AllReports();
    bmsload_ApplyDeferred();
    gameloop_SetState(MAIN_STATE_MISSION);
    player_InitMission();
    DCB* unit = nullptr;
    // The object also needs its extra state, since the upgrade slots are stored there.
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* o) {
        if (!unit && o->id && dcbs_HasState(o)) unit = o;
    });
    ASSERT_NE(unit, nullptr);
    // The object is looked up again by this id after the reload; the pointer belongs to the game
    // that is replaced.
    const int unitID = unit->id;
    unit->extra->upgradeSlots[0] = equipment_GetEquipmentByID(kHonedEdge);
    ASSERT_NE(unit->extra->upgradeSlots[0], nullptr);
    PlayerCommand c{};
    c.team = 1;
    c.kind = PLAYER_CMD_STANDFIRM;
    c.frame = gameframe_Get() + 3;
    // Three frames ahead, so the command is still waiting in the queue when the game is saved.
    ASSERT_TRUE(player_AddCommand(&c, c.frame));
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\state.bms")) << AllReports();

    std::vector<Chunk> chunks = Split(ReadBytes("SavedGames/state.bms"));
    ASSERT_EQ(CountOf(chunks, BMS_ID_UPGS), 1);
    ASSERT_EQ(CountOf(chunks, BMS_ID_CMDQ), 1);
    // Removes the state the save itself may have written, leaving the oversized block below as the
    // only one.
    std::erase_if(chunks, [](const Chunk& k) { return k.id == BMS_ID_AIST; });
    // Right after the command queue: the two blocks are kept by then.
    size_t at = 0;
    while (chunks[at].id != BMS_ID_CMDQ) at++;
    // Copied from a real chunk and then changed. Id and version are valid, so the four bytes above
    // the size of PlayerAIData are what the reader objects to.
    Chunk big = chunks[at];
    big.id = BMS_ID_AIST;
    big.version = PLAYERAI_STATE_VERSION;
    big.body.assign(sizeof(PlayerAIData) + 4, 0);
    chunks.insert(chunks.begin() + (long)at + 1, big);
    std::vector<uint8_t> file = Join(chunks);
    FixCrc(file);
    WriteBytes("SavedGames/bigstate.bms", file);

    // Loaded as a game starts it: the map read, then the deferred step.
    player_InitMission();
    unit = nullptr;
    bmsload_SetMapFolder("SavedGames");
    ClearReports();
    // The load as a whole still succeeds; just the oversized block is reported and passed over.
    ASSERT_TRUE(bmsload_LoadMap("bigstate.bms", nullptr)) << AllReports();
    EXPECT_TRUE(Saw("AIST chunk of")) << AllReports();
    EXPECT_EQ(player_GetCommandCount(), 0) << "nothing is queued while the map is read";
    // Now the objects and the mission clock are in place, so the two held blocks can be checked
    // and put back without a refusal.
    bmsload_ApplyDeferred();
    EXPECT_FALSE(Saw("The saved upgrade slots are refused")) << AllReports();
    EXPECT_FALSE(Saw("a command outside the frames to come")) << AllReports();
    DCB* loaded = dcbs_GetDCBByID(unitID);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->extra->upgradeSlots[0], nullptr);
    EXPECT_EQ(loaded->extra->upgradeSlots[0]->id, kHonedEdge);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_STANDFIRM);
    // The frame is compared with the clock as it stands after the load, and only has to lie ahead
    // of it.
    EXPECT_GT(player_GetCommand(0)->frame, gameframe_Get());
    player_InitMission();
}
