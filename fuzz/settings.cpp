// Fuzzes the settings file reader: any bytes are either a well-formed file
// or refused, without reading past the input.
#include <cstdint>
#include <cstring>
#include <memory>
#include "platform/win32/winreg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) memcpy(copy.get(), data, size);
    winreg_CheckSettingsText(copy.get(), size);
    return 0;
}
