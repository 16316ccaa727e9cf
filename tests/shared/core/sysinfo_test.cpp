/*
 * Checks the processor, system, clock, date and window-centring queries. Processor tests replace
 * the CPUID instruction with a table of answers, so one machine can stand in for several vendors,
 * and the fixture puts the real source back afterwards. Other tests run on the real machine and
 * compare with the compiler's own detection, the C library or plausible ranges. Signal handlers,
 * processor affinity, environment variables and the import table outlive a single test, so
 * whatever a test changes there has to be restored. Window calls reach fake functions through that
 * import table, and these record the last move in globals.
 */
#include "shared/core/sysinfo.h"
#include <cpuid.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include "shared/core/imports.h"
#include "shared/core/text.h"
#include "support/temp_folder.h"

namespace {

// The window layer's entries of the core's import table (null: none).
void SetWindowLayer(SysinfoGetRectFn getRect, SysinfoMoveFn move) {
    // Starts from the current table, so that installing the two window entries leaves all the
    // others as they were.
    CoreImports t = *coreimports_Get();
    t.getWindowRect = getRect;
    t.moveWindow = move;
    coreimports_Set(&t);
}

// ---- a processor described by a table of CPUID answers ----

struct Regs {
    uint32_t eax, ebx, ecx, edx;
};
// A leaf that is absent reads as four zeros, as if the processor reported nothing there. Shared by
// the tests and cleared before each one.
std::map<uint32_t, Regs> fakeLeaves;
bool fakeApicIsCpu = false;  // leaf 1 EBX bits 24-31 and leaf 0xB EDX follow the CPU the thread runs on

// The subleaf is ignored, so a leaf gives the same answer for all of its subleaves.
void FakeCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    auto it = fakeLeaves.find(leaf);
    Regs r = it == fakeLeaves.end() ? Regs{} : it->second;
    if (fakeApicIsCpu) {
        // Asked anew on every call, because the code under test moves the thread from processor to
        // processor and expects the id to follow.
        uint32_t cpu = (uint32_t)sched_getcpu();
        // The initial APIC id takes the top eight bits; the lower 24, which hold the logical
        // processor count, are kept. A CPU number above 255 loses its high bits, but its lowest
        // bit, the one the tests count, survives.
        if (leaf == 1) r.ebx = (r.ebx & 0x00FFFFFF) | (cpu << 24);
        if (leaf == 0xB) r.edx = cpu;
    }
    regs[0] = r.eax;
    regs[1] = r.ebx;
    regs[2] = r.ecx;
    regs[3] = r.edx;
}

// CPUID gives the name in the order EBX, EDX, ECX, so "GenuineIntel" is split into "Genu", "ineI"
// and "ntel". The name must have at least twelve characters. EAX carries the highest leaf that may
// be asked for.
Regs Vendor(uint32_t highest, const char* name) {
    Regs r{highest, 0, 0, 0};
    memcpy(&r.ebx, name, 4);
    memcpy(&r.edx, name + 4, 4);
    memcpy(&r.ecx, name + 8, 4);
    return r;
}

class FakeProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        fakeLeaves.clear();
        fakeApicIsCpu = false;
        sysinfo_SetCpuidSource(FakeCpuid);
    }
    // Null selects the processor's own CPUID again; without this the tests of the real machine
    // further down would read the fake table.
    void TearDown() override { sysinfo_SetCpuidSource(nullptr); }
};

// The shifted one is unsigned, which keeps BIT(31) well defined.
constexpr uint32_t BIT(int n) { return 1u << n; }

