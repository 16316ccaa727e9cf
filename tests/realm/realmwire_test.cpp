// The value coders: exact encodings, the bounds every reader keeps, and what a
// failed coder leaves behind.
#include "realm/realmwire.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/realm/realm_bytes.h"

using realmtest::Bytes;

// Runs the RealmWire coders on small buffers written out by hand, with no transport involved. The
// read and write calls return the number of bytes they used and 0 for failure, so the tests check
// that number first and then what the destination holds. What a failed read leaves behind depends
// on the kind of value: a single text stays as it was, while lists and numeric records keep the
// part that was read. ReadWideStringAt differs in that it returns a bool and moves an offset.
TEST(RealmWire, WideStringsEncodeAsCountThenLittleEndianUnits) {
    struct Case {
        std::u16string text;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {u"abc", {3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}},
        {u"", {0, 0, 0, 0}},
        {std::u16string(u"\x20AC\0z", 3), {3, 0, 0, 0, 0xAC, 0x20, 0, 0, 0x7A, 0}},  // a 0 unit is data
    };
    for (const Case& c : cases) {
        uint8_t out[32] = {};
        ASSERT_EQ(RealmWire::WriteWideString(out, sizeof out, c.text), c.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes);
        std::u16string back = u"old";
        EXPECT_EQ(RealmWire::ReadWideString(c.bytes.data(), c.bytes.size(), &back, REALM_NO_LIMIT), c.bytes.size());
        EXPECT_EQ(back, c.text);
    }
}

// Counts are compared in units against what is there: no count wraps around,
// and a refused read leaves the destination as it was.
TEST(RealmWire, WideStringReadRefusesCountsThatDoNotFit) {
    // Doubled to bytes in 32 bits, a count of 0x80000000 becomes 0 and would seem to fit, and
    // 0xFFFFFFFF becomes 0xFFFFFFFE, which plus the 4 count bytes wraps to 2. In the "one unit
    // short" case, 3 units need 6 bytes and only 5 follow the count.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t max;
    } const cases[] = {
        {"count 0x80000000 over 8 bytes", {0, 0, 0, 0x80, 1, 0, 2, 0}, REALM_NO_LIMIT},
        {"count 0xFFFFFFFF over 8 bytes", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0}, REALM_NO_LIMIT},
        {"one unit short", {3, 0, 0, 0, 1, 0, 2, 0, 3}, REALM_NO_LIMIT},
        {"above the maximum", {2, 0, 0, 0, 1, 0, 2, 0}, 1},
        {"no whole count", {1, 0, 0}, REALM_NO_LIMIT},
    };
    for (const Case& c : cases) {
        std::u16string out = u"kept";
        // A result of 0 is never an empty text, since that still uses its 4 count bytes.
        EXPECT_EQ(RealmWire::ReadWideString(c.bytes.data(), c.bytes.size(), &out, c.max), 0u) << c.what;
        EXPECT_EQ(out, u"kept") << c.what;
    }
}

TEST(RealmWire, ByteStringsCountedAndTerminated) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool counted;
        uint32_t max;
        // The expected return value includes the 4 count bytes or the terminator: an empty text
        // uses 4 bytes counted and 1 terminated. Where it is 0 the read fails, and the text must
        // still be "kept".
        size_t used;
        std::string text;
    } const cases[] = {
        {"counted empty", {0, 0, 0, 0}, true, REALM_NO_LIMIT, 4, ""},
        {"counted keeps a 0 byte", {3, 0, 0, 0, 'a', 0, 'b'}, true, REALM_NO_LIMIT, 7, std::string("a\0b", 3)},
        {"counted past the end", {4, 0, 0, 0, 'a', 'b', 'c'}, true, REALM_NO_LIMIT, 0, "kept"},
        {"counted above max", {3, 0, 0, 0, 'a', 'b', 'c'}, true, 2, 0, "kept"},
        {"counted huge count", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, true, REALM_NO_LIMIT, 0, "kept"},
        {"terminated empty", {0}, false, REALM_NO_LIMIT, 1, ""},
        // A text of exactly max bytes fails: its terminator lies at index max.
        {"terminated abc max 3", {'a', 'b', 'c', 0}, false, 3, 0, "kept"},
        {"terminated abc max 4", {'a', 'b', 'c', 0}, false, 4, 4, "abc"},
        {"terminated max 0", {0}, false, 0, 0, "kept"},
        {"terminated without terminator", {'a', 'b'}, false, REALM_NO_LIMIT, 0, "kept"},
    };
    for (const Case& c : cases) {
        std::string out = "kept";
        EXPECT_EQ(RealmWire::ReadString(c.bytes.data(), c.bytes.size(), &out, c.max, c.counted), c.used) << c.what;
        EXPECT_EQ(out, c.text) << c.what;
    }
}

