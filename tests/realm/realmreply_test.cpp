// Replies: the header, each type's payload, what a short frame becomes and
// the values each handler slot receives.
#include "realm/realmreply.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/realm/realm_bytes.h"

using realmtest::Bytes;
using realmtest::ReplyHead;

namespace {

// Several callers pass a temporary body and read the reply in a later statement, so the reply must
// hold its own copy of what Parse takes from these bytes.
std::unique_ptr<RealmFieldReply> Parsed(uint16_t type, const Bytes& body) {
    auto reply = std::make_unique<RealmFieldReply>(type, 0);
    reply->Parse(body.data(), body.size());
    return reply;
}

// Count must not exceed the length of the array in the argument. With count 0 the pointer is not
// touched, so a null array is fine then.
std::vector<std::u16string> Texts(const RealmArg& a, uint32_t count) {
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < count; i++) out.push_back(a.texts[i]);
    return out;
}

// A well-formed payload for every reply type with one.
Bytes GoodPayload(uint16_t type) {
    // Types that fall to the default keep an empty payload, so their whole frame is the 10-byte
    // header. The order of the fields here is the wire order, and EveryTypeGoodCutAndOverlong
    // checks that Parse consumes exactly these bytes.
    Bytes p;
    switch (type) {
    case 6:
    case 66: p.ws(u"text"); break;
    case 7: p.u32(2).ws(u"ann").ws(u"bo").u32(1).ws(u"bo"); break;
    case 8:
    case 10:
    case 37:
    case 67: p.bs("host.example").u32(4017); break;
    case 9:
    case 12:
    case 17: p.ws(u"a").ws(u"b").u32(1).ws(u"m").u32(2).ws(u"x").ws(u"y"); break;
    case 13: p.ws(u"a").ws(u"b").u32(3); break;
    case 14: p.u32(1).ws(u"chan").u32(1).ws(u"two").u32(1).u32(5).u32(1).u32(6); break;
    case 15:
        for (uint32_t i = 1; i <= 8; i++) p.u32(i);
        break;
    case 16:
    case 35: p.u32(0xCAFE); break;
    case 18: p.u32(1).u32(2).u8(1).u8(0).ws(u"t"); break;
    case 19:
        p.u16(1);
        // A record is a 16-bit head and twelve 32-bit values, 2 + 48 = 50 bytes. The first record
        // stands alone; the second sits in a list behind its count 1 and uses values from 100 up,
        // so the two can't be mistaken for each other.
        for (int i = 0; i < 12; i++) p.u32(i);
        p.u32(1).u16(2);
        for (int i = 0; i < 12; i++) p.u32(100 + i);
        break;
    case 22: p.ws(u"session").ws(u"handle"); break;
    // Four lists follow one another, each with its own count in front. All the counts are equal
    // here, so nothing is cut; ParallelListsAreCutToTheShortest covers unequal ones.
    case 24: p.u32(1).ws(u"1.2.3.4").u32(1).ws(u"g").u32(1).ws(u"t").u32(1).u32(0xFFFFFFFF); break;
    case 39: p.bs("key"); break;
    case 68: p.u32(1).bs("x").u32(2); break;
    default: break;
    }
    return p;
}

// The numbering has gaps at 38 and from 42 to 65. A type added here also needs a case in
// GoodPayload if it carries a payload, or the good frame will be reported as malformed.
const uint16_t kReplyTypes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                34, 35, 36, 37, 39, 40, 41, 66, 67, 68, 69, 70, 71, 72, 73, 74};

}  // namespace

