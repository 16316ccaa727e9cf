// Hex dumps. Addresses are printed whole ("%08llX" widens past eight digits
// when the address needs it).
#include "shared/core/hexdump.h"
#include <cstring>

// Writes memory to an open file as rows of hex bytes or 32-bit words. The public calls without
// "At" pass the data's own address on to the versions that take one to display, and those do all
// the work. The displayed address is only printed; reading always goes through the data pointer.
static void hexdump_Address(FILE* file, uintptr_t displayAddress, uintptr_t offset, int mode) {
    unsigned long long shown =
        (mode & HEXDUMP_REAL_ADDRESS) ? (unsigned long long)(displayAddress + offset) : (unsigned long long)offset;
    fprintf(file, "%08llX: ", shown);
}

static void hexdump_CharColumn(FILE* file, const uint8_t* bytes, int count) {
    // Room for a full row of 16 and the terminator, so count must not exceed 16.
    char text[17];
    for (int i = 0; i < count; i++) text[i] = (bytes[i] < 32 || bytes[i] >= 128) ? '.' : (char)bytes[i];
    text[count] = 0;
    fprintf(file, "\t%s\n", text);
}

void hexdump_BytesAt(FILE* file, const void* data, uintptr_t displayAddress, int count, int mode) {
    if (!file || !data || count <= 0) return;
    const uint8_t* bytes = (const uint8_t*)data;
    for (int i = 0; i < count; i++) {
        int column = i % 16;
        if (column == 0 && (mode & HEXDUMP_ADDRESS)) hexdump_Address(file, displayAddress, (uintptr_t)i, mode);
        fprintf(file, "%02X ", bytes[i]);
        if (column == 15) {
            if (mode & HEXDUMP_CHARS)
                hexdump_CharColumn(file, bytes + i - 15, 16);
            else
                fputc('\n', file);
        }
    }
    // A short last row is padded by three blanks per missing byte, the width of "%02X ", to keep
    // its characters under the others. For 20 bytes, partial is 4: 12 gaps are written, then the
    // characters of bytes 16 to 19.
    int partial = count % 16;
    if (partial && (mode & HEXDUMP_CHARS)) {
        for (int i = partial; i < 16; i++) fprintf(file, "%3s", "");
        hexdump_CharColumn(file, bytes + count - partial, partial);
    }
}

void hexdump_DwordsAt(FILE* file, const void* data, uintptr_t displayAddress, int count, int mode) {
    if (!file || !data || count <= 0) return;
    const uint8_t* bytes = (const uint8_t*)data;
    for (int i = 0; i < count; i++) {
        int column = i % 8;
        // Count is in words but addresses are in bytes, so the second row, starting at word 8, is
        // marked 0x20.
        if (column == 0 && (mode & HEXDUMP_ADDRESS)) hexdump_Address(file, displayAddress, (uintptr_t)i * 4, mode);
        uint32_t word;
        memcpy(&word, bytes + (size_t)i * 4, 4);  // the address need not be aligned
        fprintf(file, column == 7 ? "%08X\n" : "%08X ", word);
    }
}

void hexdump_Bytes(FILE* file, const void* address, int count, int mode) {
    hexdump_BytesAt(file, address, (uintptr_t)address, count, mode);
}

void hexdump_Dwords(FILE* file, const void* address, int count, int mode) {
    hexdump_DwordsAt(file, address, (uintptr_t)address, count, mode);
}
