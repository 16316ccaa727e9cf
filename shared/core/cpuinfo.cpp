// Processor identification.
//
// Every read of the processor goes through sysinfo: its identification
// source (which tests replace to present other processors) and its guard
// for instructions the processor or the system may refuse. Where there is no
// identification instruction the module answers as the oldest processor it
// can still tell apart from older ones would, by maker "not Intel": the
// generation 4 with bit 15 set, no features, no caches.
//
// The hyper-threading scan visits each processor the calling thread may run
// on by pinning the thread to it (on Linux affinity belongs to the thread,
// not the process) and reading its APIC id there; the thread's old mask is
// put back on every way out. Masks are the low 32 processors.
//
// The clock is the time-stamp counter's ticks over a busy wait measured by
// the monotonic clock, snapped to the nearest multiple of 50 or 66.67 MHz.
//
// Threads: one caller at a time; the module's record is unguarded.
#include "shared/core/cpuinfo.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "shared/core/shutdown.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/core/timers.h"

#if defined(__x86_64__) || defined(__i386__)
#define CPUINFO_X86 1
#else
#define CPUINFO_X86 0
#endif

namespace {

// These index the four words that cpuinfo_Leaf fills, and the same order holds for each row of the
// kept extended leaves. cpuinfo_GetBrandString copies the words straight into text, so it depends
// on this order too.
enum { EAX, EBX, ECX, EDX };

// The kFeature bits are tested against EDX of leaf 1, the kExt bits below against EDX of leaf
// 0x80000001. The two sets must not be mixed: the same bit number means different things in each
// word.
constexpr uint32_t kFeatureTsc = 1u << 4;
constexpr uint32_t kFeatureMmx = 1u << 23;
constexpr uint32_t kFeatureFxsr = 1u << 24;
constexpr uint32_t kFeatureSse = 1u << 25;
constexpr uint32_t kFeatureSse2 = 1u << 26;
constexpr uint32_t kFeatureHtt = 1u << 28;
constexpr uint32_t kExtMmxExt = 1u << 22;
constexpr uint32_t kExt3DNowExt = 1u << 30;
constexpr uint32_t kExt3DNow = 1u << 31;
// fxsave writes an area of 512 bytes, and the MXCSR mask is the 32-bit word at byte 28 of it.
constexpr int kFxsaveSize = 512;
constexpr int kMxcsrMaskOffset = 28;
constexpr uint32_t kMxcsrDefaultMask = 0xFFBF;
constexpr uint32_t kMxcsrDaz = 1u << 6;
// Both steps are in kHz, the unit of cpuinfo_SnapClock's input and result.
constexpr double kClockStep50 = 50000.0;
constexpr double kClockStep66 = 66666.66;

struct Descriptor {
    uint8_t byte;
    uint8_t kind;
    uint32_t size, associativity, line;
};

// The leaf-2 descriptor bytes this module knows. Associativity 0xFF is fully
// associative; a TLB's size is its entries and its line its page size in KB
// (the smallest it maps); the trace cache's size is thousands of micro-ops.
constexpr Descriptor kDescriptors[] = {
    {0x01, CPUINFO_CACHE_ITLB, 32, 4, 4},     {0x02, CPUINFO_CACHE_ITLB, 2, 0xFF, 4096},
    {0x03, CPUINFO_CACHE_DTLB, 64, 4, 4},     {0x04, CPUINFO_CACHE_DTLB, 8, 4, 4096},
    {0x05, CPUINFO_CACHE_DTLB, 32, 4, 4096},  {0x06, CPUINFO_CACHE_L1I, 8, 4, 32},
    {0x08, CPUINFO_CACHE_L1I, 16, 4, 32},     {0x09, CPUINFO_CACHE_L1I, 32, 4, 64},
    {0x0A, CPUINFO_CACHE_L1D, 8, 2, 32},      {0x0C, CPUINFO_CACHE_L1D, 16, 4, 32},
    {0x0D, CPUINFO_CACHE_L1D, 16, 4, 64},     {0x0E, CPUINFO_CACHE_L1D, 24, 6, 64},
    {0x21, CPUINFO_CACHE_L2, 256, 8, 64},     {0x22, CPUINFO_CACHE_L3, 512, 4, 64},
    {0x23, CPUINFO_CACHE_L3, 1024, 8, 64},    {0x25, CPUINFO_CACHE_L3, 2048, 8, 64},
    {0x29, CPUINFO_CACHE_L3, 4096, 8, 64},    {0x2C, CPUINFO_CACHE_L1D, 32, 8, 64},
    {0x30, CPUINFO_CACHE_L1I, 32, 8, 64},     {0x39, CPUINFO_CACHE_L2, 128, 4, 64},
    {0x3A, CPUINFO_CACHE_L2, 192, 6, 64},     {0x3B, CPUINFO_CACHE_L2, 128, 2, 64},
    {0x3C, CPUINFO_CACHE_L2, 256, 4, 64},     {0x3D, CPUINFO_CACHE_L2, 384, 6, 64},
    {0x3E, CPUINFO_CACHE_L2, 512, 4, 64},     {0x41, CPUINFO_CACHE_L2, 128, 4, 32},
    {0x42, CPUINFO_CACHE_L2, 256, 4, 32},     {0x43, CPUINFO_CACHE_L2, 512, 4, 32},
    {0x44, CPUINFO_CACHE_L2, 1024, 4, 32},    {0x45, CPUINFO_CACHE_L2, 2048, 4, 32},
    {0x46, CPUINFO_CACHE_L3, 4096, 4, 64},    {0x47, CPUINFO_CACHE_L3, 8192, 8, 64},
    {0x48, CPUINFO_CACHE_L2, 3072, 12, 64},   {0x49, CPUINFO_CACHE_L2, 4096, 16, 64},
    {0x4A, CPUINFO_CACHE_L3, 6144, 12, 64},   {0x4B, CPUINFO_CACHE_L3, 8192, 16, 64},
    {0x4C, CPUINFO_CACHE_L3, 12288, 12, 64},  {0x4D, CPUINFO_CACHE_L3, 16384, 16, 64},
    {0x4E, CPUINFO_CACHE_L2, 6144, 24, 64},   {0x50, CPUINFO_CACHE_ITLB, 64, 0xFF, 4},
    {0x51, CPUINFO_CACHE_ITLB, 128, 0xFF, 4}, {0x52, CPUINFO_CACHE_ITLB, 256, 0xFF, 4},
    {0x56, CPUINFO_CACHE_DTLB, 16, 4, 4096},  {0x57, CPUINFO_CACHE_DTLB, 16, 4, 4},
    {0x5A, CPUINFO_CACHE_DTLB, 32, 4, 2048},  {0x5B, CPUINFO_CACHE_DTLB, 64, 0xFF, 4},
    {0x5C, CPUINFO_CACHE_DTLB, 128, 0xFF, 4}, {0x5D, CPUINFO_CACHE_DTLB, 256, 0xFF, 4},
    {0x60, CPUINFO_CACHE_L1D, 16, 8, 64},     {0x66, CPUINFO_CACHE_L1D, 8, 4, 64},
    {0x67, CPUINFO_CACHE_L1D, 16, 4, 64},     {0x68, CPUINFO_CACHE_L1D, 32, 4, 64},
    {0x70, CPUINFO_CACHE_TC, 12, 8, 0},       {0x71, CPUINFO_CACHE_TC, 16, 8, 0},
    {0x72, CPUINFO_CACHE_TC, 32, 8, 0},       {0x78, CPUINFO_CACHE_L2, 1024, 4, 64},
    {0x79, CPUINFO_CACHE_L2, 128, 8, 64},     {0x7A, CPUINFO_CACHE_L2, 256, 8, 64},
    {0x7B, CPUINFO_CACHE_L2, 512, 8, 64},     {0x7C, CPUINFO_CACHE_L2, 1024, 8, 64},
    {0x7D, CPUINFO_CACHE_L2, 2048, 8, 64},    {0x7F, CPUINFO_CACHE_L2, 512, 2, 64},
    {0x82, CPUINFO_CACHE_L2, 256, 8, 32},     {0x83, CPUINFO_CACHE_L2, 512, 8, 32},
    {0x84, CPUINFO_CACHE_L2, 1024, 8, 32},    {0x85, CPUINFO_CACHE_L2, 2048, 8, 32},
    {0x86, CPUINFO_CACHE_L2, 512, 4, 64},     {0x87, CPUINFO_CACHE_L2, 1024, 8, 64},
    {0xB0, CPUINFO_CACHE_ITLB, 128, 4, 4},    {0xB3, CPUINFO_CACHE_DTLB, 128, 4, 4},
    {0xB4, CPUINFO_CACHE_DTLB, 256, 4, 4},    {0xD0, CPUINFO_CACHE_L3, 512, 4, 64},
    {0xD1, CPUINFO_CACHE_L3, 1024, 4, 64},    {0xD2, CPUINFO_CACHE_L3, 2048, 4, 64},
    {0xD6, CPUINFO_CACHE_L3, 1024, 8, 64},    {0xD7, CPUINFO_CACHE_L3, 2048, 8, 64},
    {0xD8, CPUINFO_CACHE_L3, 4096, 8, 64},    {0xDC, CPUINFO_CACHE_L3, 1536, 12, 64},
    {0xDD, CPUINFO_CACHE_L3, 3072, 12, 64},   {0xDE, CPUINFO_CACHE_L3, 6144, 12, 64},
    {0xE2, CPUINFO_CACHE_L3, 2048, 16, 64},   {0xE3, CPUINFO_CACHE_L3, 4096, 16, 64},
    {0xE4, CPUINFO_CACHE_L3, 8192, 16, 64},   {0xEA, CPUINFO_CACHE_L3, 12288, 24, 64},
    {0xEB, CPUINFO_CACHE_L3, 18432, 24, 64},  {0xEC, CPUINFO_CACHE_L3, 24576, 24, 64},
};

// The order must follow the CPUINFO_CACHE_ kinds, because the kind is the index.
// cpuinfo_GetCacheName stops after the fifth name for AMD, so moving a name changes what both
// vendors get.
constexpr char kCacheNames[CPUINFO_CACHE_KINDS][8] = {"NULL", "L1I", "L1D", "L2", "TC", "L3", "ITLB", "DTLB"};
constexpr char kTypeNames[4][64] = {"Original OEM Processor", "Intel OverDrive\xAE Processor", "Dual processor",
                                    "Intel reserved"};
// Indexed by a record's htState, so the order must follow the CPUINFO_HT_ values.
constexpr char kHtNames[5][64] = {"Error detecting HT", "HT processors not detected", "HT detected, but not enabled",
                                  "HT enabled, but not available", "HT enabled and available"};
constexpr char kMobileP4[] = "Mobile Intel(r) Pentium(r) 4 Processor-M";
// Brand names by brand index; the indices past the list are empty.
constexpr const char* kBrandNames[] = {
    "This processor does not support the brand identification feature",
    "Intel(R) Celeron(R) Processor",
    "Intel(R) Pentium(R) III Processor",
    "Intel(R) Pentium(R) III Xeon Processor",
    "Intel(R) Pentium(R) III Processor",
    "Reserved (5)",
    "Mobile Intel(R) Pentium(R) III Processor-M",
    "Mobile Intel(R) Celeron(R) Processor",
    "Intel(R) Pentium(R) 4 Processor",
    "Intel(R) Pentium(R) 4 Processor",
    "Intel(R) Pentium(R) 4 Processor",
    "Intel(R) Xeon(tm) Processor",
    "Reserved (12)",
    "Reserved (13)",
    "Intel(R) Xeon(tm) Processor",
    "Intel(R) Xeon(tm) Processor",
    "Reserved (16)",
    "Reserved (17)",
    "Reserved (18)",
    "Reserved (19)",
    "Reserved (20)",
    "Reserved (21)",
    "Banias Mobile Processor (Brand TBD)",
};
constexpr int kBrandNameCount = (int)(sizeof kBrandNames / sizeof kBrandNames[0]);

uint64_t cpuinfo_RealTicks(void) { return timers_ReadTimeStamp(); }
uint64_t cpuinfo_RealNowNs(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // The seconds are widened before the multiplication, so the product is formed in 64 bits
    // whatever the width of time_t.
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

// All state of the module. The helpers pass results to one another through the record here, and
// cpuinfo_Identify copies it to the caller at the end. notIntel is separate from the record's
// field of that name: clearing the record does not reset it, cpuinfo_Init does.
struct CpuInfoState {
    bool registered;
    bool notIntel;
    CpuInfoRecord record;
    // The leaves cpuinfo_ReadAllLeaves keeps.
    char vendor[13];
    uint32_t leaf1Eax, leaf1Edx;
    // The row is the leaf number less 0x80000002, so leaf 0x80000005 is row 3 and 0x80000006 is
    // row 4.
    uint32_t extended[5][4];  // 0x80000002 .. 0x80000006
    uint32_t highestExtended;
    // -1 when there was no instruction, 0 after a read. It is also 0 after cpuinfo_Init, so 0
    // alone does not show that the leaves have been read.
    int leavesResult;
    // The descriptor tables.
    uint8_t kinds[256];
    // Indexed by descriptor byte. A row has the four-word layout of a record's cache entry, which
    // lets cpuinfo_DecodeCaches copy it whole.
    uint32_t entries[256][4];
    uint32_t earlyP4L3[256][4];
    // Null selects the real clocks, which is also the state before anything is set.
    CpuInfoTicksFn ticks, nowNs;
};

CpuInfoState cpuinfo = {};

void cpuinfo_Leaf(uint32_t leaf, uint32_t regs[4]) { sysinfo_ReadCpuid(leaf, 0, regs); }

// The extended leaves have a limit of their own, reported in EAX of leaf 0x80000000. Callers
// compare against it before they read a higher leaf, since the answer to an unsupported leaf has
// no meaning.
uint32_t cpuinfo_HighestExtended(void) {
    uint32_t r[4];
    cpuinfo_Leaf(0x80000000u, r);
    return r[EAX];
}

// The text lies in EBX, EDX, ECX, not in register order: "Genu", "ineI", "ntel" make
// "GenuineIntel". The leaf supplies 12 bytes without a terminator, so the thirteenth is set here.
void cpuinfo_ReadVendor(char vendor[13]) {
    uint32_t r[4];
    cpuinfo_Leaf(0, r);
    memcpy(vendor, &r[EBX], 4);
    memcpy(vendor + 4, &r[EDX], 4);
    memcpy(vendor + 8, &r[ECX], 4);
    vendor[12] = 0;
}

#if CPUINFO_X86
// Both probes matter only for whether the processor and the system let them run. Each is a plain
// function because sysinfo_TryInstruction takes a function to call under its guard. The clobber
// tells the compiler that xmm0 is lost.
__attribute__((noinline)) void cpuinfo_RunSse(void) { __asm__ volatile("orps %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__((noinline)) void cpuinfo_RunSse2(void) { __asm__ volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0"); }
#endif

// The thread's affinity as a 32-bit mask and the whole set, or false.
bool cpuinfo_ThreadMask(cpu_set_t* set, uint32_t* mask) {
    // The set keeps processors past the low 32 as well, so the caller can restore the affinity in
    // full. On failure the mask is left unwritten.
    CPU_ZERO(set);
    if (pthread_getaffinity_np(pthread_self(), sizeof *set, set) != 0) return false;
    *mask = 0;
    for (int i = 0; i < 32; i++)
        if (CPU_ISSET(i, set)) *mask |= 1u << i;
    return true;
}

uint32_t cpuinfo_SystemMask(void) {
    // sysconf gives -1 when it cannot tell, and that is taken as one processor. A count of 4 gives
    // the mask 0xF; 32 or more needs its own case because shifting a 32-bit value by its full
    // width is undefined.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0) return 1;
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// Replaces the thread's affinity and does not restore it, so the caller must have saved the old
// set first. False means the system refused the processor, and the thread keeps the affinity it
// had.
bool cpuinfo_PinTo(int processor) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) return false;
    sched_yield();  // the thread moves to that processor before it reads its id
    return true;
}

// The smallest k for which 2 to the power k is at least the count: 1 gives 0, 2 gives 1, 3 and 4
// give 2. A count of 0 also gives 0. The limit of 31 keeps the shift within the 32-bit width.
int cpuinfo_LogicalBits(int32_t logicalPerPackage) {
    int k = 0;
    while (k < 31 && (1 << k) < logicalPerPackage) k++;
    return k;
}

}  // namespace

