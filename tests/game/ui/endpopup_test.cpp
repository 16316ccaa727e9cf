// The mission-end popups on the toolkit: the victory or defeat box with its
// picture window and its one button, the asking boxes with their texts, and
// what closing them does (results, the end of the mission, the pause).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/server.h"
#include "game/sim/teammgr.h"
#include "game/ui/endpopup.h"
#include "game/ui/rwin.h"
#include "platform/miles/mss.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "support/demo_texts.h"
#include "support/interface_host.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "support/wav_bytes.h"

namespace {

class EndPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ResetInterfaceHost();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        endpopup_Install();
        teammgr_ResetTeams();
        for (int team = 1; team <= 2; team++) {
            teammgr_GetTeam(team)->assigned = 1;
            teammgr_GetTeam(team)->attributes |= TEAM_ATTR_IN_USE;
        }
        server_SetLocalPlayer(0, 1, 0);
        missionsetup_Edit()->missiontype = MISSION_TYPE_STANDALONE;
        gameloop_SetState(MAIN_STATE_MISSION);
        gameloop_ClearRequestForTest();
    }
    void TearDown() override {
        gameloop_SetPaused(0);
        missionend_SetHooks(nullptr);
        teammgr_ResetTeams();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        text_Shutdown();
        testsupport::ResetInterfaceHost();
    }
    testsupport::ReportCapture reports;
};

TEST_F(EndPopupTest, TheResultBoxHasItsPictureAndOneButtonAndEndsTheMissionWhenClosed) {
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    RWin* message = rwin_GetChildByID(box, 98);  // under the picture, not behind it
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->text), text_GetText(812));
    EXPECT_EQ(box->font, 9);
    bool picture = false;
    for (int i = 0; i < box->childCount; i++)
        picture |=
            box->children[i]->kind == RWIN_KIND_WINDOW && box->children[i]->x == 147 && box->children[i]->y == 86;
    EXPECT_TRUE(picture);
    RWin* ok = rwin_GetChildByID(box, MISSIONEND_ANSWER_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->y + ok->height, box->height - 80);  // no mission line: 80 above the bottom
    EXPECT_EQ(ok->secondHotKey, 13);                  // Enter answers it
    EXPECT_GE(message->y, 86 + 1);
    EXPECT_EQ(gameloop_IsPaused(), 1);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_OK, 0);
    EXPECT_EQ(endpopup_GetBox(), nullptr);
    EXPECT_EQ(gameloop_IsPaused(), 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
    EXPECT_EQ(missionend_GetData()->resultsValid, 1);
    EXPECT_EQ(mission_GetData()->teamResults[0].allied, 1);
}

TEST_F(EndPopupTest, TheHostLostBoxHasOneButtonAndHoldsTheGameUntilClosed) {
    missionend_ShowPopup(MISSIONEND_HOST_LOST, 0, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->text), text_GetText(1722));
    int buttons = 0;
    for (int i = 0; i < box->childCount; i++) buttons += box->children[i]->kind == RWIN_KIND_BUTTON;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(gameloop_IsPaused(), 1);
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_OK, 0);
    EXPECT_EQ(gameloop_IsPaused(), 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
}

TEST_F(EndPopupTest, ConfirmingTheLoadBoxGoesThroughLoadGame) {
    missionend_ShowPopup(MISSIONEND_LOAD_GAME, 0, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->text), text_GetText(965));
    ASSERT_NE(rwin_GetChildByID(box, MISSIONEND_ANSWER_CONFIRM), nullptr);
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_CONFIRM, 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADGAME);
    EXPECT_EQ(missionend_GetData()->resultsValid, 1);
}

