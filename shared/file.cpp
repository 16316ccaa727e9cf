// Least form of the file layer.
#include "shared/file.h"
#include <cstdio>

int file_Exists(const char* path) {
    if (!path) return 0;
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}
