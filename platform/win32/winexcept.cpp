// Structured exceptions from signals.
//
// One handler serves SIGSEGV, SIGBUS, SIGFPE and SIGILL. It runs on the
// thread's alternate stack (so a stack overflow can still be reported),
// translates the signal and the saved registers into an EXCEPTION_RECORD and a
// CONTEXT, and offers them first to the thread's guarded blocks, innermost
// first, then to the unhandled-exception filter. A guarded block that handles
// the exception is re-entered with siglongjmp, which also restores the signal
// mask saved when the block started.
//
// The handler is installed with SA_NODEFER: a filter (the crash report, for
// one) may itself run guarded code that faults, and that nested fault must be
// delivered rather than kill the process. A depth limit stops a handler that
// faults outside any guard from recursing forever.
#include "platform/win32/winexcept.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kMaxHandlerDepth = 6;
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close below (or just above) the stack pointer is the stack
// running into its guard page.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

struct GuardFrame {
    sigjmp_buf jump;
    WinExceptFilterFn filter;
    void* filterArg;
    EXCEPTION_RECORD record;
    GuardFrame* outer;
    int depth;
};

struct {
    std::once_flag installOnce;
    std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> filter;
    struct sigaction previous[kSignalCount];
    int pipeFds[2];
    std::atomic<int> pipeReady;
} winexcept;

thread_local GuardFrame* tlsGuard;
thread_local int tlsDepth;
thread_local void* tlsAltStack;

int signalIndex(int signo) {
    for (int i = 0; i < kSignalCount; i++)
        if (kSignals[i] == signo) return i;
    return -1;
}

// What the processor said about a memory fault: whether it was a page fault
// (rather than, say, a non-canonical address) and what the access was.
struct MemoryFault {
    bool known;  // false: the processor's registers did not say
    bool pageFault;
    uintptr_t access;  // EXCEPTION_READ_FAULT, _WRITE_FAULT or _EXECUTE_FAULT
};

uint32_t accessViolationOrOverflow(uintptr_t faultAddress, uintptr_t stackPointer, bool pageFault) {
    if (pageFault && faultAddress + kStackOverflowReach >= stackPointer && faultAddress < stackPointer + 256 &&
        stackPointer >= kStackOverflowReach)
        return EXCEPTION_STACK_OVERFLOW;
    return EXCEPTION_ACCESS_VIOLATION;
}

#if defined(__x86_64__)

void applyContext(const CONTEXT* context, ucontext_t* uc) {
    greg_t* g = uc->uc_mcontext.gregs;
    g[REG_RAX] = (greg_t)context->Eax;
    g[REG_RBX] = (greg_t)context->Ebx;
    g[REG_RCX] = (greg_t)context->Ecx;
    g[REG_RDX] = (greg_t)context->Edx;
    g[REG_RSI] = (greg_t)context->Esi;
    g[REG_RDI] = (greg_t)context->Edi;
    g[REG_RBP] = (greg_t)context->Ebp;
    g[REG_RSP] = (greg_t)context->Esp;
    g[REG_RIP] = (greg_t)context->Eip;
    g[REG_EFL] = (greg_t)context->EFlags;
    g[REG_R8] = (greg_t)context->R8;
    g[REG_R9] = (greg_t)context->R9;
    g[REG_R10] = (greg_t)context->R10;
    g[REG_R11] = (greg_t)context->R11;
    g[REG_R12] = (greg_t)context->R12;
    g[REG_R13] = (greg_t)context->R13;
    g[REG_R14] = (greg_t)context->R14;
    g[REG_R15] = (greg_t)context->R15;
}

