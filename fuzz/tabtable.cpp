// Fuzz target: the tab-delimited table parser, the id-indexed table reader,
// the line counter and the token line over arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "tests/support/quiet_errors.h"

namespace {

const FileHeader kHeader[] = {{0, "ID"},   {1, "Name"}, {2, "Cost"},      {3, "Speed"},
                              {4, "Race"}, {5, "name"}, {-2, "Reserved"}, {0, nullptr}};

size_t cells;

int Callback(int row, int column, const char* text) {
    if (text) cells += strlen(text);
    return !(column == 3 && text && text[0] == '!');  // some inputs stop the reading
}

// Rows as a data table lays them out, the id first; a row the reader hands
// over must lie inside the table it made.
struct Row {
    int32_t id;
    int32_t cost;
};
FLTable table;

int RowCallback(int row, int column, const char* text) {
    if (column < 0 || !text) return 1;
    if (row < 0 || row >= table.count) return 1;
    Row* r = (Row*)table.rows + row;
    if (column == 0) r->id = (int32_t)strtol(text, nullptr, 10) % 100000;
    if (column == 2) r->cost = (int32_t)strtol(text, nullptr, 10);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size > (1 << 20)) return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    file_CountBufferLines(text.data(), (int)size);
    file_ParseTabBuffer("fuzz", text.data(), (int)size, kHeader, Callback);
    text.assign(data, data + size);
    text.push_back(0);
    file_ReadTDBufferForIndexFL("fuzz", text.data(), (int)size, &table, sizeof(Row), "fuzz", kHeader, RowCallback, 0);
    for (int id = 0; id < table.indexLength; id++) file_GetEntryByID(id, &table);
    file_FreeTable(&table);
    // Token lines over the first line, as the keyword reader sees it.
    std::vector<char> line(data, data + size);
    line.push_back(0);
    if (char* lf = (char*)memchr(line.data(), '\n', line.size())) *lf = 0;
    file_TokenizeLine(line.data());
    return 0;
}
