// Fuzzes the positional formatter and the bounded string helpers: whatever
// the text, the arguments and the sizes, nothing is written past the
// destination and every result is terminated within it.
//
// Input: byte 0 the destination size - 1, byte 1 the argument count (taken
// as signed, so counts below 0 and above 9 are tried), then the text and up
// to nine arguments separated by 0x01 bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "shared/core/str.h"

static void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// An exactly sized heap block, so that the address sanitizer sees any overrun.
static std::unique_ptr<char[]> Block(int size) {
    auto block = std::make_unique<char[]>((size_t)size);
    memset(block.get(), 'x', (size_t)size);
    return block;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int destSize = data[0] + 1;
    const int argCount = (int8_t)data[1];
    std::vector<std::string> parts(1);
    for (size_t i = 2; i < size; i++) {
        if (data[i] == 1 && parts.size() < 10)
            parts.emplace_back();
        else
            parts.back() += (char)data[i];
    }
    const std::string& text = parts[0];
    const char* args[9] = {};
    for (size_t i = 1; i < parts.size(); i++) args[i - 1] = parts[i].c_str();
    const int passed = (int)parts.size() - 1;

    auto dest = Block(destSize);
    int count = argCount < passed ? argCount : passed;  // never claim more than were passed
    str_FormatPositionalV(dest.get(), destSize, text.c_str(), count, args);
    Check(strnlen(dest.get(), (size_t)destSize) < (size_t)destSize);
    if (!memchr(text.c_str(), '%', text.size())) Check(strncmp(dest.get(), text.c_str(), (size_t)destSize - 1) == 0);

    // The variadic form with a count larger than what the text asks for.
    auto dest2 = Block(destSize);
    str_FormatPositional(dest2.get(), destSize, text.c_str(), passed < 9 ? passed : 9, args[0], args[1], args[2],
                         args[3], args[4], args[5], args[6], args[7], args[8]);
    Check(strnlen(dest2.get(), (size_t)destSize) < (size_t)destSize);

    // The bounded formatter copies the text as it is, cut to the size.
    auto dest3 = Block(destSize);
    int n = str_SafeSprintf(dest3.get(), destSize, "%s", text.c_str());
    size_t expected = strnlen(text.c_str(), 4095);
    if (expected > (size_t)destSize - 1) expected = (size_t)destSize - 1;
    Check(n == (int)expected && strlen(dest3.get()) == expected);
    Check(memcmp(dest3.get(), text.c_str(), expected) == 0);

    // Copies and appends.
    auto dest4 = Block(destSize);
    int copied = str_SafeCopy(dest4.get(), text.c_str(), destSize);
    Check(copied >= 1 && copied <= destSize && strlen(dest4.get()) == (size_t)copied - 1);
    for (int i = 1; i < (int)parts.size(); i++) {
        str_SafeCat(dest4.get(), parts[i].c_str(), destSize);
        Check(strnlen(dest4.get(), (size_t)destSize) < (size_t)destSize);
    }
    auto padded = Block(destSize);
    str_SafeCopyPadded(padded.get(), text.c_str(), destSize);
    size_t used = strlen(padded.get());
    for (int i = (int)used; i < destSize; i++) Check(padded[(size_t)i] == 0);

    const char* found = str_FindNoCase(text.c_str(), passed ? args[0] : "");
    Check(!found || (found >= text.c_str() && found <= text.c_str() + text.size()));

    // Wide round trip through the code page.
    std::vector<wchar16> wide((size_t)destSize);
    int w = str_ToWide(wide.data(), text.c_str(), destSize);
    if (w > 0) {
        auto back = Block(destSize);
        Check(str_ToNarrow(back.get(), wide.data(), destSize) == w);
        Check(strcmp(back.get(), text.c_str()) == 0);
    }
    return 0;
}
