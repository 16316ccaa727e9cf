// Notifications: every payload is delivered; a field that cannot be read is
// handed on empty and the next is read from the start of the payload again.
#include "realm/realmnotify.h"

#include <gtest/gtest.h>

#include "tests/realm/realm_bytes.h"

using realmtest::Bytes;

namespace {

std::vector<std::u16string> TextArgs(const RealmNotification& n) {
    RealmArgs args;
    n.HandlerValues(&args);
    std::vector<std::u16string> out;
    for (size_t i = 0; i < args.count; i++)
        if (args.items[i].kind == RealmArgKind::Text) out.push_back(args.items[i].text);
    return out;
}

}  // namespace

// The offset rule, kept as the server's peers read it: after a failed field
// the next one starts over at offset 0.
TEST(RealmNotification, AFailedFieldRestartsTheNextAtTheStart) {
    struct Case {
        const char* what;
        uint16_t type;
        Bytes payload;
        std::vector<std::u16string> texts;
    } const cases[] = {
        {"two good strings", 48, Bytes().ws(u"sender").ws(u"hello"), {u"sender", u"hello"}},
        {"first string runs past the end", 48, Bytes().u32(50).ws(u"x"), {u"", u""}},
        {"second string missing", 46, Bytes().ws(u"chan"), {u"chan", u""}},
        {"three strings, second cut", 61, Bytes().ws(u"c").u32(9).u16('s'), {u"c", u"", u"c"}},
        {"three good strings", 43, Bytes().ws(u"a").ws(u"b").ws(u"c"), {u"a", u"b", u"c"}},
        {"empty payload", 79, Bytes(), {u""}},
    };
    for (const Case& c : cases) {
        RealmNotification n(c.type, c.payload.data(), c.payload.size());
        EXPECT_EQ(TextArgs(n), c.texts) << c.what;
    }
}

// A flag or number the payload does not hold is handed on as 0 or false.
TEST(RealmNotification, MissingFlagsAndNumbersAreZero) {
    struct Case {
        const char* what;
        uint16_t type;
        Bytes payload;
        uint32_t number;  // the value of the last handler argument
    } const cases[] = {
        {"friend status without its flag", 47, Bytes().ws(u"bo"), 0},
        {"friend status online", 47, Bytes().ws(u"bo").u8(0x80), 1},
        {"friend status whose name fails reads its flag at 0", 47, Bytes().u8(5), 1},
        {"game discovered, 4 zero bytes", 62, Bytes().u32(0), 0},
        {"game discovered whole", 62, Bytes().bs("1.2.3.4").u32(4017), 4017},
        // The string fails, so the number comes from offset 0: the count.
        {"game discovered, string cut", 63, Bytes().u32(9).u8('a'), 9},
        {"u16 with one byte", 65, Bytes().u8(7), 0},
        {"u16", 65, Bytes().u16(0x1234), 0x1234},
        {"u32 with three bytes", 78, Bytes().u8(1).u8(2).u8(3), 0},
        {"u32", 78, Bytes().u32(0xA0B0C0D0), 0xA0B0C0D0},
    };
    for (const Case& c : cases) {
        RealmNotification n(c.type, c.payload.data(), c.payload.size());
        RealmArgs args;
        n.HandlerValues(&args);
        ASSERT_GT(args.count, 0u) << c.what;
        EXPECT_EQ(args.items[args.count - 1].number, c.number) << c.what;
    }
    Bytes four;
    four.u32(0);
    RealmNotification n62(62, four.data(), four.size());
    RealmArgs args;
    n62.HandlerValues(&args);
    EXPECT_STREQ(args.items[0].byteText, "");
}

TEST(RealmNotification, Type75HandsTheShortestListCountAndTheSet) {
    RealmGameAttributeSet set;
    set.AddNumber(4, 44, 0);
    std::vector<uint8_t> setBytes(64);
    setBytes.resize(RealmWire::WriteGameAttributeSet(setBytes.data(), setBytes.size(), set));
    Bytes p;
    p.u32(11).u32(3).bs("a").bs("b").bs("c").u32(2).u32(1).u32(2).u32(3).ws(u"x").ws(u"y").ws(u"z").u16(9);
    p.raw(setBytes).u32(22);
    RealmNotification n(75, p.data(), p.size());
    EXPECT_FALSE(n.Short());
    RealmArgs args;
    n.HandlerValues(&args);
    ASSERT_EQ(args.count, 8u);
    EXPECT_EQ(args.items[0].number, 11u);
    EXPECT_STREQ(args.items[1].byteTexts[2], "c");
    EXPECT_EQ(args.items[2].numbers[1], 2u);
    EXPECT_EQ(std::u16string(args.items[3].texts[0]), u"x");
    EXPECT_EQ(args.items[4].number, 2u);
    EXPECT_EQ(args.items[5].number, 9u);
    EXPECT_EQ(args.items[6].set->GetNumber(4), 44);
    EXPECT_EQ(args.items[7].number, 22u);

    // Cut inside the set: the set is handed on empty, not half read.
    Bytes cut;
    cut.u32(1).u32(0).u32(0).u32(0).u16(1).raw(setBytes);
    cut.b.resize(cut.b.size() - 1);
    RealmNotification n2(75, cut.data(), cut.size());
    EXPECT_TRUE(n2.Short());
    n2.HandlerValues(&args);
    EXPECT_EQ(args.items[6].set->Count(), 0u);
    EXPECT_EQ(args.items[4].number, 0u);
    EXPECT_EQ(args.items[1].byteTexts, nullptr);
}

TEST(RealmNotification, TypesOutsideTheTableReachNoHandler) {
    for (uint16_t type : {38, 41, 66, 70, 74, 80, 0xFFFF}) {
        Bytes p;
        p.ws(u"x");
        RealmNotification n(type, p.data(), p.size());
        EXPECT_EQ(n.Layout(), nullptr) << type;
        EXPECT_EQ(RealmNotificationHandler(type), nullptr) << type;
        RealmArgs args;
        n.HandlerValues(&args);
        EXPECT_EQ(args.count, 0u);
    }
    EXPECT_STREQ(RealmNotificationHandler(62), "OnGameDiscovered");
    EXPECT_STREQ(RealmNotificationHandler(48), "OnPrivateMessage");
}
