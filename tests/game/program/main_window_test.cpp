// The game window's procedure: each message the program handles, the About
// box, and the error reporter's display hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/gameloop.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/program/mainpics.h"
#include "game/program/mainwnd.h"
#include "game/ui/c3.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinmenu.h"
#include "platform/miles/mss.h"
#include "platform/win32/windlg.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "support/program_version.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// Calls the game's window procedure directly with chosen messages and checks the return value, the
// requested program state or the sound data left behind. The fixture gives each test a real
// window, the front-end state and a started sound system. Send bypasses the message queue, so a
// test that depends on posted messages has to empty the queue itself. Program data is global, so
// it is reset before and after each test. The exit menu test at the end stands outside the fixture
// and does its own set-up and reset.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        main_ResetForTest();
        // A window class can be registered only once per process under one name, while SetUp runs
        // for each test; the static flag outlives the fixture objects.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEX wc = {};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = mainwnd_WndProc;
            wc.lpszClassName = "MainWindowTest";
            ASSERT_TRUE(RegisterClassEx(&wc));
            registered = true;
        }
        window = CreateWindowEx(0, "MainWindowTest", "test", WS_CAPTION | WS_SYSMENU, 0, 0, 200, 200, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        main_GetDataForTest()->window = window;
        main_SetState(MAIN_STATE_FRONTEND);
        miles_Init();
    }
    void TearDown() override {
        // The music test has already shut the sound down when it gets here, so a second shutdown
        // has to be harmless.
        miles_Shutdown();
        DestroyWindow(window);
        // Destroying the window posts WM_QUIT; left in the queue, it would turn up in the next
        // test.
        Drain();
        main_ResetForTest();
    }
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return mainwnd_WndProc(window, message, w, l); }
    void Drain() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    HWND window = nullptr;
    // As a member it exists before SetUp runs and until after TearDown, so it spans both.
    testsupport::ReportCapture reports;
};

TEST_F(MainWindow, SizeTracksTheMinimizedFlag) {
    Send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(main_GetData()->minimized, 1);
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    EXPECT_EQ(main_GetData()->minimized, 0);
}

