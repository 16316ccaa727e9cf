// Stream store files from outside: opened from memory, every stream it
// admits read, closed.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "shared/core/bsf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    StreamStore* s = bsf_OpenBuffer("fuzz.bsf", data, (uint32_t)size, BCS_TAG("MTTB"), &allocator_Default);
    for (int i = 0; i < bsf_GetStreamCount(s); i++) {
        uint32_t length = bsf_GetStreamSize(s, i);
        if (length > size) __builtin_trap();  // a stream cannot be larger than its file
        std::vector<uint8_t> buffer(length + 1);
        if (bsf_GetStreamName(s, i) && !bsf_ReadStream(s, i, buffer.data(), length)) __builtin_trap();
    }
    bsf_Close(s);
    return 0;
}