TEST_F(FakeProcessor, IntelRecordAndCacheDescriptors) {
    fakeLeaves[0] = Vendor(2, "GenuineIntel");
    // type 1, family 15, model 2, stepping 9; MMX, SSE, SSE2, serial, hyper-threading; two logical.
    fakeLeaves[1] = {0x1F29, 2u << 16, 0, BIT(23) | BIT(25) | BIT(26) | BIT(18) | BIT(28)};
    // One round: EAX's low byte is the round count; 0x06 then 0x08 (the later wins),
    // 0x0A then 0x0C, 0x43 then 0x45; ECX has bit 31 set and is skipped.
    fakeLeaves[2] = {0x0A080601, 0x0000430C, 0x80000044, 0x00000045};
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.family, 15);
    EXPECT_EQ(info.model, 2);
    EXPECT_EQ(info.stepping, 9);
    EXPECT_EQ(info.hasMMX, 1);
    EXPECT_EQ(info.hasSSE, 1);
    EXPECT_EQ(info.hasSSE2, 1);
    EXPECT_EQ(info.hasSerialNumber, 1);
    EXPECT_EQ(info.hasHyperThreading, 1);
    EXPECT_EQ(info.logicalPerPackage, 2);
    EXPECT_EQ(info.has3DNow, 0);
    EXPECT_EQ(info.cacheInfoValid, 1);
    // Descriptor bytes are taken from the lowest upwards, and a later one replaces an earlier one
    // of the same cache. EAX gives 06 then 08, leaving 16 KB of code cache; 0A in EAX then 0C in
    // EBX leaves 16 KB of data cache; 43 in EBX then 45 in EDX leaves 2048 KB of level 2.
    EXPECT_EQ(info.l1CodeKB, 16);
    EXPECT_EQ(info.l1DataKB, 16);
    EXPECT_EQ(info.l2KB, 2048);
    EXPECT_EQ(sysinfo_GetLogicalPerPackage(), 2);
}

TEST_F(FakeProcessor, IntelHyperThreadingBitNeedsFamily15OrHighSignatureBits) {
    fakeLeaves[0] = Vendor(1, "GenuineIntel");
    fakeLeaves[1] = {0x0686, 4u << 16, 0, BIT(28)};  // family 6
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    EXPECT_EQ(info.hasHyperThreading, 0);
    // The 4 in EBX is not used while hyper-threading is refused; an Intel processor then counts as
    // one logical processor.
    EXPECT_EQ(info.logicalPerPackage, 1);
    EXPECT_EQ(info.cacheInfoValid, 0);  // the highest function is 1
    fakeLeaves[1].eax = 0x01000686;     // a signature bit in 24-27
    // The table is read again on each call, so changing one register is enough to get a new
    // record.
    sysinfo_GetCpuInfo(&info);
    EXPECT_EQ(info.hasHyperThreading, 1);
    EXPECT_EQ(info.logicalPerPackage, 4);
}

TEST_F(FakeProcessor, AMDRecord) {
    fakeLeaves[0] = Vendor(1, "AuthenticAMD");
    fakeLeaves[1] = {0x0F48, 0, 0, BIT(23) | BIT(25) | BIT(26)};
    // EAX of this leaf is the highest extended leaf, which decides whether the cache leaves below
    // may be read.
    fakeLeaves[0x80000000] = {0x80000006, 0, 0, 0};
    fakeLeaves[0x80000001] = {0, 0, 0, BIT(31)};
    // Level 1 sizes in KB sit in the top byte: data in ECX, code in EDX. The level 2 size in the
    // next leaf sits in the upper 16 bits of ECX.
    fakeLeaves[0x80000005] = {0, 0, 64u << 24, 32u << 24};
    fakeLeaves[0x80000006] = {0, 0, 512u << 16, 0};
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    EXPECT_EQ(info.family, 15);
    EXPECT_EQ(info.model, 4);
    EXPECT_EQ(info.stepping, 8);
    EXPECT_EQ(info.has3DNow, 1);
    EXPECT_EQ(info.hasSSE2, 1);
    // Without the hyper-threading bit an AMD record holds 0 here, where an Intel one holds 1.
    EXPECT_EQ(info.logicalPerPackage, 0);
    EXPECT_EQ(info.cacheInfoValid, 1);
    EXPECT_EQ(info.l1DataKB, 64);
    EXPECT_EQ(info.l1CodeKB, 32);
    EXPECT_EQ(info.l2KB, 512);
    // Without function 0x80000006 there is no level-2 size.
    fakeLeaves[0x80000000].eax = 0x80000005;
    // Leaf 0x80000006 is still in the table with its 512, so the 0 shows that the stated limit is
    // obeyed; level 1 lies within the limit and remains.
    sysinfo_GetCpuInfo(&info);
    EXPECT_EQ(info.l2KB, 0);
    EXPECT_EQ(info.l1DataKB, 64);
}

