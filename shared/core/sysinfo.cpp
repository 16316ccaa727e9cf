// Machine information.
//
// The processor is read through CPUID and its time-stamp counter through the
// timers' counter; a processor without CPUID (anything but x86) reads as one
// with no vendor and no features, and its "clock rate" is the rate of the
// counter it has; memory and version come from the kernel (sysinfo(2),
// uname), the executable's date from the file behind /proc/self/exe.
//
// A feature bit alone does not prove that an instruction set can be used: the
// operating system may not save its registers. Each feature test therefore
// runs one instruction of the set under a SIGILL guard; the guard installs its
// own handler only for that one instruction and puts back whatever handler
// the process had (the crash reporter's, usually).
//
// Reading the processor goes through a function pointer so that tests can
// present processors this machine is not.
#include "shared/core/sysinfo.h"
#if defined(__x86_64__) || defined(__i386__)
#define SYSINFO_X86 1
#include <cpuid.h>
#else
#define SYSINFO_X86 0
#endif
#include <pthread.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "shared/core/error.h"
#include "shared/core/imports.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/timers.h"

constexpr uint32_t SYSINFO_MEASURE_MS = 1000;
constexpr uint32_t SYSINFO_FAST_MEASURE_MS = 50;
// CPUID 2 names how often it wants to be called; more than this is garbage.
constexpr int SYSINFO_MAX_CACHE_ROUNDS = 16;

static void sysinfo_RealCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
#if SYSINFO_X86
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#else
    (void)leaf;
    (void)subleaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

static struct {
    uint32_t cpuSpeedMHz;  // measured at start-up
    SysinfoCpuidFn cpuid;
    // A measurement begun and not yet finished: its readings and span.
    bool measuring;
    uint64_t measureStart, measureStartNs;
    uint32_t measureMs;
} machine = {0, sysinfo_RealCpuid, false, 0, 0, 0};

enum { EAX, EBX, ECX, EDX };

static void sysinfo_Cpuid(uint32_t leaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    machine.cpuid(leaf, 0, regs);
}

void sysinfo_SetCpuidSource(SysinfoCpuidFn fn) { machine.cpuid = fn ? fn : sysinfo_RealCpuid; }

void sysinfo_CpuidAbsent(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    (void)leaf;
    (void)subleaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
}

int sysinfo_HasCpuid(void) {
    if (machine.cpuid == sysinfo_CpuidAbsent) return 0;
    return machine.cpuid != sysinfo_RealCpuid || SYSINFO_X86;
}

void sysinfo_ReadCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    machine.cpuid(leaf, subleaf, regs);
}

// Vendor text of CPUID 0 into a 13-byte buffer; returns the highest function.
static uint32_t sysinfo_ReadVendor(char vendor[13]) {
    uint32_t r[4];
    sysinfo_Cpuid(0, r);
    memcpy(vendor, &r[EBX], 4);
    memcpy(vendor + 4, &r[EDX], 4);
    memcpy(vendor + 8, &r[ECX], 4);
    vendor[12] = 0;
    return r[EAX];
}

static bool sysinfo_IsIntel(const char* vendor) { return strcmp(vendor, "GenuineIntel") == 0; }
static bool sysinfo_IsAMD(const char* vendor) { return strcmp(vendor, "AuthenticAMD") == 0; }

/*
==============================================================================

Clock rate

==============================================================================
*/

static uint64_t sysinfo_NowNs(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

/*
================
sysinfo_CpuSpeedFromCounts

Cycles per microsecond. The counter passes 2^32 in under a second on any
processor above 4.29 GHz, so the difference is taken over all 64 bits.
================
*/
uint32_t sysinfo_CpuSpeedFromCounts(uint64_t start, uint64_t end, uint64_t elapsedNs) {
    if (elapsedNs == 0) return 0;
    uint64_t cycles = end - start;
    unsigned __int128 mhz = (unsigned __int128)cycles * 1000u / elapsedNs;
    return mhz > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)mhz;
}

