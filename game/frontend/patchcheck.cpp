// The game's update check (see patchcheck.h).
//
// The patch library calls GamePatcher's notifications on its own threads;
// they only store values, which this thread reads while it turns frames.
// The result is PATCHCHECK_DECLINED after a refusal, a cancel or an error,
// so the front end never goes on as if the check had passed.
#include "game/frontend/patchcheck.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "game/frontend/imports.h"
#include "game/ui/rwin.h"
#include "patcher/patcher.h"
#include "patcher/patchutil.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"

namespace {

// Texts of the shared table.
enum : int {
    TEXT_PATCH_CONNECTING = 570,
    TEXT_PATCH_NO_CONNECTION = 571,
    TEXT_PATCH_QUESTION = 266,
    TEXT_PATCH_NO_CHANGE_LOG = 560,
    TEXT_PATCH_INSTALLED = 574,
};
constexpr int32_t ANSWER_OK = 1000, ANSWER_YES = 1002, ANSWER_CANCEL = 6;
constexpr const char* kDefaultManifest = "/patch/manifest.xml";

class GamePatcher : public Patcher {
public:
    ~GamePatcher() override { Stop(patcher_FlagWait); }
    bool OnStopped() override {
        active.store(false);
        return true;
    }
    bool OnPatchComplete() override {
        patchComplete.store(true);
        return true;
    }
    bool OnError(int code, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex);
        errorCode.store(code);
        message = text ? text : "";
        return true;
    }
    bool OnFatalError(int code, const char* text) override { return OnError(code, text); }
    bool OnUpdated(const char* path) override {
        filesUpdated.fetch_add(1);
        return true;
    }
    bool OnFileReplaced(const char* path, bool running) override {
        filesReplaced.store(true);
        return false;  // the check relaunches, not the library
    }
    std::string Message() {
        std::lock_guard<std::mutex> lock(mutex);
        return message;
    }
    std::atomic<bool> active{true}, patchComplete{false}, filesReplaced{false};
    std::atomic<int> errorCode{0}, filesUpdated{0};

private:
    std::mutex mutex;
    std::string message;
};

// ---- default hooks

void* DefaultShowBox(const char* text, int buttonSet, void (*answer)(int32_t)) {
    RWin* box = rwin_MessageBox(nullptr, text, "", buttonSet, answer);
    // Without a window to ask in, a question is answered no and a message taken as read.
    if (!box && buttonSet == RWIN_MB_OK) answer(ANSWER_OK);
    if (!box && buttonSet == RWIN_MB_KEEPREVERT) answer(ANSWER_YES + 1);
    return box;
}
void DefaultCloseBox(void* box) { rwin_DestroyWindow((RWin*)box); }
int DefaultPump(void) { return frontendimports_Get()->pumpFrame(); }
void DefaultQuit(void) { frontendimports_Get()->requestQuit(); }

const PatchCheckHooks kDefaults = {DefaultShowBox, DefaultCloseBox, DefaultPump, patchutil_StartProgram, DefaultQuit};

struct CheckState {
    PatchCheckHooks hooks = kDefaults;
    std::atomic<int32_t> answer{0};
    GamePatcher* current = nullptr;
    void* connectBox = nullptr;
    int result = PATCHCHECK_UNDECIDED;
} check;

void TakeAnswer(int32_t answer) { check.answer.store(answer); }

void ConnectAnswer(int32_t answer) {
    check.connectBox = nullptr;  // the pressed box is gone
    if (answer == ANSWER_CANCEL && check.current) check.current->Stop(patcher_FlagWait);
}

// Turns frames until the library is idle or stopped; false when the game shuts down.
bool WaitForLibrary(GamePatcher* p) {
    while (p->IsBusy() && p->active.load())
        if (!check.hooks.pumpFrame()) return false;
    return true;
}

// An OK box, waited for; false when the game shuts down.
bool ShowMessage(const std::string& text) {
    check.answer.store(0);
    check.hooks.showBox(text.c_str(), RWIN_MB_OK, TakeAnswer);
    while (check.answer.load() == 0)
        if (!check.hooks.pumpFrame()) return false;
    return true;
}

void CloseConnectBox(void) {
    if (check.connectBox) check.hooks.closeBox(check.connectBox);
    check.connectBox = nullptr;
}

// This program's words after its name, for the relaunch.
std::vector<std::string> CommandWords(void) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    size_t at = all.find('\0');
    while (at != std::string::npos && at + 1 < all.size()) {
        size_t end = all.find('\0', at + 1);
        if (end == std::string::npos) end = all.size();
        std::string word = all.substr(at + 1, end - at - 1);
        if (word != "/multiple") words.push_back(word);
        at = end;
    }
    return words;
}

