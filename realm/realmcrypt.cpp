// Realm field encryption over libtomcrypt's AES (see realmcrypt.h).
#include "realm/realmcrypt.h"

#include <sys/random.h>
#include <tomcrypt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#ifndef ORU_REALM_CLIENT_KEY
#error "ORU_REALM_CLIENT_KEY must be set by the build"
#endif
#ifndef ORU_REALM_FIXED_KEY
#error "ORU_REALM_FIXED_KEY must be set by the build"
#endif

namespace {

// Seals and opens realm fields with AES under a 32-byte key, and overwrites key and plain text
// buffers after use. Encrypt and Decrypt do the work; the text versions wrap them by turning
// 16-bit units into bytes and back, and the member versions supply the fixed key or the session
// key. The session key starts empty and must be set or generated first, as an empty key is
// refused. RealmPlainText objects enter themselves in a shared list while they live and wipe their
// text when destroyed.
void Wipe(std::string* s) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as stores that
    // are never read.
    volatile char* p = s->data();
    for (size_t i = 0; i < s->size(); i++) p[i] = 0;
    s->clear();
}

// Every unit of the buffer, not only those in use: a text that shrank
// leaves its old units beyond its size.
void WipeUnits(std::u16string* s) {
    // Growing to the present capacity does not reallocate, so the loop below covers the very
    // buffer that held the text.
    s->resize(s->capacity());
    volatile char16_t* p = s->data();
    for (size_t i = 0; i < s->size(); i++) p[i] = 0;
    s->clear();
}

// The live plain texts of queued requests.
std::vector<RealmPlainText*>& LivePlainTexts() {
    // Built on first use, inside the constructor of the first RealmPlainText, so it is ready for
    // global objects too and is destroyed after them.
    static std::vector<RealmPlainText*> live;
    return live;
}

std::once_flag gSelfTestOnce;
std::atomic<int> gSelfTestRuns{0};
std::atomic<bool> gSelfTestPassed{false};

