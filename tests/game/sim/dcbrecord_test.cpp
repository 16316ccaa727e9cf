// The object records of maps and saved games: the three layouts field by
// field (every DCBG version at its own offsets), creating objects from
// editor records (including the item rewrites that draw from stream 1),
// saving an object and reading it back, and records that are truncated or
// hostile.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "game/sim/dcbrecord.h"
#include "game/sim/dcbsbuild.h"
#include "shared/world/modelmgr.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

constexpr int kMapTiles = 64;  // 128 x 128 cells
constexpr int kSpell = 201;    // Heal I
constexpr int kItem = 60;      // Healing Draught
constexpr int kUpgrade = 2;

// Puts the word together byte by byte, lowest first, so the result does not depend on the
// machine's byte order. The caller must leave four bytes from at onwards.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
// Stores the bit pattern of the float, not its value as a whole number. memcpy is the defined way
// to get at those bits.
void SetF32(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    SetLe32(b, at, v);
}

// A record whose every word differs, so that a field read from the wrong
// place shows.
DCBGRecord PatternDCBG() {
    // Tests copy this record and change what they need. It names an owner and three pets that need
    // not exist and has a full queue, so tests that create an object from it usually clear those
    // fields first.
    DCBGRecord r;
    // Clearing the whole struct also settles the bytes that no assignment below touches, so that
    // comparing records with memcmp is meaningful.
    memset(&r, 0, sizeof r);
    r.head = {kTroop, 77, 0x1FFA, 12.5f, 20.25f, 1.5f, 0.0f, 0x12345678u, 1.25f};
    strcpy(r.name, "Pattern");
    for (int i = 0; i < 4; i++) r.scriptTags[i] = (uint8_t)(10 + i);
    r.groupBits = 0x0A5;
    r.team = 3;
    r.visibilityBits = 0xBEEF;
    r.teamBeforeConversion = 2;
    for (int i = 0; i < 5; i++) r.markerValues[i] = 100 + i;
    r.level = 7;
    r.experience = 1234;
    r.carriedResource = 55;
    // Quarters are exact in binary, so the opacities can be compared with == after a round trip.
    r.opacity = 0.25f;
    r.opacityTarget = 0.75f;
    for (int i = 0; i < 4; i++) {
        r.itemIDs[i] = 60u + i;
        r.itemValues1[i] = 200 + i;
        r.itemValues2[i] = 300 + i;
    }
    r.hitPoints = 401, r.mana = 402, r.stamina = 403, r.age = 404, r.lifetime = 405, r.recruitCountdown = 406;
    for (int i = 0; i < 6; i++) r.spellCooldowns[i] = 500 + i;
    r.castCountdown = 507, r.onsetCountdown = 508;
    for (int i = 0; i < 5; i++) r.buildingWords[i] = 600 + i;
    r.defenceRefID = 700, r.ownerID = 701, r.petCount = 3;
    for (int i = 0; i < 4; i++) r.pets[i] = 710 + i;
    for (int i = 0; i < 16; i++) r.buffs[i] = {800u + i, 1 + i, 20 + i, 30 + i, 0x1000000u << (i % 6), (uint32_t)i};
    r.command = {2, 901, 902, 903, 904, 905, 906, 907, 908, 909};
    r.queueCount = 8;
    for (int q = 0; q < 8; q++) r.queue[q] = {1, 1000 + q, 0, q, q + 1, 0, 0, 0, 0, 0};
    r.productionWord = 1100;
    for (int i = 0; i < 15; i++) r.production[i] = {1200u + i, 1300u + i, 1400 + i};
    return r;
}

}  // namespace

// The helpers form two paths into the registry. Editor fills an editor record and ReadEditor
// encodes and reads it; Save turns a live object into game record bytes and Load reads such bytes
// back. Both readers find their object by the id in the record, and an id still in use is refused,
// so an object must be removed before its own record is loaded.
class DCBRecordTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        dcbrecord_Init();
        // The reader checks positions against this size: 64 tiles are 128 cells, so coordinates
        // from 0 up to but not including 128 are on the world.
        dcbrecord_SetWorldSize(kMapTiles, kMapTiles);
    }

    // The editor's rewritten items exist only in some data sets: add them as
    // copies of another item.
    void AddRewriteItems() {
        // Works on the equipment.tab in the current directory, which it extends; the table is then
        // loaded again so that the new rows can be found by id.
        std::ifstream in("equipment.tab", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str(), row;
        std::istringstream lines(text);
        std::string line;
        // The tab after the 60 keeps ids such as 600 from matching. The row is kept with its id
        // still in front.
        while (std::getline(lines, line))
            if (line.rfind("60\t", 0) == 0) row = line;
        ASSERT_FALSE(row.empty());
        std::ofstream out("equipment.tab", std::ios::binary | std::ios::app);
        // substr(2) drops the two digits of the old id and keeps the tab, so each new row differs
        // from the item it copies in its id alone.
        for (const char* id : {"1473", "1474", "1489"}) out << id << row.substr(2) << "\n";
        // The rows must have left the stream's buffer before equipment_Init opens the file again.
        out.close();
        equipment_Shutdown();
        ASSERT_TRUE(equipment_Init());
        ASSERT_NE(equipment_GetEquipmentByID(1489), nullptr);
    }

    // Gives a record for team 2, turned by 90 degrees, at the middle of a cell, with the other
    // fields at zero.
    static DCBERecord Editor(int defID, int id, float x = 10.5f, float y = 12.5f) {
        DCBERecord r;
        memset(&r, 0, sizeof r);
        r.head = {(uint32_t)defID, (uint32_t)id, 0, x, y, 0.0f, 90.0f, 0, 1.0f};
        r.team = 2;
        // An empty slot of an editor record is marked by EQUIPMENT_ID_NONE, so the zeros from
        // memset have to be replaced.
        for (uint32_t& item : r.itemIDs) item = EQUIPMENT_ID_NONE;
        return r;
    }

    // Encodes the record in the asked version, reads it and looks the id up. The result is null
    // when the record was thrown away, or the older object when the id was already taken.
    static DCB* ReadEditor(const DCBERecord& r, uint32_t version = 1) {
        std::vector<uint8_t> bytes(DCBRECORD_DCBE_SIZE);
        uint32_t n = dcbrecord_EncodeDCBEVersion(&r, version, bytes.data(), (uint32_t)bytes.size());
        EXPECT_EQ(n, dcbrecord_DCBESize(version));
        // The reader answers 1 for records it throws away too, so this does not tell whether an
        // object was made; the lookup does.
        EXPECT_EQ(dcbrecord_ReadDCBE(bytes.data(), n, version), 1);
        return dcbs_GetDCBByID((int)r.head.id);
    }

    // Saves an object as a game record and removes it.
    static std::vector<uint8_t> Save(DCB* object) {
        // Kind 2 stands for the game record, so decorations and effects cannot go through here.
        // The object stays in the registry until the caller removes it.
        EXPECT_EQ(dcbrecord_GetSaveKind(object), 2);
        DCBGRecord rec;
        dcbrecord_CaptureDCBG(object, &rec);
        std::vector<uint8_t> bytes(DCBRECORD_DCBG_SIZE);
        dcbrecord_EncodeDCBG(&rec, bytes.data());
        return bytes;
    }
    // Bytes 4 to 7 hold the object's id, which serves to find what was created. The version is not
    // part of the bytes, so it must be the one they were encoded with.
    static DCB* Load(const std::vector<uint8_t>& bytes, uint32_t version = 7) {
        EXPECT_EQ(dcbrecord_ReadDCBG(bytes.data(), (uint32_t)bytes.size(), version), 1);
        return dcbs_GetDCBByID((int)Le32(bytes, 4));
    }
};

// ---------------------------------------------------------------------------
// Layouts

