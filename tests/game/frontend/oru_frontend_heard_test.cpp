// What a player hears in the front end: the game program on an X display
// with the audio capture and the sound trace on, three button clicks made
// with xdotool (Single Player, Back, Single Player), then ended. The trace
// holds one started line of the click (the sound cache's first entry,
// "audio\Button_Click1.mp3") for each release, and the capture holds the menu
// music from the start and the click (a 640 Hz chime with its octave) where
// each line puts it, and at three moments spaced as the clicks were: the
// music holds nothing at that octave. The ambience is switched off in the
// profile, so that its noise does not swell over the clicks. Skips without
// the built game program or xdotool's X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shared/data/playerprofile.h"
#include "support/child_process.h"
#include "support/wav_bytes.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point {
    int x, y;
};
constexpr Point Column(int y) { return {200, 200 + y + 24}; }
constexpr Point kSinglePlayer = Column(0), kBack = Column(318);

// The left channel of a 16-bit stereo capture, and its rate; empty when the
// file is no such capture.
std::vector<double> ReadLeft(const std::string& path, uint32_t* rate) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> left;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || (uint8_t)bytes[22] != 2) return left;
    *rate = (uint32_t)(uint8_t)bytes[24] | (uint32_t)(uint8_t)bytes[25] << 8 | (uint32_t)(uint8_t)bytes[26] << 16;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        int16_t v;
        memcpy(&v, bytes.data() + at, 2);
        left.push_back(v);
    }
    return left;
}

// The strength of one frequency in a window (Goertzel), per sample.
double Strength(const std::vector<double>& s, size_t from, size_t count, double hz, uint32_t rate) {
    double k = 2.0 * std::cos(2.0 * kPi * hz / rate), a = 0, b = 0;
    for (size_t i = from; i < from + count && i < s.size(); i++) {
        double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    return std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) / (double)count;
}

