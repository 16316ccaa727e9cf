// The sound system on its manual null output: what the wrapper relies on
// (statuses, loops, callbacks, levels, user words, streams, providers) and
// what the mix holds, read back frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/miles/mss.h"
#include "platform/miles/mssdecode.h"
#include "platform/miles/mssmix.h"
#include "tests/support/temp_folder.h"

namespace {

// A canonical PCM WAV of the given values (interleaved when stereo).
std::vector<uint8_t> MakeWav(const std::vector<int16_t>& values, int channels, uint32_t rate, int bits = 16) {
    // The header takes 44 bytes: the format chunk's length is at 16, its tag at 20, channels at
    // 22, rate at 24, bits at 34, and the data chunk starts at 36 with its size at 40. The reader
    // tests below patch and cut the file at these offsets, so the order of the writes must stay.
    std::vector<uint8_t> out;
    // Both helpers write the low byte first, as WAV requires, whatever the byte order of the host.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    };
    uint32_t bytes = (uint32_t)values.size() * (uint32_t)(bits / 8);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. Ten 16-bit values give 56 in a file of 64 bytes.
    put32(36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16((uint32_t)channels);
    put32(rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 gives 176400 and 4.
    put32(rate * (uint32_t)channels * (uint32_t)(bits / 8));
    put16((uint32_t)(channels * bits / 8));
    put16((uint32_t)bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(bytes);
    // Samples of 8 bits are unsigned in a WAV with silence at 128, so the high byte is kept and
    // shifted up: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
    for (int16_t v : values) {
        if (bits == 16)
            put16((uint16_t)v);
        else
            out.push_back((uint8_t)((v >> 8) + 128));
    }
    return out;
}

// The cast to 16 bits is unchecked, so callers keep the last value in range: Ramp(2000, -20000,
// 20) ends at 19980.
std::vector<int16_t> Ramp(size_t n, int from, int by) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (int16_t)(from + by * (int)i);
    return v;
}

// Counts of the end callbacks for samples and for streams. The callbacks are plain functions
// outside the fixture, so the counts are globals, and SetUp clears them for each test.
int posted2025 = 0;
int posted2024 = 0;
void OnSampleEnd(AilSample*) { posted2025++; }
void OnStreamEnd(AilStream*) { posted2024++; }

// Gives each test a freshly started sound system and one open driver. Output moves on only when
// Pull asks for frames, so the tests measure time in frames, 44100 to the second, and never wait
// on a clock.
class SoundSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // Manual output is chosen before startup and given up only after shutdown, so it covers
        // the whole life of the driver.
        mss_UseManualOutput(1);
        AIL_startup();
        driver = AIL_open_digital_driver(44100, 16, 2, 0);
        ASSERT_NE(driver, nullptr);
        posted2025 = posted2024 = 0;
    }
    void TearDown() override {
        AIL_shutdown();
        mss_UseManualOutput(0);
    }
    // Returns interleaved stereo, with the left value of frame i at 2 * i and the right one after
    // it. The full count is expected even when nothing plays, as silence is output too.
    std::vector<int16_t> Pull(int frames) {
        std::vector<int16_t> out((size_t)frames * 2);
        EXPECT_EQ(mss_Pull(driver, out.data(), frames), frames);
        return out;
    }
    // Takes a new handle, initialises it and attaches the file without starting it, so a test can
    // still set loops, levels or callbacks. The checks are EXPECT because a function that returns
    // a value cannot use ASSERT.
    AilSample* Load(const std::vector<uint8_t>& file, const char* name = "a.wav") {
        AilSample* s = AIL_allocate_sample_handle(driver);
        EXPECT_NE(s, nullptr);
        AIL_init_sample(s);
        // The sample is given a pointer into this copy, so the bytes outlive a temporary passed by
        // the caller. Growing kept moves the inner vectors but not their heap buffers, so earlier
        // pointers stay valid; kept itself is destroyed after TearDown.
        kept.push_back(file);
        EXPECT_EQ(AIL_set_named_sample_file(s, name, kept.back().data(), (uint32_t)kept.back().size(), 0), 1)
            << AIL_last_error();
        return s;
    }
    AilDriver* driver = nullptr;
    std::vector<std::vector<uint8_t>> kept;
};

TEST_F(SoundSystem, OnlyTheOutputFormatOfTheGameOpens) {
    // Each attempt differs from the format opened in SetUp in one value: the rate, the bits, then
    // the channels.
    EXPECT_EQ(AIL_open_digital_driver(22050, 16, 2, 0), nullptr);
    EXPECT_EQ(AIL_open_digital_driver(44100, 8, 2, 0), nullptr);
    EXPECT_EQ(AIL_open_digital_driver(44100, 16, 1, 0), nullptr);
    EXPECT_TRUE(mss_IsNullOutput(driver));
}

TEST_F(SoundSystem, ALoopingSamplePlaysUntilEndedAndEndsOnce) {
    AilSample* s = Load(MakeWav(Ramp(100, 0, 1), 1, 44100));
    // A loop count of -1 repeats until the sample is ended by hand.
    AIL_set_sample_loop_count(s, -1);
    AIL_register_EOS_callback(s, OnSampleEnd);
    // A sample that is loaded but not started already reads as done.
    EXPECT_EQ(AIL_sample_status(s), AIL_STATUS_DONE);
    AIL_start_sample(s);
    Pull(1000);  // ten times its length
    EXPECT_EQ(AIL_sample_status(s), AIL_STATUS_PLAYING);
    EXPECT_EQ(posted2025, 0);
    // The callback is expected from this call itself, without another Pull.
    AIL_end_sample(s);
    EXPECT_EQ(AIL_sample_status(s), AIL_STATUS_DONE);
    EXPECT_EQ(posted2025, 1);
    AIL_end_sample(s);
    Pull(100);
    EXPECT_EQ(posted2025, 1) << "a sample ends once";
}

TEST_F(SoundSystem, ASampleEndsAfterItsLoopsAndCallsBackOnce) {
    struct Case {
        int loops;
        int frames;  // played before the end
    };
    // Counts of 0 and 1 both play the sample once, and 3 plays it three times.
    for (Case c : {Case{0, 100}, Case{1, 100}, Case{3, 300}}) {
        SCOPED_TRACE(c.loops);
        posted2025 = 0;
        AilSample* s = Load(MakeWav(Ramp(100, 0, 1), 1, 44100));
        AIL_set_sample_loop_count(s, c.loops);
        AIL_register_EOS_callback(s, OnSampleEnd);
        AIL_start_sample(s);
        // Stops one frame short of the end and then steps just past it: with three loops the
        // sample still plays after 299 frames and is done after 301.
        Pull(c.frames - 1);
        EXPECT_EQ(AIL_sample_status(s), AIL_STATUS_PLAYING);
        EXPECT_EQ(posted2025, 0);
        Pull(2);
        EXPECT_EQ(AIL_sample_status(s), AIL_STATUS_DONE);
        // More output after the end must not bring a second callback.
        Pull(500);
        EXPECT_EQ(posted2025, 1);
        AIL_release_sample_handle(s);
    }
}

TEST_F(SoundSystem, TheDecoderIsChosenByTheExtension) {
    std::vector<uint8_t> wav = MakeWav(Ramp(10, 0, 1), 1, 44100);
    AilSample* s = AIL_allocate_sample_handle(driver);
    // The bytes are a valid WAV each time, so only the name can cause the refusal. In x.wav.txt
    // the last extension decides, and X.WAV below shows that case does not matter.
    for (const char* name : {"x.ogg", "x", "x.wav.txt", "music.mid"}) {
        EXPECT_EQ(AIL_set_named_sample_file(s, name, wav.data(), (uint32_t)wav.size(), 0), 0) << name;
        EXPECT_STREQ(AIL_last_error(), "No ASI provider available for this file type");
    }
    EXPECT_EQ(AIL_set_named_sample_file(s, "X.WAV", wav.data(), (uint32_t)wav.size(), 0), 1);
}

TEST_F(SoundSystem, HandlesKeepWhatWasSet) {
    // Allocates until the driver returns null, which comes after 32 handles.
    std::vector<AilSample*> held;
    while (AilSample* s = AIL_allocate_sample_handle(driver)) held.push_back(s);
    ASSERT_EQ(held.size(), 32u);
    AilSample* s = held[5];
    AIL_set_sample_volume_levels(s, 0.25f, 0.75f);
    float l = 0, r = 0;
    AIL_sample_volume_levels(s, &l, &r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, 0.75f);
    // The addresses of six elements serve as distinct values; held no longer grows, so they stay
    // the same for the comparison.
    for (uint32_t i = 0; i < 6; i++) AIL_set_sample_user_data(s, i, (intptr_t)&held[i]);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(AIL_sample_user_data(s, i), (intptr_t)&held[i]);
    AIL_set_sample_user_data(s, 6, 1);  // outside the six words: ignored
    EXPECT_EQ(AIL_sample_user_data(s, 6), 0);
    // With all handles taken, the one released here is the only one free, so the next allocation
    // must return it.
    AIL_release_sample_handle(held[0]);
    EXPECT_EQ(AIL_allocate_sample_handle(driver), held[0]);
}

TEST_F(SoundSystem, MillisecondPositionsComeFromTheSamplesOwnRate) {
    // 66150 values are 33075 stereo frames, which at 22050 per second last 1.5 s.
    AilSample* s = Load(MakeWav(std::vector<int16_t>(22050 * 2 * 3 / 2, 0), 2, 22050));  // 1.5 s stereo
    int32_t total = 0, current = 0;
    AIL_sample_ms_position(s, &total, &current);
    EXPECT_EQ(total, 1500);
    EXPECT_EQ(current, 0);
    AIL_start_sample(s);
    // One second of output uses up 22050 source frames, hence 1000 ms. Counting output frames at
    // the sample's own rate would give 2000.
    Pull(44100);
    AIL_sample_ms_position(s, &total, &current);
    EXPECT_EQ(current, 1000);
}

// The mix of one voice: the source times the levels, frame for frame.
TEST_F(SoundSystem, AVoiceAtTheOutputRateIsMixedSampleForSample) {
    // 2000 values make 1000 stereo frames. The first is -20000 and -19980, so with the levels
    // below it comes out near -10000 and -4995.
    std::vector<int16_t> stereo = Ramp(2000, -20000, 20);
    AilSample* s = Load(MakeWav(stereo, 2, 44100));
    AIL_set_sample_volume_levels(s, 0.5f, 0.25f);
    AIL_start_sample(s);
    // 200 frames more than the source holds, to see the silence that follows it.
    std::vector<int16_t> out = Pull(1200);
    for (size_t i = 0; i < 1000; i++) {
        ASSERT_NEAR(out[2 * i], stereo[2 * i] * 0.5, 1.0) << i;
        ASSERT_NEAR(out[2 * i + 1], stereo[2 * i + 1] * 0.25, 1.0) << i;
    }
    for (size_t i = 1000; i < 1200; i++) ASSERT_EQ(out[2 * i], 0) << "silence after the end";
}

// A 22,050 Hz mono voice: every output frame lies on the line between two
// source frames, the last one held.
TEST_F(SoundSystem, ALowerRateIsResampledLinearly) {
    struct Case {
        int channels;
        uint32_t rate;
        int bits;
    };
    for (Case c : {Case{1, 22050, 16}, Case{1, 11025, 8}, Case{2, 32000, 16}}) {
        SCOPED_TRACE(c.rate);
        std::vector<int16_t> src(300 * (size_t)c.channels);
        for (size_t i = 0; i < src.size(); i++) src[i] = (int16_t)(10000 * std::sin((double)i * 0.05));
        // The 8-bit file keeps only the high byte, so the expected source is cut down the same
        // way: 1000 becomes 768, stored as 131. Without this the lost low byte would count as a
        // mixing error.
        if (c.bits == 8)
            for (int16_t& v : src) v = (int16_t)((v >> 8) * 256);
        AilSample* s = Load(MakeWav(src, c.channels, c.rate, c.bits));
        AIL_start_sample(s);
        size_t frames = src.size() / (size_t)c.channels;
        // The output length rounds down: 300 source frames give 600 at 22050, 1200 at 11025 and
        // 413 at 32000.
        int outFrames = (int)(frames * 44100 / c.rate);
        std::vector<int16_t> out = Pull(outFrames + 10);
        double step = (double)c.rate / 44100.0;
        for (int i = 0; i < outFrames; i++) {
            double p = i * step;
            // Here p is the place in source frames, a the frame at or before it and f the way
            // towards b. At 11025, output frame 5 lies at 1.25, a quarter of the way from source
            // frame 1 to 2. On the last source frame b equals a, which holds its value.
            size_t a = (size_t)p, b = a + 1 < frames ? a + 1 : a;
            double f = p - (double)a;
            for (int ch = 0; ch < 2; ch++) {
                // A mono source is expected alike in both output channels.
                int k = c.channels == 2 ? ch : 0;
                double want = src[a * (size_t)c.channels + (size_t)k] +
                              (src[b * (size_t)c.channels + (size_t)k] - src[a * (size_t)c.channels + (size_t)k]) * f;
                ASSERT_NEAR(out[2 * (size_t)i + (size_t)ch], want, 1.5) << i;
            }
        }
        AIL_end_sample(s);
        AIL_release_sample_handle(s);
    }
}

TEST_F(SoundSystem, VoicesAddAndClip) {
    AilSample* a = Load(MakeWav(std::vector<int16_t>(100, 1000), 1, 44100));
    AilSample* b = Load(MakeWav(std::vector<int16_t>(100, 2500), 1, 44100));
    AilSample* c = Load(MakeWav(std::vector<int16_t>(100, 30000), 1, 44100));
    AilSample* d = Load(MakeWav(std::vector<int16_t>(100, -30000), 1, 44100));
    AIL_start_sample(a);
    AIL_start_sample(b);
    std::vector<int16_t> out = Pull(10);
    EXPECT_EQ(out[0], 3500);
    EXPECT_EQ(out[1], 3500);
    // The three voices now sum to 33500, above the 16-bit maximum. The sample d is loaded but not
    // started, so it adds nothing yet.
    AIL_start_sample(c);
    AIL_set_sample_volume_levels(d, 1.0f, 0.0f);
    out = Pull(10);
    EXPECT_EQ(out[0], 32767) << "clipped";
    // These voices are 100 frames long and only 20 were pulled, so they would still sound. Left
    // in, they would raise the left sum to -26500, which does not clip.
    AIL_end_sample(a);
    AIL_end_sample(b);
    AIL_end_sample(c);
    AIL_start_sample(d);
    AIL_start_sample(d);
    AilSample* e = Load(MakeWav(std::vector<int16_t>(100, -30000), 1, 44100));
    AIL_start_sample(e);
    // On the left d and e sum to -60000 and clip, while on the right only e is heard.
    out = Pull(10);
    EXPECT_EQ(out[0], -32768) << "clipped below";
    EXPECT_EQ(out[1], -30000) << "the other level of d is 0";
}

TEST_F(SoundSystem, PausedSamplesHoldTheirPlace) {
    // The value is ten times the frame number, so the 1000 expected after the resume means frame
    // 100. Had the pause used up its ten frames, it would be 1100.
    AilSample* s = Load(MakeWav(Ramp(1000, 0, 10), 1, 44100));
    AIL_start_sample(s);
    Pull(100);
    AIL_stop_sample(s);
    EXPECT_EQ(AIL_sample_status(s), AIL_STATUS_STOPPED);
    std::vector<int16_t> out = Pull(10);
    EXPECT_EQ(out[0], 0);
    AIL_resume_sample(s);
    out = Pull(10);
    EXPECT_EQ(out[0], 1000);
}

// WAV readers take outside bytes: every fault is refused, never read past.
TEST(SoundWavReader, RefusesWhatItCannotPlay) {
    std::vector<uint8_t> good = MakeWav(Ramp(8, 0, 1), 1, 8000);
    struct Case {
        const char* what;
        size_t at;  // byte to change, or the size to cut to
        int value;  // -1: cut
    };
    // The good file has 60 bytes. A cut to 20 ends inside the format chunk, and a cut to 50 leaves
    // 6 of the 16 data bytes promised. Writing 0x7f at 41 changes the second byte of the data
    // size, turning 16 into 32528.
    const Case cases[] = {
        {"empty", 0, -1},
        {"short header", 20, -1},
        {"not RIFF", 0, 'X'},
        {"not WAVE", 8, 'X'},
        {"format chunk longer than the file", 16, 0xff},
        {"not PCM", 20, 3},
        {"three channels", 22, 3},
        {"24 bits", 34, 24},
        {"rate 0", 24, 0},
        {"data longer than the file", 41, 0x7f},
        {"data chunk cut", 50, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.value < 0) {
            bad.resize(c.at);
        } else {
            bad[c.at] = (uint8_t)c.value;
            // The rate fills four bytes, so all must be cleared: zeroing only the first would turn
            // 8000 into 7936, which is not the case meant here.
            if (c.at == 24) bad[25] = bad[26] = bad[27] = 0;
        }
        MssPcm pcm;
        const char* error = nullptr;
        EXPECT_FALSE(mss_DecodeWav(bad.data(), bad.size(), &pcm, &error));
        EXPECT_NE(error, nullptr);
    }
    // The unchanged file decodes, so each refusal above comes from its one change.
    MssPcm pcm;
    const char* error = nullptr;
    ASSERT_TRUE(mss_DecodeWav(good.data(), good.size(), &pcm, &error));
    EXPECT_EQ(pcm.FrameCount(), 8u);
}

TEST(SoundWavReader, SkipsOtherChunksAndTheirPadding) {
    std::vector<uint8_t> wav = MakeWav({1, 2, 3}, 1, 8000);
    // A LIST chunk of odd length (padded) before the data chunk.
    std::vector<uint8_t> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is where the data chunk starts. The inserted chunk declares 3 bytes but takes 4
    // with its padding, so a reader that skipped only 3 would look for the next chunk one byte
    // early.
    wav.insert(wav.begin() + 36, extra.begin(), extra.end());
    MssPcm pcm;
    const char* error = nullptr;
    ASSERT_TRUE(mss_DecodeWav(wav.data(), wav.size(), &pcm, &error)) << error;
    EXPECT_EQ(pcm.frames, (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(SoundSystem, AStreamPlaysItsFileAtTheRateSet) {
    testsupport::TempFolder folder;
    std::vector<int16_t> src(44100 * 2 / 10);  // 0.1 s stereo
    // Frame n holds n on the left and -n on the right, so a swapped channel or a shifted frame
    // shows at once.
    for (size_t i = 0; i < src.size(); i++) src[i] = (int16_t)(i % 2 ? -(int)(i / 2) : (int)(i / 2));
    std::vector<uint8_t> wav = MakeWav(src, 2, 44100);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened for playing.
    std::ofstream(folder / "Track.wav", std::ios::binary).write((const char*)wav.data(), (std::streamsize)wav.size());
    std::string name = folder.String() + "/TRACK.WAV";  // found without regard to case
    AilStream* st = AIL_open_stream(driver, name.c_str(), 0);
    ASSERT_NE(st, nullptr) << AIL_last_error();
    // A stream just opened is stopped, unlike a loaded sample, which reads as done.
    EXPECT_EQ(AIL_stream_status(st), AIL_STATUS_STOPPED);
    EXPECT_EQ(AIL_stream_playback_rate(st), 44100u);
    AIL_register_stream_callback(st, OnStreamEnd);
    AIL_set_stream_user_data(st, 1, 77);
    EXPECT_EQ(AIL_stream_user_data(st, 1), 77);
    AIL_start_stream(st);
    std::vector<int16_t> out = Pull(100);
    for (size_t i = 0; i < 200; i++) ASSERT_EQ(out[i], src[i]) << i;
    AIL_pause_stream(st, 1);
    EXPECT_EQ(AIL_stream_status(st), AIL_STATUS_STOPPED);
    out = Pull(10);
    EXPECT_EQ(out[0], 0);
    AIL_pause_stream(st, 0);
    AIL_set_stream_playback_rate(st, 44789);
    EXPECT_EQ(AIL_stream_playback_rate(st), 44789u);
    Pull(4410);
    int32_t total = 0, current = 0;
    AIL_stream_ms_position(st, &total, &current);
    EXPECT_EQ(total, 100);
    // In whole numbers 100 * 44789 / 44100 is 101, so the position must be past 96 of the 100 ms.
    EXPECT_GT(current, 100 * 44789 / 44100 - 5);
    Pull(44100);
    EXPECT_EQ(AIL_stream_status(st), AIL_STATUS_DONE);
    EXPECT_EQ(posted2024, 1);
    AIL_start_stream(st);  // again from the start
    out = Pull(10);
    EXPECT_EQ(AIL_stream_status(st), AIL_STATUS_PLAYING);
    // Frame 1 is compared because frame 0 is zero in the source and would look like silence.
    EXPECT_EQ(out[2], src[2]);
    AIL_close_stream(st);
    EXPECT_EQ(AIL_open_stream(driver, (folder / "none.wav").c_str(), 0), nullptr);
    EXPECT_EQ(AIL_open_stream(driver, (folder / "Track.ogg").c_str(), 0), nullptr);
}

TEST(SoundProviders, OneSoftwareProviderWithRoomTypes) {
    uint32_t next = 0;
    AilProvider p = 0;
    const char* name = nullptr;
    ASSERT_EQ(AIL_enumerate_3D_providers(&next, &p, &name), 1);
    EXPECT_NE(name, nullptr);
    // The call moves next on, so asking again with the same variable finds no second provider.
    EXPECT_EQ(AIL_enumerate_3D_providers(&next, &p, &name), 0);
    // Opening returns 0 on success, so a number that was not listed must give something else.
    EXPECT_NE(AIL_open_3D_provider(p + 1), 0);
    ASSERT_EQ(AIL_open_3D_provider(p), 0);
    AIL_set_3D_room_type(p, 22);
    EXPECT_EQ(AIL_3D_room_type(p), 22);
    AIL_close_3D_provider(p);
}

}  // namespace

namespace {

// Stereo frames whose left value is from + i and right value -(from + i).
std::vector<int16_t> StereoRamp(int frames, int from) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; i++) {
        v.push_back((int16_t)(from + i));
        // The cast applies to the negated sum; this is not a subtraction.
        v.push_back((int16_t) - (from + i));
    }
    return v;
}

}  // namespace

// A fed stream plays what it was handed; running dry is a silent wait, and
// what is fed afterwards plays on from where it stopped (a movie's sound
// decoded as its frames are shown).
TEST_F(SoundSystem, AFedStreamPlaysWhatItIsHandedAndWaitsWhenDry) {
    // Fed at the output rate, so each source frame matches one output frame and the values can be
    // compared exactly.
    AilStream* st = mss_OpenFedStream(driver, 44100);
    ASSERT_NE(st, nullptr);
    AIL_start_stream(st);
    std::vector<int16_t> first = StereoRamp(100, 1);
    ASSERT_EQ(mss_FeedStream(st, first.data(), 100), 100);
    std::vector<int16_t> out = Pull(200);
    // The last frame fed waits for the next one (the mixer interpolates
    // towards it), so 99 frames play and then the mix is silent.
    for (int i = 0; i < 99; i++) {
        ASSERT_EQ(out[2 * i], 1 + i) << i;
        ASSERT_EQ(out[2 * i + 1], -(1 + i)) << i;
    }
    for (int i = 99; i < 200; i++) ASSERT_EQ(out[2 * i], 0) << i;
    EXPECT_EQ(AIL_stream_status(st), (uint32_t)AIL_STATUS_PLAYING) << "dry is not done";

    // This ramp starts at 101, but the frame with value 100 was still held back, so the output
    // goes on 100, 101, 102 without a gap or a repeat.
    std::vector<int16_t> second = StereoRamp(100, 101);
    ASSERT_EQ(mss_FeedStream(st, second.data(), 100), 100);
    out = Pull(50);
    for (int i = 0; i < 50; i++) ASSERT_EQ(out[2 * i], 100 + i) << "goes on at frame 100, " << i;

    AIL_pause_stream(st, 1);
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 0));
    AIL_close_stream(st);
    EXPECT_EQ(Pull(10), std::vector<int16_t>(20, 0));
}