int Run(GamePatcher* p, const std::string& host, int port, const std::string& path, int showLog) {
    check.connectBox =
        check.hooks.showBox(text_GetTextOr(TEXT_PATCH_CONNECTING, "Connecting..."), RWIN_MB_CANCEL, ConnectAnswer);
    p->SetOptionFlag(false);
    if (!p->Connect(host.c_str(), port, path.c_str(), 0)) {
        std::string m = p->Message();
        ShowMessage(!m.empty() ? m : text_GetTextOr(TEXT_PATCH_NO_CONNECTION, "No connection."));
        CloseConnectBox();
        return PATCHCHECK_DECLINED;
    }
    if (!WaitForLibrary(p)) return PATCHCHECK_DECLINED;
    if (p->errorCode.load() != 0 || !p->IsManifestLoaded()) {
        CloseConnectBox();
        if (p->errorCode.load() != 0) ShowMessage(p->Message());
        return PATCHCHECK_DECLINED;
    }
    if (p->active.load()) {
        p->Scan(nullptr, 0);
        if (!WaitForLibrary(p)) return PATCHCHECK_DECLINED;
    }
    CloseConnectBox();
    if (!p->active.load() || p->IsCancelled()) return PATCHCHECK_DECLINED;
    if (p->errorCode.load() != 0) {
        ShowMessage(p->Message());
        return PATCHCHECK_DECLINED;
    }
    if (!p->NeedsUpdate()) {
        if (!showLog) {
            auto notes = p->GetChangeList(0);
            ShowMessage(!notes.empty() ? notes.back().second
                                       : text_GetTextOr(TEXT_PATCH_NO_CHANGE_LOG, "No change log available."));
        }
        return PATCHCHECK_RAN;
    }
    char question[520];
    snprintf(question, sizeof question, text_GetTextOr(TEXT_PATCH_QUESTION, "Download %s MB?"),
             patchcheck_SizeText(p->GetDownloadSize("", 0)).c_str());
    check.answer.store(0);
    check.hooks.showBox(question, RWIN_MB_KEEPREVERT, TakeAnswer);
    while (check.answer.load() == 0)
        if (!check.hooks.pumpFrame()) return PATCHCHECK_DECLINED;
    if (check.answer.load() != ANSWER_YES) return PATCHCHECK_DECLINED;
    p->Download(0);
    if (!WaitForLibrary(p)) return PATCHCHECK_DECLINED;
    if (p->errorCode.load() != 0) {
        ShowMessage(p->Message());
        return PATCHCHECK_DECLINED;
    }
    if (p->patchComplete.load() && p->filesUpdated.load() > 0) {
        // The game's files changed under it: start it afresh with its own
        // words and leave.
        p->Relaunch(false);
        check.hooks.quit();
        return PATCHCHECK_RAN;
    }
    ShowMessage(text_GetTextOr(TEXT_PATCH_INSTALLED, "The update is installed."));
    return PATCHCHECK_RAN;
}

}  // namespace

void patchcheck_SetHooks(const PatchCheckHooks* hooks) {
    check.hooks = kDefaults;
    if (!hooks) return;
    if (hooks->showBox) check.hooks.showBox = hooks->showBox;
    if (hooks->closeBox) check.hooks.closeBox = hooks->closeBox;
    if (hooks->pumpFrame) check.hooks.pumpFrame = hooks->pumpFrame;
    if (hooks->startProgram) check.hooks.startProgram = hooks->startProgram;
    if (hooks->quit) check.hooks.quit = hooks->quit;
}

std::string patchcheck_SizeText(int64_t bytes) { return patchutil_Megabytes(bytes); }

int patchcheck_GetResult(void) { return check.result; }

int patch_CheckForUpdate(int showLog) {
    if (check.current) return check.result;  // one check at a time
    check.result = PATCHCHECK_UNDECIDED;
    const char* server = registry_ReadString("PatchServer");
    std::string host = server ? server : "";
    if (host.empty()) {
        // No patch server configured: there is nothing to check against.
        check.result = PATCHCHECK_RAN;
        return check.result;
    }
    uint32_t port = registry_ReadDword("PatchPort");
    if (port == 0 || port > 65535) port = PATCHCHECK_DEFAULT_PORT;
    const char* manifest = registry_ReadString("PatchManifest");
    std::string path = manifest && *manifest ? manifest : kDefaultManifest;
    GamePatcher* p = new GamePatcher;
    p->SetProgramStarter(check.hooks.startProgram);
    p->SetCommandLine(CommandWords());
    check.current = p;
    int result = Run(p, host, (int)port, path, showLog);
    CloseConnectBox();
    check.current = nullptr;
    delete p;
    check.result = result;
    return result;
}
