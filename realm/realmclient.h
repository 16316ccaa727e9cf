// The public class of the realm client library. A program derives from it,
// overrides the handlers it cares about, and calls Pump regularly; every
// request method returns at once with a track ID, and its outcome arrives as
// a handler call inside a later Pump. OnConnect and OnDisconnect must be
// given; every other handler does nothing unless overridden.
//
// The handlers with a number in their name stand for replies and
// notifications the game does not use; their values are as the reply and
// notification layouts read them (realmreply.cpp, realmnotify.cpp).
//
// Every reply also reaches OnReplyValues, and every notification
// OnNotificationValues, with the values of its handler slot (realmreply.h,
// realmnotify.h): a program that needs a reply without a named handler here
// reads it there.
//
// Session texts, account names and passwords are sealed under the session
// key when the request is sent; requests made before OnConnect wait for it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "realm/realmconnection.h"
#include "realm/realmreply.h"

constexpr size_t REALM_DISCOVERY_PACKET_MAX = 64;

// The numbered requests made of texts only, by their number of texts:
// X(type, sealed) where bit i of sealed marks text i as sealed under the
// session key. Each becomes RealmClient::RequestType<type>(texts..., context).
#define ORU_REALM_TEXT_REQUESTS0(X) X(15, 0) X(16, 0) X(32, 0)
#define ORU_REALM_TEXT_REQUESTS1(X) X(11, 1) X(18, 0) X(19, 0) X(69, 1) X(71, 1)
#define ORU_REALM_TEXT_REQUESTS2(X) X(2, 1) X(9, 1) X(17, 1) X(29, 1) X(70, 1) X(72, 1) X(73, 1) X(74, 1)
#define ORU_REALM_TEXT_REQUESTS3(X) \
    X(0, 1) X(3, 1) X(4, 1) X(20, 1) X(25, 1) X(27, 1) X(30, 1) X(31, 1) X(40, 7) X(41, 7)

// The numbered replies that carry nothing but track ID, result and context;
// each has the handler OnReply<type>(track, result, context).
#define ORU_REALM_EMPTY_REPLIES(X) \
    X(0)                           \
    X(2) X(3) X(4) X(11) X(20) X(25) X(26) X(27) X(29) X(30) X(31) X(32) X(40) X(41) X(69) X(70) X(71) X(72) X(73) X(74)

// The numbered notifications of two texts and of three texts; each has the
// handler OnNotify<type>(texts...).
#define ORU_REALM_TWO_TEXT_NOTIFICATIONS(X) X(42) X(44) X(49) X(52) X(54) X(56) X(58) X(60)
#define ORU_REALM_THREE_TEXT_NOTIFICATIONS(X) X(43) X(45) X(50) X(53) X(55) X(57) X(59)

class RealmClient {
public:
    RealmClient(uint32_t clientId, const char* host, uint16_t port, RealmClock* clock = nullptr);
    virtual ~RealmClient();
    RealmClient(const RealmClient&) = delete;
    RealmClient& operator=(const RealmClient&) = delete;

    void Pump();
    // The session text sealed under the session key into buffer (64 bytes);
    // the bytes written, 0 when they would not fit or there is no session.
    size_t BuildDiscoveryPacket(uint8_t* buffer, const char16_t* session);
    uint32_t ClientId() const { return clientId_; }
    RealmConnection& Connection() { return *connection_; }
    // Shows each reply's and notification's frame body to listener before
    // its handlers run (realmconnection.h); null stops it.
    void SetBodyListener(RealmBodyListener* listener) { connection_->SetBodyListener(listener); }

