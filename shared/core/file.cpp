// The file layer.
//
// Every file the engine touches is opened here, in one of 31 slots over the
// C runtime's buffered streams. Paths are in the system's form (backslashes,
// any case) and are resolved against the data folder component by component
// without regard to case. A file opened for reading that is not on disk is
// looked up in the resource archives once they are started, and then served
// from the archive: such a slot has no runtime stream, is read whole from its
// first byte, and reports the entry's size for both its size and position.
//
// The text readers read a whole file into one block and cut it in place:
// lines end at CR LF or a lone LF, cells at tabs. Text is always read in
// binary so that the readers see the same bytes on every machine.
//
// Threads: the slot table is main-thread only (checked where a slot is
// opened, read, written or closed).
#include "shared/core/file.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win32/winfile.h"
#include "shared/core/error.h"
#include "shared/core/imports.h"
#include "shared/core/mainthread.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/textids.h"
#include "shared/core/util.h"

namespace {

struct FileData {
    int initialised;
    int logging;
    char logPath[260];
    int firstOpen;
    FileSlot slots[FILE_SLOTS];
    int replacing[FILE_SLOTS];  // the slot writes a temporary file of file_OpenReplacing
    int checkEntryIds;          // file_GetEntryByID checks the row's own id (the editor's tables)
};

FileData file;
FileTokenLine tokenLine;

struct ModeInfo {
    const char* runtime;
    const char* logText;
};

// Text modes use the binary runtime modes: the readers handle CR LF.
constexpr ModeInfo kModes[7] = {
    {nullptr, nullptr},        {"rb", "binary reading\n"}, {"wb", "binary writing\n"},  {"ab", "binary appending\n"},
    {"rb", "ascii reading\n"}, {"wb", "ascii writing\n"},  {"ab", "ascii appending\n"},
};

uint32_t NowMs(void) {
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The file layer's own errors are level 1 under this localised caption.
// The text table reads its file through this layer, so the caption's wording
// comes through the core's import table, which the text table fills.
const char* ErrorCaption(void) { return coreimports_Get()->memText(TEXT_FILE_ERROR_ID, "File Error"); }

constexpr const char* kNotInitialised = "file call without FileData.initialized";

FILE* OpenOnDisk(const char* path, const char* mode) {
    char resolved[4096];
    if (!winfile_ResolvePath(path, resolved, sizeof resolved)) return nullptr;
    FILE* f = fopen(resolved, mode);
    if (!f) return nullptr;
    // A folder opens for reading on Linux; it is no file.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// The path a temporary file of file_OpenReplacing stands in for.
void ReplacedPath(const char* temp, char* out, size_t size) {
    size_t length = strlen(temp) - (sizeof FILE_REPLACE_SUFFIX - 1);
    if (length >= size) length = size - 1;
    memcpy(out, temp, length);
    out[length] = 0;
}

// Renames a file over another in one step, so that a reader sees either the
// old file or the new one whole.
bool ReplaceOnDisk(const char* from, const char* to) {
    char source[4096], target[4096];
    return winfile_ResolvePath(from, source, sizeof source) && winfile_ResolvePath(to, target, sizeof target) &&
           rename(source, target) == 0;
}

FileSlot* SlotOf(int id) {
    if (id < 1 || id >= FILE_SLOTS || !file.slots[id].inUse) return nullptr;
    return &file.slots[id];
}

// A valid slot, or a report (error 6, or 2 before file_Init) and null.
FileSlot* CheckedSlot(int id, int line, int* reportResult) {
    FileSlot* slot = file.initialised ? SlotOf(id) : nullptr;
    if (!slot) {
        // Reported at the caller's line, which file_CheckID passes on.
        int r = error_Reportf(__FILE__, line, ERROR_LEVEL_ERROR, ErrorCaption(), 0, 0, "%s",
                              file.initialised ? "Bad FileID" : kNotInitialised);
        if (reportResult) *reportResult = r;
    }
    return slot;
}

void LogWrite(const char* text) {
    if (!file.logging) return;
    FILE* log = fopen(file.logPath, file.firstOpen ? "w+" : "a+");
    if (!log) return;
    file.firstOpen = 0;
    fputs(text, log);
    fclose(log);
}

// Reads a whole file into a tracked block with a terminator after it.
// 0 on success, 1 when it cannot be opened (reported by file_Open), 2 when
// the memory cannot be had.
int LoadText(const char* path, const char* tag, uint32_t flags, char** data, int* length, uint32_t* checksum) {
    *data = nullptr;
    *length = 0;
    int id = file_Open(path, FILE_READ_BINARY);
    if (!id) return 1;
    int size = file_GetSize(id);
    if (size < 0 || size == 0x7FFFFFFF) {
        file_Close(id);
        return 1;
    }
    char* buffer = (char*)MEM_ALLOC((uint32_t)size + 1, flags, tag);
    if (!buffer) {
        file_Close(id);
        return 2;
    }
    int got = size ? file_Read(id, buffer, size) : 0;
    file_Close(id);
    if (got < 0) got = 0;
    if (got > size) got = size;
    buffer[got] = 0;
    if (checksum) *checksum = util_Crc32(0, buffer, (size_t)got);
    *data = buffer;
    *length = got;
    return 0;
}

// Cuts the next line out of [*at, end): terminates it in place and moves *at
// past its line break. Null when the data is used up.
char* NextLine(char** at, char* end) {
    char* start = *at;
    if (start >= end) return nullptr;
    char* lf = (char*)memchr(start, '\n', (size_t)(end - start));
    if (!lf) {
        *at = end;  // the last line keeps all its characters
        *end = 0;
        return start;
    }
    if (lf > start && lf[-1] == '\r') lf[-1] = 0;
    *lf = 0;
    *at = lf + 1;
    return start;
}

int CountLines(const char* data, int length) {
    int lines = 0;
    const char* at = data;
    const char* end = data + length;
    while (at < end) {
        const char* lf = (const char*)memchr(at, '\n', (size_t)(end - at));
        lines++;
        if (!lf) break;
        at = lf + 1;
    }
    return lines;
}

int HeaderCount(const FileHeader* header) {
    int n = 0;
    while (header && header[n].name) n++;
    return n;
}

}  // namespace

int file_Init(const char* logPath) {
    if (file.initialised) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "FileData already initialized");
        return 0;
    }
    memset(&file, 0, sizeof file);
    file.initialised = 1;
    file.firstOpen = 1;
    if (logPath && *logPath) {
        str_SafeCopy(file.logPath, logPath, sizeof file.logPath);
        file.logging = 1;
    }
    return 1;
}

