// The realm client's request methods and handler dispatch (see realmclient.h).
#include "realm/realmclient.h"

#include <array>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Turns each request call into a request object for the connection, and each decoded reply or
// notification into a call of a virtual handler. Requests with a sealed text are handed over as
// builders, which hold their own copies of the arguments and do the sealing once the connection
// runs them with its crypt; the others are built at once. A request's type number and context
// travel in its RealmFieldReply, and the type number is also what the reply dispatch switches on.
// The numbered text requests and plain handlers are generated from the X-macro lists of the
// header, so lists, declarations and definitions stay in step.
std::u16string Str(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

// Seals the texts marked in mask (an absent text, null, stays absent).
template <size_t N>
bool Seal(const RealmCrypt& crypt, unsigned mask, unsigned absent, std::array<std::u16string, N>* texts) {
    for (size_t i = 0; i < N; i++) {
        // Bit i of either mask stands for text i: with mask 3 and absent 2, text 0 is sealed and
        // text 1 is skipped.
        if (!((mask >> i) & 1) || ((absent >> i) & 1)) continue;
        // Stops at the first failure, with the earlier texts sealed and the later ones still
        // plain; the caller has to discard the whole array.
        if (!crypt.EncryptTextWithSessionKey(&(*texts)[i])) return false;
    }
    return true;
}

// Sets bit i for each null pointer, so {session, null} gives 2. The bit is needed because a null
// and an empty text both end up as empty strings: an empty one is still sealed, a null one is not.
template <size_t N>
unsigned AbsentMask(const std::array<const char16_t*, N>& in) {
    unsigned m = 0;
    for (size_t i = 0; i < N; i++)
        if (!in[i]) m |= 1u << i;
    return m;
}

// A request of texts only, the marked ones sealed when it is sent. Until then
// they are kept as plain texts that wipe themselves when the request goes
// (sent, dropped, or the client destroyed).
template <typename Req, size_t N>
uint32_t SubmitTexts(RealmConnection& c, uint32_t clientId, uint16_t type, uint32_t context, unsigned mask,
                     const std::array<const char16_t*, N>& in) {
    // With nothing to seal, no session key is needed: the request is built here and goes through
    // Submit instead of SubmitSealed.
    if (!mask) {
        std::array<std::u16string, N> texts;
        for (size_t i = 0; i < N; i++) texts[i] = Str(in[i]);
        // std::apply spreads the array into separate constructor arguments, so one template serves
        // every number of texts, zero included. Req must have a constructor taking the client ID
        // and then exactly N texts.
        auto request = std::apply([&](auto&... s) { return std::make_unique<Req>(clientId, RealmText(s)...); }, texts);
        return c.Submit(std::move(request), std::make_unique<RealmFieldReply>(type, context));
    }
    // Taken now, while the caller's pointers are at hand; the builder keeps only this mask and the
    // copied texts.
    unsigned absent = AbsentMask(in);
    std::array<RealmPlainText, N> texts;
    for (size_t i = 0; i < N; i++) texts[i] = RealmPlainText(in[i]);
    // Everything is captured by value because the builder can run after this function has returned
    // and the caller's buffers are gone.
    RealmRequestBuilder build = [clientId, mask, absent, texts](const RealmCrypt& crypt,
                                                                uint32_t) -> std::unique_ptr<RealmRequest> {
        // The captured texts are const inside the builder, and sealing changes a text in place, so
        // it works on a fresh copy.
        std::array<std::u16string, N> t;
        for (size_t i = 0; i < N; i++) t[i] = texts[i].Text();
        if (!Seal(crypt, mask, absent, &t)) {
            // A text a failed seal left plain is wiped with the rest.
            for (std::u16string& text : t) RealmWipeText(&text);
            // Null tells the connection that no request could be built.
            return nullptr;
        }
        return std::apply([&](auto&... s) { return std::make_unique<Req>(clientId, RealmText(s)...); }, t);
    };
    return c.SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(type, context));
}

}  // namespace

// A null host becomes an empty string, since a std::string cannot be made from null. The
// connection is given the address of this client to deliver to, so the object has to stay where it
// is for as long as the connection lives.
RealmClient::RealmClient(uint32_t clientId, const char* host, uint16_t port, RealmClock* clock)
    : clientId_(clientId), connection_(std::make_unique<RealmConnection>(host ? host : "", port, this, clock)) {}

RealmClient::~RealmClient() = default;