TEST(RealmWire, WritersNeverPassTheirRoom) {
    uint8_t out[16];
    // The fill value shows which bytes a refused write has touched.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(RealmWire::WriteUInt32(out, 3, 7), 0u);
    EXPECT_EQ(out[0], 0xEE);  // nothing written
    // The count goes out, then the units do not fit: failure, no unit copied.
    EXPECT_EQ(RealmWire::WriteWideString(out, 9, u"abc"), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{3, 0, 0, 0, 0xEE}));
    // Exactly enough room: 4 count bytes and 3 units of 2 bytes make 10.
    EXPECT_EQ(RealmWire::WriteWideString(out, 10, u"abc"), 10u);
    EXPECT_EQ(RealmWire::WriteString(out, 3, "", true), 0u);
    EXPECT_EQ(RealmWire::WriteString(out, 4, "", true), 4u);
    // Counted, "abc" needs 4 + 3 = 7 bytes; terminated, it needs 3 + 1 = 4. Each form is refused
    // with one byte less.
    EXPECT_EQ(RealmWire::WriteString(out, 6, "abc", true), 0u);
    EXPECT_EQ(RealmWire::WriteString(out, 3, "abc", false), 0u);
    EXPECT_EQ(RealmWire::WriteString(out, 4, "abc", false), 4u);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(RealmWire::WriteString(out, 1, "", false), 1u);
}

