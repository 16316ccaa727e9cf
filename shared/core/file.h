// The file layer: a table of open files addressed by id, served from the
// data folder or, when missing there, from the resource archives; the
// whole-file reader, the three text readers the data tables use (keyword
// lines, plain tab text, tab-delimited tables with a header row) and
// FLTable, a table of fixed-size rows indexed by id.
#pragma once
#include <cstdint>
#include "shared/core/coreint.h"

// Open modes.
enum : int {
    FILE_READ_BINARY = 1,
    FILE_WRITE_BINARY = 2,
    FILE_APPEND_BINARY = 3,
    FILE_READ_TEXT = 4,
    FILE_WRITE_TEXT = 5,
    FILE_APPEND_TEXT = 6,
};

constexpr int FILE_SLOTS = 32;  // slot 0 is never used; ids are 1..31
constexpr int FILE_PRINTF_SIZE = 300;
constexpr int FILE_TOKEN_MAX = 30;
constexpr int FILE_TOKEN_LINE_SIZE = 1024;
constexpr int FILE_MAX_HEADERS = 256;
constexpr char FILE_REPLACE_SUFFIX[] = ".tmp";

// Column ids the table parser uses for its notifications.
enum : int {
    FILE_HEADER_START = -5,
    FILE_HEADER_MISSING = -4,
    FILE_HEADER_UNKNOWN = -3,
    FILE_HEADER_END = -2,
    FILE_HEADER_END_OF_ROW = -1,
};

// Header description: pairs of (column id, name) ended by a null name.
struct FileHeader {
    int32_t id;
    const char* name;
};

struct FileTokenLine {
    int count;
    char line[FILE_TOKEN_LINE_SIZE];  // untouched copy of the line
    char work[FILE_TOKEN_LINE_SIZE];  // tokens point in here
    const char* tokens[FILE_TOKEN_MAX];
    const char* rest[FILE_TOKEN_MAX];  // the untouched line from each token on
};

// A table of fixed-size rows in file order, with an index by id. The id of a
// row is the signed 32-bit integer at its start, written by the caller's
// parser callback. A row whose id lies above FILE_INDEX_MAX_ID is reported
// and left out (its id becomes -1): no table of the game names such ids.
constexpr int32_t FILE_INDEX_MAX_ID = 65535;
struct FLTable {
    void* rows;
    int32_t count;
    int32_t rowSize;
    void** index;
    int32_t indexLength;
};

typedef int (*FileKeywordCallback)(const FileTokenLine* line, int lineNumber);
typedef int (*FileTabCallback)(int line, int token, const char* text);
typedef int (*FileTableCallback)(int row, int column, const char* text);

int file_Init(const char* logPath);
void file_SetLogging(int on);
void file_Shutdown(void);

int file_Exists(const char* path);
int file_Open(const char* path, int mode);  // id 1..31, or 0 after a report
// 1 when the file was closed with everything written to it reaching the
// system (a full disk often shows only here), else 0 after a report.
int file_Close(int id);
int file_CheckID(int id, int line);
int file_Read(int id, void* buffer, int length);  // bytes read
int file_Write(int id, const void* buffer, int length);
int file_Tell(int id);
int file_Seek(int id, int offset, int origin);  // origin as fseek: SEEK_SET, SEEK_CUR, SEEK_END
int file_GetSize(int id);
int file_Printf(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
uint32_t file_GetAttributes(const char* path);
int file_Delete(const char* path);
// Writing a whole file or none of it. file_OpenReplacing opens a temporary
// file beside path (its name plus FILE_REPLACE_SUFFIX) for writing, in
// FILE_WRITE_BINARY or FILE_WRITE_TEXT. file_CloseReplacing with keep set
// checks that every byte reached the disk and renames the temporary file
// over path: 1 only when all of that worked. Without keep, or when any of it
// fails (reported), the temporary file is removed and whatever was at path
// stays as it was. file_Close and file_Shutdown discard such a file.
int file_OpenReplacing(const char* path, int mode);
int file_CloseReplacing(int id, int keep);
// The open slot of an id (null when it is not open); for the archive reader.
const FileSlot* file_GetSlot(int id);

// Reads a whole file. With *buffer null a zero-terminated block of size + 1
// bytes is allocated (the caller frees it with mem_Free); otherwise the
// caller's buffer of `capacity` bytes must hold the whole file.
int file_ReadWholeFile(const char* path, void** buffer, int mode, int capacity);

int file_ParseTextFile(const char* path, FileKeywordCallback callback, uint32_t* checksum);
int file_ParseTabText(const char* path, FileTabCallback callback, uint32_t* checksum);
int file_ParseTabDelineatedWithHeader(const char* path, const FileHeader* header, FileTableCallback callback,
                                      uint32_t* checksum);
// The keyword and tab-text readers over text already in memory (written to
// in place; the byte at data[length] must be writable). Return 0 or 3.
int file_ParseTextBuffer(char* data, int length, FileKeywordCallback callback);
int file_ParseTabTextBuffer(char* data, int length, FileTabCallback callback);
// The table parser over text already in memory (written to in place; the
// byte at data[length] must be writable). Returns 0 or 3.
int file_ParseTabBuffer(const char* name, char* data, int length, const FileHeader* header, FileTableCallback callback);
int file_CountLines(const char* path, int lessHeader);
// Lines of text in memory, as the readers split them.
int file_CountBufferLines(const char* data, int length);

const FileTokenLine* file_TokenizeLine(const char* text);
char* file_CutAtTab(char* text);
const char* file_GetHeaderName(const FileHeader* header, int id);

int file_ReadTDFileForIndexFL(const char* path, FLTable* table, int rowSize, const char* name, const FileHeader* header,
                              FileTableCallback callback, int indexSize, uint32_t* checksum);
// The same over text already in memory (written to in place; the byte at
// data[length] must be writable); source names it in reports.
int file_ReadTDBufferForIndexFL(const char* source, char* data, int length, FLTable* table, int rowSize,
                                const char* name, const FileHeader* header, FileTableCallback callback, int indexSize);
void* file_GetEntryByID(int id, const FLTable* table);
// With 1, file_GetEntryByID also checks that the row found carries the id
// asked for in its first 32-bit field ("Data is corrupt" and null when not):
// the editor's tables all start with their id. Set after file_Init, which
// (as file_Shutdown) sets it back to off.
void file_SetCheckEntryIds(int on);
void* file_GetEntryByIndex(int index, const FLTable* table);
int file_GetEntryCount(const FLTable* table);
int file_FreeTable(FLTable* table);

int File_ReadTable(const char* path, const FileHeader* header, FileTableCallback callback, uint32_t* checksum);
int file_SetupTable(const char* path, int* count, void** rows, int rowSize, const char* tag);
int file_GenerateFastLookupTable(int** index, const void* rows, int count, int rowSize, const char* tag);
