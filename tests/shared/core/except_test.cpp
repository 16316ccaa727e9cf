/*
 * Checks the crash report writer in two ways. The fixture tests hand except_WriteReport a made-up
 * exception record and CPU context, with code and stack addresses that mostly point into known
 * arrays, and compare the file it writes with the expected text. The crash tests run the test
 * binary again as a child that really faults, then read the report, log and display text it left
 * in a folder named by an environment variable. The program name, dump sizes and application
 * callback are process-wide settings of the error module, so the fixture puts them back after each
 * test.
 */
#include "shared/core/except.h"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/win32/winexcept.h"
#include "shared/core/error.h"
#include "support/asctime_shape.h"
#include "support/child_process.h"
#include "support/child_test.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

// With the sanitizers' checks compiled in, the deliberate null write or zero division could be
// reported by them before the processor faults. noinline keeps each fault in a function of its
// own.
#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

// A missing file reads as an empty text, so a child that wrote nothing shows up as failed searches
// and not as an error here.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Eight digits are the least, not the most: 5 gives 00000005, while 0x1111222233334444 keeps all
// its sixteen digits.
std::string hex(unsigned long long value) {
    char text[32];
    snprintf(text, sizeof text, "%08llX", value);
    return text;
}

// The lines between a section's header and the next empty line.
std::vector<std::string> section(const std::string& report, const std::string& header) {
    std::vector<std::string> lines = splitLines(report);
    std::vector<std::string> body;
    size_t i = 0;
    while (i < lines.size() && lines[i] != header) i++;
    // The first i++ steps over the header. If the header was not found, i is already at the end
    // and the body stays empty, which looks the same as a section with no lines.
    for (i++; i < lines.size() && !lines[i].empty(); i++) body.push_back(lines[i]);
    return body;
}

TEST(ExceptText, EveryCodeHasItsText) {
    // A code without a text of its own is put into the result as eight hex digits, so 0 gives
    // [00000000].
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x80000002, "a datatype misalignment"},
        {0x80000003, "a breakpoint"},
        {0x80000004, "a single step"},
        {0xC0000005, "an acess violation"},
        {0xC0000006, "an in page error"},
        {0xC000001D, "an illegal instruction"},
        {0xC0000025, "a non-continuable exception"},
        {0xC0000026, "an invalid disposition"},
        {0xC000008C, "an array out of bounds"},
        {0xC000008D, "a floating-point denormal operand"},
        {0xC000008E, "a floating-point divide by zero"},
        {0xC000008F, "a floating-point inexact result"},
        {0xC0000090, "a floating-point invalid operation"},
        {0xC0000091, "a floating-point overflow"},
        {0xC0000092, "a floating-point stack check"},
        {0xC0000093, "a floating-point overflow"},
        {0xC0000094, "an integer divide by zero"},
        {0xC0000095, "an integer overflow"},
        {0xC0000096, "a priveledged instruction"},
        {0xC00000FD, "a stack overflow"},
        {0xC0000001, "an unknown [C0000001]"},
        {0, "an unknown [00000000]"},
    };
    for (const auto& c : cases) EXPECT_STREQ(except_GetExceptionText(c.code), c.text) << std::hex << c.code;
}

// The alignment makes gCode start on a 32-byte row, as the code dump does; otherwise the first
// dumped row could begin before the array.
alignas(32) uint8_t gCode[5 * 32];

