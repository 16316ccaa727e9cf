// The attribute-set and set decoders on arbitrary bytes (the first byte picks
// the decoder): they stay inside the input, and a set they accept encodes back
// to exactly as many bytes as were read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "realm/realmsets.h"

// Each case decodes the bytes after the selector into a fresh container and keeps the reader's
// byte count in used, where 0 means refused. Only what was accepted is encoded again, with that
// size kept in again. The shared test at the end then compares the two sizes, not the bytes
// themselves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* src = data + 1;
    size_t n = size - 1;
    std::vector<uint8_t> out(n + 8);
    size_t used = 0, again = 0;
    switch (data[0] % 5) {
    case 0: {
        RealmReceivedAttributeSet set;
        used = RealmWire::ReadReceivedAttributeSet(src, n, &set);
        // This runs before used is looked at, so entries left behind by a refused read are checked
        // too.
        for (size_t i = 0; i < set.Count(); i++) {
            const char16_t* text = set.GetText(set.Entry(i).key);
            if (text && std::char_traits<char16_t>::length(text) > n) abort();
        }
        if (used) again = RealmWire::WriteReceivedAttributeSet(out.data(), out.size(), set);
        break;
    }
    case 1: {
        RealmGameAttributeSet set;
        used = RealmWire::ReadGameAttributeSet(src, n, &set);
        if (used) again = RealmWire::WriteGameAttributeSet(out.data(), out.size(), set);
        break;
    }
    case 2: {
        RealmTextPairSet set;
        used = RealmWire::ReadTextPairSet(src, n, &set);
        if (used) again = RealmWire::WriteTextPairSet(out.data(), out.size(), set);
        break;
    }
    case 3: {
        RealmTextNumberSet set;
        used = RealmWire::ReadTextNumberSet(src, n, &set);
        if (used) again = RealmWire::WriteTextNumberSet(out.data(), out.size(), set);
        break;
    }
    default: {
        std::vector<RealmValueRecord> records;
        used = RealmWire::ReadValueRecordList(src, n, &records, REALM_NO_LIMIT);
        if (used) again = RealmWire::WriteValueRecordList(out.data(), out.size(), records);
        break;
    }
    }
    // A refused input leaves both at 0 and passes. An accepted one of 12 bytes must give 12 again,
    // so an encoder returning 0 for it also aborts.
    if (used > n || again != used) abort();
    return 0;
}
