// mathgen: writes the trigonometry tables the engine is built from.
//
//   mathgen <folder>
//
// computes the fixed and float sine and tangent tables from their rules and
// writes "isintable.h", "itantable.h", "sintable.h" and "tantable.h" into the
// folder. The copies in shared/core/ are its output, checked in; a test
// regenerates them and compares byte for byte.
#include <cstdio>
#include <cstring>
#include <string>
#include "shared/core/imath.h"
#include "shared/core/matrix.h"

int main(int argc, char** argv) {
    const char* usage = "usage: mathgen <folder>    write the trigonometry tables into the folder\n";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "mathgen: unknown option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
    }
    if (argc != 2) {
        fputs(usage, stderr);
        return 2;
    }
    std::string folder = argv[1];
    struct {
        const char* name;
        int (*save)(const char*);
    } const tables[] = {
        {"isintable.h", imath_SaveSinTable},
        {"itantable.h", imath_SaveTanTable},
        {"sintable.h", matrix_SaveSinTable},
        {"tantable.h", matrix_SaveTanTable},
    };
    for (const auto& table : tables) {
        std::string path = folder + "/" + table.name;
        if (!table.save(path.c_str())) {
            fprintf(stderr, "mathgen: cannot write %s\n", path.c_str());
            return 1;
        }
        printf("%s\n", path.c_str());
    }
    return 0;
}
