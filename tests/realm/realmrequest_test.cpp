// Request bodies: the header, each type's payload read back by the tests' own
// decoder, the narrowed widths, and bodies too large for the send buffer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "realm/realmmessage.h"
#include "tests/realm/realm_bytes.h"

using realmtest::Bytes;
using realmtest::Cursor;

namespace {

// Every header carries this client id, and Header expects it back.
constexpr uint32_t kClient = 1;
// The four bytes differ, so a wrong byte order shows up at once: on the wire they are 04 03 02 01.
constexpr uint32_t kTrack = 0x01020304;

// The track is part of the header, so it must be set before Serialize. Serialize writes into the
// one shared send buffer, which the next request overwrites; returning a copy lets a test keep one
// body while it makes another.
std::vector<uint8_t> Body(RealmRequest& request) {
    request.SetTrack(kTrack);
    uint32_t length = 0;
    const uint8_t* body = request.Serialize(&length);
    EXPECT_EQ(body, RealmSendBuffer());
    return std::vector<uint8_t>(body, body + length);
}

// Reads the header back and checks it.
void Header(Cursor& c, uint16_t type) {
    // The reads must follow the wire order, since each one moves the cursor. After these 2 + 4 + 4
    // = 10 bytes the cursor stands on the first payload field, where the callers go on reading.
    EXPECT_EQ(c.u16(), type);
    EXPECT_EQ(c.u32(), kTrack);
    EXPECT_EQ(c.u32(), kClient);
}

// The requests whose payload is only wide texts, by type.
std::unique_ptr<RealmRequest> TextRequest(uint16_t type, const std::vector<std::u16string>& t) {
    // The cases index the vector directly, up to t[4] for type 6, so the caller must pass enough
    // entries; the test pads to five. Types that take numbers or sets, such as 10 and 24, have no
    // case and give null.
    switch (type) {
    case 0: return std::make_unique<RealmRequestType0>(kClient, t[0], t[1], t[2]);
    case 1: return std::make_unique<RealmRequestType1>(kClient, t[0], t[1]);
    case 2: return std::make_unique<RealmRequestType2>(kClient, t[0], t[1]);
    case 3: return std::make_unique<RealmRequestType3>(kClient, t[0], t[1], t[2]);
    case 4: return std::make_unique<RealmRequestType4>(kClient, t[0], t[1], t[2]);
    case 5: return std::make_unique<RealmRequestType5>(kClient, t[0]);
    case 6: return std::make_unique<RealmRequestType6>(kClient, t[0], t[1], t[2], t[3], t[4]);
    case 7: return std::make_unique<RealmRequestType7>(kClient, t[0]);
    case 8: return std::make_unique<RealmRequestType8>(kClient, t[0], t[1], t[2]);
    case 9: return std::make_unique<RealmRequestType9>(kClient, t[0], t[1]);
    case 11: return std::make_unique<RealmRequestType11>(kClient, t[0]);
    case 12: return std::make_unique<RealmRequestType12>(kClient, t[0], t[1]);
    case 13: return std::make_unique<RealmRequestType13>(kClient, t[0], t[1]);
    case 14: return std::make_unique<RealmRequestType14>(kClient, t[0]);
    case 15: return std::make_unique<RealmRequestType15>(kClient);
    case 16: return std::make_unique<RealmRequestType16>(kClient);
    case 17: return std::make_unique<RealmRequestType17>(kClient, t[0], t[1]);
    case 18: return std::make_unique<RealmRequestType18>(kClient, t[0]);
    case 19: return std::make_unique<RealmRequestType19>(kClient, t[0]);
    case 20: return std::make_unique<RealmRequestType20>(kClient, t[0], t[1], t[2]);
    case 21: return std::make_unique<RealmRequestType21>(kClient, t[0], t[1]);
    case 22: return std::make_unique<RealmRequestType22>(kClient, t[0], t[1]);
    case 23: return std::make_unique<RealmRequestType23>(kClient, t[0]);
    case 25: return std::make_unique<RealmRequestType25>(kClient, t[0], t[1], t[2]);
    case 27: return std::make_unique<RealmRequestType27>(kClient, t[0], t[1], t[2]);
    case 28: return std::make_unique<RealmRequestType28>(kClient, t[0], t[1]);
    case 29: return std::make_unique<RealmRequestType29>(kClient, t[0], t[1]);
    case 30: return std::make_unique<RealmRequestType30>(kClient, t[0], t[1], t[2]);
    case 31: return std::make_unique<RealmRequestType31>(kClient, t[0], t[1], t[2]);
    case 32: return std::make_unique<RealmRequestType32>(kClient);
    case 33: return std::make_unique<RealmRequestType33>(kClient, t[0], t[1], t[2]);
    case 34: return std::make_unique<RealmRequestType34>(kClient, t[0], t[1], t[2]);
    case 36: return std::make_unique<RealmRequestType36>(kClient, t[0]);
    case 40: return std::make_unique<RealmRequestType40>(kClient, t[0], t[1], t[2]);
    case 41: return std::make_unique<RealmRequestType41>(kClient, t[0], t[1], t[2]);
    case 69: return std::make_unique<RealmRequestType69>(kClient, t[0]);
    case 70: return std::make_unique<RealmRequestType70>(kClient, t[0], t[1]);
    case 71: return std::make_unique<RealmRequestType71>(kClient, t[0]);
    case 72: return std::make_unique<RealmRequestType72>(kClient, t[0], t[1]);
    case 73: return std::make_unique<RealmRequestType73>(kClient, t[0], t[1]);
    case 74: return std::make_unique<RealmRequestType74>(kClient, t[0], t[1]);
    default: return nullptr;
    }
}

}  // namespace