    // Requests (the context comes back to the reply handler unchanged).
    uint32_t AddFriend(const char16_t* session, const char16_t* handle, uint32_t context = 0);
    uint32_t CloseGame(const char16_t* session, uint32_t context = 0);
    uint32_t CreateAccount(const char16_t* user, const char16_t* password, const char16_t* third,
                           const char16_t* birthDate, const char16_t* handle, uint32_t context = 0);
    uint32_t GetAvatar(const char16_t* session, uint32_t context = 0);
    uint32_t CreateGame(const char16_t* session, uint32_t gameKind, uint32_t value1, uint32_t value2, uint32_t value3,
                        const char16_t* gameName, const RealmGameAttributeSet& attributes, const char16_t* location,
                        uint32_t context = 0);
    uint32_t JoinChannel(const char16_t* session, const char16_t* channel, uint32_t context = 0);
    uint32_t GetGame(const char16_t* session, const char16_t* gameName, uint32_t context = 0);
    uint32_t GetChannelList(const char16_t* session, uint32_t context = 0);
    uint32_t LeaveChannel(const char16_t* session, const char16_t* channel, uint32_t context = 0);
    uint32_t Login(const char16_t* user, const char16_t* password, uint32_t context = 0);
    uint32_t Logout(const char16_t* session, uint32_t context = 0);
    uint32_t MatchGames(const char16_t* session, uint32_t gameKind, uint32_t value1, uint32_t value2, uint32_t value3,
                        const RealmGameAttributeSet& attributes, uint32_t value4, uint32_t value5, uint32_t value6,
                        uint32_t context = 0);
    uint32_t RemoveFriend(const char16_t* session, const char16_t* handle, uint32_t context = 0);
    uint32_t SendPrivateMessage(const char16_t* session, const char16_t* handle, const char16_t* message,
                                uint32_t context = 0);
    uint32_t SendChannelMessage(const char16_t* session, const char16_t* channel, const char16_t* message,
                                uint32_t context = 0);
    uint32_t KeepAlive(const char16_t* session, uint32_t context = 0);
    uint32_t SetLanguage(const char* language, const char* country, uint32_t context = 0);
    uint32_t CreateGameByName(const char16_t* session, const char16_t* gameName, const char16_t* location,
                              uint32_t context = 0);
    uint32_t RequestType26(const char16_t* session, uint32_t value, const RealmValueRecord* records,
                           const RealmTextNumberSet* firstSets, uint32_t count, const RealmTextNumberSet* secondSets,
                           uint32_t secondCount, uint32_t context = 0);
    uint32_t RequestType35(const char16_t* session, uint32_t value1, int16_t value2, const RealmValueRecord* records,
                           uint32_t count, const RealmTextPairSet& pairs, const RealmTextPairSet* pairSets,
                           uint32_t context = 0);
    uint32_t RequestType37(const char16_t* session, uint32_t value, const char16_t* location, uint32_t context = 0);
    uint32_t RequestType68(const char16_t* session, uint32_t value, const RealmGameAttributeSet& attributes,
                           const char16_t* location, uint32_t context = 0);
#define ORU_REALM_DECLARE0(t, sealed) uint32_t RequestType##t(uint32_t context = 0);
#define ORU_REALM_DECLARE1(t, sealed) uint32_t RequestType##t(const char16_t* text0, uint32_t context = 0);
#define ORU_REALM_DECLARE2(t, sealed) \
    uint32_t RequestType##t(const char16_t* text0, const char16_t* text1, uint32_t context = 0);
#define ORU_REALM_DECLARE3(t, sealed) \
    uint32_t RequestType##t(const char16_t* text0, const char16_t* text1, const char16_t* text2, uint32_t context = 0);
    ORU_REALM_TEXT_REQUESTS0(ORU_REALM_DECLARE0)
    ORU_REALM_TEXT_REQUESTS1(ORU_REALM_DECLARE1)
    ORU_REALM_TEXT_REQUESTS2(ORU_REALM_DECLARE2)
    ORU_REALM_TEXT_REQUESTS3(ORU_REALM_DECLARE3)
#undef ORU_REALM_DECLARE0
#undef ORU_REALM_DECLARE1
#undef ORU_REALM_DECLARE2
#undef ORU_REALM_DECLARE3

    // Session.
    virtual void OnConnect() = 0;
    virtual void OnDisconnect() = 0;