TEST_F(DCBRecordTest, DecorationRecordsRoundTripAndKeepTheHalfTurn) {
    DEC0Record rec = {{1600, 321, 0, 3.5f, 4.25f, -0.5f, 123.5f, 0, 2.0f}};
    uint8_t bytes[DCBRECORD_DEC0_SIZE];
    dcbrecord_EncodeDEC0(&rec, bytes);
    std::vector<uint8_t> b(bytes, bytes + sizeof bytes);
    EXPECT_EQ(Le32(b, 0), 1600u);
    EXPECT_EQ(Le32(b, 4), 321u);
    float rotation;
    // The rotation is the seventh word, at byte 24. Its bits are read raw and turned back into a
    // float, which checks the place without relying on the decoder.
    uint32_t bits = Le32(b, 24);
    memcpy(&rotation, &bits, 4);
    EXPECT_EQ(rotation, 123.5f);
    DEC0Record back;
    ASSERT_TRUE(dcbrecord_DecodeDEC0(bytes, sizeof bytes, &back));
    EXPECT_EQ(memcmp(&back, &rec, sizeof rec), 0);
    EXPECT_FALSE(dcbrecord_DecodeDEC0(bytes, 31, &back));

    // A saved decoration turned half way writes 180 degrees and reads back
    // as the same binary angle.
    DCB* tree = Make(kDecoration, 20.5f, 20.5f);
    ASSERT_NE(tree, nullptr);
    // A full turn is 2 to the power of 32, so 0x80000000 is half a turn. It is also the first
    // facing with the top bit set, where signed arithmetic would give -180.
    tree->facing = 0x80000000u;
    EXPECT_EQ(dcbrecord_GetSaveKind(tree), 1);
    dcbrecord_CaptureDEC0(tree, &rec);
    EXPECT_EQ(rec.head.rotation, 180.0f);
    EXPECT_EQ(rec.head.flags, 0u);
    EXPECT_EQ(dcbrecord_DegreesToFacing(180.0f), 0x80000000u);
    // The id is kept because the pointer is no use after the removal, and the removal must come
    // first to free the id for the record.
    int id = tree->id;
    dcbs_RemoveDCB(tree);
    dcbrecord_EncodeDEC0(&rec, bytes);
    EXPECT_EQ(dcbrecord_ReadDEC0(bytes, sizeof bytes, 0), 1);
    DCB* again = dcbs_GetDCBByID(id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->facing, 0x80000000u);
    EXPECT_EQ(dcbs_GetVisual(again)->facing, 0x80000000u);
    // 20.5 in 16.16 fixed point: 20 whole cells of 65536 and half a cell of 32768.
    EXPECT_EQ(again->x, 20 * 65536 + 32768);
}

