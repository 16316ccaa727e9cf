// The reader events of the data tables' row callbacks (see tablehead.h).
#include "shared/data/tablehead.h"

#include <strings.h>
#include <cstring>

#include "shared/core/error.h"
#include "shared/data/tablecell.h"

// Separates the reader's events from real cells, so that a row callback reads its own columns only
// when the result is 0. Zeroing the row at the start and after each row keeps a cell missing from
// one row from showing the previous row's value. tablehead_Keyword then turns a word in one of the
// remaining cells into its index.
int tablehead_HandleEvent(const TableHead& head, int row, int column, const char* text) {
    switch (column) {
    case FILE_HEADER_START:
        if (head.row) memset(head.row, 0, head.rowSize);
        return 1;
    case FILE_HEADER_UNKNOWN:
        REPORT(ERROR_LEVEL_ERROR, "%s(): Unknown Header: %s", head.reader, text ? text : "");
        return 1;
    case FILE_HEADER_MISSING:
        if (head.reportMissing) REPORT(ERROR_LEVEL_ERROR, "%s(): Header Not Found: %s", head.reader, text ? text : "");
        return 1;
    case FILE_HEADER_END: return 1;
    case FILE_HEADER_END_OF_ROW:
        // The order matters: rowEnd may still read the full row, and zeroing it any earlier would
        // store an empty one.
        if (head.table && head.row) tablecell_StoreRow(head.table, row, head.row, head.rowSize);
        if (head.rowEnd) head.rowEnd(row);
        if (head.row) memset(head.row, 0, head.rowSize);
        return 1;
    default: return 0;
    }
}

int tablehead_Keyword(const char* const* names, int count, const char* text, const char* reader, const char* what,
                      const FileHeader* header, int column, int row) {
    for (int i = 0; i < count; i++)
        if (strcasecmp(names[i], text ? text : "") == 0) return i;
    REPORT(ERROR_LEVEL_ERROR, "%s(): Unknown %s %s ( %s, row %i )", reader, what, text ? text : "",
           file_GetHeaderName(header, column), row);
    return -1;
}
