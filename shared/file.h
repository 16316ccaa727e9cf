// The file layer: a table of open files addressed by id, served from the
// data folder or, when missing there, from the resource archives.
#pragma once
#include <cstdint>

// Open modes.
enum : int {
    FILE_READ_BINARY = 1,
    FILE_WRITE_BINARY = 2,
    FILE_APPEND_BINARY = 3,
    FILE_READ_TEXT = 4,
    FILE_WRITE_TEXT = 5,
    FILE_APPEND_TEXT = 6,
};

int file_Exists(const char* path);
int file_Open(const char* path, int mode);          // id 1..31, or 0 after a report
int file_Close(int id);
int file_Read(int id, void* buffer, int length);    // bytes read
int file_Write(int id, const void* buffer, int length);
int file_Tell(int id);
int file_Seek(int id, int offset, int origin);      // origin as fseek: SEEK_SET, SEEK_CUR, SEEK_END
int file_GetSize(int id);