// The tune, heard through the sound wrapper on its manual output: a data
// folder of its own with the tune and a mission track, the music on.
class EndPopupTune : public EndPopupTest {
protected:
    void SetUp() override {
        EndPopupTest::SetUp();
        ASSERT_TRUE(folder.Enter());
        std::filesystem::create_directories(folder.Path() / "audio" / "music");
        // A tenth of a second of the tune; the mission's track longer.
        Write("audio/music/WinMission.wav", testsupport::MakeWav(std::vector<int16_t>(4410, 500), 1, 44100));
        Write("audio/music/LoseMission.wav", testsupport::MakeWav(std::vector<int16_t>(4410, 500), 1, 44100));
        Write("audio/music/Quel1.wav", testsupport::MakeWav(std::vector<int16_t>(44100, 500), 1, 44100));
        PlayerProfile* p = playerprofile_GetCurrent();
        saved = *p;
        p->musicOn = p->effectsOn = 1;
        mss_UseManualOutput(1);
    }
    void TearDown() override {
        miles_Shutdown();
        mss_UseManualOutput(0);
        *playerprofile_GetCurrent() = saved;
        sound_ClearRequests();
        EndPopupTest::TearDown();
    }
    void Start(int musicVolume) {
        playerprofile_GetCurrent()->musicVolume = musicVolume;
        ASSERT_TRUE(miles_Init());
        sound_SetMusicEnabled(1);
        sound_SetEffectsEnabled(1);
    }
    void Write(const std::string& name, const std::string& bytes) {
        FILE* f = fopen((folder / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The music requests since the last clear, oldest first.
    static std::vector<SoundRequest> MusicRequests() {
        std::vector<SoundRequest> out;
        for (int i = sound_GetRequestCount() - 1; i >= 0; i--)
            if (const SoundRequest* r = sound_GetRequest(i); r && r->kind == SOUND_REQUEST_MUSIC) out.push_back(*r);
        return out;
    }
    static float StreamLevel() {
        float l = 0, r = 0;
        AIL_stream_volume_levels(miles_GetData()->stream, &l, &r);
        return l;
    }
    testsupport::TempFolder folder{"oru_endtune"};
    PlayerProfile saved;
};

// The box asks for its tune once on the music stream, however often the
// mission is decided in the frame.
TEST_F(EndPopupTune, TheBoxStartsItsTuneOnceHoweverOftenTheMissionIsDecided) {
    Start(60);
    sound_PlayMusic("Quel1.wav");  // the mission's track
    sound_ClearRequests();
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    RWin* first = endpopup_GetBox();
    ASSERT_NE(first, nullptr);
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);  // a second script, the same frame
    EXPECT_EQ(endpopup_GetBox(), first) << "no second box";
    std::vector<SoundRequest> music = MusicRequests();
    ASSERT_EQ(music.size(), 1u);
    EXPECT_STREQ(music[0].name, "WinMission.mp3");
    EXPECT_STREQ(music[0].path, "audio\\music\\WinMission.mp3");
    rwin_SendMessage(first, RWM_COMMAND, MISSIONEND_ANSWER_OK, 0);
    EXPECT_EQ(MusicRequests().size(), 1u) << "closing the box starts nothing";
    EXPECT_EQ(missionend_GetData()->resultsTeam, 1) << "the first decision stands";
}

// A tune takes the mission track's place twice as loud as the music (at most
// full level), leaves the music volume as the player set it, and ends by
// itself (its end, like any track's, is the main window's to answer).
TEST_F(EndPopupTune, ATuneThatIsThereReplacesTheTrackAndEnds) {
    struct Case {
        int volume;
        float level;
    } cases[] = {{40, 0.8f}, {80, 1.0f}, {0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        Start(c.volume);
        sound_PlayMusic("Quel1.wav");
        AilStream* track = miles_GetData()->stream;
        ASSERT_NE(track, nullptr);
        float volume = miles_GetData()->volume[MILES_MUSIC];
        sound_ClearRequests();
        sound_PlayMusicScaled("WinMission.wav", 2.0f);
        ASSERT_EQ(MusicRequests().size(), 1u);
        EXPECT_EQ(MusicRequests()[0].started, 1);
        EXPECT_NEAR(MusicRequests()[0].level, c.level, 1e-6);
        AilStream* tune = miles_GetData()->stream;
        ASSERT_NE(tune, nullptr);
        EXPECT_STREQ(miles_GetData()->musicTrack, "WinMission.wav") << "the mission's track gave way";
        EXPECT_EQ(miles_IsMusicDone(), 0);
        EXPECT_NEAR(StreamLevel(), c.level, 1e-6);
        EXPECT_EQ(miles_GetData()->volume[MILES_MUSIC], volume) << "the player's music volume stays";
        std::vector<int16_t> out(2 * 44100);
        mss_Pull(miles_GetData()->driver, out.data(), 44100);
        EXPECT_EQ(AIL_stream_status(tune), AIL_STATUS_DONE);
        EXPECT_EQ(miles_IsMusicDone(), 1) << "its end is answered";
        // The next track opens at the music volume again.
        sound_PlayMusic("Quel1.wav");
        EXPECT_NEAR(StreamLevel(), volume, 1e-6);
        miles_Shutdown();
    }
}
}  // namespace