TEST(RealmRequest, HelloAndHeaderOnlyBodies) {
    RealmRequestType67 hello(kClient);
    // The body is the type 67 (0x43), the track and the client id, then the number 12, each with
    // its low byte first. Writing out the raw bytes checks the byte order without relying on the
    // tests' decoder.
    EXPECT_EQ(Body(hello), (std::vector<uint8_t>{0x43, 0, 4, 3, 2, 1, 1, 0, 0, 0, 0x0C, 0, 0, 0}));
    RealmRequestType15 t15(kClient);
    RealmRequestType16 t16(kClient);
    RealmRequestType32 t32(kClient);
    // The list type is spelled out because the three pointers have different types, and a bare
    // brace list would give the compiler no common one to deduce.
    for (RealmRequest* r : std::initializer_list<RealmRequest*>{&t15, &t16, &t32}) {
        std::vector<uint8_t> body = Body(*r);
        // Two bytes of type and four each of track and client id are the whole body.
        ASSERT_EQ(body.size(), 10u);
        // The first byte is the low half of the type, which is enough to compare because 15, 16
        // and 32 are all below 256.
        EXPECT_EQ(body[0], r->Type());
    }
    // Serialising does not use the request up: it can still be sent, and its status is still 0.
    EXPECT_TRUE(hello.IsSendable());
    EXPECT_EQ(hello.Status(), 0u);
}

