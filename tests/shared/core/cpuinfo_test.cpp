/*
 * Runs processor identification against a made-up CPUID instruction and a made-up clock, so that
 * results can be worked out from the register values a test sets. A test fills the leaves map,
 * Identify passes a zeroed record to cpuinfo_Identify, and the module reads the map back through
 * FakeCpuid. The fixture installs both fakes before cpuinfo_Init and takes them out afterwards,
 * since the sources and the last record are module-wide state. The affinity checks still depend on
 * the machine, and ThisProcessor drops the fakes altogether.
 */
#include "shared/core/cpuinfo.h"
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <cstring>
#include <map>
#include <string>
#include "shared/core/sysinfo.h"

namespace {

// The brand test copies 16 bytes straight over a Regs, so the four fields must stay in EAX, EBX,
// ECX, EDX order with nothing between them.
struct Regs {
    uint32_t eax, ebx, ecx, edx;
};
std::map<uint32_t, Regs> leaves;
bool apicIsCpu = false;  // leaf 1 EBX bits 24-31 follow the processor the thread runs on

// A leaf missing from the map reads as four zeros, and the subleaf is ignored. With apicIsCpu set,
// the top byte of leaf 1 EBX becomes the current processor's number while the low 24 bits stay,
// which keeps the logical count in bits 16-23.
void FakeCpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) {
    auto it = leaves.find(leaf);
    Regs r = it == leaves.end() ? Regs{} : it->second;
    if (apicIsCpu && leaf == 1) r.ebx = (r.ebx & 0x00FFFFFF) | ((uint32_t)sched_getcpu() << 24);
    regs[0] = r.eax;
    regs[1] = r.ebx;
    regs[2] = r.ecx;
    regs[3] = r.edx;
}

// CPUID spells the vendor across EBX, EDX and ECX, in that order, so "GenuineIntel" lands as Genu,
// ineI, ntel. The name must have at least 12 characters.
Regs Vendor(uint32_t highest, const char* name) {
    Regs r{highest, 0, 0, 0};
    memcpy(&r.ebx, name, 4);
    memcpy(&r.edx, name + 4, 4);
    memcpy(&r.ecx, name + 8, 4);
    return r;
}

constexpr uint32_t BIT(int n) { return 1u << n; }
constexpr uint32_t Signature(uint32_t family, uint32_t model) { return family << 8 | model << 4; }

// A clock whose counter runs at 1,402,000 ticks per millisecond; every reading of the time moves it 1 ms on.
uint64_t fakeNs = 0;
uint64_t FakeNow(void) { return fakeNs += 1000000; }
uint64_t FakeTicks(void) { return fakeNs / 1000000 * 1402000; }

class Cpuinfo : public ::testing::Test {
protected:
    void SetUp() override {
        leaves.clear();
        apicIsCpu = false;
        sysinfo_SetCpuidSource(FakeCpuid);
        cpuinfo_SetClockSource(FakeTicks, FakeNow);
        cpuinfo_Init();
    }
    void TearDown() override {
        sysinfo_SetCpuidSource(nullptr);
        cpuinfo_SetClockSource(nullptr, nullptr);
        cpuinfo_Init();
    }
    static std::string Name(int (*get)(char*, int, int), int index) {
        char text[128] = {};
        // A zero return becomes a marker text, which keeps a refused index apart from an entry
        // whose name is empty.
        return get(text, sizeof text, index) ? text : "<none>";
    }
    CpuInfoRecord Identify(uint32_t periodMs = 0) {
        CpuInfoRecord r;
        memset(&r, 0, sizeof r);
        EXPECT_EQ(cpuinfo_Identify(periodMs, &r), 1);
        return r;
    }
};

TEST_F(Cpuinfo, ClockSnapsToTheNearestBusStep) {
    EXPECT_EQ(cpuinfo_SnapClock(1402000), 1400000u);  // 2,000 from 28 x 50 MHz, 2,000.14 from 21 x 66.67
    EXPECT_EQ(cpuinfo_SnapClock(1333000), 1333333u);  // 20 x 66,666.66, truncated
    EXPECT_EQ(cpuinfo_MeasureClock(0), 0u);
    EXPECT_EQ(cpuinfo_MeasureClock(20), 1400000u);
    EXPECT_EQ(cpuinfo_GetRecord()->clockKHz, 1400000u);

    leaves[0] = Vendor(1, "GenuineIntel");
    leaves[1] = {Signature(6, 8), 0, 0, BIT(4)};
    EXPECT_EQ(Identify(10).clockKHz, 1400000u);
    EXPECT_EQ(Identify(0).clockKHz, 0u);  // no period, no measurement
    // Without the time-stamp bit there is no counter to measure with, and the clock reads
    // CPUINFO_NO_CLOCK, distinct from the 0 of a measurement that was not asked for.
    leaves[1].edx = 0;
    CpuInfoRecord r = Identify(10);
    EXPECT_EQ(r.timeStamp, 0);
    EXPECT_EQ(r.clockKHz, CPUINFO_NO_CLOCK);
}

