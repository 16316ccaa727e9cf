// The map file's chunk layouts: every encoder's bytes at their offsets, and
// every decoder giving back each field, refusing what does not fit.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <vector>

#include "game/play/bmsformat.h"

namespace {

// The ids read as text when the number is written in hex: 0x48445230 is H, D, R, 0 from the top
// byte down. byteorder_PutU32 stores the low byte first, so the file holds 30 52 44 48, which is
// "0RDH". A three-letter id is filled up with a space, which therefore comes first in the file.
// Comparing an id as bytes with its forward spelling would never match.
TEST(BmsFormat, ChunkIdsAreStoredBackwards) {
    uint8_t bytes[4];
    byteorder_PutU32(bytes, BMS_ID_GEN);
    EXPECT_EQ(memcmp(bytes, " NEG", 4), 0);
    byteorder_PutU32(bytes, BMS_ID_HDR0);
    EXPECT_EQ(memcmp(bytes, "0RDH", 4), 0);
    EXPECT_EQ(BMS_ID_HDR0, 0x48445230u);
}

// Refills one static object on each call and returns its address, so a caller shares it with later
// callers and must not free it. The memset also zeroes any padding, which the whole-struct memcmp
// of the round trip depends on. The fields mostly hold different values, so two swapped ones would
// show.
MapHeader* SampleHeader() {
    static MapHeader h;
    memset(&h, 0, sizeof h);
    h.flags = 0x1C;
    h.nameText = 11;
    h.descriptionText = 12;
    h.objectiveText = 13;
    h.areaText = 14;
    // Each pixel gets its own colour under a full alpha byte. The preview runs from offset 12 to
    // 65548, which is 65536 bytes or 16384 pixels; the last one adds 16383 * 977 = 16006191, still
    // below 0x1000000, so the product cannot spill into the alpha.
    for (int i = 0; i < BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE; i++) h.preview[i] = 0xFF000000u | (uint32_t)i * 977u;
    h.textureSet = 3;
    h.minPlayers = 2;
    h.maxPlayers = 4;
    h.width = 96;
    h.height = 80;
    h.troopTransfer[0] = 1;
    h.troopTransfer[1] = 2;
    h.troopTransfer[2] = 3;
    h.campaign = 2;
    h.kestDef = 214;
    h.missionIndex = 7;
    h.missionType = 1;
    h.headerVersion = 2;
    h.teamGroupings = 5;
    // Each team gets values worked out from its number, so a decoder that read the wrong record
    // would be noticed. Team 5 has attributes 15, megaFaction 1 and teamGroup 2.
    for (int t = 0; t < BMS_TEAMS; t++) {
        h.teams[t].attributes = (uint32_t)t * 3;
        h.teams[t].megaFaction = (uint8_t)(t % 4);
        h.teams[t].teamGroup = (uint8_t)(t / 2);
    }
    return &h;
}

TEST(BmsFormat, HeaderRoundTripsAtItsOffsets) {
    static uint8_t bytes[BMS_HEADER_SIZE];
    const MapHeader* h = SampleHeader();
    bmsformat_EncodeHeader(h, bytes);
    // A few fields at the offsets the file gives them.
    EXPECT_EQ(byteorder_GetU32(bytes), 0x1Cu);
    // The flags take the first four bytes and the 16-bit text ids follow, so the last of the four,
    // areaText, sits at 10 and the preview begins at 12.
    EXPECT_EQ(byteorder_GetU16(bytes + 10), 14);
    EXPECT_EQ(byteorder_GetU32(bytes + 65548), 3u);
    EXPECT_EQ(byteorder_GetU16(bytes + 65560), 96);
    EXPECT_EQ(bytes[65565], 2);
    EXPECT_EQ(byteorder_GetU16(bytes + 65570), 214);
    EXPECT_EQ(byteorder_GetU16(bytes + 65574), 1);
    EXPECT_EQ(byteorder_GetU32(bytes + 65580), 5u);
    // Team records are 20 bytes apart from 65604 on, so team 5 starts at 65704. Its attributes
    // come first (5 * 3 = 15), and its megaFaction is the single byte at 8 within the record (5 %
    // 4 = 1).
    EXPECT_EQ(byteorder_GetU32(bytes + 65604 + 20 * 5), 15u);
    EXPECT_EQ(bytes[65604 + 20 * 5 + 8], 1);

    static MapHeader back;
    // The version is an argument of the decoder and comes back in headerVersion. It must be 2
    // here, as in the sample, or the memcmp over the whole struct would fail.
    ASSERT_TRUE(bmsformat_DecodeHeader(bytes, sizeof bytes, 2, &back));
    EXPECT_EQ(memcmp(&back, h, sizeof back), 0);
}

// The same encoded bytes are decoded under different versions and lengths. The values past the
// given length are still in the buffer, so a zero in the result shows that the decoder stopped at
// the length and did not read on.
TEST(BmsFormat, HeaderVersionsAndAlpha) {
    static uint8_t bytes[BMS_HEADER_SIZE];
    bmsformat_EncodeHeader(SampleHeader(), bytes);
    byteorder_PutU32(bytes + 12, 0x00123456);  // a pixel without alpha
    static MapHeader h;
    // Version 0: the old layout ends after the troop-transfer values.
    ASSERT_TRUE(bmsformat_DecodeHeader(bytes, BMS_HEADER_V0_SIZE, 0, &h));
    // The decoder sets the alpha byte itself: 0x00123456 comes back as 0xFF123456, with the three
    // colour bytes unchanged.
    EXPECT_EQ(h.preview[0], 0xFF123456u);
    EXPECT_EQ(h.troopTransfer[2], 3);
    EXPECT_EQ(h.campaign, 0);
    EXPECT_EQ(h.kestDef, 0);
    EXPECT_EQ(h.teamGroupings, 0u);
    EXPECT_EQ(h.teams[5].attributes, 0u);
    EXPECT_EQ(h.headerVersion, 0u);
    // Version 1, shorter body: the rest stays zero.
    ASSERT_TRUE(bmsformat_DecodeHeader(bytes, 65570, 1, &h));
    // A body of 65570 bytes ends exactly where kestDef begins. The campaign before it is still
    // read as 2, while kestDef stays 0 although the buffer holds 214 there.
    EXPECT_EQ(h.campaign, 2);
    EXPECT_EQ(h.kestDef, 0);
    EXPECT_EQ(h.headerVersion, 1u);
    // Version 3 is refused even though the body has its full size; the versions decoded in these
    // tests are 0, 1 and 2.
    EXPECT_FALSE(bmsformat_DecodeHeader(bytes, sizeof bytes, 3, &h));
}

TEST(BmsFormat, LightAndSceneRoundTrip) {
    MapLightRecord l{};
    l.kind = BMS_LIGHT_SPOT;
    l.id = 77;
    l.ambient = 0x11223344;
    l.diffuse = 0x55667788;
    l.specular = 0x99AABBCC;
    // The three arrays get values that do not overlap in order: direction runs 0 to 1.5, position
    // 10 to 13, attenuation 0 to 0.75. An array read from its neighbour's offset would differ in
    // at least one element.
    for (int i = 0; i < 4; i++) {
        l.direction[i] = 0.5f * (float)i;
        l.position[i] = 10.0f + (float)i;
        l.attenuation[i] = 0.25f * (float)i;
    }
    l.range = 9.0f;
    l.falloff = 1.5f;
    l.theta = 0.3f;
    l.phi = 0.6f;
    uint8_t bytes[BMS_LIGHT_SIZE];
    bmsformat_EncodeLight(&l, bytes);
    EXPECT_EQ(byteorder_GetU32(bytes + 4), 77u);
    EXPECT_EQ(byteorder_GetF32(bytes + 36), 10.0f);
    EXPECT_EQ(byteorder_GetF32(bytes + 80), 0.6f);
    MapLightRecord back{};
    ASSERT_TRUE(bmsformat_DecodeLight(bytes, sizeof bytes, &back));
    // Comparing raw bytes is right for the floats too, since encoding must keep their exact bits;
    // 0.3f has to come back as the very same pattern, not merely a near value.
    EXPECT_EQ(memcmp(&back, &l, sizeof l), 0);
    EXPECT_FALSE(bmsformat_DecodeLight(bytes, BMS_LIGHT_SIZE - 1, &back));

    MapScene s{};
    strcpy(s.name, "Mission");
    s.lightCount = 3;
    s.lightIds[0] = 1;
    s.lightIds[1] = 5;
    s.lightIds[2] = 9;
    // The buffer has room for a full light table, but the encoder writes just the ids in use and
    // returns that length. Three lights give the name field, 4 bytes of count and 3 * 4 = 12 bytes
    // of ids.
    uint8_t scene[BMS_SCENE_NAME + 4 + 4 * BMS_MAX_SCENE_LIGHTS];
    int size = bmsformat_EncodeScene(&s, scene, sizeof scene);
    ASSERT_EQ(size, BMS_SCENE_NAME + 4 + 12);
    MapScene sb{};
    ASSERT_TRUE(bmsformat_DecodeScene(scene, (uint32_t)size, &sb));
    EXPECT_EQ(memcmp(&sb, &s, sizeof s), 0);
    // A light count beyond the body or the table is refused.
    EXPECT_FALSE(bmsformat_DecodeScene(scene, (uint32_t)size - 1, &sb));
    // This count also tests the arithmetic. In 32 bits 4 * 0xFFFFFFFF wraps to -4, and with the 4
    // bytes of the count itself the needed size would come out as the bare name field, which fits.
    // The count has to be bounded before it is multiplied.
    byteorder_PutU32(scene + BMS_SCENE_NAME, 0xFFFFFFFFu);
    EXPECT_FALSE(bmsformat_DecodeScene(scene, sizeof scene, &sb));
    // A name without its end is cut inside the field.
    memset(scene, 'x', BMS_SCENE_NAME);
    // The count must go back to 0 after the huge one above, or the decoder would refuse the body
    // for that reason and the name would not be tried. The name field is full of letters, so its
    // last place goes to the terminator.
    byteorder_PutU32(scene + BMS_SCENE_NAME, 0);
    ASSERT_TRUE(bmsformat_DecodeScene(scene, BMS_SCENE_NAME + 4, &sb));
    EXPECT_EQ(strlen(sb.name), (size_t)BMS_SCENE_NAME - 1);
}

TEST(BmsFormat, ScriptCountsAndLinks) {
    MapScriptCounts c{2, 3, 4, 1, 2, 5};
    uint8_t bytes[BMS_SCRI_SIZE];
    bmsformat_EncodeScriptCounts(&c, bytes);
    MapScriptCounts back{};
    ASSERT_TRUE(bmsformat_DecodeScriptCounts(bytes, sizeof bytes, &back));
    EXPECT_EQ(memcmp(&back, &c, sizeof c), 0);
    // The third count is the number of actions. One above the table's limit is refused here,
    // before the links are looked at.
    byteorder_PutU32(bytes + 8, BMS_MAX_ACTIONS + 1);
    EXPECT_FALSE(bmsformat_DecodeScriptCounts(bytes, sizeof bytes, &back));
    EXPECT_FALSE(bmsformat_DecodeScriptCounts(bytes, BMS_SCRI_SIZE - 1, &back));

    // Two script records of 80 bytes, each with its number of conditions at 64 and of actions at
    // 68, and one cinematic with its own number at 40. The scripts name 2 + 1 = 3 conditions and 1
    // + 3 = 4 actions, which are the totals in c, and the cinematic's 2 matches the fifth count.
    std::vector<uint8_t> scripts(2 * BMS_SCRIPT_SIZE, 0), cinematics(BMS_CINEMATIC_SIZE, 0);
    byteorder_PutU32(&scripts[64], 2);
    byteorder_PutU32(&scripts[68], 1);
    byteorder_PutU32(&scripts[80 + 64], 1);
    byteorder_PutU32(&scripts[80 + 68], 3);
    byteorder_PutU32(&cinematics[40], 2);
    EXPECT_TRUE(bmsformat_CheckScriptLinks(&c, scripts.data(), cinematics.data()));
    byteorder_PutU32(&scripts[80 + 64], 2);  // 4 conditions named, 3 held
    EXPECT_FALSE(bmsformat_CheckScriptLinks(&c, scripts.data(), cinematics.data()));
    // Each script's number has to be checked by itself, not just the sum: 2 + (-1) = 1 lies below
    // the 3 conditions held and would pass a check of the total.
    byteorder_PutU32(&scripts[80 + 64], 0xFFFFFFFFu);  // negative
    EXPECT_FALSE(bmsformat_CheckScriptLinks(&c, scripts.data(), cinematics.data()));
    // The script is made valid again first, so the refusal that follows can come from the
    // cinematic alone, which names 3 where 2 are held.
    byteorder_PutU32(&scripts[80 + 64], 1);
    byteorder_PutU32(&cinematics[40], 3);
    EXPECT_FALSE(bmsformat_CheckScriptLinks(&c, scripts.data(), cinematics.data()));
}

TEST(BmsFormat, SavedGameChunksRoundTrip) {
    MapMissionRecord m{};
    m.countdown = 1234;
    m.assignedHero = 214;
    strcpy(m.fileName, "Ember Hollow.bms");
    strcpy(m.folder, "maps\\custom");
    uint8_t misn[BMS_MISN_SIZE];
    bmsformat_EncodeMission(&m, misn);
    // The name fills 16 characters and is compared without its terminator. Its field runs from 8
    // up to the folder at 40.
    EXPECT_EQ(memcmp(misn + 8, "Ember Hollow.bms", 16), 0);
    EXPECT_EQ(memcmp(misn + 40, "maps\\custom", 11), 0);
    MapMissionRecord mb{};
    ASSERT_TRUE(bmsformat_DecodeMission(misn, sizeof misn, &mb));
    EXPECT_EQ(memcmp(&mb, &m, sizeof m), 0);
    // A record of 128 bytes would stop just before the word that tells whether the clock was
    // saved, and it is refused. Older records must have the full length too, with zeros in the
    // clock's place.
    EXPECT_FALSE(bmsformat_DecodeMission(misn, 128, &mb));
    // The mission clock sits in the last twelve bytes; a record without it
    // (all zero there, as older saved games have it) reads as no clock.
    EXPECT_TRUE(std::all_of(misn + 120, misn + 132, [](uint8_t b) { return b == 0; }));
    m.missionFrames = 4500;
    m.timeOfDay = 52200;
    m.clockSaved = 1;
    bmsformat_EncodeMission(&m, misn);
    ASSERT_TRUE(bmsformat_DecodeMission(misn, sizeof misn, &mb));
    EXPECT_EQ(mb.missionFrames, 4500u);
    EXPECT_EQ(mb.timeOfDay, 52200u);
    EXPECT_EQ(mb.clockSaved, 1u);
    // Byte 128 is the low byte of the clockSaved word. The 4500 frames are still in the record,
    // but the decoder gives them out just when that word is exactly 1 and otherwise returns 0.
    misn[128] = 7;  // anything but 1 is no clock
    ASSERT_TRUE(bmsformat_DecodeMission(misn, sizeof misn, &mb));
    EXPECT_EQ(mb.clockSaved, 0u);
    EXPECT_EQ(mb.missionFrames, 0u);

    // Twelve groups of 56 bytes make 672, and 12 bytes stand before them, which gives 684. Group
    // 11 has a count of 0 but a value in its last member slot, so the round trip also shows that
    // the slots are kept whatever the count says.
    MapGroupRecord groups[BMS_GROUPS] = {};
    groups[3] = {2, 7, {7, 8}};
    groups[11].members[11] = 65535;
    uint8_t grps[12 + BMS_GROUPS_SIZE];
    ASSERT_EQ(bmsformat_EncodeGroups(groups, grps, sizeof grps), 684);
    EXPECT_EQ(byteorder_GetU32(grps + 8), 672u);
    MapGroupRecord gb[BMS_GROUPS] = {};
    ASSERT_TRUE(bmsformat_DecodeGroups(grps, sizeof grps, gb));
    EXPECT_EQ(memcmp(gb, groups, sizeof gb), 0);
    // The count is the first word of a record, so group 3's lies at 12 + 56 * 3 = 180. A group has
    // 12 member slots, and 13 would lead a reader past them.
    byteorder_PutU32(grps + 12 + 56 * 3, 13);  // more members than a group holds
    EXPECT_FALSE(bmsformat_DecodeGroups(grps, sizeof grps, gb));

    // Two words come before the entries and each entry takes 12 bytes, so two quests make 8 + 24 =
    // 32. The decoder returns the number of entries, or -1 when it refuses the body.
    MapQuestEntry quests[2] = {{31, 0}, {32, 5}};
    uint8_t qstl[8 + 24];
    ASSERT_EQ(bmsformat_EncodeQuestLog(quests, 2, qstl, sizeof qstl), 32);
    MapQuestEntry qb[4] = {};
    ASSERT_EQ(bmsformat_DecodeQuestLog(qstl, sizeof qstl, qb, 4), 2);
    EXPECT_EQ(qb[1].stringId, 32);
    EXPECT_EQ(qb[1].state, 5);
    EXPECT_EQ(bmsformat_DecodeQuestLog(qstl, sizeof qstl - 1, qb, 4), -1);
    // 0x10000000 entries of 12 bytes come to 0xC0000000, which is negative when read as a signed
    // size and could then seem to fit. The count must be refused before anything is copied into
    // the four places of qb.
    byteorder_PutU32(qstl, 0x10000000u);
    EXPECT_EQ(bmsformat_DecodeQuestLog(qstl, sizeof qstl, qb, 4), -1);

    static uint32_t words[BMS_TEAMS][BMS_AI_WORDS], wb[BMS_TEAMS][BMS_AI_WORDS];
    // The value names its own place: team 2, word 1 is 201. Each team takes 64 bytes after the
    // first 8, so that word is found at 8 + 64 * 2 + 4.
    for (int t = 0; t < BMS_TEAMS; t++)
        for (int w = 0; w < BMS_AI_WORDS; w++) words[t][w] = (uint32_t)(t * 100 + w);
    static uint8_t ai[8 + BMS_AI_SIZE];
    ASSERT_EQ(bmsformat_EncodeAI(words, ai, sizeof ai), 8 + 1024);
    EXPECT_EQ(byteorder_GetU32(ai + 8 + 64 * 2 + 4), 201u);
    ASSERT_TRUE(bmsformat_DecodeAI(ai, sizeof ai, wb));
    EXPECT_EQ(memcmp(wb, words, sizeof wb), 0);
}

TEST(BmsFormat, CountedChunksAreBounded) {
    // body is the real length of the buffer, while count and size are what the chunk says of
    // itself. A kept unit takes 124 bytes, so 2 units need a size of 248 and a body of 256. The
    // refused cases break one rule each: 101 units, a size of 247, a body one byte short. For
    // 0x80000000 units the product with 124 wraps to 0 in 32 bits and would agree with the size 0.
    struct Case {
        uint32_t count, size, body;
        int want;
    };
    // MOTS: the roster holds 100 kept units.
    for (const Case& c :
         {Case{0, 0, 8, 0}, Case{2, 248, 256, 2}, Case{100, 12400, 12408, 100}, Case{101, 12524, 12532, -1},
          Case{2, 247, 256, -1}, Case{2, 248, 255, -1}, Case{0x80000000u, 0, 8, -1}}) {
        std::vector<uint8_t> body(c.body, 0);
        byteorder_PutU32(body.data(), c.count);
        byteorder_PutU32(body.data() + 4, c.size);
        EXPECT_EQ(bmsformat_CheckTransfer(body.data(), (uint32_t)body.size()), c.want) << c.count << " " << c.size;
    }
    // CAMP: only the campaign blocks a profile holds (0..3), of the version's size.
    for (const Case& c : {Case{0, 191088, 191096, 0}, Case{3, 191088, 191096, 3}, Case{4, 191088, 191096, -1},
                          Case{1, 178692, 191096, -1}, Case{1, 191088, 191095, -1}}) {
        // Here the size does not grow with the count: 191088 goes with 0 as well as with 3 blocks.
        // The refused cases are a fourth block, the size belonging to version 0, and a body one
        // byte shorter than 191088 + 8.
        std::vector<uint8_t> body(c.body, 0);
        byteorder_PutU32(body.data(), c.count);
        byteorder_PutU32(body.data() + 4, c.size);
        EXPECT_EQ(bmsformat_CheckCampaign(body.data(), (uint32_t)body.size(), 1), c.want) << c.count;
    }
    // Version 0 has its own block size, 178692, and with the two leading words the body is 178700
    // bytes. The version argument picks which size is demanded.
    std::vector<uint8_t> old(178700, 0);
    byteorder_PutU32(old.data(), 2);
    byteorder_PutU32(old.data() + 4, 178692);
    EXPECT_EQ(bmsformat_CheckCampaign(old.data(), (uint32_t)old.size(), 0), 2);
}

TEST(BmsFormat, IdTextLists) {
    // 70000 does not fit in 16 bits, so an id stored too narrow would come back changed. The empty
    // second text checks that a lone terminator still counts as an entry.
    const uint32_t ids[3] = {5, 9, 70000};
    const char* texts[3] = {"Five", "", "Seventy thousand"};
    uint8_t list[128];
    int size = bmsformat_BuildIdTextList(ids, texts, 3, list, sizeof list);
    // Four ids of 4 bytes, the last being the closing 0, then the texts with their terminators: 5
    // for "Five", 1 for the empty one and 17 for the last, 39 bytes in all.
    ASSERT_EQ(size, 16 + 5 + 1 + 17);
    EXPECT_EQ(bmsformat_CountIdTextList(list, (uint32_t)size), 3);
    uint32_t id = 0;
    const char* text = nullptr;
    ASSERT_TRUE(bmsformat_GetIdTextEntry(list, (uint32_t)size, 2, &id, &text));
    EXPECT_EQ(id, 70000u);
    EXPECT_STREQ(text, "Seventy thousand");
    // A list cut anywhere inside is refused.
    for (int cut = 0; cut < size; cut++) EXPECT_EQ(bmsformat_CountIdTextList(list, (uint32_t)cut), -1) << cut;
    // The empty list is a single 0 id.
    uint8_t empty[4];
    EXPECT_EQ(bmsformat_BuildIdTextList(nullptr, nullptr, 0, empty, 4), 4);
    EXPECT_EQ(bmsformat_CountIdTextList(empty, 4), 0);
    // The list needs 39 bytes and 20 are offered. The builder returns 0, which cannot be mistaken
    // for a list, since even an empty one takes 4 bytes.
    EXPECT_EQ(bmsformat_BuildIdTextList(ids, texts, 3, list, 20), 0);
}

TEST(BmsFormat, StripsAndTerrainSize) {
    // A strip is a 12-byte head followed by 36 bytes for each point. Strip 0 has its head at 4 and
    // its two points at 16, so strip 1 begins at 16 + 72 = 88 and its single point at 100. The
    // position of a strip is known only by walking the ones before it.
    std::vector<uint8_t> strp(4 + 2 * 12 + 3 * 36, 0);
    byteorder_PutU32(&strp[0], 2);
    byteorder_PutU32(&strp[4], 2);
    byteorder_PutU32(&strp[8], 0x100);
    byteorder_PutU32(&strp[12], 7);
    byteorder_PutU32(&strp[16 + 72], 1);
    MapStripHead heads[2];
    ASSERT_EQ(bmsformat_DecodeStrips(strp.data(), (uint32_t)strp.size(), heads, 2), 2);
    EXPECT_EQ(heads[0].pointCount, 2u);
    EXPECT_EQ(heads[0].value, 7u);
    EXPECT_EQ(heads[1].points, strp.data() + 16 + 72 + 12);
    // A null table with room for 0 heads makes the call a pure check of the body.
    EXPECT_EQ(bmsformat_DecodeStrips(strp.data(), (uint32_t)strp.size() - 1, nullptr, 0), -1);
    byteorder_PutU32(&strp[4], 101);
    EXPECT_EQ(bmsformat_DecodeStrips(strp.data(), (uint32_t)strp.size(), nullptr, 0), -1);
    // The reader's check asks only that every strip lies inside the body.
    byteorder_PutU32(&strp[4], 2);
    EXPECT_EQ(bmsformat_CheckStripBytes(strp.data(), (uint32_t)strp.size()), 2);
    EXPECT_EQ(bmsformat_CheckStripBytes(strp.data(), (uint32_t)strp.size() - 1), -1);
    EXPECT_EQ(bmsformat_CheckStripBytes(strp.data(), 3), -1);
    // 101 strips of one point are 48 bytes each. DecodeStrips refuses them for their number, while
    // CheckStripBytes, which sets no such limit, accepts the same bytes.
    std::vector<uint8_t> many(4 + 101 * 12 + 101 * 36, 0);
    byteorder_PutU32(&many[0], 101);
    for (int i = 0; i < 101; i++) byteorder_PutU32(&many[4 + (size_t)i * 48], 1);  // one point each
    EXPECT_EQ(bmsformat_DecodeStrips(many.data(), (uint32_t)many.size(), nullptr, 0), -1);
    EXPECT_EQ(bmsformat_CheckStripBytes(many.data(), (uint32_t)many.size()), 101);
    // A saved game keeps the first hundred strips of 1 to 100 points.
    MapStripHead kept[BMS_MAX_STRIPS];
    EXPECT_EQ(bmsformat_DecodeKeptStrips(many.data(), (uint32_t)many.size(), kept, BMS_MAX_STRIPS), 100);
    EXPECT_EQ(kept[99].points, many.data() + 4 + 99 * 48 + 12);
    // One point, none, then too many: only the first is kept.
    std::vector<uint8_t> odd(4 + 48 + 12 + 12 + 101 * 36, 0);
    byteorder_PutU32(&odd[0], 3);
    byteorder_PutU32(&odd[4], 1);
    // The third head lies behind the first strip's 48 bytes and the second's bare head of 12, at 4
    // + 48 + 12 = 64.
    byteorder_PutU32(&odd[4 + 48 + 12], 101);
    ASSERT_EQ(bmsformat_DecodeKeptStrips(odd.data(), (uint32_t)odd.size(), kept, BMS_MAX_STRIPS), 1);
    EXPECT_EQ(kept[0].points, odd.data() + 16);
    // Strips that are not kept are still measured. The missing byte belongs to the third strip,
    // which would be skipped anyway, yet the whole body is refused.
    EXPECT_EQ(bmsformat_DecodeKeptStrips(odd.data(), (uint32_t)odd.size() - 1, kept, BMS_MAX_STRIPS), -1);

    uint8_t gen[BMS_GEN_SIZE];
    bmsformat_EncodeTerrainSize(48, 40, 2, gen);
    // Both sides are stored twice: as given, and as 64 in the 16-bit pair at 16 and 18. The
    // decoder gives back 48 and 40 from the first and 64 as width2.
    EXPECT_EQ(byteorder_GetU16(gen + 16), 64);
    EXPECT_EQ(byteorder_GetU16(gen + 18), 64);
    MapTerrainSize t{};
    ASSERT_TRUE(bmsformat_DecodeTerrainSize(gen, sizeof gen, &t));
    EXPECT_EQ(t.width, 48u);
    EXPECT_EQ(t.height, 40u);
    EXPECT_EQ(t.textureSet, 2u);
    EXPECT_EQ(t.width2, 64);
    // Only the first word changes and the rest of the chunk stays good, so the refusal comes from
    // that size alone: zero, 257, and a value that would be -1 if signed.
    for (uint32_t bad : {0u, 257u, 0xFFFFFFFFu}) {
        byteorder_PutU32(gen, bad);
        EXPECT_FALSE(bmsformat_DecodeTerrainSize(gen, sizeof gen, &t)) << bad;
    }
}

TEST(BmsFormat, NamesStayInTheirFolder) {
    struct Case {
        const char* name;
        int safe;
    } cases[] = {{"Twin Fords.bms", 1}, {"multiplayer\\Twin Fords.bms", 1},
                 {"a..b.bms", 1},       {"..", 0},
                 {"..\\x.bms", 0},      {"maps/../../etc/passwd", 0},
                 {"/etc/passwd", 0},    {"\\x.bms", 0},
                 {"C:\\x.bms", 0},      {"", 0}};
    // Two dots are refused just when they are a whole step of the path, at the start or in the
    // middle, so "a..b.bms" passes. Both slashes count as separators, and a leading one or a drive
    // is refused. The second argument allows an empty name, but not a null one.
    for (const Case& c : cases) EXPECT_EQ(bmsformat_IsSafeName(c.name, 0), c.safe) << c.name;
    EXPECT_TRUE(bmsformat_IsSafeName("", 1));
    EXPECT_FALSE(bmsformat_IsSafeName(nullptr, 1));
}

}  // namespace