int cpuinfo_Init(void) {
    // The registration flag and the clock source are carried over the clearing. Without the flag a
    // second call would register the shutdown handler again; without the source a test's clocks
    // would be lost.
    bool registered = cpuinfo.registered;
    CpuInfoTicksFn ticks = cpuinfo.ticks, nowNs = cpuinfo.nowNs;
    memset(&cpuinfo, 0, sizeof cpuinfo);
    cpuinfo.ticks = ticks;
    cpuinfo.nowNs = nowNs;
    // The handler is registered only if it is not already. A failed registration leaves the flag
    // false, so the next call tries again, and this call still answers 1.
    cpuinfo.registered = registered || shutdown_Register(cpuinfo_Shutdown) != 0;
    return 1;
}

// Clearing the flag lets a later cpuinfo_Init register the handler anew. The record and the tables
// are left as they are.
void cpuinfo_Shutdown(void) { cpuinfo.registered = false; }

void cpuinfo_SetClockSource(CpuInfoTicksFn ticks, CpuInfoTicksFn nowNs) {
    cpuinfo.ticks = ticks;
    cpuinfo.nowNs = nowNs;
}

// This points to the live record, not to a copy: the next cpuinfo_Identify clears and refills it,
// and cpuinfo_Init clears it.
const CpuInfoRecord* cpuinfo_GetRecord(void) { return &cpuinfo.record; }

