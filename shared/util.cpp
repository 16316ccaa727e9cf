// Least form of the utilities: the CRC-32.
#include "shared/util.h"

// Computes a bitwise CRC-32; passing one block's result back as crc continues over the next,
// starting from 0.
uint32_t util_Crc32(uint32_t crc, const void* data, size_t length) {
    if (!data) return 0;
    const uint8_t* p = (const uint8_t*)data;
    crc = ~crc;
    for (size_t i = 0; i < length; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