TEST_F(DCBRecordTest, AnglesConvertWithTruncation) {
    EXPECT_EQ(dcbrecord_DegreesToFacing(0.0f), 0u);
    // The exact product is 1,073,741,850. Floats of that size are 128 apart, so it is rounded to
    // 1,073,741,824, which is 0x40000000, a clean quarter turn.
    EXPECT_EQ(dcbrecord_DegreesToFacing(90.0f), 1073741824u);  // 90 x 11,930,465 in single precision
    // A negative angle wraps around: a quarter turn back is 0xC0000000, the same as 270 degrees.
    EXPECT_EQ(dcbrecord_DegreesToFacing(-90.0f), 0u - 1073741824u);
    // Converting a NaN or a float beyond the integer's range is undefined in C++, so such input
    // has to be caught first and gives 0.
    EXPECT_EQ(dcbrecord_DegreesToFacing(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(dcbrecord_DegreesToFacing(1e30f), 0u);
    EXPECT_EQ(dcbrecord_FacingToDegrees(0x40000000u), 90.0f);
    // As a share of the circle 0xFFFF would be about 0.005 degrees, yet the result is exactly 0:
    // so small an angle is cut off.
    EXPECT_EQ(dcbrecord_FacingToDegrees(0x0000FFFFu), 0.0f);
}

TEST_F(DCBRecordTest, EditorRecordsRoundTripAndVersionZeroReadsItsOwnOffsets) {
    DCBERecord rec = Editor(kTroop, 5);
    // Nine bytes are the eight letters and the closing zero.
    memcpy(rec.name, "Sir Test", 9);
    rec.head.flags = 7;
    rec.scriptTags[2] = 9;
    for (int i = 0; i < 5; i++) rec.markerValues[i] = 11 + i;
    rec.startHitPointPercent = 50, rec.level = 4, rec.expPercent = 30, rec.plat = -1, rec.shade = 0x7F;
    for (int i = 0; i < 4; i++) rec.itemIDs[i] = 60u + i, rec.itemValues[i] = -i;
    uint8_t bytes[DCBRECORD_DCBE_SIZE];
    dcbrecord_EncodeDCBE(&rec, bytes);
    std::vector<uint8_t> b(bytes, bytes + sizeof bytes);
    // From byte 100 the words follow one another: team, five marker values from 104, start hit
    // points at 124, level, experience percent, plat, shade at 140, four item ids from 144 and
    // four item values from 160. The last value sits at 172, so the record ends at 176.
    EXPECT_EQ(Le32(b, 100), 2u);
    EXPECT_EQ(Le32(b, 120), 15u);  // sound flags
    EXPECT_EQ(Le32(b, 128), 4u);   // level
    EXPECT_EQ(Le32(b, 140), 0x7Fu);
    EXPECT_EQ(Le32(b, 144), 60u);
    EXPECT_EQ(Le32(b, 172), (uint32_t)-3);
    DCBERecord back;
    ASSERT_TRUE(dcbrecord_DecodeDCBE(bytes, sizeof bytes, 1, &back));
    EXPECT_EQ(memcmp(&back, &rec, sizeof rec), 0);

    // Version 0, written by hand at its own offsets.
    std::vector<uint8_t> v0(DCBRECORD_DCBE_V0_SIZE, 0);
    SetLe32(v0, 0, kTroop);
    SetLe32(v0, 100, 4);
    for (int i = 0; i < 4; i++) SetLe32(v0, 104 + 4 * i, 21 + i);
    SetLe32(v0, 120, 60);          // start hit points
    SetLe32(v0, 124, 3);           // level
    SetLe32(v0, 128, 40);          // experience percent
    SetLe32(v0, 132, 250);         // plat
    // All bits are set so that the word would show if it were taken for the shade, which must come
    // out as 0 below.
    SetLe32(v0, 136, 0xFFFFFFFF);  // reserved
    for (int i = 0; i < 4; i++) SetLe32(v0, 140 + 4 * i, 61 + i), SetLe32(v0, 156 + 4 * i, 5 + i);
    ASSERT_TRUE(dcbrecord_DecodeDCBE(v0.data(), (uint32_t)v0.size(), 0, &back));
    EXPECT_EQ(back.team, 4u);
    EXPECT_EQ(back.markerValues[3], 24);
    // back still holds 15 here and 0x7F in the shade from the version 1 decode, so the zeros prove
    // that the decoder clears the fields a version lacks.
    EXPECT_EQ(back.markerValues[4], 0);
    EXPECT_EQ(back.startHitPointPercent, 60);
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.expPercent, 40);
    EXPECT_EQ(back.plat, 250);
    EXPECT_EQ(back.shade, 0);
    EXPECT_EQ(back.itemIDs[3], 64u);
    EXPECT_EQ(back.itemValues[0], 5);
    // One byte less than each version's size is refused, and so is an unknown version even when
    // the length would do.
    EXPECT_FALSE(dcbrecord_DecodeDCBE(v0.data(), 171, 0, &back));
    EXPECT_FALSE(dcbrecord_DecodeDCBE(bytes, 175, 1, &back));
    EXPECT_FALSE(dcbrecord_DecodeDCBE(bytes, sizeof bytes, 2, &back));
}

// Each version's offsets of a few fields as the file format lists them.
TEST_F(DCBRecordTest, EveryGameRecordVersionReadsItsOwnOffsets) {
    // Apart from version and size the columns are byte offsets of the first word of a group. They
    // can be checked against the size: in version 0 the command at 616, its 40 bytes, the queue
    // count of 4 and eight orders of 40 give 980. From version 4 on 184 bytes of production
    // follow, as in 644 + 364 + 184 = 1192.
    struct Case {
        uint32_t version, size;
        int team, markers, level, carried, items, vitals, buffs, commands;
    } cases[] = {
        {0, 980, 100, 104, 120, 128, 136, 184, 232, 616},  {1, 984, 100, 104, 124, 132, 140, 188, 236, 620},
        {3, 988, 100, 108, 128, 136, 144, 192, 240, 624},  {4, 1192, 100, 108, 128, 136, 144, 192, 260, 644},
        {5, 1228, 104, 112, 132, 140, 148, 196, 296, 680}, {6, 1236, 104, 116, 136, 144, 156, 204, 304, 688},
        {7, 1240, 104, 116, 136, 144, 156, 204, 308, 692},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(dcbrecord_DCBGSize(c.version), c.size);
        std::vector<uint8_t> b(c.size, 0);
        SetLe32(b, c.team, 9);
        SetLe32(b, c.markers, 31);
        SetLe32(b, c.level, 12);
        SetLe32(b, c.carried, 777);
        // Aims at the fourth of the item ids, so the spacing within the group is checked too. The
        // next line does the same with stamina, the third of the vitals after hit points and mana.
        SetLe32(b, c.items + 12, 63);
        SetLe32(b, c.vitals + 8, 88);
        // A buff takes six words, 24 bytes, so the last of the sixteen starts 360 bytes into the
        // group.
        SetLe32(b, c.buffs + 15 * 24, kSpell);
        SetLe32(b, c.commands + 40, 2);             // queue count
        // The command's 40 bytes and the count put the queue at 44; one more order of 40 and three
        // words lead to the x. In version 7 that is 692 + 96 = 788.
        SetLe32(b, c.commands + 44 + 40 + 12, 66);  // second queued order's x
        DCBGRecord r;
        ASSERT_TRUE(dcbrecord_DecodeDCBG(b.data(), c.size, c.version, &r));
        EXPECT_EQ(r.team, 9u);
        EXPECT_EQ(r.markerValues[0], 31);
        EXPECT_EQ(r.level, 12);
        EXPECT_EQ(r.carriedResource, 777);
        EXPECT_EQ(r.itemIDs[3], 63u);
        EXPECT_EQ(r.stamina, 88);
        EXPECT_EQ(r.buffs[15].spellID, (uint32_t)kSpell);
        EXPECT_EQ(r.queueCount, 2);
        EXPECT_EQ(r.queue[1].x, 66);
        EXPECT_FALSE(dcbrecord_DecodeDCBG(b.data(), c.size - 1, c.version, &r));
    }
    // The buffer is longer than the largest record, so the refusals below are due to the version
    // or the null pointer and not to the length.
    std::vector<uint8_t> b(2000, 0);
    DCBGRecord r;
    EXPECT_EQ(dcbrecord_DCBGSize(2), 0u);
    EXPECT_FALSE(dcbrecord_DecodeDCBG(b.data(), 2000, 2, &r));
    EXPECT_FALSE(dcbrecord_DecodeDCBG(b.data(), 2000, 8, &r));
    EXPECT_FALSE(dcbrecord_DecodeDCBG(nullptr, 2000, 7, &r));
}

TEST_F(DCBRecordTest, EveryGameRecordVersionRoundTripsTheFieldsItHolds) {
    const DCBGRecord full = PatternDCBG();
    for (uint32_t version : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(version);
        // The 8 spare bytes leave something to look at behind the longest record as well, and the
        // 0xCC filling shows a write that runs over the end.
        std::vector<uint8_t> b(DCBRECORD_DCBG_SIZE + 8, 0xCC);
        uint32_t n = dcbrecord_EncodeDCBGVersion(&full, version, b.data(), (uint32_t)b.size());
        ASSERT_EQ(n, dcbrecord_DCBGSize(version));
        EXPECT_EQ(b[n], 0xCC);  // nothing past the record
        // The record is left uninitialised, so a field that is absent from the version reads as 0
        // only if the decoder writes it.
        DCBGRecord r;
        ASSERT_TRUE(dcbrecord_DecodeDCBG(b.data(), n, version, &r));
        // What every version holds.
        EXPECT_EQ(memcmp(&r.head, &full.head, sizeof r.head), 0);
        EXPECT_STREQ(r.name, "Pattern");
        EXPECT_EQ(memcmp(r.scriptTags, full.scriptTags, 4), 0);
        EXPECT_EQ(r.team, full.team);
        EXPECT_EQ(r.level, full.level);
        EXPECT_EQ(r.experience, full.experience);
        EXPECT_EQ(r.carriedResource, full.carriedResource);
        EXPECT_EQ(memcmp(r.itemIDs, full.itemIDs, sizeof r.itemIDs), 0);
        EXPECT_EQ(memcmp(r.itemValues1, full.itemValues1, sizeof r.itemValues1), 0);
        EXPECT_EQ(memcmp(r.itemValues2, full.itemValues2, sizeof r.itemValues2), 0);
        EXPECT_EQ(r.hitPoints, 401);
        EXPECT_EQ(r.recruitCountdown, 406);
        EXPECT_EQ(memcmp(r.buffs, full.buffs, sizeof r.buffs), 0);
        EXPECT_EQ(memcmp(&r.command, &full.command, sizeof r.command), 0);
        EXPECT_EQ(r.queueCount, 8);
        EXPECT_EQ(memcmp(r.queue, full.queue, sizeof r.queue), 0);
        // What only some hold; the rest decodes as 0.
        bool v5 = version >= 5, v6 = version >= 6, v7 = version == 7;
        EXPECT_EQ(r.groupBits, v5 ? full.groupBits : 0);
        EXPECT_EQ(r.visibilityBits, v5 ? full.visibilityBits : 0u);
        EXPECT_EQ(r.teamBeforeConversion, v6 ? full.teamBeforeConversion : 0u);
        EXPECT_EQ(r.markerValues[4], version == 0 ? 0 : 104);
        EXPECT_EQ(r.opacity, v6 ? 0.25f : 0.0f);
        EXPECT_EQ(r.opacityTarget, v6 ? 0.75f : 0.0f);
        EXPECT_EQ(r.spellCooldowns[5], v5 ? 505 : 0);
        EXPECT_EQ(r.onsetCountdown, v5 ? 508 : 0);
        EXPECT_EQ(r.buildingWords[4], version >= 4 ? 604 : 0);
        EXPECT_EQ(r.defenceRefID, v7 ? 700 : 0);
        EXPECT_EQ(r.ownerID, version >= 3 ? 701 : 0);
        EXPECT_EQ(r.pets[3], version >= 3 ? 713 : 0);
        EXPECT_EQ(r.productionWord, version >= 4 ? 1100 : 0);
        EXPECT_EQ(r.production[14].upgradeID, version >= 4 ? 1314u : 0u);
    }
}

// ---------------------------------------------------------------------------
// Editor records

TEST_F(DCBRecordTest, AnEditorRecordCreatesItsObject) {
    DCBERecord rec = Editor(kTroop, 40);
    memcpy(rec.name, "Brannoc", 8);
    // The three flags end up in different places: two become flags of the object, while the guard
    // flag turns into a standing order.
    rec.head.flags = DCBE_FLAG_GUARD | DCBE_FLAG_NOT_KEPT | DCBE_FLAG_FACTION_SWAP;
    rec.head.heightOffset = 0.5f;
    rec.scriptTags[0] = 17;
    rec.level = 6;
    rec.expPercent = 50;
    rec.startHitPointPercent = 50;
    rec.plat = 30;
    rec.itemIDs[1] = kItem;
    rec.itemValues[1] = 3;
    DCB* u = ReadEditor(rec);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->def->id, kTroop);
    EXPECT_EQ(u->id, 40);
    EXPECT_STREQ(u->extra->name, "Brannoc");
    EXPECT_EQ(u->extra->team, 2);
    EXPECT_EQ(u->extra->level, 6);
    // The percentage counts within the level, so 50 means half way through level 6 and is turned
    // into a total by exp_GetExpAtPercent.
    EXPECT_EQ(u->extra->experience, exp_GetExpAtPercent(6, 50));
    EXPECT_EQ(u->extra->hitPoints, 72);  // half of 145, level 6's share of the leather's hit points
    EXPECT_EQ(u->extra->scriptTags[0], 17);
    EXPECT_EQ(u->extra->carriedResource, 30);
    EXPECT_EQ(u->facing, 0x40000000u);
    EXPECT_EQ(dcbs_GetVisual(u)->facing, 0x40000000u);
    EXPECT_EQ(u->heightOffset, 0.5f);
    EXPECT_EQ(u->flags & (DCBF_NOT_KEPT | DCBF_FACTION_SWAP), DCBF_NOT_KEPT | DCBF_FACTION_SWAP);
    // A guard gets an order to defend the place it stands on. The order is in whole cells, so the
    // position (10.5, 12.5) becomes (10, 12).
    EXPECT_EQ(u->extra->command.kind, AIFUNC_DEFEND);
    EXPECT_EQ(u->extra->command.x, 10);
    EXPECT_EQ(u->extra->command.y, 12);
    EXPECT_EQ(u->extra->items[0], nullptr);
    ASSERT_NE(u->extra->items[1], nullptr);
    EXPECT_EQ(u->extra->items[1]->id, kItem);
    EXPECT_EQ(u->extra->items[1]->charges, 3);
    EXPECT_EQ(u->extra->items[1]->finderTeams, 1u << 2);  // units own their items by team

    // A building's item keeps its second value; an unknown item is reported.
    DCBERecord b = Editor(kBuilding, 41, 30.5f, 30.5f);
    b.itemIDs[0] = kItem;
    b.itemIDs[2] = 99999;
    // Drops earlier messages, so that the report looked for below must come from this record.
    ClearReports();
    DCB* garrison = ReadEditor(b);
    ASSERT_NE(garrison, nullptr);
    EXPECT_EQ(garrison->extra->items[0]->finderTeams, 0u);
    EXPECT_EQ(garrison->extra->items[2], nullptr);
    EXPECT_TRUE(Saw("Unable to create equipment instance"));
}