int cpuinfo_HasCpuid(void) { return sysinfo_HasCpuid(); }

/*
================
cpuinfo_GetVendor

The whole vendor text decides; a difference from Intel's sets the not-Intel
flag for good.
================
*/
int cpuinfo_GetVendor(void) {
    char vendor[13];
    cpuinfo_ReadVendor(vendor);
    if (strcmp(vendor, "GenuineIntel") == 0) return 0;
    cpuinfo.notIntel = true;
    return strcmp(vendor, "AuthenticAMD") == 0 ? 1 : 2;
}

uint32_t cpuinfo_GetGeneration(void) {
    uint32_t generation;
    if (!cpuinfo_HasCpuid()) {
        // The flag tests of the oldest processors mean nothing here.
        cpuinfo.notIntel = true;
        generation = 4;
    } else {
        // Called for its effect on the not-Intel flag, which the return below reads. Its answer is
        // not needed here.
        cpuinfo_GetVendor();
        uint32_t r[4];
        cpuinfo_Leaf(1, r);
        // Family is bits 8 to 11 of the signature: 0xF27 gives 15. With the not-Intel flag set the
        // result becomes 0x800F.
        generation = (r[EAX] >> 8) & 0xF;
    }
    return cpuinfo.notIntel ? generation | CPUINFO_NOT_INTEL_GENERATION : generation;
}