void RealmClient::Pump() { connection_->Pump(); }

size_t RealmClient::BuildDiscoveryPacket(uint8_t* buffer, const char16_t* session) {
    // Sealing works in place, so the caller's text is copied first. A null session is treated as
    // an empty one.
    std::u16string text = Str(session);
    if (!connection_->Crypt().EncryptTextWithSessionKey(&text)) return 0;
    size_t bytes = text.size() * 2;
    // The limit applies to the sealed text, not the plain one: 64 bytes hold at most 32 UTF-16
    // units. The check precedes the first write, so buffer is untouched when 0 is returned.
    if (bytes > REALM_DISCOVERY_PACKET_MAX) return 0;
    for (size_t i = 0; i < text.size(); i++) {
        // Low byte first whatever the machine's own byte order: the unit 0x1234 is written as 34
        // 12.
        buffer[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        buffer[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

// The two 1s differ in meaning: the first is the request type, which also picks the reply's case
// in DeliverReply, and the last is the mask, which seals text 0 only. The handle therefore goes
// unsealed. The other requests led by a session text use the same mask.
uint32_t RealmClient::AddFriend(const char16_t* session, const char16_t* handle, uint32_t context) {
    return SubmitTexts<RealmRequestType1, 2>(*connection_, clientId_, 1, context, 1, {session, handle});
}
uint32_t RealmClient::CloseGame(const char16_t* session, uint32_t context) {
    return SubmitTexts<RealmRequestType5, 1>(*connection_, clientId_, 5, context, 1, {session});
}
uint32_t RealmClient::CreateAccount(const char16_t* user, const char16_t* password, const char16_t* third,
                                    const char16_t* birthDate, const char16_t* handle, uint32_t context) {
    // 0x1F has bits 0 to 4 set, so all five texts are sealed, the birth date and handle as well. A
    // new text in this list would need its own bit in the mask.
    return SubmitTexts<RealmRequestType6, 5>(*connection_, clientId_, 6, context, 0x1F,
                                             {user, password, third, birthDate, handle});
}
uint32_t RealmClient::GetAvatar(const char16_t* session, uint32_t context) {
    return SubmitTexts<RealmRequestType7, 1>(*connection_, clientId_, 7, context, 1, {session});
}
uint32_t RealmClient::JoinChannel(const char16_t* session, const char16_t* channel, uint32_t context) {
    return SubmitTexts<RealmRequestType12, 2>(*connection_, clientId_, 12, context, 1, {session, channel});
}
uint32_t RealmClient::GetGame(const char16_t* session, const char16_t* gameName, uint32_t context) {
    return SubmitTexts<RealmRequestType13, 2>(*connection_, clientId_, 13, context, 1, {session, gameName});
}
uint32_t RealmClient::GetChannelList(const char16_t* session, uint32_t context) {
    return SubmitTexts<RealmRequestType14, 1>(*connection_, clientId_, 14, context, 1, {session});
}
uint32_t RealmClient::LeaveChannel(const char16_t* session, const char16_t* channel, uint32_t context) {
    return SubmitTexts<RealmRequestType21, 2>(*connection_, clientId_, 21, context, 1, {session, channel});
}
uint32_t RealmClient::Login(const char16_t* user, const char16_t* password, uint32_t context) {
    // Mask 3 seals both the user name and the password; there is no session text yet to send with
    // them.
    return SubmitTexts<RealmRequestType22, 2>(*connection_, clientId_, 22, context, 3, {user, password});
}
uint32_t RealmClient::Logout(const char16_t* session, uint32_t context) {
    return SubmitTexts<RealmRequestType23, 1>(*connection_, clientId_, 23, context, 1, {session});
}
uint32_t RealmClient::RemoveFriend(const char16_t* session, const char16_t* handle, uint32_t context) {
    return SubmitTexts<RealmRequestType28, 2>(*connection_, clientId_, 28, context, 1, {session, handle});
}
// Only the session is sealed under mask 1; the handle and the message itself are passed on as they
// are.
uint32_t RealmClient::SendPrivateMessage(const char16_t* session, const char16_t* handle, const char16_t* message,
                                         uint32_t context) {
    return SubmitTexts<RealmRequestType33, 3>(*connection_, clientId_, 33, context, 1, {session, handle, message});
}
uint32_t RealmClient::SendChannelMessage(const char16_t* session, const char16_t* channel, const char16_t* message,
                                         uint32_t context) {
    return SubmitTexts<RealmRequestType34, 3>(*connection_, clientId_, 34, context, 1, {session, channel, message});
}
uint32_t RealmClient::KeepAlive(const char16_t* session, uint32_t context) {
    return SubmitTexts<RealmRequestType36, 1>(*connection_, clientId_, 36, context, 1, {session});
}

// Numbers and an attribute set stand between the texts, which SubmitTexts cannot express, so this
// request writes its own builder. Only the session is sealed; the game name and location are not.
uint32_t RealmClient::CreateGame(const char16_t* session, uint32_t gameKind, uint32_t value1, uint32_t value2,
                                 uint32_t value3, const char16_t* gameName, const RealmGameAttributeSet& attributes,
                                 const char16_t* location, uint32_t context) {
    std::u16string s = Str(session), name = Str(gameName), where = Str(location);
    // A local copy keeps this out of the lambda: naming clientId_ inside it would capture the
    // client's pointer instead of the value.
    uint32_t id = clientId_;
    RealmGameAttributeSet set = attributes;
    RealmRequestBuilder build = [=](const RealmCrypt& crypt, uint32_t) -> std::unique_ptr<RealmRequest> {
        // The captured s is const in the builder, so the sealing is done on a copy. Unlike in
        // SubmitTexts, a null session has already become an empty text here and is sealed like any
        // other.
        std::u16string sealed = s;
        if (!crypt.EncryptTextWithSessionKey(&sealed)) return nullptr;
        return std::make_unique<RealmRequestType10>(id, sealed, gameKind, value1, value2, value3, name, set, where);
    };
    return connection_->SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(10, context));
}

// Works like CreateGame, with a builder of its own and the session as its one text. The attribute
// set goes to the request between value3 and value4, which differs from the order of this method's
// parameters only in that the context is left to the reply object.
uint32_t RealmClient::MatchGames(const char16_t* session, uint32_t gameKind, uint32_t value1, uint32_t value2,
                                 uint32_t value3, const RealmGameAttributeSet& attributes, uint32_t value4,
                                 uint32_t value5, uint32_t value6, uint32_t context) {
    std::u16string s = Str(session);
    uint32_t id = clientId_;
    RealmGameAttributeSet set = attributes;
    RealmRequestBuilder build = [=](const RealmCrypt& crypt, uint32_t) -> std::unique_ptr<RealmRequest> {
        std::u16string sealed = s;
        if (!crypt.EncryptTextWithSessionKey(&sealed)) return nullptr;
        return std::make_unique<RealmRequestType24>(id, sealed, gameKind, value1, value2, value3, set, value4, value5,
                                                    value6);
    };
    return connection_->SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(24, context));
}

uint32_t RealmClient::SetLanguage(const char* language, const char* country, uint32_t context) {
    // No text is sealed here, so the request is built and submitted directly. The two pointers go
    // to its constructor unchecked, without the null handling that Str gives the UTF-16 texts.
    return connection_->Submit(std::make_unique<RealmRequestType66>(clientId_, language, country),
                               std::make_unique<RealmFieldReply>(66, context));
}

uint32_t RealmClient::CreateGameByName(const char16_t* session, const char16_t* gameName, const char16_t* location,
                                       uint32_t context) {
    // Type 8, unlike CreateGame's type 10, carries texts only and so fits SubmitTexts. Its reply
    // arrives in OnGameCreatedByName, not in OnGameCreated.
    return SubmitTexts<RealmRequestType8, 3>(*connection_, clientId_, 8, context, 1, {session, gameName, location});
}

// Each macro defines one method per list entry: X(2, 1) in the list of two texts becomes
// RequestType2(text0, text1, context), building a RealmRequestType2 with text 0 sealed. The digit
// in the macro's name is the number of texts and must match the list it is used with.
#define ORU_REALM_DEFINE0(t, sealed)                                                                 \
    uint32_t RealmClient::RequestType##t(uint32_t context) {                                         \
        return SubmitTexts<RealmRequestType##t, 0>(*connection_, clientId_, t, context, sealed, {}); \
    }
#define ORU_REALM_DEFINE1(t, sealed)                                                                      \
    uint32_t RealmClient::RequestType##t(const char16_t* text0, uint32_t context) {                       \
        return SubmitTexts<RealmRequestType##t, 1>(*connection_, clientId_, t, context, sealed, {text0}); \
    }