// Every text-only request type: the body read back gives the texts again, in
// order, with nothing after them; an absent text goes out empty.
TEST(RealmRequest, EveryTextRequestReadsBackItsArguments) {
    struct Case {
        uint16_t type;
        int texts;
    } const cases[] = {{0, 3},  {1, 2},  {2, 2},  {3, 3},  {4, 3},  {5, 1},  {6, 5},  {7, 1},  {8, 3},
                       {9, 2},  {11, 1}, {12, 2}, {13, 2}, {14, 1}, {15, 0}, {16, 0}, {17, 2}, {18, 1},
                       {19, 1}, {20, 3}, {21, 2}, {22, 2}, {23, 1}, {25, 3}, {27, 3}, {28, 2}, {29, 2},
                       {30, 3}, {31, 3}, {32, 0}, {33, 3}, {34, 3}, {36, 1}, {40, 3}, {41, 3}, {69, 1},
                       {70, 2}, {71, 1}, {72, 2}, {73, 2}, {74, 2}};
    // The table's count and the constructor call in TextRequest must agree. If the table is too
    // low, the padding texts go out as extra empty strings of four bytes each and the cursor is
    // not done; if it is too high, the loop reads past the end of the body.
    for (const Case& c : cases) {
        std::vector<std::u16string> texts;
        // Each text has its own letter, so two swapped arguments are noticed, and a unit above
        // ASCII, so a writer that narrows to bytes is too. The length varies with the type: for
        // type 6, 6 % 4 = 2, so its first text is "ta", the accented unit and "xx", five units in
        // all.
        for (int i = 0; i < c.texts; i++)
            texts.push_back(u"t" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"\x00E9" +
                            std::u16string(c.type % 4, u'x'));
        std::vector<std::u16string> args = texts;
        // TextRequest gets five entries whatever the type, so none of its indexes can run past the
        // end.
        args.resize(5);
        std::unique_ptr<RealmRequest> r = TextRequest(c.type, args);
        // A type that is in the table but has no case in TextRequest stops the test here, before
        // the null pointer is used.
        ASSERT_NE(r, nullptr) << c.type;
        std::vector<uint8_t> body = Body(*r);
        Cursor cur{body};
        Header(cur, c.type);
        for (const std::u16string& t : texts) EXPECT_EQ(cur.ws(), t) << c.type;
        EXPECT_TRUE(cur.done()) << c.type;
    }
    // Optional texts given as null go out as the empty string.
    RealmRequestType8 noLocation(kClient, u"s", u"game", nullptr);
    // The absent location is the last field, so the body must end in a unit count of 0, which is
    // four zero bytes.
    std::vector<uint8_t> body = Body(noLocation);
    EXPECT_EQ(std::vector<uint8_t>(body.end() - 4, body.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
    RealmRequestType23 logout(kClient, u"");
    // The 10-byte header and the four-byte count of an empty text make 14.
    EXPECT_EQ(Body(logout).size(), 14u);
    // An enciphered text may hold 0 units: a string object keeps them.
    std::u16string cipher(u"a\0b", 3);
    // The text has three units with a 0 in the middle. Passed as a plain pointer it would end
    // after the "a".
    RealmRequestType23 enciphered(kClient, cipher);
    body = Body(enciphered);
    Cursor cur{body};
    Header(cur, 23);
    EXPECT_EQ(cur.ws(), cipher);
}

TEST(RealmRequest, StructuredRequestsReadBackTheirArguments) {
    RealmGameAttributeSet set;
    // One number attribute with key 7, value 5 and mode 0. The set is shared by the requests of
    // types 24 and 68 below.
    set.AddNumber(7, 5, 0);
    RealmGameAttributeSet empty;

    // The game kind is given as 0x12345, which is wider than its 16-bit field. The three numbers
    // after it differ, so a swap among them would be seen.
    RealmRequestType10 create(kClient, u"s", 0x12345, 1, 2, 3, u"game", empty, u"1.2.3.4:5");
    std::vector<uint8_t> body = Body(create);
    Cursor c10{body};
    Header(c10, 10);
    EXPECT_EQ(c10.ws(), u"s");
    EXPECT_EQ(c10.u16(), 0x2345u);  // the low 16 bits of the game kind
    EXPECT_EQ(c10.u32(), 1u);
    EXPECT_EQ(c10.u32(), 2u);
    EXPECT_EQ(c10.u32(), 3u);
    EXPECT_EQ(c10.ws(), u"game");
    // An empty set still takes four bytes for its count. Without them the address text after it
    // would be read from the wrong place.
    EXPECT_EQ(c10.u32(), 0u);  // the empty set
    EXPECT_EQ(c10.ws(), u"1.2.3.4:5");
    EXPECT_TRUE(c10.done());

    // The value 0x101 goes into an 8-bit field and the last two numbers into 32-bit ones, so a
    // field written too wide would shift what follows.
    RealmRequestType24 match(kClient, u"s", 5, 0, 0, 0xFFFFFFFF, set, 0x101, 10, 5);
    body = Body(match);
    Cursor c24{body};
    Header(c24, 24);
    EXPECT_EQ(c24.ws(), u"s");
    EXPECT_EQ(c24.u16(), 5u);
    EXPECT_EQ(c24.u32(), 0u);
    EXPECT_EQ(c24.u32(), 0u);
    EXPECT_EQ(c24.u32(), 0xFFFFFFFFu);
    EXPECT_EQ(c24.u32(), 1u);  // one attribute: kind, key, text, number, pair, mode
    EXPECT_EQ(c24.u16(), 1u);
    EXPECT_EQ(c24.u32(), 7u);
    // A number attribute still carries an empty text and a zero pair. Each attribute has the same
    // fields whatever its kind, so a reader needs no branch on the kind.
    EXPECT_EQ(c24.ws(), u"");
    EXPECT_EQ(c24.u32(), 5u);
    EXPECT_EQ(c24.u32(), 0u);
    EXPECT_EQ(c24.u32(), 0u);
    EXPECT_EQ(c24.u16(), 0u);
    EXPECT_EQ(c24.u8(), 1u);  // the low 8 bits of 0x101
    EXPECT_EQ(c24.u32(), 10u);
    EXPECT_EQ(c24.u32(), 5u);
    EXPECT_TRUE(c24.done());

    // The second record and the first set are left as constructed, so the defaults are checked on
    // the wire as well as the filled entries.
    RealmValueRecord records[2];
    records[0].Set(u"r", 9, true, 2);
    RealmTextNumberSet first[2];
    first[1].Add(u"n", 4);
    RealmTextNumberSet second[1];
    // The first count, 2, covers both the records and the first sets; the 1 belongs to the second
    // sets. In the body each of the three lists is written with its own count.
    RealmRequestType26 t26(kClient, u"s", 77, records, first, 2, second, 1);
    body = Body(t26);
    Cursor c26{body};
    Header(c26, 26);
    EXPECT_EQ(c26.ws(), u"s");
    EXPECT_EQ(c26.u32(), 77u);
    EXPECT_EQ(c26.u32(), 2u);
    EXPECT_EQ(c26.ws(), u"r");
    EXPECT_EQ(c26.u32(), 9u);
    EXPECT_EQ(c26.u8(), 1u);
    EXPECT_EQ(c26.u16(), 2u);
    EXPECT_EQ(c26.ws(), u"");  // a new record: "", 0, false, kind 4
    EXPECT_EQ(c26.u32(), 0u);
    EXPECT_EQ(c26.u8(), 0u);
    EXPECT_EQ(c26.u16(), 4u);
    EXPECT_EQ(c26.u32(), 2u);  // first sets: an empty one, then one entry
    EXPECT_EQ(c26.u32(), 0u);
    EXPECT_EQ(c26.u32(), 1u);
    EXPECT_EQ(c26.ws(), u"n");
    EXPECT_EQ(c26.u32(), 4u);
    EXPECT_EQ(c26.u32(), 1u);  // second sets: one empty
    EXPECT_EQ(c26.u32(), 0u);
    EXPECT_TRUE(c26.done());

    // The set passed directly holds one pair, and the set in the array is empty, so the two can be
    // told apart in the body.
    RealmTextPairSet pairs;
    pairs.Add(true, u"a", u"b");
    RealmTextPairSet pairSets[1];
    // The single count 1 covers both the records and the pair sets, so only records[0] is sent,
    // although the array has two. 0x1FF is cut to its low 8 bits, 0xFF.
    RealmRequestType35 t35(kClient, u"s", 0x1FF, -1, records, 1, pairs, pairSets);
    body = Body(t35);
    Cursor c35{body};
    Header(c35, 35);
    EXPECT_EQ(c35.ws(), u"s");
    EXPECT_EQ(c35.u8(), 0xFFu);
    EXPECT_EQ(c35.u32(), 0xFFFFFFFFu);  // -1 sign-extended
    EXPECT_EQ(c35.u32(), 1u);
    EXPECT_EQ(c35.ws(), u"r");
    EXPECT_EQ(c35.u32(), 9u);
    EXPECT_EQ(c35.u8(), 1u);
    EXPECT_EQ(c35.u16(), 2u);
    // The single pair set comes first: its count 1, then the flag and the two texts.
    EXPECT_EQ(c35.u32(), 1u);
    EXPECT_EQ(c35.u8(), 1u);
    EXPECT_EQ(c35.ws(), u"a");
    EXPECT_EQ(c35.ws(), u"b");
    // Here the list of pair sets begins: one set, whose own count is 0.
    EXPECT_EQ(c35.u32(), 1u);
    EXPECT_EQ(c35.u32(), 0u);
    EXPECT_TRUE(c35.done());

    // This number keeps all its 32 bits, unlike the narrowed fields above, and the null text goes
    // out as an empty one.
    RealmRequestType37 t37(kClient, u"s", 0xABCDEF01, nullptr);
    body = Body(t37);
    Cursor c37{body};
    Header(c37, 37);
    EXPECT_EQ(c37.ws(), u"s");
    EXPECT_EQ(c37.u32(), 0xABCDEF01u);
    EXPECT_EQ(c37.ws(), u"");
    EXPECT_TRUE(c37.done());

    // The length 3 is given explicitly because the key has a zero byte in the middle. The body
    // must carry all three bytes, followed by the number 12.
    RealmRequestType39 key(kClient, std::string("k\0y", 3));
    body = Body(key);
    Cursor c39{body};
    Header(c39, 39);
    EXPECT_EQ(c39.bs(), std::string("k\0y", 3));
    EXPECT_EQ(c39.u32(), 12u);
    EXPECT_TRUE(c39.done());

    RealmRequestType66 language(kClient, "en", "US");
    body = Body(language);
    // The first 10 bytes are the header. Both codes are byte strings: a 32-bit length of 2, then
    // one byte for each character and not two as in the wide texts.
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 10, body.end()),
              (std::vector<uint8_t>{2, 0, 0, 0, 0x65, 0x6E, 2, 0, 0, 0, 0x55, 0x53}));

    // 0x10002 does not fit its 16-bit field, so 2 arrives.
    RealmRequestType68 t68(kClient, u"s", 0x10002, set, u"loc");
    body = Body(t68);
    Cursor c68{body};
    Header(c68, 68);
    EXPECT_EQ(c68.ws(), u"s");
    EXPECT_EQ(c68.u16(), 2u);
    EXPECT_EQ(c68.u32(), 1u);
    // This skips the one attribute of the set, whose count was just read. With an empty text it
    // takes 2 + 4 + 4 + 4 + 4 + 4 + 2 = 24 bytes; its fields are checked under type 24 above.
    c68.at += 24;
    EXPECT_EQ(c68.ws(), u"loc");
    EXPECT_TRUE(c68.done());
}

