// Parsing a 500-row, 92-column table (the size of the object definitions)
// with the table parser, in memory and from a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds one tab-separated table in memory, writes it to a temporary file, and times the parser on
// each form with the same header and callback. Setup fills the globals on the first call and
// returns at once afterwards, taking a non-empty table as the sign that it has run. The fixed
// generator seed gives both cases, and every run, the same text.
constexpr int kRows = 500;
constexpr int kColumns = 92;

std::vector<std::string> names;
std::vector<FileHeader> header;
std::string table;
std::string path;
int64_t cells;

void Setup() {
    if (!table.empty()) return;
    testsupport::QuietErrors("bench");
    file_Init(nullptr);
    for (int c = 0; c < kColumns; c++) names.push_back("Column" + std::to_string(c));
    // The header keeps pointers into names, so names must be complete first: growing it would move
    // the strings, and short ones hold their text inside themselves.
    for (int c = 0; c < kColumns; c++) header.push_back({c, names[c].c_str()});
    header.push_back({0, nullptr});
    std::mt19937 gen(42);
    for (int c = 0; c < kColumns; c++) table += (c ? "\t" : "") + names[c];
    table += "\r\n";
    for (int r = 0; r < kRows; r++) {
        for (int c = 0; c < kColumns; c++) {
            if (c) table += "\t";
            // Column types repeat every four: a whole number (row 2, column 4 gives 10), a decimal
            // cut to six characters (12345 gives 123.45), a name, and a small number left empty
            // about one time in three.
            switch (c % 4) {
            case 0: table += std::to_string(r * 3 + c); break;
            case 1: table += std::to_string((gen() % 100000) / 100.0).substr(0, 6); break;
            case 2: table += "name_" + std::to_string(gen() % 1000); break;
            default:
                if (gen() % 3) table += std::to_string(gen() % 50);
                break;
            }
        }
        table += "\r\n";
    }
    static testsupport::TempFolder folder("oru_bench_table");  // removed when the program ends
    path = folder / "objdef.tab";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(table.data(), 1, table.size(), f);
    fclose(f);
}

// What a row reader does with most cells: convert the text.
int Callback(int row, int column, const char* text) {
    // atoi stops at the first character that doesn't fit: 123.45 adds 123 and a name adds 0.
    if (text) cells += atoi(text);
    return 1;
}

void BM_ParseTableInMemory(benchmark::State& state) {
    Setup();
    std::vector<char> copy(table.size() + 1);
    for (auto _ : state) {
        // The parser gets a writable buffer, so each iteration starts from a fresh copy; the
        // copying is part of the time.
        memcpy(copy.data(), table.data(), table.size());
        int r = file_ParseTabBuffer("objdef.tab", copy.data(), (int)table.size(), header.data(), Callback);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)table.size());
    state.counters["rows/s"] = benchmark::Counter((double)state.iterations() * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseTableInMemory);

void BM_ParseTableFromFile(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        int r = file_ParseTabDelineatedWithHeader(path.c_str(), header.data(), Callback, nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)table.size());
    state.counters["rows/s"] = benchmark::Counter((double)state.iterations() * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseTableFromFile);

}  // namespace
