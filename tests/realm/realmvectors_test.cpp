// The committed message vectors, written by an encoder apart from the
// library's: every request class given the vectors' sample arguments writes
// exactly the vector's bytes, and every reply and notification vector parses
// as its name says (well formed, cut or with bytes after it).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "realm/realmmessage.h"
#include "realm/realmnotify.h"
#include "realm/realmreply.h"

namespace fs = std::filesystem;

namespace {

// Compares the message classes with hex files in a fixture folder, in both directions. Sample
// builds one request for each type number it knows, from fixed texts and sets, and the first test
// serializes it and compares the bytes with request-N.hex. The second test walks the folder and
// lets each file's name choose the parser and the expected outcome. A new request class therefore
// needs both a case in Sample and a vector file, and changing a sample value means changing its
// vector.
const std::string kFolder = std::string(ORU_FIXTURES) + "/realm/";

// White space is removed before the digits are paired, so a line break may fall anywhere, even
// inside a byte: "01 0", then "A" on the next line, gives 01 0A. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<uint8_t> ReadHex(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string digits;
    for (char c : text.str())
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    std::vector<uint8_t> out;
    // The bound i + 1 leaves out an odd last digit. std::stoi throws on a pair that does not start
    // with a hex digit, which fails the test.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// The sample text argument i of request type t, as the vectors' writer makes it.
std::u16string Text(int t, int i) {
    // Argument 1 of type 12 becomes "t12.1". Type and position are both in the text, so swapped
    // arguments or a wrong class show up in the bytes.
    std::string s = "t" + std::to_string(t) + "." + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// One attribute through each of the three Add calls, with a negative number among them.
RealmGameAttributeSet SampleSet() {
    RealmGameAttributeSet set;
    set.AddText(3, u"abc", 0);
    set.AddNumber(7, 5, 1);
    set.AddNumberPair(9, -2, 8, 3);
    return set;
}

// Returns null for numbers without a class here: 38, 42 to 65, and 75 upwards. The first test
// relies on that null to demand that no vector file exists for such a number.
std::unique_ptr<RealmRequest> Sample(int type) {
    const uint32_t c = 1;
    auto T = [type](int i) { return Text(type, i); };
    switch (type) {
    case 0: return std::make_unique<RealmRequestType0>(c, T(0), T(1), T(2));
    case 1: return std::make_unique<RealmRequestType1>(c, T(0), T(1));
    case 2: return std::make_unique<RealmRequestType2>(c, T(0), T(1));
    case 3: return std::make_unique<RealmRequestType3>(c, T(0), T(1), T(2));
    case 4: return std::make_unique<RealmRequestType4>(c, T(0), T(1), T(2));
    case 5: return std::make_unique<RealmRequestType5>(c, T(0));
    case 6: return std::make_unique<RealmRequestType6>(c, T(0), T(1), T(2), T(3), T(4));
    case 7: return std::make_unique<RealmRequestType7>(c, T(0));
    case 8: return std::make_unique<RealmRequestType8>(c, T(0), T(1), T(2));
    case 9: return std::make_unique<RealmRequestType9>(c, T(0), T(1));
    case 10: return std::make_unique<RealmRequestType10>(c, T(0), 5, 0, 0, 0, T(1), SampleSet(), u"1.2.3.4:4017");
    case 11: return std::make_unique<RealmRequestType11>(c, T(0));
    case 12: return std::make_unique<RealmRequestType12>(c, T(0), T(1));
    case 13: return std::make_unique<RealmRequestType13>(c, T(0), T(1));
    case 14: return std::make_unique<RealmRequestType14>(c, T(0));
    case 15: return std::make_unique<RealmRequestType15>(c);
    case 16: return std::make_unique<RealmRequestType16>(c);
    case 17: return std::make_unique<RealmRequestType17>(c, T(0), T(1));
    case 18: return std::make_unique<RealmRequestType18>(c, T(0));
    case 19: return std::make_unique<RealmRequestType19>(c, T(0));
    case 20: return std::make_unique<RealmRequestType20>(c, T(0), T(1), T(2));
    case 21: return std::make_unique<RealmRequestType21>(c, T(0), T(1));
    case 22: return std::make_unique<RealmRequestType22>(c, T(0), T(1));
    case 23: return std::make_unique<RealmRequestType23>(c, T(0));
    case 24: return std::make_unique<RealmRequestType24>(c, T(0), 5, 0, 0, 0xFFFFFFFF, SampleSet(), 1, 10, 5);
    case 25: return std::make_unique<RealmRequestType25>(c, T(0), T(1), T(2));
    case 26:
    case 35: {
        // Only the first record is set. records[1], first[0] and pairSets[0] stay as constructed,
        // so elements without content are passed along with filled ones.
        RealmValueRecord records[2];
        records[0].Set(u"r1", 9, true, 2);
        // These arrays are locals that end with the return, while Serialize runs later in the
        // test, so the request must not depend on them after its constructor.
        if (type == 26) {
            RealmTextNumberSet first[2], second[1];
            first[1].Add(u"n", 4);
            second[0].Add(u"m", 0xDEADBEEF);
            return std::make_unique<RealmRequestType26>(c, T(0), 77, records, first, 2, second, 1);
        }
        RealmTextPairSet pairs, pairSets[2];
        pairs.Add(true, u"a", u"b");
        pairSets[1].Add(false, u"c", u"");
        return std::make_unique<RealmRequestType35>(c, T(0), 0xFF, -1, records, 2, pairs, pairSets);
    }
    case 27: return std::make_unique<RealmRequestType27>(c, T(0), T(1), T(2));
    case 28: return std::make_unique<RealmRequestType28>(c, T(0), T(1));
    case 29: return std::make_unique<RealmRequestType29>(c, T(0), T(1));
    case 30: return std::make_unique<RealmRequestType30>(c, T(0), T(1), T(2));
    case 31: return std::make_unique<RealmRequestType31>(c, T(0), T(1), T(2));
    case 32: return std::make_unique<RealmRequestType32>(c);
    case 33: return std::make_unique<RealmRequestType33>(c, T(0), T(1), T(2));
    case 34: return std::make_unique<RealmRequestType34>(c, T(0), T(1), T(2));
    case 36: return std::make_unique<RealmRequestType36>(c, T(0));
    case 37: return std::make_unique<RealmRequestType37>(c, T(0), 0xABCDEF01, nullptr);
    // The length 10 is given because the text has a 0 byte inside: 6 + 1 + 3. Built from the bare
    // literal, the string would end after "client".
    case 39: return std::make_unique<RealmRequestType39>(c, std::string("client\0key", 10));
    case 40: return std::make_unique<RealmRequestType40>(c, T(0), T(1), T(2));
    case 41: return std::make_unique<RealmRequestType41>(c, T(0), T(1), T(2));
    case 66: return std::make_unique<RealmRequestType66>(c, "en", "US");
    case 67: return std::make_unique<RealmRequestType67>(c);
    case 68: return std::make_unique<RealmRequestType68>(c, T(0), 2, SampleSet(), u"1.2.3.4:4017");
    case 69: return std::make_unique<RealmRequestType69>(c, T(0));
    case 70: return std::make_unique<RealmRequestType70>(c, T(0), T(1));
    case 71: return std::make_unique<RealmRequestType71>(c, T(0));
    case 72: return std::make_unique<RealmRequestType72>(c, T(0), T(1));
    case 73: return std::make_unique<RealmRequestType73>(c, T(0), T(1));
    case 74: return std::make_unique<RealmRequestType74>(c, T(0), T(1));
    default: return nullptr;
    }
}

}  // namespace

TEST(RealmVectors, EveryRequestClassWritesItsVector) {
    int seen = 0;
    // The loop runs past the highest type, 74, so that a vector file with no class for it is
    // noticed as well.
    for (int type = 0; type < 80; type++) {
        std::unique_ptr<RealmRequest> request = Sample(type);
        std::string path = kFolder + "request-" + std::to_string(type) + ".hex";
        // Class and file must both exist or both be missing.
        ASSERT_EQ(request != nullptr, fs::exists(path)) << path;
        if (!request) continue;
        seen++;
        // Four different bytes, so a wrong byte order in the track cannot go unnoticed.
        request->SetTrack(0x01020304);
        uint32_t length = 0;
        const uint8_t* body = request->Serialize(&length);
        EXPECT_EQ(std::vector<uint8_t>(body, body + length), ReadHex(path)) << type;
    }
    // Without this check, a loop that compared nothing would pass.
    EXPECT_GT(seen, 0);
}

TEST(RealmVectors, RepliesAndNotificationsParseAsTheirNamesSay) {
    // The iterator throws if the folder is missing, so a wrong fixture path fails the test instead
    // of passing with no files.
    for (const fs::directory_entry& entry : fs::directory_iterator(kFolder)) {
        std::string name = entry.path().stem().string();
        // Request files pass this filter but match neither prefix below, so they are left to the
        // first test.
        if (entry.path().extension() != ".hex" || name.find("example") != std::string::npos) continue;
        std::vector<uint8_t> body = ReadHex(entry.path().string());
        bool cut = name.ends_with("-cut");
        if (name.starts_with("reply-")) {
            // The type comes from the first two bytes of the body, not from the number in the file
            // name.
            RealmFieldReply reply(RealmWire::GetU16(body.data()), 0);
            reply.Parse(body.data(), body.size());
            // Only "-cut" changes the expected result. A reply vector with bytes after its last
            // field must still parse as OK.
            EXPECT_EQ(reply.Result(), cut ? REALM_RESULT_MALFORMED : REALM_RESULT_OK) << name;
        } else if (name.starts_with("notification-")) {
            // The notification gets the payload without its 6 bytes of type and track. Even a cut
            // vector must hold those 6 bytes, or the size passed here would wrap around.
            RealmNotification n(RealmWire::GetU16(body.data()), body.data() + 6, body.size() - 6);
            // A cut body still has a layout, since the layout goes with the type; only Short()
            // tells the two apart.
            EXPECT_NE(n.Layout(), nullptr) << name;
            EXPECT_EQ(n.Short(), cut) << name;
        }
    }
}
