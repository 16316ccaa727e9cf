// Chunk streams: little-endian byte streams of nested chunks, each a
// four-character tag, a 32-bit body size and a body of values and further
// chunks. The reader walks a stream held in memory; the builder writes one
// into an anonymous temporary file (or a block of memory), patching each
// chunk's size when it is closed, and copies the finished stream out.
#pragma once
#include <cstdint>

struct Allocator;
struct BCSReader;
struct BCSBuilder;

constexpr int BCS_CHUNK_HEADER_SIZE = 8;

// A four-character tag: its characters as one little-endian 32-bit value,
// so BCS_TAG("TBLE") is 0x54424C45 and is stored as the bytes "ELBT".
constexpr uint32_t BCS_TAG(const char (&tag)[5]) {
    return ((uint32_t)(uint8_t)tag[0] << 24) | ((uint32_t)(uint8_t)tag[1] << 16) | ((uint32_t)(uint8_t)tag[2] << 8) |
           (uint32_t)(uint8_t)tag[3];
}

// Reader. Every operation takes a null reader and answers 0 or false. The
// reader never reads outside the size bytes it was given, nor outside the
// innermost entered chunk: a read that would is refused (0, or a zeroed
// destination), reads nothing and marks the reader bad.
BCSReader* bcs_CreateReader(const void* stream, uint32_t size, Allocator* allocator);
void bcs_DestroyReader(BCSReader* reader);
bool bcs_EnterChunk(BCSReader* reader, uint32_t tag);
bool bcs_LeaveChunk(BCSReader* reader);
bool bcs_IsChunk(BCSReader* reader, uint32_t tag);
uint32_t bcs_GetChunkSize(BCSReader* reader);
uint8_t bcs_ReadU8(BCSReader* reader);
uint16_t bcs_ReadU16(BCSReader* reader);
uint32_t bcs_ReadU32(BCSReader* reader);
bool bcs_ReadBytes(BCSReader* reader, void* destination, uint32_t length);
// Bytes left before the end of the innermost entered chunk (or the stream).
uint32_t bcs_GetRemaining(BCSReader* reader);
// Whether a read or a chunk ran past the data it had.
bool bcs_IsBad(BCSReader* reader);

// Builder. Every operation answers false or 0 for a null builder. The first
// streams into an anonymous temporary file; the memory form keeps the
// stream in a block of the allocator and touches no file.
BCSBuilder* bcs_CreateBuilder(Allocator* allocator);
BCSBuilder* bcs_CreateMemoryBuilder(Allocator* allocator);
void bcs_DestroyBuilder(BCSBuilder* builder);
bool bcs_ResetBuilder(BCSBuilder* builder);
uint32_t bcs_GetBuilderSize(BCSBuilder* builder);
bool bcs_CopyBuilderData(BCSBuilder* builder, void* destination, uint32_t destinationSize);
bool bcs_BeginChunk(BCSBuilder* builder, uint32_t tag);
bool bcs_EndChunk(BCSBuilder* builder);
void bcs_DiscardChunk(BCSBuilder* builder);
bool bcs_WriteU8(BCSBuilder* builder, uint8_t value);
bool bcs_WriteU16(BCSBuilder* builder, uint16_t value);
bool bcs_WriteU32(BCSBuilder* builder, uint32_t value);
bool bcs_WriteBytes(BCSBuilder* builder, const void* data, uint32_t length);

// An anonymous temporary file (no name anywhere once this returns), open
// for reading and writing; -1 when none can be made. The stream store
// keeps its streams in these too.
int bcs_CreateTempFile(void);
// Whole reads and writes at a position of a temporary or store file; false on a short transfer.
bool bcs_ReadAt(int file, void* data, uint32_t length, uint64_t offset);
bool bcs_WriteAt(int file, const void* data, uint32_t length, uint64_t offset);