TEST(RealmReply, HeaderAloneAndHeaderCut) {
    // The second constructor argument comes back as Context. Until Parse has run, the result reads
    // as a timeout, so a request that gets no answer needs no extra step to report one.
    RealmFieldReply fresh(36, 5);
    EXPECT_EQ(fresh.Result(), REALM_RESULT_TIMEOUT);
    EXPECT_EQ(fresh.Context(), 5u);
    auto whole = Parsed(36, ReplyHead(36, 77, 0));
    EXPECT_EQ(whole->Result(), 0u);
    EXPECT_EQ(whole->Track(), 77u);
    // The header is type (2 bytes), track (4) and result (4). With nine bytes the result has only
    // three of its four.
    Bytes nine = ReplyHead(36, 77, 0);
    nine.b.pop_back();
    auto cut = Parsed(36, nine);
    EXPECT_EQ(cut->Result(), REALM_RESULT_MALFORMED);
    EXPECT_EQ(cut->Type(), 36);
    EXPECT_EQ(cut->Track(), 77u);
    // Reading stops at the start of the field that does not fit: 2 + 4 = 6, where the result would
    // begin. Type and track were complete before that and keep their values.
    EXPECT_EQ(cut->ReadUpTo(), 6u);
    Bytes one;
    // One byte is not even enough for the 16-bit type.
    one.u8(36);
    EXPECT_EQ(Parsed(36, one)->Result(), REALM_RESULT_MALFORMED);
}

// Every reply type: the good frame parses with the server's result; cut one
// byte short it is malformed; with bytes after its payload it still parses.
TEST(RealmReply, EveryTypeGoodCutAndOverlong) {
    for (uint16_t type : kReplyTypes) {
        Bytes good = ReplyHead(type, 9, 0).raw(GoodPayload(type).b);
        auto ok = Parsed(type, good);
        EXPECT_EQ(ok->Result(), 0u) << type;
        EXPECT_FALSE(ok->Malformed()) << type;
        // The read position must land exactly on the end of the frame. This catches a payload
        // field that Parse skips, which the result alone would not show.
        EXPECT_EQ(ok->ReadUpTo(), good.size()) << type;

        Bytes cut = good;
        // For a type with a payload the missing byte belongs to its last field; for a type without
        // one it belongs to the result in the header. Both must end as malformed.
        cut.b.pop_back();
        auto bad = Parsed(type, cut);
        EXPECT_EQ(bad->Result(), REALM_RESULT_MALFORMED) << type;
        EXPECT_EQ(bad->Type(), type) << type;

        Bytes longer = good;
        // Five extra bytes follow the payload. They are ignored, so a frame that has grown at its
        // end can still be read.
        longer.u32(0xFFFFFFFF).u8(1);
        EXPECT_EQ(Parsed(type, longer)->Result(), 0u) << type;
    }
}

// An error reply without a payload keeps the server's code; a short payload
// after a success is malformed.
TEST(RealmReply, ServerErrorsWithoutPayloadKeepTheirCode) {
    struct Case {
        uint16_t type;
        uint32_t result;
        bool withPartOfPayload;
        uint32_t expected;
    } const cases[] = {
        {22, 17, false, 17},
        {14, 3, false, 3},
        {22, 0, false, REALM_RESULT_MALFORMED},
        {22, 17, true, REALM_RESULT_MALFORMED},
        {36, 17, false, 17},
    };
    for (const Case& c : cases) {
        Bytes body = ReplyHead(c.type, 1, c.result);
        // For type 22 these four bytes are the unit count of the first text, 1, with no unit
        // behind it. Once a payload has begun it must be complete, so the server's 17 gives way to
        // the malformed code.
        if (c.withPartOfPayload) body.u32(1);
        EXPECT_EQ(Parsed(c.type, body)->Result(), c.expected) << c.type << " " << c.result;
    }
}

