// Least form of the file layer: plain stdio files in 31 slots.
#include "shared/file.h"
#include "shared/error.h"
#include <cstdio>

// Hands out small integer ids for stdio streams. file_Open puts a stream into the lowest empty
// slot, file_Slot turns an id back into its stream for the other calls, and file_Close empties the
// slot for reuse. Slot 0 is never filled, which leaves 0 free to mean failure.
static struct {
    FILE* slots[32];
} file;

int file_Exists(const char* path) {
    if (!path) return 0;
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

int file_Open(const char* path, int mode) {
    // Indexed directly by the FILE_ mode values, so the order here must follow that enum.
    static const char* const modes[] = {nullptr, "rb", "wb", "ab", "rt", "wt", "at"};
    if (!path || mode < 1 || mode > 6) return 0;
    for (int id = 1; id < 32; id++) {
        if (file.slots[id]) continue;
        file.slots[id] = fopen(path, modes[mode]);
        if (!file.slots[id]) {
            error_Report(__FILE__, __LINE__, ERROR_LEVEL_ERROR, "Unable to open file", "File Error", 1, 0);
            return 0;
        }
        return id;
    }
    return 0;
}

static FILE* file_Slot(int id) { return id > 0 && id < 32 ? file.slots[id] : nullptr; }

int file_Close(int id) {
    if (FILE* f = file_Slot(id)) { fclose(f); file.slots[id] = nullptr; }
    return 0;
}

int file_Read(int id, void* buffer, int length) {
    FILE* f = file_Slot(id);
    return f && length > 0 ? (int)fread(buffer, 1, (size_t)length, f) : 0;
}

int file_Write(int id, const void* buffer, int length) {
    FILE* f = file_Slot(id);
    return f && length > 0 ? (int)fwrite(buffer, 1, (size_t)length, f) : 0;
}

int file_Tell(int id) { FILE* f = file_Slot(id); return f ? (int)ftell(f) : 0; }
int file_Seek(int id, int offset, int origin) { FILE* f = file_Slot(id); return f ? fseek(f, offset, origin) : 1; }

int file_GetSize(int id) {
    FILE* f = file_Slot(id);
    if (!f) return -1;
    // The size is found by seeking to the end, so the position is saved and restored; otherwise
    // the next read would start at the end.
    long at = ftell(f);
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, at, SEEK_SET);
    return (int)size;
}
