// The demo data set's text table, read from the source tree into the text
// module. True when it held texts. And a table of the test's own texts.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/text.h"
#include "support/file_bytes.h"

namespace testsupport {

inline bool LoadDemoTexts() {
    std::vector<uint8_t> data = ReadFileBytes(ORU_SOURCE_DIR "/data/globaltext.txt");
    return !data.empty() && text_LoadBuffer((const char*)data.data(), (int)data.size(), 0) > 0;
}

// A table whose texts are all empty but those given (ids below TEXT_COUNT).
inline bool LoadTexts(const std::vector<std::pair<int, std::string>>& texts) {
    int last = 0;
    for (const auto& t : texts) last = t.first > last ? t.first : last;
    std::vector<std::string> lines((size_t)last + 1);
    for (const auto& t : texts) lines[(size_t)t.first] = t.second;
    std::string data;
    for (size_t i = 0; i < lines.size(); i++) data += std::to_string(i) + "\t" + lines[i] + "\n";
    return text_LoadBuffer(data.c_str(), (int)data.size(), 0) == (int)lines.size();
}

}  // namespace testsupport