TEST(RealmReply, FieldsReadBeforeAFaultKeepTheirValues) {
    // A byte string claiming more bytes than follow: the host stays empty.
    Bytes host = ReplyHead(10, 1, 0);
    // The length field says 20, but a single byte follows.
    host.u32(20).u8('a');
    auto r10 = Parsed(10, host);
    EXPECT_EQ(r10->Result(), REALM_RESULT_MALFORMED);
    RealmArgs args;
    r10->HandlerValues(&args);
    ASSERT_EQ(args.count, 2u);
    // The text slot is an empty string and not null, so a handler can read it without a check even
    // after a fault.
    EXPECT_STREQ(args.items[0].byteText, "");

    // Type 13: both texts read, the number missing.
    Bytes t13 = ReplyHead(13, 1, 0);
    // Only two of the number's four bytes are present. The texts before it stay, and the number
    // slot reads 0.
    t13.ws(u"one").ws(u"two").u16(0);
    auto r13 = Parsed(13, t13);
    EXPECT_EQ(r13->Result(), REALM_RESULT_MALFORMED);
    r13->HandlerValues(&args);
    EXPECT_EQ(std::u16string(args.items[1].text), u"two");
    EXPECT_EQ(args.items[2].number, 0u);

    // A list cut in its middle hands count 0 and no array.
    Bytes t7 = ReplyHead(7, 1, 0);
    // The count promises three texts and two follow. The two that were read are dropped together
    // with the count, unlike the single fields of type 13.
    t7.u32(3).ws(u"a").ws(u"b");
    auto r7 = Parsed(7, t7);
    r7->HandlerValues(&args);
    ASSERT_EQ(args.count, 4u);
    EXPECT_EQ(args.items[0].texts, nullptr);
    EXPECT_EQ(args.items[1].number, 0u);

    // Type 18 needs 19 bytes for the first flag and 20 for the second.
    Bytes t18 = ReplyHead(18, 1, 0);
    // The header takes 10 bytes, the two numbers 8 and the first flag 1, which makes 19. The
    // second flag would be byte 20, so it stays 0 while the first keeps its 1.
    t18.u32(1).u32(2).u8(1);
    ASSERT_EQ(t18.size(), 19u);
    auto r18 = Parsed(18, t18);
    EXPECT_EQ(r18->Result(), REALM_RESULT_MALFORMED);
    r18->HandlerValues(&args);
    ASSERT_EQ(args.count, 3u);  // the two numbers are not handed on
    EXPECT_EQ(args.items[0].number, 1u);
    EXPECT_EQ(args.items[1].number, 0u);
}

// Parallel lists hand one count, the shortest, and no array when it is 0.
TEST(RealmReply, ParallelListsAreCutToTheShortest) {
    Bytes t14 = ReplyHead(14, 1, 0);
    t14.u32(3).ws(u"a").ws(u"b").ws(u"c");
    t14.u32(3).ws(u"x").ws(u"y").ws(u"z");
    // The third list has two entries and the others three, so the handler gets the count 2 and the
    // third entries are not counted. The result is still success, because unequal lists are not a
    // fault.
    t14.u32(2).u32(1).u32(2);
    t14.u32(3).u32(4).u32(5).u32(6);
    auto r14 = Parsed(14, t14);
    EXPECT_EQ(r14->Result(), 0u);
    RealmArgs args;
    r14->HandlerValues(&args);
    ASSERT_EQ(args.count, 5u);
    EXPECT_EQ(args.items[4].kind, RealmArgKind::Count);
    EXPECT_EQ(args.items[4].number, 2u);
    EXPECT_EQ(Texts(args.items[0], 2), (std::vector<std::u16string>{u"a", u"b"}));
    // Entries keep their index after the cut: the fourth list is 4, 5, 6, and index 1 is 5.
    EXPECT_EQ(args.items[3].numbers[1], 5u);

    Bytes t24 = ReplyHead(24, 1, 0);
    // The third list is empty, so the shared count is 0 and even the three filled lists are handed
    // over as null. Type 24 puts the count in the first slot, type 14 in the last.
    t24.u32(1).ws(u"addr").u32(1).ws(u"name").u32(0).u32(1).u32(7);
    auto r24 = Parsed(24, t24);
    r24->HandlerValues(&args);
    ASSERT_EQ(args.count, 5u);
    EXPECT_EQ(args.items[0].kind, RealmArgKind::Count);
    EXPECT_EQ(args.items[0].number, 0u);
    for (size_t i = 1; i < 4; i++) EXPECT_EQ(args.items[i].texts, nullptr);
    EXPECT_EQ(args.items[4].numbers, nullptr);

    Bytes t7 = ReplyHead(7, 1, 0);
    // Type 7 is not a set of parallel lists: each list has its own count, here 2 and 0. The empty
    // text is a real entry and counts towards the 2.
    t7.u32(2).ws(u"ann").ws(u"").u32(0);
    auto r7 = Parsed(7, t7);
    r7->HandlerValues(&args);
    ASSERT_EQ(args.count, 4u);
    EXPECT_EQ(Texts(args.items[0], args.items[1].number), (std::vector<std::u16string>{u"ann", u""}));
    EXPECT_EQ(args.items[2].texts, nullptr);
    EXPECT_EQ(args.items[3].number, 0u);
}

