// Delta files: the encoder and merge agree, every malformed record is
// refused before anything is kept, and gzip bodies end where their trailer
// says.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "patcher/patchdelta.h"
#include "tests/patcher/patch_fixture.h"

namespace {

// std::mt19937 yields the same sequence for a seed on every platform, so a failing merge can be
// repeated exactly. Different seeds keep the old files of the two tests unrelated.
std::vector<unsigned char> Bytes(size_t n, unsigned seed) {
    std::mt19937 r(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = (unsigned char)r();
    return v;
}

// Appends x with its most significant byte first, the order in which every word of a delta is
// stored: 10 becomes 00 00 00 0A. The shift counter must be signed, since the loop ends when it
// drops to -8.
void Be(std::vector<unsigned char>* v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v->push_back((unsigned char)(x >> s));
}

TEST(PatchDelta, EncodedDeltasMergeBackToTheNewData) {
    std::vector<unsigned char> old = Bytes(20000, 1);
    std::vector<unsigned char> now = old;
    // One edit of each sort: 100 bytes removed, 300 inserted, 50 single bytes changed, which
    // leaves 20200 bytes. The last change falls at 49 * 301 = 14749, so the positions never wrap
    // and no byte is flipped back.
    now.erase(now.begin() + 5000, now.begin() + 5100);
    now.insert(now.begin() + 12000, 300, 'x');
    for (int i = 0; i < 50; i++) now[(size_t)i * 301 % now.size()] ^= 0x5a;
    // The empty vectors cover a file that shrinks to nothing and one built without any old data,
    // where every byte has to be a literal.
    struct Case {
        std::vector<unsigned char> from, to;
    } const cases[] = {{old, now}, {old, {}}, {{}, now}, {old, old}};
    for (const Case& c : cases) {
        std::vector<unsigned char> delta = patchdelta_Encode(c.from.data(), c.from.size(), c.to.data(), c.to.size(), 8);
        std::vector<unsigned char> out;
        ASSERT_EQ(patchdelta_MergeMemory(delta.data(), delta.size(), c.from.data(), c.from.size(), &out),
                  PatchDeltaFault::None);
        EXPECT_EQ(out, c.to);
    }
    // Similar data makes a delta far smaller than the file.
    std::vector<unsigned char> delta = patchdelta_Encode(old.data(), old.size(), now.data(), now.size(), 8);
    // The limit here is 20200 / 4 = 5050 bytes, which an encoder that fell back to literals for
    // the whole file could not meet.
    EXPECT_LT(delta.size(), now.size() / 4);
}

TEST(PatchDelta, MalformedRecordsAreRefused) {
    std::vector<unsigned char> old = Bytes(100, 2);
    // A delta opens with two words, the value 1 and the length of the output it announces. Records
    // follow from byte 8 on.
    auto header = [](uint32_t length) {
        std::vector<unsigned char> v;
        Be(&v, 1);
        Be(&v, length);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> delta;
        PatchDeltaFault fault;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", {0, 0, 0, 1, 0, 0}, PatchDeltaFault::Header});
    {
        auto d = header(10);
        // A negative count introduces that many literal bytes, so -10 promises ten.
        Be(&d, (uint32_t)-10);
        d.insert(d.end(), 5, 'a');  // five of the ten literal bytes
        cases.push_back({"literal past the data", d, PatchDeltaFault::Truncated});
    }
    {
        auto d = header(10);
        // The copy would read old bytes 95 to 104, but the old file ends at 99.
        Be(&d, 10);
        Be(&d, 95);
        cases.push_back({"copy beyond the old file", d, PatchDeltaFault::CopyOutside});
    }
    {
        auto d = header(10);
        Be(&d, 10);
        Be(&d, 0xFFFFFFF0u);  // an offset that wraps a 32-bit sum
        cases.push_back({"copy offset wrapping", d, PatchDeltaFault::CopyOutside});
    }
    {
        auto d = header(10);
        // INT32_MIN has no positive counterpart in 32 bits, so it cannot be negated into a literal
        // length and has a fault of its own.
        Be(&d, (uint32_t)INT32_MIN);
        cases.push_back({"n = INT32_MIN", d, PatchDeltaFault::BadLength});
    }
    {
        auto d = header(4);
        // The copy itself lies well inside the old file, so only the announced length of 4 can
        // refuse it.
        Be(&d, 10);
        Be(&d, 0);
        cases.push_back({"output longer than announced", d, PatchDeltaFault::TooLong});
    }
    {
        auto d = header(20);
        // The records end cleanly after 10 of 20 bytes, so the shortage shows only once all of
        // them have been read.
        Be(&d, 10);
        Be(&d, 0);
        cases.push_back({"output shorter than announced", d, PatchDeltaFault::WrongLength});
    }
    {
        auto d = header(10);
        Be(&d, 10);
        d.push_back(0);  // the copy's offset cut short
        cases.push_back({"copy record cut short", d, PatchDeltaFault::Truncated});
    }
    for (const Case& c : cases) {
        std::vector<unsigned char> out;
        EXPECT_EQ(patchdelta_MergeMemory(c.delta.data(), c.delta.size(), old.data(), old.size(), &out), c.fault)
            << c.what;
    }
    // A copy of 0 bytes is a record of 8 bytes and writes nothing.
    auto d = header(0);
    Be(&d, 0);
    Be(&d, 0);
    std::vector<unsigned char> out;
    EXPECT_EQ(patchdelta_MergeMemory(d.data(), d.size(), old.data(), old.size(), &out), PatchDeltaFault::None);
    EXPECT_TRUE(out.empty());
}

TEST(PatchGunzip, BodiesEndAtTheirTrailer) {
    std::string text(50000, 'q');
    for (size_t i = 0; i < text.size(); i += 7) text[i] = (char)('a' + i % 26);
    std::string gz = patchtest::Gzip(text);
    std::string corrupt = gz;
    // The trailer is four bytes of CRC-32 and then four of length, so the sixth byte from the end
    // belongs to the CRC.
    corrupt[corrupt.size() - 6] ^= 0x40;  // the trailer's CRC-32
    std::string garbled = gz;
    garbled[20] ^= 0xff;
    struct Case {
        const char* what;
        std::string body;
        size_t limit;
        int result;
        bool gzip;
    } const cases[] = {
        {"whole", gz, 1000000, 0, true},
        {"truncated", gz.substr(0, gz.size() / 2), 1000000, -5, true},
        {"no trailer", gz.substr(0, gz.size() - 8), 1000000, -5, true},
        {"wrong trailer", corrupt, 1000000, -3, true},
        {"over the limit", gz, 1000, -6, true},
        {"not gzip data: copied unchanged", "plain text", 1000, 0, false},
    };
    for (const Case& c : cases) {
        std::string out;
        bool gzip = false;
        EXPECT_EQ(patchdelta_Gunzip((const unsigned char*)c.body.data(), c.body.size(), c.limit, &out, &gzip), c.result)
            << c.what;
        // The flag is checked on failures too: a gzip body that is refused must still be reported
        // as gzip.
        EXPECT_EQ(gzip, c.gzip) << c.what;
        // After a failure the contents of out are left open, so they are compared only on success.
        if (c.result == 0) {
            EXPECT_EQ(out, c.gzip ? text : c.body) << c.what;
        }
    }
    std::string out;
    bool gzip;
    // Where the decoder notices the damage depends on the compressed stream, so any nonzero result
    // will do.
    EXPECT_NE(patchdelta_Gunzip((const unsigned char*)garbled.data(), garbled.size(), 1000000, &out, &gzip), 0);
}

}  // namespace
