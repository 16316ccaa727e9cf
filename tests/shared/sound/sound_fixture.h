// The sound wrapper's tests: a fresh data folder with sound files written by
// the test, the profile's sound options on at full volume, and the sound
// system on its manual null output so that nothing ends unless the test
// mixes it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/miles/mss.h"
#include "shared/data/playerprofile.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "tests/support/file_fixture.h"
#include "tests/support/wav_bytes.h"

namespace soundtest {

// A canonical PCM WAV of the given values (interleaved when stereo).
using testsupport::MakeWav;

// Frames of a constant value: long enough that nothing ends by itself.
inline std::string Tone(size_t frames = 44100, int16_t value = 1000, uint32_t rate = 44100) {
    return MakeWav(std::vector<int16_t>(frames, value), 1, rate);
}

// Ten MPEG-1 layer III frames of silence (128 kbit/s, 44,100 Hz).
inline std::string SilentMp3(int frames = 10) {
    std::string frame(417, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)0xFB;
    frame[2] = (char)0x90;
    std::string out;
    for (int i = 0; i < frames; i++) out += frame;
    return out;
}

class SoundTest : public filetest::FileTest {
protected:
    void SetUp() override {
        filetest::FileTest::SetUp();
        PlayerProfile* p = playerprofile_GetCurrent();
        saved = *p;
        p->musicOn = p->effectsOn = p->speechOn = p->ambientOn = 1;
        p->musicVolume = p->effectsVolume = p->speechVolume = p->ambientVolume = 100;
        mss_UseManualOutput(1);
    }
    void TearDown() override {
        miles_Shutdown();
        mss_UseManualOutput(0);
        mss_RefuseDriver(0);
        *playerprofile_GetCurrent() = saved;
        sound_ClearRequests();
        filetest::FileTest::TearDown();
    }
    // Starts the wrapper after the test wrote its files.
    void Start() {
        ASSERT_TRUE(miles_Init());
        sound_SetEffectsEnabled(1);
        sound_SetMusicEnabled(1);
        sound_SetListener(0.0f, 0.0f, 0.0f, 0);
    }
    void Write(const std::string& path, const std::string& bytes) { filetest::WriteBytes(folder / path, bytes); }
    static void Levels(MilesSample* s, float* l, float* r) { AIL_sample_volume_levels(miles_Handle(s), l, r); }
    std::vector<int16_t> Pull(int frames) {
        std::vector<int16_t> out((size_t)frames * 2);
        mss_Pull(miles_GetData()->driver, out.data(), frames);
        return out;
    }
    PlayerProfile saved;
};

}  // namespace soundtest
