// Description tables from outside: split into records, quotes stripped and
// escapes decoded in place, then every record and lookup walked.
#include <cstdint>
#include <cstring>

#include "shared/core/error.h"
#include "shared/data/desc.h"
#include "tests/support/quiet_errors.h"

namespace {

size_t Length(const char* s) { return s ? strlen(s) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size < 1 || size > (1 << 20)) return 0;
    int count = desc_LoadBuffer((const char*)data + 1, (int)size - 1, data[0] & DESC_RAW);
    if (count != desc_GetCount()) __builtin_trap();
    for (int i = 0; i < count; i++) {
        const DescRecord* r = desc_GetByIndex(i);
        if (!r || Length(r->name) + Length(r->text1) + Length(r->text2) > size) __builtin_trap();
        if (desc_GetByID(r->id) == nullptr && r->id != 0) __builtin_trap();
        if (r->name) desc_GetByName(r->name);
    }
    desc_GetByID(12);
    desc_GetByName("Sword");
    desc_Free();
    return 0;
}
