// Compiled material streams from outside: whatever the stream claims, the
// reader must stay inside it, and a stream it accepts must write back out
// (into memory: the target touches no file).
#include <cstddef>
#include <cstdint>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "shared/render/matscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> stream(data, data + size);
    MaterialBuilder* builder = matscript_CreateObjectBuilder(nullptr, &allocator_Default);
    if (!builder) return 0;
    if (matscript_ReadMaterialBuffer(builder, stream.empty() ? nullptr : stream.data(), (uint32_t)stream.size(),
                                     "fuzz.rmt", "fuzz")) {
        // Written into memory: the block writer's builder streams through a
        // temporary file, and a fuzz target writes no files.
        if (BCSBuilder* chunks = bcs_CreateMemoryBuilder(&allocator_Default)) {
            if (matscript_WriteMaterial(builder, chunks)) {
                std::vector<uint8_t> written(bcs_GetBuilderSize(chunks));
                if (!written.empty()) bcs_CopyBuilderData(chunks, written.data(), (uint32_t)written.size());
            }
            bcs_DestroyBuilder(chunks);
        }
    }
    matscript_DestroyBuilder(builder);
    return 0;
}