// Builds one complete x86 exception for each test, which then changes only the fields it is about.
// The writer reads the record and context through pointers, so changes made after SetUp still
// reach the report.
class ExceptTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder{"oru_except"};
    fs::path dir = folder.Path();
    fs::path reportPath;
    EXCEPTION_RECORD record;
    CONTEXT context;
    EXCEPTION_POINTERS pointers;
    uint32_t stack[160];
    testsupport::ReportCapture reports;
    const std::vector<testsupport::SeenReport>& shown = testsupport::ReportCapture::Reports();

    void SetUp() override {
        reportPath = dir / "exception.txt";
        // The announcement of a written report has level 1, so this is the bit that lets a test
        // see whether one was made.
        reports.Start(ERRF_SHOW_LEVEL1, (dir / "errors.txt").c_str(), "test");
        error_SetExceptionInfo(nullptr, nullptr);

        // The 160 code bytes run from 0x40 to 0xDF and the stack words are numbered, so no value
        // repeats within its array and a dump that starts at the wrong place cannot match.
        for (int i = 0; i < (int)sizeof gCode; i++) gCode[i] = (uint8_t)(0x40 + i);
        for (int i = 0; i < 160; i++) stack[i] = 0xA0000000u + (uint32_t)i;
        memset(&record, 0, sizeof record);
        memset(&context, 0, sizeof context);
        record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        // Byte 5 of the third row: the address is not a row start, so the dump has to round it
        // down to gCode + 64 before going back two rows.
        record.ExceptionAddress = gCode + 2 * 32 + 5;
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = EXCEPTION_WRITE_FAULT;
        record.ExceptionInformation[1] = 0x1234;
        context.ContextFlags = CONTEXT_ALL;
        context.Eax = 0x1111222233334444ull;
        context.Ebx = 2;
        context.Ecx = 3;
        context.Edx = 4;
        context.Esi = 5;
        context.Edi = 6;
        context.Ebp = 7;
        context.Esp = (uintptr_t)stack;
        context.Eip = (uintptr_t)record.ExceptionAddress;
        context.EFlags = 0x246;
        context.SegCs = 0x33;
        context.SegSs = 0x2B;
        context.FloatSave.ControlWord = 0x37F;
        context.FloatSave.StatusWord = 0x20;
        context.FloatSave.TagWord = 0xFFFF;
        context.FloatSave.ErrorOffset = 0x7766554433221100ull;
        context.FloatSave.ErrorSelector = 0x1230000;
        context.FloatSave.DataOffset = 0x10;
        context.FloatSave.DataSelector = 0;
        context.FloatSave.Cr0NpxState = 0;
        for (int i = 0; i < SIZE_OF_80387_REGISTERS; i++) context.FloatSave.RegisterArea[i] = (uint8_t)i;
        pointers = {&record, &context};
    }

    // The settings outlive the fixture; an application callback left behind, above all one that
    // faults, would run in the next report.
    void TearDown() override {
        error_SetExceptionInfo(nullptr, nullptr);
        error_SetCodeDumpSize(ERROR_DEFAULT_CODE_ROWS);
        error_SetStackDumpSize(ERROR_DEFAULT_STACK_WORDS);
    }
};

