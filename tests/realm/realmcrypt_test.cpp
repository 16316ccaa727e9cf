// The field cipher: the published AES-256 vector, the padded form's sizes,
// round trips, and the form checks on decryption.
#include "realm/realmcrypt.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

// Takes two digits at a time, so "0f10" gives the bytes 15 and 16. An odd digit at the end is
// dropped, and a pair that does not start with a hex digit makes stoi throw.
std::string Hex(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

const std::string kKey = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

TEST(RealmCrypt, Fips197Aes256Vector) {
    // One full block of plain text: the form pads a second block of zeros.
    std::string out;
    ASSERT_TRUE(RealmCrypt::Encrypt(kKey, Hex("00112233445566778899aabbccddeeff"), &out));
    // 4 bytes of length and two blocks of 16. The length is stored low byte first, and the
    // expected text is given its size of 4 because a plain literal would end at the first zero.
    ASSERT_EQ(out.size(), 36u);
    EXPECT_EQ(out.substr(0, 4), std::string("\x10\0\0\0", 4));
    EXPECT_EQ(out.substr(4, 16), Hex("8ea2b7ca516745bfeafc49904b496089"));
    std::string back;
    ASSERT_TRUE(RealmCrypt::Decrypt(kKey, out, &back));
    EXPECT_EQ(back, Hex("00112233445566778899aabbccddeeff"));
}

TEST(RealmCrypt, FormSizesAndRoundTrips) {
    struct Case {
        size_t length, form;
    } const cases[] = {{0, 20}, {1, 20}, {15, 20}, {16, 36}, {17, 36}, {100, 116}};
    // The form is 4 + 16 * (length / 16 + 1) bytes: 15 gives 4 + 16 = 20, 16 already needs another
    // block and gives 36, and 100 gives 4 + 112 = 116.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string plain(c.length, 'x');
        // The first byte is zero, so the text of length 1 is a single zero byte. Only the stored
        // length can tell it from the zeros of the padding.
        for (size_t i = 0; i < c.length; i++) plain[i] = static_cast<char>(i * 13);
        std::string a, b, back;
        ASSERT_TRUE(RealmCrypt::Encrypt(kKey, plain, &a));
        ASSERT_TRUE(RealmCrypt::Encrypt(kKey, plain, &b));
        EXPECT_EQ(a.size(), c.form);
        EXPECT_EQ(a, b);  // the same text under one key gives the same bytes
        ASSERT_TRUE(RealmCrypt::Decrypt(kKey, a, &back));
        EXPECT_EQ(back, plain);
    }
}

TEST(RealmCrypt, TextFieldsOfEightUnitsBecomeEighteenAndComeBack) {
    std::u16string text = u"abcdefgh";
    ASSERT_TRUE(RealmCrypt::EncryptText(kKey, &text));
    // Eight units are 16 bytes, which seal to 36 bytes or 18 units. Empty text still takes one
    // block: 20 bytes, 10 units.
    EXPECT_EQ(text.size(), 18u);
    ASSERT_TRUE(RealmCrypt::DecryptText(kKey, &text));
    EXPECT_EQ(text, u"abcdefgh");
    std::u16string empty;
    ASSERT_TRUE(RealmCrypt::EncryptText(kKey, &empty));
    EXPECT_EQ(empty.size(), 10u);
    ASSERT_TRUE(RealmCrypt::DecryptText(kKey, &empty));
    EXPECT_TRUE(empty.empty());
}