TEST_F(Cpuinfo, HyperThreadingStates) {
    leaves[0] = Vendor(1, "GenuineIntel");
    // EBX already claims two logical processors, but EDX bit 28 is clear, so the count alone must
    // not report Hyper-Threading.
    leaves[1] = {Signature(15, 2), 2u << 16, 0, BIT(4)};
    CpuInfoRecord r = Identify();
    EXPECT_EQ(r.htState, CPUINFO_HT_NOT_DETECTED);
    EXPECT_EQ(r.hyperThreading, 0);
    EXPECT_EQ(Name(cpuinfo_GetHtStatusName, r.htState), "HT processors not detected");

    // Two logical processors a package, each APIC id the processor's number: the
    // package entries name their first processor and its sibling only, however
    // the caller's list was filled.
    leaves[1].edx |= BIT(28);
    apicIsCpu = true;
    CpuInfoPackage list[32];
    memset(list, 0xFF, sizeof list);
    memset(&r, 0, sizeof r);
    r.packages = list;
    r.packageCapacity = 32;
    // Reading an APIC id per processor means running on each one, so the thread's affinity is
    // compared before and after to show it was put back.
    cpu_set_t before, after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    ASSERT_EQ(cpuinfo_Identify(0, &r), 1);
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    EXPECT_EQ(r.logicalPerPackage, 2);
    ASSERT_GE(r.physicalCount, 1);
    uint32_t all = r.packageMask | r.otherLogicalMask;
    for (int p = 0; p < r.physicalCount && p < 32; p++) {
        SCOPED_TRACE(p);
        // The shift names the sibling: processor 4 has mask 0x10, its sibling 0x20 and its package
        // 4 >> 1 = 2. Masking with all drops a sibling that was not found, as on a machine with
        // one processor.
        EXPECT_EQ(list[p].otherMask, (list[p].firstMask << 1) & all);
        EXPECT_EQ(list[p].physicalId, (uint32_t)__builtin_ctz(list[p].firstMask) >> 1);
    }
    EXPECT_EQ(r.htState, r.otherLogicalMask ? CPUINFO_HT_AVAILABLE : CPUINFO_HT_NOT_AVAILABLE);
}

TEST_F(Cpuinfo, BrandNames) {
    struct Case {
        int family, model, index;
        const char* name;
    };
    // Index 14 gives different names for models 2 and 3 of family 15, so the lookup needs all
    // three numbers. Index 23 exists with an empty name, while 256 is refused.
    const Case cases[] = {
        {15, 2, 14, "Mobile Intel(r) Pentium(r) 4 Processor-M"},
        {15, 2, 15, "Mobile Intel(r) Pentium(r) 4 Processor-M"},
        {15, 3, 14, "Intel(R) Xeon(tm) Processor"},
        {6, 8, 22, "Banias Mobile Processor (Brand TBD)"},
        {6, 8, 23, ""},
        {6, 8, 256, "<none>"},
    };
    for (const Case& c : cases) {
        CpuInfoBrandQuery q = {c.family, c.model, c.index};
        char text[128] = {};
        std::string got = cpuinfo_GetBrandName(text, sizeof text, &q) ? text : "<none>";
        EXPECT_EQ(got, c.name) << c.family << " " << c.model << " " << c.index;
    }
    EXPECT_EQ(Name(cpuinfo_GetTypeName, 1), "Intel OverDrive\xAE Processor");
    EXPECT_EQ(Name(cpuinfo_GetTypeName, 4), "<none>");
    EXPECT_EQ(cpuinfo_CheckVersion("2002.10.10.0"), 1);
    EXPECT_EQ(cpuinfo_CheckVersion("2002.10.10.1"), 0);
}

TEST_F(Cpuinfo, FamilyFiveHasNoBrandAndNoCaches) {
    leaves[0] = Vendor(2, "GenuineIntel");
    leaves[1] = {Signature(5, 2), 0, 0, BIT(23)};
    // Descriptors 0x30 and 0x2C name L1 caches in the family 6 test below; here the family must
    // keep them from being decoded.
    leaves[2] = {0x00000001, 0x2C30, 0, 0};
    CpuInfoRecord r = Identify();
    EXPECT_STREQ(r.brand, "<Processor string not supported>");
    CpuInfoRecord clear;
    memset(&clear, 0, sizeof clear);
    EXPECT_EQ(memcmp(r.caches, clear.caches, sizeof r.caches), 0);
    EXPECT_EQ(r.family6OrLater, 0);
    EXPECT_EQ(r.mmx, 1);
}

