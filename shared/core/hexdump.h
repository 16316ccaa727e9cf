// Hex dumps into an open text file, for the crash report and the heap's
// corruption reports.
#pragma once
#include <cstdint>
#include <cstdio>

// Mode bits.
enum : int {
    HEXDUMP_ADDRESS = 0x1,       // an address column at the start of every row
    HEXDUMP_REAL_ADDRESS = 0x2,  // ... showing the real address, not the offset from 0
    HEXDUMP_CHARS = 0x4,         // a character column after every 16 bytes (bytes only)
};

// Sixteen bytes a row, each "%02X ".
void hexdump_Bytes(FILE* file, const void* address, int count, int mode);
// Eight 32-bit words a row, each "%08X ", the eighth ending the row.
void hexdump_Dwords(FILE* file, const void* address, int count, int mode);

// The same dumps of data copied from elsewhere: the address column shows
// displayAddress where the data's own address would stand.
void hexdump_BytesAt(FILE* file, const void* data, uintptr_t displayAddress, int count, int mode);
void hexdump_DwordsAt(FILE* file, const void* data, uintptr_t displayAddress, int count, int mode);