#define ORU_REALM_DEFINE2(t, sealed)                                                                             \
    uint32_t RealmClient::RequestType##t(const char16_t* text0, const char16_t* text1, uint32_t context) {       \
        return SubmitTexts<RealmRequestType##t, 2>(*connection_, clientId_, t, context, sealed, {text0, text1}); \
    }
// Types 40 and 41 come with mask 7, so all three of their texts are sealed; the other entries of
// this list seal only the first.
#define ORU_REALM_DEFINE3(t, sealed)                                                                          \
    uint32_t RealmClient::RequestType##t(const char16_t* text0, const char16_t* text1, const char16_t* text2, \
                                         uint32_t context) {                                                  \
        return SubmitTexts<RealmRequestType##t, 3>(*connection_, clientId_, t, context, sealed,               \
                                                   {text0, text1, text2});                                    \
    }
// A number added to one of these lists gets its declaration and definition from it, but still
// needs a RealmRequestType class of that number, and a case in DeliverReply if its reply is to
// have a handler of its own.
ORU_REALM_TEXT_REQUESTS0(ORU_REALM_DEFINE0)
ORU_REALM_TEXT_REQUESTS1(ORU_REALM_DEFINE1)
ORU_REALM_TEXT_REQUESTS2(ORU_REALM_DEFINE2)
ORU_REALM_TEXT_REQUESTS3(ORU_REALM_DEFINE3)
#undef ORU_REALM_DEFINE0
#undef ORU_REALM_DEFINE1
#undef ORU_REALM_DEFINE2
#undef ORU_REALM_DEFINE3

