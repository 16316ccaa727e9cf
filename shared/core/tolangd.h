// Resource archives: compressed ".tlm" files in the "tlm" folder beside the
// data, whose directories live in memory and whose entries serve the files
// the file layer cannot find on disk.
#pragma once
#include <cstdint>
#include "platform/win32/winfile.h"

struct FileSlot;

constexpr int TOLANGD_HEADER_SIZE = 20;
constexpr int TOLANGD_ENTRY_SIZE = 112;
constexpr int TOLANGD_PATH_SIZE = 92;
constexpr int TOLANGD_NAME_SIZE = 260;
// zlib cannot expand data by more than about 1032 to 1; a size that claims
// more is a damaged directory.
constexpr uint64_t TOLANGD_MAX_RATIO = 1040;
constexpr uint32_t TOLANGD_MAX_ENTRY = 0x7FFFFFFF;
// What one archive may ask of memory, far above any the game's data makes: a
// directory of more entries, an entry or a preloaded archive inflating to
// more bytes is refused as damaged before anything is allocated for it, so
// that a hostile archive can neither exhaust the heap nor stall the start.
// A real directory entry (its own path, size and offset) never packs into
// less than a byte, so an archive also holds no more entries than its
// directory has bytes.
constexpr uint32_t TOLANGD_MAX_ENTRIES = 1u << 18;
constexpr uint32_t TOLANGD_MAX_INFLATED = 1u << 27;

// One directory entry in memory. The on-disk record is 112 bytes, read field
// by field; its handle field is replaced by the file that holds the data.
struct TolanGDEntry {
    uint32_t attributes;
    uint32_t size;    // inflated size
    HANDLE handle;    // the archive file (or split part) holding the data; null when preloaded
    uint32_t offset;  // in the file, or in the preloaded data
    uint32_t compressedSize;
    char path[TOLANGD_PATH_SIZE];
    uint32_t part;  // an archive in memory: the part whose bytes hold the data
};

// One part of an archive held in memory: the caller's bytes.
struct TolanGDImage {
    const uint8_t* bytes;
    uint32_t size;
};

struct TolanGDArchive {
    char name[TOLANGD_NAME_SIZE];  // file name on input; cut at its first "." once opened
    TolanGDEntry* entries;
    int32_t entryCount;
    int32_t preloaded;
    // Ordinary archive: the main file and its parts, all kept open.
    int32_t fileCount;
    HANDLE* handles;
    // Preloaded archive: the size of its compressed data and the inflated data.
    uint32_t dataSize;
    uint8_t* data;
    uint32_t dataLength;
    // Ordinary archive held in memory: its parts (the caller's bytes, kept by
    // the caller until the archive is closed); its entries have no handle.
    TolanGDImage* images;
    int32_t imageCount;
};

int TolanGD_Init(void);
int TolanGD_IsStarted(void);
void TolanGD_SetKeepPreload(int keep);
int TolanGD_OpenArchive(TolanGDArchive* archive);
int TolanGD_OpenPreload(TolanGDArchive* archive);
// The same from bytes in memory, with the archive's file name in the record
// as for the path forms; the directory is checked as a file's is. An
// ordinary archive is one file (no split parts) served from the caller's
// bytes; the preloaded archive's bytes are its file up to the end of its
// directory followed by the raw continuations of its parts, and are no
// longer needed once it is open.
int TolanGD_OpenArchiveBuffer(TolanGDArchive* archive, const void* data, uint32_t size);
int TolanGD_OpenPreloadBuffer(TolanGDArchive* archive, const void* data, uint32_t size);
// The same from the bytes of each file, the main file first and then its
// split parts in order, as the path forms find them: an ordinary archive's
// parts are archives of their own (one that is not, or is damaged, is left
// out, as a file would be); the preloaded archive is its main file up to
// the end of its directory followed by the parts' bytes.
int TolanGD_OpenArchiveParts(TolanGDArchive* archive, const TolanGDImage* parts, int count);
int TolanGD_OpenPreloadParts(TolanGDArchive* archive, const TolanGDImage* parts, int count);
// Adds an archive in memory to the module's own, after those TolanGD_Init
// found, as if its file "name" were in the "tlm" folder; the preloaded
// archive only as the first. 1 when it opened.
int TolanGD_AddArchiveBuffer(const char* name, const void* data, uint32_t size, int preload);
// The same for a main file and its split parts (see TolanGD_OpenArchiveParts).
int TolanGD_AddArchiveParts(const char* name, const TolanGDImage* parts, int count, int preload);
// Frees what an open left in a record that is not one of the module's own.
void TolanGD_CloseArchive(TolanGDArchive* archive);
int TolanGD_Lookup(const char* path, FileSlot* slot);
// Inflates the entry from its first byte; delivers at most length bytes and
// returns the entry's full size, or 0 after a report for a damaged entry.
int TolanGD_Read(const FileSlot* slot, void* destination, int length);
// An entry served by an archive record of the caller's (the packer's check).
int TolanGD_ReadEntry(const TolanGDArchive* archive, const TolanGDEntry* entry, void* destination, int length);
// The data of a preloaded entry where it lies, or null.
const void* TolanGD_GetPreloadedData(const FileSlot* slot);
int TolanGD_FindFirst(const char* pattern, WIN32_FIND_DATA* find);
int TolanGD_FindNext(WIN32_FIND_DATA* find);
void TolanGD_RebaseRawFiles(void);
void TolanGD_Shutdown(void);

int TolanGD_GetArchiveCount(void);
const TolanGDArchive* TolanGD_GetArchive(int index);
