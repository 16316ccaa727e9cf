// The value encodings of realm message bodies: little-endian integers, flags,
// counted and terminated byte strings, counted UTF-16LE wide strings, counted
// lists and the 50-byte numeric record.
//
// Every coder has one contract. A writer takes (destination, room, value) and
// answers the bytes written, or 0 when the value does not fit (a prefix may
// already be written). A reader takes (source, bytes available, destination,
// limits) and answers the bytes consumed, or 0 when the input is short or
// breaks a limit; no value encodes to 0 bytes, so 0 always means failure. A
// limit of REALM_NO_LIMIT means none. Failed string readers leave their
// destination alone; failed list readers keep the items appended so far.
//
// Lists never size anything from a wire count: items are read and appended one
// by one, so a count of two thousand million in a 20-byte body allocates
// nothing large and fails at the first missing item. Integers are assembled
// byte by byte, so neither alignment nor host byte order matters. The coders
// keep no state and may run on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t REALM_NO_LIMIT = 0xFFFFFFFFu;
constexpr size_t REALM_NUMERIC_RECORD_SIZE = 50;

// A u16 and twelve u32, with no meaning at this level.
struct RealmNumericRecord {
    uint16_t head;
    uint32_t values[12];
};

namespace RealmWire {

// In-place helpers for the widths without coders of their own.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The list rule, for any item coder: clear, read the count, refuse one above
// the maximum, then read and append item by item from the running offset.
// Nothing is reserved from the count: only the bytes actually present can make
// the list grow. The writer puts the count, then each item.
template <typename T, typename ReadItem>
size_t ReadList(const uint8_t* src, size_t available, std::vector<T>* out, uint32_t maxCount, ReadItem read) {
    out->clear();
    if (available < 4) return 0;
    uint32_t n = GetU32(src);
    if (n > maxCount) return 0;
    size_t at = 4;
    for (uint32_t i = 0; i < n; i++) {
        T item{};
        size_t used = read(src + at, available - at, &item);
        if (!used) return 0;
        out->push_back(std::move(item));
        at += used;
    }
    return at;
}

template <typename T, typename WriteItem>
size_t WriteList(uint8_t* dst, size_t room, const std::vector<T>& list, WriteItem write) {
    if (room < 4 || list.size() > 0xFFFFFFFFu) return 0;
    PutU32(dst, static_cast<uint32_t>(list.size()));
    size_t at = 4;
    for (const T& item : list) {
        size_t used = write(dst + at, room - at, item);
        if (!used) return 0;
        at += used;
    }
    return at;
}

size_t ReadBool(const uint8_t* src, size_t available, bool* out);
size_t ReadUInt8(const uint8_t* src, size_t available, uint8_t* out);
size_t ReadUInt16(const uint8_t* src, size_t available, uint16_t* out);
size_t ReadInt32(const uint8_t* src, size_t available, int32_t* out);
size_t ReadUInt32(const uint8_t* src, size_t available, uint32_t* out);
size_t WriteUInt8(uint8_t* dst, size_t room, uint8_t value);
size_t WriteUInt16(uint8_t* dst, size_t room, uint16_t value);
size_t WriteUInt32(uint8_t* dst, size_t room, uint32_t value);

// Counted: u32 n, then n bytes. Terminated: the bytes, then a 0 byte, found
// below both the available count and max (so a text of exactly max bytes fails).
size_t ReadString(const uint8_t* src, size_t available, std::string* out, uint32_t max, bool counted);
size_t WriteString(uint8_t* dst, size_t room, const std::string& value, bool counted);

// u32 n = 16-bit units, then the units little-endian.
size_t ReadWideString(const uint8_t* src, size_t available, std::u16string* out, uint32_t maxUnits);
size_t WriteWideString(uint8_t* dst, size_t room, const std::u16string& value);

// The u16, then the twelve u32; fields that fit are stored before a failure.
size_t ReadNumericRecord(const uint8_t* src, size_t available, RealmNumericRecord* out);
size_t WriteNumericRecord(uint8_t* dst, size_t room, const RealmNumericRecord& value);

// Lists of values: the count, then the items back to back.
size_t ReadUInt32List(const uint8_t* src, size_t available, std::vector<uint32_t>* out, uint32_t maxCount);
size_t WriteUInt32List(uint8_t* dst, size_t room, const std::vector<uint32_t>& list);
size_t ReadWideStringList(const uint8_t* src, size_t available, std::vector<std::u16string>* out, uint32_t maxCount,
                          uint32_t maxUnits);
size_t WriteWideStringList(uint8_t* dst, size_t room, const std::vector<std::u16string>& list);
// The same list read into one run of text: each string's units and a 0 unit
// are appended to *texts and its first unit's index to *starts. Large lists
// (a channel list, a channel's members) then cost no allocation per string.
size_t ReadWideStringList(const uint8_t* src, size_t available, std::u16string* texts, std::vector<uint32_t>* starts,
                          uint32_t maxCount, uint32_t maxUnits);
size_t WriteWideStringList(uint8_t* dst, size_t room, const std::u16string& texts, const std::vector<uint32_t>& starts);
size_t ReadStringList(const uint8_t* src, size_t available, std::vector<std::string>* out, uint32_t maxCount,
                      uint32_t maxLength);
size_t WriteStringList(uint8_t* dst, size_t room, const std::vector<std::string>& list);
size_t ReadNumericRecordList(const uint8_t* src, size_t available, std::vector<RealmNumericRecord>* out,
                             uint32_t maxCount);

// Reads a wide string at *offset; on success adds its size to *offset, on
// failure sets *offset to 0.
bool ReadWideStringAt(const uint8_t* src, size_t available, size_t* offset, std::u16string* out, uint32_t maxUnits);

// One text pointer per string (an empty string gives an empty text), appended.
void CollectTexts(const std::vector<std::u16string>& list, std::vector<const char16_t*>* pointers);
void CollectTexts(const std::vector<std::string>& list, std::vector<const char*>* pointers);

// Every argument becomes the smallest of those given (unsigned comparison).
void EqualizeToSmallest(uint32_t& a, uint32_t& b);
void EqualizeToSmallest(uint32_t& a, uint32_t& b, uint32_t& c);
void EqualizeToSmallest(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d);
void EqualizeToSmallest(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e);

// Copies a text into a field of `units` 16-bit units, the terminator
// included: a longer text is cut at a character boundary (never between the
// two halves of a surrogate pair) and always terminated. Answers the units
// copied before the terminator; a field of 0 units gets nothing.
size_t CopyText(char16_t* field, size_t units, const char16_t* text);

}  // namespace RealmWire
