// Fuzzes the settings file reader: any bytes are either a well-formed file
// or refused, without reading past the input; a well-formed file is written
// back as a file that reads the same and is written back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include "platform/win32/winreg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) memcpy(copy.get(), data, size);
    int valid = winreg_CheckSettingsText(copy.get(), size);
    std::string written;
    if (winreg_RewriteSettingsText(copy.get(), size, &written) != valid) abort();
    if (!valid) return 0;
    std::string again;
    if (!winreg_RewriteSettingsText(written.data(), written.size(), &again) || again != written) abort();
    return 0;
}