/*
================
sysinfo_MeasureCpuSpeedFor

Divides by the time that really passed, not the time asked for: a sleep may
run long.
================
*/
// Sleeps what is left of the span, reads the counter again and stores the rate.
static uint32_t sysinfo_FinishCpuSpeed(void) {
    uint64_t spanNs = (uint64_t)machine.measureMs * 1000000u;
    uint64_t passedNs = sysinfo_NowNs() - machine.measureStartNs;
    if (passedNs < spanNs) {
        uint64_t leftNs = spanNs - passedNs;
        timespec wait = {(time_t)(leftNs / 1000000000u), (long)(leftNs % 1000000000u)};
        while (nanosleep(&wait, &wait) != 0) {}
    }
    uint64_t end = timers_ReadTimeStamp();
    uint64_t endNs = sysinfo_NowNs();
    machine.measuring = false;
    machine.cpuSpeedMHz = sysinfo_CpuSpeedFromCounts(machine.measureStart, end, endNs - machine.measureStartNs);
    return machine.cpuSpeedMHz;
}

static void sysinfo_StartCpuSpeed(uint32_t milliseconds) {
    machine.measureStartNs = sysinfo_NowNs();
    machine.measureStart = timers_ReadTimeStamp();
    machine.measureMs = milliseconds;
    machine.measuring = true;
}

uint32_t sysinfo_MeasureCpuSpeedFor(uint32_t milliseconds) {
    sysinfo_StartCpuSpeed(milliseconds);
    return sysinfo_FinishCpuSpeed();
}

/*
================
sysinfo_MeasureCpuSpeed
================
*/
static uint32_t sysinfo_MeasureSpanMs(void) {
    const char* fast = getenv("ORU_FAST_START");
    bool shortened = fast && fast[0] && strcmp(fast, "0") != 0;
    return shortened ? SYSINFO_FAST_MEASURE_MS : SYSINFO_MEASURE_MS;
}

uint32_t sysinfo_MeasureCpuSpeed(void) { return sysinfo_MeasureCpuSpeedFor(sysinfo_MeasureSpanMs()); }

void sysinfo_BeginCpuSpeed(void) { sysinfo_StartCpuSpeed(sysinfo_MeasureSpanMs()); }

uint32_t sysinfo_GetCpuSpeed(void) { return machine.measuring ? sysinfo_FinishCpuSpeed() : machine.cpuSpeedMHz; }

void sysinfo_ReadTimeStamp(uint32_t* high, uint32_t* low) {
    uint64_t t = timers_ReadTimeStamp();
    if (high) *high = (uint32_t)(t >> 32);
    if (low) *low = (uint32_t)t;
}

/*
==============================================================================

Processor record

==============================================================================
*/

static void sysinfo_DecodeIntelDescriptor(CpuInfo* info, uint8_t descriptor) {
    switch (descriptor) {
    case 0x06: info->l1CodeKB = 8; break;
    case 0x08: info->l1CodeKB = 16; break;
    case 0x0A: info->l1DataKB = 8; break;
    case 0x0C: info->l1DataKB = 16; break;
    case 0x40: info->l2KB = 0; break;
    case 0x41: info->l2KB = 128; break;
    case 0x42: info->l2KB = 256; break;
    case 0x43: info->l2KB = 512; break;
    case 0x44: info->l2KB = 1024; break;
    case 0x45: info->l2KB = 2048; break;
    default: break;
    }
}

static void sysinfo_ReadSignature(CpuInfo* info, uint32_t eax) {
    info->type = (eax >> 12) & 0x3;
    info->family = (eax >> 8) & 0xF;
    info->model = (eax >> 4) & 0xF;
    info->stepping = eax & 0xF;
}

static void sysinfo_ReadIntel(CpuInfo* info, uint32_t highest) {
    uint32_t r[4];
    sysinfo_Cpuid(1, r);
    sysinfo_ReadSignature(info, r[EAX]);
    info->hasMMX = (r[EDX] >> 23) & 1;
    info->hasSSE = (r[EDX] >> 25) & 1;
    info->hasSSE2 = (r[EDX] >> 26) & 1;
    info->hasSerialNumber = (r[EDX] >> 18) & 1;
    if (info->family == 15 || (r[EAX] & 0x0F000000)) info->hasHyperThreading = (r[EDX] >> 28) & 1;
    info->logicalPerPackage = info->hasHyperThreading ? (int32_t)((r[EBX] >> 16) & 0xFF) : 1;

    if (highest > 1) {
        info->cacheInfoValid = 1;
        int rounds = 1;
        for (int round = 0; round < rounds && round < SYSINFO_MAX_CACHE_ROUNDS; round++) {
            sysinfo_Cpuid(2, r);
            if (round == 0) rounds = (int)(r[EAX] & 0xFF);
            r[EAX] &= ~0xFFu;
            for (int reg = 0; reg < 4; reg++) {
                if (r[reg] & 0x80000000u) continue;
                for (int byte = 0; byte < 4; byte++)
                    sysinfo_DecodeIntelDescriptor(info, (uint8_t)(r[reg] >> (byte * 8)));
            }
        }
    }
}