TEST_F(Cpuinfo, IntelDescriptorsAndBrandLeaves) {
    leaves[0] = Vendor(2, "GenuineIntel");
    leaves[1] = {Signature(6, 15), 0, 0, BIT(4) | BIT(23)};
    // 0x30 L1I, 0x2C L1D, 0x7D L2; 0x99 is unknown; EDX has bit 31 set and holds nothing.
    leaves[2] = {0x7D2C3001, 0x00000099, 0, 0x80D0D0D0};
    // 48 brand bytes with no terminator.
    leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
    const char* brand = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    for (uint32_t i = 0; i < 3; i++) {
        Regs r;
        memcpy(&r, brand + 16 * i, 16);
        leaves[0x80000002u + i] = r;
    }
    CpuInfoRecord r = Identify();
    // Second index: 0 is the size in KB, 1 the ways, 2 the line size in bytes and 3 the lines per
    // tag.
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L1I][0], 32u);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L1D][1], 8u);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L2][0], 2048u);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L2][2], 64u);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L3][0], 0u);
    // Equality needs a terminator after the 48th character, which the module has to add itself,
    // since the registers supply none.
    EXPECT_EQ(std::string(r.brand), brand);
    EXPECT_EQ(cpuinfo_GetDescriptorKind(0x99), CPUINFO_CACHE_NULL);
    EXPECT_EQ(cpuinfo_GetDescriptorEntry(0x99)[0], 0u);
    EXPECT_EQ(cpuinfo_GetDescriptorKind(0x70), CPUINFO_CACHE_TC);
    EXPECT_EQ(Name(cpuinfo_GetCacheName, 7), "DTLB");
}

TEST_F(Cpuinfo, SecondVendorCaches) {
    leaves[0] = Vendor(1, "AuthenticAMD");
    leaves[1] = {Signature(6, 4), 0, 0, BIT(4) | BIT(23)};
    leaves[0x80000000u] = {0x80000006u, 0, 0, 0};
    leaves[0x80000001u] = {0, 0, 0, BIT(31) | BIT(30) | BIT(22)};
    leaves[0x80000005u] = {0, 0, 0x40020140, 0x40020240};  // L1D 64 KB 2-way 64 B; L1I likewise, 2 lines a tag
    leaves[0x80000006u] = {0, 0, 0x01006140, 0};           // L2 256 KB, code 6, 64 B
    CpuInfoRecord r = Identify();
    EXPECT_EQ(r.vendor, CPUINFO_VENDOR_AMD);
    EXPECT_EQ(r.notIntel, 1);
    EXPECT_EQ(r.amd3DNow + r.amd3DNowExtensions + r.mmxExtensions, 3);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L1D][0], 64u);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L1I][3], 2u);
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L2][0], 256u);
    // The associativity field in bits 12-15 is a code and not a count: 0x01006140 holds 6, which
    // stands for 8 ways. Code 15 further down yields 0 ways.
    EXPECT_EQ(r.caches[CPUINFO_CACHE_L2][1], 8u);
    EXPECT_EQ(r.htState, CPUINFO_HT_NOT_DETECTED);
    EXPECT_EQ(Name(cpuinfo_GetCacheName, 4), "TC");
    EXPECT_EQ(Name(cpuinfo_GetCacheName, 5), "<none>");

    cpuinfo_Init();
    leaves[0x80000006u].ecx = 0x0100F140;  // code 15
    EXPECT_EQ(Identify().caches[CPUINFO_CACHE_L2][1], 0u);
}

TEST_F(Cpuinfo, SseTwoFoundByTest) {
    leaves[0] = Vendor(1, "GenuineIntel");
    leaves[1] = {Signature(6, 8), 0, 0, BIT(4)};
    CpuInfoRecord r = Identify();
#if defined(__x86_64__)
    EXPECT_EQ(r.sse2, 1);  // this processor runs it whatever the fake bits say
    EXPECT_EQ(r.featuresByTest, CPUINFO_SSE2_BY_TEST);
#endif
    EXPECT_EQ(r.sse, 0);
}

TEST_F(Cpuinfo, NoIdentificationInstruction) {
    sysinfo_SetCpuidSource(sysinfo_CpuidAbsent);
    CpuInfoRecord r;
    memset(&r, 0xA5, sizeof r);
    // Without the instruction the call still returns 1 and fills the module's own record, but
    // leaves the caller's alone; the 0xA5 pattern makes a write visible.
    CpuInfoRecord before = r;
    EXPECT_EQ(cpuinfo_HasCpuid(), 0);
    EXPECT_EQ(cpuinfo_Identify(100, &r), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(cpuinfo_GetRecord()->valid, 1);
    EXPECT_EQ(cpuinfo_GetFeatures(), 0u);
    EXPECT_EQ(cpuinfo_GetGeneration(), 4u | CPUINFO_NOT_INTEL_GENERATION);
    EXPECT_EQ(cpuinfo_GetSignature(nullptr), (0x8004u << 8) | CPUINFO_NOT_INTEL_SIGNATURE);
    EXPECT_EQ(cpuinfo_Identify(0, nullptr), 0);
}

#if defined(__x86_64__)
TEST_F(Cpuinfo, ThisProcessor) {
    sysinfo_SetCpuidSource(nullptr);
    cpuinfo_SetClockSource(nullptr, nullptr);
    cpu_set_t before, after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    CpuInfoPackage list[32] = {};
    CpuInfoRecord r;
    memset(&r, 0, sizeof r);
    r.packages = list;
    r.packageCapacity = 32;
    ASSERT_EQ(cpuinfo_Identify(5, &r), 1);
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.hasCpuid, 1);
    EXPECT_EQ(r.sse2, 1);
    EXPECT_GE(r.logicalCount, 1);
    EXPECT_GT(r.clockKHz, 0u);
}
#endif

}  // namespace