void file_SetLogging(int on) { file.logging = on && file.logPath[0]; }

void file_Shutdown(void) {
    for (int id = 1; id < FILE_SLOTS; id++) {
        FileSlot& s = file.slots[id];
        if (!s.inUse || s.fromArchive) continue;
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Hanging File on Shutdown(): %s", s.path);
        if (s.handle) fclose((FILE*)s.handle);
        // An unfinished replacement never takes the old file's place.
        if (file.replacing[id]) file_Delete(s.path);
    }
    memset(&file, 0, sizeof file);
}

int file_Open(const char* path, int mode) {
    MAINTHREAD_CHECK("file_Open");
    if (!file.initialised) REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "%s", kNotInitialised);
    int id = 1;
    while (id < FILE_SLOTS && file.slots[id].inUse) id++;
    if (id >= FILE_SLOTS) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "File list Blown!");
        return 0;
    }
    if (!path || !*path || strlen(path) >= FILE_PATH_SIZE) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Fail on fopen(): %s", path ? path : "(null)");
        return 0;
    }
    char line[FILE_PATH_SIZE + 32];
    str_SafeSprintf(line, sizeof line, "Opening %s for ", path);
    LogWrite(line);
    if (mode < 1 || mode > 6) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Unkown Read/Write Flag: %s", path);
        LogWrite("unknown mode\n");
        return 0;
    }
    FileSlot& slot = file.slots[id];
    memset(&slot, 0, sizeof slot);
    FILE* f = OpenOnDisk(path, kModes[mode].runtime);
    LogWrite(kModes[mode].logText);
    if (f) {
        slot.handle = f;
    } else if ((mode == FILE_READ_BINARY || mode == FILE_READ_TEXT) && TolanGD_IsStarted() &&
               TolanGD_Lookup(path, &slot)) {
        slot.handle = nullptr;
    } else {
        memset(&slot, 0, sizeof slot);
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Fail on fopen(): %s", path);
        return 0;
    }
    str_SafeCopy(slot.path, path, sizeof slot.path);
    slot.mode = mode;
    slot.inUse = 1;
    if (file.logging) slot.openTime = NowMs();
    return id;
}