TEST_F(FakeProcessor, OtherVendorFillsOnlyTheSystemFields) {
    fakeLeaves[0] = Vendor(2, "CyrixInstead");
    // Every feature bit is set, so any field filled from this leaf would be seen as non-zero.
    fakeLeaves[1] = {0x0F48, 0, 0, 0xFFFFFFFF};
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    EXPECT_STREQ(info.vendor, "CyrixInstead");
    CpuInfo blank;
    memset(&blank, 0, sizeof blank);
    // Compares all bytes from `type` up to `processorCount` with zero. It relies on that order of
    // the fields: a new processor field belongs before `processorCount` to be covered. Since
    // `info` starts uninitialised, it also shows that the call clears the record.
    EXPECT_EQ(memcmp(&info.type, &blank.type, offsetof(CpuInfo, processorCount) - offsetof(CpuInfo, type)), 0);
    EXPECT_GT(info.processorCount, 0);
    EXPECT_GT(info.totalPhys, 0u);
    EXPECT_EQ(info.platformID, SYSINFO_PLATFORM_LINUX);
    EXPECT_EQ(sysinfo_HasSSE(), 0);
    EXPECT_EQ(sysinfo_HasMMXExt(), 0);
}

// Asks the real processor, past the fake table, so that the expected value fits the machine
// running the test. The highest extended leaf is checked first, because the answer of a leaf
// beyond it means nothing.
bool RealAMDWith3DNow() {
    unsigned a, b, c, d;
    __cpuid(0x80000000, a, b, c, d);
    if (!__builtin_cpu_is("amd") || a < 0x80000001) return false;
    __cpuid(0x80000001, a, b, c, d);
    return (d >> 31) & 1;
}

TEST_F(FakeProcessor, AFeatureBitWithoutTheInstructionAnswersZero) {
    // A processor that claims 3DNow!: only one that really runs it says yes;
    // elsewhere the instruction raises SIGILL, which the guard turns into 0.
    fakeLeaves[0] = Vendor(1, "AuthenticAMD");
    fakeLeaves[1] = {0x0F48, 0, 0, BIT(23) | BIT(25) | BIT(26)};
    fakeLeaves[0x80000000] = {0x80000001, 0, 0, 0};
    // Bit 31 is 3DNow!, bit 30 its extension and bit 22 the AMD extensions to MMX.
    fakeLeaves[0x80000001] = {0, 0, 0, BIT(31) | BIT(30) | BIT(22)};
    EXPECT_EQ(sysinfo_Has3DNow(), RealAMDWith3DNow() ? 1 : 0);
    EXPECT_EQ(sysinfo_HasSSE(), 1);
    EXPECT_EQ(sysinfo_HasMMXExt(), 1);  // any x86-64 processor runs pminub on MMX registers
    // With the bits clear nothing is tried.
    fakeLeaves[0x80000001] = {};
    // The answer is now 0 on every machine, also on one that could run the instructions.
    EXPECT_EQ(sysinfo_Has3DNow(), 0);
    EXPECT_EQ(sysinfo_Has3DNowExt(), 0);
    EXPECT_EQ(sysinfo_HasMMXExt(), 0);
}

// Lists the processors the calling thread may run on, in ascending order, so two lists can be
// compared directly to see whether the affinity changed.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &set)) cpus.push_back(i);
    return cpus;
}

TEST_F(FakeProcessor, HyperThreadCountVisitsEveryAllowedProcessor) {
    std::vector<int> cpus = AllowedCpus();
    int odd = 0;
    // With the APIC id equal to the CPU number and two threads per core, the low bit is the thread
    // number. If CPUs 0 to 3 are allowed, 1 and 3 are second threads and the count is 2.
    for (int c : cpus) odd += c & 1;
    fakeApicIsCpu = true;
    // An older processor: family 15, two logical processors per package, so
    // every odd APIC id is the second thread of its core.
    fakeLeaves[0] = Vendor(1, "GenuineIntel");
    fakeLeaves[1] = {0x0F29, 2u << 16, 0, BIT(28)};
    EXPECT_EQ(sysinfo_CountHyperThreads(), odd);
    // Counting pins the thread to one processor after another, so the original set has to be put
    // back before returning.
    EXPECT_EQ(AllowedCpus(), cpus) << "the affinity was not restored";
    // Without the hyper-threading bit nothing counts.
    fakeLeaves[1].edx = 0;
    EXPECT_EQ(sysinfo_CountHyperThreads(), 0);
    // A processor with the topology leaf: one bit of thread id in the x2APIC id.
    fakeLeaves[0] = Vendor(0xB, "AuthenticAMD");
    // EAX says that the ids shift right by 1 to get past the thread bits, EBX that there are two
    // logical processors, and 0x100 in ECX marks the level as threads. EDX is filled in by
    // FakeCpuid. Leaf 1 still has its hyper-threading bit clear, so the count can come only from
    // this leaf.
    fakeLeaves[0xB] = {1, 2, 0x100, 0};
    EXPECT_EQ(sysinfo_CountHyperThreads(), odd);
}