uint32_t RealmClient::RequestType26(const char16_t* session, uint32_t value, const RealmValueRecord* records,
                                    const RealmTextNumberSet* firstSets, uint32_t count,
                                    const RealmTextNumberSet* secondSets, uint32_t secondCount, uint32_t context) {
    // The caller keeps its own arrays: copies go with the request.
    std::vector<RealmValueRecord> r;
    std::vector<RealmTextNumberSet> first, second;
    // Records and first sets are paired by index and copied in step. If either pointer is null,
    // both lists stay empty whatever count says.
    for (uint32_t i = 0; records && firstSets && i < count; i++) {
        r.push_back(records[i]);
        first.push_back(firstSets[i]);
    }
    // The second sets have their own count and do not depend on the records; a null pointer again
    // means none.
    for (uint32_t i = 0; secondSets && i < secondCount; i++) second.push_back(secondSets[i]);
    std::u16string s = Str(session);
    uint32_t id = clientId_;
    RealmRequestBuilder build = [=](const RealmCrypt& crypt, uint32_t) -> std::unique_ptr<RealmRequest> {
        std::u16string sealed = s;
        if (!crypt.EncryptTextWithSessionKey(&sealed)) return nullptr;
        // The pointers lead into the builder's own copies of the vectors. The counts are taken
        // from those copies, not from the arguments, so a null array given with a nonzero count is
        // sent as zero entries.
        return std::make_unique<RealmRequestType26>(id, sealed, value, r.data(), first.data(),
                                                    static_cast<uint32_t>(r.size()), second.data(),
                                                    static_cast<uint32_t>(second.size()));
    };
    return connection_->SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(26, context));
}

uint32_t RealmClient::RequestType35(const char16_t* session, uint32_t value1, int16_t value2,
                                    const RealmValueRecord* records, uint32_t count, const RealmTextPairSet& pairs,
                                    const RealmTextPairSet* pairSets, uint32_t context) {
    std::vector<RealmValueRecord> r;
    std::vector<RealmTextPairSet> sets;
    // Each record belongs to the pair set of the same index, so both vectors grow together or,
    // when either pointer is null, stay empty.
    for (uint32_t i = 0; records && pairSets && i < count; i++) {
        r.push_back(records[i]);
        sets.push_back(pairSets[i]);
    }
    RealmTextPairSet p = pairs;
    std::u16string s = Str(session);
    uint32_t id = clientId_;
    RealmRequestBuilder build = [=](const RealmCrypt& crypt, uint32_t) -> std::unique_ptr<RealmRequest> {
        std::u16string sealed = s;
        if (!crypt.EncryptTextWithSessionKey(&sealed)) return nullptr;
        // One count serves both arrays, which is right only because the loop above keeps them
        // equally long. The single set p is separate from them and is passed even when there are
        // no records.
        return std::make_unique<RealmRequestType35>(id, sealed, value1, value2, r.data(),
                                                    static_cast<uint32_t>(r.size()), p, sets.data());
    };
    return connection_->SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(35, context));
}

