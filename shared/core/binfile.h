// Chunked binary files: the container of maps and saved games. A 16-byte
// file header, then a flat run of chunks (16-byte chunk header + data).
// The writer builds up to 16 chunks of a file at once in memory and writes
// each whole when it is closed; a file replaces the old one at its path only
// when all of it was written (or, for a writer in memory, is handed over
// whole). The readers hand every chunk to the handler its id selects.
#pragma once
#include <cstdint>

constexpr uint32_t BINFILE_MAGIC = 0x42464600;  // the bytes 00 46 46 42
constexpr uint32_t BINFILE_VERSION = 1;         // written; readers take 0 and 1
constexpr int BINFILE_HEADER_SIZE = 16;
constexpr int BINFILE_CHUNK_HEADER_SIZE = 16;
constexpr int BINFILE_MAX_FILES = 16;           // files being written at once
constexpr int BINFILE_MAX_OPEN_CHUNKS = 16;     // open chunks per file
constexpr uint32_t BINFILE_CHUNK_STEP = 65536;  // chunk buffers grow by this much
constexpr int BINFILE_READ_CHUNKWISE = 4;       // binfile_ReadFile flag

// A four-character id: its characters as one little-endian 32-bit value,
// so BINFILE_ID("HDR0") is 0x48445230 and is stored as the bytes "0RDH".
constexpr uint32_t BINFILE_ID(const char (&id)[5]) {
    return ((uint32_t)(uint8_t)id[0] << 24) | ((uint32_t)(uint8_t)id[1] << 16) | ((uint32_t)(uint8_t)id[2] << 8) |
           (uint32_t)(uint8_t)id[3];
}

// Handler of one chunk: non-zero to go on reading, 0 to stop. The data
// points into the reader's buffer and lives until the handler returns.
typedef int (*BinFileChunkFn)(uint32_t version, void* data, uint32_t size);

// One entry of a handler table; the table ends with an entry of id 0.
struct MapChunkHandler {
    uint32_t id;
    char name[36];           // for the reader's own diagnostics
    BinFileChunkFn handler;  // may be null: the chunk is accepted unread
};

// Progress of a read: (position reached, file size).
typedef void (*BinFileProgressFn)(int position, int size);

// A chunk being built in memory (one of the 16 records of a writer slot).
struct BinFileChunk {
    int file;  // owning file's handle, 0 = free
    uint32_t capacity;
    uint8_t* buffer;
    uint32_t used;
    uint32_t id;
    uint32_t version;
};

int binfile_Init(void);
void binfile_Shutdown(void);

int binfile_CreateBinFile(const char* path, uint32_t userValue);
int binfile_WriteChunk(int handle, uint32_t id, uint32_t version, const void* data, int size);
BinFileChunk* binfile_ChunkOpen(int handle, uint32_t id, uint32_t version);
int binfile_ChunkAddData(BinFileChunk* chunk, const void* data, int length);
int binfile_ChunkClose(BinFileChunk* chunk);
// 1 when every chunk, the checksum and the close reached the disk and the
// file took the place of the one at its path; else 0 (reported) and that
// old file is kept. Either way the handle is closed.
int binfile_CloseBinFile(int handle);
// Closes a file its writer gives up: nothing is replaced.
void binfile_DiscardBinFile(int handle);
// A writer whose file is built in memory: the same bytes a file would get.
// binfile_TakeBinBuffer closes it and hands over the whole file (the caller
// frees it with MEM_FREE): 1, or 0 when a write fell short (nothing is
// handed over). Closed as a file, it is given up.
int binfile_CreateBinBuffer(uint32_t userValue);
int binfile_TakeBinBuffer(int handle, uint8_t** data, uint32_t* size);

int binfile_ReadUserValue(const char* path, uint32_t* userValue);
int binfile_ReadUserValueBuffer(const void* data, uint32_t size, uint32_t* userValue);
int binfile_ReadFile(const char* path, const MapChunkHandler* table, uint32_t* checksum, BinFileProgressFn progress,
                     int flags);
int binfile_ReadBinFile(const char* path, const MapChunkHandler* table, BinFileProgressFn progress, uint32_t* checksum);
// The whole-file reader over a file already in memory; name stands for the
// file in reports. The chunk data handed to the handlers points into data.
int binfile_ReadBinFileBuffer(const char* name, const void* data, uint32_t size, const MapChunkHandler* table,
                              BinFileProgressFn progress, uint32_t* checksum);
int binfile_ReadBinFileNoPreLoad(const char* path, const MapChunkHandler* table, BinFileProgressFn progress,
                                 uint32_t* checksum);
// The chunk-by-chunk reader over bytes in memory, step for step as over a
// file (each chunk copied out, the checksum checked at the end).
int binfile_ReadBinFileNoPreLoadBuffer(const char* name, const void* data, uint32_t size, const MapChunkHandler* table,
                                       BinFileProgressFn progress, uint32_t* checksum);
