// The online lobby's chat page taking 1,000 arriving lines: each line is kept
// in the raw history (the last 19) and the visible list is rebuilt from the
// whole history, every line wrapped to the list's width; beside adding the
// same lines to a plain list box, in the same run. The lines are 60 to 300
// characters, so most wrap over two to five rows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/frontend/tarnlobby.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"

namespace {
constexpr int kLines = 1000;

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    const char* words[] = {"the", "north", "ford", "holds", "while", "our", "riders", "circle", "east", "again"};
    for (int i = 0; i < kLines; i++) {
        std::string line = "player" + std::to_string(i % 7) + ": ";
        int length = 60 + (i * 37) % 240;
        for (int w = 0; (int)line.size() < length; w++) line += std::string(words[(i + w) % 10]) + " ";
        lines.push_back(line);
    }
    return lines;
}

RWin* chatPage = nullptr;
RWin* plainList = nullptr;

// The null device, the managers and the toolkit, the lobby screen and a
// plain list box as wide as its chat list.
bool Setup() {
    static int done = 0;
    if (done) return done > 0;
    done = -1;
    testsupport::QuietErrors("bench");
    static testsupport::TempFolder config{"oru_bench_lobbychat"};
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    setenv("ORU_HEADLESS", "1", 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Lobby Chat Bench", "1");
    if (d3d_Init(nullptr, 0, 0, 0, 0) != 1 || texturemgr_Init(nullptr) != 1) return false;
    if (!materiallist_Init(nullptr) || fontmgr_Init(0) != 1 || primitive_Init(nullptr) != 1) return false;
    if (rwin_Init() != 1) return false;
    RWinDesc root = {};
    if (rwin_CreateMainWindow(nullptr, &root) != 1) return false;
    rwin_SetScreenSize(800, 600);
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.width = 800;
    desc.height = 600;
    desc.proc = tarnlobby_WndProc;
    if (!rwin_CreateWindow(RWIN_KIND_WINDOW, &desc)) return false;
    chatPage = rwin_GetChildByID(rwin_FindWindowByGlobalID(TARNLOBBY_LEFT_TABS_GID), TARNLOBBY_CHAT_PAGE);
    RWin* chat = chatPage ? rwin_GetChildByID(chatPage, TARNLOBBY_CHAT_LIST) : nullptr;
    if (!chat) return false;
    RWinDesc plain = {};
    plain.flags = RWF_VISIBLE;
    plain.width = chat->width;
    plain.height = chat->height;
    plain.font = chat->font;
    plainList = rwin_CreateSized(RWIN_KIND_LISTBOX, &plain, true);
    // Without the font nothing would wrap.
    int32_t width = 0, height = 0;
    if (!plainList || !rwin_GetTextSize(chat->font, "wrap", &width, &height) || width <= 0) return false;
    done = 1;
    return true;
}

void BM_LobbyChatTakes1000Lines(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no runnable folder, null device or font");
    std::vector<std::string> lines = Lines();
    RWin* chat = rwin_GetChildByID(chatPage, TARNLOBBY_CHAT_LIST);
    for (auto _ : state) {
        tarnlobby_ResetForTest();
        for (const std::string& line : lines)
            rwin_SendMessage(chatPage, RWM_COMMAND, TARNLOBBY_CMD_CHAT_LINE, (int64_t)(intptr_t)line.c_str());
        benchmark::DoNotOptimize(rwin_SendMessage(chat, RWM_LB_GETCOUNT, 0, 0));
    }
    if (tarnlobby_HistoryCount() != TARNLOBBY_HISTORY) state.SkipWithError("the history did not fill");
    state.counters["rows"] = (double)rwin_SendMessage(chat, RWM_LB_GETCOUNT, 0, 0);
}
BENCHMARK(BM_LobbyChatTakes1000Lines)->Unit(benchmark::kMillisecond);

void BM_PlainListTakes1000Lines(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no runnable folder, null device or font");
    std::vector<std::string> lines = Lines();
    for (auto _ : state) {
        rwin_SendMessage(plainList, RWM_LB_CLEAR, 0, 0);
        for (const std::string& line : lines)
            rwin_SendMessage(plainList, RWM_LB_ADDITEM, (int64_t)(intptr_t)line.c_str(), 0);
        benchmark::DoNotOptimize(rwin_SendMessage(plainList, RWM_LB_GETCOUNT, 0, 0));
    }
}
BENCHMARK(BM_PlainListTakes1000Lines)->Unit(benchmark::kMillisecond);
}  // namespace