static void sysinfo_ReadAMD(CpuInfo* info) {
    uint32_t r[4];
    sysinfo_Cpuid(1, r);
    sysinfo_ReadSignature(info, r[EAX]);
    info->hasMMX = (r[EDX] >> 23) & 1;
    info->hasSSE = (r[EDX] >> 25) & 1;
    // Every processor of this vendor that reports SSE2 has it.
    info->hasSSE2 = (r[EDX] >> 26) & 1;
    info->hasSerialNumber = (r[EDX] >> 18) & 1;

    sysinfo_Cpuid(0x80000000u, r);
    uint32_t highestExtended = r[EAX];
    if (highestExtended >= 0x80000001u) {
        sysinfo_Cpuid(0x80000001u, r);
        info->has3DNow = (r[EDX] >> 31) & 1;
    }
    info->cacheInfoValid = 1;
    if (highestExtended >= 0x80000005u) {
        sysinfo_Cpuid(0x80000005u, r);
        info->l1DataKB = (int32_t)(r[ECX] >> 24);
        info->l1CodeKB = (int32_t)(r[EDX] >> 24);
    }
    if (highestExtended >= 0x80000006u) {
        sysinfo_Cpuid(0x80000006u, r);
        info->l2KB = (int32_t)(r[ECX] >> 16);
    }
}

// "6.1.0-18-amd64" gives 6, 1 and 0.
static void sysinfo_ParseRelease(const char* release, int32_t* major, int32_t* minor, int32_t* build) {
    int32_t* parts[3] = {major, minor, build};
    const char* p = release;
    for (int i = 0; i < 3; i++) {
        *parts[i] = 0;
        if (*p < '0' || *p > '9') break;
        int64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            if (value < 100000000) value = value * 10 + (*p - '0');
            p++;
        }
        *parts[i] = (int32_t)value;
        if (*p != '.') break;
        p++;
    }
}

static void sysinfo_ReadSystem(CpuInfo* info) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    info->processorCount = online > 0 ? (int32_t)online : 1;

    struct sysinfo memory;
    if (::sysinfo(&memory) == 0) {
        uint64_t unit = memory.mem_unit ? memory.mem_unit : 1;
        info->totalPhys = (uint64_t)memory.totalram * unit;
        info->availPhys = ((uint64_t)memory.freeram + memory.bufferram) * unit;
        info->totalPageFile = ((uint64_t)memory.totalram + memory.totalswap) * unit;
        info->availPageFile = ((uint64_t)memory.freeram + memory.bufferram + memory.freeswap) * unit;
    }

    utsname name;
    info->platformID = SYSINFO_PLATFORM_LINUX;
    if (uname(&name) == 0) {
        sysinfo_ParseRelease(name.release, &info->majorVersion, &info->minorVersion, &info->buildNumber);
        str_SafeSprintf(info->servicePack, sizeof info->servicePack, "%s %s", name.sysname, name.release);
    } else {
        str_SafeCopy(info->servicePack, "Linux", sizeof info->servicePack);
    }
}

/*
================
sysinfo_GetCpuInfo
================
*/
void sysinfo_GetCpuInfo(CpuInfo* info) {
    if (!info) return;
    memset(info, 0, sizeof *info);
    uint32_t highest = sysinfo_ReadVendor(info->vendor);
    if (sysinfo_IsIntel(info->vendor))
        sysinfo_ReadIntel(info, highest);
    else if (sysinfo_IsAMD(info->vendor))
        sysinfo_ReadAMD(info);
    sysinfo_ReadSystem(info);
}

int sysinfo_GetLogicalPerPackage(void) {
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    return info.logicalPerPackage;
}