MemoryFault readRegisters(const ucontext_t* uc, CONTEXT* context) {
    const greg_t* g = uc->uc_mcontext.gregs;
    context->ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    context->Eax = (uint64_t)g[REG_RAX];
    context->Ebx = (uint64_t)g[REG_RBX];
    context->Ecx = (uint64_t)g[REG_RCX];
    context->Edx = (uint64_t)g[REG_RDX];
    context->Esi = (uint64_t)g[REG_RSI];
    context->Edi = (uint64_t)g[REG_RDI];
    context->Ebp = (uint64_t)g[REG_RBP];
    context->Esp = (uint64_t)g[REG_RSP];
    context->Eip = (uint64_t)g[REG_RIP];
    context->EFlags = (uint64_t)g[REG_EFL];
    context->R8 = (uint64_t)g[REG_R8];
    context->R9 = (uint64_t)g[REG_R9];
    context->R10 = (uint64_t)g[REG_R10];
    context->R11 = (uint64_t)g[REG_R11];
    context->R12 = (uint64_t)g[REG_R12];
    context->R13 = (uint64_t)g[REG_R13];
    context->R14 = (uint64_t)g[REG_R14];
    context->R15 = (uint64_t)g[REG_R15];
    // cs, gs, fs and (when the kernel says it saved it) ss, 16 bits each.
    uint64_t segments = (uint64_t)g[REG_CSGSFS];
    context->SegCs = segments & 0xFFFF;
    context->SegGs = (segments >> 16) & 0xFFFF;
    context->SegFs = (segments >> 32) & 0xFFFF;
    constexpr unsigned long kSavedSs = 0x2;  // UC_SIGCONTEXT_SS
    context->SegSs = (uc->uc_flags & kSavedSs) ? (segments >> 48) & 0xFFFF : 0x2B;

    const struct _libc_fpstate* fp = uc->uc_mcontext.fpregs;
    if (fp) {
        context->ContextFlags |= CONTEXT_FLOATING_POINT;
        FLOATING_SAVE_AREA* save = &context->FloatSave;
        save->ControlWord = fp->cwd;
        save->StatusWord = fp->swd;
        // The saved tag is the abridged one bit per register; widen it to two
        // bits per register, 00 in use and 11 empty.
        uint32_t tag = 0;
        for (int i = 0; i < 8; i++)
            if (!(fp->ftw & (1u << i))) tag |= 3u << (2 * i);
        save->TagWord = tag;
        save->ErrorOffset = fp->rip;
        save->ErrorSelector = (uint32_t)(fp->fop & 0x7FF) << 16;
        save->DataOffset = fp->rdp;
        save->DataSelector = 0;
        for (int i = 0; i < 8; i++) {
            memcpy(save->RegisterArea + i * 10, fp->_st[i].significand, 8);
            memcpy(save->RegisterArea + i * 10 + 8, &fp->_st[i].exponent, 2);
        }
        save->Cr0NpxState = 0;
        save->MxCsr = fp->mxcsr;
    }

    // Trap 14 is the page fault; bit 1 of its error code is a write, bit 4 an
    // instruction fetch.
    uint64_t errorCode = (uint64_t)g[REG_ERR];
    MemoryFault fault;
    fault.known = true;
    fault.pageFault = g[REG_TRAPNO] == 14;
    fault.access = !fault.pageFault     ? EXCEPTION_READ_FAULT
                   : (errorCode & 0x10) ? EXCEPTION_EXECUTE_FAULT
                   : (errorCode & 0x2)  ? EXCEPTION_WRITE_FAULT
                                        : EXCEPTION_READ_FAULT;
    return fault;
}

#elif defined(__aarch64__)

// The kernel puts further records after the general registers, each headed
// by a magic number and its size: the floating-point one and the fault's
// syndrome are read from there.
constexpr uint32_t kFpsimdMagic = 0x46508001u;
constexpr uint32_t kEsrMagic = 0x45535201u;

const uint8_t* findRecord(const ucontext_t* uc, uint32_t magic, uint32_t least) {
    const uint8_t* at = (const uint8_t*)uc->uc_mcontext.__reserved;
    const uint8_t* end = at + sizeof uc->uc_mcontext.__reserved;
    while (at + 8 <= end) {
        uint32_t head[2];
        memcpy(head, at, sizeof head);
        if (head[0] == 0 || head[1] < 8 || head[1] > (size_t)(end - at)) return nullptr;
        if (head[0] == magic) return head[1] >= least ? at : nullptr;
        at += head[1];
    }
    return nullptr;
}

void applyContext(const CONTEXT* context, ucontext_t* uc) {
    for (int i = 0; i < 31; i++) uc->uc_mcontext.regs[i] = context->Arm64.X[i];
    uc->uc_mcontext.sp = context->Arm64.Sp;
    uc->uc_mcontext.pc = context->Arm64.Pc;
    uc->uc_mcontext.pstate = context->Arm64.Pstate;
}

MemoryFault readRegisters(const ucontext_t* uc, CONTEXT* context) {
    context->ContextFlags = CONTEXT_ARM64_CONTROL | CONTEXT_ARM64_INTEGER;
    for (int i = 0; i < 31; i++) context->Arm64.X[i] = uc->uc_mcontext.regs[i];
    context->Arm64.Sp = uc->uc_mcontext.sp;
    context->Arm64.Pc = uc->uc_mcontext.pc;
    context->Arm64.Pstate = uc->uc_mcontext.pstate;
    // After the head: fpsr and fpcr, then the vector registers.
    if (const uint8_t* fp = findRecord(uc, kFpsimdMagic, 16)) {
        context->ContextFlags |= CONTEXT_ARM64_FLOATING_POINT;
        memcpy(&context->Arm64.Fpsr, fp + 8, 4);
        memcpy(&context->Arm64.Fpcr, fp + 12, 4);
    }
    // The syndrome's class names an instruction (0x20) or data (0x24) abort
    // from user code; bit 6 of a data abort is a write.
    MemoryFault fault = {false, false, EXCEPTION_READ_FAULT};
    if (const uint8_t* esrRecord = findRecord(uc, kEsrMagic, 16)) {
        uint64_t esr;
        memcpy(&esr, esrRecord + 8, 8);
        uint32_t kind = (uint32_t)(esr >> 26) & 0x3F;
        if (kind == 0x20) {
            fault = {true, true, EXCEPTION_EXECUTE_FAULT};
        } else if (kind == 0x24) {
            fault = {true, true, (esr & 0x40) ? (uintptr_t)EXCEPTION_WRITE_FAULT : (uintptr_t)EXCEPTION_READ_FAULT};
        }
    }
    return fault;
}

