// The test server's own codec against the committed message vectors: what it
// reads and writes must match them byte for byte, and a vector changed by one
// byte must be caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/realm/realm_peer.h"
#include "tools/realmd/realmd_vectors.h"

namespace fs = std::filesystem;

namespace {

const std::string kFolder = std::string(ORU_FIXTURES) + "/realm/";

TEST(RealmdVectors, ServerCodecMatchesEveryVectorOfItsTypes) {
    size_t checked = 0;
    EXPECT_EQ(realmd::CheckVectors(kFolder, &checked), "");
    EXPECT_EQ(checked, std::size(realmd::kLayouts));
}

TEST(RealmdVectors, ChangedOrMissingVectorsAreReported) {
    fs::path dir = fs::temp_directory_path() / ("realmd_vectors_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(kFolder)) fs::copy(entry.path(), dir / entry.path().filename());
    // A reply's result byte, a request's text unit, and a notification gone.
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"reply-22.hex",
         "16 00 16 01 00 00 01 00 00 00 07 00 00 00 73 00 65 00 73 00 73 00 69 00 6F 00 6E 00 06 00 "
         "00 00 68 00 61 00 6E 00 64 00 6C 00 65 00"},
        {"request-22.hex",
         "16 00 04 03 02 01 01 00 00 00 05 00 00 00 74 00 32 00 33 00 2E 00 30 00 05 00 00 00 74 "
         "00 32 00 32 00 2E 00 31 00"},
    };
    for (const Case& c : cases) std::ofstream(dir / c.file) << c.text;
    fs::remove(dir / "notification-61.hex");
    std::string faults = realmd::CheckVectors(dir.string() + "/");
    EXPECT_NE(faults.find("reply-22: written bytes differ"), std::string::npos) << faults;
    EXPECT_NE(faults.find("request-22: decoded fields differ"), std::string::npos) << faults;
    EXPECT_NE(faults.find("notification-61: missing"), std::string::npos) << faults;
    fs::remove_all(dir);
}

// The handlers read each request by its layout: a hello cut short or with a
// byte too many is refused, a whole one answered with the server to use.
TEST(RealmdVectors, RequestsThatDoNotFitTheirLayoutAreRefused) {
    realmd::Server server("client-key", "fixed-key");
    ASSERT_TRUE(server.Start(0, 0));
    const std::vector<uint8_t> header = {67, 0, 9, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        uint32_t result;
    } cases[] = {
        {"whole", {12, 0, 0, 0}, 0},
        {"cut", {12, 0, 0}, realmd::kBadRequest},
        {"a byte too many", {12, 0, 0, 0, 0}, realmd::kBadRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(server.Port());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        std::vector<uint8_t> body = header;
        body.insert(body.end(), c.payload.begin(), c.payload.end());
        std::vector<uint8_t> frame = realmtest::Frame(body);
        ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        std::vector<uint8_t> got;
        realmtest::Until(
            [&] {
                server.Pump(1);
                uint8_t buf[256];
                ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) got.insert(got.end(), buf, buf + n);
            },
            [&] { return got.size() >= 14; });
        close(fd);
        ASSERT_GE(got.size(), 14u);
        realmd::In in{got.data() + 4, got.size() - 4};
        EXPECT_EQ(in.u16(), 67u);
        EXPECT_EQ(in.u32(), 9u);
        EXPECT_EQ(in.u32(), c.result);
        // Only the whole hello names a server to move to.
        EXPECT_EQ(in.at < in.n, c.result == 0);
    }
    EXPECT_EQ(server.Hellos(), 3u);
}

}  // namespace
