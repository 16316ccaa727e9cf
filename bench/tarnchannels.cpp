// The online adapter's channel list: a reply of 256 channels in reverse
// order taken into the adapter's table (each text converted, cleaned and
// cut, then the table sorted by whole entries), beside a plain sort of the
// same names in the same run, so that one run shows what the adapter's
// handling costs over sorting alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/online/tarn.h"

namespace {

struct Channels {
    std::vector<std::u16string> names, texts;
    std::vector<const char16_t*> namePointers, textPointers;
    std::vector<uint32_t> values;
    Channels() {
        for (int i = TARN_CHANNELS - 1; i >= 0; i--) {
            char name[32];
            snprintf(name, sizeof name, "Oru+Channel%03d", i);
            names.emplace_back(name, name + std::string(name).size());
            texts.push_back(u"topic of " + names.back());
            values.push_back((uint32_t)i);
        }
        for (size_t i = 0; i < names.size(); i++) {
            namePointers.push_back(names[i].c_str());
            textPointers.push_back(texts[i].c_str());
        }
    }
};

void BM_AdapterChannelList(benchmark::State& state) {
    Channels c;
    tarn_Init();
    for (auto _ : state) {
        tarn_OnChannelList(1, 0, c.namePointers.data(), c.textPointers.data(), c.values.data(), c.values.data(),
                           (uint32_t)c.names.size());
        benchmark::DoNotOptimize(tarn_GetData()->channels[0].name[0]);
    }
    tarn_Shutdown();
}
BENCHMARK(BM_AdapterChannelList);

void BM_PlainSortOfTheNames(benchmark::State& state) {
    Channels c;
    for (auto _ : state) {
        std::vector<std::string> names;
        names.reserve(c.names.size());
        for (const std::u16string& n : c.names) names.emplace_back(n.begin(), n.end());
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.front()[0]);
    }
}
BENCHMARK(BM_PlainSortOfTheNames);

}  // namespace