TEST_F(ExceptTest, ReportHasEverySectionInItsFormat) {
    error_SetStackDumpSize(12);
    // The last argument asks for quiet: the report is written but not announced, which the last
    // check of this test confirms.
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    std::vector<std::string> lines = splitLines(readText(reportPath));

    ASSERT_EQ(lines.at(0).rfind("Exception generated on ", 0), 0u) << lines[0];
    EXPECT_TRUE(testsupport::IsAsctime(lines[0].substr(strlen("Exception generated on ")))) << lines[0];
    std::vector<std::string> expected = {
        "",
        "Module has generated an acess violation exception at " + hex((uintptr_t)record.ExceptionAddress) +
            " trying to write to 00001234",
        "",
        "Context flags: " + hex(CONTEXT_ALL),
        "",
        "CPU Registers:",
        "EAX: 1111222233334444\tESI: 00000005",
        "EBX: 00000002\tEDI: 00000006",
        "ECX: 00000003\tEBP: 00000007",
        "EDX: 00000004\tESP: " + hex((uintptr_t)stack),
        "",
        "EIP: " + hex(context.Eip) + "\tEFlags: 00000246",
        "SegCS: 00000033\tSegSs: 0000002B",
        "",
        "",
        "FPU Registers:",
        "ControlWord: 0000037F",
        "StatusWord: 00000020",
        "TagWord: 0000FFFF",
        "ErrorOffset: 7766554433221100",
        "ErrorSelector: 01230000",
        "DataOffset: 00000010",
        "DataSelector: 00000000",
        "Cr0NpxState: 00000000",
        "RegisterArea:",
        "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ",
        "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ",
        "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F ",
        "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F ",
        "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F ",
        "",
        "Code Bytes:",
    };
    // Five rows of 32 bytes: two before the faulting row, that row and two after.
    for (int row = 0; row < 10; row++) {
        // Each 32-byte row is printed as two lines of 16 bytes. hex() gives at least eight digits,
        // so substr(6) leaves the last two: 0x4A becomes "0000004A" and then "4A".
        std::string line = hex((uintptr_t)gCode + (uintptr_t)row * 16) + ": ";
        for (int i = 0; i < 16; i++) line += hex(gCode[row * 16 + i]).substr(6) + " ";
        expected.push_back(line);
    }
    expected.push_back("");
    expected.push_back("Stack:");
    // A full line of eight words ends without a space, the shorter one with a space. The second
    // line starts 32 bytes on because a word has four bytes.
    expected.push_back(hex((uintptr_t)stack) +
                       ": A0000000 A0000001 A0000002 A0000003 A0000004 A0000005 A0000006 A0000007");
    expected.push_back(hex((uintptr_t)stack + 32) + ": A0000008 A0000009 A000000A A000000B ");
    ASSERT_EQ(lines.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(lines[i + 1], expected[i]) << "line " << i + 1;
    EXPECT_TRUE(shown.empty());  // quiet
}

// A context from an aarch64 machine: its own registers by their own names,
// and the code and stack dumps follow its program counter and stack pointer,
// not the x86 fields (left pointing at nothing readable).
TEST_F(ExceptTest, Arm64ContextDumpsItsOwnRegisters) {
    error_SetStackDumpSize(4);
    // Clears the x86 registers from SetUp, so a dump that followed Eip or Esp would look around
    // address 0 and fail the checks below. The pointers still lead to this same object.
    context = {};
    context.ContextFlags = CONTEXT_ARM64_CONTROL | CONTEXT_ARM64_INTEGER | CONTEXT_ARM64_FLOATING_POINT;
    for (int i = 0; i < 31; i++) context.Arm64.X[i] = 0x1000000000ull + (uint64_t)i;
    context.Arm64.Sp = (uintptr_t)stack;
    context.Arm64.Pc = (uintptr_t)record.ExceptionAddress;
    context.Arm64.Pstate = 0x60000000;
    context.Arm64.Fpcr = 0x3000000;
    context.Arm64.Fpsr = 0x10;
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    std::string report = readText(reportPath);

    std::vector<std::string> registers = section(report, "CPU Registers:");
    ASSERT_EQ(registers.size(), 16u);
    EXPECT_EQ(registers[0], "X0: 0000001000000000\tX1: 0000001000000001");
    EXPECT_EQ(registers[14], "X28: 000000100000001C\tX29: 000000100000001D");
    char last[80];
    // Written out here because hex() pads to eight digits and these registers are printed with
    // sixteen.
    snprintf(last, sizeof last, "X30: 000000100000001E\tSP: %016llX", (unsigned long long)(uintptr_t)stack);
    EXPECT_EQ(registers[15], last);
    char pc[80];
    snprintf(pc, sizeof pc, "PC: %016llX\tPSTATE: 60000000", (unsigned long long)context.Arm64.Pc);
    EXPECT_NE(report.find(std::string(pc) + "\n"), std::string::npos) << report;
    EXPECT_EQ(section(report, "FPU Registers:"), (std::vector<std::string>{"FPCR: 03000000", "FPSR: 00000010"}));
    EXPECT_EQ(report.find("EAX:"), std::string::npos);

    std::vector<std::string> code = section(report, "Code Bytes:");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code[0].substr(0, code[0].find(':')), hex((uintptr_t)gCode));
    EXPECT_EQ(section(report, "Stack:"),
              std::vector<std::string>{hex((uintptr_t)stack) + ": A0000000 A0000001 A0000002 A0000003 "});
}