uint32_t cpuinfo_GetSignature(uint32_t* leaf1Ebx) {
    uint32_t signature;
    if (!cpuinfo_HasCpuid()) {
        // Builds a signature whose family field reads as the generation. Generation 0x8004 becomes
        // 0x800400, and the not-Intel bit added below makes it 0x80800400; bits 8 to 11 still give
        // 4.
        signature = (cpuinfo_GetGeneration() & 0xFFFF) << 8;
        if (leaf1Ebx) *leaf1Ebx = 0;
    } else {
        uint32_t r[4];
        cpuinfo_Leaf(1, r);
        signature = r[EAX];
        if (leaf1Ebx) *leaf1Ebx = r[EBX];
    }
    // With the instruction present this function does not look at the vendor itself. The flag is
    // whatever cpuinfo_GetVendor or cpuinfo_GetGeneration left, so one of them has to run first.
    return cpuinfo.notIntel ? signature | CPUINFO_NOT_INTEL_SIGNATURE : signature;
}

uint32_t cpuinfo_GetFeatures(void) {
    if (!cpuinfo_HasCpuid()) return 0;
    uint32_t r[4];
    cpuinfo_Leaf(1, r);
    return r[EDX];
}

uint32_t cpuinfo_GetExtendedFeatures(void) {
    if (!cpuinfo_HasCpuid() || cpuinfo_HighestExtended() < 0x80000001u) return 0;
    uint32_t r[4];
    cpuinfo_Leaf(0x80000001u, r);
    // cpuinfo_Identify relies on this store and ignores the returned value. When the leaf is
    // absent the record's field is not touched, so it stays 0 after the record was cleared.
    cpuinfo.record.extendedFeatures = r[EDX];
    return r[EDX];
}

uint64_t cpuinfo_ReadTimeStamp(void) {
    // The feature bit is read from the processor on each call, so this works before
    // cpuinfo_Identify has run. A replaced clock source is not consulted either when the bit is
    // missing; the answer is then 0.
    if (!(cpuinfo_GetFeatures() & kFeatureTsc)) return 0;
    return cpuinfo.ticks ? cpuinfo.ticks() : cpuinfo_RealTicks();
}

int cpuinfo_HasSse(void) {
    if (!(cpuinfo_GetFeatures() & kFeatureSse)) return 0;
#if CPUINFO_X86
    // The feature bit speaks for the processor alone. The system must also have enabled the SSE
    // registers, and running an instruction under the guard shows that.
    return sysinfo_TryInstruction(cpuinfo_RunSse);
#else
    return 0;
#endif
}

int cpuinfo_HasSse2(void) {
#if CPUINFO_X86
    // Unlike cpuinfo_HasSse this does not ask the feature bit first. cpuinfo_Identify compares the
    // outcome with the bit and notes in featuresByTest when the instruction ran without it.
    return sysinfo_TryInstruction(cpuinfo_RunSse2);
#else
    return 0;
#endif
}

/*
================
cpuinfo_HasDenormalsAreZero

The save area's MXCSR mask names the bits the processor takes; a mask of 0
is the old processors' way of saying the default one.
================
*/
int cpuinfo_HasDenormalsAreZero(void) {
    // The answer rests on the module's record, not on a fresh read, so hasCpuid and features must
    // already be filled in. The FXSR bit has to be checked before fxsave is executed.
    const CpuInfoRecord& r = cpuinfo.record;
    if (!r.hasCpuid || !(r.features & kFeatureFxsr) || !(r.features & (kFeatureSse | kFeatureSse2))) return 0;
#if CPUINFO_X86
    // fxsave faults on an area that is not aligned to 16 bytes. The area is cleared first so that
    // a mask the processor does not write reads as 0 instead of stack contents.
    alignas(16) uint8_t area[kFxsaveSize];
    memset(area, 0, sizeof area);
    __asm__ volatile("fxsave %0" : "=m"(area));
    uint32_t mask;
    memcpy(&mask, area + kMxcsrMaskOffset, 4);
    // The default 0xFFBF has bit 6 clear, so a mask of 0 ends in the answer 0.
    if (mask == 0) mask = kMxcsrDefaultMask;
    return (mask & kMxcsrDaz) ? 1 : 0;
#else
    return 0;
#endif
}

