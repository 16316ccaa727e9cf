// The listing of message bodies that realmdump and realmcall print: for every
// committed vector, the whole listing is the vector's own text, and the field
// part realmcall prints under a reply or notification is that text without
// its header lines.
#include "realm/realmlisting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadHex(const fs::path& path) {
    std::ifstream in(path);
    std::vector<uint8_t> out;
    std::string word;
    while (in >> word) out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

// A file that cannot be opened gives an empty text, so a vector without its listing fails the
// comparison.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Calling rfind from position 0 tests for a prefix only. "handler none" has to match as a whole
// line, so a line naming a real handler counts as part of the fields.
bool IsHeader(const std::string& line) {
    for (const char* head : {"type ", "track ", "result ", "client "})
        if (line.rfind(head, 0) == 0) return true;
    return line == "handler none";
}

// Ends each kept line with a newline, even a last line that had none in the input.
std::string WithoutHeader(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (!IsHeader(line)) out += line + "\n";
    return out;
}

TEST(RealmListing, EveryVectorListsAsItsTextAndItsFieldPartWithoutTheHeader) {
    size_t seen[3] = {0, 0, 0};
    for (const auto& entry : fs::directory_iterator(std::string(ORU_FIXTURES) + "/realm")) {
        if (entry.path().extension() != ".hex") continue;
        std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        std::vector<uint8_t> body = ReadHex(entry.path());
        // The path is copied first because replace_extension changes the object it is called on.
        std::string want = ReadText(fs::path(entry.path()).replace_extension(".txt"));
        // A listing that contains "malformed " belongs to a body that must be refused, yet its
        // text is still compared in full.
        bool wantOk = want.find("malformed ") == std::string::npos;
        std::string whole, fields;
        bool ok = false, fieldsOk = false;
        if (name.rfind("request-", 0) == 0) {
            ok = RealmListRequest(body.data(), body.size(), &whole);
            fieldsOk = ok;
            // Requests have no separate field listing, so theirs is cut from the whole one and
            // shares its result.
            fields = WithoutHeader(whole);
            seen[0]++;
        } else if (name.rfind("reply-", 0) == 0) {
            ok = RealmListReply(body.data(), body.size(), RealmListingPart::Whole, &whole);
            fieldsOk = RealmListReply(body.data(), body.size(), RealmListingPart::Fields, &fields);
            seen[1]++;
        } else {
            // Any other file name prefix fails the test rather than being passed over.
            ASSERT_EQ(name.rfind("notification-", 0), 0u);
            ok = RealmListNotification(body.data(), body.size(), RealmListingPart::Whole, &whole);
            fieldsOk = RealmListNotification(body.data(), body.size(), RealmListingPart::Fields, &fields);
            seen[2]++;
        }
        EXPECT_EQ(whole, want);
        EXPECT_EQ(fields, WithoutHeader(want));
        EXPECT_EQ(ok, wantOk);
        EXPECT_EQ(fieldsOk, wantOk);
    }
    // Without this an empty folder would pass, as the loop would compare nothing.
    for (size_t n : seen) EXPECT_GT(n, 20u);
}

}  // namespace