TEST(RealmCrypt, MalformedFormsAreRefusedEmpty) {
    std::string good;
    ASSERT_TRUE(RealmCrypt::Encrypt(kKey, "hello, a text of two blocks", &good));
    ASSERT_EQ(good.size(), 36u);
    std::string longLength = good;
    // The 27 bytes of text fill two blocks, so 32 is the largest length that could fit and 33 is
    // one too many. The other change sets the top bit of the length, which would be negative if
    // read as signed.
    longLength[0] = 33;  // L beyond the 32 bytes after it
    std::string hugeLength = good;
    hugeLength[3] = '\x80';
    const std::string forms[] = {
        "", std::string(4, '\0'), good.substr(0, 19), good + "x", good.substr(0, 35), longLength, hugeLength};
    for (const std::string& f : forms) {
        SCOPED_TRACE(f.size());
        // Starts out filled, so the check below shows that a refusal clears the output.
        std::string out = "old";
        EXPECT_FALSE(RealmCrypt::Decrypt(kKey, f, &out));
        EXPECT_TRUE(out.empty());
    }
    // A text field needs an even number of bytes.
    std::string odd;
    // Three bytes seal to a valid form of 20, so the cipher itself has nothing to refuse. The
    // failure comes from the three bytes that do not make whole 16-bit units.
    ASSERT_TRUE(RealmCrypt::Encrypt(kKey, "abc", &odd));
    std::u16string units;
    for (size_t i = 0; i < odd.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(odd[i]) | (static_cast<uint8_t>(odd[i + 1]) << 8)));
    EXPECT_FALSE(RealmCrypt::DecryptText(kKey, &units));
    EXPECT_TRUE(units.empty());
}

TEST(RealmCrypt, OnlyThirtyTwoByteKeysAreUsed) {
    RealmCrypt crypt;
    std::string out;
    EXPECT_FALSE(crypt.HasSessionKey());
    EXPECT_FALSE(crypt.EncryptWithSessionKey("x", &out));
    // A refused key must leave the object without one, which the next check confirms.
    EXPECT_FALSE(crypt.SetSessionKey(std::string(16, 'k')));
    EXPECT_FALSE(crypt.HasSessionKey());
    EXPECT_FALSE(RealmCrypt::Encrypt(std::string(31, 'k'), "x", &out));
    ASSERT_TRUE(crypt.SetSessionKey(kKey));
    EXPECT_TRUE(crypt.EncryptWithSessionKey("x", &out));
    crypt.ClearSessionKey();
    EXPECT_FALSE(crypt.HasSessionKey());
    EXPECT_FALSE(crypt.EncryptWithSessionKey("x", &out));
}

TEST(RealmCrypt, SessionKeyComesBackFromTheFixedKeyForm) {
    RealmCrypt crypt;
    std::string sealed, key;
    ASSERT_TRUE(RealmCrypt::Encrypt(RealmBuildFixedKey(), kKey, &sealed));
    ASSERT_TRUE(crypt.DecryptWithFixedKey(sealed, &key));
    EXPECT_EQ(key, kKey);
    EXPECT_EQ(crypt.GetClientKeyText().size(), 32u);
}

}  // namespace

TEST(RealmCrypt, StartupSelfTestRunsOncePerProcessAndPasses) {
    // Two objects are made, yet the count stays at 1. It belongs to the process, so the check
    // holds whichever tests ran before.
    RealmCrypt first;
    RealmCrypt second;
    EXPECT_EQ(RealmCrypt::StartupSelfTestRuns(), 1);
    EXPECT_TRUE(RealmCrypt::StartupSelfTestPassed());
}

// A thousand keys of 32 bytes give 32,000 draws. The count of one value spreads by about 11 around
// 125, so the floor of 60 lies almost six spreads below and chance will hardly reach it.
TEST(RealmCrypt, GeneratedSessionKeysAreInstalledUniformAndNever255) {
    RealmCrypt crypt;
    std::set<std::string> keys;
    std::array<int, 256> seen{};
    for (int i = 0; i < 1000; i++) {
        std::string key = crypt.GenerateSessionKey();
        ASSERT_EQ(key.size(), REALM_KEY_SIZE);
        keys.insert(key);
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        for (char c : key) seen[static_cast<uint8_t>(c)]++;
    }
    EXPECT_EQ(keys.size(), 1000u);  // 256 random bits each: a repeat means no randomness
    EXPECT_EQ(seen[255], 0);
    // 32,000 draws over 255 values: about 125 each; every value shows up.
    for (int v = 0; v < 255; v++) EXPECT_GT(seen[v], 60) << v;

    // The key returned is the one installed: text sealed under it opens with it.
    std::string key = crypt.GenerateSessionKey();
    std::string sealed, opened;
    // Sealing uses the key inside the object and opening uses the returned copy, so the text comes
    // back only if the two are the same.
    ASSERT_TRUE(crypt.EncryptWithSessionKey("Hello world!", &sealed));
    ASSERT_TRUE(RealmCrypt::Decrypt(key, sealed, &opened));
    EXPECT_EQ(opened, "Hello world!");
}