// Closes a slot's stream. 1 when everything written reached the system: a
// write the runtime refused earlier leaves the stream's error flag set, and
// what it still held is written by fclose.
static int file_CloseSlot(int id) {
    FileSlot* slot = &file.slots[id];
    int ok = 1;
    if (FILE* f = (FILE*)slot->handle) {
        ok = !ferror(f);
        ok = fclose(f) == 0 && ok;
    }
    if (file.logging) {
        char line[FILE_PATH_SIZE + 64];
        str_SafeSprintf(line, sizeof line, "Closing %s (Open for %i msec)\n", slot->path,
                        (int)(NowMs() - slot->openTime));
        LogWrite(line);
    }
    memset(slot, 0, sizeof *slot);
    file.replacing[id] = 0;
    return ok;
}

int file_Close(int id) {
    MAINTHREAD_CHECK("file_Close");
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot) return 0;
    if (file.replacing[id]) return file_CloseReplacing(id, 0);
    char path[FILE_PATH_SIZE];
    str_SafeCopy(path, slot->path, sizeof path);
    if (!file_CloseSlot(id)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, ErrorCaption(), "Fail on fclose(): %s", path);
        return 0;
    }
    return 1;
}

int file_OpenReplacing(const char* path, int mode) {
    if (mode != FILE_WRITE_BINARY && mode != FILE_WRITE_TEXT) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Unkown Read/Write Flag: %s", path ? path : "(null)");
        return 0;
    }
    char temp[FILE_PATH_SIZE];
    int length = path ? snprintf(temp, sizeof temp, "%s%s", path, FILE_REPLACE_SUFFIX) : -1;
    if (!path || !*path || length < 0 || length >= (int)sizeof temp) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Fail on fopen(): %s", path ? path : "(null)");
        return 0;
    }
    int id = file_Open(temp, mode);
    if (id) file.replacing[id] = 1;
    return id;
}

int file_CloseReplacing(int id, int keep) {
    MAINTHREAD_CHECK("file_CloseReplacing");
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot) return 0;
    if (!file.replacing[id]) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, ErrorCaption(), "Not opened by file_OpenReplacing(): %s", slot->path);
        file_Close(id);
        return 0;
    }
    char temp[FILE_PATH_SIZE], path[FILE_PATH_SIZE];
    str_SafeCopy(temp, slot->path, sizeof temp);
    ReplacedPath(temp, path, sizeof path);
    // All of it on the disk before it takes the old file's place.
    FILE* f = (FILE*)slot->handle;
    int ok = keep && fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = file_CloseSlot(id) && ok;
    if (ok) ok = ReplaceOnDisk(temp, path);
    if (!ok) {
        file_Delete(temp);
        if (keep) REPORT(ERROR_LEVEL_WARNING, "file_CloseReplacing(): Unable to write %s, the old file is kept", path);
    }
    return ok;
}

int file_CheckID(int id, int line) { return CheckedSlot(id, line, nullptr) != nullptr; }

const FileSlot* file_GetSlot(int id) { return SlotOf(id); }