    // Replies.
    virtual void OnAccountCreated(uint32_t, uint32_t, const char16_t*, uint32_t) {}
    virtual void OnLogin(uint32_t, uint32_t, const char16_t* /*session*/, const char16_t* /*handle*/, uint32_t) {}
    virtual void OnLogout(uint32_t, uint32_t, uint32_t) {}
    virtual void OnKeepAlive(uint32_t, uint32_t, uint32_t) {}
    virtual void OnAvatar(uint32_t, uint32_t, const char16_t* const*, uint32_t, const char16_t* const*, uint32_t,
                          uint32_t) {}
    virtual void OnChannelList(uint32_t, uint32_t, const char16_t* const* /*names*/, const char16_t* const*,
                               const uint32_t*, const uint32_t*, uint32_t /*count*/, uint32_t) {}
    virtual void OnChannelJoined(uint32_t, uint32_t, const char16_t* /*channel*/, const char16_t* /*topic*/,
                                 const char16_t* const* /*members*/, uint32_t, const char16_t* const*, uint32_t,
                                 uint32_t) {}
    virtual void OnChannelLeft(uint32_t, uint32_t, uint32_t) {}
    virtual void OnChannelMessageSent(uint32_t, uint32_t, uint32_t) {}
    virtual void OnPrivateMessageSent(uint32_t, uint32_t, uint32_t) {}
    virtual void OnFriendAdded(uint32_t, uint32_t, uint32_t) {}
    virtual void OnFriendRemoved(uint32_t, uint32_t, uint32_t) {}
    virtual void OnGameCreated(uint32_t, uint32_t, const char* /*host*/, uint32_t /*port*/, uint32_t) {}
    virtual void OnMatchGames(uint32_t, uint32_t, uint32_t /*count*/, const char16_t* const* /*addresses*/,
                              const char16_t* const* /*names*/, const char16_t* const*, const uint32_t*, uint32_t) {}
    virtual void OnGameClosed(uint32_t, uint32_t, uint32_t) {}
    virtual void OnGetGame(uint32_t, uint32_t, const char16_t*, const char16_t*, uint32_t, uint32_t) {}
    virtual void OnRulesText(uint32_t, uint32_t, const char16_t*, uint32_t /*units*/, uint32_t) {}
    virtual void OnGameCreatedByName(uint32_t, uint32_t, const char*, uint32_t, uint32_t) {}
    virtual void OnReply9(uint32_t, uint32_t, const char16_t*, const char16_t*, const char16_t* const*, uint32_t,
                          const char16_t* const*, uint32_t, uint32_t) {}
    virtual void OnReply17(uint32_t, uint32_t, const char16_t*, const char16_t*, const char16_t* const*, uint32_t,
                           const char16_t* const*, uint32_t, uint32_t) {}
    virtual void OnReply18(uint32_t, uint32_t, bool, bool, const char16_t*, uint32_t) {}
    virtual void OnReply19(uint32_t, uint32_t, const RealmNumericRecord* /*first*/,
                           const RealmNumericRecord* const* /*records*/, uint32_t /*count*/, uint32_t) {}
    virtual void OnReply16(uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnReply15(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t, uint32_t) {}
    virtual void OnReply35(uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnReply37(uint32_t, uint32_t, const char*, uint32_t, uint32_t) {}
    virtual void OnReply68(uint32_t, uint32_t, uint32_t, const char*, uint32_t, uint32_t) {}
#define ORU_REALM_EMPTY_HANDLER(t) \
    virtual void OnReply##t(uint32_t, uint32_t, uint32_t) {}
    ORU_REALM_EMPTY_REPLIES(ORU_REALM_EMPTY_HANDLER)
#undef ORU_REALM_EMPTY_HANDLER
    // Every reply, after its named handler (if any), with its slot's values.
    virtual void OnReplyValues(uint16_t /*type*/, uint32_t /*track*/, uint32_t /*result*/, const RealmArgs&,
                               uint32_t /*context*/) {}

    // Notifications.
    virtual void OnPrivateMessage(const char16_t* /*sender*/, const char16_t* /*message*/) {}
    virtual void OnMemberJoined(const char16_t* /*channel*/, const char16_t* /*member*/) {}
    virtual void OnMemberLeft(const char16_t* /*channel*/, const char16_t* /*member*/) {}
    virtual void OnFriendStatus(const char16_t* /*name*/, bool /*online*/) {}
    virtual void OnChannelMessage(const char16_t* /*channel*/, const char16_t* /*sender*/,
                                  const char16_t* /*message*/) {}
    virtual void OnGameDiscovered(const char* /*text*/, uint32_t /*value*/) {}
#define ORU_REALM_TWO_TEXT_HANDLER(t) \
    virtual void OnNotify##t(const char16_t*, const char16_t*) {}
#define ORU_REALM_THREE_TEXT_HANDLER(t) \
    virtual void OnNotify##t(const char16_t*, const char16_t*, const char16_t*) {}
    ORU_REALM_TWO_TEXT_NOTIFICATIONS(ORU_REALM_TWO_TEXT_HANDLER)
    ORU_REALM_THREE_TEXT_NOTIFICATIONS(ORU_REALM_THREE_TEXT_HANDLER)
#undef ORU_REALM_TWO_TEXT_HANDLER
#undef ORU_REALM_THREE_TEXT_HANDLER
    virtual void OnNotify63(const char*, uint32_t) {}
    virtual void OnNotify64(const char*, uint32_t) {}
    virtual void OnNotify65(uint32_t) {}
    virtual void OnNotify75(uint32_t, const char* const* /*byte texts*/, const uint32_t* /*numbers*/,
                            const char16_t* const* /*texts*/, uint32_t /*count*/, uint32_t,
                            const RealmReceivedAttributeSet*, uint32_t) {}
    virtual void OnNotify76(const char16_t*) {}
    virtual void OnNotify77(const char16_t*) {}
    virtual void OnNotify78(uint32_t) {}
    virtual void OnNotify79(const char16_t*) {}
    virtual void OnNotificationValues(uint16_t /*type*/, const RealmArgs&) {}

    // Called by the connection.
    void DeliverReply(uint16_t type, uint32_t track, uint32_t result, const RealmArgs& args, uint32_t context);
    void DeliverNotification(uint16_t type, const RealmArgs& args);

private:
    uint32_t clientId_;
    std::unique_ptr<RealmConnection> connection_;
};