TEST_F(FakeProcessor, OneProcessorHasNoHyperThreads) {
    fakeApicIsCpu = true;
    fakeLeaves[0] = Vendor(1, "GenuineIntel");
    fakeLeaves[1] = {0x0F29, 1u << 16, 0, BIT(28)};  // one logical processor per package
    // Starts at a value that no count can have, so a thread that did not store its result is
    // noticed.
    int count = -1;
    // Affinity belongs to a thread on Linux; pinning a separate one leaves the test's own thread
    // free for later tests.
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // The highest allowed CPU may have an odd number. With one logical processor per package
        // that odd id must still not count as a second thread.
        CPU_SET(AllowedCpus().back(), &one);
        sched_setaffinity(0, sizeof one, &one);
        count = sysinfo_CountHyperThreads();
    });
    pinned.join();
    EXPECT_EQ(count, 0);
}

// ---- this machine ----

TEST(Sysinfo, ThisProcessorsRecordIsSane) {
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    // The twelve vendor characters come without a terminator from the registers, so the record has
    // to add one.
    EXPECT_EQ(strlen(info.vendor), 12u);
    for (int i = 0; i < 12; i++) EXPECT_TRUE(info.vendor[i] >= 0x20 && info.vendor[i] < 0x7F) << info.vendor;
    EXPECT_EQ(info.processorCount, (int)sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(sysinfo_GetProcessorCount(), info.processorCount);
    EXPECT_GT(info.totalPhys, 0u);
    EXPECT_LE(info.availPhys, info.totalPhys);
    // The page file total includes physical memory, so the two are equal on a machine without
    // swap.
    EXPECT_GE(info.totalPageFile, info.totalPhys);
    EXPECT_EQ(info.platformID, SYSINFO_PLATFORM_LINUX);
    EXPECT_GT(info.majorVersion, 0);
    char os[256];
    sysinfo_GetOSName(&info, os, sizeof os);
    EXPECT_GT(strlen(os), 2u);
    EXPECT_NE(strstr(os, "Linux"), nullptr) << os;

    bool intel = strcmp(info.vendor, "GenuineIntel") == 0;
    bool amd = strcmp(info.vendor, "AuthenticAMD") == 0;
    EXPECT_EQ(intel, (bool)__builtin_cpu_is("intel"));
    EXPECT_EQ(amd, (bool)__builtin_cpu_is("amd"));
    // Comes after the system checks, so these still run on any processor; only the feature and
    // cache checks are left out.
    if (!intel && !amd) GTEST_SKIP() << "feature fields are read for two vendors only";
    EXPECT_EQ(info.hasMMX, __builtin_cpu_supports("mmx") ? 1 : 0);
    EXPECT_EQ(info.hasSSE, __builtin_cpu_supports("sse") ? 1 : 0);
    EXPECT_EQ(info.hasSSE2, __builtin_cpu_supports("sse2") ? 1 : 0);
    EXPECT_EQ(sysinfo_HasMMX(), __builtin_cpu_supports("mmx") ? 1 : 0);
    EXPECT_EQ(sysinfo_HasSSE(), __builtin_cpu_supports("sse") ? 1 : 0);
    EXPECT_EQ(sysinfo_HasSSE2(), __builtin_cpu_supports("sse2") ? 1 : 0);
    EXPECT_EQ(sysinfo_Has3DNow(), RealAMDWith3DNow() ? 1 : 0);
    EXPECT_EQ(info.cacheInfoValid, 1);
    // After the feature tests floating point still works: the MMX state was left.
    volatile double x = 1.5;
    EXPECT_EQ(x * 2, 3.0);
}

TEST(Sysinfo, HyperThreadCountOnThisMachineIsInRange) {
    std::vector<int> before = AllowedCpus();
    int count = sysinfo_CountHyperThreads();
    EXPECT_GE(count, 0);
    // Strictly less, since each core has one thread that is not counted, and so at least one
    // allowed processor remains.
    EXPECT_LT(count, (int)before.size());
    EXPECT_EQ(AllowedCpus(), before);
}

// ---- the instruction guard ----

void Illegal() { __asm__ volatile("ud2"); }
void Harmless() { __asm__ volatile("nop"); }
// Counts the signals that got through to the handler installed before the guard.
int previousHandlerCalls = 0;
void PreviousHandler(int) { previousHandlerCalls++; }

TEST(Sysinfo, InstructionGuardCatchesSIGILLAndRestoresTheHandler) {
    struct sigaction mine, saved, now;
    memset(&mine, 0, sizeof mine);
    mine.sa_handler = PreviousHandler;
    sigemptyset(&mine.sa_mask);
    // Installed before the guard is used, so there is a known handler for it to put back; `saved`
    // keeps the one the test runner had.
    sigaction(SIGILL, &mine, &saved);
    EXPECT_EQ(sysinfo_TryInstruction(Illegal), 0);
    EXPECT_EQ(sysinfo_TryInstruction(Harmless), 1);
    // SIGILL is blocked while its handler runs. If the guard left the handler without restoring
    // the signal mask, this second illegal instruction would end the process.
    EXPECT_EQ(sysinfo_TryInstruction(Illegal), 0);  // the signal is not left blocked
    EXPECT_EQ(sysinfo_TryInstruction(nullptr), 0);
    // A null new action only asks for the current one.
    sigaction(SIGILL, nullptr, &now);
    EXPECT_EQ(now.sa_handler, PreviousHandler);
    // The guard must have dealt with the illegal instructions alone; the signal raised next then
    // proves that the old handler is really active.
    EXPECT_EQ(previousHandlerCalls, 0);
    raise(SIGILL);
    EXPECT_EQ(previousHandlerCalls, 1);
    sigaction(SIGILL, &saved, nullptr);
}

// ---- the clock ----

struct SpeedCase {
    // The rate is cycles * 1000 / nanoseconds: 150,000,000 cycles in 50,000,000 ns are 3 per
    // nanosecond, or 3000 MHz. No elapsed time gives 0 instead of a division by zero.
    uint64_t start, end, ns;
    uint32_t mhz;
};

TEST(Sysinfo, ClockRateUsesTheWholeCounterDifference) {
    const SpeedCase cases[] = {
        {0, 2000000000ull, 1000000000ull, 2000},
        {0, 5000000000ull, 1000000000ull, 5000},  // above 2^32 cycles in the second
        {0xFFFFFFF0ull, 0xFFFFFFF0ull + 4500000000ull, 1000000000ull, 4500},
        {0xFFFFFFFFFFFFFF00ull, 0xFFFFFFFFFFFFFF00ull + 3000000000ull, 1000000000ull, 3000},  // the counter wraps
        {100, 100 + 150000000ull, 50000000ull, 3000},                                         // a shortened measurement
        {0, 1000, 0, 0},
    };
    // Keeping only 32 bits of the difference would turn 5,000,000,000 cycles into 705,032,704, or
    // 705 MHz. When the counter wraps, `end` is smaller than `start`, and the unsigned subtraction
    // still gives 3,000,000,000.
    for (const auto& c : cases) EXPECT_EQ(sysinfo_CpuSpeedFromCounts(c.start, c.end, c.ns), c.mhz) << c.end;
}

TEST(Sysinfo, MeasuredClockRateIsPlausible) {
    setenv("ORU_FAST_START", "1", 1);
    uint32_t mhz = sysinfo_MeasureCpuSpeed();
    unsetenv("ORU_FAST_START");
    // Reading the rate afterwards returns the stored measurement; a fresh one would hardly match
    // to the last digit.
    EXPECT_EQ(sysinfo_GetCpuSpeed(), mhz);
    EXPECT_GT(mhz, 100u);
    EXPECT_LT(mhz, 20000u);
    uint32_t high1, low1, high2, low2;
    sysinfo_ReadTimeStamp(&high1, &low1);
    sysinfo_ReadTimeStamp(&high2, &low2);
    // The halves are joined before comparing, because the low half may wrap between the two reads
    // and then be smaller.
    EXPECT_GE(((uint64_t)high2 << 32) | low2, ((uint64_t)high1 << 32) | low1);
}

// A measurement begun at start-up is finished by its first reader: that
// reader waits out what is left of the span (never less than the span in
// all), later readers get the same stored rate, and the rate is plausible
// whether the span had passed already or not.
TEST(Sysinfo, BegunClockMeasurementFinishesAtTheFirstRead) {
    setenv("ORU_FAST_START", "1", 1);
    // With 0 the reader itself has to wait out the span; with 80 the 50 ms checked below have
    // already passed.
    for (int passed : {0, 80}) {
        timespec begun, read;
        // Read before the measurement begins, so that the time taken here can never be shorter
        // than the measured span.
        clock_gettime(CLOCK_MONOTONIC, &begun);
        sysinfo_BeginCpuSpeed();
        if (passed) std::this_thread::sleep_for(std::chrono::milliseconds(passed));
        uint32_t mhz = sysinfo_GetCpuSpeed();
        clock_gettime(CLOCK_MONOTONIC, &read);
        // The nanosecond part may be negative and then corrects the seconds: from 1.9 s to 2.01 s
        // is 1000 - 890 = 110 ms.
        double spanMs = (double)(read.tv_sec - begun.tv_sec) * 1000.0 + (double)(read.tv_nsec - begun.tv_nsec) / 1e6;
        EXPECT_GE(spanMs, 50.0) << passed;
        EXPECT_GT(mhz, 100u) << passed;
        EXPECT_LT(mhz, 20000u) << passed;
        EXPECT_EQ(sysinfo_GetCpuSpeed(), mhz) << passed;
    }
    unsetenv("ORU_FAST_START");
}

// ---- dates, times, names ----

TEST(Sysinfo, FileDateFormat) {
    testsupport::TempFolder dir("oru_sysinfo");
    std::string path = dir / "file";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct tm when = {};
    // Years count from 1900 and months from 0, so month 2 is March, the 03 in the expected text.
    when.tm_year = 2003 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    // Lets mktime find out whether daylight saving applies; a fixed value could move the hour in
    // some time zones.
    when.tm_isdst = -1;
    // The two entries are access and modification time; both are set to the same moment.
    struct timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    char text[32];
    EXPECT_EQ(sysinfo_GetFileDate(path.c_str(), text, sizeof text), 1);
    EXPECT_STREQ(text, "03/07/2003  09:05");
    // The date has 17 characters and needs 18 with its terminator. It is refused, not cut.
    EXPECT_EQ(sysinfo_GetFileDate(path.c_str(), text, 10), 0);  // too small for the whole date
    EXPECT_EQ(sysinfo_GetFileDate((dir / "missing").c_str(), text, sizeof text), 0);

    EXPECT_EQ(sysinfo_GetExeDate(text, sizeof text), 1);
    const char* shape = "00/00/0000  00:00";  // 0 stands for any digit
    // Has to stop the test on a mismatch, since the loop below uses the shape's length to index
    // the text.
    ASSERT_EQ(strlen(text), strlen(shape)) << text;
    for (size_t i = 0; shape[i]; i++)
        EXPECT_TRUE(shape[i] == '0' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i]) << text;
}