TEST_F(DCBRecordTest, EditorMarkersKeepTheirValuesAndVersionZeroHasNoFifth) {
    DCBERecord rec = Editor(kMarker, 50);
    for (int i = 0; i < 5; i++) rec.markerValues[i] = 7 + i;
    DCB* m = ReadEditor(rec, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->extra->markerValues[0], 7);
    EXPECT_EQ(m->extra->markerValues[4], 11);
    // Id 50 still belongs to the first marker, so the same record needs a new id to be accepted.
    rec.head.id = 51;
    // The record still has 11 as its fifth value, but the version 0 encoding has no room for it,
    // so the marker comes out with 0.
    DCB* old = ReadEditor(rec, 0);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->extra->markerValues[3], 10);
    EXPECT_EQ(old->extra->markerValues[4], 0);
}

TEST_F(DCBRecordTest, EditorItemsAreRewrittenWithStreamOne) {
    AddRewriteItems();
    // What stream 1 will give for the two draws of 1489 below.
    const uint32_t seed = 4242;
    // Runs the stream ahead to learn the two draws and the value after them, then seeds it again
    // so that the reader meets the same sequence. A draw of 0 out of a range of 5 means a rewrite.
    rand_Seed(1, seed);
    const int first = rand_WholeNumber(1, 5);
    const int second = rand_WholeNumber(1, 5);
    const int expectedAfter = rand_Rand(1);
    rand_Seed(1, seed);

    // Each slot takes another path. 1474 keeps its id and gets -1 charges, 1473 turns into 1489
    // with 0 charges, and 1489 draws: on 0 it becomes 1473 with -1 charges, otherwise it stays as
    // it is. The slots are handled in order, so slot 1 uses the first draw and slot 3 the second.
    DCBERecord rec = Editor(kTroop, 60);
    rec.itemIDs[0] = 1474, rec.itemValues[0] = 5;
    rec.itemIDs[1] = 1489, rec.itemValues[1] = 6;
    rec.itemIDs[2] = 1473, rec.itemValues[2] = 7;
    rec.itemIDs[3] = 1489, rec.itemValues[3] = 8;
    DCB* u = ReadEditor(rec);
    ASSERT_NE(u, nullptr);
    Equipment** items = u->extra->items;
    EXPECT_EQ(items[0]->id, 1474);
    EXPECT_EQ(items[0]->charges, -1);
    EXPECT_EQ(items[1]->id, first == 0 ? 1473 : 1489);
    EXPECT_EQ(items[1]->charges, first == 0 ? -1 : 6);
    // The 1489 made from a 1473 does not draw in its turn; that would cost a third draw and move
    // the stream for what comes after.
    EXPECT_EQ(items[2]->id, 1489);
    EXPECT_EQ(items[2]->charges, 0);
    EXPECT_EQ(items[3]->id, second == 0 ? 1473 : 1489);
    EXPECT_EQ(items[3]->charges, second == 0 ? -1 : 8);
    // Exactly two draws were taken.
    EXPECT_EQ(rand_Rand(1), expectedAfter);

    // Both outcomes occur for some seed, and version 0 never rewrites.
    bool sawRewrite = false, sawKept = false;
    // Tries seeds until both outcomes have been seen, at most 63 of them, since a single seed
    // shows only one.
    for (uint32_t s = 1; s < 64 && !(sawRewrite && sawKept); s++) {
        rand_Seed(1, s);
        uint32_t id = 1489;
        int32_t value = 9;
        dcbrecord_RewriteEditorItem(&id, &value);
        (id == 1473 ? sawRewrite : sawKept) = true;
        EXPECT_EQ(value, id == 1473 ? -1 : 9);
    }
    EXPECT_TRUE(sawRewrite && sawKept);
    rand_Seed(1, seed);
    rec.head.id = 61;
    DCB* old = ReadEditor(rec, 0);
    ASSERT_NE(old, nullptr);
    // Under version 0 the ids and charges arrive as written: 1474 keeps its 5 charges and 1473
    // stays 1473.
    EXPECT_EQ(old->extra->items[0]->charges, 5);
    EXPECT_EQ(old->extra->items[2]->id, 1473);
    rand_Seed(1, seed);
    EXPECT_EQ(rand_WholeNumber(1, 5), first);  // version 0 drew nothing
}

TEST_F(DCBRecordTest, AnEmptyTreasureChestIsReported) {
    // The slots are EQUIPMENT_ID_NONE from Editor, so the chest has nothing in it. It is still
    // created; version 1 adds a warning, and version 0 accepts it silently.
    DCBERecord rec = Editor(OBJDEF_ID_GROUND_ITEM, 70);
    ClearReports();
    ASSERT_NE(ReadEditor(rec, 1), nullptr);
    EXPECT_TRUE(Saw("Treasure Chest (dcbid=70) does not have an inventory item!", ERROR_LEVEL_WARNING));
    ClearReports();
    rec.head.id = 71;
    ASSERT_NE(ReadEditor(rec, 0), nullptr);
    EXPECT_FALSE(Saw("Treasure Chest"));
}

TEST_F(DCBRecordTest, ObjectsOffTheWorldAreThrownAway) {
    // The limits are half open: 0 belongs to the world and 128 does not. -0.01 would be cut to 0
    // as a whole number, so it is refused only if the test is made on the float itself.
    struct Case {
        float x, y;
        bool created;
    } cases[] = {
        {127.99f, 5.0f, true}, {128.0f, 5.0f, false}, {5.0f, 128.0f, false}, {-0.01f, 5.0f, false}, {0.0f, 0.0f, true},
    };
    int id = 100;
    for (const Case& c : cases) {
        ClearReports();
        // Each case takes a new id, so a refusal cannot be due to an id left over from the case
        // before.
        DCBERecord rec = Editor(kTroop, ++id, c.x, c.y);
        DCB* u = ReadEditor(rec);
        EXPECT_EQ(u != nullptr, c.created) << c.x << "," << c.y;
        EXPECT_EQ(Saw("Object Clan Warrior off the world ("), !c.created) << AllReports();
    }
    ClearReports();
    ReadEditor(Editor(kTroop, 120, 128.0f, 3.0f));
    EXPECT_TRUE(Saw("Object Clan Warrior off the world (128.00, 3.00), throwing it away"));
}

TEST_F(DCBRecordTest, NegativeResourceMeansAFullMineOrNothing) {
    DCBERecord mine = Editor(OBJDEF_ID_PLAT_MINE, 80, 40.5f, 40.5f);
    // A negative amount means that the map does not state one. For a mine it is replaced by 10000,
    // for other objects by 0, as the troop with -5 shows.
    mine.plat = -1;
    DCB* m = ReadEditor(mine);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->extra->carriedResource, 10000);
    DCBERecord other = Editor(kTroop, 81);
    other.plat = -5;
    EXPECT_EQ(ReadEditor(other)->extra->carriedResource, 0);

    // The same from a saved game.
    DCBGRecord g = PatternDCBG();
    // Replaces the whole head to make the pattern a mine with an id of its own, on the world and
    // at normal scale.
    g.head = {OBJDEF_ID_PLAT_MINE, 82, 0, 50.5f, 50.5f, 0.0f, 0.0f, 0, 1.0f};
    g.carriedResource = -1;
    g.queueCount = 0;
    std::vector<uint8_t> bytes(DCBRECORD_DCBG_SIZE);
    dcbrecord_EncodeDCBG(&g, bytes.data());
    DCB* saved = Load(bytes);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->extra->carriedResource, 10000);
}

// ---------------------------------------------------------------------------
// Saved games

