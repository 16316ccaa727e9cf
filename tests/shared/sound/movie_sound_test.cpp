// A movie's sound through the sound system: the wrapper's start-up routes
// the movie library into the driver's mixer, and what a movie decodes is
// read back from the null output's mix sample for sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bink/bink.h"
#include "platform/miles/mss.h"
#include "shared/sound/miles.h"
#include "tests/shared/sound/sound_fixture.h"
#include "tools/moviegen/moviegen.h"

namespace {

constexpr int kFrames = 12, kFps = 25, kRate = 44100;
// Lossless: the frames' pixels and the PCM sound come back as drawn.
const MovieGenSpec kWithSound = {"ORU", 64, 48, kFrames, kFps, kRate, 1};
const MovieGenSpec kMute = {"ORU", 64, 48, kFrames, kFps, 0, 1};
// The sound the whole movie's frames carry, less a packet of slack.
constexpr int kHeard = kFrames * kRate / kFps - 2048;

class MovieSound : public soundtest::SoundTest {
protected:
    std::string MakeMovie(const MovieGenSpec& spec) {
        std::string path = folder / "m.bik";
        char error[128];
        EXPECT_EQ(moviegen_Write(path.c_str(), &spec, error, sizeof error), 1) << error;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Shows every frame, as the player does, then closes the movie.
    static void PlayThrough(HBINK b) {
        for (int i = 0; i < kFrames; i++) {
            ASSERT_EQ(BinkDoFrame(b), 0) << i;
            if (i + 1 < kFrames) BinkNextFrame(b);
        }
    }
};

// What the movie decodes reaches the mix at the movie's volume: its own
// level unchanged, half, and none (the player mutes a movie it ends early).
TEST_F(MovieSound, TheMoviesSoundReachesTheMixAtItsVolume) {
    Start();
    std::string bytes = MakeMovie(kWithSound);
    struct Case {
        int32_t volume;
        const char* what;
    } cases[] = {{32768, "own level"}, {16384, "half"}, {0, "muted"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0);
        ASSERT_NE(b, nullptr) << BinkGetError();
        EXPECT_EQ(b->HasSound, 1);
        BinkSetVolume(b, 0, c.volume);
        PlayThrough(b);
        std::vector<int16_t> mix = Pull(kHeard);
        int64_t loud = 0;
        for (int i = 0; i < kHeard; i++)
            for (int ch = 0; ch < 2; ch++) {
                int drawn = moviegen_Sample(&kWithSound, i, ch);
                int want = (int)((int64_t)drawn * c.volume / 32768);
                ASSERT_EQ(mix[2 * i + ch], want) << "frame " << i << " channel " << ch;
                loud += want < 0 ? -want : want;
            }
        if (c.volume) {
            EXPECT_GT(loud, 0) << "the test tone is not silence";
        }
        BinkClose(b);
        // Closed with the movie: nothing more of it is heard.
        EXPECT_EQ(Pull(256), std::vector<int16_t>(512, 0));
    }
}

// The movie's sound is mixed with what the game plays: a music stream
// under it is heard added to it.
TEST_F(MovieSound, TheMoviesSoundIsMixedWithTheGamesSounds) {
    Write("hum.wav", soundtest::Tone(44100, 1000));
    Start();
    std::string bytes = MakeMovie(kWithSound);
    AilStream* music = AIL_open_stream(miles_GetData()->driver, "hum.wav", 0);
    ASSERT_NE(music, nullptr) << AIL_last_error();
    AIL_start_stream(music);
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(b, nullptr);
    PlayThrough(b);
    std::vector<int16_t> mix = Pull(4096);
    for (int i = 0; i < 4096; i++)
        for (int ch = 0; ch < 2; ch++)
            ASSERT_EQ(mix[2 * i + ch], moviegen_Sample(&kWithSound, i, ch) + 1000) << i << " " << ch;
    BinkClose(b);
    AIL_close_stream(music);
}

TEST_F(MovieSound, AMovieWithoutSoundPlaysOnInSilence) {
    Start();
    std::string bytes = MakeMovie(kMute);
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(b, nullptr) << BinkGetError();
    EXPECT_EQ(b->HasSound, 0);
    PlayThrough(b);
    EXPECT_EQ(b->FrameNum, (uint32_t)kFrames);
    EXPECT_EQ(Pull(4096), std::vector<int16_t>(2 * 4096, 0));
    BinkClose(b);
}

// Without a driver (the silent state) movies play mute, and a movie left
// open across a restart of the sound system never writes into the closed
// driver's stream: the new driver hears nothing of it.
TEST_F(MovieSound, WithoutTheDriverMoviesPlayMute) {
    std::string bytes = MakeMovie(kWithSound);
    mss_RefuseDriver(1);
    Start();
    HBINK mute = BinkOpenMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(mute, nullptr);
    PlayThrough(mute);
    EXPECT_EQ(mute->FrameNum, (uint32_t)kFrames);
    BinkClose(mute);

    mss_RefuseDriver(0);
    Start();
    HBINK early = BinkOpenMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(early, nullptr);
    ASSERT_EQ(BinkDoFrame(early), 0);
    Start();  // shuts the first driver down and opens another
    for (int i = 1; i < kFrames; i++) {
        BinkNextFrame(early);
        ASSERT_EQ(BinkDoFrame(early), 0);
    }
    EXPECT_EQ(Pull(4096), std::vector<int16_t>(2 * 4096, 0));
    BinkClose(early);
}

}  // namespace
