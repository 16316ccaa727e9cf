// The realm tests' own small coder: builds message bodies byte by byte and
// reads them back, written apart from the library's coders so that the two
// check each other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace realmtest {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& ws(const std::u16string& s) {
        u32(static_cast<uint32_t>(s.size()));
        for (char16_t c : s) u16(c);
        return *this;
    }
    Bytes& bs(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        for (char c : s) u8(static_cast<uint8_t>(c));
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    size_t size() const { return b.size(); }
    const uint8_t* data() const { return b.data(); }
};

// A reply body: type, track, result.
inline Bytes ReplyHead(uint16_t type, uint32_t track, uint32_t result) {
    Bytes h;
    h.u16(type).u32(track).u32(result);
    return h;
}

// Reads back what Bytes wrote; any read past the end sets bad.
struct Cursor {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool bad = false;
    uint32_t u8() {
        if (at + 1 > b.size()) return bad = true, 0;
        return b[at++];
    }
    uint32_t u16() {
        uint32_t lo = u8();
        return lo | (u8() << 8);
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (u16() << 16);
    }
    std::u16string ws() {
        uint32_t n = u32();
        std::u16string s;
        for (uint32_t i = 0; i < n && !bad; i++) s.push_back(static_cast<char16_t>(u16()));
        return s;
    }
    std::string bs() {
        uint32_t n = u32();
        std::string s;
        for (uint32_t i = 0; i < n && !bad; i++) s.push_back(static_cast<char>(u8()));
        return s;
    }
    bool done() const { return !bad && at == b.size(); }
};

}  // namespace realmtest