TEST(RealmWire, FlagsAndIntegers) {
    // 0x80 shows that a flag is true for values other than 1. The four 0xFF bytes start at an odd
    // offset and read as -1 signed and as the largest value unsigned.
    const uint8_t bytes[] = {0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    bool flag = false;
    EXPECT_EQ(RealmWire::ReadBool(bytes, 1, &flag), 1u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(RealmWire::ReadBool(bytes, 0, &flag), 0u);
    int32_t i = 0;
    uint32_t u = 0;
    EXPECT_EQ(RealmWire::ReadInt32(bytes + 1, 4, &i), 4u);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(RealmWire::ReadUInt32(bytes + 1, 4, &u), 4u);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(RealmWire::ReadUInt32(bytes + 1, 3, &u), 0u);
}

TEST(RealmWire, NumericRecordKeepsWhatFitBeforeAShortfall) {
    Bytes b;
    b.u16(0x1234);
    // The head takes 2 bytes and the twelve values 48, which makes the 50 of a record. values[i]
    // holds (i + 1) * 1000.
    for (uint32_t v = 1; v <= 12; v++) b.u32(v * 1000);
    ASSERT_EQ(b.size(), REALM_NUMERIC_RECORD_SIZE);
    RealmNumericRecord r{};
    EXPECT_EQ(RealmWire::ReadNumericRecord(b.data(), 50, &r), 50u);
    EXPECT_EQ(r.values[11], 12000u);
    // Starts as zeros so that the value that is not reached can be told apart. Of 49 bytes, 2 go
    // to the head and 44 to eleven values; the 3 left are too few for the twelfth.
    RealmNumericRecord cut{};
    EXPECT_EQ(RealmWire::ReadNumericRecord(b.data(), 49, &cut), 0u);
    EXPECT_EQ(cut.head, 0x1234);
    EXPECT_EQ(cut.values[10], 11000u);
    EXPECT_EQ(cut.values[11], 0u);
    uint8_t out[50];
    EXPECT_EQ(RealmWire::WriteNumericRecord(out, 50, r), 50u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 50), b.b);
    EXPECT_EQ(RealmWire::WriteNumericRecord(out, 49, r), 0u);
}

// The list rule: clear first, refuse a count above the maximum, append item
// by item, keep what was read before a failing item. A count never sizes
// anything: only the items actually present are appended.
TEST(RealmWire, ListsFollowTheListRule) {
    // Old content is put in so that the clearing shows even when the count, 3 against a maximum of
    // 2, is refused before any item is read.
    std::vector<uint32_t> list = {9, 9};
    Bytes three;
    three.u32(3).u32(1).u32(2).u32(3);
    EXPECT_EQ(RealmWire::ReadUInt32List(three.data(), three.size(), &list, 2), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(RealmWire::ReadUInt32List(three.data(), three.size(), &list, REALM_NO_LIMIT), 16u);
    EXPECT_EQ(list, (std::vector<uint32_t>{1, 2, 3}));
    Bytes huge;
    huge.u32(0x7FFFFFFF).u32(5).u32(6).u32(7).u32(8);
    ASSERT_EQ(huge.size(), 20u);
    EXPECT_EQ(RealmWire::ReadUInt32List(huge.data(), huge.size(), &list, REALM_NO_LIMIT), 0u);
    EXPECT_EQ(list, (std::vector<uint32_t>{5, 6, 7, 8}));
    // Had the count of 0x7FFFFFFF been used to reserve space, the capacity would be huge; four
    // appended items stay far below 64.
    EXPECT_LT(list.capacity(), 64u);

    std::vector<std::u16string> texts;
    Bytes words;
    // The third item is only a count of 100 with no units behind it, so the read fails inside an
    // item and not at an item's start.
    words.u32(0x7FFFFFFF).ws(u"a").ws(u"bc").u32(100);
    EXPECT_EQ(RealmWire::ReadWideStringList(words.data(), words.size(), &texts, REALM_NO_LIMIT, REALM_NO_LIMIT), 0u);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"bc"}));
    Bytes limited;
    limited.u32(1).ws(u"abc");
    EXPECT_EQ(RealmWire::ReadWideStringList(limited.data(), limited.size(), &texts, REALM_NO_LIMIT, 2), 0u);
    // 4 bytes for the list's count, 4 for the text's count and 6 for its three units. The last
    // argument limits each text, and 3 units are just allowed.
    EXPECT_EQ(RealmWire::ReadWideStringList(limited.data(), limited.size(), &texts, REALM_NO_LIMIT, 3), 14u);

    // The same list read into one run of text: the same texts, and the same
    // rule for a failing item.
    std::u16string run;
    std::vector<uint32_t> starts;
    EXPECT_EQ(RealmWire::ReadWideStringList(words.data(), words.size(), &run, &starts, REALM_NO_LIMIT, REALM_NO_LIMIT),
              0u);
    // In the run each text is followed by a 0 unit: "a" takes units 0 and 1, so "bc" starts at 2.
    EXPECT_EQ(run, std::u16string(u"a\0bc\0", 5));
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 2}));
    Bytes whole;
    whole.u32(3).ws(u"x").ws(u"").ws(u"yz");
    EXPECT_EQ(RealmWire::ReadWideStringList(whole.data(), whole.size(), &run, &starts, 3, 2), whole.size());
    // An empty text still takes its 0 unit, so the text after it starts at 3 and not at 2.
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(RealmWire::ReadWideStringList(whole.data(), whole.size(), &run, &starts, 2, 2), 0u);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(RealmWire::ReadWideStringList(whole.data(), whole.size(), &run, &starts, 3, 1), 0u);
    uint8_t back[64];
    // Read again in full, because the failed read just before left only part of the list, and the
    // writer needs every text and start.
    ASSERT_EQ(RealmWire::ReadWideStringList(whole.data(), whole.size(), &run, &starts, 3, 2), whole.size());
    ASSERT_EQ(RealmWire::WriteWideStringList(back, sizeof back, run, starts), whole.size());
    EXPECT_EQ(std::vector<uint8_t>(back, back + whole.size()), whole.b);

    std::vector<std::string> strings;
    Bytes bs;
    bs.u32(2).bs("ab").bs("cde");
    // "cde" is over the limit of 2 bytes, so the read fails but keeps "ab".
    EXPECT_EQ(RealmWire::ReadStringList(bs.data(), bs.size(), &strings, REALM_NO_LIMIT, 2), 0u);
    EXPECT_EQ(strings, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(RealmWire::ReadStringList(bs.data(), bs.size(), &strings, REALM_NO_LIMIT, 3), bs.size());

    uint8_t out[8];
    EXPECT_EQ(RealmWire::WriteUInt32List(out, 8, {}), 4u);
    // Two items need 4 + 8 = 12 bytes. The empty list needs 4 for its count, so 3 bytes of room
    // are refused in the next call.
    EXPECT_EQ(RealmWire::WriteUInt32List(out, 8, {1, 2}), 0u);
    EXPECT_EQ(RealmWire::WriteUInt32List(out, 3, {}), 0u);
}

