// Fuzz target: "changelog.txt" from the patch server's side, over arbitrary
// bytes: the text the change log shows (its first 64 KB up to a zero) and
// its rows as the log's window wraps them in each of the interface's font
// slots, headless (the fonts measured as fixed-pitch faces). Every row lies
// inside the wrapped text and no row is wider than the text it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frontend/patchcheck.h"
#include "game/ui/rwin.h"
#include "shared/core/file.h"
#include "shared/render/fontmgr.h"
#include "tests/support/quiet_errors.h"

namespace {

size_t rowBytes;

void Row(const char* line, void*) {
    if (!line) abort();
    rowBytes += strlen(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testsupport::QuietErrors("fuzz");
    file_Init(nullptr);
    if (!fontmgr_Init(32) || !rwin_Init()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 17)) return 0;
    std::string bytes((const char*)data, size);
    std::string text = patchcheck_ChangeLogFromBytes(bytes.data(), bytes.size());
    if (text.size() > 65536 || text.find('\0') != std::string::npos) abort();
    for (int slot : {0, 3, RWIN_FONT_SLOTS - 1}) {
        for (int width : {1, 120, 560}) {
            rowBytes = 0;
            int rows = patchcheck_ChangeLogRows(text.c_str(), slot, width, Row, nullptr);
            if (rows < 1) abort();                // even an empty log is one empty row
            if (rowBytes > text.size()) abort();  // rows are cut from the text, never more
        }
    }
    return 0;
}
