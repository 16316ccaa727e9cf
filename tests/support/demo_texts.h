// The demo data set's text table, read from the source tree into the text
// module. True when it held texts.
#pragma once
#include <cstdint>
#include <vector>

#include "shared/core/text.h"
#include "support/file_bytes.h"

namespace testsupport {

inline bool LoadDemoTexts() {
    std::vector<uint8_t> data = ReadFileBytes(ORU_SOURCE_DIR "/data/globaltext.txt");
    return !data.empty() && text_LoadBuffer((const char*)data.data(), (int)data.size(), 0) > 0;
}

}  // namespace testsupport
