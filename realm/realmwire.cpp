// The value coders of realm message bodies (see realmwire.h for the contract).
#include "realm/realmwire.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace RealmWire {

// Little-endian units into host units: one copy of the run on a
// little-endian host, unit by unit elsewhere.
static void CopyUnits(char16_t* out, const uint8_t* in, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(out, in, 2 * n);
    } else {
        for (size_t i = 0; i < n; i++, in += 2) out[i] = static_cast<char16_t>(in[0] | (in[1] << 8));
    }
}

// Any nonzero byte reads as true. As in the single-number readers below, 0 means too few bytes,
// and the output is then left as it was.
size_t ReadBool(const uint8_t* src, size_t available, bool* out) {
    if (available < 1) return 0;
    *out = src[0] != 0;
    return 1;
}

size_t ReadUInt8(const uint8_t* src, size_t available, uint8_t* out) {
    if (available < 1) return 0;
    *out = src[0];
    return 1;
}

size_t ReadUInt16(const uint8_t* src, size_t available, uint16_t* out) {
    if (available < 2) return 0;
    *out = GetU16(src);
    return 2;
}

// The unsigned value is converted as two's complement: FF FF FF FF gives -1.
size_t ReadInt32(const uint8_t* src, size_t available, int32_t* out) {
    if (available < 4) return 0;
    *out = static_cast<int32_t>(GetU32(src));
    return 4;
}

size_t ReadUInt32(const uint8_t* src, size_t available, uint32_t* out) {
    if (available < 4) return 0;
    *out = GetU32(src);
    return 4;
}

size_t WriteUInt8(uint8_t* dst, size_t room, uint8_t value) {
    if (room < 1) return 0;
    dst[0] = value;
    return 1;
}

size_t WriteUInt16(uint8_t* dst, size_t room, uint16_t value) {
    if (room < 2) return 0;
    PutU16(dst, value);
    return 2;
}

size_t WriteUInt32(uint8_t* dst, size_t room, uint32_t value) {
    if (room < 4) return 0;
    PutU32(dst, value);
    return 4;
}

// Returns the bytes used, prefix or terminator included, so an empty text gives 4 or 1 and 0 is
// left to mean failure.
size_t ReadString(const uint8_t* src, size_t available, std::string* out, uint32_t max, bool counted) {
    if (counted) {
        if (available < 4) return 0;
        uint32_t n = GetU32(src);
        // Subtracting from available, which is at least 4 here, avoids a sum that could wrap: with
        // 10 bytes a count of 6 passes and 7 fails.
        if (n > available - 4 || n > max) return 0;
        out->assign(reinterpret_cast<const char*>(src + 4), n);
        return static_cast<size_t>(n) + 4;
    }
    // The terminator must lie below both bounds: a text of exactly max bytes fails.
    size_t limit = std::min<size_t>(available, max);
    const void* zero = limit ? std::memchr(src, 0, limit) : nullptr;
    if (!zero) return 0;
    size_t i = static_cast<size_t>(static_cast<const uint8_t*>(zero) - src);
    out->assign(reinterpret_cast<const char*>(src), i);
    return i + 1;
}

// An uncounted text with a zero inside is written whole, but ReadString stops at that zero; such
// text needs the counted form.
size_t WriteString(uint8_t* dst, size_t room, const std::string& value, bool counted) {
    size_t n = value.size();
    if (counted) {
        if (room < 4 || n > 0xFFFFFFFFu) return 0;
        // The count goes out before the body's room is checked, so after a 0 result dst may hold a
        // stray count.
        PutU32(dst, static_cast<uint32_t>(n));
        if (n == 0) return 4;
        if (room - 4 < n) return 0;
        std::memcpy(dst + 4, value.data(), n);
        return n + 4;
    }
    if (room < n + 1) return 0;
    if (n) std::memcpy(dst, value.data(), n);
    dst[n] = 0;
    return n + 1;
}

size_t ReadWideString(const uint8_t* src, size_t available, std::u16string* out, uint32_t maxUnits) {
    if (available < 4) return 0;
    uint32_t n = GetU32(src);
    // Compared in units, so that no count wraps around when doubled.
    if (n > (available - 4) / 2 || n > maxUnits) return 0;
    // The count is already held to the bytes present, so a false one cannot ask for a large
    // allocation.
    out->resize(n);
    CopyUnits(out->data(), src + 4, n);
    return 2 * static_cast<size_t>(n) + 4;
}

