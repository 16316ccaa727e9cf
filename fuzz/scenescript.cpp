// Scene scripts from outside: every block the reader hands over must have
// terminated texts and counts within their arrays.
#include "game/frontend/scenescript.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/core/error.h"

namespace {

// scenescript_Parse calls this back with a block, and a broken rule traps, which ends the run at
// that input.
void Check(const SceneBlock* block, void* context) {
    (void)context;
    // The search is bounded by the array's size, so a text without its zero byte is reported
    // instead of being read past.
    auto terminated = [](const char* text, size_t size) { return memchr(text, 0, size) != nullptr; };
    if (!terminated(block->name, sizeof block->name) || !terminated(block->fileName, sizeof block->fileName) ||
        !terminated(block->assetName, sizeof block->assetName) || !terminated(block->model, sizeof block->model) ||
        !terminated(block->masterModel, sizeof block->masterModel) ||
        !terminated(block->materialName, sizeof block->materialName))
        __builtin_trap();
    // Both counts are tested before the loop below, which uses psystemCount to index psystems.
    if (block->psystemCount < 0 || block->psystemCount > SCENESCRIPT_MAX_PSYSTEMS) __builtin_trap();
    if (block->idleCount < 0 || block->idleCount > SCENESCRIPT_MAX_IDLES) __builtin_trap();
    for (int i = 0; i < block->psystemCount; i++)
        if (!terminated(block->psystems[i].jointName, sizeof block->psystems[i].jointName) ||
            !terminated(block->psystems[i].fileName, sizeof block->psystems[i].fileName))
            __builtin_trap();
    // The result is dropped; the call is made for its reads of a block that has passed the checks
    // above.
    scenescript_HasMinimumModelInfo(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static's initialiser runs once, so errors are set up on the first input only, before
    // anything is parsed.
    static bool quiet = [] {
        error_Init(nullptr, nullptr, "/dev/null", 0, "fuzz");
        return true;
    }();
    (void)quiet;
    if (size > 1 << 20) return 0;
    scenescript_Parse((const char*)data, (int)size, "fuzz.scn", Check, nullptr);
    return 0;
}
