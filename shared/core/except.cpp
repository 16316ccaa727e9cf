// The crash report.
//
// It is written from inside the exception filter, usually on the alternate
// signal stack, about a program that has just failed. So it trusts nothing it
// reads: the code bytes and the stack are first copied with
// winexcept_ReadMemory, and what cannot be read is written as a marker line
// instead of faulting again (a call through a null function pointer leaves the
// instruction pointer at 0, for one). The application's own data is written by
// a callback under a guard, so a fault there still leaves a complete report.
//
// A busy latch keeps an exception raised while the report is being written
// from starting a second report.
#include "shared/core/except.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "shared/core/error.h"
#include "shared/core/hexdump.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

static const char exceptUnreadable[] = "-- unreadable memory --\n";

static struct {
    std::atomic<int> busy;
    char unknownText[32];
    // Copies of the memory being dumped; kept here rather than on the (small)
    // alternate stack the report usually runs on.
    uint8_t dump[ERROR_MAX_CODE_ROWS * 32 > ERROR_MAX_STACK_WORDS * 4 ? ERROR_MAX_CODE_ROWS * 32
                                                                      : ERROR_MAX_STACK_WORDS * 4];
    uint8_t readable[sizeof dump / 4];
} except;

struct ExceptCodeText {
    uint32_t code;
    const char* text;
};

static const ExceptCodeText exceptTexts[] = {
    {EXCEPTION_DATATYPE_MISALIGNMENT, "a datatype misalignment"},
    {EXCEPTION_BREAKPOINT, "a breakpoint"},
    {EXCEPTION_SINGLE_STEP, "a single step"},
    {EXCEPTION_ACCESS_VIOLATION, "an acess violation"},
    {EXCEPTION_IN_PAGE_ERROR, "an in page error"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "an illegal instruction"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "a non-continuable exception"},
    {EXCEPTION_INVALID_DISPOSITION, "an invalid disposition"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "an array out of bounds"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "a floating-point denormal operand"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "a floating-point divide by zero"},
    {EXCEPTION_FLT_INEXACT_RESULT, "a floating-point inexact result"},
    {EXCEPTION_FLT_INVALID_OPERATION, "a floating-point invalid operation"},
    {EXCEPTION_FLT_OVERFLOW, "a floating-point overflow"},
    {EXCEPTION_FLT_STACK_CHECK, "a floating-point stack check"},
    {EXCEPTION_FLT_UNDERFLOW, "a floating-point overflow"},  // underflow has no text of its own
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "an integer divide by zero"},
    {EXCEPTION_INT_OVERFLOW, "an integer overflow"},
    {EXCEPTION_PRIV_INSTRUCTION, "a priveledged instruction"},
    {EXCEPTION_STACK_OVERFLOW, "a stack overflow"},
};

const char* except_GetExceptionText(uint32_t code) {
    for (const ExceptCodeText& entry : exceptTexts)
        if (entry.code == code) return entry.text;
    snprintf(except.unknownText, sizeof except.unknownText, "an unknown [%08X]", code);
    return except.unknownText;
}

/*
except_DumpMemory

Dumps count units (bytes or 32-bit words) starting at address, with the real
addresses in the address column. Memory that cannot be read is copied as
nothing and shows as one marker line per unreadable stretch.
*/
static void except_DumpMemory(FILE* file, uintptr_t address, int count, int words) {
    const int unitSize = words ? 4 : 1;
    // Readability is checked in pieces of whole rows' worth at most, and never
    // across more than one page boundary per piece.
    const int pieceUnits = words ? 1 : 16;
    size_t total = (size_t)count * (size_t)unitSize;
    if (count <= 0 || total > sizeof except.dump) return;
    int pieces = (count + pieceUnits - 1) / pieceUnits;
    for (int i = 0; i < pieces; i++) {
        size_t offset = (size_t)i * (size_t)pieceUnits * (size_t)unitSize;
        size_t length = (size_t)pieceUnits * (size_t)unitSize;
        if (offset + length > total) length = total - offset;
        except.readable[i] =
            (uint8_t)winexcept_ReadMemory(except.dump + offset, (const void*)(address + offset), length);
    }
    int start = 0;
    while (start < pieces) {
        int end = start;
        while (end < pieces && except.readable[end] == except.readable[start]) end++;
        if (except.readable[start]) {
            int firstUnit = start * pieceUnits;
            int lastUnit = end * pieceUnits < count ? end * pieceUnits : count;
            size_t offset = (size_t)firstUnit * (size_t)unitSize;
            int units = lastUnit - firstUnit;
            if (words) {
                hexdump_DwordsAt(file, except.dump + offset, address + offset, units,
                                 HEXDUMP_ADDRESS | HEXDUMP_REAL_ADDRESS);
                if (units % 8) fputc('\n', file);
            } else {
                hexdump_BytesAt(file, except.dump + offset, address + offset, units,
                                HEXDUMP_ADDRESS | HEXDUMP_REAL_ADDRESS);
                if (units % 16) fputc('\n', file);
            }
        } else {
            fputs(exceptUnreadable, file);
        }
        start = end;
    }
}

