// Small utilities: text conversions with explicit lengths, the CRC-32,
// bit arrays, power-of-two helpers, hexadecimal parsing and colour scaling.
#pragma once
#include <cstddef>
#include <cstdint>
#include "shared/core/str.h"

int util_WideToAnsi(const wchar16* wide, int wideLength, char* dest, int destSize);
int util_AnsiToWide(const char* text, int length, wchar16* dest, int destSize);
int util_WideToAnsiText(const wchar16* wide, int wideLength, char* dest, int destSize);
int util_AnsiToWideText(const char* text, int length, wchar16* dest, int destSize);
int util_AnsiToAnsi(const char* src, int length, char* dest);
int util_AnsiToAnsiText(const char* src, int length, char* dest);

uint32_t util_Crc32(uint32_t crc, const void* data, size_t length);

void util_SetBit(uint8_t* array, uint32_t bit, int on);
int util_GetBit(const uint8_t* array, uint32_t bit);
void util_WriteBits(uint8_t* array, uint32_t position, int n, uint32_t value);
// The same for any count n: bits beyond the value's 32 are written as 0.
void util_SetBits(uint8_t* array, uint32_t position, int n, uint32_t value);
uint32_t util_ReadBits(const uint8_t* array, uint32_t position, int n);

int util_FindShiftSize(uint8_t size);
int util_FindShiftSize16(uint16_t size);
int util_FindShiftSize32(uint32_t size);
uint32_t util_NextPowerOfTwo(uint32_t value);
int util_HexDigitValue(int character);
uint32_t util_ParseHex(const char* text);
uint32_t util_ScaleColor(uint32_t argb, float factor);