TEST_F(ExceptTest, ReadOrWriteFollowsTheFirstParameter) {
    error_SetExceptionInfo("Game", nullptr);
    const struct {
        uint32_t code;
        uintptr_t access;
        const char* tail;
    } cases[] = {
        {EXCEPTION_ACCESS_VIOLATION, EXCEPTION_WRITE_FAULT, " trying to write to 00000040"},
        {EXCEPTION_ACCESS_VIOLATION, EXCEPTION_READ_FAULT, " trying to read from 00000040"},
        {EXCEPTION_ACCESS_VIOLATION, EXCEPTION_EXECUTE_FAULT, " trying to read from 00000040"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, 0, ""},
        {EXCEPTION_FLT_UNDERFLOW, 0, ""},
    };
    for (const auto& c : cases) {
        record.ExceptionCode = c.code;
        record.ExceptionInformation[0] = c.access;
        record.ExceptionInformation[1] = 0x40;
        ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
        EXPECT_EQ(splitLines(readText(reportPath)).at(2), std::string("Game has generated ") +
                                                              except_GetExceptionText(c.code) + " exception at " +
                                                              hex((uintptr_t)record.ExceptionAddress) + c.tail);
    }
}

TEST_F(ExceptTest, TheNoReportFlagWritesNothing) {
    error_SetExceptionFlags(ERROR_EXCEPT_NO_REPORT);
    EXPECT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 0), 1);
    // TearDown does not reset these flags, so it is done here before the checks; left set, they
    // would keep later tests from getting a report.
    error_SetExceptionFlags(0);
    EXPECT_FALSE(std::filesystem::exists(reportPath));
    EXPECT_FALSE(reports.SawAny());  // nothing written, nothing announced
}

