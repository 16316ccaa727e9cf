// The named-stream store: one file holding several named byte streams
// behind a table (the material libraries are such stores, one stream per
// material). The table is a chunk stream; every stream is kept as (file,
// offset, size) and read on request, and the whole file can be rewritten.
#pragma once
#include <cstdint>

struct Allocator;

struct StreamHeader {
    char* name;       // narrow, zero-terminated; stored behind the header
    int file;         // own descriptor: a duplicate of the store file's, or a temporary file;
                      // -1 while it reads the bytes of a store opened from memory
    uint32_t offset;  // of the data in that file
    uint32_t size;
};

struct StreamStore;

constexpr uint32_t BSF_TAG_ENTRY = 0x54424C45;  // "TBLE"
constexpr uint32_t BSF_TAG_NAME = 0x54424C53;   // "TBLS"

// Null for a null name or without memory. A missing file, or one whose
// table is unreadable or has another type tag, gives an empty store.
StreamStore* bsf_Open(const char* fileName, uint32_t typeTag, Allocator* allocator);
// The same over the file's bytes in memory (copied: the caller may free
// them); the store still saves to fileName.
StreamStore* bsf_OpenBuffer(const char* fileName, const void* data, uint32_t size, uint32_t typeTag,
                            Allocator* allocator);
void bsf_Close(StreamStore* store);

int bsf_GetStreamCount(const StreamStore* store);  // list slots, empty ones included
int bsf_FindStream(const StreamStore* store, const char* name);
bool bsf_HasStream(const StreamStore* store, const char* name);
int bsf_CheckIndex(const StreamStore* store, int index);
const char* bsf_GetStreamName(const StreamStore* store, int index);
uint32_t bsf_GetStreamSize(const StreamStore* store, int index);
bool bsf_ReadStream(const StreamStore* store, int index, void* buffer, uint32_t bufferSize);
bool bsf_AddStream(StreamStore* store, const char* name, const void* data, uint32_t size);
// True only when every stream reached the file; otherwise the file is as
// it was before the call.
bool bsf_Save(StreamStore* store);