int file_Read(int id, void* buffer, int length) {
    MAINTHREAD_CHECK("file_Read");
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot || length <= 0 || !buffer) return 0;
    if (slot->fromArchive) {
        // The archive always delivers the entry from its first byte; what
        // reached the caller is at most what it asked for.
        int size = TolanGD_Read(slot, buffer, length);
        return size < length ? size : length;
    }
    return (int)fread(buffer, 1, (size_t)length, (FILE*)slot->handle);
}

int file_Write(int id, const void* buffer, int length) {
    MAINTHREAD_CHECK("file_Write");
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot || length <= 0 || !buffer || !slot->handle) return 0;
    return (int)fwrite(buffer, 1, (size_t)length, (FILE*)slot->handle);
}

int file_Tell(int id) {
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot) return 1;
    if (slot->fromArchive) return (int)slot->entry.size;
    return (int)ftell((FILE*)slot->handle);
}

int file_Seek(int id, int offset, int origin) {
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot) return 1;
    if (slot->fromArchive) return offset;
    return fseek((FILE*)slot->handle, offset, origin);
}

int file_GetSize(int id) {
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot) return -1;
    if (slot->fromArchive) return (int)slot->entry.size;
    FILE* f = (FILE*)slot->handle;
    long at = ftell(f);
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, at, SEEK_SET);
    return size > 0x7FFFFFFF ? -1 : (int)size;
}

int file_Printf(int id, const char* format, ...) {
    char text[FILE_PRINTF_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n >= (int)sizeof text) REPORT_CAPTION(ERROR_LEVEL_WARNING, "text write overflow", "%s", text);
    FileSlot* slot = CheckedSlot(id, __LINE__, nullptr);
    if (!slot || !slot->handle) return 0;
    return fputs(text, (FILE*)slot->handle);
}

int file_Exists(const char* path) {
    if (!path || !*path) return 0;
    if (FILE* f = OpenOnDisk(path, "rb")) {
        fclose(f);
        return 1;
    }
    if (!TolanGD_IsStarted()) return 0;
    FileSlot probe{};
    return TolanGD_Lookup(path, &probe);
}

uint32_t file_GetAttributes(const char* path) {
    if (!path) return 0;
    WIN32_FIND_DATA fd;
    HANDLE find = FindFirstFile(path, &fd);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    return fd.dwFileAttributes;
}

int file_Delete(const char* path) { return path && DeleteFile(path) ? 1 : 0; }

int file_ReadWholeFile(const char* path, void** buffer, int mode, int capacity) {
    if (!path || !buffer) return 0;
    if (!file_Exists(path)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "File Not Found!");
        return 0;
    }
    int id = file_Open(path, mode);
    if (!id) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "File Not Found!");
        return 0;
    }
    int size = file_GetSize(id);
    if (size < 0 || size == 0x7FFFFFFF) {
        file_Close(id);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "File Not Found!");
        return 0;
    }
    if (!*buffer) {
        *buffer = MEM_ALLOC((uint32_t)size + 1, MEMA_ZERO, path);
        if (!*buffer) {
            file_Close(id);
            REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "Unable to allocate memory for file!");
            return 0;
        }
        memset(*buffer, 0, (size_t)size + 1);
    } else if (capacity < size) {
        file_Close(id);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "File is larger than the buffer!");
        return 0;
    }
    int got = size ? file_Read(id, *buffer, size) : 0;
    file_Close(id);
    return got;
}

int file_CountBufferLines(const char* data, int length) { return data && length > 0 ? CountLines(data, length) : 0; }

int file_CountLines(const char* path, int lessHeader) {
    char* data;
    int length;
    int r = LoadText(path, "file_CountLines", 0, &data, &length, nullptr);
    if (r == 2) return -1;
    if (r) return 0;
    int lines = CountLines(data, length);
    MEM_FREE(data);
    if (lessHeader && lines > 0) lines--;
    return lines;
}

