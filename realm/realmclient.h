// The public class of the realm client library. A program derives from it,
// overrides the handlers it cares about, and calls Pump regularly; every
// request method returns at once with a track ID, and its outcome arrives as
// a handler call inside a later Pump. OnConnect and OnDisconnect must be
// given; every other handler does nothing unless overridden.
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
    virtual void OnNotificationValues(uint16_t /*type*/, const RealmArgs&) {}

    // Called by the connection.
    void DeliverReply(uint16_t type, uint32_t track, uint32_t result, const RealmArgs& args, uint32_t context);
    void DeliverNotification(uint16_t type, const RealmArgs& args);

private:
    uint32_t clientId_;
    std::unique_ptr<RealmConnection> connection_;
};