/*
================
cpuinfo_ReadAllLeaves

The identification instruction cannot fault where it exists, so the guard
has nothing to catch: -1 only where there is no instruction.
================
*/
int cpuinfo_ReadAllLeaves(void) {
    if (!cpuinfo_HasCpuid()) return cpuinfo.leavesResult = -1;
    uint32_t r[4];
    cpuinfo_ReadVendor(cpuinfo.vendor);
    cpuinfo_Leaf(1, r);
    cpuinfo.leaf1Eax = r[EAX];
    cpuinfo.leaf1Edx = r[EDX];
    cpuinfo.highestExtended = cpuinfo_HighestExtended();
    // Leaves past the highest one are not read, and their rows must be zero instead of keeping an
    // earlier call's values. With a highest leaf of 0x80000004 the cache rows 3 and 4 stay zero
    // and decode to empty entries.
    memset(cpuinfo.extended, 0, sizeof cpuinfo.extended);
    for (uint32_t leaf = 0x80000002u; leaf <= 0x80000006u && leaf <= cpuinfo.highestExtended; leaf++)
        cpuinfo_Leaf(leaf, cpuinfo.extended[leaf - 0x80000002u]);
    return cpuinfo.leavesResult = 0;
}

int cpuinfo_GetLogicalPerPackage(const CpuInfoRecord* record) {
    if (!record || record->notIntel || record->family < 15) return 1;
    // The count is bits 16 to 23 of EBX as the processor reports it. It can be 0, which
    // cpuinfo_ScanApicIds checks for before it divides.
    return (int)((record->leaf1Ebx >> 16) & 0xFF);
}

// The id belongs to whichever processor runs the instruction, so the answer is tied to a processor
// only while the thread is pinned to it.
uint32_t cpuinfo_GetApicId(void) {
    uint32_t r[4];
    cpuinfo_Leaf(1, r);
    return r[EBX] >> 24;
}

int cpuinfo_SplitApicId(const CpuInfoRecord* record, uint32_t* logicalId, uint32_t* physicalId) {
    // The low k bits number the logical processor within its package and the rest number the
    // package. With two per package k is 1, and id 5 splits into logical 1 and physical 2. A null
    // record counts as one per package, so logical is 0 and physical is the whole id.
    int k = cpuinfo_LogicalBits(record ? record->logicalPerPackage : 1);
    uint32_t id = cpuinfo_GetApicId();
    if (logicalId) *logicalId = id & ((1u << k) - 1);
    if (physicalId) *physicalId = id >> k;
    return 1;
}

/*
================
cpuinfo_ScanApicIds

Only processors the thread may already run on are visited. The package
entries written are cleared whole, so their third words start empty.
================
*/
int cpuinfo_ScanApicIds(CpuInfoRecord* record) {
    if (!record) return 0;
    cpu_set_t old;
    uint32_t processMask;
    // If the affinity cannot be read, the function leaves before it touches the record or the
    // thread.
    if (!cpuinfo_ThreadMask(&old, &processMask)) return 0;
    record->physicalCount = 0;
    record->logicalCount = 0;
    record->otherLogicalMask = 0;
    record->packageMask = 0;
    int32_t lpp = record->logicalPerPackage;
    int32_t written = 0;
    uint32_t all = 0;
    bool foundLogical = false;

    // The second condition ends the loop after the highest set bit of the mask. The test of i
    // comes first, so the shift count stays below 32.
    for (int i = 0; i < 32 && (1u << i) <= processMask; i++) {
        uint32_t b = 1u << i;
        // A processor that refuses the pin is skipped and adds nothing to the counts or masks of
        // this pass.
        if (!(processMask & b) || !cpuinfo_PinTo(i)) continue;
        uint32_t logical, physical;
        cpuinfo_SplitApicId(record, &logical, &physical);
        // The first logical processor of a package stands for the package. With one logical
        // processor per package the logical id is 0 everywhere, so each visited processor counts
        // as a package. The test for 0 protects the remainder; no package is then found.
        if (lpp != 0 && logical % (uint32_t)lpp == 0) {
            record->packageMask |= b;
            // A null or full array drops the entry but not the package, so physicalCount may be
            // larger than the number of entries written.
            if (record->packages && written < record->packageCapacity) {
                record->packages[written] = {physical, b, 0};
                written++;
            }
            record->physicalCount++;
        }
    }
    // The second pass needs the finished package list: a processor may have a lower number than
    // the first one of its package and could not be matched during the first pass.
    for (int i = 0; i < 32 && (1u << i) <= processMask; i++) {
        uint32_t b = 1u << i;
        if (!(processMask & b) || !cpuinfo_PinTo(i)) continue;
        uint32_t logical, physical;
        cpuinfo_SplitApicId(record, &logical, &physical);
        all |= b;
        record->logicalCount++;
        for (int32_t p = 0; p < written; p++)
            if (record->packages[p].physicalId == physical) record->packages[p].otherMask |= b;
        // A logical id other than 0 shows that the thread can reach a further logical processor of
        // some package, which is what the return value reports.
        if (logical != 0) foundLogical = true;
    }
    record->otherLogicalMask = all & ~record->packageMask;
    // The second pass also added each package's first processor to otherMask. For a package of
    // processors 0 and 1 this turns 3 into 2.
    for (int32_t p = 0; p < written; p++) record->packages[p].otherMask &= ~record->packages[p].firstMask;
    // The whole saved set is put back, not the 32-bit mask, so processors past the low 32 are
    // kept.
    pthread_setaffinity_np(pthread_self(), sizeof old, &old);
    return foundLogical ? 1 : 0;
}