TEST(Sysinfo, TimeStringHasTheAsctimeForm) {
    for (int attempt = 0; attempt < 3; attempt++) {
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        char expected[64];
        // %e pads the day with a space, as asctime does, so the length is fixed at 25 with the
        // newline.
        strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y\n", &local);  // the C locale's names
        std::string got = sysinfo_GetTimeString();
        // Looked at after the call: if the second is still the same, both strings describe the
        // same moment and may be compared; otherwise another attempt is made.
        if (time(nullptr) != now) continue;  // the second turned over
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.size(), 25u);
        return;
    }
}

TEST(Sysinfo, ProcessTimeGrowsWithWork) {
    uint32_t before = sysinfo_GetProcessTimeMs();
    // clock() counts processor time and not elapsed time, so a busy machine cannot shorten the
    // work done.
    clock_t start = clock();
    // Volatile keeps the compiler from removing the additions.
    volatile uint64_t sink = 0;
    while (clock() - start < CLOCKS_PER_SEC / 10) sink = sink + 1;
    uint32_t after = sysinfo_GetProcessTimeMs();
    // About 100 ms were used; asking for only 50 leaves room for a coarse timer.
    EXPECT_GE(after, before + 50);
}

struct OSCase {
    int32_t platform, major, minor;
    // Number of the text to look up; `fallback` is passed along with it and takes its place when
    // there is no such text.
    int text;
    const char* fallback;
};

