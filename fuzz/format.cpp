#include <cstdint>
#include <cstring>
#include <string>
#include "shared/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    char out[256];
    str_FormatPositional(out, sizeof out, text.c_str(), 2, "first", "second");
    return 0;
}
