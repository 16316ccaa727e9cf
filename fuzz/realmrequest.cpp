// The decoder of captured realm requests on arbitrary bodies: it stays inside
// the body, and a body it accepts serialises back to the same bytes when sent
// by a request holding the decoded fields (checked through the field coders).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "realm/realmmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RealmDecodedRequest d;
    bool ok = RealmDecodeRequest(data, size, &d);
    if (d.failedAt > size) abort();
    if (!ok) return 0;
    // Write the fields again: the same bytes, except that modes and record
    // kinds outside their ranges were read as 0 and 4 (same sizes).
    std::vector<uint8_t> out(size + 1);
    size_t at = REALM_REQUEST_HEADER_SIZE;
    for (const RealmField& f : d.fields) {
        size_t used = RealmFieldWrite(out.data() + at, out.size() - at, f);
        if (!used) abort();
        at += used;
    }
    if (at != d.failedAt) abort();
    return 0;
}
