// Realm field encryption: AES-256, each 16-byte block on its own, over a
// length-prefixed, zero-padded form:
//
//   L (u32, little-endian) | the L bytes, zero bytes up to 16 x (L / 16 + 1),
//                            encrypted block by block
//
// so 0 bytes become 20, 15 become 20, 16 become 36. The same text under the
// same key always gives the same bytes.
//
// The client key text (sent in the clear to name the program) and the fixed
// key (under which the server sends the session key) are build settings
// (ORU_REALM_CLIENT_KEY, ORU_REALM_FIXED_KEY) that must match the server's.
// They are in every copy of the program, so this encryption protects nothing
// against someone who holds the program; it is kept because the service
// expects the form. Neither key nor the session key is ever logged.
//
// Decryption checks the form before it touches a byte: M >= 20,
// (M - 4) % 16 == 0, L <= M - 4; a text field also needs an even L. A form
// that breaks one of these is malformed: the result is empty and false.
// Encryption or decryption under a key that is not exactly 32 bytes is
// refused the same way, so the cipher never reads beyond a key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr size_t REALM_KEY_SIZE = 32;

class RealmCrypt {
public:
    RealmCrypt();
    virtual ~RealmCrypt();
    RealmCrypt(const RealmCrypt&) = delete;
    RealmCrypt& operator=(const RealmCrypt&) = delete;

    const std::string& GetClientKeyText() const { return clientKey_; }
    // The session key, decrypted from the key-exchange reply. False (and out
    // empty) for a malformed form.
    bool DecryptWithFixedKey(const std::string& in, std::string* out) const;
    // False, and no key installed (the old one cleared), unless key is 32 bytes.
    bool SetSessionKey(const std::string& key);
    bool HasSessionKey() const { return session_.size() == REALM_KEY_SIZE; }
    // Overwrites the session key with zeros and forgets it.
    void ClearSessionKey();
    // Makes a random 32-byte session key, each byte uniform in 0..254 (never
    // 255), installs it and returns a copy. The bytes come from the system's
    // random source, not the process-wide rand(): a key must not be
    // predictable, and the game's own uses of rand() must not be disturbed.
    // Empty, and no key installed, when the system gives no random bytes.
    std::string GenerateSessionKey();
    bool EncryptWithSessionKey(const std::string& in, std::string* out) const;
    bool DecryptWithSessionKey(const std::string& in, std::string* out) const;
    // The text-field form under the session key, in place (false, and the
    // text empty, without a session key or for a malformed form).
    bool EncryptTextWithSessionKey(std::u16string* text) const { return EncryptText(session_, text); }
    bool DecryptTextWithSessionKey(std::u16string* text) const { return DecryptText(session_, text); }

    // The cipher itself under any 32-byte key (false for another length).
    static bool Encrypt(const std::string& key, const std::string& in, std::string* out);
    static bool Decrypt(const std::string& key, const std::string& in, std::string* out);
    // 16-bit text fields: the units as bytes, low byte first, and the
    // encrypted form back as units (always an even number of bytes).
    static bool EncryptText(const std::string& key, std::u16string* text);
    static bool DecryptText(const std::string& key, std::u16string* text);

    // The start-up self-test, run once per process at the first construction
    // of a RealmCrypt: a generated key encrypts and decrypts "Hello world!".
    // How many times it has run (0 or 1), and whether the text came back.
    static int StartupSelfTestRuns();
    static bool StartupSelfTestPassed();

private:
    struct NoSelfTest {};
    explicit RealmCrypt(NoSelfTest);
    static void RunStartupSelfTest();

    std::string clientKey_;
    std::string fixedKey_;
    std::string session_;
};

// A text a queued request keeps plain until it is sealed and sent (account
// names, passwords, session texts). Every copy wipes its whole buffer when it
// goes (after the request is sealed and sent, when it is dropped, when the
// client is destroyed) or is wiped. The live copies can be looked into, for
// tests. Main thread only, like the rest of the client.
class RealmPlainText {
public:
    RealmPlainText();
    explicit RealmPlainText(const char16_t* text);
    RealmPlainText(const RealmPlainText& other);
    RealmPlainText& operator=(const RealmPlainText& other);
    ~RealmPlainText();
    const std::u16string& Text() const { return text_; }
    // Zeroes every unit of the buffer (its whole capacity) and empties it.
    void Wipe();
    // Calls f with each live copy's buffer, over its whole capacity.
    static void ForEachLive(const std::function<void(const char16_t* units, size_t capacity)>& f);

private:
    std::u16string text_;
};

// Zeroes every unit of a text's buffer (its whole capacity) and empties it.
void RealmWipeText(std::u16string* text);

// The build settings, for the test server and the tests.
const char* RealmBuildClientKey();
const char* RealmBuildFixedKey();