// The request owns copies: changing the caller's set afterwards changes
// nothing that is sent.
TEST(RealmRequest, RequestsOwnCopiesOfTheirSets) {
    RealmGameAttributeSet set;
    RealmRequestType68 request(kClient, u"s", 1, set, u"");
    // The set is still empty, so this body holds the count 0. Body sets the same track on both
    // calls, so only a change in the set could make the two bodies differ.
    std::vector<uint8_t> before = Body(request);
    set.AddNumber(1, 1, 0);
    EXPECT_EQ(Body(request), before);
}

// A body that would pass the 65,536-byte buffer serialises to length 0,
// whether the last field or the first does not fit.
TEST(RealmRequest, BodiesLargerThanTheSendBufferHaveLengthZero) {
    // Type 2 sends two texts, so its body is 10 bytes of header, two counts of 4 bytes and 2 bytes
    // for each unit. With an empty first text, (65536 - 18) / 2 = 32759 units fill the buffer
    // exactly, and one more would need 65538 bytes.
    struct Case {
        const char* what;
        size_t firstUnits;
        size_t secondUnits;
        uint32_t length;
    } const cases[] = {
        {"exactly full", 0, (65536 - 10 - 4 - 4) / 2, 65536},
        {"last field one unit over", 0, (65536 - 10 - 4 - 4) / 2 + 1, 0},
        {"first field already over", 40000, 0, 0},
    };
    for (const Case& c : cases) {
        RealmRequestType2 r(kClient, std::u16string(c.firstUnits, u'a'), std::u16string(c.secondUnits, u'b'));
        // The start value 99 is no expected length, so a Serialize that left the output alone on
        // failure would be caught.
        uint32_t length = 99;
        r.Serialize(&length);
        EXPECT_EQ(length, c.length) << c.what;
    }
}