size_t WriteWideString(uint8_t* dst, size_t room, const std::u16string& value) {
    size_t n = value.size();
    if (room < 4 || n > 0x7FFFFFFFu) return 0;
    PutU32(dst, static_cast<uint32_t>(n));
    if (n == 0) return 4;
    // Counted in whole units: a room of 9 leaves 5 bytes, so two units fit and three fail.
    if ((room - 4) / 2 < n) return 0;
    uint8_t* p = dst + 4;
    for (char16_t unit : value) {
        p[0] = static_cast<uint8_t>(unit);
        p[1] = static_cast<uint8_t>(unit >> 8);
        p += 2;
    }
    return 2 * n + 4;
}

// The position never passes available, so the subtraction cannot wrap. Input that ends early
// returns 0 with the fields read so far already overwritten.
size_t ReadNumericRecord(const uint8_t* src, size_t available, RealmNumericRecord* out) {
    if (available < 2) return 0;
    out->head = GetU16(src);
    size_t at = 2;
    for (uint32_t& value : out->values) {
        if (available - at < 4) return 0;
        value = GetU32(src + at);
        at += 4;
    }
    return at;
}

size_t WriteNumericRecord(uint8_t* dst, size_t room, const RealmNumericRecord& value) {
    if (room < 2) return 0;
    PutU16(dst, value.head);
    size_t at = 2;
    for (uint32_t v : value.values) {
        if (room - at < 4) return 0;
        PutU32(dst + at, v);
        at += 4;
    }
    return at;
}

size_t ReadUInt32List(const uint8_t* src, size_t available, std::vector<uint32_t>* out, uint32_t maxCount) {
    return ReadList(src, available, out, maxCount,
                    [](const uint8_t* s, size_t a, uint32_t* v) { return ReadUInt32(s, a, v); });
}

size_t WriteUInt32List(uint8_t* dst, size_t room, const std::vector<uint32_t>& list) {
    return WriteList(dst, room, list, [](uint8_t* d, size_t r, uint32_t v) { return WriteUInt32(d, r, v); });
}

size_t ReadWideStringList(const uint8_t* src, size_t available, std::vector<std::u16string>* out, uint32_t maxCount,
                          uint32_t maxUnits) {
    // The lambda carries maxUnits, since ReadList passes an item reader only the input, its size
    // and the output.
    return ReadList(src, available, out, maxCount, [maxUnits](const uint8_t* s, size_t a, std::u16string* v) {
        return ReadWideString(s, a, v, maxUnits);
    });
}

size_t WriteWideStringList(uint8_t* dst, size_t room, const std::vector<std::u16string>& list) {
    return WriteList(dst, room, list,
                     [](uint8_t* d, size_t r, const std::u16string& v) { return WriteWideString(d, r, v); });
}

// Packs the strings into one run, each followed by a zero, with starts[i] the index of string i.
// The strings "ab" and "c" give a b 0 c 0 and starts 0, 3, and use 4 + 8 + 6 = 18 bytes.
size_t ReadWideStringList(const uint8_t* src, size_t available, std::u16string* texts, std::vector<uint32_t>* starts,
                          uint32_t maxCount, uint32_t maxUnits) {
    texts->clear();
    starts->clear();
    if (available < 4) return 0;
    uint32_t n = GetU32(src);
    if (n > maxCount) return 0;
    // First walk the strings that are really there, then size the run and
    // the starts for them alone: what is reserved is what the input holds,
    // never what a count claims.
    size_t at = 4, units = 0;
    uint32_t whole = 0;
    for (; whole < n; whole++) {
        if (available - at < 4) break;
        uint32_t count = GetU32(src + at);
        if (count > (available - at - 4) / 2 || count > maxUnits) break;
        units += count + 1;
        at += 4 + 2 * static_cast<size_t>(count);
    }
    texts->resize(units);
    starts->resize(whole);
    at = 4;
    size_t next = 0;
    for (uint32_t i = 0; i < whole; i++) {
        // No checks here: the first pass has measured these same counts, and both outputs are
        // sized from it.
        uint32_t count = GetU32(src + at);
        CopyUnits(texts->data() + next, src + at + 4, count);
        (*texts)[next + count] = 0;
        (*starts)[i] = static_cast<uint32_t>(next);
        next += count + 1;
        at += 4 + 2 * static_cast<size_t>(count);
    }
    // A list cut short returns 0 but keeps the whole strings before the break in texts and starts.
    return whole == n ? at : 0;
}