int sysinfo_GetProcessorCount(void) {
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    return info.processorCount;
}

/*
==============================================================================

Feature tests

==============================================================================
*/

static pthread_mutex_t sysinfo_guardLock = PTHREAD_MUTEX_INITIALIZER;
static struct sigaction sysinfo_previousIll;
static thread_local sigjmp_buf* sysinfo_guardJump;

static void sysinfo_OnIllegalInstruction(int signal) {
    if (sysinfo_guardJump) siglongjmp(*sysinfo_guardJump, 1);
    // Not ours (another thread): hand the signal to the handler we displaced by
    // putting it back; the instruction faults again under it.
    sigaction(SIGILL, &sysinfo_previousIll, nullptr);
}

/*
================
sysinfo_TryInstruction
================
*/
int sysinfo_TryInstruction(void (*fn)(void)) {
    if (!fn) return 0;
    pthread_mutex_lock(&sysinfo_guardLock);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = sysinfo_OnIllegalInstruction;
    sigemptyset(&action.sa_mask);
    sigaction(SIGILL, &action, &sysinfo_previousIll);
    sigjmp_buf jump;
    volatile int completed = 0;
    if (sigsetjmp(jump, 1) == 0) {
        sysinfo_guardJump = &jump;
        fn();
        completed = 1;
    }
    sysinfo_guardJump = nullptr;
    sigaction(SIGILL, &sysinfo_previousIll, nullptr);
    pthread_mutex_unlock(&sysinfo_guardLock);
    return completed;
}

