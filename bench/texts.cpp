// Start-up loading of the demo data set's texts, descriptions, team colours
// and campaigns from the source data folder, as the start-up sequence does it.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <string>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/text.h"
#include "shared/data/campaign.h"
#include "shared/data/desc.h"
#include "shared/data/team.h"
#include "tests/support/quiet_errors.h"

namespace {

struct DataFolder {
    DataFolder() {
        testsupport::QuietErrors("bench");
        // The source tree's data folder.
        std::string data = std::string(ORU_SOURCE_DIR) + "/data";
        if (chdir(data.c_str()) != 0) abort();
        file_Init(nullptr);
    }
};

void BM_TextTable(benchmark::State& state) {
    static DataFolder folder;
    for (auto _ : state) benchmark::DoNotOptimize(text_SetDebugMode(0));
    text_Shutdown();
}
BENCHMARK(BM_TextTable)->Unit(benchmark::kMicrosecond);

void BM_TextLookup(benchmark::State& state) {
    static DataFolder folder;
    text_SetDebugMode(0);
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text_GetText(id));
        id = id == TEXT_COUNT - 1 ? 0 : id + 1;
    }
    text_Shutdown();
}
BENCHMARK(BM_TextLookup);

void BM_TextsDescriptionsColoursCampaigns(benchmark::State& state) {
    static DataFolder folder;
    for (auto _ : state) {
        text_SetDebugMode(0);
        desc_Init(0);
        team_ReadTeamColors("teamcolors.tab");
        campaign_Init();
    }
    desc_Shutdown();
    text_Shutdown();
}
BENCHMARK(BM_TextsDescriptionsColoursCampaigns)->Unit(benchmark::kMicrosecond);

}  // namespace
