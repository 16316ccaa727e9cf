// Sound requests by file name: hearing range, extension rules, the cache's
// on-demand entries and their replacement, voice routing, game messages,
// names from data, and the lengths mission scripts wait for.
#include <cstring>

#include "platform/miles/mssdecode.h"
#include "tests/shared/sound/sound_fixture.h"

namespace {

using soundtest::SoundTest;
using soundtest::Tone;

// Checks how a request by file name becomes a cached file, a playing slot and an entry in the
// request list. A test writes its files, calls Start(), plays through sound_PlaySound or a
// sibling, then inspects the wrapper's cache and slots. The output is manual, so time passes only
// when Pull mixes frames: a sound started without a later Pull is still playing at the next call.
class Requests : public SoundTest {};

// Counts from index 0, not from the first on-demand entry. That works as a count of loaded files
// because nothing here fills the lower entries; on-demand files land from entry 32 up.
int InUse() {
    int n = 0;
    for (int i = 0; i < MILES_DEMAND_END; i++) n += miles_GetData()->cache[i].data != nullptr;
    return n;
}

TEST_F(Requests, OutOfHearingGivesNullWithoutTouchingTheCache) {
    Write("audio/a.wav", Tone());
    Write("audio/b.wav", Tone());
    Start();
    sound_SetListener(10.0f, 10.0f, 0.0f, 0);
    EXPECT_NE(sound_PlaySound("a.wav", 41.0f, 10.0f, 0, "audio", 1, 0, 0), nullptr);  // 31 cells
    EXPECT_EQ(InUse(), 1);
    // b.wav exists, so the null comes from the distance alone: 42 - 10 = 32 cells is already out
    // of hearing, while 31 was heard. The unchanged count shows that the range is checked before
    // the file is loaded.
    EXPECT_EQ(sound_PlaySound("b.wav", 42.0f, 10.0f, 0, "audio", 1, 0, 0), nullptr);  // 32 cells
    EXPECT_EQ(InUse(), 1);
}

TEST_F(Requests, ExtensionRules) {
    Write("audio/ambient/Wind.wav", Tone());
    Write("audio/units/Knighted.mp3", soundtest::SilentMp3());
    Write("audio/units/LevelUp.mp3", soundtest::SilentMp3());
    Start();
    struct Case {
        const char* file;
        const char* folder;
        int category;
        int forceMp3;
        const char* loaded;
    };
    // Only the files in the last column exist on disk. Ambient turns to .wav even with forceMp3
    // set, the others turn to .mp3, and LevelUp.x.wav shows the name being cut at its first dot.
    const Case cases[] = {
        {"Wind.mp3", "audio\\ambient", SOUND_CATEGORY_AMBIENT, 1, "Wind.wav"},
        {"Knighted.wav", "audio\\units", SOUND_CATEGORY_EFFECTS, 1, "Knighted.mp3"},
        {"LevelUp.x.wav", "audio\\units", SOUND_CATEGORY_EFFECTS, 1, "LevelUp.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MilesSample* s = sound_PlaySound(c.file, 0, 0, 0, c.folder, c.category, 0, c.forceMp3);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, c.loaded);
        // Request 0 must name this case's file, even after the earlier cases made requests of
        // their own.
        EXPECT_STREQ(sound_GetRequest(0)->name, c.loaded);
    }
}

TEST_F(Requests, ANameIsCachedOnceWhateverItsFolder) {
    Write("audio/one/same.wav", Tone(1000, 100));
    Write("audio/two/same.wav", Tone(1000, 9000));
    Start();
    ASSERT_NE(sound_PlaySound("same.wav", 0, 0, 0, "audio\\one", 1, 0, 0), nullptr);
    ASSERT_NE(sound_PlaySound("same.wav", 0, 0, 0, "audio\\two", 1, 0, 0), nullptr);
    EXPECT_EQ(InUse(), 1);
    std::vector<int16_t> out = Pull(1);
    // Two voices of the first file give 100 + 100 = 200; had the second folder's file been loaded,
    // the sum would be 9100.
    EXPECT_EQ(out[0], 200) << "both play the first file's data";
}

// The 32 on-demand entries are 32 to 63, filled in order, so s0 sits in 32 and s2 in 34. The 33rd
// file therefore has to push one out.
TEST_F(Requests, AFullCacheReplacesTheFirstEntryNothingPlays) {
    for (int i = 0; i < 33; i++) Write("audio/s" + std::to_string(i) + ".wav", Tone(10));
    Start();
    for (int i = 0; i < 32; i++) {
        ASSERT_NE(sound_PlaySound(("s" + std::to_string(i) + ".wav").c_str(), 0, 0, 0, "audio", 1, 0, 0), nullptr);
        Pull(20);  // played out: its slot is free again
    }
    Pull(20);  // all played out
    EXPECT_EQ(InUse(), 32);
    // Keep entries 32 and 33 playing; 34 is the first that nothing refers to.
    MilesSample* a = miles_PlaySample({32, 0, 0, 1, 0, 1, 0, 0});
    // No Pull may come between these two plays and the next request, or the ten-frame sounds could
    // end and free entry 32 for replacement.
    MilesSample* b = miles_PlaySample({33, 0, 0, 1, 0, 1, 0, 0});
    ASSERT_TRUE(a && b);
    ASSERT_NE(sound_PlaySound("s32.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
    EXPECT_STREQ(miles_GetData()->cache[34].name, "s32.wav");
    EXPECT_STREQ(miles_GetData()->cache[32].name, "s0.wav");
}

TEST_F(Requests, WithEverySlotPlayingANewFileGivesNull) {
    for (int i = 0; i < 33; i++) Write("audio/s" + std::to_string(i) + ".wav", Tone(10));
    Start();
    for (int i = 0; i < 32; i++) {
        ASSERT_NE(sound_PlaySound(("s" + std::to_string(i) + ".wav").c_str(), 0, 0, 0, "audio", 1, 0, 0), nullptr);
        Pull(20);  // played out: its slot is free again
    }
    // Every general slot loops an entry of 32..61.
    Pull(20);
    // Slot i is expected to take entry 32 + i, so the 30 general slots hold entries 32 to 61,
    // while 62 and 63 stay loaded but unused.
    for (int i = 0; i < 30; i++) ASSERT_NE(miles_PlaySample({(uint32_t)(32 + i), 0, 0, 1, 0, 1, 0, 0}), nullptr);
    EXPECT_EQ(sound_PlaySound("s32.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr) << "no free slot";
    // Slot 29 plays entry 61, so ending it frees both a slot and a cache entry below 62.
    miles_EndSample(&miles_GetMutable()->slots[29]);
    ASSERT_NE(sound_PlaySound("s32.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
    // This also shows that the refused request loaded nothing: it would have put s32.wav into
    // entry 62, and the second request would have found it there by name.
    EXPECT_STREQ(miles_GetData()->cache[61].name, "s32.wav") << "entry 61 lost its slot: the first nothing refers to";
}

TEST_F(Requests, ATutorialPathIsAVoiceUnlessAmbient) {
    Write("audio/Tutorial/Intro.mp3", soundtest::SilentMp3(200));
    Write("audio/Tutorial/Intro.wav", Tone());
    Write("audio/a.wav", Tone());
    Start();
    // Started before the voice, so the halved level below proves that ducking reaches sounds
    // already playing.
    MilesSample* a = sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0);
    MilesSample* voice = sound_PlaySound("Intro.mp3", 0, 0, 0, "audio\\Tutorial", 2, 0, 0);
    EXPECT_EQ(voice, &miles_GetData()->slots[MILES_VOICE_SLOT]);
    EXPECT_EQ(miles_GetData()->ducked, 1);
    float l = 0, r = 0;
    AIL_sample_volume_levels(miles_Handle(a), &l, &r);
    EXPECT_NEAR(l, 0.5f, 1e-6);
    // Nothing was mixed since the first voice began, so it is still playing when its only slot is
    // asked for again.
    MilesSample* again = sound_PlaySound("Intro.mp3", 0, 0, 0, "audio\\Tutorial", 2, 0, 0);
    EXPECT_EQ(again, voice) << "the previous voice is ended for the next";
    MilesSample* ambient = sound_PlaySound("Intro.mp3", 0, 0, 0, "audio\\Tutorial", SOUND_CATEGORY_AMBIENT, 0, 0);
    ASSERT_NE(ambient, nullptr);
    EXPECT_NE(ambient, voice);
    // The ambient category changes the extension to .wav, which is why both Intro files are
    // written.
    EXPECT_STREQ(ambient->name, "Intro.wav");
}

TEST_F(Requests, ARepeatedGameMessageIsHeardOnce) {
    Write("audio/GameMessage/GameMessage_60.mp3", soundtest::SilentMp3(100));
    Start();
    sound_PlayGameMessage(60);
    sound_PlayGameMessage(60);
    int started = 0;
    // Summing the started flags catches a second start, and the count of 1 shows that the repeat
    // did not even add a request.
    for (int i = 0; i < sound_GetRequestCount(); i++) started += sound_GetRequest(i)->started;
    EXPECT_EQ(started, 1);
    EXPECT_EQ(sound_GetRequestCount(), 1);
    EXPECT_STREQ(sound_GetRequest(0)->path, "audio\\GameMessage\\GameMessage_60.mp3");
}

TEST_F(Requests, NamesFromDataMustBePlainRelativeNames) {
    Write("audio/a.wav", Tone());
    // Lies beside the audio folder, so the parent-folder names below would reach a real file;
    // their null comes from the name, not from a missing file.
    Write("secret.wav", Tone());
    Start();
    for (const char* name : {"..\\secret.wav", "../secret.wav", "x\\..\\..\\secret.wav", "\\secret.wav",
                             "/tmp/secret.wav", "C:secret.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sound_PlaySound(name, 0, 0, 0, "audio", 1, 0, 0), nullptr);
        EXPECT_FALSE(sound_IsPlainName(name));
    }
    // Two leading dots are refused only as a whole path part, not as the beginning of a file name.
    EXPECT_TRUE(sound_IsPlainName("..a.wav"));
    EXPECT_TRUE(sound_IsPlainName("sub\\a.wav"));
    EXPECT_NE(sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
}

TEST_F(Requests, WithTheEffectsSwitchOffNothingStarts) {
    Write("audio/a.wav", Tone());
    Start();
    // Has to follow Start(), which turns the effects on.
    sound_SetEffectsEnabled(0);
    EXPECT_EQ(sound_PlaySound("a.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
    EXPECT_FALSE(sound_IsEffectsEnabled());
    EXPECT_EQ(sound_PlaySound("missing.wav", 0, 0, 0, "audio", 1, 0, 0), nullptr);
}

// Script voices wait for these lengths: they come from the file alone.
TEST_F(Requests, SampleLengthsAreTheDecodedLengthsEverywhere) {
    Write("audio/v/a.wav", Tone(22050, 5, 44100));                                             // 0.5 s
    // 2 * 11025 interleaved values are 11025 frames, 0.5 s at 22050 Hz; counting values instead of
    // frames would give 1.0.
    Write("audio/v/b.wav", soundtest::MakeWav(std::vector<int16_t>(2 * 11025, 1), 2, 22050));  // 0.5 s stereo
    Write("audio/v/c.mp3", soundtest::SilentMp3(20));
    Write("audio/v/empty.wav", "");
    MssPcm pcm;
    const char* error = nullptr;
    std::string mp3 = soundtest::SilentMp3(20);
    ASSERT_TRUE(mss_DecodeMp3(mp3.data(), mp3.size(), &pcm, &error));
    // Taken from the decoder's own output, so the test assumes nothing about how many PCM frames
    // 20 MPEG frames yield.
    const double mp3Length = (double)pcm.FrameCount() / pcm.rate;
    struct Case {
        const char* path;
        double seconds;
    };
    const Case cases[] = {{"audio\\v\\a.wav", 0.5},
                          {"audio\\v\\b.wav", 0.5},
                          {"audio\\v\\c.mp3", mp3Length},
                          {"audio\\v\\missing.wav", 0.0},
                          {"audio\\v\\empty.wav", 0.0}};
    enum { WITH_DRIVER, WITHOUT_DRIVER, SOUND_OFF };
    for (int setting : {WITH_DRIVER, WITHOUT_DRIVER, SOUND_OFF}) {
        SCOPED_TRACE(setting);
        // Must precede Start(), which opens the driver; the effects switch must follow it, since
        // Start() sets it again.
        mss_RefuseDriver(setting == WITHOUT_DRIVER);
        Start();
        if (setting == SOUND_OFF) sound_SetEffectsEnabled(0);
        for (const Case& c : cases) EXPECT_DOUBLE_EQ(sound_GetSampleLength(nullptr, c.path), c.seconds) << c.path;
        miles_Shutdown();
    }
}

TEST_F(Requests, HeaderEstimatesAnswerZeroForShortFiles) {
    Write("a.wav", Tone(44100));
    Write("short.wav", "RIFF");
    Write("short.mp3", "\xFF");
    Write("c.mp3", soundtest::SilentMp3(100));
    Start();
    EXPECT_NEAR(sound_GetWavDuration("a.wav"), 1.0, 1e-9);
    EXPECT_EQ(sound_GetWavDuration("short.wav"), 0.0);
    EXPECT_EQ(sound_GetWavDuration("none.wav"), 0.0);
    EXPECT_EQ(sound_GetMp3Duration("short.wav"), 0.0) << "reads short.mp3";
    // The estimate counts 38.5 frames a second, about 2.60 s for 100 frames, where the exact rate
    // of 44100 / 1152 gives 2.61. The .wav name is read as c.mp3.
    EXPECT_NEAR(sound_GetMp3Duration("c.wav"), 100.0 / 38.5, 0.1);
}

TEST_F(Requests, PreparedSamplesAreLoadedNotStarted) {
    Write("audio/Tutorial/Hello.mp3", soundtest::SilentMp3(40));
    Start();
    ASSERT_NE(sound_PlaySound("Hello.mp3", 0, 0, 0, "audio\\Tutorial", 2, 0, 0), nullptr);
    MilesSample* s = sound_PrepareSample("Hello.wav");
    ASSERT_NE(s, nullptr);
    // Done means that nothing sounds on the returned sample, though the same file was started as a
    // voice just before.
    EXPECT_EQ(AIL_sample_status(miles_Handle(s)), AIL_STATUS_DONE);
    EXPECT_STREQ(s->name, "Hello.mp3");
    EXPECT_EQ(sound_PrepareSample("Nobody.wav"), nullptr);
}

}  // namespace
