// The mission's string-table chunk of a map file: ids up to the first 0 word,
// then one text per id, each ended by a 0 byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/play/mission.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int started = mission_Init();
    if (!started || size == 0 || size > 1 << 20) return 0;
    if (!mission_AllocStringTable((int32_t)size)) return 0;
    memcpy(mission_GetData()->stringChunk, data, size);
    mission_BuildStringTable();
    const MissionData* m = mission_GetData();
    size_t total = 0;
    for (int32_t i = 0; i < m->stringCount; i++) {
        const char* text = mission_GetString(m->strings[i].id);
        if (text) total += strlen(text);
    }
    (void)total;
    mission_FreeStringTables();
    return 0;
}
