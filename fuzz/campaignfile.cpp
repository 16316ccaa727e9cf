// Campaign mission list files from outside: read, written back and read
// again; the record never holds a count or a mission beyond its 24.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "shared/data/campaignfile.h"
#include "shared/core/error.h"
#include "shared/core/file.h"

namespace {

int Quiet(const char*, const char*, int, uint32_t) { return 0; }

// A private folder for the input and the written copy, removed at exit.
// Absolute paths: libFuzzer reads its corpus folders relative to the
// current folder, so the target never changes it.
char folder[64];
std::string in, out;

void RemoveFolder() {
    remove(in.c_str());
    remove(out.c_str());
    rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        strcpy(folder, "/tmp/oru_fuzz_cxt_XXXXXX");
        if (!mkdtemp(folder)) abort();
        in = std::string(folder) + "/in.cxt";
        out = std::string(folder) + "/out.cxt";
        atexit(RemoveFolder);
        error_Init(Quiet, nullptr, nullptr, 0, "fuzz");
        file_Init(nullptr);
        started = true;
    }
    if (size > (1 << 16)) return 0;
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);

    static CampaignMissionList list, back;
    campaignfile_Read(&list, in.c_str());
    if (list.missionCount < 0 || list.missionCount > CAMPAIGN_MAX_MISSIONS) __builtin_trap();
    // Every text field stays terminated inside its record.
    if (!memchr(list.mapGraphic, 0, CAMPAIGN_NAME_SIZE)) __builtin_trap();
    for (const CampaignMission& m : list.missions)
        if (!memchr(m.bmsName, 0, CAMPAIGN_NAME_SIZE) || !memchr(m.buttonName, 0, CAMPAIGN_NAME_SIZE)) __builtin_trap();
    if (campaignfile_Write(&list, out.c_str())) {
        campaignfile_Read(&back, out.c_str());
        if (back.missionCount != list.missionCount) __builtin_trap();
    }
    return 0;
}
