// Processor identification: generation, vendor, signature, feature bits,
// caches, brand, the hyper-threading layout and the clock, gathered by
// cpuinfo_Identify into a CpuInfoRecord. It reads the processor through
// sysinfo's identification source and instruction guard. Where there is no
// identification instruction (any processor but x86) it answers as a
// processor without one: generation 4 of another maker, no features.
#pragma once
#include <cstdint>

constexpr int CPUINFO_CACHE_ENTRIES = 128;
constexpr int CPUINFO_CACHE_KINDS = 8;
constexpr int CPUINFO_BRAND_SIZE = 49;  // the 48 bytes of the brand leaves and a terminator
constexpr uint32_t CPUINFO_NOT_INTEL_GENERATION = 0x8000;
constexpr uint32_t CPUINFO_NOT_INTEL_SIGNATURE = 0x80000000u;
constexpr uint32_t CPUINFO_SSE2_BY_TEST = 0x4000000;
constexpr uint64_t CPUINFO_NO_CLOCK = ~0ull;
constexpr char CPUINFO_VERSION[] = "2002.10.10.0";
constexpr char CPUINFO_NO_BRAND[] = "<Processor string not supported>";

// Cache kinds: the index of a record's cache entry.
enum : int {
    CPUINFO_CACHE_NULL = 0,
    CPUINFO_CACHE_L1I = 1,
    CPUINFO_CACHE_L1D = 2,
    CPUINFO_CACHE_L2 = 3,
    CPUINFO_CACHE_TC = 4,
    CPUINFO_CACHE_L3 = 5,
    CPUINFO_CACHE_ITLB = 6,
    CPUINFO_CACHE_DTLB = 7,
};

// Vendors of the record; cpuinfo_GetVendor answers 0, 1 or 2 instead.
enum : int32_t {
    CPUINFO_VENDOR_OTHER = 0,
    CPUINFO_VENDOR_INTEL = 1,
    CPUINFO_VENDOR_AMD = 2,
};

// Hyper-threading states, the index of their texts.
enum : int32_t {
    CPUINFO_HT_ERROR = 0,
    CPUINFO_HT_NOT_DETECTED = 1,
    CPUINFO_HT_NOT_ENABLED = 2,
    CPUINFO_HT_NOT_AVAILABLE = 3,
    CPUINFO_HT_AVAILABLE = 4,
};

// One package: {physical id, affinity bit of its first processor, affinity bits of its others}.
struct CpuInfoPackage {
    uint32_t physicalId;
    uint32_t firstMask;
    uint32_t otherMask;
};

// A cache entry: {size (KB; entries for a TLB; thousands of micro-ops for
// the trace cache), associativity (0xFF fully associative), line size
// (bytes; page size in KB for a TLB), lines per tag}.
struct CpuInfoRecord {
    int32_t valid;
    int32_t hasCpuid;
    int32_t notIntel;
    int32_t mmx;
    int32_t sse;
    int32_t sse2;
    int32_t mmxExtensions;
    int32_t amd3DNow;
    int32_t amd3DNowExtensions;
    int32_t hyperThreading;
    int32_t denormalsAreZero;
    int32_t timeStamp;
    int32_t family6OrLater;
    uint32_t featuresByTest;
    uint64_t clockKHz;
    int32_t vendor;
    int32_t type;
    int32_t family;
    int32_t model;
    int32_t extendedFamily;
    int32_t extendedModel;
    int32_t stepping;
    uint32_t features;
    uint32_t extendedFeatures;
    int32_t brandIndex;
    int32_t flushLineSize;
    uint32_t leaf1Ebx;
    int32_t htState;
    int32_t physicalCount;
    int32_t logicalCount;
    int32_t logicalPerPackage;
    uint32_t packageMask;
    uint32_t otherLogicalMask;
    int32_t packageCapacity;
    CpuInfoPackage* packages;
    uint32_t caches[CPUINFO_CACHE_ENTRIES][4];
    char brand[CPUINFO_BRAND_SIZE];
};

// What cpuinfo_GetBrandName needs of a processor.
struct CpuInfoBrandQuery {
    int32_t family;
    int32_t model;
    int32_t brandIndex;
};

// Clears the module's state (the not-Intel flag among it).
int cpuinfo_Init(void);
void cpuinfo_Shutdown(void);

int cpuinfo_Identify(uint32_t periodMs, CpuInfoRecord* record);
int cpuinfo_HasCpuid(void);
int cpuinfo_GetVendor(void);  // 0 Intel, 1 AMD, 2 another
uint32_t cpuinfo_GetGeneration(void);
uint32_t cpuinfo_GetSignature(uint32_t* leaf1Ebx);
uint32_t cpuinfo_GetFeatures(void);
uint32_t cpuinfo_GetExtendedFeatures(void);
uint64_t cpuinfo_ReadTimeStamp(void);
int cpuinfo_HasSse(void);
int cpuinfo_HasSse2(void);
int cpuinfo_HasDenormalsAreZero(void);
int cpuinfo_ReadAllLeaves(void);
int cpuinfo_GetLogicalPerPackage(const CpuInfoRecord* record);
uint32_t cpuinfo_GetApicId(void);
int cpuinfo_SplitApicId(const CpuInfoRecord* record, uint32_t* logicalId, uint32_t* physicalId);
// The scan pins the calling thread to one processor at a time and gives it
// its old affinity back before it returns.
int cpuinfo_ScanApicIds(CpuInfoRecord* record);
int cpuinfo_DetectHyperThreading(CpuInfoRecord* record);
void cpuinfo_InitTables(void);
int cpuinfo_DecodeCaches(void);
int cpuinfo_GetBrandString(char* buffer);  // buffer of CPUINFO_BRAND_SIZE
int cpuinfo_GetCacheName(char* buffer, int size, int index);
int cpuinfo_GetBrandNameByIndex(char* buffer, int size, int index);
int cpuinfo_GetTypeName(char* buffer, int size, int index);
int cpuinfo_GetHtStatusName(char* buffer, int size, int index);
int cpuinfo_GetBrandName(char* buffer, int size, const CpuInfoBrandQuery* processor);
uint64_t cpuinfo_MeasureClock(uint32_t periodMs);
// The kHz of a measurement snapped to the nearest multiple of 50 or 66.67 MHz.
uint64_t cpuinfo_SnapClock(uint64_t kHz);
int cpuinfo_CheckVersion(const char* version);
int cpuinfo_CanUseAllProcessors(void);
int cpuinfo_EntryStub(void* a, uint32_t b, void* c);
// The kind, and the entry, the module knows for a leaf-2 descriptor byte
// (kind 0 and zeros for one it does not know); valid after cpuinfo_InitTables.
int cpuinfo_GetDescriptorKind(uint8_t descriptor);
const uint32_t* cpuinfo_GetDescriptorEntry(uint8_t descriptor);
// The module's own record.
const CpuInfoRecord* cpuinfo_GetRecord(void);

// For tests: the time-stamp counter and the monotonic clock (nanoseconds)
// the clock is measured with; null restores the real ones.
typedef uint64_t (*CpuInfoTicksFn)(void);
void cpuinfo_SetClockSource(CpuInfoTicksFn ticks, CpuInfoTicksFn nowNs);