TEST_F(DCBRecordTest, ASavedUnitComesBackFieldByField) {
    // The pet is made first because the unit refers to it by id in several fields: defence
    // reference, pet list, queued target and buff caster.
    DCB* pet = Make(kTroop, 30.5f, 30.5f, 1);
    DCB* u = Make(kKnight, 20.5f, 22.5f, 1);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(pet, nullptr);
    DCBExtra* e = u->extra;
    strcpy(e->name, "Lady Aveline");
    e->scriptTags[1] = 4;
    e->groupBits = 0x0805;
    e->teamBeforeConversion = 3;
    e->visibilityBits = 0x00F0;
    e->defenceRefID = pet->id;
    dcbs_SetLevelAndExperience(u, 9, 40);
    int32_t experience = e->experience;
    e->carriedResource = 12;
    // The maxima are asked for after the level has been set, since they depend on it. Half and a
    // third differ from what creation would give, so a loader that refilled the unit would be
    // noticed.
    const int hp = dcbs_GetMaxHitPoints(u) / 2, mana = dcbs_GetMaxMana(u) / 3;
    dcbs_SetVitals(u, hp, mana, 40);
    e->age = 900;
    e->lifetime = 5000;
    e->recruitCountdown = 3;
    for (int i = 0; i < 6; i++) e->spellCooldowns[i] = 10 * i;
    e->castCountdown = 4;
    e->onsetCountdown = 6;
    dcbs_AddPet(u, pet);
    u->facing = 0x20000000u;
    u->heightOffset = 0.75f;
    u->scaleFactor = 1.5f;
    u->fade = 0.5f;
    u->fadeTarget = 0.5f;
    // Sets flags of three sorts: some with a bit of their own in the record, the repairing flag,
    // which is not saved, and two of the three low special bits. The middle special bit is cleared
    // below so that the pattern is exactly 0x5.
    u->flags |= DCBF_NOT_KEPT | DCBF_DYING | DCBF_COMPANION | DCBF_REPAIRING | 0x5;
    u->flags &= ~0x2u;
    e->items[2] = equipment_CreateItem(kItem);
    e->items[2]->charges = 2;
    e->items[2]->finderTeams = 0x6;
    e->command = {AIFUNC_MOVETO, 11, 0, 40, 41, 0, 0, 0, 0, 0};
    e->queueCount = 2;
    e->queue[0] = {AIFUNC_ATTACK, 12, 0, 1, 2, 0, 0, 0, pet->id, 0};
    e->queue[1] = {AIFUNC_PATROL, 13, 0, 3, 4, 5, 6, 0, 0, 0};
    // The buff carries the invisible status, but the unit's own flag is not set here. It has to
    // appear after loading, when the status flags are gathered from the buffs.
    e->buffs[5] = {spells_GetSpellByID(kSpell), 2, 17, pet->id, DCBF_INVISIBLE, 9};
    int id = u->id, petID = pet->id;

    std::vector<uint8_t> unitBytes = Save(u), petBytes = Save(pet);
    DCBGRecord rec;
    ASSERT_TRUE(dcbrecord_DecodeDCBG(unitBytes.data(), DCBRECORD_DCBG_SIZE, 7, &rec));
    // The special bits sit seven places higher in the record: 0x1 becomes 0x80 and 0x4 becomes
    // 0x200. Comparing the whole word also shows that the repairing flag left no trace.
    EXPECT_EQ(rec.head.flags, (uint32_t)(DCBG_FLAG_NOT_KEPT | DCBG_FLAG_DYING | DCBG_FLAG_COMPANION | 0x80 | 0x200));
    // Both objects must be gone, or their ids would count as taken and the records would be
    // refused.
    dcbs_RemoveAllDCBs();
    dcbs_ResetIDs();

    // The unit comes back before its pet, so its references point to an object that does not exist
    // yet. They must be kept as plain ids and not be dropped for want of a target.
    DCB* back = Load(unitBytes);
    ASSERT_NE(Load(petBytes), nullptr);
    ASSERT_NE(back, nullptr);
    const DCBExtra* b = back->extra;
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->def->id, kKnight);
    EXPECT_STREQ(b->name, "Lady Aveline");
    EXPECT_EQ(b->scriptTags[1], 4);
    EXPECT_EQ(b->groupBits, 0x0805);
    EXPECT_EQ(b->team, 1);
    EXPECT_EQ(b->teamBeforeConversion, 3);
    EXPECT_EQ(b->visibilityBits, 0x00F0u);
    EXPECT_EQ(b->defenceRefID, petID);
    EXPECT_EQ(b->level, 9);
    EXPECT_EQ(b->experience, experience);
    EXPECT_EQ(b->carriedResource, 12);
    EXPECT_EQ(b->hitPoints, hp);
    EXPECT_EQ(b->mana, mana);
    EXPECT_EQ(b->stamina, 40);
    EXPECT_EQ(b->age, 900);
    EXPECT_EQ(b->lifetime, 5000);
    EXPECT_EQ(b->recruitCountdown, 3);
    EXPECT_EQ(b->spellCooldowns[5], 50);
    EXPECT_EQ(b->castCountdown, 4);
    EXPECT_EQ(b->onsetCountdown, 6);
    EXPECT_EQ(b->petCount, 1);
    EXPECT_EQ(b->pets[0], petID);
    // The link back comes from the pet's own record, which holds the id of its owner.
    EXPECT_EQ(dcbs_GetDCBByID(petID)->extra->ownerID, id);
    EXPECT_EQ(back->x, 20 * 65536 + 32768);
    EXPECT_EQ(back->y, 22 * 65536 + 32768);
    EXPECT_EQ(back->facing, 0x20000000u);
    EXPECT_EQ(dcbs_GetVisual(back)->facing, 0x20000000u);
    EXPECT_EQ(back->heightOffset, 0.75f);
    EXPECT_EQ(back->scaleFactor, 1.5f);
    EXPECT_EQ(back->fade, 0.5f);
    EXPECT_EQ(back->fadeTarget, 0.5f);
    EXPECT_EQ(back->flags & (DCBF_NOT_KEPT | DCBF_DYING | DCBF_COMPANION), DCBF_NOT_KEPT | DCBF_DYING | DCBF_COMPANION);
    EXPECT_EQ(back->flags & DCBF_REPAIRING, 0u);  // not stored
    EXPECT_EQ(back->flags & DCBF_SPECIALS, 0x5u);
    EXPECT_EQ(back->flags & DCBF_STATUS, DCBF_INVISIBLE);  // from the buffs
    ASSERT_NE(b->items[2], nullptr);
    EXPECT_EQ(b->items[2]->id, kItem);
    EXPECT_EQ(b->items[2]->charges, 2);
    EXPECT_EQ(b->items[2]->finderTeams, 0x6u);
    EXPECT_EQ(b->items[0], nullptr);
    EXPECT_EQ(b->command.kind, AIFUNC_MOVETO);
    EXPECT_EQ(b->command.serial, 11);
    EXPECT_EQ(b->command.x, 40);
    EXPECT_EQ(b->queueCount, 2);
    EXPECT_EQ(b->queue[0].kind, AIFUNC_ATTACK);
    EXPECT_EQ(b->queue[0].target, petID);
    EXPECT_EQ(b->queue[1].y2, 6);
    // Entries beyond the count of 2 must be empty, not left-overs.
    EXPECT_EQ(b->queue[2].kind, 0);
    EXPECT_EQ(b->buffs[5].spell, spells_GetSpellByID(kSpell));
    EXPECT_EQ(b->buffs[5].level, 2);
    EXPECT_EQ(b->buffs[5].secondsLeft, 17);
    EXPECT_EQ(b->buffs[5].casterID, petID);
    EXPECT_EQ(b->buffs[5].caller, 9);
    EXPECT_EQ(b->buffs[4].spell, nullptr);
}

TEST_F(DCBRecordTest, ASavedBuildingKeepsItsProductionAndMarkersTheirValues) {
    DCB* g = Make(kBuilding, 40.5f, 40.5f, 2);
    ASSERT_NE(g, nullptr);
    DCBExtra* e = g->extra;
    e->constructionProgress = 120;
    e->productionProgress = 33;
    e->buildQueueCount = 2;
    // The first queue entry trains a troop and the second researches an upgrade. Each uses its own
    // array, so the other array's slot stays null.
    e->buildQueueDefs[0] = objdef_GetObjDefByID(kTroop);
    e->buildQueueTags[0] = 5;
    e->buildQueueUpgrades[1] = upgrade_GetUpgradeByID(kUpgrade);
    e->rallyX = 50;
    e->rallyY = 51;
    e->rallyTarget = 0;
    e->repairAmount = 4;
    e->holdFlag = 1;
    g->flags |= DCBF_PRODUCING | DCBF_CONSTRUCTING;
    DCB* m = Make(kMarker, 60.5f, 60.5f, 0);
    for (int i = 0; i < 5; i++) m->extra->markerValues[i] = 40 + i;
    std::vector<uint8_t> gb = Save(g), mb = Save(m);
    int gid = g->id, mid = m->id;
    dcbs_RemoveAllDCBs();

    DCB* g2 = Load(gb);
    ASSERT_NE(g2, nullptr);
    const DCBExtra* b = g2->extra;
    EXPECT_EQ(g2->id, gid);
    EXPECT_EQ(b->team, 2);
    EXPECT_EQ(b->constructionProgress, 120);
    EXPECT_EQ(b->productionProgress, 33);
    EXPECT_EQ(b->buildQueueCount, 2);
    // The record holds ids, not pointers, and loading looks them up again; the result must be the
    // very definition the table hands out.
    EXPECT_EQ(b->buildQueueDefs[0], objdef_GetObjDefByID(kTroop));
    EXPECT_EQ(b->buildQueueTags[0], 5);
    EXPECT_EQ(b->buildQueueDefs[1], nullptr);
    // The data set may lack this upgrade. The lookup would then give null on both sides and the
    // comparison would prove nothing.
    if (upgrade_GetUpgradeByID(kUpgrade)) {
        EXPECT_EQ(b->buildQueueUpgrades[1], upgrade_GetUpgradeByID(kUpgrade));
    }
    EXPECT_EQ(b->rallyX, 50);
    EXPECT_EQ(b->rallyY, 51);
    EXPECT_EQ(b->repairAmount, 4);
    EXPECT_EQ(b->holdFlag, 1);
    EXPECT_EQ(g2->flags & (DCBF_PRODUCING | DCBF_CONSTRUCTING), DCBF_PRODUCING | DCBF_CONSTRUCTING);
    DCB* m2 = Load(mb);
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->id, mid);
    EXPECT_EQ(m2->extra->markerValues[4], 44);
}