size_t WriteWideStringList(uint8_t* dst, size_t room, const std::u16string& texts,
                           const std::vector<uint32_t>& starts) {
    if (room < 4 || starts.size() > 0xFFFFFFFFu) return 0;
    PutU32(dst, static_cast<uint32_t>(starts.size()));
    size_t at = 4;
    for (size_t i = 0; i < starts.size(); i++) {
        // Each string ends one unit before the next start, the last one unit before the end of
        // texts, which drops the zeros. For a b 0 c 0 with starts 0, 3 the ends are 2 and 4. So
        // starts must ascend and texts must end in a zero.
        size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : texts.size() - 1;
        size_t used = WriteWideString(dst + at, room - at, texts.substr(starts[i], end - starts[i]));
        // An empty string still uses 4 bytes, so 0 can only mean failure.
        if (!used) return 0;
        at += used;
    }
    return at;
}

size_t ReadStringList(const uint8_t* src, size_t available, std::vector<std::string>* out, uint32_t maxCount,
                      uint32_t maxLength) {
    return ReadList(src, available, out, maxCount, [maxLength](const uint8_t* s, size_t a, std::string* v) {
        return ReadString(s, a, v, maxLength, true);
    });
}

size_t WriteStringList(uint8_t* dst, size_t room, const std::vector<std::string>& list) {
    return WriteList(dst, room, list,
                     [](uint8_t* d, size_t r, const std::string& v) { return WriteString(d, r, v, true); });
}

size_t ReadNumericRecordList(const uint8_t* src, size_t available, std::vector<RealmNumericRecord>* out,
                             uint32_t maxCount) {
    return ReadList(src, available, out, maxCount,
                    [](const uint8_t* s, size_t a, RealmNumericRecord* v) { return ReadNumericRecord(s, a, v); });
}

// Reads at a running offset and moves it past the string. A failure sets it to 0, so the result
// must be checked before the next read, or that one starts over at the front.
bool ReadWideStringAt(const uint8_t* src, size_t available, size_t* offset, std::u16string* out, uint32_t maxUnits) {
    size_t used = *offset <= available ? ReadWideString(src + *offset, available - *offset, out, maxUnits) : 0;
    if (!used) {
        *offset = 0;
        return false;
    }
    *offset += used;
    return true;
}

// Appends pointers into the list's own strings; they hold only while the list and its strings stay
// unchanged.
void CollectTexts(const std::vector<std::u16string>& list, std::vector<const char16_t*>* pointers) {
    for (const std::u16string& text : list) pointers->push_back(text.c_str());
}

void CollectTexts(const std::vector<std::string>& list, std::vector<const char*>* pointers) {
    for (const std::string& text : list) pointers->push_back(text.c_str());
}

// std::min returns a reference to a or b here, and the chained assignment is still right because
// the smaller one keeps its value.
void EqualizeToSmallest(uint32_t& a, uint32_t& b) { a = b = std::min(a, b); }
void EqualizeToSmallest(uint32_t& a, uint32_t& b, uint32_t& c) { a = b = c = std::min({a, b, c}); }
void EqualizeToSmallest(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) { a = b = c = d = std::min({a, b, c, d}); }
void EqualizeToSmallest(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e) {
    a = b = c = d = e = std::min({a, b, c, d, e});
}

// The size in units counts the closing zero: with 4, "abcdef" becomes "abc" and 3 is returned.
// Units behind the zero keep their old content. With 0 nothing is written.
size_t CopyText(char16_t* field, size_t units, const char16_t* text) {
    if (units == 0) return 0;
    size_t n = 0;
    while (text[n] && n < units - 1) n++;
    // A high surrogate whose low half did not fit goes too.
    if (n > 0 && text[n] && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) n--;
    std::memcpy(field, text, n * sizeof(char16_t));
    field[n] = 0;
    return n;
}

}  // namespace RealmWire
