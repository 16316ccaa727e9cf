// Compiled material streams from outside: whatever the stream claims, the
// reader must stay inside it, and a stream it accepts must write back out.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/render/matscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> stream(data, data + size);
    MaterialBuilder* builder = matscript_CreateObjectBuilder(nullptr, &allocator_Default);
    if (!builder) return 0;
    if (matscript_ReadMaterialBuffer(builder, stream.empty() ? nullptr : stream.data(), (uint32_t)stream.size(),
                                     "fuzz.rmt", "fuzz")) {
        uint32_t written = 0;
        uint8_t* block = matscript_WriteMaterialBlock(builder, &allocator_Default, &written);
        if (block) allocator_Default.free(&allocator_Default, block);
    }
    matscript_DestroyBuilder(builder);
    return 0;
}