// A building saved while it goes up comes back with its construction pieces,
// aged as far as the building has come so that they end with it; its
// opacity stays as saved.
TEST_F(DCBRecordTest, ABuildingUnderConstructionKeepsItsPieces) {
    DCB* g = Make(kBuilding, 40.5f, 40.5f, 2);
    ASSERT_NE(g, nullptr);
    g->flags |= DCBF_CONSTRUCTING;
    // Creates the construction pieces as effect objects of their own. The second argument is the
    // share of the building that is already up, so 0 is a fresh start.
    dcb_SetupConstruction(g, 0.0f);
    ASSERT_NE(g->extra->scaffolding[0], nullptr) << "the building's definition has a construction effect";
    int32_t lifetime = g->extra->scaffolding[0]->extra->lifetime;
    // The piece has to live longer than the 120 used below, or an age of 120 would already be past
    // its end.
    ASSERT_GT(lifetime, 120);
    g->extra->constructionProgress = 120;
    // A value that is neither 0 nor 1 shows whether setting up the construction again on loading
    // overwrites the saved opacity.
    g->fade = 0.25f;
    std::vector<uint8_t> bytes = Save(g);
    dcbs_RemoveAllDCBs();

    DCB* g2 = Load(bytes);
    ASSERT_NE(g2, nullptr);
    const DCB* piece = g2->extra->scaffolding[0];
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->kind, (uint32_t)OBJDEF_TYPE_EFFECT);
    EXPECT_EQ(piece->extra->lifetime, lifetime);
    // The age equals the saved progress of 120, which leaves the piece the same remaining time as
    // before: its lifetime less 120.
    EXPECT_EQ(piece->extra->age, 120);
    EXPECT_FLOAT_EQ(g2->fade, 0.25f);
}

