// The player command's two encodings: the record form keeps every word; the
// wire form keeps what its narrower fields hold, cut the same way on every
// machine, and a command runs here as the peers decode it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "game/play/playercommand.h"
#include "shared/core/byteorder.h"

namespace {

// Each field here fits its wire field uncut: team, kind and count fit a byte, and ids, target, x
// and y fit 16 bits, with target at the limit of 65535. A case that changes one field therefore
// sees a cut in that field only. The two marks, issuedByUser and recordFlags, stay 0.
PlayerCommand Sample() {
    PlayerCommand c{};
    c.frame = 123456;
    c.team = 3;
    c.kind = PLAYER_CMD_MOVETO;
    c.queued = 1;
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) c.ids[i] = 1000 + i;
    c.count = 12;
    c.target = 65535;
    c.x = 300;
    c.y = 400;
    c.value = -5;
    c.value2 = 7;
    c.value3 = 0x12345678;
    return c;
}

// Comparing raw bytes covers the whole struct, so a field added later is checked without a change
// here. Padding, if the struct had some, would be compared too.
bool Same(const PlayerCommand& a, const PlayerCommand& b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(PlayerCommand, WireFormHasItsFieldsAtTheirPlaces) {
    PlayerCommand c = Sample();
    c.frame = 0x01020304;
    c.target = 0xABCD;
    uint8_t wire[PLAYER_WIRE_SIZE];
    // A nonzero fill, so that a byte the encoder skips cannot pass as a written 0.
    memset(wire, 0xEE, sizeof wire);
    player_EncodeWireCommand(&c, wire);
    EXPECT_EQ(byteorder_GetU32(wire), 0x01020304u);
    EXPECT_EQ(wire[4], 3);
    EXPECT_EQ(wire[5], PLAYER_CMD_MOVETO);
    EXPECT_EQ(wire[6], 1);
    // Twelve ids of two bytes fill bytes 7 to 30, which puts the count at 31 and leaves the later
    // words unaligned.
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) EXPECT_EQ(byteorder_GetU16(wire + 7 + 2 * i), 1000u + i) << i;
    EXPECT_EQ(wire[31], 12);
    EXPECT_EQ(byteorder_GetU16(wire + 32), 0xABCDu);
    EXPECT_EQ(byteorder_GetU16(wire + 34), 300u);
    EXPECT_EQ(byteorder_GetU16(wire + 36), 400u);
    EXPECT_EQ(byteorder_GetU32(wire + 38), (uint32_t)-5);
    EXPECT_EQ(byteorder_GetU32(wire + 42), 7u);
    EXPECT_EQ(byteorder_GetU32(wire + 46), 0x12345678u);
}

