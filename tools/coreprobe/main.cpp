// coreprobe: prints what three core modules of the editor make of fixed
// input, one result a line, so that two builds (this machine's and another
// processor's) can be compared line for line:
//
//   bin <case> <hex bytes>           a tagged block file as written
//   binread <values>                 the same file read back
//   astar <case> goal=x,y cost=<hex float> (<decimal>) n=<points> <x,y ...>
//   cpuinfo hasCpuid=.. identify=.. unchanged=.. valid=.. features=.. generation=.. signature=..
//
// The bin and astar lines depend on nothing but the code; the cpuinfo line
// describes the processor (on one without the identification instruction:
// hasCpuid=0 identify=1 unchanged=1 valid=1 features=00000000
// generation=8004 signature=80800400). Writes its files in a temporary
// folder it removes. Exit codes: 0 done, 1 a file could not be written,
// 2 bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/astar.h"
#include "shared/core/bin.h"
#include "shared/core/cpuinfo.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/timers.h"

namespace {

constexpr uint32_t kTagA = 0x41424344;
constexpr uint32_t kTagB = 0x54455354;

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    fprintf(stderr, "coreprobe: %s: %s\n", caption ? caption : "", message ? message : "");
    return 1;
}

void Usage(FILE* out) {
    fprintf(out,
            "usage: coreprobe\n"
            "Prints the tagged block files, grid searches and processor record of fixed input,\n"
            "one \"bin\", \"binread\", \"astar\" or \"cpuinfo\" line each.\n"
            "Exit codes: 0 done, 1 a file could not be written, 2 bad usage.\n");
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

std::vector<uint8_t> Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
        fclose(f);
    }
    return bytes;
}

bool WriteCase(const std::string& path, const char* name, void (*write)(void)) {
    if (!bin_OpenForWrite(path.c_str())) return false;
    write();
    bin_Close();
    printf("bin %s %s\n", name, Hex(Load(path)).c_str());
    return true;
}

void WriteNested(void) {
    static const uint8_t record[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    bin_EnterBlock(kTagA);
    bin_WriteFloat(-1.5f);
    bin_WriteFloat(0.1f);
    bin_EnterBlock(kTagB);
    bin_WriteString("xyz");
    bin_WriteSized("\x01\x02", 2);
    bin_Write16Bytes(record);
    bin_WriteInt(-123456789);
    bin_ExitBlock(kTagB);
    bin_ExitBlock(kTagA);
}

void ReadNested(const std::string& path) {
    bin_OpenForRead(path.c_str());
    uint32_t peek = bin_PeekTag();
    bin_EnterBlock(kTagA);
    float a = bin_ReadFloat(), b = bin_ReadFloat();
    bin_EnterBlock(kTagB);
    char text[8] = {};
    int n = bin_ReadString(text, sizeof text);
    uint8_t run[2] = {};
    uint32_t length = 0;
    bin_ReadSized(run, sizeof run, &length);
    uint8_t record[16] = {};
    bin_Read16Bytes(record);
    int32_t i = bin_ReadInt();
    bin_ExitBlock(kTagB);
    bin_ExitBlock(kTagA);
    printf("binread peek=%08x floats=%a,%a string=%d:%s run=%u:%02x%02x record=%02x..%02x int=%d open=%d\n", peek,
           (double)a, (double)b, n, text, length, run[0], run[1], record[0], record[15], i, bin_GetOpenCount());
    bin_Close();
}

// A small generator of its own, so the grids are the same everywhere.
uint32_t lcg = 12345;
uint32_t Next(void) { return lcg = lcg * 1103515245u + 12345u, lcg >> 16; }

void Search(const char* name, AstarPoint start, AstarPoint goal) {
    float cost = 0;
    AstarPath* path = astar_FindPath(start, &goal, &cost, ASTAR_FLAG_MAKE_PATH);
    printf("astar %s goal=%d,%d cost=%a (%.9g) n=%d", name, goal.x, goal.y, (double)cost, (double)cost,
           path ? path->count : 0);
    for (int32_t i = 0; path && i < path->count; i++)
        printf(" %d,%d", astar_PathPoints(path)[i].x, astar_PathPoints(path)[i].y);
    printf("\n");
    astar_FreePath(path);
}

void Searches(void) {
    timers_Init(TIMERS_PERFORMANCE_COUNTER);
    astar_Init(200, 0, 1);
    std::vector<uint8_t> even(16, 1);
    astar_SetGrid(even.data(), nullptr, 4, 4);
    Search("even", {0, 0}, {3, 3});

    std::vector<uint8_t> costs(64 * 64), regions(64 * 64);
    for (size_t i = 0; i < costs.size(); i++) costs[i] = (uint8_t)(Next() % 8 == 0 ? 255 : 1 + Next() % 9);
    for (int y = 0; y < 64; y++) costs[(size_t)y * 64 + 40] = y == 50 ? 3 : 250;  // a wall with one gap
    astar_SetGrid(costs.data(), nullptr, 64, 64);
    Search("rough", {2, 3}, {60, 61});
    Search("gap", {10, 50}, {50, 10});
    Search("wall-goal", {0, 0}, {40, 20});
    costs[(size_t)50 * 64 + 40] = 255;
    Search("unreachable", {5, 5}, {60, 5});
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) regions[(size_t)y * 64 + x] = x < 40 ? 1 : 2;
    astar_SetGrid(costs.data(), regions.data(), 64, 64);
    Search("region", {5, 5}, {60, 30});
    astar_Shutdown();
}

void Processor(void) {
    cpuinfo_Init();
    CpuInfoRecord record;
    memset(&record, 0x5A, sizeof record);
    record.packages = nullptr;
    CpuInfoRecord before = record;
    int identified = cpuinfo_Identify(0, &record);
    printf("cpuinfo hasCpuid=%d identify=%d unchanged=%d valid=%d features=%08X generation=%04X signature=%08X\n",
           cpuinfo_HasCpuid(), identified, memcmp(&record, &before, sizeof record) == 0, cpuinfo_GetRecord()->valid,
           cpuinfo_GetFeatures(), cpuinfo_GetGeneration(), cpuinfo_GetSignature(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            Usage(stdout);
            return 0;
        }
        fprintf(stderr, "coreprobe: unknown option %s\n", argv[i]);
        Usage(stderr);
        return 2;
    }
    error_Init(ShowReport, nullptr, "/dev/null", ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, "coreprobe");
    file_Init(nullptr);
    bin_Init();
    char folder[] = "/tmp/coreprobe_XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "coreprobe: no temporary folder\n");
        return 1;
    }
    std::string path = std::string(folder) + "/blocks.bin";
    bool written = WriteCase(path, "block", [] {
        bin_EnterBlock(kTagA);
        bin_WriteInt(7);
        bin_ExitBlock(kTagA);
    });
    written = written && WriteCase(path, "string-ab", [] { bin_WriteString("ab"); });
    written = written && WriteCase(path, "string-empty", [] { bin_WriteString(""); });
    written = written && WriteCase(path, "raw-0-and-minus-1", [] {
                  bin_WriteBytes("abc", 0);
                  bin_WriteBytes("abc", -1);
              });
    written = written && WriteCase(path, "nested", WriteNested);
    if (written) ReadNested(path);
    unlink(path.c_str());
    rmdir(folder);
    if (!written) {
        fprintf(stderr, "coreprobe: %s could not be written\n", path.c_str());
        return 1;
    }
    Searches();
    Processor();
    file_Shutdown();
    return 0;
}
