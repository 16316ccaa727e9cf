// The program's start-up against a settings file of 20,000 values: a fresh
// process reads the settings it needs through the registry module. Each
// iteration forks a child, so nothing the parent has read is reused, and the
// time is wall-clock time (the work happens in the child).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/winreg.h"
#include "shared/core/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kKeys = 20;
constexpr int kValuesPerKey = 1000;  // 20,000 values in all
constexpr const char* kCompany = "Bench Company";
constexpr const char* kProduct = "Product19";  // the last key: every value before it is read first

void Setup() {
    static testsupport::TempFolder folder("oru_bench_settings");  // removed when the program ends
    static bool done = false;
    if (done) return;
    done = true;
    setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
    char path[1024];
    if (!winreg_GetSettingsPath(path, sizeof path)) abort();
    std::string text = "ORU settings 1\n";
    for (int k = 0; k < kKeys; k++) {
        text += "key \"Software\\\\" + std::string(kCompany) + "\\\\Product" + std::to_string(k) + "\"\n";
        for (int v = 0; v < kValuesPerKey; v++) {
            if (v % 2)
                text += "dword \"Value" + std::to_string(v) + "\" " + std::to_string(v * 7) + "\n";
            else
                text += "sz \"Value" + std::to_string(v) + "\" \"text of value " + std::to_string(v) + "\"\n";
        }
    }
    text += "end\n";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) abort();
}

// A fresh process opens the settings and looks up `lookups` values of its key.
void BM_SettingsStartUp(benchmark::State& state) {
    Setup();
    const int lookups = (int)state.range(0);
    for (auto _ : state) {
        testsupport::ChildResult child = testsupport::RunForked(
            [lookups] {
                registry_SetNames(kCompany, kProduct, "1");
                uint32_t sum = 0;
                for (int i = 0; i < lookups; i++) {
                    int v = i % kValuesPerKey;
                    std::string name = "Value" + std::to_string(v);
                    if (v % 2)
                        sum += registry_ReadDword(name.c_str()) == (uint32_t)(v * 7);
                    else {
                        const char* text = registry_ReadString(name.c_str());
                        sum += text && text[0] == 't';
                    }
                }
                return sum == (uint32_t)lookups ? 0 : 1;
            },
            {}, std::chrono::minutes(30));
        if (child.exitCode != 0) {
            state.SkipWithError("the child did not read every value");
            break;
        }
    }
    state.counters["lookups"] = lookups;
}
BENCHMARK(BM_SettingsStartUp)->Arg(1)->Arg(100)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
