// Where a data table's text comes from: its file, or text already in memory
// (a test's or a fuzz target's), read by the same row callbacks either way.
#pragma once
#include <cstdint>
#include "shared/core/file.h"
#include "shared/core/util.h"

// With data null the table is read from the file `name`; otherwise from
// data[0..length), which is cut in place (data[length] must be writable)
// and `name` only names it in reports.
struct TableText {
    const char* name;
    char* data;
    int length;
};

// The text's checksum is taken before the reader cuts it, as for a file.
inline void tabletext_Checksum(const TableText& text, uint32_t* checksum) {
    if (checksum && text.data) *checksum = util_Crc32(0, text.data, text.length > 0 ? (size_t)text.length : 0);
}

inline int tabletext_ReadIndexed(const TableText& text, FLTable* table, int rowSize, const char* tableName,
                                 const FileHeader* header, FileTableCallback callback, uint32_t* checksum) {
    if (!text.data)
        return file_ReadTDFileForIndexFL(text.name, table, rowSize, tableName, header, callback, 0, checksum);
    tabletext_Checksum(text, checksum);
    return file_ReadTDBufferForIndexFL(text.name, text.data, text.length, table, rowSize, tableName, header, callback,
                                       0);
}

inline int tabletext_Parse(const TableText& text, const FileHeader* header, FileTableCallback callback,
                           uint32_t* checksum) {
    if (!text.data) return file_ParseTabDelineatedWithHeader(text.name, header, callback, checksum);
    tabletext_Checksum(text, checksum);
    return file_ParseTabBuffer(text.name, text.data, text.length, header, callback);
}