/*
except_FormatPath

Puts the report path into the announcement text. The text comes from the
localised table, so it is not used as a printf format: only its first "%s"
is replaced and "%%" becomes "%".
*/
static void except_FormatPath(char* out, int size, const char* text, const char* path) {
    int used = 0;
    int pathDone = 0;
    for (const char* p = text; *p && used < size - 1; p++) {
        if (p[0] == '%' && p[1] == 's' && !pathDone) {
            for (const char* q = path; *q && used < size - 1; q++) out[used++] = *q;
            pathDone = 1;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            out[used++] = '%';
            p++;
        } else {
            out[used++] = *p;
        }
    }
    out[used] = 0;
}

static void except_CallAppData(void* arg) {
    FILE* file = (FILE*)arg;
    error_GetExceptionSettings()->appData(file);
}

static void except_WriteX86Registers(FILE* file, const CONTEXT* context) {
    fputs("\nCPU Registers:\n", file);
    fprintf(file, "EAX: %08llX\tESI: %08llX\n", (unsigned long long)context->Eax, (unsigned long long)context->Esi);
    fprintf(file, "EBX: %08llX\tEDI: %08llX\n", (unsigned long long)context->Ebx, (unsigned long long)context->Edi);
    fprintf(file, "ECX: %08llX\tEBP: %08llX\n", (unsigned long long)context->Ecx, (unsigned long long)context->Ebp);
    fprintf(file, "EDX: %08llX\tESP: %08llX\n", (unsigned long long)context->Edx, (unsigned long long)context->Esp);
    fputs("\n", file);
    fprintf(file, "EIP: %08llX\tEFlags: %08llX\n", (unsigned long long)context->Eip,
            (unsigned long long)context->EFlags);
    fprintf(file, "SegCS: %08llX\tSegSs: %08llX\n", (unsigned long long)context->SegCs,
            (unsigned long long)context->SegSs);
    fputs("\n", file);

    const FLOATING_SAVE_AREA* fpu = &context->FloatSave;
    fputs("\nFPU Registers:\n", file);
    fprintf(file, "ControlWord: %08X\n", fpu->ControlWord);
    fprintf(file, "StatusWord: %08X\n", fpu->StatusWord);
    fprintf(file, "TagWord: %08X\n", fpu->TagWord);
    fprintf(file, "ErrorOffset: %08llX\n", (unsigned long long)fpu->ErrorOffset);
    fprintf(file, "ErrorSelector: %08X\n", fpu->ErrorSelector);
    fprintf(file, "DataOffset: %08llX\n", (unsigned long long)fpu->DataOffset);
    fprintf(file, "DataSelector: %08X\n", fpu->DataSelector);
    fprintf(file, "Cr0NpxState: %08X\n", fpu->Cr0NpxState);
    fputs("RegisterArea:\n", file);
    hexdump_Bytes(file, fpu->RegisterArea, SIZE_OF_80387_REGISTERS, 0);
}

// X0 to X30 two to a line (X29 is the frame pointer, X30 the link register),
// then the stack pointer, the program counter and the flags.
static void except_WriteArm64Registers(FILE* file, const CONTEXT* context) {
    fputs("\nCPU Registers:\n", file);
    for (int i = 0; i < 31; i += 2) {
        if (i + 1 < 31)
            fprintf(file, "X%d: %016llX\tX%d: %016llX\n", i, (unsigned long long)context->Arm64.X[i], i + 1,
                    (unsigned long long)context->Arm64.X[i + 1]);
        else
            fprintf(file, "X%d: %016llX\tSP: %016llX\n", i, (unsigned long long)context->Arm64.X[i],
                    (unsigned long long)context->Arm64.Sp);
    }
    fputs("\n", file);
    fprintf(file, "PC: %016llX\tPSTATE: %08llX\n", (unsigned long long)context->Arm64.Pc,
            (unsigned long long)context->Arm64.Pstate);
    fputs("\n", file);
    fputs("\nFPU Registers:\n", file);
    fprintf(file, "FPCR: %08X\n", context->Arm64.Fpcr);
    fprintf(file, "FPSR: %08X\n", context->Arm64.Fpsr);
}