TEST(RealmWire, WideStringAtMovesOrResetsTheOffset) {
    Bytes b;
    // The leading byte makes the text start at offset 1; it ends at 1 + 4 + 2 * 2 = 9. What
    // follows is a count of 9 with no units behind it, which the second read has to refuse.
    b.u8(0xAA).ws(u"hi").u32(9);
    size_t at = 1;
    std::u16string s;
    EXPECT_TRUE(RealmWire::ReadWideStringAt(b.data(), b.size(), &at, &s, REALM_NO_LIMIT));
    EXPECT_EQ(s, u"hi");
    EXPECT_EQ(at, 9u);
    at = 9;
    EXPECT_FALSE(RealmWire::ReadWideStringAt(b.data(), b.size(), &at, &s, REALM_NO_LIMIT));
    // Failure sets the offset to 0, so a caller must test the return value before reading on, or
    // it would start over at the front.
    EXPECT_EQ(at, 0u);
    at = 100;  // past the end
    EXPECT_FALSE(RealmWire::ReadWideStringAt(b.data(), b.size(), &at, &s, REALM_NO_LIMIT));
    EXPECT_EQ(at, 0u);
}

TEST(RealmWire, EqualizeToSmallest) {
    uint32_t a = 5, b = 2, c = 7, d = 0xFFFFFFFF, e = 3;
    RealmWire::EqualizeToSmallest(a, b, c);
    // The sum is 6 only because all three values have become 2.
    EXPECT_EQ(a + b + c, 6u);
    a = 5, b = 9;
    RealmWire::EqualizeToSmallest(a, b);
    EXPECT_EQ(b, 5u);
    a = 5, b = 9, c = 4;
    // As a signed number d would be -1 and the smallest; compared unsigned, the smallest is e, the
    // last argument.
    RealmWire::EqualizeToSmallest(a, b, c, d, e);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(d, 3u);
}

// A text cut to a handler's field never ends in half a surrogate pair.
TEST(RealmWire, CopyTextCutsAtACharacterBoundary) {
    // units is the size of the whole field with its terminator, so 4 units hold 3 of text. When
    // the third would be the first half of a pair, the half is left out as well and 2 remain.
    struct Case {
        std::u16string text;
        size_t units;
        std::u16string kept;
    } const cases[] = {
        {u"abcdef", 4, u"abc"},
        {u"abc", 4, u"abc"},
        {u"ab\xD83D\xDE00z", 4, u"ab"},  // the pair would straddle the cut
        {u"ab\xD83D\xDE00z", 5, u"ab\xD83D\xDE00"},
        {u"a", 1, u""},
    };
    for (const Case& c : cases) {
        char16_t field[8];
        // The filler leaves no 0 in the field, so the comparison below depends on CopyText writing
        // the terminator itself.
        std::fill(std::begin(field), std::end(field), u'#');
        EXPECT_EQ(RealmWire::CopyText(field, c.units, c.text.c_str()), c.kept.size());
        EXPECT_EQ(std::u16string(field), c.kept);
    }
    char16_t none = u'#';
    // A field of 0 units has no room even for a terminator, so nothing may be written.
    EXPECT_EQ(RealmWire::CopyText(&none, 0, u"abc"), 0u);
    EXPECT_EQ(none, u'#');
}
