// The events of the tab-table reader (shared/core/file.h) that every data
// table's row callback meets besides its own columns: the start of the read,
// a file column the header does not describe, a described column the file
// lacks, the end of each row and the end of the file. Each reader says how
// it keeps its rows in one TableHead; its callback hands every event here
// first and reads the columns that are left.
#pragma once
#include <cstddef>

#include "shared/core/file.h"

struct TableHead {
    const char* reader;  // the callback's name, as its reports give it
    // The row being read (rowSize bytes): zeroed at the start and after each
    // row; null where the reader keeps its values from row to row.
    void* row;
    size_t rowSize;
    FLTable* table;           // each finished row is stored here by its row number (null: not stored)
    void (*rowEnd)(int row);  // what else a finished row does, after it was stored (null: nothing)
    int reportMissing;        // a described column the file lacks is reported
};

// 1 when column is one of the reader's events (FILE_HEADER_*) and was
// handled; 0 for a column of the table, which the caller reads.
int tablehead_HandleEvent(const TableHead& head, int row, int column, const char* text);

// A keyword cell: the index of text among the count names (case ignored), or
// -1 after the report "<reader>(): Unknown <what> <text> ( <column name>, row
// <row> )".
int tablehead_Keyword(const char* const* names, int count, const char* text, const char* reader, const char* what,
                      const FileHeader* header, int column, int row);
