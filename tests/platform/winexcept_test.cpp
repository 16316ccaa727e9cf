/*
 * Checks that hardware faults raised inside a guarded call come back as Win32-style exception
 * records. Each test hands winexcept_Try a small body that faults on purpose, often with a filter
 * whose return value decides what follows: handle the fault here, pass it to the enclosing guard,
 * or resume the body. Filters copy what they see into a caller's struct, which the test examines
 * after the guard returns. The last test covers memory reads that report failure instead of
 * faulting.
 */
#include "platform/win32/winexcept.h"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cfenv>
#include <cstring>

// A sanitizer would report the bad access itself before the guard saw a fault, and noinline keeps
// each body a real function with its own frame.
#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

// Both zeros are volatile so that the compiler can't see the null access or the division by zero
// at compile time and fold or remove it.
volatile uintptr_t gNullAddress = 0;
volatile int gZero = 0;

NO_SANITIZE void readNull(void*) {
    volatile int value = *(volatile int*)(gNullAddress + 0x10);
    (void)value;
}
NO_SANITIZE void writeNull(void*) { *(volatile int*)(gNullAddress + 0x20) = 1; }
NO_SANITIZE void callNull(void*) {
    // The pointer itself is volatile, which forces a real indirect call to address 0.
    void (*volatile function)(void) = (void (*)(void))gNullAddress;
    function();
}
NO_SANITIZE void divideByZero(void*) {
    volatile int value = 10 / gZero;
    (void)value;
}
NO_SANITIZE void illegalInstruction(void*) { __asm__ volatile("ud2"); }
void returnsNormally(void* arg) { *(int*)arg = 1; }

// Known values in RAX, RBX and RSI when a byte load from 0x10 faults.
NO_SANITIZE void faultWithKnownRegisters(void*) {
    __asm__ volatile(
        "movabs $0x1122334455667788, %%rax\n\t"
        "movabs $0x0102030405060708, %%rbx\n\t"
        "movq $0x10, %%rsi\n\t"
        "movb (%%rsi), %%dl\n\t"
        :
        :
        : "rax", "rbx", "rsi", "rdx", "memory");
}

// Each level keeps a 512-byte volatile buffer and reads it after the inner call returns, so the
// recursion can't become a loop that uses no stack. The test on gZero is true on each call, but
// the compiler can't assume so.
NO_SANITIZE int recurse(int depth) {
    volatile char pad[512];
    pad[0] = (char)depth;
    if (gZero == 0) return recurse(depth + 1) + pad[0];
    return pad[0];
}
NO_SANITIZE void overflowStack(void*) { recurse(0); }

struct FaultCase {
    const char* name;
    WinExceptBodyFn body;
    uint32_t code;
    // Set for access violations only, whose two parameters are the kind of access and the address
    // touched. The other kinds leave the parameters unchecked.
    int hasAccess;
    uintptr_t access;   // first parameter
    uintptr_t address;  // second parameter
};

const FaultCase kFaultCases[] = {
    {"read", readNull, EXCEPTION_ACCESS_VIOLATION, 1, EXCEPTION_READ_FAULT, 0x10},
    {"write", writeNull, EXCEPTION_ACCESS_VIOLATION, 1, EXCEPTION_WRITE_FAULT, 0x20},
    {"call", callNull, EXCEPTION_ACCESS_VIOLATION, 1, EXCEPTION_EXECUTE_FAULT, 0},
    {"divide", divideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, 0},
    {"ud2", illegalInstruction, EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, 0},
};

TEST(WinExcept, GuardTurnsFaultsIntoRecords) {
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        EXCEPTION_RECORD record;
        // The 0xAB fill makes a field the guard never wrote recognisable, as the ExceptionAddress
        // check below relies on.
        memset(&record, 0xAB, sizeof record);
        uint32_t code = winexcept_Try(c.body, nullptr, nullptr, nullptr, &record);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(record.ExceptionCode, c.code);
        EXPECT_EQ(record.ExceptionRecord, nullptr);
        EXPECT_NE(record.ExceptionAddress, (void*)0xABABABABABABABABull);
        if (c.hasAccess) {
            ASSERT_EQ(record.NumberParameters, 2u);
            EXPECT_EQ(record.ExceptionInformation[0], c.access);
            EXPECT_EQ(record.ExceptionInformation[1], c.address);
        }
    }
    // A call through a null pointer faults at address 0 itself.
    EXCEPTION_RECORD record;
    winexcept_Try(callNull, nullptr, nullptr, nullptr, &record);
    EXPECT_EQ(record.ExceptionAddress, nullptr);
}

