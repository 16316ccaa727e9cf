// Tagged binary blocks from outside: the block reader's operations over a
// file held in memory (the target writes no files).
//
// Input: a count byte c, then c % 64 operation bytes, then the file. Each
// operation byte's low nibble picks a read (peek, enter, leave, integer,
// float, string, 16-byte record, raw run, sized run, skip); its high nibble
// picks the tag or the size. No read may pass the file's end or its
// destination's size, the tag stack stays within 0 .. 50, and a second close
// finds nothing open.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/core/bin.h"
#include "tests/support/quiet_errors.h"

namespace {

void Check(bool holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "fuzz_bin: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_bin");
        bin_Init();
        started = true;
    }
    if (size == 0 || size > 0x7FFFFFFF) return 0;
    size_t count = data[0] % 64;
    if (count > size - 1) count = size - 1;
    const uint8_t* ops = data + 1;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> file(data + 1 + count, data + size);
    bin_OpenMemoryForRead(file.empty() ? nullptr : file.data(), (int)file.size(), "fuzz");
    uint32_t tags[4] = {0x41424344, 0, 0xFFFFFFFF, 0};
    for (size_t i = 0; i < count; i++) {
        uint8_t op = ops[i], arg = op >> 4;
        std::vector<uint8_t> dest(arg * 5u + 1);  // exact sizes: an overrun is caught
        uint32_t length = 0;
        switch (op & 0xF) {
        case 0: tags[3] = bin_PeekTag(); break;
        case 1: bin_EnterBlock(tags[arg & 3]); break;
        case 2: bin_ExitBlock(tags[arg & 3]); break;
        case 3: bin_ReadInt(); break;
        case 4: bin_ReadFloat(); break;
        case 5: {
            int n = bin_ReadString((char*)dest.data(), (uint32_t)dest.size());
            Check(n >= 0 && (size_t)n <= dest.size(), "a string longer than its destination");
            break;
        }
        case 6: {
            uint8_t record[16];
            bin_Read16Bytes(record);
            break;
        }
        case 7: bin_ReadBytes(dest.data(), (int32_t)dest.size()); break;
        case 8: {
            int n = bin_ReadSized(dest.data(), (uint32_t)dest.size(), &length);
            Check(n >= 0 && (size_t)n <= dest.size() && (uint32_t)n <= length, "a run longer than its destination");
            break;
        }
        case 9: bin_SkipSized(&length); break;
        default: break;
        }
        Check(bin_GetOpenCount() >= 0 && bin_GetOpenCount() <= BIN_MAX_OPEN_TAGS, "the tag stack left its bounds");
    }
    bin_Close();
    Check(!bin_IsOpen() && bin_GetOpenCount() == 0, "a closed file is still open");
    return 0;
}