const FileTokenLine* file_TokenizeLine(const char* text) {
    FileTokenLine& t = tokenLine;
    t.count = 0;
    str_SafeCopy(t.line, text ? text : "", sizeof t.line);
    memcpy(t.work, t.line, sizeof t.work);
    int quoted = 0;
    int atStart = 1;
    for (int i = 0; i < FILE_TOKEN_LINE_SIZE && t.count < FILE_TOKEN_MAX; i++) {
        char c = t.work[i];
        if (c == '"') {
            t.work[i] = 0;
            quoted = !quoted;
            atStart = 1;
            continue;
        }
        if (!quoted && (c == '\t' || c == ' ' || c == ',')) {
            t.work[i] = 0;
            atStart = 1;
            continue;
        }
        if (atStart && (c != 0 || t.count > 0)) {
            t.tokens[t.count] = &t.work[i];
            t.rest[t.count] = &t.line[i];
            t.count++;
        }
        atStart = 0;
        if (c == 0) break;
    }
    return &t;
}

char* file_CutAtTab(char* text) {
    if (!text) return nullptr;
    char* tab = strchr(text, '\t');
    if (!tab) return nullptr;
    *tab = 0;
    return tab + 1;
}

const char* file_GetHeaderName(const FileHeader* header, int id) {
    for (int i = 0; header && header[i].name; i++)
        if (header[i].id == id) return header[i].name;
    return "Unknown Header ID";
}

int file_ParseTextFile(const char* path, FileKeywordCallback callback, uint32_t* checksum) {
    char* data;
    int length;
    int r = LoadText(path, "file_ParseText", MEMA_SYSTEM, &data, &length, checksum);
    if (r) return r;
    r = file_ParseTextBuffer(data, length, callback);
    MEM_FREE(data);
    return r;
}

int file_ParseTextBuffer(char* data, int length, FileKeywordCallback callback) {
    if (!data || length < 0) return 0;
    char* at = data;
    char* end = data + length;
    int number = 0;
    int result = 0;
    while (char* line = NextLine(&at, end)) {
        number++;
        const FileTokenLine* t = file_TokenizeLine(line);
        if (t->count == 0 || t->tokens[0][0] == '/') continue;
        if (callback && !callback(t, number)) {
            result = 3;
            break;
        }
    }
    if (result) return result;
    return callback && !callback(nullptr, number + 1) ? 3 : 0;
}

int file_ParseTabText(const char* path, FileTabCallback callback, uint32_t* checksum) {
    char* data;
    int length;
    int r = LoadText(path, "file_PareText", 0, &data, &length, checksum);
    if (r) return r;
    r = file_ParseTabTextBuffer(data, length, callback);
    MEM_FREE(data);
    return r;
}

int file_ParseTabTextBuffer(char* data, int length, FileTabCallback callback) {
    if (!data || length < 0) return 0;
    char* at = data;
    char* end = data + length;
    int index = 0;
    int result = 0;
    while (char* line = NextLine(&at, end)) {
        int token = 0;
        for (char* cell = line; cell && !result;) {
            char* next = file_CutAtTab(cell);
            if (*cell) {
                if (callback && !callback(index, token, cell)) result = 3;
                token++;
            }
            cell = next;
        }
        if (result) break;
        index++;
    }
    if (result) return result;
    return callback && !callback(index, 0, nullptr) ? 3 : 0;
}