// The library's own reader of captured requests agrees with what was sent.
TEST(RealmRequest, CapturedBodiesDecodeByTheirLayouts) {
    RealmGameAttributeSet set;
    set.AddText(2, u"x", 1);
    RealmRequestType10 create(kClient, u"s", 5, 0, 0, 0, u"game", set, u"here");
    std::vector<uint8_t> body = Body(create);
    RealmDecodedRequest d;
    ASSERT_TRUE(RealmDecodeRequest(body.data(), body.size(), &d));
    EXPECT_EQ(d.type, 10);
    EXPECT_EQ(d.track, kTrack);
    EXPECT_EQ(d.clientId, kClient);
    // The session text, four numbers, the game text, the set and the location make eight fields;
    // the header is not among them. That puts the game text at index 5 and the set at index 6.
    ASSERT_EQ(d.fields.size(), 8u);
    EXPECT_EQ(d.fields[5].text, u"game");
    EXPECT_EQ(d.fields[6].gameSet[0].Entry(0).text, u"x");
    // After a success failedAt is the end of the body, so it must not be taken as a sign of
    // failure by itself.
    EXPECT_EQ(d.failedAt, body.size());
    EXPECT_FALSE(RealmDecodeRequest(body.data(), body.size() - 1, &d));
    // The offset names the start of the field that does not fit, not the missing byte. The text
    // "here" takes a 4-byte count and 8 bytes of units, so its field starts 12 bytes before the
    // full end.
    EXPECT_EQ(d.failedAt, body.size() - 4 - 8);  // at the location text
    Bytes unknown;
    // The header is complete, so the refusal comes from the type: 38 has no layout to decode by.
    unknown.u16(38).u32(1).u32(1);
    EXPECT_FALSE(RealmDecodeRequest(unknown.data(), unknown.size(), &d));
}