uint32_t RealmClient::RequestType37(const char16_t* session, uint32_t value, const char16_t* location,
                                    uint32_t context) {
    // The location is copied along with the session but goes into the request unsealed.
    std::u16string s = Str(session), where = Str(location);
    uint32_t id = clientId_;
    RealmRequestBuilder build = [=](const RealmCrypt& crypt, uint32_t) -> std::unique_ptr<RealmRequest> {
        std::u16string sealed = s;
        if (!crypt.EncryptTextWithSessionKey(&sealed)) return nullptr;
        return std::make_unique<RealmRequestType37>(id, sealed, value, where);
    };
    return connection_->SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(37, context));
}

uint32_t RealmClient::RequestType68(const char16_t* session, uint32_t value, const RealmGameAttributeSet& attributes,
                                    const char16_t* location, uint32_t context) {
    std::u16string s = Str(session), where = Str(location);
    uint32_t id = clientId_;
    // The builder needs a set of its own, as the caller's is only a reference that may be gone by
    // the time the request is built.
    RealmGameAttributeSet set = attributes;
    RealmRequestBuilder build = [=](const RealmCrypt& crypt, uint32_t) -> std::unique_ptr<RealmRequest> {
        std::u16string sealed = s;
        if (!crypt.EncryptTextWithSessionKey(&sealed)) return nullptr;
        return std::make_unique<RealmRequestType68>(id, sealed, value, set, where);
    };
    return connection_->SubmitSealed(std::move(build), std::make_unique<RealmFieldReply>(68, context));
}

// The result is passed on without being looked at, so a failed request reaches the same handler as
// a successful one and each handler has to check it.
void RealmClient::DeliverReply(uint16_t type, uint32_t track, uint32_t result, const RealmArgs& a, uint32_t context) {
    // These accessors make a short argument list harmless to the dispatch. A missing text or byte
    // text becomes an empty string and a missing number 0, but a missing array becomes null, so
    // handlers may rely on single texts being non-null and not on arrays.
    auto text = [&](size_t i) -> const char16_t* { return i < a.count && a.items[i].text ? a.items[i].text : u""; };
    auto texts = [&](size_t i) -> const char16_t* const* { return i < a.count ? a.items[i].texts : nullptr; };
    auto number = [&](size_t i) -> uint32_t { return i < a.count ? a.items[i].number : 0; };
    auto numbers = [&](size_t i) -> const uint32_t* { return i < a.count ? a.items[i].numbers : nullptr; };
    auto bytes = [&](size_t i) -> const char* { return i < a.count && a.items[i].byteText ? a.items[i].byteText : ""; };
    switch (type) {
// Expands to one case for each reply without values; a number in that list must not also have a
// case below, or the switch would not compile.
#define ORU_REALM_EMPTY_CASE(t) \
    case t: OnReply##t(track, result, context); break;
        ORU_REALM_EMPTY_REPLIES(ORU_REALM_EMPTY_CASE)
#undef ORU_REALM_EMPTY_CASE
    case 8: OnGameCreatedByName(track, result, bytes(0), number(1), context); break;
    case 9: OnReply9(track, result, text(0), text(1), texts(2), number(3), texts(4), number(5), context); break;
    case 15:
        OnReply15(track, result, number(0), number(1), number(2), number(3), number(4), number(5), number(6), number(7),
                  context);
        break;
    case 16: OnReply16(track, result, number(0), context); break;
    case 17: OnReply17(track, result, text(0), text(1), texts(2), number(3), texts(4), number(5), context); break;
    // The two flags arrive as numbers; any nonzero value counts as true.
    case 18: OnReply18(track, result, number(0) != 0, number(1) != 0, text(2), context); break;
    case 19:
        OnReply19(track, result, a.count > 0 ? a.items[0].record : nullptr, a.count > 1 ? a.items[1].records : nullptr,
                  number(2), context);
        break;
    case 35: OnReply35(track, result, number(0), context); break;
    case 37: OnReply37(track, result, bytes(0), number(1), context); break;
    case 68: OnReply68(track, result, number(0), bytes(1), number(2), context); break;
    case 1: OnFriendAdded(track, result, context); break;
    case 5: OnGameClosed(track, result, context); break;
    case 6: OnAccountCreated(track, result, text(0), context); break;
    case 7: OnAvatar(track, result, texts(0), number(1), texts(2), number(3), context); break;
    case 10:
        OnGameCreated(track, result, a.count > 0 && a.items[0].byteText ? a.items[0].byteText : "", number(1), context);
        break;
    case 12: OnChannelJoined(track, result, text(0), text(1), texts(2), number(3), texts(4), number(5), context); break;
    case 13: OnGetGame(track, result, text(0), text(1), number(2), context); break;
    // Slots 0 to 3 hold the arrays and slot 4 their count. In OnMatchGames, by contrast, the count
    // comes first, in slot 0.
    case 14: OnChannelList(track, result, texts(0), texts(1), numbers(2), numbers(3), number(4), context); break;
    case 21: OnChannelLeft(track, result, context); break;
    case 22: OnLogin(track, result, text(0), text(1), context); break;
    case 23: OnLogout(track, result, context); break;
    case 24: OnMatchGames(track, result, number(0), texts(1), texts(2), texts(3), numbers(4), context); break;
    case 28: OnFriendRemoved(track, result, context); break;
    case 33: OnPrivateMessageSent(track, result, context); break;
    case 34: OnChannelMessageSent(track, result, context); break;
    case 36: OnKeepAlive(track, result, context); break;
    case 66: OnRulesText(track, result, text(0), number(1), context); break;
    default: break;
    }
    // Reached for every type, including those the switch does not know. Because it runs on this
    // object after the named handler has returned, a handler must not delete the client.
    OnReplyValues(type, track, result, a, context);
}