int cpuinfo_DetectHyperThreading(CpuInfoRecord* record) {
    if (!record) return 0;
    record->logicalPerPackage = cpuinfo_GetLogicalPerPackage(record);
    // The scan runs even where the feature bit is missing, because it also fills the processor
    // counts, the masks and the package entries. It needs logicalPerPackage, which is set just
    // before.
    bool found = cpuinfo_ScanApicIds(record) != 0;
    // The order of the tests decides the state. With the feature bit set, one logical processor
    // per package means not enabled; two per package but no logical id other than 0 means not
    // available.
    if (record->notIntel || !(record->features & kFeatureHtt))
        record->htState = CPUINFO_HT_NOT_DETECTED;
    else if (record->logicalPerPackage < 2)
        record->htState = CPUINFO_HT_NOT_ENABLED;
    else if (!found)
        record->htState = CPUINFO_HT_NOT_AVAILABLE;
    else
        record->htState = CPUINFO_HT_AVAILABLE;
    return record->htState == CPUINFO_HT_AVAILABLE ? 1 : 0;
}

/*
================
cpuinfo_InitTables

The second table would name the L3 of early Pentium 4 processors by their L2
descriptor; none of the descriptors known here has one, so it stays clear
and such a processor's L3 entry is cleared.
================
*/
void cpuinfo_InitTables(void) {
    memset(cpuinfo.kinds, 0, sizeof cpuinfo.kinds);
    memset(cpuinfo.entries, 0, sizeof cpuinfo.entries);
    memset(cpuinfo.earlyP4L3, 0, sizeof cpuinfo.earlyP4L3);
    // Bytes the list does not name keep kind 0 and an empty row, so the decoder can look up
    // whatever byte it meets without a check.
    for (const Descriptor& d : kDescriptors) {
        cpuinfo.kinds[d.byte] = d.kind;
        cpuinfo.entries[d.byte][0] = d.size;
        cpuinfo.entries[d.byte][1] = d.associativity;
        cpuinfo.entries[d.byte][2] = d.line;
        cpuinfo.entries[d.byte][3] = 0;
    }
}

int cpuinfo_GetDescriptorKind(uint8_t descriptor) { return cpuinfo.kinds[descriptor]; }
const uint32_t* cpuinfo_GetDescriptorEntry(uint8_t descriptor) { return cpuinfo.entries[descriptor]; }

/*
================
cpuinfo_DecodeCaches
================
*/
int cpuinfo_DecodeCaches(void) {
    // Works on the module's record: the vendor, family, model and type must be set and
    // cpuinfo_InitTables must have run. For AMD cpuinfo_ReadAllLeaves must have run as well.
    // Another vendor's caches are left alone.
    CpuInfoRecord& rec = cpuinfo.record;
    if (rec.vendor == CPUINFO_VENDOR_INTEL) {
        uint32_t r[4];
        cpuinfo_Leaf(2, r);
        r[EAX] &= 0xFFFFFF00u;  // the low byte is the repeat count
        uint8_t bytes[16];
        for (int reg = 0; reg < 4; reg++) {
            // Bit 31 set means the register holds no valid descriptors. Zeroing it turns its four
            // bytes into descriptor 0, which the tables do not know.
            if (r[reg] & 0x80000000u) r[reg] = 0;
            // Bytes are taken lowest first. An EAX of 0x605B5001 loses its low byte above and
            // gives 0x00, 0x50, 0x5B and 0x60, which the table resolves to nothing, an instruction
            // TLB, a data TLB and the L1 data cache.
            for (int i = 0; i < 4; i++) bytes[reg * 4 + i] = (uint8_t)(r[reg] >> (8 * i));
        }
        // There is one slot per kind, so a later descriptor of the same kind replaces an earlier
        // one. Unknown bytes write zeros to the slot of kind 0.
        for (uint8_t b : bytes) memcpy(rec.caches[cpuinfo.kinds[b]], cpuinfo.entries[b], sizeof rec.caches[0]);
        bool earlyP4 =
            rec.family == 15 && rec.model <= 3 && rec.type == 0 && rec.extendedFamily == 0 && rec.extendedModel == 0;
        if (earlyP4 && rec.caches[CPUINFO_CACHE_L2][0] >= 1) {
            for (uint8_t b : bytes)
                if (cpuinfo.kinds[b] == CPUINFO_CACHE_L2)
                    memcpy(rec.caches[CPUINFO_CACHE_L3], cpuinfo.earlyP4L3[b], sizeof rec.caches[0]);
        }
    } else if (rec.vendor == CPUINFO_VENDOR_AMD && cpuinfo.leavesResult != -1) {
        const uint32_t* l1 = cpuinfo.extended[0x80000005u - 0x80000002u];
        const uint32_t* l2 = cpuinfo.extended[0x80000006u - 0x80000002u];
        // The register holds size, associativity, lines per tag and line size from the top byte
        // down, while the entry puts line size before lines per tag. 0x40020140 becomes {64, 2,
        // 64, 1}.
        auto level1 = [](uint32_t* entry, uint32_t reg) {
            entry[0] = reg >> 24;
            entry[1] = (reg >> 16) & 0xFF;
            entry[2] = reg & 0xFF;
            entry[3] = (reg >> 8) & 0xFF;
        };
        level1(rec.caches[CPUINFO_CACHE_L1D], l1[ECX]);
        level1(rec.caches[CPUINFO_CACHE_L1I], l1[EDX]);
        // The L2 associativity field is a code, not a count: code 6 stands for 8 ways and code 8
        // for 16.
        static constexpr uint32_t kWays[16] = {0, 1, 2, 0, 4, 0, 8, 0, 16, 0, 0, 0, 0, 0, 0, 0};
        uint32_t* entry = rec.caches[CPUINFO_CACHE_L2];
        // The L2 size takes the upper 16 bits, unlike the 8 bits of an L1 size. 0x02008140 gives
        // 512 KB, 16 ways, 64-byte lines and 1 line per tag.
        entry[0] = l2[ECX] >> 16;
        entry[1] = kWays[(l2[ECX] >> 12) & 0xF];
        entry[2] = l2[ECX] & 0xFF;
        entry[3] = (l2[ECX] >> 8) & 0xF;
    }
    return 16;
}

