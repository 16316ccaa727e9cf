// Machine information: the processor's identity, features, caches and clock
// rate, the memory and operating-system version, the executable's date, the
// time as text and the process's processor time; also centres windows.
#pragma once
#include <cstdint>
#include "shared/core/imports.h"

// Platform numbers of CpuInfo.platformID.
enum : int32_t {
    SYSINFO_PLATFORM_WIN32_WINDOWS = 1,
    SYSINFO_PLATFORM_WIN32_NT = 2,
    SYSINFO_PLATFORM_LINUX = 16,
};

// Filled by sysinfo_GetCpuInfo, cleared first. Memory figures are bytes.
struct CpuInfo {
    char vendor[13];
    int32_t type;
    int32_t family;
    int32_t model;
    int32_t stepping;
    int32_t hasMMX;
    int32_t has3DNow;
    int32_t hasSSE;
    int32_t hasSSE2;
    int32_t hasHyperThreading;
    int32_t logicalPerPackage;
    int32_t hasSerialNumber;
    int32_t cacheInfoValid;
    int32_t l1DataKB;
    int32_t l1CodeKB;
    int32_t l2KB;
    int32_t processorCount;
    uint64_t totalPhys;
    uint64_t availPhys;
    uint64_t totalPageFile;  // memory plus swap
    uint64_t availPageFile;
    int32_t platformID;
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t buildNumber;
    char servicePack[128];  // on Linux: the kernel's name and release
};

// Measures the clock rate and stores it. Takes about one second, or about
// 50 ms when the environment variable ORU_FAST_START is set to anything but "0".
uint32_t sysinfo_MeasureCpuSpeed(void);
// Measures over the given number of milliseconds, stores and returns the rate.
uint32_t sysinfo_MeasureCpuSpeedFor(uint32_t milliseconds);
// MHz from two counter readings and the nanoseconds between them; the whole
// 64-bit difference counts.
uint32_t sysinfo_CpuSpeedFromCounts(uint64_t start, uint64_t end, uint64_t elapsedNs);
// Starts the same measurement without waiting: the counter and the clock are
// read now, and the first sysinfo_GetCpuSpeed reads them again, sleeping only
// what is left of the span (one second, or 50 ms under ORU_FAST_START). The
// program's start-up goes on with its other steps meanwhile.
void sysinfo_BeginCpuSpeed(void);
// The stored rate; finishes a measurement begun with sysinfo_BeginCpuSpeed.
uint32_t sysinfo_GetCpuSpeed(void);

void sysinfo_GetCpuInfo(CpuInfo* info);
int sysinfo_HasSSE(void);
int sysinfo_HasSSE2(void);
int sysinfo_Has3DNow(void);
int sysinfo_HasMMX(void);
int sysinfo_HasMMXExt(void);
int sysinfo_Has3DNowExt(void);
inline int sysinfo_HasMMXExtensions(void) { return sysinfo_HasMMXExt(); }
inline int sysinfo_Has3DNowExtensions(void) { return sysinfo_Has3DNowExt(); }
int sysinfo_GetLogicalPerPackage(void);
int sysinfo_GetProcessorCount(void);
int sysinfo_CountHyperThreads(void);
void sysinfo_ReadTimeStamp(uint32_t* high, uint32_t* low);

// 1 and "mm/dd/yyyy  hh:mm" (local time), or 0.
int sysinfo_GetExeDate(char* buffer, int size);
int sysinfo_GetFileDate(const char* path, char* buffer, int size);
// "Mon Dec 14 05:32:58 2026\n"; the calling thread's buffer, overwritten by its next call.
const char* sysinfo_GetTimeString(void);
uint32_t sysinfo_GetProcessTimeMs(void);
void sysinfo_GetOSName(const CpuInfo* info, char* buffer, int size);

// Runs fn and answers 1 when it completes, 0 when it raised an illegal
// instruction. The process's own SIGILL handler is back in place afterwards.
int sysinfo_TryInstruction(void (*fn)(void));

// The processor identification the module reads (leaf, subleaf, out EAX EBX ECX EDX).
typedef void (*SysinfoCpuidFn)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
// Replaces it, for tests; null restores the processor's own.
void sysinfo_SetCpuidSource(SysinfoCpuidFn fn);
// The source of a processor without the identification instruction (any
// but x86 reads as this one): every leaf reads as zeros.
void sysinfo_CpuidAbsent(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
// 1 when the current source is a processor's identification instruction
// (this one's on x86, or a test's), 0 on other processors and for sysinfo_CpuidAbsent.
int sysinfo_HasCpuid(void);
// One leaf through the current source, zeros where it gives none.
void sysinfo_ReadCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

// Window centring goes through the window layer, which fills its entries of
// the core's import table (SysinfoRect and the entries' types live there).
// Where a window of that rectangle goes when centred on the reference.
SysinfoRect sysinfo_CenterRect(const SysinfoRect& window, const SysinfoRect& reference);
// Centres the window on the reference window, or on the desktop for null; 0 when it could not.
int sysinfo_CenterWindow(void* window, void* reference, int repaint);
