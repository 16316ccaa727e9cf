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
    int closes = 0, reopens = 0;
    std::vector<std::string> changeLogs;
    // Seen while the check turned frames.
    std::vector<PatchCheckProgress> downloading;
    bool markerWhileDownloading = false;
    std::vector<int> completions;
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
    script.completions.push_back(patchcheck_ActionCompletion());
    PatchCheckProgress progress;
    if (patchcheck_GetProgress(&progress) && progress.downloading) {
        script.downloading.push_back(progress);
        script.markerWhileDownloading |= fs::exists(PATCHCHECK_MARKER);
    }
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
void CloseArchives(void) { script.closes++; }
void ReopenArchives(void) { script.reopens++; }
void ShowChangeLog(const char* text) { script.changeLogs.push_back(text); }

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
        PatchCheckHooks hooks = {ShowBox, CloseBox, Pump, Start, Quit, CloseArchives, ReopenArchives, ShowChangeLog};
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
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(script.reopens, 0) << "the relaunched game opens them";
    EXPECT_EQ(script.changeLogs.size(), 1u);
    EXPECT_FALSE(fs::exists(canary.Path() / PATCHCHECK_MARKER)) << "the download ended";
    EXPECT_EQ(patchcheck_ActionCompletion(), 1);
}

// The download window's values while a slow file arrives: the marker is
// there, the stage label names the file, the size left is shown, and the
// front end's action waits.
TEST_F(PatchCheck, TheDownloadWindowFollowsTheTransfer) {
    Serve({{"big.bin", std::string(300000, 'x')}});
    testsupport::HttpRoute slow;
    slow.body = std::string(300000, 'x');
    slow.delayMs = 300;
    server.Route("/files/big.bin", slow);
    script.questionAnswer = 1002;
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
    ASSERT_FALSE(script.downloading.empty());
    EXPECT_EQ(script.downloading.front().overallPercent, 0) << "the bars start empty, not where the scan left them";
    EXPECT_TRUE(script.markerWhileDownloading);
    bool named = false, remaining = false;
    for (const PatchCheckProgress& p : script.downloading) {
        named |= p.status.find("big.bin") != std::string::npos;
        remaining |= p.remaining.find("kb") != std::string::npos;
        EXPECT_GE(p.filePercent, 0);
        EXPECT_LE(p.overallPercent, 100);
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(remaining) << script.downloading.front().remaining;
    for (int c : script.completions) EXPECT_EQ(c, -1);
    PatchCheckProgress after;
    EXPECT_EQ(patchcheck_GetProgress(&after), 0) << "no check runs";
}

// Once the archives are closed every way out opens them again or relaunches:
// a failed download keeps the game (result 2) and its marker, with the
// archives open again.
TEST_F(PatchCheck, AFailedDownloadReopensTheArchives) {
    Serve({{"new.txt", "new"}});
    testsupport::HttpRoute missing;
    missing.status = 404;
    server.Route("/files/new.txt", missing);
    script.questionAnswer = 1002;
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_DECLINED);
    EXPECT_EQ(patchcheck_ActionCompletion(), 0);
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(script.reopens, 1);
    EXPECT_TRUE(script.started.empty());
    EXPECT_TRUE(fs::exists(canary.Path() / PATCHCHECK_MARKER));
    EXPECT_FALSE(fs::exists(canary.Path() / "new.txt"));
}

TEST(PatchCheckLabels, StageLabelsByFileKind) {
    const int labels[][2] = {{0, 566}, {1, 565}, {2, 304}, {3, 567}, {4, 564}, {5, 568}, {6, 569}, {7, 566}, {-1, 566}};
    for (auto& l : labels) EXPECT_EQ(patchcheck_StatusLabel(l[0]), l[1]) << l[0];
}

TEST_F(PatchCheck, NothingToDoRunsToItsEnd) {
    Serve({});
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
    EXPECT_TRUE(script.changeLogs.empty()) << "the front end's check shows no change log";
    WriteAll(canary.Path() / "changelog.txt", "what changed");
    EXPECT_EQ(patch_CheckForUpdate(0), PATCHCHECK_RAN);
    EXPECT_EQ(script.changeLogs, std::vector<std::string>{"what changed"});
    EXPECT_EQ(script.closes, 0);
    EXPECT_TRUE(script.started.empty());
    // Without a configured server there is nothing to check.
    registry_WriteString("PatchServer", "");
    EXPECT_EQ(patch_CheckForUpdate(1), PATCHCHECK_RAN);
}

}  // namespace