TEST(Sysinfo, OperatingSystemLine) {
    const OSCase cases[] = {
        {1, 4, 0, 394, "Windows 95"}, {1, 4, 10, 395, "Windows 98"},    {1, 4, 90, 396, "Windows Me"},
        {1, 4, 3, 393, "Windows 9x"}, {2, 4, 0, 398, "Windows NT 4.0"}, {2, 5, 0, 399, "Windows 2000"},
        {2, 5, 1, 400, "Windows XP"}, {2, 5, 2, 397, "Windows NT"},
    };
    // The first four rows share one platform and the last four another. A minor version without
    // its own name, such as 4.3 or 5.2, takes the general name of its family.
    for (const auto& c : cases) {
        CpuInfo info = {};
        info.platformID = c.platform;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        strcpy(info.servicePack, "Service Pack 1");
        char line[128];
        sysinfo_GetOSName(&info, line, sizeof line);
        // With the fallback name, platform 2 and version 5.1 give "  Windows XP (5.1) Service Pack
        // 1".
        std::string expected = std::string("  ") + text_GetTextOr(c.text, c.fallback) + " (" + std::to_string(c.major) +
                               "." + std::to_string(c.minor) + ") Service Pack 1";
        EXPECT_EQ(line, expected);
    }
    CpuInfo other = {};
    other.platformID = SYSINFO_PLATFORM_LINUX;
    other.majorVersion = 6;
    other.minorVersion = 1;
    memset(other.servicePack, 'x', sizeof other.servicePack);  // no terminator: the line still ends
    char line[300];
    sysinfo_GetOSName(&other, line, sizeof line);
    EXPECT_NE(strstr(line, "6"), nullptr);
    EXPECT_LT(strlen(line), sizeof line);
    char tiny[6];
    // The line is far longer than six characters, so it has to be cut and still terminated.
    sysinfo_GetOSName(&other, tiny, sizeof tiny);
    EXPECT_LT(strlen(tiny), sizeof tiny);
}