/*
================
cpuinfo_GetBrandString

The three leaves promise no terminator: the 48 bytes are kept and one is added.
================
*/
int cpuinfo_GetBrandString(char* buffer) {
    // All three text leaves must exist, hence the test against the last of them. On failure the
    // buffer is not written.
    if (!buffer || !cpuinfo_HasCpuid() || cpuinfo_HighestExtended() < 0x80000004u) return 0;
    char text[CPUINFO_BRAND_SIZE];
    for (uint32_t i = 0; i < 3; i++) {
        uint32_t r[4];
        cpuinfo_Leaf(0x80000002u + i, r);
        memcpy(text + 16 * i, r, 16);
    }
    text[48] = 0;
    memcpy(buffer, text, strlen(text) + 1);
    return 1;
}

static int cpuinfo_CopyName(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0) return 0;
    str_SafeCopy(buffer, text, size);
    return 1;
}

int cpuinfo_GetCacheName(char* buffer, int size, int index) {
    // The limit depends on the vendor in the module's record, so cpuinfo_Identify must have run.
    // AMD gets indices 0 to 4, and with any other vendor but Intel each index fails.
    int count = cpuinfo.record.vendor == CPUINFO_VENDOR_INTEL ? CPUINFO_CACHE_KINDS
                : cpuinfo.record.vendor == CPUINFO_VENDOR_AMD ? 5
                                                              : 0;
    if (index < 0 || index >= count) return 0;
    return cpuinfo_CopyName(buffer, size, kCacheNames[index]);
}

int cpuinfo_GetBrandNameByIndex(char* buffer, int size, int index) {
    // A brand index is one byte, so the range is 0 to 255. Indices from 23 up are valid too: they
    // copy the empty name and still return 1.
    if (index < 0 || index > 255) return 0;
    return cpuinfo_CopyName(buffer, size, index < kBrandNameCount ? kBrandNames[index] : "");
}

int cpuinfo_GetTypeName(char* buffer, int size, int index) {
    if (index < 0 || index > 3) return 0;
    return cpuinfo_CopyName(buffer, size, kTypeNames[index]);
}

int cpuinfo_GetHtStatusName(char* buffer, int size, int index) {
    if (index < 0 || index > 4) return 0;
    return cpuinfo_CopyName(buffer, size, kHtNames[index]);
}

int cpuinfo_GetBrandName(char* buffer, int size, const CpuInfoBrandQuery* processor) {
    if (!processor || processor->brandIndex < 0 || processor->brandIndex > 255) return 0;
    int index = processor->brandIndex;
    // Indices 14 and 15 mean another product on this family and model: with model 2 they give the
    // mobile name, with model 1 the Xeon name from the list.
    if (processor->family == 15 && processor->model == 2 && (index == 14 || index == 15))
        return cpuinfo_CopyName(buffer, size, kMobileP4);
    return cpuinfo_GetBrandNameByIndex(buffer, size, index);
}

/*
================
cpuinfo_SnapClock

Of the multiples of 50 MHz and of 66.67 MHz just above and just below, the
nearest wins; a candidate must be strictly nearer than those before it,
starting from the distance to 0.
================
*/
uint64_t cpuinfo_SnapClock(uint64_t kHz) {
    double f = (double)kHz;
    // Starting from 0 makes 0 a candidate, so a measurement of 25000 kHz or less gives 0. For
    // 2660000 the candidates are 2700000, 2650000, 2666666.4 and 2599999.74; the third is nearest
    // and is cut to 2666666.
    double best = 0.0, distance = f;
    double above50 = std::ceil(f / kClockStep50) * kClockStep50;
    double above66 = std::ceil(f / kClockStep66) * kClockStep66;
    const double candidates[4] = {above50, above50 - kClockStep50, above66, above66 - kClockStep66};
    for (double c : candidates) {
        double d = std::fabs(c - f);
        if (d < distance) {
            distance = d;
            best = c;
        }
    }
    return (uint64_t)best;
}

/*
================
cpuinfo_MeasureClock

Ticks of the time-stamp counter per millisecond of the monotonic clock:
kHz. A period of 0 measures nothing and gives 0.
================
*/
uint64_t cpuinfo_MeasureClock(uint32_t periodMs) {
    if (periodMs == 0) return 0;
    CpuInfoTicksFn nowNs = cpuinfo.nowNs ? cpuinfo.nowNs : cpuinfo_RealNowNs;
    CpuInfoTicksFn ticks = cpuinfo.ticks ? cpuinfo.ticks : cpuinfo_RealTicks;
    // Widened first because the product passes 32 bits from 4295 ms on.
    uint64_t spanNs = (uint64_t)periodMs * 1000000u;
    uint64_t startNs = nowNs();
    uint64_t start = ticks();
    // Occupies the thread for the whole period. Comparing the difference with the span, not two
    // absolute times, keeps the test right even if the counter wraps.
    while (nowNs() - startNs < spanNs) {}
    uint64_t end = ticks();
    // 26600000 ticks over 10 ms are 2660000 kHz before snapping.
    uint64_t kHz = cpuinfo_SnapClock((end - start) / periodMs);
    cpuinfo.record.clockKHz = kHz;
    return kHz;
}

