// A realm client for the server tests: counts its connections, keeps each
// reply's result by its track and the session text of its login.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "realm/realmclient.h"

namespace realmtest {

class LoginClient : public RealmClient {
public:
    LoginClient(uint16_t port, RealmClock* clock) : RealmClient(5, "127.0.0.1", port, clock) {}
    void OnConnect() override { connects++; }
    void OnDisconnect() override { disconnects++; }
    void OnAccountCreated(uint32_t track, uint32_t result, const char16_t*, uint32_t) override {
        results[track] = result;
    }
    void OnLogin(uint32_t track, uint32_t result, const char16_t* s, const char16_t*, uint32_t) override {
        results[track] = result;
        if (result == 0 && s) session = s;
    }
    int connects = 0, disconnects = 0;
    std::u16string session;
    std::map<uint32_t, uint32_t> results;
};

}  // namespace realmtest
