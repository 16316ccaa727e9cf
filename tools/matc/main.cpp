// matc: compiles material libraries from their readable form and shows any
// library in that form, through the game's own builders, reader and writer:
//
//   matc build DESC.txt OUT.rmt   one stream a material block of DESC.txt
//   matc dump IN.rmt              every material of IN.rmt to standard output
//
// Exit 0 done, 1 a library or description that cannot be read or written
// (the reason on standard error), 2 a bad command line. The readable form is
// described in shared/render/mattext.h and the README beside this file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "shared/core/allocator.h"
#include "shared/core/bsf.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/matscript.h"
#include "shared/render/mattext.h"

namespace {

// Build and Dump turn a material library one way and the other, both through a single
// MaterialBuilder reused for each material and a StreamStore over memory. Build parses one block
// at a time into the builder, writes it out as a binary block and adds that to the store under the
// material's name; the store is saved once, after the last block. Dump reads each named stream
// back into the builder and prints it. Both stop at the first failure and return the exit code
// that main hands on.
constexpr const char* kUsage =
    "usage: matc build DESC.txt OUT.rmt   compile a material library\n"
    "       matc dump IN.rmt              print a library's materials\n"
    "       matc --help\n";

// Appends to bytes, so the caller passes an empty vector. Binary mode keeps library bytes and text
// line ends as they are on disk.
bool ReadWhole(const char* path, std::vector<char>* bytes) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart, and
    // it must be asked before fclose.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int Build(const char* descPath, const char* outPath) {
    std::vector<char> text;
    if (!ReadWhole(descPath, &text)) {
        fprintf(stderr, "matc: cannot read %s\n", descPath);
        return 1;
    }
    // Over no bytes the store starts empty whatever is at outPath now.
    StreamStore* store = bsf_OpenBuffer(outPath, "", 0, MTTB_TAG, &allocator_Default);
    MaterialBuilder* b = matscript_CreateFileBuilder(nullptr, &allocator_Default);
    if (!store || !b) {
        fprintf(stderr, "matc: out of memory\n");
        return 1;
    }
    // position and line live outside the loop because the parser moves them on: each call resumes
    // where the previous block ended.
    uint32_t position = 0;
    int line = 0, result = 0, materials = 0;
    char error[256] = "";
    for (;;) {
        // Positive means a material is in the builder, 0 the end of the text, negative an error
        // with its reason in error.
        int parsed = mattext_Parse(b, text.data(), (uint32_t)text.size(), &position, &line, error, sizeof error);
        if (parsed == 0) break;
        if (parsed < 0) {
            fprintf(stderr, "matc: %s: %s\n", descPath, error);
            result = 1;
            break;
        }
        const char* name = matscript_GetName(b);
        uint32_t size = 0;
        // Stays null until the block is written, so the checks before that mark failure by leaving
        // it alone.
        uint8_t* block = nullptr;
        // The writer leaves out a method without passes; say so rather than lose it.
        int empty = -1;
        for (int m = 0; m < matscript_GetMethodCount(b) && empty < 0; m++)
            if (matscript_GetPassCount(b, m) <= 0) empty = m;
        if (empty >= 0) {
            fprintf(stderr, "matc: %s: line %d: method %s of material %s has no pass\n", descPath, line,
                    matscript_GetMethodName(b, empty), name);
        } else if (bsf_HasStream(store, name)) {
            fprintf(stderr, "matc: %s: line %d: material %s given twice\n", descPath, line, name);
        } else if (!(block = matscript_WriteMaterialBlock(b, &allocator_Default, &size))) {
            fprintf(stderr, "matc: %s: line %d: material %s has no method with a pass\n", descPath, line, name);
        } else if (!bsf_AddStream(store, name, block, size)) {
            fprintf(stderr, "matc: cannot add material %s\n", name);
        } else {
            materials++;
        }
        if (block) allocator_Default.free(&allocator_Default, block);
        // One test for every failed branch above: the first three leave block null, and a failed
        // add leaves the name out of the store. A duplicate name is in the store already, so there
        // only the null block stops the loop.
        if (!block || !bsf_HasStream(store, name)) {
            result = 1;
            break;
        }
    }
    if (result == 0 && materials == 0) {
        fprintf(stderr, "matc: %s holds no material\n", descPath);
        result = 1;
    }
    // Reached with result 0 only when every block went in, so a description with one bad material
    // saves nothing.
    if (result == 0 && !bsf_Save(store)) {
        fprintf(stderr, "matc: cannot write %s\n", outPath);
        result = 1;
    }
    matscript_DestroyBuilder(b);
    bsf_Close(store);
    return result;
}

int Dump(const char* inPath) {
    std::vector<char> bytes;
    if (!ReadWhole(inPath, &bytes) || bytes.empty()) {
        fprintf(stderr, "matc: cannot read %s\n", inPath);
        return 1;
    }
    StreamStore* store = bsf_OpenBuffer(inPath, bytes.data(), (uint32_t)bytes.size(), MTTB_TAG, &allocator_Default);
    MaterialBuilder* b = matscript_CreateFileBuilder(nullptr, &allocator_Default);
    int result = store && b ? 0 : 1;
    int materials = 0;
    for (int i = 0; result == 0 && i < bsf_GetStreamCount(store); i++) {
        const char* name = bsf_GetStreamName(store, i);
        if (!name) continue;
        uint32_t size = bsf_GetStreamSize(store, i);
        // At least one byte, so that data() is a real pointer for an empty stream; size itself
        // stays 0.
        std::vector<uint8_t> stream(size ? size : 1);
        if (!bsf_ReadStream(store, i, stream.data(), size) ||
            !matscript_ReadMaterialBuffer(b, stream.data(), size, inPath, name, true)) {
            fprintf(stderr, "matc: %s: material %s cannot be read\n", inPath, name);
            result = 1;
        } else if (!mattext_Print(b, stdout)) {
            fprintf(stderr, "matc: cannot write to standard output\n");
            result = 1;
        }
        materials++;
    }
    // Streams without a name are skipped and not counted, so a store holding only those ends here
    // too.
    if (result == 0 && materials == 0) {
        fprintf(stderr, "matc: %s is no material library\n", inPath);
        result = 1;
    }
    matscript_DestroyBuilder(b);
    bsf_Close(store);
    return result;
}

}  // namespace

// Sends the engine's error reports to standard error, ignoring level and flags. Caption "a" with
// message "b" prints "matc: a: b"; a null caption prints "matc: b".
int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    fprintf(stderr, "matc: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    // Help counts only as the sole argument, so "matc dump -h" is refused here with 2. A file
    // whose name starts with a dash has to be given as "./-name".
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "matc: unknown option %s\n", argv[i]);
            fputs(kUsage, stderr);
            return 2;
        }
    }
    // Only adds a message: no command matches below, so control falls through to the usage text
    // and exit code 2. A known command with the wrong number of arguments gets the usage text
    // alone.
    if (argc > 1 && strcmp(argv[1], "build") != 0 && strcmp(argv[1], "dump") != 0)
        fprintf(stderr, "matc: unknown command %s\n", argv[1]);
    error_Init(ShowReport, nullptr, nullptr, 0, "matc");
    file_Init(nullptr);
    if (argc == 4 && strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    fputs(kUsage, stderr);
    return 2;
}
