// Chunk streams from outside: the first byte gives the length of a script
// of reader operations, the rest is the stream they walk. Whatever the
// stream claims, the reader must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t scriptLength = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t* script = data + 1;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> stream(data + 1 + scriptLength, data + size);
    BCSReader* r =
        bcs_CreateReader(stream.empty() ? (const void*)"" : stream.data(), (uint32_t)stream.size(), &allocator_Default);
    if (!r) return 0;
    uint8_t sink[256];
    for (size_t i = 0; i < scriptLength; i++) {
        uint8_t op = script[i];
        uint32_t tag = op & 0x80 ? BCS_TAG("INNR") : BCS_TAG("OUTR");
        switch (op & 7) {
        case 0: bcs_EnterChunk(r, tag); break;
        case 1: bcs_LeaveChunk(r); break;
        case 2: bcs_ReadU8(r); break;
        case 3: bcs_ReadU16(r); break;
        case 4: bcs_ReadU32(r); break;
        case 5: bcs_ReadBytes(r, sink, (op >> 3) * 8 < (int)sizeof sink ? (op >> 3) * 8 : sizeof sink); break;
        case 6:
            bcs_IsChunk(r, tag);
            bcs_GetChunkSize(r);
            break;
        default: bcs_ReadBytes(r, sink, bcs_GetRemaining(r) < sizeof sink ? bcs_GetRemaining(r) : sizeof sink); break;
        }
    }
    while (bcs_LeaveChunk(r) || bcs_GetChunkSize(r)) {}
    bcs_DestroyReader(r);
    return 0;
}
