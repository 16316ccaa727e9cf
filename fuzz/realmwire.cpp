// The realm value readers on arbitrary bytes (the first byte picks the reader
// and its limit): each stays inside the input and keeps its limit, and what it
// accepts writes back to the very bytes it read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "realm/realmwire.h"

// The first byte picks a reader, the second sets its limit, and the rest is the input. A reader
// returns the bytes it took, or 0 to refuse. What it accepted is written into out, and the shared
// tests at the end compare first the sizes, then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // 0xFF stands for no limit; 0 to 254 are used as they are, so small limits are met often.
    uint32_t limit = data[1] == 0xFF ? REALM_NO_LIMIT : data[1];
    const uint8_t* src = data + 2;
    size_t n = size - 2;
    std::vector<uint8_t> out(n + 8);
    size_t used = 0, again = 0;
    switch (data[0] % 7) {
    case 0: {
        std::u16string s;
        used = RealmWire::ReadWideString(src, n, &s, limit);
        if (used && s.size() > limit) abort();
        if (used) again = RealmWire::WriteWideString(out.data(), out.size(), s);
        break;
    }
    case 1: {
        std::string s;
        used = RealmWire::ReadString(src, n, &s, limit, true);
        if (used) again = RealmWire::WriteString(out.data(), out.size(), s, true);
        break;
    }
    case 2: {
        std::string s;
        used = RealmWire::ReadString(src, n, &s, limit, false);
        // With the last argument false the text must be shorter than the limit, so a limit of 8
        // allows 7 characters, and it may hold no zero byte.
        if (used && (s.size() >= limit || memchr(s.data(), 0, s.size()))) abort();
        if (used) again = RealmWire::WriteString(out.data(), out.size(), s, false);
        break;
    }
    case 3: {
        std::vector<uint32_t> list;
        used = RealmWire::ReadUInt32List(src, n, &list, limit);
        // Each number takes four input bytes, so three need n to be at least 12. This holds for a
        // refused read as well.
        if (list.size() * 4 > n) abort();
        if (used) again = RealmWire::WriteUInt32List(out.data(), out.size(), list);
        break;
    }
    case 4: {
        std::vector<std::u16string> list;
        used = RealmWire::ReadWideStringList(src, n, &list, REALM_NO_LIMIT, limit);
        if (list.size() * 4 > n) abort();
        if (used) again = RealmWire::WriteWideStringList(out.data(), out.size(), list);
        break;
    }
    case 5: {
        std::vector<std::string> list;
        used = RealmWire::ReadStringList(src, n, &list, REALM_NO_LIMIT, limit);
        if (used) again = RealmWire::WriteStringList(out.data(), out.size(), list);
        break;
    }
    default: {
        std::vector<RealmNumericRecord> list;
        used = RealmWire::ReadNumericRecordList(src, n, &list, limit);
        if (used) {
            // The list is put together by hand: its 32-bit count fills the first four bytes, so
            // again starts at 4 and each record goes where the previous one ended.
            out.assign(n + 8, 0);
            RealmWire::PutU32(out.data(), static_cast<uint32_t>(list.size()));
            again = 4;
            for (const RealmNumericRecord& r : list) again += RealmWire::WriteNumericRecord(out.data() + again, 50, r);
        }
        break;
    }
    }
    if (used > n || again != used) abort();
    // The size test above must come first: it ensures that used bytes exist in src.
    if (used && memcmp(out.data(), src, used) != 0) abort();
    return 0;
}