static void except_WriteBody(FILE* file, const EXCEPTION_RECORD* record, const CONTEXT* context) {
    const ErrorExceptionSettings* settings = error_GetExceptionSettings();

    time_t now = time(nullptr);
    struct tm local;
    char stamp[64] = "";
    if (localtime_r(&now, &local)) asctime_r(&local, stamp);
    fprintf(file, "Exception generated on %s\n", stamp);

    fprintf(file, "%s has generated %s exception at %08llX", settings->appName[0] ? settings->appName : "Module",
            except_GetExceptionText(record->ExceptionCode), (unsigned long long)(uintptr_t)record->ExceptionAddress);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        // Only a write is a write: an instruction fetch (8) reads.
        int write = record->NumberParameters >= 1 && record->ExceptionInformation[0] == EXCEPTION_WRITE_FAULT;
        unsigned long long touched = record->NumberParameters >= 2 ? record->ExceptionInformation[1] : 0;
        fprintf(file, " trying to %s %08llX\n", write ? "write to" : "read from", touched);
    } else {
        fputs("\n", file);
    }

    fprintf(file, "\nContext flags: %08X\n", context->ContextFlags);
    if (context->ContextFlags & CONTEXT_ARM64)
        except_WriteArm64Registers(file, context);
    else
        except_WriteX86Registers(file, context);

    fputs("\nCode Bytes:\n", file);
    int rows = settings->codeRows;
    uintptr_t codeStart = ((uintptr_t)winexcept_ProgramCounter(context) & ~(uintptr_t)31) - (uintptr_t)(rows / 2) * 32;
    except_DumpMemory(file, codeStart, rows * 32, 0);

    fputs("\nStack:\n", file);
    except_DumpMemory(file, (uintptr_t)winexcept_StackPointer(context), settings->stackWords, 1);

    if (settings->appData) {
        fputs("\nApplication Specific Data:\n", file);
        // What has been written must survive whatever the callback does.
        fflush(file);
        if (winexcept_Try(except_CallAppData, file, nullptr, nullptr, nullptr))
            fputs("\n-- Exception Fault in app specific logging function --\n", file);
    }
}

/*
except_WriteReport

Writes the crash report to path. Returns 0 at once while another report is
being written, else 1.
*/
int except_WriteReport(const char* path, EXCEPTION_POINTERS* pointers, int quiet) {
    if (except.busy.exchange(1)) return 0;
    // Nothing to describe or nowhere to write: nothing is written, so nothing is announced.
    // The settings may ask for no report at all.
    if (!path || !pointers || !pointers->ExceptionRecord || !pointers->ContextRecord ||
        (error_GetExceptionSettings()->flags & ERROR_EXCEPT_NO_REPORT)) {
        except.busy = 0;
        return 1;
    }
    FILE* file = fopen(path, "w");
    if (!file) {
        except.busy = 0;
        return 1;
    }
    except_WriteBody(file, pointers->ExceptionRecord, pointers->ContextRecord);
    fclose(file);

    if (!quiet) {
        char message[ERROR_MESSAGE_SIZE];
        except_FormatPath(message, sizeof message,
                          text_GetTextOr(TEXT_EXCEPTION_WRITTEN_ID, "Exception information written to %s"), path);
        REPORT_FULL(ERROR_LEVEL_ERROR, text_GetTextOr(TEXT_EXCEPTION_CAPTION_ID, "Exception Handler"), ERRC_OKCANCEL, 0,
                    "%s", message);
    }
    except.busy = 0;
    return 1;
}

void except_LoadSettings(void) {
    if (registry_ValueExists("ExceptionManagerCacheLines"))
        error_SetCodeDumpSize((int)registry_ReadDword("ExceptionManagerCacheLines"));
    if (registry_ValueExists("ExceptionManagerStackEntries"))
        error_SetStackDumpSize((int)registry_ReadDword("ExceptionManagerStackEntries"));
    if (registry_ValueExists("ExceptionFlags")) error_SetExceptionFlags(registry_ReadDword("ExceptionFlags"));
}

void except_SaveSettings(void) {
    registry_WriteDword("ExceptionManagerCacheLines", (uint32_t)error_GetExceptionSettings()->codeRows);
    registry_WriteDword("ExceptionManagerStackEntries", (uint32_t)error_GetExceptionSettings()->stackWords);
    registry_WriteDword("ExceptionFlags", error_GetExceptionSettings()->flags);
}
