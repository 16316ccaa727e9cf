// Tagged binary blocks.
//
// One file at a time, read or written through the file layer, or bytes held
// in memory read in its place (the fuzz target's way in). Blocks are marked
// by their tag at both ends and nothing else: a reader walks the file in the
// order the writer wrote it, entering and leaving the same tags. The tag
// stack only checks that the two agree; it never moves the position.
//
// Lengths read from a file are outside input: a stored string or run is
// copied only when it fits the destination the caller names, and skipped
// whole otherwise, so the reader stays in step with the stream.
//
// Threads: main thread only, as the file layer it reads through.
#include "shared/core/bin.h"

#include <cstdio>
#include <cstring>

#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/shutdown.h"
#include "shared/core/str.h"

namespace {

struct BinState {
    int initialised;
    int file;  // file layer id; 0 when no file (or a memory file) is open
    int32_t mode;
    char path[BIN_PATH_SIZE];
    uint32_t tags[BIN_MAX_OPEN_TAGS];
    int32_t openCount;
    // A memory file in place of the file layer's.
    const uint8_t* memory;
    uint32_t memoryLength;
    uint32_t memoryAt;
    bool memoryOpen;
};

BinState bin;

bool bin_AnyOpen(void) { return bin.file != 0 || bin.memoryOpen; }

void bin_Forget(void) {
    bin.file = 0;
    bin.openCount = 0;
    bin.path[0] = 0;
    bin.memory = nullptr;
    bin.memoryLength = bin.memoryAt = 0;
    bin.memoryOpen = false;
}

// A second open would leave the first file unreachable: it is closed.
void bin_CloseEarlier(void) {
    if (!bin_AnyOpen()) return;
    REPORT_CAPTION(ERROR_LEVEL_ERROR, "bin", "bin module only supports one open file for read/write");
    bin_CloseQuiet();
}

int bin_RawRead(void* dest, int length) {
    if (length <= 0 || !dest) return 0;
    if (bin.memoryOpen) {
        uint32_t left = bin.memoryLength - bin.memoryAt;
        uint32_t n = (uint32_t)length < left ? (uint32_t)length : left;
        if (n) memcpy(dest, bin.memory + bin.memoryAt, n);
        bin.memoryAt += n;
        return (int)n;
    }
    if (!bin.file) return 0;
    return file_Read(bin.file, dest, length);
}

int bin_RawWrite(const void* data, int length) {
    if (length <= 0 || !data || !bin.file) return 0;
    return file_Write(bin.file, data, length);
}

// Moves the position by offset from where it is; 0 when it moved.
int bin_RawSkip(int64_t offset) {
    if (bin.memoryOpen) {
        int64_t at = (int64_t)bin.memoryAt + offset;
        if (at < 0) at = 0;
        if (at > (int64_t)bin.memoryLength) at = bin.memoryLength;
        bin.memoryAt = (uint32_t)at;
        return 0;
    }
    if (!bin.file) return 1;
    if (offset > 0x7FFFFFFF) return file_Seek(bin.file, 0, SEEK_END);
    return file_Seek(bin.file, (int)offset, SEEK_CUR);
}

uint32_t bin_ReadU32(bool* whole) {
    uint8_t b[4];
    int n = bin_RawRead(b, 4);
    if (whole) *whole = n == 4;
    return n == 4 ? byteorder_GetU32(b) : 0;
}

int bin_WriteU32(uint32_t value) {
    uint8_t b[4];
    byteorder_PutU32(b, value);
    return bin_RawWrite(b, 4);
}

}  // namespace

int bin_Init(void) {
    if (bin.initialised) return 1;
    bin_Forget();
    bin.mode = BIN_MODE_READ;
    bin.initialised = 1;
    shutdown_Register(bin_Shutdown);
    return 1;
}

void bin_Shutdown(void) {
    bin_CloseQuiet();
    bin.initialised = 0;
}

void bin_FormatTag(uint32_t tag, char text[5]) {
    for (int i = 0; i < 4; i++) {
        uint8_t c = (uint8_t)(tag >> (24 - 8 * i));
        text[i] = (c >= 0x20 && c < 0x7F) ? (char)c : '.';
    }
    text[4] = 0;
}

/*
================
bin_OpenForRead
================
*/
void bin_OpenForRead(const char* path) {
    bin_CloseEarlier();
    bin.file = path ? file_Open(path, FILE_READ_BINARY) : 0;
    bin.mode = BIN_MODE_READ;
    str_SafeCopy(bin.path, path ? path : "", BIN_PATH_SIZE);
}

void bin_OpenMemoryForRead(const void* data, int length, const char* name) {
    bin_CloseEarlier();
    bin.memory = (const uint8_t*)data;
    bin.memoryLength = data && length > 0 ? (uint32_t)length : 0;
    bin.memoryAt = 0;
    bin.memoryOpen = true;
    bin.mode = BIN_MODE_READ;
    str_SafeCopy(bin.path, name ? name : "", BIN_PATH_SIZE);
}

int bin_OpenForWrite(const char* path) {
    bin_CloseEarlier();
    bin.file = path ? file_Open(path, FILE_WRITE_BINARY) : 0;
    bin.mode = BIN_MODE_WRITE;
    bin.path[0] = 0;
    return bin.file;
}