// Fills out from the system's random source; false when it cannot.
bool RandomBytes(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = getrandom(out + got, n - got, 0);
        // A signal can interrupt the call before any byte arrives, so it is tried again; a short
        // read simply continues at got.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

const char* RealmBuildClientKey() { return ORU_REALM_CLIENT_KEY; }
const char* RealmBuildFixedKey() { return ORU_REALM_FIXED_KEY; }

RealmCrypt::RealmCrypt() : clientKey_(ORU_REALM_CLIENT_KEY), fixedKey_(ORU_REALM_FIXED_KEY) {
    std::call_once(gSelfTestOnce, RunStartupSelfTest);
}

// Lets the self-test make its probe: the public constructor would enter call_once again from
// inside itself and could hang.
RealmCrypt::RealmCrypt(NoSelfTest) : clientKey_(ORU_REALM_CLIENT_KEY), fixedKey_(ORU_REALM_FIXED_KEY) {}

// A cipher that does not give back what it was given would corrupt every
// field of every session; say so once, at the start, rather than through
// failed logins later.
void RealmCrypt::RunStartupSelfTest() {
    RealmCrypt probe{NoSelfTest{}};
    const std::string text = "Hello world!";
    std::string sealed, opened;
    // The 12 bytes of text must make 4 + 16 x (12 / 16 + 1) = 20 sealed bytes.
    bool ok = probe.GenerateSessionKey().size() == REALM_KEY_SIZE && probe.EncryptWithSessionKey(text, &sealed) &&
              sealed.size() == 20 && sealed.substr(4) != text && probe.DecryptWithSessionKey(sealed, &opened) &&
              opened == text;
    gSelfTestRuns++;
    gSelfTestPassed = ok;
    if (!ok) std::fputs("realm: the field encryption self-test failed; realm sessions will not work\n", stderr);
}

int RealmCrypt::StartupSelfTestRuns() { return gSelfTestRuns; }
bool RealmCrypt::StartupSelfTestPassed() { return gSelfTestPassed; }

std::string RealmCrypt::GenerateSessionKey() {
    // The old key goes first, so a failure below leaves no key installed.
    Wipe(&session_);
    std::string key(REALM_KEY_SIZE, '\0');
    size_t filled = 0;
    uint8_t pool[64];
    // Rejecting 255 rather than taking each byte modulo 255 keeps every value
    // equally likely.
    while (filled < REALM_KEY_SIZE) {
        if (!RandomBytes(pool, sizeof pool)) {
            std::fputs("realm: no random bytes for a session key\n", stderr);
            zeromem(pool, sizeof pool);
            Wipe(&key);
            return {};
        }
        // 64 bytes are drawn for a 32-byte key, so a second draw is needed only when 33 or more of
        // them are 255.
        for (size_t i = 0; i < sizeof pool && filled < REALM_KEY_SIZE; i++)
            if (pool[i] != 255) key[filled++] = static_cast<char>(pool[i]);
    }
    zeromem(pool, sizeof pool);
    session_ = key;
    return key;
}

RealmCrypt::~RealmCrypt() {
    Wipe(&session_);
    Wipe(&fixedKey_);
}

// in and out must be different strings, since out is cleared before in is read. On failure out is
// left empty.
bool RealmCrypt::Encrypt(const std::string& key, const std::string& in, std::string* out) {
    out->clear();
    // The size limit keeps the length prefix and the padded size within 32 bits: 0x7FFFFFF0 bytes
    // pad to 0x80000000.
    if (key.size() != REALM_KEY_SIZE || in.size() > 0x7FFFFFF0u) return false;
    symmetric_key schedule;
    if (rijndael_setup(reinterpret_cast<const unsigned char*>(key.data()), 32, 0, &schedule) != CRYPT_OK) {
        std::fputs("!!!UNABLE TO SETUP CRYPT KEY", stderr);
        return false;
    }
    // At least one zero byte is added, even to a whole number of blocks: 20 bytes pad to 32, and
    // 32 pad to 48.
    size_t n = 16 * (in.size() / 16 + 1);
    std::string plain(n, '\0');
    std::memcpy(plain.data(), in.data(), in.size());
    out->resize(4 + n);
    uint32_t l = static_cast<uint32_t>(in.size());
    // Low byte first on any host: a length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; i++) (*out)[i] = static_cast<char>(l >> (8 * i));
    bool ok = true;
    for (size_t at = 0; at < n && ok; at += 16)
        ok = rijndael_ecb_encrypt(reinterpret_cast<const unsigned char*>(plain.data() + at),
                                  reinterpret_cast<unsigned char*>(out->data() + 4 + at), &schedule) == CRYPT_OK;
    // The schedule is derived from the key and is as sensitive, so it is wiped whether or not the
    // blocks succeeded.
    zeromem(&schedule, sizeof schedule);
    Wipe(&plain);
    if (!ok) out->clear();
    return ok;
}

bool RealmCrypt::Decrypt(const std::string& key, const std::string& in, std::string* out) {
    out->clear();
    size_t m = in.size();
    // The minimum of 20 is tested before m - 4 is computed, which would wrap for a shorter input,
    // and it also covers the four prefix bytes read below.
    if (key.size() != REALM_KEY_SIZE || m < 20 || (m - 4) % 16 != 0) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    // The top byte is cast before its shift, because a value of 128 or more shifted by 24 does not
    // fit a signed int.
    uint32_t l = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (l > m - 4) return false;
    symmetric_key schedule;
    if (rijndael_setup(reinterpret_cast<const unsigned char*>(key.data()), 32, 0, &schedule) != CRYPT_OK) {
        std::fputs("!!!UNABLE TO SETUP CRYPT KEY", stderr);
        return false;
    }
    std::string plain(m - 4, '\0');
    bool ok = true;
    for (size_t at = 0; at < m - 4 && ok; at += 16)
        ok = rijndael_ecb_decrypt(p + 4 + at, reinterpret_cast<unsigned char*>(plain.data() + at), &schedule) ==
             CRYPT_OK;
    zeromem(&schedule, sizeof schedule);
    // Keeps the first l bytes and so drops the padding: a 36-byte form with l = 20 gives 20 of its
    // 32 decrypted bytes.
    if (ok) out->assign(plain.data(), l);
    Wipe(&plain);
    return ok;
}

bool RealmCrypt::EncryptText(const std::string& key, std::u16string* text) {
    std::string bytes;
    // Reserving the full size keeps push_back from reallocating, which would free partial copies
    // of the plain text unwiped.
    bytes.reserve(2 * text->size());
    for (char16_t c : *text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::string form;
    bool ok = Encrypt(key, bytes, &form);
    Wipe(&bytes);
    // Done before the result is checked, so the plain text is gone and the text empty on failure
    // as well.
    WipeUnits(text);
    if (!ok) return false;
    // The form is 4 bytes plus whole blocks, always even, so no byte is left over: one unit makes
    // 2 bytes, sealed as 20, which come back as 10 units.
    for (size_t i = 0; i + 1 < form.size(); i += 2)
        text->push_back(
            static_cast<char16_t>(static_cast<uint8_t>(form[i]) | (static_cast<uint8_t>(form[i + 1]) << 8)));
    return true;
}

bool RealmCrypt::DecryptText(const std::string& key, std::u16string* text) {
    std::string form;
    for (char16_t c : *text) {
        form.push_back(static_cast<char>(c & 0xFF));
        form.push_back(static_cast<char>(c >> 8));
    }
    text->clear();
    std::string bytes;
    if (!Decrypt(key, form, &bytes) || bytes.size() % 2 != 0) {
        // An odd length is found only after decryption, when bytes already holds plain text.
        Wipe(&bytes);
        return false;
    }
    for (size_t i = 0; i < bytes.size(); i += 2)
        text->push_back(
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    Wipe(&bytes);
    return true;
}

bool RealmCrypt::DecryptWithFixedKey(const std::string& in, std::string* out) const {
    return Decrypt(fixedKey_, in, out);
}

bool RealmCrypt::SetSessionKey(const std::string& key) {
    // Wiped before the length check, so a refused key also ends the use of the earlier one.
    Wipe(&session_);
    if (key.size() != REALM_KEY_SIZE) return false;
    session_ = key;
    return true;
}

void RealmCrypt::ClearSessionKey() { Wipe(&session_); }

bool RealmCrypt::EncryptWithSessionKey(const std::string& in, std::string* out) const {
    // Without a session key session_ is empty, and Encrypt refuses it for its length.
    return Encrypt(session_, in, out);
}

bool RealmCrypt::DecryptWithSessionKey(const std::string& in, std::string* out) const {
    return Decrypt(session_, in, out);
}

RealmPlainText::RealmPlainText() { LivePlainTexts().push_back(this); }

RealmPlainText::RealmPlainText(const char16_t* text) : text_(text ? text : u"") { LivePlainTexts().push_back(this); }

// A copy must register its own address, which a defaulted constructor would not do. No move
// constructor is declared, so a move also copies through here and the source keeps its text until
// it is wiped.
RealmPlainText::RealmPlainText(const RealmPlainText& other) : text_(other.text_) { LivePlainTexts().push_back(this); }

RealmPlainText& RealmPlainText::operator=(const RealmPlainText& other) {
    // Without this test, assigning an object to itself would wipe the text it is about to copy.
    if (this != &other) {
        // The assignment may allocate a new buffer and free the old one, so the old text is wiped
        // while it can still be reached.
        Wipe();
        text_ = other.text_;
    }
    return *this;
}

RealmPlainText::~RealmPlainText() {
    Wipe();
    std::vector<RealmPlainText*>& live = LivePlainTexts();
    // The entry must go with the object, or ForEachLive would follow a dangling pointer.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void RealmPlainText::Wipe() { WipeUnits(&text_); }

void RealmWipeText(std::u16string* text) { WipeUnits(text); }

void RealmPlainText::ForEachLive(const std::function<void(const char16_t*, size_t)>& f) {
    // f must not create or destroy a RealmPlainText, as that changes the list during the loop.
    for (RealmPlainText* t : LivePlainTexts()) f(t->text_.data(), t->text_.capacity());
}
