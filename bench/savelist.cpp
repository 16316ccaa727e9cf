// The load window's list of a folder of 500 saved games: reading every
// header and sorting the entries by date (the exchange sort the window
// runs), beside a plain listing of the same folder's names in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>
#include "game/frontend/savelist.h"
#include "game/play/bmslist.h"
#include "shared/core/file.h"
#include "shared/core/filesearch.h"

namespace {
// Both benchmarks share one scratch folder, built on first use and removed at program exit.
// Building it also makes it the working directory and starts the file and list modules, so the
// benchmarks can pass the relative name "SavedGames". Each must check ok before its timed loop.
constexpr int kSaves = 500;

// A scratch folder with the saved games, made once.
struct Folder {
    std::filesystem::path root;
    bool ok = false;
    Folder() {
        root = std::filesystem::temp_directory_path() / ("oru_bench_savelist_" + std::to_string(getpid()));
        std::error_code ec;
        std::filesystem::create_directories(root / "SavedGames", ec);
        std::string from = std::string(ORU_SOURCE_DIR) + "/tests/fixtures/maps/Ember Hollow.bms";
        for (int i = 0; i < kSaves && !ec; i++) {
            auto to = root / "SavedGames" / ("Save " + std::to_string(i) + ".bms");
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
            // 7919 shares no factor with 500, so the 500 offsets are all different and run from 0
            // to 499 hours in scattered order: save 0 gets 0, save 1 gets 419, save 2 gets 338.
            // The sort therefore has real work to do.
            if (!ec)
                std::filesystem::last_write_time(
                    to, std::filesystem::file_time_type::clock::now() - std::chrono::hours((i * 7919) % kSaves), ec);
        }
        ok = !ec;
        if (ok) std::filesystem::current_path(root, ec);
        ok = ok && !ec;
        file_Init(nullptr);
        bmslist_Init();
    }
    ~Folder() {
        bmslist_Shutdown();
        file_Shutdown();
        std::error_code ec;
        // Step out of the folder before deleting it, as it is still the working directory; the
        // error_code forms keep a failure from throwing out of the destructor.
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(root, ec);
    }
};
Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_ReadAndSortSavedGames(benchmark::State& state) {
    if (!TheFolder().ok) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (auto _ : state) {
        const MissionList* list = bmslist_ReadFolder("SavedGames", 1, 0);
        std::vector<MissionListItem> items((size_t)list->count);
        // Each item carries its index into list->entries. The array is rebuilt every iteration, so
        // the sort never starts from its own earlier result.
        for (int i = 0; i < list->count; i++) items[i] = {list->entries[i].name, i};
        savelist_SortItems(items.data(), list->count, bmslist_CompareDates, 1, list, nullptr);
        benchmark::DoNotOptimize(items.data());
        if (list->count != kSaves) state.SkipWithError("not every saved game was listed");
    }
}
BENCHMARK(BM_ReadAndSortSavedGames)->Unit(benchmark::kMillisecond);

void BM_ListSavedGamesFolder(benchmark::State& state) {
    if (!TheFolder().ok) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (auto _ : state) {
        FileListEntry* files = nullptr;
        int n = bmslist_ListFolder("SavedGames", &files);
        benchmark::DoNotOptimize(n);
        // Freed inside the loop, so lists don't pile up; the release is part of the measured time.
        file_FreeFileList(&files);
    }
}
BENCHMARK(BM_ListSavedGamesFolder)->Unit(benchmark::kMillisecond);
}  // namespace