int file_ParseTabBuffer(const char* name, char* data, int length, const FileHeader* header,
                        FileTableCallback callback) {
    if (!data || length < 0 || !callback) return 0;
    int headers = HeaderCount(header);
    if (headers > FILE_MAX_HEADERS) {
        REPORT(ERROR_LEVEL_WARNING, "file_ParseTabDelineatedWithHeader(): Too many headers in %s, max is %i",
               name ? name : "", FILE_MAX_HEADERS);
        headers = FILE_MAX_HEADERS;
    }
    for (int i = 0; i < headers; i++) {
        if (header[i].id >= -4 && header[i].id <= -1) {
            REPORT(ERROR_LEVEL_ERROR, "file_ParseTabDelineatedWithHeader(): Use of Reserved Header ID: %s (%i)",
                   header[i].name, header[i].id);
        }
    }
    callback(0, FILE_HEADER_START, nullptr);
    bool mapped[FILE_MAX_HEADERS] = {};
    int32_t columnId[FILE_MAX_HEADERS] = {};
    int columns = 0;
    char* at = data;
    char* end = data + length;
    int row = 0;
    while (char* line = NextLine(&at, end)) {
        if (row == 0) {
            int column = 0;
            for (char* cell = line; cell; column++) {
                char* next = file_CutAtTab(cell);
                if (column < FILE_MAX_HEADERS) {
                    int i = 0;
                    while (i < headers && strcasecmp(header[i].name, cell) != 0) i++;
                    if (i < headers) {
                        mapped[column] = true;
                        columnId[column] = header[i].id;
                    } else {
                        callback(0, FILE_HEADER_UNKNOWN, cell);
                    }
                }
                cell = next;
            }
            columns = column < FILE_MAX_HEADERS ? column : FILE_MAX_HEADERS;
            // A first line naming no described column is data, not a header:
            // reading on would take every row for defaults.
            bool any = false;
            for (int c = 0; c < columns; c++) any = any || mapped[c];
            if (headers > 0 && !any) {
                REPORT(ERROR_LEVEL_WARNING, "file_ParseTabDelineatedWithHeader(): %s has no header row",
                       name ? name : "");
                return 3;
            }
            // Every mapped file column counts, however far right it lies.
            for (int i = 0; i < headers; i++) {
                int found = 0;
                for (int c = 0; c < columns && !found; c++) found = mapped[c] && columnId[c] == header[i].id;
                if (!found) callback(0, FILE_HEADER_MISSING, header[i].name);
            }
        } else {
            int stopped = 0;
            int column = 0;
            for (char* cell = line; cell && !stopped; column++) {
                char* next = file_CutAtTab(cell);
                if (column < columns && mapped[column] && !callback(row - 1, columnId[column], cell)) stopped = 1;
                cell = next;
            }
            callback(row - 1, FILE_HEADER_END_OF_ROW, nullptr);
            if (stopped) return 3;
        }
        row++;
    }
    return callback(row, FILE_HEADER_END, nullptr) ? 0 : 3;
}

int file_ParseTabDelineatedWithHeader(const char* path, const FileHeader* header, FileTableCallback callback,
                                      uint32_t* checksum) {
    char* data;
    int length;
    int r = LoadText(path, "file_PareText", 0, &data, &length, checksum);
    if (r) return r;
    r = file_ParseTabBuffer(path, data, length, header, callback);
    MEM_FREE(data);
    return r;
}

// Zeroed rows for a table of lines records.
static int file_AllocRows(int lines, int* count, void** rows, int rowSize, const char* tag) {
    if (lines < 0) lines = 0;
    uint64_t bytes = (uint64_t)lines * (uint64_t)(rowSize > 0 ? rowSize : 0);
    void* block = bytes < 0x7FFFFFFF ? MEM_ALLOC((uint32_t)(bytes ? bytes : 1), MEMA_ZERO, tag) : nullptr;
    if (!block) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "file Setup Table", "Unable to allocate memory");
        if (count) *count = 0;
        if (rows) *rows = nullptr;
        return -1;
    }
    memset(block, 0, (size_t)(bytes ? bytes : 1));
    if (count) *count = lines;
    if (rows) *rows = block;
    return lines;
}

int file_SetupTable(const char* path, int* count, void** rows, int rowSize, const char* tag) {
    if (!path) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_SetupTable", "Null filename pointer");
        return 0;
    }
    if (!*path) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_SetupTable", "Null filename");
        return 0;
    }
    return file_AllocRows(file_CountLines(path, 1), count, rows, rowSize, tag);
}

