// Attribute sets, text sets and value records: their encodings, deep copies,
// lookups and what the readers keep.
#include "realm/realmsets.h"

#include <gtest/gtest.h>

#include "realm/realmwire.h"
#include "tests/realm/realm_bytes.h"

using realmtest::Bytes;

// The buffer is larger than any set in these tests needs. A set that did not fit would make the
// writer return 0, and the result would be an empty vector, which even an empty set never gives.
static std::vector<uint8_t> Encode(const RealmGameAttributeSet& set) {
    std::vector<uint8_t> out(1024);
    size_t n = RealmWire::WriteGameAttributeSet(out.data(), out.size(), set);
    out.resize(n);
    return out;
}

TEST(RealmSets, NumberAttributeEncodesAsTwentyFourBytes) {
    RealmAttribute a;
    a.kind = 1;
    a.key = 7;
    a.number = 5;
    uint8_t out[64];
    ASSERT_EQ(RealmWire::WriteAttribute(out, sizeof out, a), 24u);
    // Kind 1, key 7, an empty text as its count 0, number 5, a zero pair and mode 0: 2 + 4 + 4 + 4
    // + 4 + 4 + 2 bytes, each number with its low byte first.
    const std::vector<uint8_t> expected = {1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 24), expected);
    // One byte too few gives 0, not the number of bytes that would have fitted.
    EXPECT_EQ(RealmWire::WriteAttribute(out, 23, a), 0u);
}