// ---- window centring ----

std::map<void*, SysinfoRect> windows;
SysinfoRect lastMove;
int lastRepaint = -1;

TEST(Sysinfo, CentringOnAWindowOrTheDesktop) {
    // Half of each size is rounded down by itself: 10 + 200 / 2 - 101 / 2 = 60. Halving the
    // difference, (200 - 101) / 2 = 49, would give 59.
    SysinfoRect placed = sysinfo_CenterRect({0, 0, 101, 51}, {10, 20, 210, 120});
    EXPECT_EQ(placed.left, 10 + 100 - 50);
    EXPECT_EQ(placed.top, 20 + 50 - 25);
    EXPECT_EQ(placed.right - placed.left, 101);
    EXPECT_EQ(placed.bottom - placed.top, 51);

    // Only the addresses are used, as window handles; the values are never read.
    int window, parent;
    windows = {{nullptr, {0, 0, 1024, 768}}, {&window, {5, 5, 105, 55}}, {&parent, {100, 100, 300, 200}}};
    EXPECT_EQ(sysinfo_CenterWindow(&window, nullptr, 1), 0);  // no window layer yet
    // Neither lambda captures anything, which lets them convert to plain function pointers; that
    // is why they work on globals.
    SetWindowLayer(
        [](void* w, SysinfoRect* r) {
            auto it = windows.find(w);
            if (it == windows.end()) return 0;
            *r = it->second;
            return 1;
        },
        [](void*, int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
            lastMove = {x, y, x + width, y + height};
            lastRepaint = repaint;
            return 1;
        });
    EXPECT_EQ(sysinfo_CenterWindow(&window, nullptr, 1), 1);
    // No parent means the desktop: 1024 / 2 - 100 / 2 = 462 across and 768 / 2 - 50 / 2 = 359
    // down. The right edge at 562 shows that the width of 100 is kept.
    EXPECT_EQ(lastMove.left, 462);
    EXPECT_EQ(lastMove.top, 359);
    EXPECT_EQ(lastMove.right, 562);
    EXPECT_EQ(lastRepaint, 1);
    EXPECT_EQ(sysinfo_CenterWindow(&window, &parent, 0), 1);
    // The parent's own position is added: 100 + 200 / 2 - 100 / 2 = 150, and 100 + 100 / 2 - 50 /
    // 2 = 125.
    EXPECT_EQ(lastMove.left, 150);
    EXPECT_EQ(lastMove.top, 125);
    EXPECT_EQ(lastRepaint, 0);
    // The import table outlives this test, so the fake entries are taken out again.
    SetWindowLayer(nullptr, nullptr);
}

}  // namespace