// Each case: what a field holds, and what the peers read of it.
TEST(PlayerCommand, WireFormKeepsWhatItsFieldsHoldAndCutsTheRest) {
    // read is applied to a copy of the command after set, so it names only the fields that the
    // wire changes.
    struct Case {
        const char* name;
        std::function<void(PlayerCommand&)> set;   // on the command sent
        std::function<void(PlayerCommand&)> read;  // on what the peers read; nothing: the same
    };
    auto same = [](PlayerCommand&) {};
    // Team and kind keep their low byte: 260 gives 4, 300 gives 44. Any nonzero queued becomes 1,
    // so 6 does not turn into its low bit, 0. The count is cut to a byte first and capped at 12
    // after: 259 gives 3, while -1 becomes 255 and then 12.
    const std::vector<Case> cases = {
        {"an ordinary command", same, same},
        {"frames keep 32 bits", [](PlayerCommand& c) { c.frame = INT_MAX; }, same},
        {"negative frames too", [](PlayerCommand& c) { c.frame = INT_MIN; }, same},
        {"team 255", [](PlayerCommand& c) { c.team = 255; }, same},
        {"team past a byte", [](PlayerCommand& c) { c.team = 256 + 4; }, [](PlayerCommand& c) { c.team = 4; }},
        {"negative team", [](PlayerCommand& c) { c.team = -1; }, [](PlayerCommand& c) { c.team = 255; }},
        {"kind past a byte", [](PlayerCommand& c) { c.kind = 300; }, [](PlayerCommand& c) { c.kind = 44; }},
        {"queued is one bit", [](PlayerCommand& c) { c.queued = 6; }, [](PlayerCommand& c) { c.queued = 1; }},
        {"not queued", [](PlayerCommand& c) { c.queued = 0; }, same},
        {"ids at 16 bits",
         [](PlayerCommand& c) {
             c.ids[0] = 65535;
             c.ids[1] = 65536;
             c.ids[2] = 70001;
             c.ids[11] = -1;
         },
         [](PlayerCommand& c) {
             // Ids keep their low 16 bits: 70001 gives 4465, and -1 gives 65535.
             c.ids[0] = 65535;
             c.ids[1] = 0;
             c.ids[2] = 70001 - 65536;
             c.ids[11] = 65535;
         }},
        {"count 0", [](PlayerCommand& c) { c.count = 0; }, same},
        {"count past 12", [](PlayerCommand& c) { c.count = 13; }, [](PlayerCommand& c) { c.count = 12; }},
        {"count past a byte", [](PlayerCommand& c) { c.count = 256 + 3; }, [](PlayerCommand& c) { c.count = 3; }},
        {"negative count", [](PlayerCommand& c) { c.count = -1; }, [](PlayerCommand& c) { c.count = 12; }},
        {"target, x and y at 16 bits",
         [](PlayerCommand& c) {
             c.target = 65536;
             c.x = -3;
             c.y = 70000;
         },
         [](PlayerCommand& c) {
             c.target = 0;
             // Coordinates are read back unsigned, so -3 arrives as a large positive cell and not
             // as a negative one.
             c.x = 65533;
             c.y = 70000 - 65536;
         }},
        {"values keep 32 bits",
         [](PlayerCommand& c) {
             c.value = INT_MIN;
             c.value2 = -1;
             c.value3 = INT_MAX;
         },
         same},
    };
    for (const Case& k : cases) {
        PlayerCommand sent = Sample();
        k.set(sent);
        // Copied before the marks are set on the sent command below; the expected marks are those
        // the decoder must give.
        PlayerCommand expected = sent;
        k.read(expected);
        expected.issuedByUser = 0;
        expected.recordFlags = PLAYER_RECORD;

        sent.issuedByUser = 1;  // neither travels: a peer's command is recorded and not its user's
        sent.recordFlags = 0;
        uint8_t wire[PLAYER_WIRE_SIZE];
        player_EncodeWireCommand(&sent, wire);
        PlayerCommand read;
        // Garbage in the target makes a field that the decoder leaves unset fail the comparison.
        memset(&read, 0x5A, sizeof read);
        player_DecodeWireCommand(wire, &read);
        EXPECT_TRUE(Same(read, expected)) << k.name;

        // The issuing machine runs what the peers read, keeping its own marks.
        PlayerCommand here = sent;
        player_ToWireForm(&here);
        // Only the marks differ from what the peers read; every cut must match, or the issuing
        // machine and its peers would run different commands.
        expected.issuedByUser = 1;
        expected.recordFlags = 0;
        EXPECT_TRUE(Same(here, expected)) << k.name;

        // The record form keeps every word as it was.
        uint8_t record[PLAYER_COMMAND_SIZE];
        player_EncodeCommand(&sent, record);
        PlayerCommand again;
        player_DecodeCommand(record, &again);
        // Compared with the sent command, not the expected one: team 260 must come back as 260
        // here.
        EXPECT_TRUE(Same(again, sent)) << k.name;
    }
}

TEST(PlayerCommand, RecordFormIsTheWordsInOrder) {
    PlayerCommand c = Sample();
    c.issuedByUser = 1;
    c.recordFlags = PLAYER_RECORD;
    uint8_t record[PLAYER_COMMAND_SIZE];
    player_EncodeCommand(&c, record);
    // Words are four bytes, so the frame is word 2 and value3 is word 24, counting from 0. The
    // round trip below covers the words between.
    EXPECT_EQ(byteorder_GetU32(record + 8), 123456u);
    EXPECT_EQ(byteorder_GetU32(record + 96), 0x12345678u);
    PlayerCommand again;
    player_DecodeCommand(record, &again);
    EXPECT_TRUE(Same(again, c));
}

TEST(PlayerCommand, SideIsTheTeamOrAnAllianceRequestersValue) {
    PlayerCommand c{};
    c.kind = PLAYER_CMD_MOVETO;
    c.team = 4;
    c.value = 9;
    EXPECT_EQ(player_GetCommandSide(&c), 4);
    c.kind = PLAYER_CMD_ALLIANCEREQUEST;
    // Team 4 asking for team 9's attitude to change speaks for nobody.
    EXPECT_EQ(player_GetCommandSide(&c), PLAYER_NO_SIDE);
    c.value = 4;
    EXPECT_EQ(player_GetCommandSide(&c), 4);
    // With team 0 the value alone names the side, so 9 is returned although it differs from the
    // team.
    c.team = 0;
    c.value = 9;
    EXPECT_EQ(player_GetCommandSide(&c), 9);
    EXPECT_EQ(player_GetCommandSide(nullptr), 0);
}

}  // namespace
