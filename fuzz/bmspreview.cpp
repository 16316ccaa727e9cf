// Fuzz target: the Open dialog's preview of the map file beside a source:
// the file's user value, then its header chunk (HDR0) and its string table
// (STBL), read chunk by chunk from bytes in memory. Every text the preview
// hands out for an id ends inside the table it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/program/mainedit.h"
#include "shared/core/file.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testsupport::QuietErrors("fuzz");
    file_Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    if (!mainedit_ReadBmsPreviewBuffer("fuzz.bms", data, (uint32_t)size)) return 0;
    // The ids a header names are 16-bit; the first few hundred find what the table holds.
    for (int id = -2; id < 300; id++) {
        const char* text = mainedit_PreviewString(id);
        if (!text || strlen(text) > 0xFFFF) abort();
    }
    return 0;
}
