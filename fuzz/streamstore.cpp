// Stream store files from outside: open, read every stream it admits, close.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "shared/core/bsf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_streamstore_" + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    StreamStore* s = bsf_Open(path.c_str(), BCS_TAG("MTTB"), &allocator_Default);
    for (int i = 0; i < bsf_GetStreamCount(s); i++) {
        uint32_t length = bsf_GetStreamSize(s, i);
        if (length > size) __builtin_trap();  // a stream cannot be larger than its file
        std::vector<uint8_t> buffer(length + 1);
        if (bsf_GetStreamName(s, i) && !bsf_ReadStream(s, i, buffer.data(), length)) __builtin_trap();
    }
    bsf_Close(s);
    unlink(path.c_str());
    return 0;
}