// The reports of a bad call, shared by the path and buffer forms; null when
// the call is sound.
static const char* file_CheckTableCall(FLTable* table, int rowSize, const FileHeader* header,
                                       FileTableCallback callback) {
    return rowSize <= 0 ? "Structure size is zero, this will do nothing"
           : !header    ? "You need to pass a valid header list to this function"
           : !callback  ? "You need to pass a valid callback function to this function"
           : !table     ? "Null table pointer"
                        : nullptr;
}

/*
file_FillIndexTable

Rows for every record line of the text (none when it could not be loaded:
loadResult is then LoadText's 1 or 2), the rows filled by the callback,
and the index from id to row. The text is read once and cut in place.
*/
static int file_FillIndexTable(const char* source, char* data, int length, int loadResult, FLTable* table, int rowSize,
                               const char* name, const FileHeader* header, FileTableCallback callback, int indexSize) {
    const char* caption = "file_ReadTDFileForIndexFL";
    if (!name || !*name) name = caption;
    file_FreeTable(table);
    int lines = loadResult ? 0 : file_CountBufferLines(data, length);
    if (lines > 0) lines--;  // the header line holds no record
    int count = 0;
    void* rows = nullptr;
    if (file_AllocRows(lines, &count, &rows, rowSize, name) < 0) return -1;
    table->rows = rows;
    table->count = count;
    table->rowSize = rowSize;

    int result = loadResult ? loadResult : file_ParseTabBuffer(source, data, length, header, callback);
    if (result == 1) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to open file %s", source);
    } else if (result == 2) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Malloc fail on file_ParseTextFileMalloc");
    }

    // An id beyond what any table of the game names would make the index
    // (id + 1) pointers long: one stray row of a few bytes could ask for
    // gigabytes. Such a row is refused, said with its table and row.
    int32_t largest = 0;
    for (int i = 0; i < count; i++) {
        uint8_t* row = (uint8_t*)rows + (size_t)i * (size_t)rowSize;
        int32_t id;
        memcpy(&id, row, sizeof id);
        if (id > FILE_INDEX_MAX_ID) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, caption,
                           "Table \"%s\" row %d has the id %d, above %d: the row is left out", name, i + 1, id,
                           FILE_INDEX_MAX_ID);
            const int32_t none = -1;
            memcpy(row, &none, sizeof none);
            continue;
        }
        if (id > largest) largest = id;
    }
    if (indexSize <= 0) {
        // Sparse ids cost only index memory, and tables keep their built-in
        // ids where code names them: a note for whoever edits the data, not a
        // report that a start must say.
        if ((int64_t)count * 2 < largest) {
            REPORT_CAPTION(ERROR_LEVEL_DEBUG, caption, "Table \"%s\" is really fragmented, check the data", name);
        }
        indexSize = largest;
    }
    char tag[64];
    str_SafeSprintf(tag, sizeof tag, "FL:%s", name);
    uint64_t bytes = ((uint64_t)indexSize + 1) * sizeof(void*);
    void** index = bytes < 0x7FFFFFFF ? (void**)MEM_ALLOC((uint32_t)bytes, MEMA_ZERO, tag) : nullptr;
    if (!index) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to allocate memory for fast lookup table");
        file_FreeTable(table);
        return -1;
    }
    table->index = index;
    table->indexLength = indexSize + 1;
    for (int i = 0; i < count; i++) {
        uint8_t* row = (uint8_t*)rows + (size_t)i * (size_t)rowSize;
        int32_t id;
        memcpy(&id, row, sizeof id);
        if (id >= 0 && id < table->indexLength) index[id] = row;
    }
    return result;
}

int file_ReadTDFileForIndexFL(const char* path, FLTable* table, int rowSize, const char* name, const FileHeader* header,
                              FileTableCallback callback, int indexSize, uint32_t* checksum) {
    const char* fault = !path    ? "Null filename pointer"
                        : !*path ? "Null filename"
                                 : file_CheckTableCall(table, rowSize, header, callback);
    if (fault) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_ReadTDFileForIndexFL", "%s", fault);
        return -1;
    }
    char* data = nullptr;
    int length = 0;
    int loaded = LoadText(path, "file_PareText", 0, &data, &length, checksum);
    int result = file_FillIndexTable(path, loaded ? nullptr : data, length, loaded, table, rowSize, name, header,
                                     callback, indexSize);
    if (!loaded) MEM_FREE(data);
    return result;
}