void RealmClient::DeliverNotification(uint16_t type, const RealmArgs& a) {
    auto text = [&](size_t i) -> const char16_t* { return i < a.count && a.items[i].text ? a.items[i].text : u""; };
    auto bytes = [&](size_t i) -> const char* { return i < a.count && a.items[i].byteText ? a.items[i].byteText : ""; };
    auto number = [&](size_t i) -> uint32_t { return i < a.count ? a.items[i].number : 0; };
    switch (type) {
#define ORU_REALM_TWO_CASE(t)          \
    case t:                            \
        OnNotify##t(text(0), text(1)); \
        break;
#define ORU_REALM_THREE_CASE(t) \
    case t: OnNotify##t(text(0), text(1), text(2)); break;
        ORU_REALM_TWO_TEXT_NOTIFICATIONS(ORU_REALM_TWO_CASE)
        ORU_REALM_THREE_TEXT_NOTIFICATIONS(ORU_REALM_THREE_CASE)
#undef ORU_REALM_TWO_CASE
#undef ORU_REALM_THREE_CASE
    case 63: OnNotify63(bytes(0), number(1)); break;
    case 64: OnNotify64(bytes(0), number(1)); break;
    case 65: OnNotify65(number(0)); break;
    case 75:
        // Slots 1 to 3 are arrays and slot 6 an attribute set; each is null when the list ends
        // before it, while slots 0, 4, 5 and 7 fall back to 0.
        OnNotify75(number(0), a.count > 1 ? a.items[1].byteTexts : nullptr, a.count > 2 ? a.items[2].numbers : nullptr,
                   a.count > 3 ? a.items[3].texts : nullptr, number(4), number(5),
                   a.count > 6 ? a.items[6].set : nullptr, number(7));
        break;
    case 76: OnNotify76(text(0)); break;
    case 77: OnNotify77(text(0)); break;
    case 78: OnNotify78(number(0)); break;
    case 79: OnNotify79(text(0)); break;
    case 46: OnMemberJoined(text(0), text(1)); break;
    // A missing second value reads as offline, the same as a 0.
    case 47: OnFriendStatus(text(0), a.count > 1 && a.items[1].number != 0); break;
    case 48: OnPrivateMessage(text(0), text(1)); break;
    case 51: OnMemberLeft(text(0), text(1)); break;
    case 61: OnChannelMessage(text(0), text(1), text(2)); break;
    case 62:
        OnGameDiscovered(a.count > 0 && a.items[0].byteText ? a.items[0].byteText : "",
                         a.count > 1 ? a.items[1].number : 0);
        break;
    default: break;
    }
    // Runs for unknown types too, and after the named handler, so here as well the client must
    // still exist when that handler returns.
    OnNotificationValues(type, a);
}
