// Hex dumps of arbitrary bytes in every mode: the output must have exactly
// the length the row layout gives, whatever the bytes are.
#include "shared/core/hexdump.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Dumps into memory, then works out the expected length from count and mode alone and aborts on a
// difference.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int mode = data[0] & 7;
    int words = data[1] & 1;
    const uint8_t* body = data + 2;
    int count = (int)(size - 2);
    // From here count means whole words: 11 body bytes give 2, and the last 3 are left out.
    if (words) count /= 4;

    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    if (!file) return 0;
    if (words)
        hexdump_DwordsAt(file, body, 0x1000, count, mode);
    else
        hexdump_BytesAt(file, body, 0x1000, count, mode);
    // Closing the stream settles text and length, so it must come before the comparison.
    fclose(file);

    size_t rows = 0, expected = 0;
    if (words) {
        rows = ((size_t)count + 7) / 8;
        expected = (size_t)count * 9;
    } else {
        rows = ((size_t)count + 15) / 16;
        size_t full = (size_t)count / 16, partial = (size_t)count % 16;
        expected = (size_t)count * 3;
        if (mode & HEXDUMP_CHARS) {
            expected += full * 18;
            // A short row is padded to full width: 20 bytes give 60, plus 18 for the full row,
            // plus 12 * 3 + 4 + 2 = 42, in all 120.
            if (partial) expected += (16 - partial) * 3 + partial + 2;
        } else {
            expected += full;
        }
    }
    if (mode & HEXDUMP_ADDRESS) expected += rows * 10;
    if (length != expected) abort();
    for (size_t i = 0; i < length; i++)
        if (text[i] == 0) abort();
    // The buffer from open_memstream is the caller's to free.
    free(text);
    return 0;
}