TEST_F(MainWindow, FixedResults) {
    // The rows run in order on one window with no reset between them, so the state check after the
    // loop covers them all. The F10 rows pass 0 as the last parameter, which means Alt is not
    // held.
    struct Case {
        UINT message;
        WPARAM w;
        LPARAM l;
        LRESULT result;
    } cases[] = {
        {WM_ERASEBKGND, 0, 0, 1},         {WM_KEYDOWN, VK_LWIN, 0, 1},   {WM_KEYDOWN, VK_RWIN, 0, 1},
        {WM_ACTIVATE, WA_INACTIVE, 0, 0}, {WM_ACTIVATEAPP, 1, 0, 0},     {WM_SETCURSOR, 0, 0, 0},
        {WM_SYSKEYUP, VK_F10, 0, 0},      {WM_SYSKEYDOWN, VK_F10, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Send(c.message, c.w, c.l), c.result) << "message " << c.message;
    EXPECT_EQ(main_GetRequestedState(), 0) << "F10 alone closes nothing";
}

TEST_F(MainWindow, ACloseRequestsTheQuitStateAndKeepsTheWindow) {
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(main_GetRequestedState(), MAIN_STATE_QUIT);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(MainWindow, AltF4EndsInACloseRequest) {
    // 0x73 is VK_F4, and bit 29 of the last parameter says that Alt is down. The close may arrive
    // as a posted message, hence the Drain before the check.
    Send(WM_SYSKEYDOWN, 0x73, (LPARAM)1 << 29);
    Drain();
    EXPECT_EQ(main_GetRequestedState(), MAIN_STATE_QUIT);
}

TEST_F(MainWindow, DestroyPostsTheQuitMessage) {
    EXPECT_EQ(Send(WM_DESTROY), 0);
    MSG msg;
    // PeekMessage returns true for WM_QUIT too, unlike GetMessage, so the loop reads the queue to
    // its end; the |= keeps the find when other messages follow.
    bool quit = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(MainWindow, MinimizeStopsTheSoundAndRestoreResumesIt) {
    main_GetDataForTest()->fullScreen = 0;
    Send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(miles_GetData()->paused, 1);
    Send(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(miles_GetData()->paused, 0);
    miles_DuckVolumes(nullptr);
    Send(WM_VOICE_SAMPLE_DONE);
    EXPECT_EQ(miles_GetData()->ducked, 0);
}

// The end of a music track starts the mission's next one, but only while
// the music has really ended: an end posted for a track that the
// mission-end tune replaced since must not cut the tune off.
TEST_F(MainWindow, TheEndOfTheMusicIsAnsweredOnlyWhileTheMusicHasEnded) {
    testsupport::TempFolder folder{"oru_mainwnd_music"};
    ASSERT_TRUE(folder.Enter());
    std::filesystem::create_directories("audio/music");
    // Ten MPEG-1 layer III frames of silence, about a quarter of a second.
    std::string frame(417, '\0');
    // The header bytes say MPEG-1 layer III, 128 kbit/s, 44,100 Hz: 144 * 128000 / 44100 gives 417
    // whole bytes a frame. A frame holds 1,152 samples, so ten last 11,520 / 44,100, about 0.26
    // seconds.
    frame[0] = (char)0xFF;
    frame[1] = (char)0xFB;
    frame[2] = (char)0x90;
    std::string track;
    for (int i = 0; i < 10; i++) track += frame;
    FILE* f = fopen("audio/music/JevraTe1.mp3", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(track.data(), 1, track.size(), f);
    fclose(f);
    // SetUp has already started the sound, so it is stopped and started again with manual output
    // on. Playback then advances by what the test pulls, not by the clock.
    miles_Shutdown();
    mss_UseManualOutput(1);
    ASSERT_TRUE(miles_Init());
    sound_SetMusicEnabled(1);
    ASSERT_TRUE(c3_Init());
    c3_SetLocalPlayer(0, 1, 1);  // the faction's tracks: "JevraTe*"
    auto musicRequests = [] {
        int n = 0;
        for (int i = 0; i < sound_GetRequestCount(); i++)
            if (const SoundRequest* r = sound_GetRequest(i); r && r->kind == SOUND_REQUEST_MUSIC) n++;
        return n;
    };
    c3_BeginMission();  // the mission's first track
    // Drops what the mission start requested, so that the counts below come from the two messages
    // alone.
    sound_ClearRequests();
    Send(WM_MUSIC_STREAM_DONE);
    EXPECT_EQ(musicRequests(), 0) << "the music still plays";
    // Room for one second of stereo, 44,100 pairs of samples: well past the end of the
    // quarter-second track.
    std::vector<int16_t> out(2 * 44100);
    mss_Pull(miles_GetData()->driver, out.data(), 44100);
    ASSERT_EQ(miles_IsMusicDone(), 1);
    Send(WM_MUSIC_STREAM_DONE);
    EXPECT_EQ(musicRequests(), 1) << "the next track";
    // Manual output is a global switch, turned off only once the sound that used it is down.
    c3_EndMission();
    c3_Shutdown();
    miles_Shutdown();
    mss_UseManualOutput(0);
    sound_ClearRequests();
}

struct AboutSeen {
    int shown = 0;
    std::string title, date;
};
// Runs while the About box is open, with the test's AboutSeen as arg. It must click OK, or the
// modal box would keep Send from returning. Adding to shown, not setting it, lets the test tell
// one box from several.
void ReadAbout(HWND dialog, int id, void* arg) {
    AboutSeen* seen = (AboutSeen*)arg;
    seen->shown += id == MAINPICS_DLG_ABOUT;
    char text[128] = "";
    GetDlgItemText(dialog, 1000, text, sizeof(text));
    seen->title = text;
    GetDlgItemText(dialog, 1002, text, sizeof(text));
    seen->date = text;
    windlg_UserClick(GetDlgItem(dialog, IDOK));
}

TEST_F(MainWindow, TheAboutCommandOpensTheAboutBox) {
    const std::string title = testsupport::TitleWithVersion() + " (date)";
    snprintf(main_GetDataForTest()->windowTitle, sizeof(main_GetDataForTest()->windowTitle), "%s", title.c_str());
    AboutSeen seen;
    windlg_SetDriver(ReadAbout, &seen);
    Send(WM_COMMAND, MAINWND_CMD_ABOUT, 0);
    // The driver holds a pointer to the local seen, so it is removed before that goes out of
    // scope.
    windlg_SetDriver(nullptr, nullptr);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.title, title);
    EXPECT_NE(seen.date.find(", "), std::string::npos) << "the build date and time";
}

TEST_F(MainWindow, InGameReportsShowNoBox) {
    EXPECT_EQ(main_ErrorMessageBox("text", "caption", ERROR_LEVEL_INGAME, 0), 1);
    // The level here is not the in-game one: the no-display flag alone has to give the same
    // result.
    EXPECT_EQ(main_ErrorMessageBox("text", "caption", ERROR_LEVEL_ERROR, ERRC_NO_DISPLAY), 1);
}

TEST_F(MainWindow, TheRootWindowsCommandsRequestStates) {
    mainwnd_RootWindowProc(nullptr, 102, 2, 0);
    EXPECT_EQ(main_GetRequestedState(), MAIN_STATE_ENDMISSION);
    // Clears the end-mission request, so the next check starts with none pending. The values 2 and
    // 1 are those the exit menu's items carry.
    gameloop_ClearRequestForTest();
    mainwnd_RootWindowProc(nullptr, 102, 1, 0);
    EXPECT_EQ(main_GetRequestedState(), MAIN_STATE_QUIT);
}

}  // namespace

namespace {

TEST(MainExitMenu, OffersExitMissionOnlyInAMission) {
    main_ResetForTest();
    rwin_Init();
    RWinDesc root = {};
    rwin_CreateMainWindow(nullptr, &root);
    main_SetState(MAIN_STATE_MISSION);
    RWin* menu = mainwnd_ShowExitMenu(40, 50);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->kind, RWIN_KIND_POPUPMENU);
    EXPECT_EQ(menu->x, 40);
    int count = 0;
    RWinMenuItem* items = rwin_GetPopupMenuItems(menu, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[0].text, "Exit Mission");
    EXPECT_EQ(items[0].value, 2);
    EXPECT_STREQ(items[1].text, "Exit Program");
    EXPECT_EQ(items[1].value, 1);
    // The menu follows the state at the time of the call: outside a mission the item with value 1
    // moves from index 1 to index 0, so a command is known by its value, not its place.
    main_SetState(MAIN_STATE_FRONTEND);
    menu = mainwnd_ShowExitMenu(0, 0);
    ASSERT_NE(menu, nullptr);
    items = rwin_GetPopupMenuItems(menu, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0].value, 1);
    rwin_Shutdown();
    main_ResetForTest();
}

}  // namespace