TEST(RealmSets, EmptySetsEncodeAsTheirCountZero) {
    uint8_t out[8];
    EXPECT_EQ(Encode(RealmGameAttributeSet()), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(RealmWire::WriteTextPairSet(out, 8, RealmTextPairSet()), 4u);
    EXPECT_EQ(RealmWire::WriteTextNumberSet(out, 8, RealmTextNumberSet()), 4u);
    EXPECT_EQ(RealmWire::WriteReceivedAttributeSet(out, 8, RealmReceivedAttributeSet()), 4u);
    // Three bytes can't hold the count. The 0 here and the 4 above keep "did not fit" apart from
    // "empty set".
    EXPECT_EQ(RealmWire::WriteGameAttributeSet(out, 3, RealmGameAttributeSet()), 0u);
}

TEST(RealmSets, AddingNeverReplacesAndLookupsAnswerFromTheFirstEntry) {
    RealmGameAttributeSet game;
    game.AddText(3, u"abc", 0);
    // Key 3 is already taken by a text. The number is added as a second entry, and both go out in
    // the order they were added.
    game.AddNumber(3, 9, 0);
    game.AddNumberPair(4, -2, 8, 3);
    game.AddText(5, u"", 1);
    game.AddNumber(6, 77, 2);
    std::vector<uint8_t> bytes = Encode(game);
    Bytes expected;
    // Five entries, the duplicate key included. The kinds are 0 for a text, 1 for a number and 2
    // for a pair; the fields an entry does not use are written as zero or as an empty text.
    expected.u32(5);
    expected.u16(0).u32(3).ws(u"abc").u32(0).u32(0).u32(0).u16(0);
    expected.u16(1).u32(3).ws(u"").u32(9).u32(0).u32(0).u16(0);
    // The pair's first number, -2, travels as its 32-bit pattern 0xFFFFFFFE and must come back as
    // -2 below.
    expected.u16(2).u32(4).ws(u"").u32(0).u32(0xFFFFFFFE).u32(8).u16(3);
    expected.u16(0).u32(5).ws(u"").u32(0).u32(0).u32(0).u16(1);
    expected.u16(1).u32(6).ws(u"").u32(77).u32(0).u32(0).u16(2);
    EXPECT_EQ(bytes, expected.b);

    RealmReceivedAttributeSet got;
    ASSERT_EQ(RealmWire::ReadReceivedAttributeSet(bytes.data(), bytes.size(), &got), bytes.size());
    ASSERT_EQ(got.Count(), 5u);
    // The lookup stops at the first match on the key and does not go on to the second entry, whose
    // number is 9. A wrong kind gives 0.
    EXPECT_EQ(got.GetNumber(3), 0);  // the first entry with key 3 is the text
    ASSERT_NE(got.GetText(3), nullptr);
    EXPECT_EQ(std::u16string(got.GetText(3)), u"abc");
    EXPECT_EQ(got.GetPairFirst(4), -2);
    EXPECT_EQ(got.GetPairSecond(4), 8);
    EXPECT_EQ(got.GetPairFirst(3), 0);
    ASSERT_NE(got.GetText(5), nullptr);
    EXPECT_EQ(std::u16string(got.GetText(5)), u"");  // empty, not none
    // A null text means that the key is absent or that its first entry is not a text. The number
    // lookups have no such mark: their 0 can also be a stored value.
    EXPECT_EQ(got.GetText(4), nullptr);
    EXPECT_EQ(got.GetText(99), nullptr);
    EXPECT_EQ(got.GetNumber(6), 77);
    EXPECT_EQ(got.GetNumber(99), 0);
    EXPECT_EQ(got.Entry(2).mode, 3u);
}

TEST(RealmSets, CopiesAreDeepAndSelfAssignmentKeepsTheEntries) {
    RealmGameAttributeSet a;
    a.AddText(1, u"one", 0);
    RealmGameAttributeSet b(a);
    // The source grows after each copy, so a copy that shared its entries would show the wrong
    // count. The set b was taken with one entry, c with two.
    a.AddNumber(2, 2, 0);
    EXPECT_EQ(b.Count(), 1u);
    RealmGameAttributeSet c;
    c = a;
    a.AddNumber(3, 3, 0);
    EXPECT_EQ(c.Count(), 2u);
    RealmGameAttributeSet& same = c;
    // Assigning through a reference to itself must leave both entries in place. An operator that
    // cleared the target before copying would end up empty.
    c = same;
    ASSERT_EQ(c.Count(), 2u);
    EXPECT_EQ(c.Entry(0).text, u"one");

    RealmTextPairSet p;
    p.Add(true, u"x", u"y");
    RealmTextPairSet q = p;
    // A null second text is stored as an empty one, so it can be read back as a string.
    p.Add(false, u"z", nullptr);
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(p.Entry(1).text2, u"");

    RealmValueRecord r;
    r.Set(u"t", 5, true, 2);
    RealmValueRecord s(r);
    // Changing the original after the copy must leave the copy's text and kind as they were.
    r.Set(u"u", 6, false, 3);
    EXPECT_EQ(s.Text(), u"t");
    EXPECT_EQ(s.Kind(), 2u);
}

// Readers keep only the codes the application can give: a mode outside 0-3
// reads as 0, a record kind outside 1-4 as 4.
TEST(RealmSets, ReadersKeepOnlyTheCodesAnApplicationGives) {
    struct Case {
        uint16_t mode;
        uint32_t kept;
    } const modes[] = {{0, 0}, {3, 3}, {4, 0}, {7, 0}, {0xFFFF, 0}};
    for (const Case& c : modes) {
        Bytes b;
        // A pair attribute with an empty text, so all 24 bytes are fixed fields and only the mode
        // changes from case to case.
        b.u16(2).u32(1).ws(u"").u32(0).u32(1).u32(2).u16(c.mode);
        RealmAttribute a;
        // A mode out of range is replaced, not refused: the whole attribute is consumed, and what
        // follows it can still be read.
        EXPECT_EQ(RealmWire::ReadAttribute(b.data(), b.size(), &a), 24u);
        EXPECT_EQ(a.mode, c.kept) << c.mode;
    }
    struct Kind {
        uint16_t kind;
        uint32_t kept;
    } const kinds[] = {{0, 4}, {1, 1}, {4, 4}, {9, 4}, {0x8001, 4}};
    // The case 0x8001 needs the full 16 bits to be tested. Its low byte alone is 1, which would
    // pass as a good kind.
    for (const Kind& k : kinds) {
        Bytes b;
        b.ws(u"v").u32(12).u8(0x40).u16(k.kind);
        RealmValueRecord r;
        EXPECT_EQ(RealmWire::ReadValueRecord(b.data(), b.size(), &r), b.size());
        EXPECT_EQ(r.Kind(), k.kept) << k.kind;
        // The flag byte was 0x40: any value other than zero reads as true, not just 1.
        EXPECT_TRUE(r.Flag());
        EXPECT_EQ(r.Number(), 12u);
    }
}

TEST(RealmSets, EveryCoderReadsBackWhatItWrote) {
    RealmTextPairSet pairs;
    pairs.Add(true, u"a", u"bb");
    pairs.Add(false, u"", u"c");
    RealmTextNumberSet numbers;
    numbers.Add(u"n", 0xDEADBEEF);
    RealmValueRecord record;
    record.Set(u"rec", 7, true, 1);
    std::vector<uint8_t> out(512);

    size_t n = RealmWire::WriteTextPairSet(out.data(), out.size(), pairs);
    // The set's count takes 4 bytes. Each pair has 9 fixed bytes, a flag and two text counts, plus
    // 2 for each unit: three units in the first pair and one in the second, so 4 + 15 + 11 = 30.
    EXPECT_EQ(n, 4u + (9 + 2 * 3) + (9 + 2 * 1));
    RealmTextPairSet pairsBack;
    // The reader gets only the n bytes that were written and must return n again, so it neither
    // stops early nor needs anything behind the set.
    EXPECT_EQ(RealmWire::ReadTextPairSet(out.data(), n, &pairsBack), n);
    ASSERT_EQ(pairsBack.Count(), 2u);
    EXPECT_TRUE(pairsBack.Entry(0).flag);
    EXPECT_EQ(pairsBack.Entry(1).text2, u"c");

    n = RealmWire::WriteTextNumberSet(out.data(), out.size(), numbers);
    // The set's count is 4 bytes; the entry has a text count and a number, 8 bytes, and one unit
    // of 2, so 14 in all.
    EXPECT_EQ(n, 4u + 8 + 2);
    RealmTextNumberSet numbersBack;
    EXPECT_EQ(RealmWire::ReadTextNumberSet(out.data(), n, &numbersBack), n);
    EXPECT_EQ(numbersBack.Entry(0).number, 0xDEADBEEF);

    n = RealmWire::WriteValueRecord(out.data(), out.size(), record);
    // The fixed part is the text count 4, the number 4, the flag 1 and the kind 2, which makes 11;
    // the three units of "rec" add 6.
    EXPECT_EQ(n, 11u + 6);
    RealmValueRecord recordBack;
    EXPECT_EQ(RealmWire::ReadValueRecord(out.data(), n, &recordBack), n);
    EXPECT_EQ(recordBack.Text(), u"rec");

    std::vector<RealmValueRecord> records(2, record);
    n = RealmWire::WriteValueRecordList(out.data(), out.size(), records);
    std::vector<RealmValueRecord> recordsBack;
    EXPECT_EQ(RealmWire::ReadValueRecordList(out.data(), n, &recordsBack, REALM_NO_LIMIT), n);
    EXPECT_EQ(recordsBack.size(), 2u);
    // The second set is empty on purpose: inside a list it must keep its place as an entry with
    // count 0.
    n = RealmWire::WriteTextNumberSetList(out.data(), out.size(), {numbers, RealmTextNumberSet()});
    std::vector<RealmTextNumberSet> numberSets;
    EXPECT_EQ(RealmWire::ReadTextNumberSetList(out.data(), n, &numberSets, REALM_NO_LIMIT), n);
    ASSERT_EQ(numberSets.size(), 2u);
    EXPECT_EQ(numberSets[1].Count(), 0u);
    n = RealmWire::WriteTextPairSetList(out.data(), out.size(), {pairs});
    std::vector<RealmTextPairSet> pairSets;
    EXPECT_EQ(RealmWire::ReadTextPairSetList(out.data(), n, &pairSets, REALM_NO_LIMIT), n);
    EXPECT_EQ(pairSets[0].Count(), 2u);
}

// A cut set keeps the entries read before the cut; the old ones are gone.
TEST(RealmSets, ACutSetKeepsTheEntriesBeforeTheCut) {
    RealmGameAttributeSet sent;
    sent.AddNumber(1, 10, 0);
    sent.AddNumber(2, 20, 0);
    std::vector<uint8_t> bytes = Encode(sent);
    RealmReceivedAttributeSet got;
    // This first read fills the target with both entries, so the failing read below starts from a
    // set that is not empty.
    ASSERT_GT(RealmWire::ReadReceivedAttributeSet(bytes.data(), bytes.size(), &got), 0u);
    // The full set is 4 + 24 + 24 = 52 bytes. Without the last one the second entry lacks part of
    // its mode, so it is dropped whole and the call returns 0.
    EXPECT_EQ(RealmWire::ReadReceivedAttributeSet(bytes.data(), bytes.size() - 1, &got), 0u);
    ASSERT_EQ(got.Count(), 1u);
    EXPECT_EQ(got.GetNumber(1), 10);
    EXPECT_EQ(got.GetNumber(2), 0);
    Bytes capped;
    capped.u32(2);
    RealmTextNumberSet limited;
    EXPECT_EQ(RealmWire::ReadTextNumberList(capped.data(), capped.size(), &limited, 1), 0u);
}