int cpuinfo_CheckVersion(const char* version) { return version && strcmp(version, CPUINFO_VERSION) == 0; }

int cpuinfo_CanUseAllProcessors(void) {
    cpu_set_t set;
    uint32_t mask;
    // Both masks cover the low 32 processors, so a restriction that concerns only higher ones does
    // not show here.
    return cpuinfo_ThreadMask(&set, &mask) && mask == cpuinfo_SystemMask();
}

int cpuinfo_EntryStub(void* a, uint32_t b, void* c) { return 1; }

/*
================
cpuinfo_Identify
================
*/
int cpuinfo_Identify(uint32_t periodMs, CpuInfoRecord* record) {
    if (!record) return 0;
    // The work is done in the module's record because the helpers called below read and write it
    // directly. The caller's record is read for a few inputs and overwritten at the end.
    CpuInfoRecord& rec = cpuinfo.record;
    memset(&rec, 0, sizeof rec);
    rec.hasCpuid = cpuinfo_HasCpuid();
    if (!rec.hasCpuid) {
        cpuinfo_GetGeneration();  // sets the not-Intel flag
        rec.valid = 1;
        return 1;
    }

    // The answer numbers Intel 0 and AMD 1, while the record uses 1 and 2, so it is translated and
    // must not be stored as it is.
    int vendor = cpuinfo_GetVendor();
    if (vendor == 0) {
        rec.vendor = CPUINFO_VENDOR_INTEL;
    } else if (vendor == 1) {
        rec.vendor = CPUINFO_VENDOR_AMD;
        cpuinfo_ReadAllLeaves();
    } else {
        rec.vendor = CPUINFO_VENDOR_OTHER;
    }

    uint32_t ebx = 0;
    uint32_t generation = cpuinfo_GetGeneration();
    uint32_t signature = cpuinfo_GetSignature(&ebx);
    if ((generation & CPUINFO_NOT_INTEL_GENERATION) || (signature & CPUINFO_NOT_INTEL_SIGNATURE)) rec.notIntel = 1;
    // For 0xF27 the type is 0, the family 15, the model 2 and the stepping 7. The not-Intel mark
    // in bit 31 lies outside all the fields taken here.
    rec.type = (int32_t)((signature >> 12) & 0x3);
    rec.family = (int32_t)((signature >> 8) & 0xF);
    rec.model = (int32_t)((signature >> 4) & 0xF);
    rec.extendedFamily = (int32_t)((signature >> 20) & 0xFF);
    rec.extendedModel = (int32_t)((signature >> 16) & 0xF);
    rec.stepping = (int32_t)(signature & 0xF);
    rec.brandIndex = (int32_t)(ebx & 0xFF);
    rec.flushLineSize = (int32_t)((ebx >> 8) & 0xFF);
    rec.leaf1Ebx = ebx;
    rec.family6OrLater = rec.family >= 6;

    // Must be stored before the denormals test and the hyper-threading detection, which both read
    // it from the record.
    rec.features = cpuinfo_GetFeatures();
    cpuinfo_GetExtendedFeatures();
    int sse2Runs = cpuinfo_HasSse2();

    // Three cases stay distinct: a measured clock, 0 when the caller asked for no measurement or
    // it snapped to 0, and CPUINFO_NO_CLOCK when there is no counter to measure with.
    if (rec.features & kFeatureTsc) {
        rec.timeStamp = 1;
        rec.clockKHz = periodMs ? cpuinfo_MeasureClock(periodMs) : 0;
    } else {
        rec.clockKHz = CPUINFO_NO_CLOCK;
    }
    if (rec.features & kFeatureMmx) rec.mmx = 1;
    // SSE includes the MMX extensions, so both fields are set together. AMD can also report those
    // extensions by their own bit, tested below.
    if ((rec.features & kFeatureSse) && cpuinfo_HasSse() == 1) rec.sse = rec.mmxExtensions = 1;
    if (sse2Runs) {
        rec.sse2 = 1;
        if (!(rec.features & kFeatureSse2)) rec.featuresByTest = CPUINFO_SSE2_BY_TEST;
    }
    if (rec.vendor == CPUINFO_VENDOR_AMD) {
        if (rec.extendedFeatures & kExt3DNow) rec.amd3DNow = 1;
        if (rec.extendedFeatures & kExt3DNowExt) rec.amd3DNowExtensions = 1;
        if (rec.extendedFeatures & kExtMmxExt) rec.mmxExtensions = 1;
    }
    rec.denormalsAreZero = cpuinfo_HasDenormalsAreZero();
    rec.logicalPerPackage = cpuinfo_GetLogicalPerPackage(&rec);

    // The caller passes its package array and capacity in through the record. They are taken over
    // here because the final copy replaces the caller's fields. The array remains the caller's,
    // and the module's record still points to it after the return.
    if (record->packages) {
        rec.packages = record->packages;
        rec.packageCapacity = record->packageCapacity;
    }
    if (cpuinfo_DetectHyperThreading(&rec) == 1) rec.hyperThreading = 1;
    rec.valid = 1;

    if ((rec.vendor == CPUINFO_VENDOR_INTEL || rec.vendor == CPUINFO_VENDOR_AMD) && rec.family >= 6) {
        cpuinfo_InitTables();
        cpuinfo_DecodeCaches();
    } else {
        // Without cache decoding the caller's own first cache word is carried through the final
        // copy; the other cache words come back as 0.
        rec.caches[0][0] = record->caches[0][0];
    }

    if (rec.family >= 6)
        cpuinfo_GetBrandString(rec.brand);
    else
        str_SafeCopy(rec.brand, CPUINFO_NO_BRAND, CPUINFO_BRAND_SIZE);

    memcpy(record, &rec, sizeof rec);
    return 1;
}
