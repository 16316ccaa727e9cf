// The game's update check against a loopback patch server, with its boxes
// answered by the test and a program starter that only records: declining
// gives result 2 and no relaunch, cancel while connecting stops without a
// question, an accepted patch relaunches the game with its words and
// "/multiple".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "game/frontend/patchcheck.h"
#include "shared/core/registry.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

struct Script {
    std::vector<std::pair<std::string, int>> boxes;  // text and button set, in order shown
    int32_t questionAnswer = 1003;
    bool cancelConnecting = false;
    void (*connectCallback)(int32_t) = nullptr;
    std::vector<std::vector<std::string>> started;
    int quits = 0;
    int pumps = 0;
} script;

void* ShowBox(const char* text, int buttonSet, void (*answer)(int32_t)) {
    script.boxes.push_back({text, buttonSet});
    if (buttonSet == 1) answer(1000);
    if (buttonSet == 3) answer(script.questionAnswer);
    if (buttonSet == 6) script.connectCallback = answer;
    return &script;
}
void CloseBox(void*) {}
int Pump(void) {
    // The player presses Cancel on the connecting box at the first frame.
    if (script.cancelConnecting && script.connectCallback) {
        auto cb = script.connectCallback;
        script.connectCallback = nullptr;
        cb(6);
    }
    // A frame of the game takes its time; 30 s of them at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ++script.pumps < 30000;
}
long Start(const std::string& program, const std::vector<std::string>& args, const std::string&) {
    script.started.push_back(args);
    return 1;
}
void Quit(void) { script.quits++; }

class PatchCheck : public PatchFixture {
protected:
    void SetUp() override {
        PatchFixture::SetUp();
        setenv("XDG_CONFIG_HOME", (canary.Path() / "config").c_str(), 1);
        registry_SetNames("Tests", "PatchCheck", "1");
        registry_WriteString("PatchServer", "127.0.0.1");
        registry_WriteDword("PatchPort", (uint32_t)server.Port());
        registry_WriteString("PatchManifest", "/manifest.xml");
        script = Script();
        PatchCheckHooks hooks = {ShowBox, CloseBox, Pump, Start, Quit};
        patchcheck_SetHooks(&hooks);
        canary.Enter();  // the manifest's files land in the working folder
    }
    void TearDown() override { patchcheck_SetHooks(nullptr); }
};

TEST_F(PatchCheck, DecliningGivesTwoAndNoRelaunch) {
    Serve({{"new.txt", "new"}});
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_DECLINED);
    EXPECT_EQ(patchcheck_GetResult(), PATCHCHECK_DECLINED);
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].second, 3);
    EXPECT_NE(script.boxes[1].first.find("0.00"), std::string::npos) << script.boxes[1].first;
    EXPECT_TRUE(script.started.empty());
    EXPECT_FALSE(fs::exists(canary.Path() / "new.txt"));
}

TEST_F(PatchCheck, CancelWhileConnectingStopsWithoutAQuestion) {
    testsupport::HttpRoute slow;
    slow.body = Manifest({{"new.txt", "new"}});
    slow.delayMs = 3000;
    server.Route("/manifest.xml", slow);
    script.cancelConnecting = true;
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_DECLINED);
    for (auto& box : script.boxes) EXPECT_NE(box.second, 3) << box.first;
    EXPECT_TRUE(script.started.empty());
}

TEST_F(PatchCheck, AnAcceptedPatchRelaunchesTheGame) {
    Serve({{"new.txt", "new"}});
    script.questionAnswer = 1002;
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
    EXPECT_EQ(ReadAll(canary.Path() / "new.txt"), "new");
    ASSERT_EQ(script.started.size(), 1u);
    ASSERT_FALSE(script.started[0].empty());
    EXPECT_EQ(script.started[0].back(), "/multiple");
    EXPECT_EQ(script.quits, 1);
}

TEST_F(PatchCheck, NothingToDoRunsToItsEnd) {
    Serve({});
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
    EXPECT_TRUE(script.started.empty());
    // Without a configured server there is nothing to check.
    registry_WriteString("PatchServer", "");
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
}

}  // namespace
