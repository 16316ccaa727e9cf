// Structured exceptions on Linux: hardware faults arrive as signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on an alternate stack and are turned into
// exception records with the faulting thread's registers, then handed to
// guarded blocks (the __try/__except of this build) and, failing those, to the
// process's unhandled-exception filter.
//
// The records keep the 32-bit register names the callers print (Eax, Eip,
// Esp...) but hold the whole 64-bit registers of x86-64: Eax is RAX, Eip is
// RIP, and so on. R8 to R15 are kept as well. On aarch64 the registers go to
// the record's Arm64 part instead and ContextFlags says CONTEXT_ARM64; on any
// other processor only the exception record is filled.
#pragma once
#include <cstddef>
#include <cstdint>

// Exception codes.
enum : uint32_t {
    EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u,
    EXCEPTION_BREAKPOINT = 0x80000003u,
    EXCEPTION_SINGLE_STEP = 0x80000004u,
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005u,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006u,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du,
    EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025u,
    EXCEPTION_INVALID_DISPOSITION = 0xC0000026u,
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091u,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092u,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093u,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    EXCEPTION_INT_OVERFLOW = 0xC0000095u,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FDu,
};

// Filter verdicts.
constexpr long EXCEPTION_EXECUTE_HANDLER = 1;
constexpr long EXCEPTION_CONTINUE_SEARCH = 0;
constexpr long EXCEPTION_CONTINUE_EXECUTION = -1;

// First parameter of an access violation: what the faulting instruction tried.
enum : uintptr_t {
    EXCEPTION_READ_FAULT = 0,
    EXCEPTION_WRITE_FAULT = 1,
    EXCEPTION_EXECUTE_FAULT = 8,
};

// Which parts of a CONTEXT are filled.
enum : uint32_t {
    CONTEXT_AMD64 = 0x100000,
    CONTEXT_CONTROL = CONTEXT_AMD64 | 0x1,
    CONTEXT_INTEGER = CONTEXT_AMD64 | 0x2,
    CONTEXT_SEGMENTS = CONTEXT_AMD64 | 0x4,
    CONTEXT_FLOATING_POINT = CONTEXT_AMD64 | 0x8,
    CONTEXT_FULL = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_FLOATING_POINT,
    CONTEXT_ALL = CONTEXT_FULL | CONTEXT_SEGMENTS,
    CONTEXT_ARM64 = 0x400000,
    CONTEXT_ARM64_CONTROL = CONTEXT_ARM64 | 0x1,         // Sp, Pc, Pstate
    CONTEXT_ARM64_INTEGER = CONTEXT_ARM64 | 0x2,         // X0 to X30
    CONTEXT_ARM64_FLOATING_POINT = CONTEXT_ARM64 | 0x4,  // Fpcr, Fpsr
};

constexpr int EXCEPTION_MAXIMUM_PARAMETERS = 15;
constexpr int SIZE_OF_80387_REGISTERS = 80;

struct EXCEPTION_RECORD {
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    uint32_t NumberParameters;
    uintptr_t ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The x87 state: eight 80-bit registers packed in RegisterArea. The offsets
// are the 64-bit instruction and operand pointers of the last x87 operation;
// ErrorSelector carries the last opcode in bits 16 to 26 as the original did.
struct FLOATING_SAVE_AREA {
    uint32_t ControlWord;
    uint32_t StatusWord;
    uint32_t TagWord;
    uint64_t ErrorOffset;
    uint32_t ErrorSelector;
    uint64_t DataOffset;
    uint32_t DataSelector;
    uint8_t RegisterArea[SIZE_OF_80387_REGISTERS];
    uint32_t Cr0NpxState;
    uint32_t MxCsr;
};

struct CONTEXT {
    uint32_t ContextFlags;
    FLOATING_SAVE_AREA FloatSave;
    uint64_t SegGs, SegFs, SegEs, SegDs;
    uint64_t Edi, Esi, Ebx, Edx, Ecx, Eax;
    uint64_t Ebp, Eip, SegCs, EFlags, Esp, SegSs;
    uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    // aarch64: X29 is the frame pointer and X30 the link register.
    struct {
        uint64_t X[31];
        uint64_t Sp, Pc, Pstate;
        uint32_t Fpcr, Fpsr;
    } Arm64;
};

// The faulting instruction's address and the stack pointer, from whichever
// processor's registers the context holds.
uint64_t winexcept_ProgramCounter(const CONTEXT* context);
uint64_t winexcept_StackPointer(const CONTEXT* context);

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

typedef long (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* pointers);

// Installs the filter for exceptions no guarded block handles and returns the
// previous one. The signal handlers and the calling thread's alternate stack
// are set up on first use. Verdicts: EXCEPTION_EXECUTE_HANDLER ends the
// process at once with exit code 1 (the exception code does not fit an exit
// status here); EXCEPTION_CONTINUE_EXECUTION resumes with the (possibly
// changed) registers; EXCEPTION_CONTINUE_SEARCH lets the signal's default
// action end the process. A null filter leaves only guarded blocks.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The __try/__except of this build. Runs body(arg); an exception inside it is
// offered to filter (a null filter always handles). When the filter answers
// EXCEPTION_EXECUTE_HANDLER the body is abandoned, the record is copied to
// *caught (when given) and the exception code is returned; a body that
// returns normally gives 0. Guarded blocks nest: CONTINUE_SEARCH passes the
// exception to the enclosing block, then to the unhandled filter. Code inside
// a body must not hold resources that need unwinding (no C++ destructors run).
typedef void (*WinExceptBodyFn)(void* arg);
typedef long (*WinExceptFilterFn)(EXCEPTION_POINTERS* pointers, void* filterArg);
uint32_t winexcept_Try(WinExceptBodyFn body, void* arg, WinExceptFilterFn filter, void* filterArg,
                       EXCEPTION_RECORD* caught);

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it can still be reported. The thread that first installs the
// handlers gets one automatically. 1 on success.
int winexcept_InitThread(void);

// Copies size bytes at address into dest without touching unreadable memory.
// 1 when every byte was readable (and copied), 0 otherwise.
int winexcept_ReadMemory(void* dest, const void* address, size_t size);

// The signal-to-record translation on its own: fills the record and context
// from a siginfo_t and a ucontext_t (passed as void* to keep <signal.h> out).
void winexcept_BuildRecord(int signo, const void* info, const void* ucontext, EXCEPTION_RECORD* record,
                           CONTEXT* context);
