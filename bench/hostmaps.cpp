// The host set-up screen's map list of a folder of 200 multiplayer maps:
// reading every header into the mission list, loading each map's string
// table for its name, adding the items and sorting them by name, beside the
// mission list reader alone on the same folder in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>
#include "game/frontend/lobbybrowser.h"
#include "game/frontend/lobbyhost.h"
#include "game/frontend/missionlist.h"
#include "game/play/bmsformat.h"
#include "game/play/bmslist.h"
#include "game/play/bmsload.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlist.h"
#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/core/util.h"

namespace {
constexpr int kMaps = 200;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

// The demo skirmish map with its header offered for hosting (flag 0x8,
// header value 11 of 0).
std::vector<uint8_t> HostedMap(void) {
    std::vector<uint8_t> file = ReadBytes(std::string(ORU_SOURCE_DIR) + "/tests/fixtures/maps/Twin Fords.bms");
    std::vector<uint8_t> out(file.begin(), file.begin() + (file.size() < 16 ? (long)file.size() : 16));
    static MapHeader header;
    for (size_t at = 16; at + 16 <= file.size();) {
        uint32_t id = byteorder_GetU32(&file[at]), version = byteorder_GetU32(&file[at + 4]);
        uint32_t size = byteorder_GetU32(&file[at + 8]);
        if (at + 16 + size > file.size()) return {};
        std::vector<uint8_t> body(file.begin() + (long)at + 16, file.begin() + (long)(at + 16 + size));
        if (id == BMS_ID_HDR0 && bmsformat_DecodeHeader(body.data(), size, version, &header)) {
            header.flags |= FRONTEND_MAP_MULTIPLAYER;
            header.teamGroupings = 0;
            body.assign(BMS_HEADER_SIZE, 0);
            bmsformat_EncodeHeader(&header, body.data());
            version = 2;
        }
        size_t to = out.size();
        out.resize(to + 16 + body.size());
        byteorder_PutU32(&out[to], id);
        byteorder_PutU32(&out[to + 4], version);
        byteorder_PutU32(&out[to + 8], (uint32_t)body.size());
        memcpy(&out[to + 16], body.data(), body.size());
        at += 16 + size;
    }
    if (out.size() >= 16) byteorder_PutU32(&out[12], util_Crc32(0, out.data() + 16, out.size() - 16));
    return out;
}

// A scratch folder with the maps and a list box to fill, made once.
struct Folder {
    std::filesystem::path root;
    RWin* list = nullptr;
    bool ok = false;
    Folder() {
        root = std::filesystem::temp_directory_path() / ("oru_bench_hostmaps_" + std::to_string(getpid()));
        std::error_code ec;
        std::filesystem::create_directories(root / "maps" / "multiplayer", ec);
        std::vector<uint8_t> map = HostedMap();
        for (int i = 0; i < kMaps && !ec && !map.empty(); i++) {
            // Named out of order, so that the sort has work to do.
            FILE* f = fopen(
                (root / "maps" / "multiplayer" / ("Map " + std::to_string((i * 37) % kMaps) + ".bms")).c_str(), "wb");
            if (!f) break;
            fwrite(map.data(), 1, map.size(), f);
            fclose(f);
        }
        ok = !ec && !map.empty();
        if (ok) std::filesystem::current_path(root, ec);
        ok = ok && !ec;
        file_Init(nullptr);
        bmslist_Init();
        bmsload_Init();
        ok = ok && rwin_Init() == 1;
        RWinDesc desc = {};
        ok = ok && rwin_CreateMainWindow(nullptr, &desc) == 1;
        desc.width = 240;
        desc.height = 365;
        desc.style = 0x10;  // as the screen's: the items keep the order the sort gives
        list = ok ? rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc) : nullptr;
        ok = ok && list;
    }
    ~Folder() {
        frontend_FreeMissionList();
        rwin_Shutdown();
        bmsload_Shutdown();
        bmslist_Shutdown();
        file_Shutdown();
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(root, ec);
    }
};
Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_FillHostMapList(benchmark::State& state) {
    Folder& folder = TheFolder();
    if (!folder.ok) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (auto _ : state) {
        lobby_FillHostMapList(folder.list);
        lobby_SortList(folder.list, LOBBY_SORT_NAME, 1);
        if (rwin_SendMessage(folder.list, RWM_LB_GETCOUNT, 0, 0) != kMaps)
            state.SkipWithError("not every map was listed");
    }
}
BENCHMARK(BM_FillHostMapList)->Unit(benchmark::kMillisecond);

void BM_ReadMissionListAlone(benchmark::State& state) {
    if (!TheFolder().ok) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (auto _ : state) {
        frontend_ReadMissionList(LOBBY_MAP_FOLDER);
        benchmark::DoNotOptimize(frontend_GetMissionList()->count);
    }
}
BENCHMARK(BM_ReadMissionListAlone)->Unit(benchmark::kMillisecond);

}  // namespace
