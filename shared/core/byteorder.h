// Little-endian reads and writes of the byte layouts this program stores and
// sends (files, chunks, datagrams). Unaligned access is fine: bytes are put
// together one by one, whatever the host's order.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t byteorder_GetU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t byteorder_GetU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline int32_t byteorder_GetS32(const uint8_t* p) { return (int32_t)byteorder_GetU32(p); }
inline float byteorder_GetF32(const uint8_t* p) {
    uint32_t bits = byteorder_GetU32(p);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

inline void byteorder_PutU16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void byteorder_PutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline void byteorder_PutS32(uint8_t* p, int32_t v) { byteorder_PutU32(p, (uint32_t)v); }
inline void byteorder_PutF32(uint8_t* p, float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    byteorder_PutU32(p, bits);
}
