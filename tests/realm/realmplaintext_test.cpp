// A password the client queues is held plain only until it is sealed and
// sent: after the login goes out, after it is dropped unsent, and after the
// client is destroyed, no plain-text buffer of the library holds its units.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "realm/realmclient.h"
#include "realm/realmcrypt.h"
#include "tools/realmd/realmd_server.h"

namespace {

const std::u16string kPassword = u"hunter2-is-my-password";

// Whether a live plain text of the library holds the text anywhere in its
// buffer (its whole capacity, not only what is in use).
bool LibraryHolds(const std::u16string& text) {
    bool found = false;
    RealmPlainText::ForEachLive([&](const char16_t* units, size_t capacity) {
        if (std::u16string_view(units, capacity).find(text) != std::u16string_view::npos) found = true;
    });
    return found;
}

class Client : public RealmClient {
public:
    Client(uint16_t port, RealmClock* clock) : RealmClient(5, "127.0.0.1", port, clock) {}
    void OnConnect() override {}
    void OnDisconnect() override {}
    void OnAccountCreated(uint32_t track, uint32_t result, const char16_t*, uint32_t) override {
        results[track] = result;
    }
    void OnLogin(uint32_t track, uint32_t result, const char16_t*, const char16_t*, uint32_t) override {
        results[track] = result;
    }
    std::map<uint32_t, uint32_t> results;
};

TEST(RealmPlainText, PasswordsAreWipedOnceSentDroppedOrTheClientGone) {
    enum class End { Sent, Dropped, Destroyed };
    const struct {
        const char* name;
        uint32_t faults;
        End end;
    } cases[] = {
        {"sealed and sent", 0, End::Sent},
        {"dropped when its deadline passes unsent", realmd::kStall, End::Dropped},
        {"queued when the client is destroyed", realmd::kStall, End::Destroyed},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RealmManualClock clock;
        realmd::Server server(RealmBuildClientKey(), RealmBuildFixedKey());
        ASSERT_TRUE(server.Start(0, k.faults));
        auto client = std::make_unique<Client>(server.Port(), &clock);
        uint32_t account = client->CreateAccount(u"keeper", kPassword.c_str(), u"", u"", u"Keeper");
        uint32_t login = client->Login(u"keeper", kPassword.c_str());
        // Queued before any session: the library holds it (what is looked into
        // is where the password is).
        EXPECT_TRUE(LibraryHolds(kPassword));
        auto pump = [&](int rounds, uint64_t stepMs) {
            for (int i = 0; i < rounds && !client->results.count(login); i++) {
                client->Pump();
                server.Pump(1);
                clock.Advance(stepMs);
            }
        };
        switch (k.end) {
        case End::Sent:
            pump(2000, 10);
            ASSERT_EQ(client->results.count(account), 1u);
            EXPECT_EQ(client->results[account], 0u);
            ASSERT_EQ(client->results.count(login), 1u);
            EXPECT_EQ(client->results[login], 0u);
            break;
        case End::Dropped:
            pump(200, 1000);
            ASSERT_EQ(client->results.count(login), 1u);
            EXPECT_NE(client->results[login], 0u);
            break;
        case End::Destroyed:
            pump(5, 10);
            client.reset();
            break;
        }
        EXPECT_FALSE(LibraryHolds(kPassword));
    }
}

}  // namespace