#if SYSINFO_X86
// One instruction of each set. The MMX ones leave the MMX state with emms or
// femms so that the floating-point stack is usable again.
__attribute__((noinline)) static void sysinfo_RunSSE(void) { __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__((noinline)) static void sysinfo_RunSSE2(void) { __asm__ volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__((noinline)) static void sysinfo_Run3DNow(void) { __asm__ volatile(".byte 0x0f, 0x0e" ::: "memory"); }
__attribute__((noinline)) static void sysinfo_RunMMX(void) {
    __asm__ volatile("pxor %%mm0, %%mm0\n\temms" ::: "mm0", "st");
}
__attribute__((noinline)) static void sysinfo_RunMMXExt(void) {
    __asm__ volatile("pminub %%mm0, %%mm0\n\temms" ::: "mm0", "st");
}
__attribute__((noinline)) static void sysinfo_Run3DNowExt(void) {
    // pf2iw mm0, mm0, then femms
    __asm__ volatile(".byte 0x0f, 0x0f, 0xc0, 0x1c\n\t.byte 0x0f, 0x0e" ::: "mm0", "st");
}
#else
// None of these sets exists on this processor: nothing to run, so every
// feature test answers no whatever a presented CPUID says.
static void (*const sysinfo_RunSSE)(void) = nullptr;
static void (*const sysinfo_RunSSE2)(void) = nullptr;
static void (*const sysinfo_Run3DNow)(void) = nullptr;
static void (*const sysinfo_RunMMX)(void) = nullptr;
static void (*const sysinfo_RunMMXExt)(void) = nullptr;
static void (*const sysinfo_Run3DNowExt)(void) = nullptr;
#endif

static int sysinfo_Confirm(int featureBit, void (*fn)(void)) { return featureBit ? sysinfo_TryInstruction(fn) : 0; }

int sysinfo_HasSSE(void) {
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    return sysinfo_Confirm(info.hasSSE, sysinfo_RunSSE);
}

int sysinfo_HasSSE2(void) {
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    return sysinfo_Confirm(info.hasSSE2, sysinfo_RunSSE2);
}

int sysinfo_Has3DNow(void) {
    CpuInfo info;
    sysinfo_GetCpuInfo(&info);
    return sysinfo_Confirm(info.has3DNow, sysinfo_Run3DNow);
}

int sysinfo_HasMMX(void) {
    uint32_t r[4];
    sysinfo_Cpuid(1, r);
    return sysinfo_Confirm((r[EDX] >> 23) & 1, sysinfo_RunMMX);
}

// Extended leaf 0x80000001 EDX, 0 when the processor has no such leaf.
static uint32_t sysinfo_ExtendedFeatures(void) {
    uint32_t r[4];
    sysinfo_Cpuid(0x80000000u, r);
    if (r[EAX] < 0x80000001u) return 0;
    sysinfo_Cpuid(0x80000001u, r);
    return r[EDX];
}

/*
================
sysinfo_HasMMXExt

The MMX extensions came with SSE on one vendor; the other names them in its
extended feature leaf.
================
*/
int sysinfo_HasMMXExt(void) {
    char vendor[13];
    sysinfo_ReadVendor(vendor);
    int bit = 0;
    if (sysinfo_IsIntel(vendor)) {
        uint32_t r[4];
        sysinfo_Cpuid(1, r);
        bit = (r[EDX] >> 25) & 1;
    } else if (sysinfo_IsAMD(vendor)) {
        bit = (sysinfo_ExtendedFeatures() >> 22) & 1;
    }
    return sysinfo_Confirm(bit, sysinfo_RunMMXExt);
}

int sysinfo_Has3DNowExt(void) {
    char vendor[13];
    sysinfo_ReadVendor(vendor);
    int bit = sysinfo_IsAMD(vendor) ? (int)((sysinfo_ExtendedFeatures() >> 30) & 1) : 0;
    return sysinfo_Confirm(bit, sysinfo_Run3DNowExt);
}

/*
==============================================================================

Hyper-threading siblings

==============================================================================
*/

// 1 when the processor the thread runs on is not the first logical processor
// of its core. Processors with the topology leaf name the width of the
// thread field of the APIC id there; older ones only say how many logical
// processors share the package, all of which were threads of one core.
static int sysinfo_IsSibling(void) {
    char vendor[13];
    uint32_t highest = sysinfo_ReadVendor(vendor);
    uint32_t r[4];
    if (highest >= 0xB) {
        r[0] = r[1] = r[2] = r[3] = 0;
        machine.cpuid(0xB, 0, r);
        if (((r[ECX] >> 8) & 0xFF) == 1 && r[EBX] != 0) {  // level 0 is the thread level
            uint32_t width = r[EAX] & 0x1F;
            uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
            return (r[EDX] & mask) != 0;
        }
    }
    if (!sysinfo_IsIntel(vendor)) return 0;
    sysinfo_Cpuid(1, r);
    uint32_t family = (r[EAX] >> 8) & 0xF;
    uint32_t extendedModel = (r[EAX] >> 16) & 0xF;
    if ((family != 15 && extendedModel == 0) || !((r[EDX] >> 28) & 1)) return 0;
    uint32_t logical = (r[EBX] >> 16) & 0xFF;
    uint32_t apic = (r[EBX] >> 24) & 0xFF;
    return logical > 0 && (apic & (logical - 1)) != 0;
}

/*
================
sysinfo_CountHyperThreads

Visits every processor the thread may run on by pinning it there in turn,
then restores the original affinity. Runs at start-up before any worker
thread exists.
================
*/
int sysinfo_CountHyperThreads(void) {
    cpu_set_t original;
    CPU_ZERO(&original);
    if (sched_getaffinity(0, sizeof original, &original) != 0) return 0;
    int count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (!CPU_ISSET(cpu, &original)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            sched_yield();
            count += sysinfo_IsSibling();
        }
        sched_setaffinity(0, sizeof original, &original);
    }
    return count;
}

/*
==============================================================================

Dates, times and names

==============================================================================
*/

/*
================
sysinfo_GetFileDate

The file's last-write time in local time as "mm/dd/yyyy  hh:mm".
================
*/
int sysinfo_GetFileDate(const char* path, char* buffer, int size) {
    if (!path || !buffer || size <= 0) return 0;
    buffer[0] = 0;
    struct stat status;
    if (stat(path, &status) != 0) return 0;
    struct tm local;
    if (!localtime_r(&status.st_mtime, &local)) return 0;
    char text[64];
    int length = str_SafeSprintf(text, sizeof text, "%02d/%02d/%d  %02d:%02d", local.tm_mon + 1, local.tm_mday,
                                 local.tm_year + 1900, local.tm_hour, local.tm_min);
    if (length <= 0 || length >= size) return 0;
    str_SafeCopy(buffer, text, size);
    return 1;
}

int sysinfo_GetExeDate(char* buffer, int size) { return sysinfo_GetFileDate("/proc/self/exe", buffer, size); }

/*
================
sysinfo_GetTimeString

The runtime's asctime form, built here so that no locale and no shared
static buffer of the runtime is involved.
================
*/
const char* sysinfo_GetTimeString(void) {
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static thread_local char text[64];
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) {
        str_SafeCopy(text, "\n", sizeof text);
        return text;
    }
    str_SafeSprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday], months[local.tm_mon],
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

