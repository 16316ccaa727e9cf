// The test server's own codec against the committed message vectors: what it
// reads and writes must match them byte for byte, and a vector changed by one
// byte must be caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/realmd/realmd_vectors.h"

namespace fs = std::filesystem;

namespace {

const std::string kFolder = std::string(ORU_FIXTURES) + "/realm/";

TEST(RealmdVectors, ServerCodecMatchesEveryVectorOfItsTypes) {
    size_t checked = 0;
    EXPECT_EQ(realmd::CheckVectors(kFolder, &checked), "");
    EXPECT_EQ(checked, realmd::Layouts().size());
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

}  // namespace