TEST_F(ExceptTest, UnreadableCodeAndStackGiveMarkerLines) {
    // A call through a null function pointer: the instruction address is 0.
    context.Eip = 0;
    record.ExceptionAddress = nullptr;
    context.Esp = 0x10;
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    std::string report = readText(reportPath);
    EXPECT_EQ(section(report, "Code Bytes:"), std::vector<std::string>{"-- unreadable memory --"});
    EXPECT_EQ(section(report, "Stack:"), std::vector<std::string>{"-- unreadable memory --"});

    // Memory that is readable only in part: rows of a closed page give way to the open one.
    long page = sysconf(_SC_PAGESIZE);
    // The open page lies between two that are closed below, so both dumps cross a boundary: the
    // code dump at its start, the stack dump at its end.
    uint8_t* pages =
        (uint8_t*)mmap(nullptr, (size_t)page * 3, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    memset(pages, 0xCC, (size_t)page * 3);
    ASSERT_EQ(mprotect(pages, (size_t)page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(pages + 2 * page, (size_t)page, PROT_NONE), 0);
    context.Eip = (uintptr_t)(pages + page + 8);           // first row of the open page
    context.Esp = (uintptr_t)(pages + 2 * page - 4 * 12);  // twelve words before the closed page
    error_SetStackDumpSize(40);
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    report = readText(reportPath);
    std::vector<std::string> code = section(report, "Code Bytes:");
    // The two rows before the faulting one fall in the closed page and share a single marker;
    // three rows of two lines follow.
    ASSERT_EQ(code.size(), 1u + 6u);
    EXPECT_EQ(code[0], "-- unreadable memory --");
    EXPECT_EQ(code[1].substr(0, code[1].find(':')), hex((uintptr_t)(pages + page)));
    std::vector<std::string> stackLines = section(report, "Stack:");
    // Forty words are asked for but twelve can be read: a line of eight, a line of four and the
    // marker.
    ASSERT_EQ(stackLines.size(), 3u);
    EXPECT_EQ(stackLines[1], hex(context.Esp + 32) + ": CCCCCCCC CCCCCCCC CCCCCCCC CCCCCCCC ");
    EXPECT_EQ(stackLines[2], "-- unreadable memory --");
    munmap(pages, (size_t)page * 3);
}

void appDataLines(FILE* file) { fputs("MainData\n  State    4\n\n", file); }

int gNestedResult = -1;
std::string gNestedPath;
void appDataReportsAgain(FILE* file) {
    // Null pointers alone would give 1, so the 0 expected later can only come from the refusal
    // while the outer report is being written.
    gNestedResult = except_WriteReport(gNestedPath.c_str(), nullptr, 0);
    fputs("after nested\n", file);
}

// Volatile hides the null address from the compiler, which could otherwise drop the write or put
// something else in its place, since writing there is undefined.
volatile uintptr_t gNullAddress = 0;
NO_SANITIZE void appDataFaults(FILE* file) {
    fputs("partial line", file);
    *(volatile int*)gNullAddress = 1;
    fputs("never written\n", file);
}

TEST_F(ExceptTest, ApplicationDataComesLastAndItsFaultIsNoted) {
    error_SetExceptionInfo("Game", appDataLines);
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    std::string report = readText(reportPath);
    const std::string tail = "\nApplication Specific Data:\nMainData\n  State    4\n\n";
    // Without this check a report shorter than the tail would make the unsigned subtraction wrap
    // and substr throw.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);

    error_SetExceptionInfo("Game", appDataFaults);
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    report = readText(reportPath);
    const std::string faultTail =
        section(report, "Stack:").back() + "\n" +
        "\nApplication Specific Data:\npartial line\n-- Exception Fault in app specific logging function --\n";
    ASSERT_GE(report.size(), faultTail.size());
    EXPECT_EQ(report.substr(report.size() - faultTail.size()), faultTail);
    EXPECT_NE(report.find("\nCPU Registers:\n"), std::string::npos);
}

TEST_F(ExceptTest, SecondReportWhileBusyIsRefused) {
    gNestedPath = (dir / "nested.txt").string();
    error_SetExceptionInfo("Game", appDataReportsAgain);
    ASSERT_EQ(except_WriteReport(reportPath.c_str(), &pointers, 1), 1);
    EXPECT_EQ(gNestedResult, 0);
    EXPECT_FALSE(fs::exists(gNestedPath));
    // The latch is free again afterwards.
    error_SetExceptionInfo("Game", nullptr);
    EXPECT_EQ(except_WriteReport(gNestedPath.c_str(), &pointers, 1), 1);
    EXPECT_TRUE(fs::exists(gNestedPath));
}

TEST_F(ExceptTest, WrittenReportIsAnnouncedUnlessQuiet) {
    fs::path oddPath = dir / "crash %s%n%d.txt";
    ASSERT_EQ(except_WriteReport(oddPath.c_str(), &pointers, 0), 1);
    ASSERT_EQ(shown.size(), 1u);
    // The path is put in as it is, never read as a format.
    EXPECT_EQ(shown[0].message, "Exception information written to " + oddPath.string());
    EXPECT_EQ(shown[0].caption, "Exception Handler");
    EXPECT_EQ(shown[0].level, 1);
    EXPECT_EQ(shown[0].flags, 1u);
}

TEST_F(ExceptTest, NothingWrittenMeansNothingAnnounced) {
    fs::path unwritable = dir / "missing" / "exception.txt";
    // The result is 1 for all three calls although no file appears; in these tests only the
    // refusal while busy gives 0. The last argument is 0 so that a wrong announcement would be
    // seen.
    EXPECT_EQ(except_WriteReport(unwritable.c_str(), &pointers, 0), 1);
    EXPECT_EQ(except_WriteReport(reportPath.c_str(), nullptr, 0), 1);
    EXCEPTION_POINTERS noContext = {&record, nullptr};
    EXPECT_EQ(except_WriteReport(reportPath.c_str(), &noContext, 0), 1);
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_FALSE(fs::exists(reportPath));
    EXPECT_TRUE(shown.empty());
}

// ---------------------------------------------------------------------------
// Crashing children: the test binary runs itself again with the crash test
// below selected, and the sanitizer's own fault handling off, so that the
// program's handler is the one that runs.

const char* kCrashModeVar = "ORU_CRASH_MODE";
const char* kCrashDirVar = "ORU_CRASH_DIR";
std::string gCrashDir;

// A small address other than 0, so that "trying to write to 00000040" in the report is known to
// come from the fault itself.
NO_SANITIZE void crashWrite() { *(volatile int*)(gNullAddress + 0x40) = 1; }
NO_SANITIZE void crashCall() {
    // The pointer is volatile so that the call is really made through address 0 and not optimised
    // on a known value.
    void (*volatile function)(void) = (void (*)(void))gNullAddress;
    function();
}
// Its value is unknown to the compiler, which therefore cannot work out the division or see that
// the recursion has no end.
volatile int gZero = 0;
NO_SANITIZE void crashDivide() {
    volatile int value = 1000 / gZero;  // not 1 / x, which compilers turn into a compare
    (void)value;
}
// pad is read after the inner call returns, so the compiler cannot turn the recursion into a loop
// that uses no stack. The 256 bytes in each frame make the stack run out sooner.
NO_SANITIZE int crashRecurse(int depth) {
    volatile char pad[256];
    pad[0] = (char)depth;
    if (gZero == 0) return crashRecurse(depth + 1) + pad[0];
    return pad[0];
}

void crashAppData(FILE* file) { fputs("MainData\n  State    4\n\n", file); }

// The file is closed on each call because crashFatalExit ends the process without flushing
// streams.
int crashDisplay(const char* message, const char* caption, int level, uint32_t flags) {
    FILE* file = fopen((gCrashDir + "/shown.txt").c_str(), "a");
    if (file) {
        fprintf(file, "%s|%s|%d|%u\n", message, caption, level, flags);
        fclose(file);
    }
    return 1;
}

void crashFatalExit(void) { _exit(1); }

// Not quiet, so the announcement goes out at level 1; under the game flags that calls
// crashFatalExit, and the child ends with code 1 before this returns.
long crashFilter(EXCEPTION_POINTERS* pointers) {
    return except_WriteReport((gCrashDir + "/exception.txt").c_str(), pointers, 0);
}

// The body of the crashing child the crash tests start; registered only there.
void ExceptCrashChildRun() {
    const char* mode = getenv(kCrashModeVar);
    const char* dir = getenv(kCrashDirVar);
    // 97 and 98 differ from the 1 of a reported crash, so the exit code tells a child started
    // without its variables from one that did not crash.
    if (!mode || !dir) _exit(97);
    // The order matters: the folder must be known before error_Init is given the log path, and the
    // reporter and application callback must be in place before a fault can bring the filter into
    // play.
    gCrashDir = dir;
    error_Init(crashDisplay, crashFatalExit, (gCrashDir + "/errors.txt").c_str(), ERROR_GAME_FLAGS, "CrashTest");
    // "appfault" faults twice: first in crashWrite, then in the callback while the first fault is
    // being reported.
    error_SetExceptionInfo("CrashTest", strcmp(mode, "appfault") == 0 ? appDataFaults : crashAppData);
    SetUnhandledExceptionFilter(crashFilter);
    if (strcmp(mode, "write") == 0 || strcmp(mode, "appfault") == 0) crashWrite();
    if (strcmp(mode, "call") == 0) crashCall();
    if (strcmp(mode, "divide") == 0) crashDivide();
    if (strcmp(mode, "overflow") == 0) crashRecurse(0);
    _exit(98);  // no crash happened
}
// Initialised before main, so the test is known by the time the child applies its filter.
const bool exceptCrashChildRegistered =
    testsupport::RegisterChildTest("ExceptCrashChild", "Run", kCrashModeVar, __FILE__, __LINE__, ExceptCrashChildRun);

struct CrashResult {
    int exitCode = -1;
    std::string report;
    std::string errors;
    std::string shown;
};

CrashResult runCrashingChild(const char* mode) {
    testsupport::TempFolder dir("oru_crash");
    testsupport::ChildOptions options;
    options.setEnv = {{"ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=0"},
                      {kCrashModeVar, mode},
                      {kCrashDirVar, dir.String()}};
    CrashResult result;
    // /proc/self/exe is Linux's link to the running program, which makes the child this same
    // binary whatever it is called.
    result.exitCode =
        testsupport::RunProgram("/proc/self/exe", {"--gtest_filter=ExceptCrashChild.Run"}, options).exitCode;
    result.report = readText(dir / "exception.txt");
    result.errors = readText(dir / "errors.txt");
    result.shown = readText(dir / "shown.txt");
    return result;
}

void expectCompleteReport(const CrashResult& crash, const char* mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(crash.exitCode, 1);
    const char* sections[] = {"Exception generated on ",
                              "\nCrashTest has generated ",
                              "\nContext flags: ",
                              "\nCPU Registers:\nEAX: ",
                              "\nEIP: ",
                              "\nSegCS: ",
                              "\nFPU Registers:\nControlWord: ",
                              "\nRegisterArea:\n",
                              "\nCode Bytes:\n",
                              "\nStack:\n",
                              "\nApplication Specific Data:\n"};
    // Each search begins at the last header found, so a header standing before an earlier one is
    // missed and reported. After a miss the position stays, and the remaining headers are still
    // checked.
    size_t at = 0;
    for (const char* header : sections) {
        size_t found = crash.report.find(header, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << header;
        if (found != std::string::npos) at = found;
    }
    // The announcement was logged and shown, and ended the program through the quit callback.
    EXPECT_NE(crash.errors.find(": Error - Exception information written to "), std::string::npos) << crash.errors;
    EXPECT_NE(crash.shown.find("/exception.txt|Exception Handler|1|1\n"), std::string::npos) << crash.shown;
}

TEST(ExceptCrash, NullPointerWrite) {
    CrashResult crash = runCrashingChild("write");
    expectCompleteReport(crash, "write");
    size_t line = crash.report.find("CrashTest has generated an acess violation exception at ");
    ASSERT_NE(line, std::string::npos) << crash.report;
    std::string rest = crash.report.substr(line + strlen("CrashTest has generated an acess violation exception at "));
    // The address can differ from run to run, so only its length is checked, while the text behind
    // it is compared exactly.
    size_t digits = rest.find_first_not_of("0123456789ABCDEF");
    EXPECT_GE(digits, 8u);  // the whole 64-bit address
    EXPECT_EQ(rest.substr(digits, rest.find('\n') - digits), " trying to write to 00000040") << crash.report;
    EXPECT_EQ(crash.report.find("-- unreadable memory --"), std::string::npos);
    EXPECT_NE(crash.report.find("\nApplication Specific Data:\nMainData\n  State    4\n\n"), std::string::npos);
}

TEST(ExceptCrash, CallThroughNullFunctionPointer) {
    CrashResult crash = runCrashingChild("call");
    expectCompleteReport(crash, "call");
    EXPECT_NE(crash.report.find("an acess violation exception at 00000000 trying to read from 00000000\n"),
              std::string::npos)
        << crash.report;
    // The code around address 0 cannot be read; the stack can.
    EXPECT_NE(crash.report.find("\nCode Bytes:\n-- unreadable memory --\n\nStack:\n"), std::string::npos);
    // The child keeps the default dump size; at eight words a line, 20 lines hold up to 160 words.
    EXPECT_EQ(section(crash.report, "Stack:").size(), 20u);
}

TEST(ExceptCrash, FaultInApplicationDataStillCompletesTheReport) {
    CrashResult crash = runCrashingChild("appfault");
    expectCompleteReport(crash, "appfault");
    const std::string tail =
        "\nApplication Specific Data:\npartial line\n-- Exception Fault in app specific logging function --\n";
    ASSERT_GE(crash.report.size(), tail.size());
    EXPECT_EQ(crash.report.substr(crash.report.size() - tail.size()), tail);
}

TEST(ExceptCrash, IntegerDivideByZeroAndStackOverflow) {
    CrashResult divide = runCrashingChild("divide");
    expectCompleteReport(divide, "divide");
    EXPECT_NE(divide.report.find("CrashTest has generated an integer divide by zero exception at "), std::string::npos);
    // The report of a stack overflow is written on the alternate stack.
    CrashResult overflow = runCrashingChild("overflow");
    expectCompleteReport(overflow, "overflow");
    // A failure prints just the start of the report, which is where the line naming the exception
    // stands.
    EXPECT_NE(overflow.report.find("CrashTest has generated a stack overflow exception at "), std::string::npos)
        << overflow.report.substr(0, 200);
}

}  // namespace