#else

// A processor whose saved registers this layer does not know: the record
// still names the exception, the context stays empty.
void applyContext(const CONTEXT*, ucontext_t*) {}

MemoryFault readRegisters(const ucontext_t*, CONTEXT*) { return {false, false, EXCEPTION_READ_FAULT}; }

#endif

// Gives the fault back to whoever had the signal before us (usually the
// default action, which ends the process).
void passOn(int signo, siginfo_t* info) {
    int index = signalIndex(signo);
    if (index >= 0)
        sigaction(signo, &winexcept.previous[index], nullptr);
    else
        signal(signo, SIG_DFL);
    // A fault re-runs the instruction and arrives again; a sent signal must be sent again.
    if (info->si_code <= 0) raise(signo);
}

void handler(int signo, siginfo_t* info, void* ucontext) {
    int savedErrno = errno;
    if (++tlsDepth > kMaxHandlerDepth) {
        passOn(signo, info);
        tlsDepth--;
        errno = savedErrno;
        return;
    }
    EXCEPTION_RECORD record;
    CONTEXT context;
    winexcept_BuildRecord(signo, info, ucontext, &record, &context);
    EXCEPTION_POINTERS pointers = {&record, &context};

    for (GuardFrame* guard = tlsGuard; guard; guard = guard->outer) {
        // While a guard's filter runs, a fault in the filter belongs to the blocks outside it.
        GuardFrame* saved = tlsGuard;
        tlsGuard = guard->outer;
        long verdict = guard->filter ? guard->filter(&pointers, guard->filterArg) : EXCEPTION_EXECUTE_HANDLER;
        tlsGuard = saved;
        if (verdict == EXCEPTION_EXECUTE_HANDLER) {
            guard->record = record;
            tlsGuard = guard->outer;
            tlsDepth = guard->depth;
            siglongjmp(guard->jump, 1);
        }
        if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
            applyContext(&context, (ucontext_t*)ucontext);
            tlsDepth--;
            errno = savedErrno;
            return;
        }
    }

    LPTOP_LEVEL_EXCEPTION_FILTER filter = winexcept.filter.load();
    if (filter) {
        GuardFrame* saved = tlsGuard;
        tlsGuard = nullptr;
        long verdict = filter(&pointers);
        tlsGuard = saved;
        if (verdict == EXCEPTION_EXECUTE_HANDLER) _exit(1);
        if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
            applyContext(&context, (ucontext_t*)ucontext);
            tlsDepth--;
            errno = savedErrno;
            return;
        }
    }
    passOn(signo, info);
    tlsDepth--;
    errno = savedErrno;
}

void installHandlers() {
    if (pipe2(winexcept.pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) winexcept.pipeReady = 1;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &action, &winexcept.previous[i]);
    winexcept_InitThread();
}

void ensureInstalled() { std::call_once(winexcept.installOnce, installHandlers); }

// Fallback when process_vm_readv is not allowed: the kernel refuses to copy
// unreadable memory into a pipe with EFAULT instead of faulting.
int readThroughPipe(void* dest, const void* address, size_t size) {
    if (!winexcept.pipeReady) return 0;
    uint8_t* out = (uint8_t*)dest;
    const uint8_t* in = (const uint8_t*)address;
    while (size) {
        size_t piece = size < 4096 ? size : 4096;
        ssize_t written = write(winexcept.pipeFds[1], in, piece);
        if (written > 0) {
            ssize_t got = read(winexcept.pipeFds[0], out, (size_t)written);
            if (got != written) return 0;
        }
        if (written != (ssize_t)piece) return 0;
        out += piece;
        in += piece;
        size -= piece;
    }
    return 1;
}

}  // namespace

