// The Scripts dialog's lists for a full map of scripts (256 scripts of 16
// conditions and 16 actions), beside the game's script texts on the same
// records in the same run: the editor's lines name teams, groups, units and
// scripts through the map's tables, the game's print numbers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "editor/scriptedit.h"
#include "editor/scripteditdlg.h"
#include "editor/scripttextedit.h"
#include "editor/terr.h"
#include "game/play/scripttext.h"
#include "platform/win32/windlg.h"
#include "shared/core/text.h"

namespace {

// Every form of every kind in turn, with variables that name things that exist.
void Fill(void) {
    static int ready;
    if (ready) return;
    std::ifstream in(ORU_SOURCE_DIR "/data/globaltext.txt", std::ios::binary);
    std::string texts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text_LoadBuffer(texts.data(), (int)texts.size(), 0);
    scriptedit_Init();
    terr_Init();
    terr_NewMap(64, 64);
    for (int g = 1; g < SCRIPTEDIT_GROUPS; g++) scriptedit_SetGroupName(g, "Raiders of the north");
    int condition = 0, action = 0;
    for (int i = 0; i < SCRIPTEDIT_SCRIPTS; i++) {
        ScriptEditRecord* s = scriptedit_GetScript(scriptedit_AddScript());
        s->conditionCount = SCRIPTEDIT_CONDITIONS;
        s->actionCount = SCRIPTEDIT_ACTIONS;
        for (int k = 0; k < SCRIPTEDIT_CONDITIONS; k++, condition++) {
            int kind = 1 + condition % 8, forms = filter_GetSubFilterCount(kind);
            s->conditions[k] =
                scriptbin_Condition(kind, 1 + (condition / 8) % (forms - 1), 1 + k % 15, 3, 2, (uint32_t)(k & 3));
        }
        for (int k = 0; k < SCRIPTEDIT_ACTIONS; k++, action++) {
            int kind = 2 + action % 13, forms = script_GetSubActionCount(kind);
            s->actions[k] = scriptbin_Action(kind, 1 + (action / 13) % (forms - 1), 1 + k % 15, 2, 5, 7);
        }
    }
    ready = 1;
}

void BM_EditorLines(benchmark::State& state) {
    Fill();
    const ScriptTextLabels* labels = scriptedit_TextLabels();
    size_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < scriptedit_GetScriptCount(); i++) {
            const ScriptEditRecord* s = scriptedit_GetScript(i);
            chars += strlen(scriptedit_ScriptLabel(i));
            for (int k = 0; k < s->conditionCount; k++)
                chars += strlen(filter_CreateFilterString(&s->conditions[k], k == s->conditionCount - 1, labels));
            for (int k = 0; k < s->actionCount; k++) chars += strlen(script_CreateActionString(&s->actions[k], labels));
        }
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * SCRIPTEDIT_SCRIPTS * 32);
}
BENCHMARK(BM_EditorLines)->Unit(benchmark::kMillisecond);

void BM_GameLines(benchmark::State& state) {
    Fill();
    size_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < scriptedit_GetScriptCount(); i++) {
            const ScriptEditRecord* s = scriptedit_GetScript(i);
            for (int k = 0; k < s->conditionCount; k++)
                chars += strlen(filter_CreateFilterString(&s->conditions[k], k == s->conditionCount - 1));
            for (int k = 0; k < s->actionCount; k++) chars += strlen(script_CreateActionString(&s->actions[k]));
        }
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * SCRIPTEDIT_SCRIPTS * 32);
}
BENCHMARK(BM_GameLines)->Unit(benchmark::kMillisecond);

// The dialog itself, headless: every script selected in turn, which refills
// the script list and the two lists of the script.
void BM_ScriptsDialog(benchmark::State& state) {
    Fill();
    static benchmark::State* running;
    running = &state;
    windlg_SetDriver(
        [](HWND dialog, int, void*) {
            HWND list = GetDlgItem(dialog, SCRIPTEDIT_SCRIPT_LIST);
            for (auto _ : *running)
                for (int i = 0; i < SCRIPTEDIT_SCRIPTS; i++) windlg_UserSelect(list, i);
            EndDialog(dialog, IDOK);
        },
        nullptr);
    scriptedit_ShowScripts(nullptr, nullptr);
    windlg_SetDriver(nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * SCRIPTEDIT_SCRIPTS * 32);
}
BENCHMARK(BM_ScriptsDialog)->Unit(benchmark::kMillisecond);

}  // namespace
