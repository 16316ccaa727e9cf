// The sound wrapper: the silent state, positional levels, ducking, volumes,
// the cache's entries, the music stream and the music folder scan.
#include <cmath>

#include "tests/shared/sound/sound_fixture.h"

namespace {

using soundtest::SoundTest;
using soundtest::Tone;

// Drives the sound wrapper through its own calls and reads back the levels, statuses and cache
// entries that result. What must be in place as the wrapper opens, such as the fixed sounds, the
// profile's settings or a refusal of the driver, is set before Start; files played by name may be
// written later, since they are loaded on demand. A sound first played by name can then be played
// again by its cache index. Levels reads a sample's two sides, and Pull moves the mixing on where
// a test needs a sound to end.
class Wrapper : public SoundTest {};

TEST_F(Wrapper, ARefusedDriverLeavesEverythingSilent) {
    Write("audio/Button_Click1.mp3", soundtest::SilentMp3());
    Write("audio/a.wav", Tone());
    // Set ahead of Start, so that the wrapper meets the refusal while it opens.
    mss_RefuseDriver(1);
    Start();
    const PlayerProfile* p = playerprofile_GetCurrent();
    // The wrapper turns the options off in the current profile itself, so code that asks the
    // profile sees the silence too.
    EXPECT_EQ(p->musicOn + p->effectsOn + p->speechOn + p->ambientOn, 0);
    for (int c = 0; c < MILES_CATEGORIES; c++) EXPECT_EQ(miles_GetData()->volume[c], 0.0f);
    EXPECT_EQ(miles_PlaySample({0, 0, 0, 0, 0, 1, 0, 0}), nullptr);
    // The file is there, so the null comes from the refused driver and not from a missing sound.
    EXPECT_EQ(sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
    EXPECT_EQ(sound_PlaySound("a.wav", 0, 0, 0, "audio", SOUND_ROUTE_VOICE, 0, 0), nullptr);
    EXPECT_EQ(miles_GetCpuPercent(), 0);
}

// Fixed entries keep their places when a file of the list is missing, and
// on-demand entries start at 32 all the same.
TEST_F(Wrapper, FixedEntriesKeepTheirPlacesWithAFileMissing) {
    Write("audio/Button_Click1.mp3", soundtest::SilentMp3());
    Write("audio/Plat_Return2.mp3", soundtest::SilentMp3());
    Write("audio/extra.wav", Tone());
    Start();
    // The count is of loaded entries, not of the highest index: 2 here, though one of the two sits
    // at index 31. It cannot serve as the bound for a valid index.
    EXPECT_EQ(miles_GetData()->cacheCount, 2);
    EXPECT_STREQ(miles_GetData()->cache[31].name, "Plat_Return2.mp3");
    EXPECT_NE(miles_PlaySample({31, 0, 0, 0, 0, 1, 0, 0}), nullptr) << "a fixed entry past the hole plays";
    EXPECT_EQ(miles_PlaySample({5, 0, 0, 0, 0, 1, 0, 0}), nullptr) << "the hole holds nothing";
    ASSERT_NE(sound_PlaySound("extra.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
    EXPECT_STREQ(miles_GetData()->cache[32].name, "extra.wav");
    // Looked at after extra.wav was loaded: an on-demand sound goes to 32 and does not fill a hole
    // among the fixed places.
    EXPECT_EQ(miles_GetData()->cache[2].name[0], 0);
}

TEST_F(Wrapper, IndexesAreValidWhileTheirEntryHoldsData) {
    Start();
    for (int i = 0; i < 3; i++) {
        std::string name = "d" + std::to_string(i) + ".wav";
        Write("audio/" + name, Tone());
        ASSERT_NE(sound_PlaySound(name.c_str(), 0, 0, 0, "audio", 1, 0, 0), nullptr);
    }
    // 32 fixed places (here empty) and 3 on demand: 35 in use at most.
    EXPECT_EQ(miles_PlaySample({40, 0, 0, 0, 0, 1, 0, 0}), nullptr);
    // The last of the three files, at 32 + 2 = 34. Index 40 above lies in the gap between the
    // on-demand entries and the voice's entry at 64.
    EXPECT_NE(miles_PlaySample({34, 0, 0, 0, 0, 1, 0, 0}), nullptr);
    Write("audio/v.wav", Tone());
    Write("audio/amb.wav", Tone());
    EXPECT_NE(sound_PlaySound("v.wav", 0, 0, 0, "audio", SOUND_ROUTE_VOICE, 0, 0), nullptr) << "64";
    EXPECT_NE(sound_PlaySound("amb.wav", 0, 0, 1, "audio", SOUND_ROUTE_AMBIENT_LOOP, 0, 0), nullptr) << "65";
    // One past the ambient loop's entry at 65, the last that holds data.
    EXPECT_EQ(miles_PlaySample({66, 0, 0, 0, 0, 1, 0, 0}), nullptr);
}

// Levels of positional sounds, facing north (heading 0: the facing vector is (0, -1)).
TEST_F(Wrapper, PositionalLevelsFollowDistanceAndDirection) {
    Write("audio/a.wav", Tone());
    Start();
    struct Case {
        const char* what;
        float x, y;
        float first, second;  // expected levels
    };
    // The level falls by 1/32 (0.03125) a cell: 1 - 31.9 / 32 = 0.003125, or about 0.0016 a side
    // once halved. That is still further from 0 than the tolerance of 0.001, so this case differs
    // from the silent one at 32 cells.
    const float near = 1.0f - 31.9f * 0.03125f;
    // At 16 cells the distance leaves 1 - 16 / 32 = 0.5. Ahead, all of it goes to the second
    // level; behind, three quarters of it, 0.375, go to the first. At the listener or square to
    // the side, the two share it evenly.
    const Case cases[] = {
        {"at the listener", 0.0f, 0.0f, 0.5f, 0.5f},
        {"ahead, 16 cells", 0.0f, -16.0f, 0.0f, 0.5f},
        {"behind, 16 cells: three quarters", 0.0f, 16.0f, 0.5f * 0.75f, 0.0f},
        {"to the side, 31.9 cells: very quiet", 31.9f, 0.0f, 0.5f * near, 0.5f * near},
        {"32 cells: silent", 32.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MilesSample* s = miles_PlaySample({32, 0, 0, 0, 0, 1, 0, 0});
        // On the first pass entry 32 is still empty, so the sound is loaded by name and found in
        // slot 0, as nothing else plays. Later passes play the loaded entry by its index.
        if (!s) {
            ASSERT_NE(sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
            s = &miles_GetMutable()->slots[0];
        }
        // The call takes the pointer's address because it may clear it, so a copy is handed over
        // and s stays good for the checks.
        MilesSample* ref = s;
        miles_SetSamplePosition(&ref, c.x, c.y, 0, 0);
        ASSERT_EQ(ref, s) << "a sound without the loop flag keeps playing";
        float l = -1, r = -1;
        Levels(s, &l, &r);
        EXPECT_NEAR(l, c.first, 1e-3);
        EXPECT_NEAR(r, c.second, 1e-3);
        miles_EndSample(s);
    }
}

TEST_F(Wrapper, ALoopOutOfHearingEnds) {
    Write("audio/loop.wav", Tone());
    Start();
    MilesSample* s = sound_PlaySound("loop.wav", 1.0f, 1.0f, 1, "audio", 1, 0, 0);
    ASSERT_NE(s, nullptr);
    MilesSample* ref = s;
    // Past the 32 cells of hearing. A looped sound would go on unheard without end, so it is ended
    // and the caller's pointer cleared; a sound without the loop flag only falls silent.
    miles_SetSamplePosition(&ref, 33.0f, 1.0f, 0, 0);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(AIL_sample_status(miles_Handle(s)), AIL_STATUS_DONE);
}

TEST_F(Wrapper, SoundsOutOfSightAreSilentWhenFogIsShown) {
    Write("audio/a.wav", Tone());
    Start();
    // Cells from x = 5 on are hidden: the sound starts at 6 in the fog and is later moved to 2, in
    // sight.
    miles_SetFogTest([](int x, int y) { return x >= 5 ? 1 : 0; });
    MilesSample* s = sound_PlaySound("a.wav", 6.0f, 1.0f, 0, "audio", 1, 0, 0);
    // A hidden sound is started all the same, at level 0, so that it can be heard once it comes
    // into sight.
    ASSERT_NE(s, nullptr);
    float l = -1, r = -1;
    Levels(s, &l, &r);
    EXPECT_EQ(l + r, 0.0f);
    MilesSample* ref = s;
    miles_SetSamplePosition(&ref, 2.0f, 1.0f, 0, 0);
    Levels(s, &l, &r);
    EXPECT_GT(l + r, 0.0f);
    // The test function is taken out again, so that it does not outlast this test.
    miles_SetFogTest(nullptr);
}

TEST_F(Wrapper, AVoiceHalvesTheOthersAndItsEndRestoresThem) {
    Write("audio/a.wav", Tone());
    Write("audio/b.wav", Tone());
    Write("audio/Tutorial/v.wav", Tone(4410));
    Write("audio/music/Track.wav", Tone(44100 * 2));
    // In percent: 80 gives the stream a level of 0.8, which the voice halves to 0.4.
    playerprofile_GetCurrent()->musicVolume = 80;
    Start();
    sound_PlayMusic("Track.wav");
    float l = 0, r = 0;
    AIL_stream_volume_levels(miles_GetData()->stream, &l, &r);
    EXPECT_NEAR(l, 0.8f, 1e-6);
    MilesSample* a = sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0);
    ASSERT_NE(a, nullptr);
    MilesSample* v = sound_PlaySound("v.wav", 0, 0, 0, "audio\\Tutorial", SOUND_CATEGORY_SPEECH, 0, 0);
    ASSERT_EQ(v, &miles_GetData()->slots[MILES_VOICE_SLOT]);
    Levels(a, &l, &r);
    EXPECT_NEAR(l, 0.5f, 1e-6);
    AIL_stream_volume_levels(miles_GetData()->stream, &l, &r);
    EXPECT_NEAR(l, 0.4f, 1e-6);
    MilesSample* b = sound_PlaySound("b.wav", 0, 0, 0, "audio", 1, 0, 0);
    Levels(b, &l, &r);
    EXPECT_NEAR(l, 0.5f, 1e-6) << "started while the voice plays: half";
    Levels(v, &l, &r);
    EXPECT_NEAR(l, 1.0f, 1e-6) << "the voice itself is not ducked";
    // One more than the 4410 the voice was made with, so the mixing runs past its end.
    Pull(4411);  // the voice ends; its end is answered by the main window
    EXPECT_EQ(AIL_sample_status(miles_Handle(v)), AIL_STATUS_DONE);
    // The levels come back through this call. The music returns to its own 0.8, not to full.
    miles_RestoreVolumes();
    Levels(a, &l, &r);
    EXPECT_NEAR(l, 1.0f, 1e-6);
    Levels(b, &l, &r);
    EXPECT_NEAR(l, 1.0f, 1e-6);
    AIL_stream_volume_levels(miles_GetData()->stream, &l, &r);
    EXPECT_NEAR(l, 0.8f, 1e-6);
}

TEST_F(Wrapper, WithMusicOffAVoiceLeavesTheMusicSilent) {
    playerprofile_GetCurrent()->musicOn = 0;
    Start();
    // Half of nothing is nothing, and the restore must not bring back the profile's music volume
    // while the music is off.
    miles_DuckVolumes(nullptr);
    EXPECT_EQ(miles_GetData()->volume[MILES_MUSIC], 0.0f);
    miles_RestoreVolumes();
    EXPECT_EQ(miles_GetData()->volume[MILES_MUSIC], 0.0f);
}

TEST_F(Wrapper, VolumeSettersClampAndAnswerMinusOneForNoChange) {
    Start();
    struct Case {
        float (*set)(float);
        int category;
    };
    for (Case c : {Case{miles_SetMusicVolume, MILES_MUSIC}, Case{miles_SetEffectsVolume, MILES_EFFECTS},
                   Case{miles_SetSpeechVolume, MILES_SPEECH}, Case{miles_SetAmbientVolume, MILES_AMBIENT}}) {
        SCOPED_TRACE(c.category);
        // A setter answers the volume it stored, so 0.25 must differ from what the category had
        // after Start, or this first call would answer -1.
        EXPECT_EQ(c.set(0.25f), 0.25f);
        EXPECT_EQ(c.set(0.25f), -1.0f);
        EXPECT_EQ(c.set(1.5f), 1.0f);
        EXPECT_EQ(c.set(2.0f), -1.0f) << "clamped first: the same";
        EXPECT_EQ(c.set(-3.0f), 0.0f);
        EXPECT_EQ(miles_GetData()->volume[c.category], 0.0f);
    }
}

TEST_F(Wrapper, EffectsVolumeReachesPlayingEffects) {
    Write("audio/a.wav", Tone());
    Start();
    MilesSample* a = sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0);
    ASSERT_NE(a, nullptr);
    miles_SetEffectsVolume(0.3f);
    float l = 0, r = 0;
    Levels(a, &l, &r);
    EXPECT_NEAR(l, 0.3f, 1e-6);
}

TEST_F(Wrapper, MusicPlaysAtSixtyFiveSixtyFourthsOfItsRate) {
    Write("audio/music/Track.wav", Tone(4410));
    Start();
    sound_PlayMusic("Track.wav");
    AilStream* st = miles_GetData()->stream;
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(AIL_stream_user_data(st, 0), 44100);
    // 44100 * 65 / 64 = 44789.06, cut to a whole number. The file's own rate stays in user data 0.
    EXPECT_EQ(AIL_stream_playback_rate(st), 44789u);
    EXPECT_STREQ((const char*)AIL_stream_user_data(st, 1), "Track.wav");
    EXPECT_EQ(AIL_stream_status(st), AIL_STATUS_PLAYING);
    sound_SetMusicEnabled(0);
    sound_PlayMusic("Track.wav");
    EXPECT_EQ(AIL_stream_status(miles_GetData()->stream), AIL_STATUS_STOPPED) << "opened, not started";
}

TEST_F(Wrapper, StopAllPausesAndResumeStartsAgain) {
    Write("audio/a.wav", Tone());
    Write("audio/amb.wav", Tone());
    Write("audio/music/Track.wav", Tone());
    Start();
    sound_PlayMusic("Track.wav");
    MilesSample* a = sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0);
    MilesSample* loop = sound_PlaySound("amb.wav", 0, 0, 1, "audio", SOUND_ROUTE_AMBIENT_LOOP, 0, 0);
    ASSERT_NE(loop, nullptr);
    miles_StopAllSamples();
    EXPECT_EQ(AIL_sample_status(miles_Handle(a)), AIL_STATUS_DONE);
    EXPECT_EQ(AIL_sample_status(miles_Handle(loop)), AIL_STATUS_DONE);
    EXPECT_EQ(AIL_stream_status(miles_GetData()->stream), AIL_STATUS_STOPPED);
    // Brings back the ambient loop and the music, the two that are meant to go on.
    miles_ResumeAudio();
    EXPECT_EQ(AIL_sample_status(miles_Handle(loop)), AIL_STATUS_PLAYING);
    EXPECT_EQ(AIL_stream_status(miles_GetData()->stream), AIL_STATUS_PLAYING);
    miles_StopAmbientLoop();
    // Stopping the loop for good also gives up its entry's data, where the pause above left it to
    // be resumed.
    EXPECT_EQ(miles_GetData()->cache[MILES_AMBIENT_ENTRY].data, nullptr);
}

TEST_F(Wrapper, TheMusicScanCountsMatchesPlusOne) {
    Write("audio/music/QuelA.mp3", "x");
    Write("audio/music/QuelB.mp3", "x");
    Write("audio/music/quelc.MP3", "x");
    Write("audio/music/Vossan1.mp3", "x");
    std::string before = std::filesystem::current_path().string();
    Start();
    // Three names match, quelc.MP3 among them as case does not count, and 3 + 1 = 4. The valid
    // indexes are therefore 0 to 2, not 0 to 3.
    EXPECT_EQ(miles_ScanMusicFolder("Quel*.mp3"), 4);
    EXPECT_EQ(std::filesystem::current_path().string(), before) << "searched by path";
    EXPECT_NE(miles_GetMusicFile(2), nullptr);
    EXPECT_EQ(miles_GetMusicFile(3), nullptr);
    // Without a match the answer is 0, not 1, and the list of the scan before is gone.
    EXPECT_EQ(miles_ScanMusicFolder("JevraTe*.mp3"), 0);
    EXPECT_EQ(miles_GetMusicFile(0), nullptr);
}

TEST_F(Wrapper, TheProviderChoiceOpensTheSoftwareProvider) {
    Start();
    miles_List3DProviders(nullptr);
    ASSERT_EQ(miles_GetData()->providerCount, 1);
}

}  // namespace
