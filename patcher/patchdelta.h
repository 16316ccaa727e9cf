// Delta files and raw gzip bodies.
//
// A delta (integers big-endian): a format word 1, the new file's length,
// then records to the end: a literal (signed n < 0, then -n bytes) or a copy
// (signed n >= 0, then the offset in the old file of n bytes). The merge
// checks every record against the delta's and the old file's lengths and
// the output against the announced length before anything is kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t patchdelta_Format = 1;
constexpr size_t patchdelta_HeaderSize = 8;
constexpr uint32_t patchdelta_ProgressThreshold = 2097152;  // larger outputs report merge progress

enum class PatchDeltaFault : int {
    None = 0,
    Header,       // shorter than its header
    Truncated,    // a record runs past the data
    BadLength,    // n = INT32_MIN
    CopyOutside,  // a copy beyond the old file
    TooLong,      // the output passes the announced length
    WrongLength,  // the output ends short of the announced length
    Read,         // the old file could not be read
    Write,        // the output could not be written
    Cancelled,
};
const char* patchdelta_FaultText(PatchDeltaFault fault);

// The new length a delta announces; false when it has no header.
bool patchdelta_NewLength(const unsigned char* delta, size_t length, uint32_t* newLength);

// Callbacks of a merge: read old bytes at an offset, write new bytes,
// progress (bytes of the delta consumed) and a cancel test.
struct PatchDeltaIo {
    virtual ~PatchDeltaIo() = default;
    virtual bool ReadOld(uint64_t offset, unsigned char* into, size_t count) = 0;
    virtual bool Write(const unsigned char* data, size_t count) = 0;
    virtual void Progress(size_t consumed) {}
    virtual bool Cancelled() { return false; }
};
PatchDeltaFault patchdelta_Merge(const unsigned char* delta, size_t length, uint64_t oldLength, PatchDeltaIo* io);
// The same into memory (the merge from and to buffers).
PatchDeltaFault patchdelta_MergeMemory(const unsigned char* delta, size_t length, const unsigned char* old,
                                       size_t oldLength, std::vector<unsigned char>* out);
// An encoder of deltas from old to new data (block size at least 1).
std::vector<unsigned char> patchdelta_Encode(const unsigned char* old, size_t oldLength, const unsigned char* now,
                                             size_t nowLength, size_t blockSize);

// Inflates a body that may be gzip data: without the gzip magic the body is
// copied unchanged (returns 0, *gzip false). With it, the header is skipped
// and the deflate data inflated to its end; the trailer's CRC-32 and length
// are checked. Results: 0 done, -3 corrupt data or trailer, -5 truncated,
// -6 output over the limit.
int patchdelta_Gunzip(const unsigned char* in, size_t inLength, size_t outLimit, std::string* out, bool* gzip);