TEST(RealmReply, HandlerValuesOfTheOtherShapes) {
    RealmArgs args;
    auto r19 = Parsed(19, ReplyHead(19, 1, 0).raw(GoodPayload(19).b));
    r19->HandlerValues(&args);
    ASSERT_EQ(args.count, 3u);
    EXPECT_EQ(args.items[0].record->head, 1);
    EXPECT_EQ(args.items[1].records[0]->head, 2);
    // The second record's values start at 100, so the last of the twelve, index 11, is 111.
    EXPECT_EQ(args.items[1].records[0]->values[11], 111u);
    EXPECT_EQ(args.items[2].number, 1u);

    // A count of records that are not there fails at the first missing one.
    Bytes t19 = ReplyHead(19, 1, 0);
    // The 50 zero bytes are a complete first record, so the fault can only come from the list
    // behind it.
    t19.raw(std::vector<uint8_t>(50, 0)).u32(0x7FFFFFFF);
    EXPECT_EQ(Parsed(19, t19)->Result(), REALM_RESULT_MALFORMED);

    auto r66 = Parsed(66, ReplyHead(66, 1, 0).ws(u"rules text"));
    r66->HandlerValues(&args);
    ASSERT_EQ(args.count, 2u);
    EXPECT_EQ(std::u16string(args.items[0].text), u"rules text");
    // The second slot is the length of the text in units: "rules text" has ten.
    EXPECT_EQ(args.items[1].number, 10u);

    auto r15 = Parsed(15, ReplyHead(15, 1, 0).raw(GoodPayload(15).b));
    r15->HandlerValues(&args);
    ASSERT_EQ(args.count, 8u);
    // The payload holds 1 to 8 in order, so slot 7 must hold 8.
    EXPECT_EQ(args.items[7].number, 8u);

    auto r68 = Parsed(68, ReplyHead(68, 1, 0).raw(GoodPayload(68).b));
    r68->HandlerValues(&args);
    ASSERT_EQ(args.count, 3u);
    EXPECT_STREQ(args.items[1].byteText, "x");

    // The connection's own replies reach no handler of the client.
    for (uint16_t own : {39, 67}) {
        // These payloads parse like the others, but HandlerValues must set the count to 0. The
        // same args still held three values from type 68, so a count left untouched would show.
        auto r = Parsed(own, ReplyHead(own, 1, 0).raw(GoodPayload(own).b));
        EXPECT_EQ(RealmReplyHandler(own), nullptr);
        r->HandlerValues(&args);
        EXPECT_EQ(args.count, 0u);
    }
    EXPECT_STREQ(RealmReplyHandler(14), "OnChannelList");
    // Types 38 and 42 lie in the gaps of kReplyTypes and 75 is just past its end, so none of them
    // may yield a handler name.
    EXPECT_EQ(RealmReplyHandler(38), nullptr);
    EXPECT_EQ(RealmReplyHandler(42), nullptr);
    EXPECT_EQ(RealmReplyHandler(75), nullptr);
}
