// Fuzz target: the patcher's delta merge and its gzip bodies, over arbitrary
// bytes. The first input byte chooses: even merges the rest as a delta over
// a fixed old file (in memory, and through the callbacks with a short old
// file and a cancel); odd inflates it as a body under a small limit. A merge
// that says it succeeded made exactly the length its header announced; an
// inflated body stays inside the limit.
//
// Seeds: deltas made by the encoder and gzip bodies, written by
//
//   fuzz_patchdelta --seeds <folder>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/patchdelta.h"

namespace {

constexpr size_t kInflateLimit = 1 << 20;

const std::vector<unsigned char>& OldFile(void) {
    static std::vector<unsigned char> old;
    if (old.empty()) {
        old.resize(4096);
        for (size_t i = 0; i < old.size(); i++) old[i] = (unsigned char)(i * 7 + (i >> 5));
    }
    return old;
}

// The merge through the callbacks: reads bounded by the old file it was
// given, the writes counted, and a cancel after a number of writes.
struct CountingIo : PatchDeltaIo {
    const std::vector<unsigned char>* old;
    uint64_t oldLength;
    uint64_t written = 0;
    int writes = 0, cancelAfter;
    CountingIo(const std::vector<unsigned char>* o, uint64_t length, int cancel)
        : old(o), oldLength(length), cancelAfter(cancel) {}
    bool ReadOld(uint64_t offset, unsigned char* into, size_t count) override {
        if (offset > oldLength || count > oldLength - offset) abort();  // the merge checks copies first
        memcpy(into, old->data() + offset, count);
        return true;
    }
    bool Write(const unsigned char*, size_t count) override {
        written += count;
        writes++;
        return true;
    }
    bool Cancelled() override { return cancelAfter >= 0 && writes >= cancelAfter; }
};

void Merge(const unsigned char* delta, size_t length) {
    const std::vector<unsigned char>& old = OldFile();
    std::vector<unsigned char> out;
    uint32_t announced = 0;
    bool header = patchdelta_NewLength(delta, length, &announced);
    PatchDeltaFault f = patchdelta_MergeMemory(delta, length, old.data(), old.size(), &out);
    if (f == PatchDeltaFault::None && (!header || out.size() != announced)) abort();
    if (!patchdelta_FaultText(f)) abort();
    for (int cancel : {-1, 2}) {
        CountingIo io(&old, old.size() / 3, cancel);
        PatchDeltaFault g = patchdelta_Merge(delta, length, io.oldLength, &io);
        if (g == PatchDeltaFault::None && io.written != announced) abort();
    }
}

void Inflate(const unsigned char* body, size_t length) {
    std::string out;
    bool gzip = false;
    int r = patchdelta_Gunzip(body, length, kInflateLimit, &out, &gzip);
    if (out.size() > kInflateLimit) abort();
    if (r == 0 && !gzip && out.size() != length) abort();
    if (r != 0 && r != -3 && r != -5 && r != -6) abort();
}

std::vector<unsigned char> Gzip(const std::string& text) {
    std::vector<unsigned char> out(compressBound((uLong)text.size()) + 64);
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = (Bytef*)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

int WriteSeeds(const char* folder) {
    const std::vector<unsigned char>& old = OldFile();
    std::vector<unsigned char> changed(old);
    for (size_t i = 100; i < 300; i++) changed[i] ^= 0x5A;
    changed.insert(changed.begin() + 2000, 64, 'x');
    std::vector<unsigned char> shorter(old.begin() + 512, old.begin() + 1536);
    std::string text;
    for (int i = 0; i < 200; i++) text += "a line of the change list that repeats\n";
    struct Seed {
        const char* name;
        unsigned char kind;
        std::vector<unsigned char> bytes;
    } seeds[] = {
        {"delta-changed", 0, patchdelta_Encode(old.data(), old.size(), changed.data(), changed.size(), 32)},
        {"delta-shorter", 0, patchdelta_Encode(old.data(), old.size(), shorter.data(), shorter.size(), 16)},
        {"delta-literal", 0, patchdelta_Encode(nullptr, 0, changed.data(), 300, 8)},
        {"gzip-text", 1, Gzip(text)},
        {"gzip-empty", 1, Gzip("")},
        {"plain-body", 1, std::vector<unsigned char>(text.begin(), text.begin() + 100)},
    };
    for (const Seed& s : seeds) {
        std::string path = std::string(folder) + "/" + s.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(&s.kind, 1, 1, f) != 1 || fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size() ||
            fclose(f) != 0)
            return fprintf(stderr, "%s: not written\n", path.c_str()), 1;
        printf("%s: %zu bytes\n", path.c_str(), s.bytes.size() + 1);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 18)) return 0;
    // Held in a buffer of exactly their length, so that a read past them is seen.
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (data[0] % 2 == 0)
        Merge(bytes.data(), bytes.size());
    else
        Inflate(bytes.data(), bytes.size());
    return 0;
}
