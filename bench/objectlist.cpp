// The object list's loading box: the tree filled with 10,000 placed objects
// of eight types (units, buildings and trees, nameless, so each type's items
// share one text) headless, beside inserting the same 10,000 item texts into
// a sorted container, in the same run. The ratio of the two is the price of
// the tree's nodes, counts and sorted insertion over sorting the texts alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <strings.h>

#include <set>
#include <string>
#include <vector>

#include "bench/editor_tables.h"
#include "editor/objpalette.h"
#include "editor/terr.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kTypes[] = {10, 21, 35, 26, 45, 54, 60, 1600};

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::vector<std::string> texts;

bool Prepare(void) {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    // No window of the dialog module is shown: the tree is the model's alone.
    setenv("ORU_HEADLESS", "1", 1);
    if (!benchsupport::ReadEditorTables() || !terr_Init() || !terr_NewMap(256, 256)) return (ready = 0);
    constexpr int typeCount = (int)(sizeof kTypes / sizeof kTypes[0]);
    for (int i = 0; i < kObjects; i++) {
        const ObjDef* def = objdef_GetObjDefByID(kTypes[i % typeCount]);
        if (!def) return (ready = 0);
        TerrObject* o = terr_GetObject(i * 6);
        o->id = def->id;
        o->definition = def;
        o->position[0] = 2.0f + (float)(i % 100) * 5.0f;
        o->position[1] = 2.0f + (float)(i / 100) * 5.0f;
        char text[OBJPALETTE_TEXT_SIZE];
        objpalette_ItemText(o, text, sizeof text);
        texts.emplace_back(text);
    }
    terr_SetObjectCount(kObjects);
    if (!objpalette_Create(nullptr, 4, 4, nullptr, 0)) return (ready = 0);
    return (ready = 1);
}

void BM_ObjectListLoading(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("the demo tables or the object list could not be made");
        return;
    }
    for (auto _ : state) {
        objpalette_ShowLoading();
        benchmark::DoNotOptimize(objpalette_GetCurrentItem());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_SortedTextsInsert(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("the demo tables could not be read");
        return;
    }
    for (auto _ : state) {
        std::multiset<std::string, NoCase> sorted;
        for (const std::string& t : texts) sorted.insert(t);
        benchmark::DoNotOptimize(sorted.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_ObjectListLoading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedTextsInsert)->Unit(benchmark::kMillisecond);