void winexcept_BuildRecord(int signo, const void* infoPointer, const void* ucontextPointer, EXCEPTION_RECORD* record,
                           CONTEXT* context) {
    const siginfo_t* info = (const siginfo_t*)infoPointer;
    const ucontext_t* uc = (const ucontext_t*)ucontextPointer;
    memset(record, 0, sizeof *record);
    memset(context, 0, sizeof *context);

    MemoryFault fault = readRegisters(uc, context);
    record->ExceptionAddress = (void*)(uintptr_t)winexcept_ProgramCounter(context);
    uintptr_t faultAddress = (uintptr_t)info->si_addr;
    // Without the processor's word, the kernel's code still tells a missing or
    // protected page from other faults.
    if (!fault.known && signo == SIGSEGV)
        fault.pageFault = info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR;
    switch (signo) {
    case SIGSEGV:
        record->ExceptionCode =
            accessViolationOrOverflow(faultAddress, (uintptr_t)winexcept_StackPointer(context), fault.pageFault);
        record->NumberParameters = 2;
        if (fault.pageFault) {
            record->ExceptionInformation[0] = fault.access;
            record->ExceptionInformation[1] = faultAddress;
        } else {
            // A protection fault (a non-canonical address, say) names no address.
            record->ExceptionInformation[0] = EXCEPTION_READ_FAULT;
            record->ExceptionInformation[1] = ~(uintptr_t)0;
        }
        break;
    case SIGBUS:
        if (info->si_code == BUS_ADRALN) {
            record->ExceptionCode = EXCEPTION_DATATYPE_MISALIGNMENT;
        } else {
            record->ExceptionCode = EXCEPTION_IN_PAGE_ERROR;
            record->NumberParameters = 2;
            record->ExceptionInformation[0] =
                fault.access == EXCEPTION_WRITE_FAULT ? EXCEPTION_WRITE_FAULT : EXCEPTION_READ_FAULT;
            record->ExceptionInformation[1] = faultAddress;
        }
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: record->ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO; break;
        case FPE_INTOVF: record->ExceptionCode = EXCEPTION_INT_OVERFLOW; break;
        case FPE_FLTDIV: record->ExceptionCode = EXCEPTION_FLT_DIVIDE_BY_ZERO; break;
        case FPE_FLTOVF: record->ExceptionCode = EXCEPTION_FLT_OVERFLOW; break;
        case FPE_FLTUND: record->ExceptionCode = EXCEPTION_FLT_UNDERFLOW; break;
        case FPE_FLTRES: record->ExceptionCode = EXCEPTION_FLT_INEXACT_RESULT; break;
        case FPE_FLTSUB: record->ExceptionCode = EXCEPTION_ARRAY_BOUNDS_EXCEEDED; break;
        default: record->ExceptionCode = EXCEPTION_FLT_INVALID_OPERATION; break;
        }
        break;
    case SIGILL:
        record->ExceptionCode = (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
                                    ? EXCEPTION_PRIV_INSTRUCTION
                                    : EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    default: record->ExceptionCode = EXCEPTION_NONCONTINUABLE_EXCEPTION; break;
    }
}

uint64_t winexcept_ProgramCounter(const CONTEXT* context) {
    return (context->ContextFlags & CONTEXT_ARM64) ? context->Arm64.Pc : context->Eip;
}

uint64_t winexcept_StackPointer(const CONTEXT* context) {
    return (context->ContextFlags & CONTEXT_ARM64) ? context->Arm64.Sp : context->Esp;
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    ensureInstalled();
    if (!tlsAltStack) winexcept_InitThread();
    return winexcept.filter.exchange(filter);
}

int winexcept_InitThread(void) {
    if (tlsAltStack) return 1;
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return 0;
    stack_t altStack;
    memset(&altStack, 0, sizeof altStack);
    altStack.ss_sp = stack;
    altStack.ss_size = kAltStackSize;
    if (sigaltstack(&altStack, nullptr) != 0) {
        munmap(stack, kAltStackSize);
        return 0;
    }
    tlsAltStack = stack;
    return 1;
}

uint32_t winexcept_Try(WinExceptBodyFn body, void* arg, WinExceptFilterFn filter, void* filterArg,
                       EXCEPTION_RECORD* caught) {
    if (!body) return 0;
    ensureInstalled();
    GuardFrame frame;
    frame.filter = filter;
    frame.filterArg = filterArg;
    frame.outer = tlsGuard;
    frame.depth = tlsDepth;
    memset(&frame.record, 0, sizeof frame.record);
    if (sigsetjmp(frame.jump, 1) == 0) {
        tlsGuard = &frame;
        body(arg);
        tlsGuard = frame.outer;
        return 0;
    }
    // The handler has already unlinked the frame and restored the depth.
    if (caught) *caught = frame.record;
    return frame.record.ExceptionCode;
}

int winexcept_ReadMemory(void* dest, const void* address, size_t size) {
    if (size == 0) return 1;
    if (!dest) return 0;
    struct iovec local = {dest, size};
    struct iovec remote = {(void*)address, size};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == (ssize_t)size) return 1;
    if (got >= 0 || errno == EFAULT) return 0;
    // Not permitted here (a seccomp filter, an old kernel): go through the pipe.
    ensureInstalled();
    return readThroughPipe(dest, address, size);
}