/*
================
bin_Close
================
*/
void bin_Close(void) {
    if (bin.openCount > 0) REPORT(ERROR_LEVEL_WARNING, "bin_Close( %s ): Open Tags found", bin.path);
    bin_CloseQuiet();
}

int bin_CloseQuiet(void) {
    if (bin.file) file_Close(bin.file);
    bin_Forget();
    return 0;
}

int bin_GetOpenCount(void) { return bin.openCount; }
int bin_IsOpen(void) { return bin_AnyOpen() ? 1 : 0; }

/*
================
bin_PeekTag

Steps back by what was read, so a short read at the end of the file leaves
the position where it was too.
================
*/
uint32_t bin_PeekTag(void) {
    if (bin.mode != BIN_MODE_READ) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "bin", "not in read mode");
        return 0;
    }
    uint8_t b[4];
    int n = bin_RawRead(b, 4);
    if (n > 0) bin_RawSkip(-n);
    return n == 4 ? byteorder_GetU32(b) : 0;
}

/*
================
bin_EnterBlock

A refused block neither reads nor writes its tag, so the stream and the
stack stay in step.
================
*/
void bin_EnterBlock(uint32_t tag) {
    if (bin.openCount >= BIN_MAX_OPEN_TAGS) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "bin", "max allowed open tags exceeded");
        return;
    }
    bin.tags[bin.openCount++] = tag;
    if (bin.mode == BIN_MODE_WRITE) {
        bin_WriteU32(tag);
        return;
    }
    if (bin_ReadU32(nullptr) != tag) {
        char text[5];
        bin_FormatTag(tag, text);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Bin", "tag mismatch [%s] in block enter", text);
    }
}

/*
================
bin_ExitBlock

The newest entry goes whichever entry matched: leaving an outer block while
inner ones are open takes one entry off the top.
================
*/
void bin_ExitBlock(uint32_t tag) {
    int found = -1;
    for (int i = bin.openCount - 1; i >= 0; i--) {
        if (bin.tags[i] == tag) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "bin", "Block mismatch has occurred");
        return;
    }
    bin.openCount--;
    if (bin.mode == BIN_MODE_WRITE) {
        bin_WriteU32(tag);
        return;
    }
    if (bin_ReadU32(nullptr) != tag) {
        char text[5];
        bin_FormatTag(tag, text);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Bin", "tag mismatch [%s] in block exit", text);
    }
}

/*
==============================================================================

Writing

==============================================================================
*/

void bin_WriteInt(int32_t value) { bin_WriteU32((uint32_t)value); }

void bin_WriteFloat(float value) {
    uint8_t b[4];
    byteorder_PutF32(b, value);
    bin_RawWrite(b, 4);
}

int bin_WriteString(const char* text) {
    if (!text) text = "";
    return bin_WriteSized(text, (uint32_t)strlen(text) + 1);
}

int bin_Write16Bytes(const void* record) { return bin_RawWrite(record, 16); }

void bin_WriteBytes(const void* data, int32_t count) {
    if (!data || count <= 0) return;
    bin_RawWrite(data, count);
}

// A null run is written as an empty one, so the count never promises bytes
// that do not follow.
int bin_WriteSized(const void* data, uint32_t count) {
    if (!data || count > 0x7FFFFFFF) count = 0;
    bin_WriteU32(count);
    return bin_RawWrite(data, (int)count);
}

/*
==============================================================================

Reading

==============================================================================
*/

float bin_ReadFloat(void) {
    uint8_t b[4];
    return bin_RawRead(b, 4) == 4 ? byteorder_GetF32(b) : 0.0f;
}

int32_t bin_ReadInt(void) { return (int32_t)bin_ReadU32(nullptr); }

int bin_ReadString(char* dest, uint32_t capacity) {
    if (!dest || capacity == 0) {
        bin_ReadSized(nullptr, 0, nullptr);
        return 0;
    }
    uint32_t length = 0;
    int n = bin_ReadSized(dest, capacity, &length);
    if (n == 0 && length > capacity) return 0;
    // A run without its terminator, or a short one, still ends where it was read.
    if (n == 0 || dest[n - 1] != 0) dest[(uint32_t)n < capacity ? n : capacity - 1] = 0;
    return n;
}

int bin_Read16Bytes(void* record) { return bin_RawRead(record, 16); }

void bin_ReadBytes(void* dest, int32_t count) {
    if (!dest || count <= 0) return;
    bin_RawRead(dest, count);
}

/*
================
bin_ReadSized
================
*/
int bin_ReadSized(void* dest, uint32_t capacity, uint32_t* length) {
    uint32_t stored = bin_ReadU32(nullptr);
    if (length) *length = stored;
    if (stored == 0) return 0;
    if (!dest || stored > capacity || stored > 0x7FFFFFFF) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Bin", "%s: a run of %u bytes does not fit %u bytes; skipped", bin.path,
                       stored, dest ? capacity : 0);
        bin_RawSkip(stored);
        return 0;
    }
    return bin_RawRead(dest, (int)stored);
}

int bin_SkipSized(uint32_t* length) {
    uint32_t stored = bin_ReadU32(nullptr);
    if (length) *length = stored;
    return bin_RawSkip(stored);
}