int file_ReadTDBufferForIndexFL(const char* source, char* data, int length, FLTable* table, int rowSize,
                                const char* name, const FileHeader* header, FileTableCallback callback, int indexSize) {
    const char* fault =
        !data || length < 0 ? "Null data pointer" : file_CheckTableCall(table, rowSize, header, callback);
    if (fault) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_ReadTDFileForIndexFL", "%s", fault);
        return -1;
    }
    return file_FillIndexTable(source ? source : "", data, length, 0, table, rowSize, name, header, callback,
                               indexSize);
}

void file_SetCheckEntryIds(int on) { file.checkEntryIds = on != 0; }

void* file_GetEntryByID(int id, const FLTable* table) {
    if (!table || !table->index || id < 0 || id >= table->indexLength) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_GetEntryByID", "Index is out of range");
        return nullptr;
    }
    void* row = table->index[id];
    if (row && file.checkEntryIds && table->rowSize >= 4) {
        int32_t first;
        memcpy(&first, row, sizeof first);
        if (first != id) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_GetEntryByID", "Data is corrupt");
            return nullptr;
        }
    }
    return row;
}

void* file_GetEntryByIndex(int index, const FLTable* table) {
    if (!table || !table->rows || index < 0 || index >= table->count) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_GetEntryByIndex", "Index out of range");
        return nullptr;
    }
    return (uint8_t*)table->rows + (size_t)index * (size_t)table->rowSize;
}

int file_GetEntryCount(const FLTable* table) { return table ? table->count : 0; }

int file_FreeTable(FLTable* table) {
    if (!table) return 0;
    if (table->index) MEM_FREE(table->index);
    if (table->rows) MEM_FREE(table->rows);
    memset(table, 0, sizeof *table);
    return 0;
}

int File_ReadTable(const char* path, const FileHeader* header, FileTableCallback callback, uint32_t* checksum) {
    if (!path) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "File_ReadTable", "Null filename pointer");
        return 0;
    }
    if (!*path) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "File_ReadTable", "Null filename");
        return 0;
    }
    int r = file_ParseTabDelineatedWithHeader(path, header, callback, checksum);
    if (r == 0) return 1;
    if (r == 1) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "File_ReadTable", "file_ReadFile(): Unable to open file %s", path);
    } else if (r == 2) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "File_ReadTable", "file_ReadFile(): Malloc fail on file_ParseTextFileMalloc");
    }
    return 0;
}

int file_GenerateFastLookupTable(int** index, const void* rows, int count, int rowSize, const char* tag) {
    if (!index || (!rows && count > 0) || rowSize < (int)sizeof(int32_t) || count < 0) return 0;
    int32_t largest = 0;
    for (int i = 0; i < count; i++) {
        int32_t id;
        memcpy(&id, (const uint8_t*)rows + (size_t)i * (size_t)rowSize, sizeof id);
        if (id > largest) largest = id;
    }
    if ((int64_t)count * 2 < largest)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_GenerateFastLookupTable",
                       "This table is really fragmented, check your data");
    uint64_t bytes = ((uint64_t)largest + 1) * sizeof(int);
    int* table = bytes < 0x7FFFFFFF ? (int*)MEM_ALLOC((uint32_t)bytes, MEMA_ZERO, tag) : nullptr;
    if (!table) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "file_GenerateFastLookupTable",
                       "Unable to allocate memory for fast lookup table");
        return 0;
    }
    memset(table, 0, (size_t)bytes);
    for (int i = 0; i < count; i++) {
        int32_t id;
        memcpy(&id, (const uint8_t*)rows + (size_t)i * (size_t)rowSize, sizeof id);
        if (id >= 0) table[id] = i;
    }
    *index = table;
    return 1;
}
