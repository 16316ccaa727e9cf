// Texts from outside through the tokenizer: the first byte steers ungets
// and skips, the rest is the text.
#include "shared/core/tokenizer.h"
#include <cstddef>
#include <cstdint>
#include <vector>
#include "shared/core/allocator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t steer = data[0];
    std::vector<char> text(data + 1, data + size);
    Tokenizer* t = tokenizer_Create(text.data(), (int)text.size(), &allocator_Default);
    if (!t) return 0;
    if (steer & 1) tokenizer_SkipToKind(t, 1 + (steer >> 1) % 5);
    if (steer & 2) tokenizer_SkipToText(t, "material");
    char buffer[17];
    int n = 0;
    while (TokenizerToken* token = tokenizer_NextToken(t)) {
        tokenizer_CopyText(token, buffer, 1 + (steer >> 4));
        tokenizer_TokenIs(token, "Ab");
        if (((steer >> 2) & 3) == 0 && (n & 3) == 1) tokenizer_UngetToken(t);
        n++;
        if (n > 4 * (int)size + 16) __builtin_trap();  // the walk must end
    }
    tokenizer_Destroy(t);
    return 0;
}