struct Captured {
    EXCEPTION_RECORD record;
    CONTEXT context;
    int calls;
};

// Copies both records by value so that the test can read them once the guard has returned. Its
// result makes the guard handle the fault and return the code.
long captureFilter(EXCEPTION_POINTERS* pointers, void* arg) {
    Captured* captured = (Captured*)arg;
    captured->record = *pointers->ExceptionRecord;
    captured->context = *pointers->ContextRecord;
    captured->calls++;
    return EXCEPTION_EXECUTE_HANDLER;
}

volatile double gTiny = 1e-300;
volatile double gZeroDouble = 0.0;
NO_SANITIZE void floatDivide(void*) {
    feenableexcept(FE_DIVBYZERO);
    volatile double value = 1.0 / gZeroDouble;
    (void)value;
}
NO_SANITIZE void floatUnderflow(void*) {
    feenableexcept(FE_UNDERFLOW);
    // 1e-300 squared would be 1e-600, far below the smallest double, so the multiplication
    // underflows.
    volatile double value = gTiny * gTiny;
    (void)value;
}

TEST(WinExcept, FloatingPointTrapsKeepTheirKind) {
    const struct {
        WinExceptBodyFn body;
        uint32_t code;
    } cases[] = {{floatDivide, EXCEPTION_FLT_DIVIDE_BY_ZERO}, {floatUnderflow, EXCEPTION_FLT_UNDERFLOW}};
    for (const auto& c : cases) {
        Captured captured = {};
        EXPECT_EQ(winexcept_Try(c.body, nullptr, captureFilter, &captured, nullptr), c.code);
        // The body is cut off at its fault and can't undo feenableexcept itself. Trap and sticky
        // flags are reset here so that neither reaches the next case.
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
        // The SSE control word of the faulting moment, with the trap unmasked.
        EXPECT_NE(captured.context.FloatSave.MxCsr & 0x1F80, 0x1F80u);
    }
}

