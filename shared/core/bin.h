// Tagged binary blocks: one module-wide reader or writer of files made of
// little-endian 4-byte values, strings, sized runs and 16-byte records,
// nested in blocks that begin and end with the same 4-byte tag. No header,
// no padding, no block lengths. One file is open at a time.
#pragma once
#include <cstdint>

constexpr int BIN_MAX_OPEN_TAGS = 50;
constexpr int BIN_PATH_SIZE = 260;

// Module modes.
enum : int32_t {
    BIN_MODE_READ = 0,
    BIN_MODE_WRITE = 1,
};

// Starts the module with no file open; bin_Shutdown closes any open file
// without looking at its blocks.
int bin_Init(void);
void bin_Shutdown(void);

// Opening while a file is open reports and closes the earlier file first.
void bin_OpenForRead(const char* path);
int bin_OpenForWrite(const char* path);  // the file id, 0 when it could not be opened
// Reads bytes held in memory as if they were the file; the caller keeps them
// until the close. The name stands for the path in reports.
void bin_OpenMemoryForRead(const void* data, int length, const char* name);
// Reports blocks still open, then closes.
void bin_Close(void);
int bin_CloseQuiet(void);  // 0

// The next tag, the position left where it was; 0 when nothing could be read.
uint32_t bin_PeekTag(void);
void bin_EnterBlock(uint32_t tag);
void bin_ExitBlock(uint32_t tag);

void bin_WriteInt(int32_t value);
void bin_WriteFloat(float value);
int bin_WriteString(const char* text);  // bytes of the string written, terminator included
int bin_Write16Bytes(const void* record);
void bin_WriteBytes(const void* data, int32_t count);  // nothing for a null pointer or a count below 1
int bin_WriteSized(const void* data, uint32_t count);  // bytes of the run written

float bin_ReadFloat(void);  // 0.0 on a short read
int32_t bin_ReadInt(void);  // 0 on a short read
// The string into a destination of capacity bytes, always terminated. A
// stored length above the capacity is skipped, reported and gives 0; the
// destination is left as it was.
int bin_ReadString(char* dest, uint32_t capacity);
int bin_Read16Bytes(void* record);
void bin_ReadBytes(void* dest, int32_t count);  // nothing for a null destination or a count below 1
// The stored length into *length (when given), then the run into dest when
// it fits its capacity; a longer run is skipped, reported and gives 0.
int bin_ReadSized(void* dest, uint32_t capacity, uint32_t* length);
// The stored length into *length and the position moved past the run; 0 when it moved.
int bin_SkipSized(uint32_t* length);

// What is open, for tests and the probe.
int bin_GetOpenCount(void);
int bin_IsOpen(void);
// The tag as four characters, most significant byte first; bytes that are
// not printable show as '.'.
void bin_FormatTag(uint32_t tag, char text[5]);
