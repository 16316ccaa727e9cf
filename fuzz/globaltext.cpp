// Text tables from outside: split and decoded in place, then every id looked
// up. The first byte picks the load flags (raw or decoded).
#include <cstdint>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/text.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size < 1 || size > (1 << 20)) return 0;
    int flags = data[0] & 1;
    int count = text_LoadBuffer((const char*)data + 1, (int)size - 1, flags);
    if (count < 0 || count > TEXT_COUNT) __builtin_trap();
    for (int id = -1; id <= TEXT_COUNT; id++) {
        const char* raw = text_GetRawText(id);
        if (raw && strlen(raw) > size) __builtin_trap();
        text_GetText(id);
        text_GetTextOr(id, "fallback");
    }
    text_Shutdown();
    return 0;
}