// A building loaded under construction sets its construction up at the
// fraction of its build time it had reached: the first piece's one-shot
// animation has that much less left than at placement, and a progress past
// the build time (or none) is held to the ends.
TEST_F(DCBRecordTest, ALoadedConstructionResumesAtItsBuildFraction) {
    // This building only serves to find out which model the first piece uses, so that an animation
    // length can be given to that model.
    DCB* probe = Make(kBuilding, 40.5f, 40.5f, 2);
    ASSERT_NE(probe, nullptr);
    probe->flags |= DCBF_CONSTRUCTING;
    dcb_SetupConstruction(probe, 0.0f);
    ASSERT_NE(probe->extra->scaffolding[0], nullptr);
    // The piece's model gets an animation of the acknowledged state (28) to resume.
    constexpr float kSeconds = 8.0f;
    ModelData m;
    memset(&m, 0, sizeof m);
    m.modelID = dcbs_GetVisual(probe->extra->scaffolding[0])->modelID;
    m.stateSeconds[28] = kSeconds;
    ASSERT_TRUE(modelmgr_SetModelData(&m));
    // The probe goes before the cases start, since they build on the same spot.
    dcbs_RemoveAllDCBs();

    const int32_t frames = dcb_GetBuildTimeFrames(Def(kBuilding));
    // With more than 4 frames a quarter is at least one whole frame, so the cases differ from one
    // another.
    ASSERT_GT(frames, 4);
    // secondsLeft is the animation's length times the share of the build time still to go. With
    // 100 frames a quarter is 25, which leaves 8 x 0.75 = 6 seconds; three quarters leave 2. The
    // frame counts are cut to whole numbers the same way in both columns.
    struct Case {
        const char* what;
        int32_t progress;
        float secondsLeft;
    } cases[] = {
        {"just placed", 0, kSeconds},
        {"a quarter up", frames / 4, kSeconds * (1.0f - (float)(frames / 4) / (float)frames)},
        {"three quarters up", frames * 3 / 4, kSeconds * (1.0f - (float)(frames * 3 / 4) / (float)frames)},
        {"past its build time", frames + 50, 0.0f},
        {"a negative progress", -30, kSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCB* g = Make(kBuilding, 40.5f, 40.5f, 2);
        ASSERT_NE(g, nullptr);
        g->flags |= DCBF_CONSTRUCTING;
        dcb_SetupConstruction(g, 0.0f);
        ASSERT_NE(g->extra->scaffolding[0], nullptr);
        EXPECT_EQ(dcbs_GetVisual(g->extra->scaffolding[0])->track[0].ticksLeft, gblock_SecondsToTicks(kSeconds))
            << "placed: the whole animation";
        // The progress is set after the construction was set up at 0, so the live piece still has
        // its whole animation. A shorter one after loading can only come from the loader.
        g->extra->constructionProgress = c.progress;
        std::vector<uint8_t> bytes = Save(g);
        dcbs_RemoveAllDCBs();

        DCB* loaded = Load(bytes);
        ASSERT_NE(loaded, nullptr);
        const DCB* piece = loaded->extra->scaffolding[0];
        ASSERT_NE(piece, nullptr);
        // Whole ticks: the part left of the animation, rounded.
        EXPECT_NEAR(dcbs_GetVisual(piece)->track[0].ticksLeft, c.secondsLeft * 1000.0f / gblock_GetFrameTime(), 1.0f);
        // Clears the place and the ids for the next case, which builds at the same position.
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(DCBRecordTest, OlderGameRecordsLeaveTheirMissingFieldsAsCreated) {
    DCBGRecord rec = PatternDCBG();
    // The pattern's links, items and queue are cleared, so only fields about missing values and
    // flags are left to matter.
    rec.head.flags = DCBG_FLAG_DYING;
    rec.itemIDs[0] = rec.itemIDs[1] = rec.itemIDs[2] = rec.itemIDs[3] = 0;
    rec.ownerID = rec.petCount = 0;
    rec.queueCount = 0;
    std::vector<uint8_t> b(980);
    ASSERT_EQ(dcbrecord_EncodeDCBGVersion(&rec, 0, b.data(), 980), 980u);
    ClearReports();
    DCB* u = Load(b, 0);
    ASSERT_NE(u, nullptr) << AllReports();
    EXPECT_EQ(u->extra->groupBits, 0);
    // Version 0 has no opacity and the decoder gives 0 for it. The loader must leave the created
    // value of 1 alone, or objects from old games would be invisible.
    EXPECT_EQ(u->fade, 1.0f);
    EXPECT_EQ(u->fadeTarget, 1.0f);
    EXPECT_EQ(u->extra->spellCooldowns[0], 0);
    EXPECT_EQ(u->extra->teamBeforeConversion, 0);
    EXPECT_TRUE(u->flags & DCBF_DYING);
    EXPECT_EQ(u->extra->team, 3);

    // Versions before 5 only set flags; from 5 on a clear bit clears.
    struct Case {
        uint32_t version;
        bool specialKept;
    } cases[] = {{3, true}, {4, true}, {5, false}, {7, false}};
    int id = 500;
    for (const Case& c : cases) {
        ObjDef* def = Def(kTroop);
        uint32_t saved = def->attrib;
        // The change is made to the definition shared by all troops, for the time of the load, so
        // that the special bit is on before the record's flags are applied.
        def->attrib |= OBJDEF_SPECIAL1_AUTOCAST;  // creation sets special 1
        DCBGRecord r = PatternDCBG();
        r.head.id = (uint32_t)++id;
        // No flag is set in the record. Versions 3 and 4 then leave the bit from creation
        // standing, while versions 5 and 7 take the zero at its word and clear it.
        r.head.flags = 0;
        r.petCount = 0;
        r.ownerID = 0;
        r.queueCount = 0;
        for (uint32_t& item : r.itemIDs) item = 0;
        std::vector<uint8_t> bytes(DCBRECORD_DCBG_SIZE);
        uint32_t n = dcbrecord_EncodeDCBGVersion(&r, c.version, bytes.data(), (uint32_t)bytes.size());
        bytes.resize(n);
        DCB* o = Load(bytes, c.version);
        // Put back before the assertion, which leaves the test on failure and would otherwise skip
        // this line.
        def->attrib = saved;
        ASSERT_NE(o, nullptr) << c.version;
        EXPECT_EQ((o->flags & 0x1) != 0, c.specialKept) << c.version;
    }
}

TEST_F(DCBRecordTest, SaveKindsSkipEffectsAndReservedIds) {
    // The answers are 2 for a game record, 1 for a decoration record and 0 for an object that is
    // not saved.
    DCB* unit = Make(kTroop);
    DCB* tree = Make(kDecoration, 15.5f, 15.5f);
    DCB* glow = Make(kEffect, 16.5f, 16.5f);
    EXPECT_EQ(dcbrecord_GetSaveKind(unit), 2);
    EXPECT_EQ(dcbrecord_GetSaveKind(tree), 1);
    EXPECT_EQ(dcbrecord_GetSaveKind(glow), 0);
    // The ghost is a building like others and would be saved if its id were not reserved for the
    // placement preview.
    DCBPlacement p = Place(8.5f, 8.5f);
    p.id = DCBS_ID_GHOST;
    DCB* ghost = dcbs_CreateNewDCB(Def(kBuilding), &p, 1.0f);
    EXPECT_EQ(dcbrecord_GetSaveKind(ghost), 0);
    EXPECT_EQ(dcbrecord_GetSaveKind(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Bad records

TEST_F(DCBRecordTest, HostileGameRecordsAreBoundedOrRefused) {
    // edit spoils one aspect of a record that is otherwise acceptable. created tells whether the
    // object must exist afterwards: a bad id, definition or position refuses the record, while
    // other bad values are cut down or dropped. A null report means that the messages are not
    // checked.
    struct Case {
        const char* what;
        void (*edit)(DCBGRecord*);
        bool created;
        const char* report;
    } cases[] = {
        {"id above the table", [](DCBGRecord* r) { r->head.id = 70000; }, false, "has a bad id"},
        {"the ghost's id", [](DCBGRecord* r) { r->head.id = DCBS_ID_GHOST; }, false, "has a bad id"},
        {"unknown definition", [](DCBGRecord* r) { r->head.defID = 99999; }, false, "Unknown object definition"},
        {"not a number", [](DCBGRecord* r) { r->head.x = std::numeric_limits<float>::quiet_NaN(); }, false,
         "bad position"},
        {"height beyond the word", [](DCBGRecord* r) { r->head.heightOffset = 1e20f; }, false, "bad position"},
        {"team 99", [](DCBGRecord* r) { r->team = 99; }, true, "bad team 99, using team 0"},
        {"huge counts",
         [](DCBGRecord* r) {
             r->petCount = 1000;
             r->queueCount = 1 << 30;
         },
         true, nullptr},
        {"negative counts",
         [](DCBGRecord* r) {
             r->petCount = -3;
             r->queueCount = -1;
         },
         true, nullptr},
        {"ids outside the table",
         [](DCBGRecord* r) {
             r->ownerID = -5;
             r->pets[0] = 65536;
             r->defenceRefID = 0x7FFFFFFF;
             r->command.target = -1;
             r->buffs[0].casterID = 1 << 20;
         },
         true, nullptr},
        {"unknown order and spell",
         [](DCBGRecord* r) {
             r->command.kind = 9;
             r->queue[0].kind = 1000;
             r->buffs[0].spellID = 0xFFFFFFFF;
         },
         true, nullptr},
        {"name without end", [](DCBGRecord* r) { memset(r->name, 'A', sizeof r->name); }, true, nullptr},
        {"a building's huge queue count",
         [](DCBGRecord* r) {
             r->head.defID = kBuilding;
             r->buildingWords[2] = 1 << 30;
         },
         true, nullptr},
        {"a building's negative queue count",
         [](DCBGRecord* r) {
             r->head.defID = kBuilding;
             r->buildingWords[2] = -7;
         },
         true, nullptr},
        {"buff words beyond their fields",
         [](DCBGRecord* r) {
             r->buffs[0].spellID = kSpell;
             r->buffs[0].status = 0xFFFFFFFFu;
             r->buffs[0].caller = 0x1FFu;
         },
         true, nullptr},
        {"team before conversion", [](DCBGRecord* r) { r->teamBeforeConversion = 0x1FF; }, true,
         "bad team before conversion 255"},
    };
    int id = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCBGRecord r = PatternDCBG();
        r.head.id = (uint32_t)++id;
        // The base is made harmless before the edit: no items, no owner and one pet with an id
        // inside the table. What goes wrong afterwards is then due to the edit, which has to come
        // last.
        for (uint32_t& item : r.itemIDs) item = 0;
        r.petCount = 1;
        r.pets[0] = 3;
        r.ownerID = 0;
        c.edit(&r);
        std::vector<uint8_t> bytes(DCBRECORD_DCBG_SIZE);
        dcbrecord_EncodeDCBG(&r, bytes.data());
        ClearReports();
        EXPECT_EQ(dcbrecord_ReadDCBG(bytes.data(), (uint32_t)bytes.size(), 7), 1);
        // Looks straight into the id table. The range test is needed because one case uses 70000,
        // which would index past its end.
        DCB* o = r.head.id < (uint32_t)DCBS_IDS ? dcbs_GetData()->ids[r.head.id] : nullptr;
        EXPECT_EQ(o != nullptr, c.created) << AllReports();
        if (c.report) {
            EXPECT_TRUE(Saw(c.report)) << AllReports();
        }
        // A refused record leaves no object to look at; the checks below are for records that were
        // accepted with corrections.
        if (!o) continue;
        const DCBExtra* e = o->extra;
        EXPECT_LT(e->team, 16);
        // The case with 0x1FF reports 255, so the value was cut to its low byte before it was
        // compared with the 16 teams.
        EXPECT_LT(e->teamBeforeConversion, 16);
        EXPECT_GE(e->petCount, 0);
        EXPECT_LE(e->petCount, DCBS_MAX_PETS);
        EXPECT_GE(e->queueCount, 0);
        EXPECT_LE(e->queueCount, DCBS_QUEUE);
        EXPECT_GE(e->buildQueueCount, 0);
        EXPECT_LE(e->buildQueueCount, DCBS_BUILD_QUEUE);
        for (const BuffEntry& b : e->buffs) {
            // Status bits outside DCBF_STATUS would set unrelated object flags when the buffs are
            // gathered, so they must be masked off. The caller must fit into a byte even when the
            // record says 0x1FF.
            EXPECT_EQ(b.status & ~DCBF_STATUS, 0u);
            EXPECT_TRUE(b.caller >= 0 && b.caller <= 0xFF);
        }
        // strnlen stops at the size of the array, so the check itself cannot run off a name that
        // has no closing zero.
        EXPECT_LT(strnlen(e->name, DCBS_NAME), (size_t)DCBS_NAME);
        for (int p : e->pets) EXPECT_TRUE(p >= 0 && p < DCBS_IDS);
        EXPECT_TRUE(e->ownerID >= 0 && e->ownerID < DCBS_IDS);
        EXPECT_TRUE(e->defenceRefID >= 0 && e->defenceRefID < DCBS_IDS);
        EXPECT_TRUE(e->command.target >= 0 && e->command.target < DCBS_IDS);
        // 9 lies inside the range of order kinds but is not a known order, so a range check alone
        // would let it through.
        EXPECT_TRUE(e->command.kind >= 0 && e->command.kind <= AIFUNC_PICKUPITEM && e->command.kind != 9);
        EXPECT_TRUE(e->buffs[0].casterID >= 0 && e->buffs[0].casterID < DCBS_IDS);
        if (strcmp(c.what, "name without end") == 0) {
            EXPECT_EQ(strlen(e->name), (size_t)DCBS_NAME - 1);
        }
    }
}

TEST_F(DCBRecordTest, TakenIdsAndShortRecordsAreRefused) {
    DCB* first = Make(kTroop);
    ASSERT_NE(first, nullptr);
    // Uses another definition and another place than the first object, so that an overwrite would
    // show in the definition checked below.
    DCBERecord rec = Editor(kBigTroop, first->id, 30.5f, 30.5f);
    ClearReports();
    EXPECT_EQ(ReadEditor(rec), first);  // still the first object
    EXPECT_TRUE(Saw("has an id already in use, throwing it away"));
    EXPECT_EQ(first->def->id, kTroop);

    std::vector<uint8_t> bytes(DCBRECORD_DCBG_SIZE, 0);
    ClearReports();
    // The length is checked against the version before a field is used. The call still answers 1,
    // and the report gives the length and the version.
    EXPECT_EQ(dcbrecord_ReadDCBG(bytes.data(), 500, 7), 1);
    EXPECT_TRUE(Saw("Game object record too short (500 bytes, version 7)"));
    EXPECT_EQ(dcbrecord_ReadDCBE(bytes.data(), 100, 1), 1);
    EXPECT_TRUE(Saw("Editor object record too short (100 bytes, version 1)"));
    EXPECT_EQ(dcbrecord_ReadDEC0(bytes.data(), 8, 0), 1);
    EXPECT_TRUE(Saw("Decoration record too short (8 bytes)"));
    // Versions nobody wrote are ignored without a word.
    ClearReports();
    EXPECT_EQ(dcbrecord_ReadDCBG(bytes.data(), (uint32_t)bytes.size(), 2), 1);
    EXPECT_EQ(dcbrecord_ReadDCBE(bytes.data(), (uint32_t)bytes.size(), 2), 1);
    EXPECT_FALSE(SawAnyBelow3());
}

// Random bytes in every version: whatever is created stays inside its tables.
TEST_F(DCBRecordTest, RandomRecordsNeverBreakTheRegistry) {
    // A fixed start value makes the bytes the same in each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very short
        // periods.
        return (uint8_t)(state >> 16);
    };
    std::vector<uint8_t> bytes(DCBRECORD_DCBG_SIZE);
    const int defs[] = {kTroop, kBuilding, kMarker, kProp, kDecoration, kKnight, OBJDEF_ID_PLAT_MINE};
    for (int round = 0; round < 300; round++) {
        for (uint8_t& v : bytes) v = next();
        // A known definition, a free id and a place on the map most of the time.
        if (round % 4 != 0) {
            // Three rounds out of four get a usable head, so that loading goes past the first
            // checks and the random bytes reach the fields behind. The others stay random from the
            // first byte.
            SetLe32(bytes, 0, (uint32_t)defs[round % 7]);
            SetLe32(bytes, 4, (uint32_t)(2000 + round));
            // x runs from 0.5 to 99.5 and so stays below the world's edge at 128.
            SetF32(bytes, 12, (float)(round % 100) + 0.5f);
            SetF32(bytes, 16, 7.5f);
            SetF32(bytes, 20, 0.0f);
            SetF32(bytes, 28, 1.0f);
            SetF32(bytes, 24, 10.0f);
        }
        static const uint32_t versions[] = {0, 1, 3, 4, 5, 6, 7};
        uint32_t version = versions[round % 7];
        // The same bytes go through all three readers, in a buffer as long as the largest game
        // record, so none of them is refused for its length.
        EXPECT_EQ(dcbrecord_ReadDCBG(bytes.data(), (uint32_t)bytes.size(), version), 1);
        EXPECT_EQ(dcbrecord_ReadDCBE(bytes.data(), (uint32_t)bytes.size(), round % 2), 1);
        EXPECT_EQ(dcbrecord_ReadDEC0(bytes.data(), (uint32_t)bytes.size(), 0), 1);
    }
    for (int i = 0; i < DCBS_EXTRA_SLOTS; i++) {
        const DCB& r = dcbs_GetData()->slots[i];
        // Kind 0 marks a free slot, which has no object to check.
        if (r.kind == 0) continue;
        EXPECT_LT(r.extra->team, 16);
        // The cast turns a negative count into a huge one, so a single comparison covers both ends
        // of the range.
        EXPECT_LE((uint32_t)r.extra->petCount, (uint32_t)DCBS_MAX_PETS);
        EXPECT_LE((uint32_t)r.extra->queueCount, (uint32_t)DCBS_QUEUE);
        EXPECT_LE((uint32_t)r.extra->buildQueueCount, (uint32_t)DCBS_BUILD_QUEUE);
        EXPECT_LT(strnlen(r.extra->name, DCBS_NAME), (size_t)DCBS_NAME);
    }
    EXPECT_GE(dcbs_IntegrityCheck(), 0);
}

// ---------------------------------------------------------------------------
// The front end's Kest scan

TEST_F(DCBRecordTest, TheKestScanTakesTheFirstPlayableKest) {
    // Both tables are indexed by team. Only team 1 is marked playable; team 2 has a faction but no
    // such mark, which tells the two conditions apart.
    uint32_t attributes[16] = {};
    uint8_t factions[16] = {};
    attributes[1] = TEAM_ATTR_PLAYABLE;
    factions[1] = MEGAFACTION_VOSSAN_QUORATH;
    factions[2] = MEGAFACTION_JEVRA_TESSMUND;
    // Encodes one record and scans it. The state is handed on from call to call, as when a whole
    // map is read, and the return value says whether this very record was chosen.
    auto scan = [&](int defID, uint32_t team, uint32_t flags, DCBEScanState* state, uint32_t version = 1) {
        DCBERecord rec = Editor(defID, 1);
        rec.team = team;
        rec.head.flags = flags;
        uint8_t bytes[DCBRECORD_DCBE_SIZE];
        uint32_t n = dcbrecord_EncodeDCBEVersion(&rec, version, bytes, sizeof bytes);
        EXPECT_EQ(dcbrecord_ScanDCBE(bytes, n, version, attributes, factions, state), 1);
        return state->chosen;
    };
    DCBEScanState s = {};
    EXPECT_FALSE(scan(kKest, 2, 0, &s));   // a team nobody can take
    EXPECT_FALSE(scan(kTroop, 1, 0, &s));  // not a Kest
    EXPECT_FALSE(scan(kKest, 99, 0, &s));  // no such team
    EXPECT_TRUE(scan(kKest, 1, 0, &s, 0));
    EXPECT_EQ(s.kestDef, kKest);
    int mega = Def(kKest)->mega_faction;
    // Only the factions 1 and 2 are passed on; a Kest of another faction counts as 0.
    EXPECT_EQ(s.faction, mega == 1 ? 1 : mega == 2 ? 2 : 0);
    EXPECT_FALSE(scan(OBJDEF_ID_KEST_BARBARIAN_WARRIOR, 1, 0, &s));  // only the first
    EXPECT_EQ(s.kestDef, kKest);
    EXPECT_FALSE(s.factionSwap);
    // The swap flag is noted from an ordinary troop and after the Kest has been found, so the scan
    // must go on looking at records. The return value does not matter here.
    scan(kTroop, 1, DCBE_FLAG_FACTION_SWAP, &s);
    EXPECT_TRUE(s.factionSwap);
    EXPECT_EQ(dcbs_GetDCBByID(1), nullptr);  // scanning creates nothing

    // A random Kest draws from its team's faction, once.
    DCBEScanState r = {};
    // Seeds the C library's generator, takes the draw the scan is expected to make and seeds
    // again, so the scan repeats it. This holds only while the scan makes that draw first.
    srand(99);
    int pick = rand() % 5;
    srand(99);
    EXPECT_TRUE(scan(OBJDEF_ID_RANDOM_KEST, 1, 0, &r));
    EXPECT_EQ(r.faction, 2);
    EXPECT_EQ(r.kestDef, dcbrecord_GetRandomKestDef(2, pick));
    EXPECT_TRUE(r.randomKestDone);
    // Once the random Kest has been settled, neither another random one nor a named one may
    // replace it.
    EXPECT_FALSE(scan(OBJDEF_ID_RANDOM_KEST, 1, 0, &r));
    EXPECT_FALSE(scan(kKest, 1, 0, &r));
    EXPECT_EQ(dcbrecord_GetRandomKestDef(0, 0), OBJDEF_ID_KEST_SJARENE_BARD);
    EXPECT_EQ(dcbrecord_GetRandomKestDef(2, 4), OBJDEF_ID_KEST_ZHURR_ROGUE);
    // Faction 3 has no list, so the answer is 0, which stands for no definition.
    EXPECT_EQ(dcbrecord_GetRandomKestDef(3, 0), 0);

    // Short records and other versions are passed over.
    uint8_t shortBody[10] = {};
    DCBEScanState z = {};
    // The record is too short for version 1. The scan answers 1 as usual and leaves the state as
    // it was, so the next record can still be chosen.
    EXPECT_EQ(dcbrecord_ScanDCBE(shortBody, sizeof shortBody, 1, attributes, factions, &z), 1);
    EXPECT_FALSE(z.kestFound);
}
