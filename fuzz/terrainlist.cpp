// Terrain texture lists from outside: the bytes of a list file through the
// reader; every stored row must keep its name inside its slot and its
// colours in 0..255.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/world/terraindraw.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (testsupport::QuietErrors("fuzz_terrainlist"), true);
    (void)quiet;
    static TerrainTextureSet set;
    terrain_ReadTextureList((const char*)data, (uint32_t)size, &set);
    for (int i = 0; i < TERRAIN_LIST_ROWS; i++) {
        if (memchr(set.names[i], 0, TERRAIN_LIST_NAME) == nullptr) __builtin_trap();
        for (int k = 0; k < 3; k++)
            if (set.colours[i][k] < 0 || set.colours[i][k] > 255) __builtin_trap();
    }
    return 0;
}