TEST_F(SoundSystem, AFedStreamRefusesWhatItCannotTake) {
    EXPECT_EQ(mss_OpenFedStream(nullptr, 44100), nullptr);
    EXPECT_EQ(mss_OpenFedStream(driver, 0), nullptr);
    // The highest rate allowed is four times the output rate, 176400, and this is one above it.
    EXPECT_EQ(mss_OpenFedStream(driver, 44100 * 4 + 1), nullptr);
    // A file stream is not fed.
    EXPECT_EQ(mss_FeedStream(nullptr, nullptr, 1), 0);

    // Nothing mixing (no output pulled): at most MSS_FED_SECONDS wait, the rest is dropped.
    constexpr int kRate = 8000;
    AilStream* st = mss_OpenFedStream(driver, kRate);
    ASSERT_NE(st, nullptr);
    // One second of stereo at 8000 Hz: 16000 values, but 8000 frames, and feeding counts in
    // frames.
    std::vector<int16_t> second(2 * kRate, 7);
    int taken = 0;
    // Offers two seconds more than can wait. The stream reports how many frames it took, and the
    // sum must stop at the limit.
    for (int s = 0; s < MSS_FED_SECONDS + 2; s++) taken += mss_FeedStream(st, second.data(), kRate);
    EXPECT_EQ(taken, MSS_FED_SECONDS * kRate);
    EXPECT_EQ(mss_FeedStream(st, second.data(), 0), 0);
    int32_t total = 0, current = 0;
    AIL_stream_ms_position(st, &total, &current);
    // The total covers what is waiting, and the position stays at 0 because nothing was pulled.
    EXPECT_EQ(total, MSS_FED_SECONDS * 1000);
    EXPECT_EQ(current, 0);
    AIL_close_stream(st);
}