double Rms(const std::vector<double>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); i++) sum += s[i] * s[i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

class OruFrontEndHeard : public testsupport::XGameTest {
protected:
    OruFrontEndHeard() : XGameTest("oru_frontend_heard") {}
};

TEST_F(OruFrontEndHeard, MusicPlaysAndEveryButtonClickIsHeard) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    // The ambience off (its noise swells every loop): music and effects are heard.
    PlayerProfile profile;
    playerprofile_SetDefaults(&profile, "Listener");
    profile.ambientOn = 0;
    std::vector<uint8_t> bytes(PLAYERPROFILE_FILE_SIZE + 1);
    int size = playerprofile_WriteBuffer(&profile, bytes.data(), (int)bytes.size());
    ASSERT_EQ(size, PLAYERPROFILE_FILE_SIZE);
    std::ofstream(game.Data() + "/Profile00.ppr", std::ios::binary).write((const char*)bytes.data(), size);
    std::string capture = game / "capture.wav";
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_SOUNDS", "1"}, {"ORU_DEV_AUDIO_CAPTURE", capture}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", std::chrono::seconds(120))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    const std::string kClickLine = "\"audio\\Button_Click1.mp3\"\n";
    std::vector<double> clicked;  // seconds since the start
    size_t n = 0;
    for (Point p : {kSinglePlayer, kBack, kSinglePlayer}) {
        int id = p.y == kBack.y ? 6 : 9;
        ASSERT_TRUE(HoverReaches(p.x, p.y, id)) << child.Errors();
        // The moment the program has the release, which plays the click.
        ASSERT_TRUE(Press(p.x, p.y, id)) << child.Errors();
        clicked.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The click's trace line, then a second and a half: the clicks are
        // told apart in the capture by the spaces between them.
        ASSERT_TRUE(child.WaitForErrorsCount(kClickLine, ++n, std::chrono::seconds(30))) << child.Errors();
        auto after = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < after) usleep(100 * 1000);
    }
    // Twenty seconds in all, and at least eight after the last click: a loaded
    // machine makes the clicks slow, and the music is judged after them.
    auto end = std::max(start + std::chrono::seconds(20),
                        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(clicked.back() + 8.0)));
    while (std::chrono::steady_clock::now() < end) usleep(100 * 1000);
    child.Signal(SIGTERM);
    child.Wait(std::chrono::seconds(30));

    // One started click line a release, each with its place in the capture.
    std::vector<testsupport::Heard> clicks;
    for (const testsupport::Heard& h : testsupport::TracedSounds(child.Errors()))
        if (h.path == "audio\\Button_Click1.mp3") clicks.push_back(h);
    ASSERT_EQ(clicks.size(), 3u) << child.Errors();
    for (const testsupport::Heard& h : clicks) {
        EXPECT_EQ(h.started, 1) << "a click line that did not start: " << h.ms;
        EXPECT_EQ(h.category, 1) << h.ms;
        EXPECT_GE(h.ms, 0) << "the click is placed in the capture";
    }

    uint32_t rate = 0;
    std::vector<double> left = ReadLeft(capture, &rate);
    ASSERT_GT(rate, 0u) << "a capture was written";
    ASSERT_GT(left.size(), (size_t)rate * 10) << "ten seconds or more were captured";
    // The music: sound through the capture's last five seconds, which the
    // eight seconds of waiting put after the last click. The capture starts
    // when the program opens its sound, which a loaded machine delays by
    // many seconds, so the test's clock cannot place the clicks in it.
    EXPECT_GT(Rms(left, left.size() - (size_t)rate * 5, left.size()), 50.0) << "the menu music";

    // The click's octave, window by window (50 ms); a click is a stretch far
    // above the capture's usual level there and a tone, well above the
    // frequencies beside it (the ambience's noise swells at all of them);
    // stretches less than half a second apart are one click.
    const size_t window = rate / 20;
    std::vector<double> level;
    std::vector<bool> tonal;
    for (size_t at = 0; at + window <= left.size(); at += window) {
        double here = Strength(left, at, window, 1280.0, rate);
        double beside = std::max(Strength(left, at, window, 1120.0, rate), Strength(left, at, window, 1440.0, rate));
        level.push_back(here);
        tonal.push_back(here > 3.0 * beside);
    }
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    double usual = sorted[sorted.size() / 2] + 1.0;
    std::vector<double> heard;  // seconds of each loud stretch's start
    for (size_t i = 0; i < level.size(); i++)
        if (level[i] > 4.0 * usual && tonal[i] && (heard.empty() || (double)i / 20.0 - heard.back() > 0.5))
            heard.push_back((double)i / 20.0);
    std::string times;
    for (double t : heard) times += " " + std::to_string(t);
    times += " / clicked";
    for (double t : clicked) {
        double most = 0;
        for (size_t i = (size_t)std::max(0.0, t * 20 - 20); i < level.size() && i < (size_t)(t * 20 + 20); i++)
            most = std::max(most, level[i]);
        times += " " + std::to_string(t) + " (loudest near " + std::to_string(most) + ")";
    }
    // Three of them spaced as the clicks were made: on a loaded machine the
    // mixer can fall behind, and the gap it leaves in the music can sound as
    // one more stretch.
    bool spaced = false;
    for (size_t i = 0; i < heard.size() && !spaced; i++)
        for (size_t j = i + 1; j < heard.size() && !spaced; j++)
            for (size_t k = j + 1; k < heard.size() && !spaced; k++)
                spaced = std::fabs((heard[j] - heard[i]) - (clicked[1] - clicked[0])) < 1.0 &&
                         std::fabs((heard[k] - heard[i]) - (clicked[2] - clicked[0])) < 1.0;
    EXPECT_TRUE(spaced) << "three clicks heard, spaced as they were made, at the usual level " << usual << ":" << times;
    // And each where its trace line puts it: the click's octave stands out in
    // the 300 ms from the line's moment.
    for (const testsupport::Heard& h : clicks) {
        size_t from = (size_t)(h.ms / 50);
        double most = 0;
        for (size_t i = from; i < level.size() && i < from + 6; i++)
            if (tonal[i]) most = std::max(most, level[i]);
        EXPECT_GT(most, 4.0 * usual) << "the click traced at " << h.ms << " ms is heard there:" << times;
    }
}

}  // namespace