TEST(WinExcept, BodyThatReturnsGivesZeroAndGuardsStayUsable) {
    int ran = 0;
    EXPECT_EQ(winexcept_Try(returnsNormally, &ran, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(ran, 1);
    // After a handled fault the signal mask is restored, so the next fault is caught too.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(winexcept_Try(readNull, nullptr, nullptr, nullptr, nullptr), EXCEPTION_ACCESS_VIOLATION);
}

TEST(WinExcept, ContextHoldsWholeRegisters) {
    Captured captured = {};
    EXPECT_EQ(winexcept_Try(faultWithKnownRegisters, nullptr, captureFilter, &captured, nullptr),
              EXCEPTION_ACCESS_VIOLATION);
    ASSERT_EQ(captured.calls, 1);
    const CONTEXT& c = captured.context;
    // The fields have 32-bit names but must hold 64 bits: a truncated copy would give 0x55667788
    // here.
    EXPECT_EQ(c.Eax, 0x1122334455667788ull);
    EXPECT_EQ(c.Ebx, 0x0102030405060708ull);
    EXPECT_EQ(c.Esi, 0x10ull);
    EXPECT_EQ(c.Eip, (uint64_t)(uintptr_t)captured.record.ExceptionAddress);
    EXPECT_EQ(captured.record.ExceptionInformation[1], 0x10u);
    EXPECT_EQ(c.ContextFlags & CONTEXT_ALL, (uint32_t)CONTEXT_ALL);
    EXPECT_NE(c.Esp, 0u);
    EXPECT_EQ(c.SegCs & 3, 3u);              // user mode
    EXPECT_NE(c.FloatSave.ControlWord, 0u);  // the x87 control word is never all clear
    EXPECT_NE(c.FloatSave.MxCsr, 0u);
}

long passFilter(EXCEPTION_POINTERS*, void* arg) {
    (*(int*)arg)++;
    return EXCEPTION_CONTINUE_SEARCH;
}

struct Nested {
    int innerCalls;
    uint32_t innerResult;
};

void innerGuarded(void* arg) {
    Nested* nested = (Nested*)arg;
    // The filter declines the fault, so control leaves this function for the outer guard and the
    // assignment never happens. That is why innerResult keeps its starting 12345.
    nested->innerResult = winexcept_Try(writeNull, nullptr, passFilter, &nested->innerCalls, nullptr);
}

TEST(WinExcept, ContinueSearchReachesTheEnclosingGuard) {
    Nested nested = {0, 12345};
    Captured outer = {};
    EXPECT_EQ(winexcept_Try(innerGuarded, &nested, captureFilter, &outer, nullptr), EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(nested.innerCalls, 1);
    EXPECT_EQ(nested.innerResult, 12345u);  // the inner block was abandoned
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(outer.record.ExceptionInformation[0], (uintptr_t)EXCEPTION_WRITE_FAULT);
}

// Resuming without moving Eip would run the same ud2 again and fault without end. A fault of
// another kind is handled instead of resumed, since skipping two bytes fits only ud2.
long skipUd2(EXCEPTION_POINTERS* pointers, void* arg) {
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_EXECUTE_HANDLER;
    pointers->ContextRecord->Eip += 2;  // ud2 is two bytes long
    (*(int*)arg)++;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Writes the second int of the array whose first int the filter counts in, so the test can tell
// that the body went on past the ud2.
NO_SANITIZE void ud2ThenMark(void* arg) {
    __asm__ volatile("ud2");
    *(int*)((char*)arg + sizeof(int)) = 1;
}

TEST(WinExcept, ContinueExecutionResumesWithChangedRegisters) {
    int state[2] = {0, 0};  // filter calls, body finished
    EXPECT_EQ(winexcept_Try(ud2ThenMark, state, skipUd2, state, nullptr), 0u);
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], 1);
}

TEST(WinExcept, StackOverflowIsCaughtOnTheAlternateStack) {
    // A handler can't run on a stack that has no room left, so the thread needs its alternate
    // stack before the overflow.
    ASSERT_EQ(winexcept_InitThread(), 1);
    EXCEPTION_RECORD record;
    EXPECT_EQ(winexcept_Try(overflowStack, nullptr, nullptr, nullptr, &record), EXCEPTION_STACK_OVERFLOW);
    // And the thread goes on normally afterwards.
    EXPECT_EQ(winexcept_Try(readNull, nullptr, nullptr, nullptr, nullptr), EXCEPTION_ACCESS_VIOLATION);
}

TEST(WinExcept, ReadMemoryCopiesOnlyReadableMemory) {
    const char source[] = "readable bytes";
    char copy[sizeof source] = {};
    EXPECT_EQ(winexcept_ReadMemory(copy, source, sizeof source), 1);
    EXPECT_STREQ(copy, source);
    EXPECT_EQ(winexcept_ReadMemory(copy, nullptr, 4), 0);
    // The address is 8 bytes below the top of the address space, so address plus 4 doesn't wrap
    // round.
    EXPECT_EQ(winexcept_ReadMemory(copy, (const void*)~(uintptr_t)7, 4), 0);
    EXPECT_EQ(winexcept_ReadMemory(copy, source, 0), 1);

    long page = sysconf(_SC_PAGESIZE);
    uint8_t* pages =
        (uint8_t*)mmap(nullptr, (size_t)page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    memset(pages, 0x5A, (size_t)page);
    // Closing the second page puts a known boundary at pages + page. The 32 bytes just before it
    // are readable; asking for 64 from the same start crosses it and must fail as a whole.
    ASSERT_EQ(mprotect(pages + page, (size_t)page, PROT_NONE), 0);
    uint8_t buffer[64];
    EXPECT_EQ(winexcept_ReadMemory(buffer, pages + page - 32, 32), 1);
    EXPECT_EQ(buffer[31], 0x5A);
    EXPECT_EQ(winexcept_ReadMemory(buffer, pages + page - 32, 64), 0);  // runs into the closed page
    EXPECT_EQ(winexcept_ReadMemory(buffer, pages + page, 16), 0);
    munmap(pages, (size_t)page * 2);
}

}  // namespace