/*
================
sysinfo_GetProcessTimeMs

Kernel plus user time, each truncated to whole milliseconds.
================
*/
uint32_t sysinfo_GetProcessTimeMs(void) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    uint64_t kernel = (uint64_t)usage.ru_stime.tv_sec * 1000 + (uint64_t)usage.ru_stime.tv_usec / 1000;
    uint64_t user = (uint64_t)usage.ru_utime.tv_sec * 1000 + (uint64_t)usage.ru_utime.tv_usec / 1000;
    return (uint32_t)(kernel + user);
}

/*
================
sysinfo_GetOSName
================
*/
void sysinfo_GetOSName(const CpuInfo* info, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    buffer[0] = 0;
    if (!info) return;
    const char* name = nullptr;
    if (info->platformID == SYSINFO_PLATFORM_WIN32_WINDOWS) {
        name = text_GetTextOr(TEXT_OS_WINDOWS_9X_ID, "Windows 9x");
        if (info->minorVersion == 0) name = text_GetTextOr(TEXT_OS_WINDOWS_95_ID, "Windows 95");
        if (info->minorVersion == 10) name = text_GetTextOr(TEXT_OS_WINDOWS_98_ID, "Windows 98");
        if (info->minorVersion == 90) name = text_GetTextOr(TEXT_OS_WINDOWS_ME_ID, "Windows Me");
    } else if (info->platformID == SYSINFO_PLATFORM_WIN32_NT) {
        name = text_GetTextOr(TEXT_OS_WINDOWS_NT_ID, "Windows NT");
        if (info->minorVersion == 0)
            name = info->majorVersion == 4 ? text_GetTextOr(TEXT_OS_WINDOWS_NT4_ID, "Windows NT 4.0")
                                           : text_GetTextOr(TEXT_OS_WINDOWS_2000_ID, "Windows 2000");
        if (info->minorVersion == 1) name = text_GetTextOr(TEXT_OS_WINDOWS_XP_ID, "Windows XP");
    }
    if (name) {
        str_SafeSprintf(buffer, size, "  %s (%i.%i) %s", name, info->majorVersion, info->minorVersion,
                        info->servicePack);
        return;
    }
    char major[16], minor[16];
    str_SafeSprintf(major, sizeof major, "%i", info->majorVersion);
    str_SafeSprintf(minor, sizeof minor, "%i", info->minorVersion);
    char servicePack[sizeof info->servicePack];
    str_SafeCopy(servicePack, info->servicePack, sizeof servicePack);  // the record's text need not end in a zero
    str_FormatPositional(buffer, size, text_GetTextOr(TEXT_OS_VERSION_ID, "  %3 (%1.%2)"), 3, major, minor,
                         servicePack);
}

/*
==============================================================================

Window centring

==============================================================================
*/

SysinfoRect sysinfo_CenterRect(const SysinfoRect& window, const SysinfoRect& reference) {
    int32_t width = window.right - window.left;
    int32_t height = window.bottom - window.top;
    SysinfoRect out;
    out.left = reference.left + (reference.right - reference.left) / 2 - width / 2;
    out.top = reference.top + (reference.bottom - reference.top) / 2 - height / 2;
    out.right = out.left + width;
    out.bottom = out.top + height;
    return out;
}

/*
================
sysinfo_CenterWindow
================
*/
int sysinfo_CenterWindow(void* window, void* reference, int repaint) {
    if (!window) return 0;
    // Without a window layer the table's defaults report it and answer 0.
    const CoreImports* ops = coreimports_Get();
    SysinfoRect own, around;
    if (!ops->getWindowRect(window, &own) || !ops->getWindowRect(reference, &around)) return 0;
    SysinfoRect placed = sysinfo_CenterRect(own, around);
    return ops->moveWindow(window, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                           repaint);
}
