// The movie library over FFmpeg, on lossless movies drawn by the movie maker:
// every copy kind gives the drawn pixels exactly, jumps land on the frame
// asked for, pacing follows the frame rate on a fake clock, the sound goes to
// the sound system at the movie's volume, and bad files are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bink/bink.h"
#include "support/temp_folder.h"
#include "tools/moviegen/moviegen.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Twelve frames at 25 a second last 0.48 seconds, which is 3840 sound frames at 8000 a second.
constexpr int kWidth = 64, kHeight = 48, kFrames = 12, kFps = 25, kRate = 8000;
const MovieGenSpec kSpec = {"ORU", kWidth, kHeight, kFrames, kFps, kRate, 1};

// Counted in microseconds. It moves only when a test adds to it, so the pacing can be checked to
// the exact value.
uint64_t fakeNow = 0;
uint64_t FakeTimer() { return fakeNow; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The index counts from 0 while the library's FrameNum counts from 1, so frame n is compared with
// Drawn(spec, n - 1). Rows follow each other without padding, four bytes a pixel with blue first.
std::vector<uint8_t> Drawn(const MovieGenSpec& spec, int index) {
    std::vector<uint8_t> px((size_t)spec.width * spec.height * 4);
    moviegen_DrawFrame(&spec, index, px.data(), (size_t)spec.width * 4);
    return px;
}

// X8R8G8B8 leaves the X byte to the decoder: only colours are compared.
std::vector<uint8_t> NoX(std::vector<uint8_t> px) {
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
    return px;
}

// The movie is written once for the whole suite and shared by the tests, as a file through path
// and as its bytes through bytes. The timer, sound system and file functions are set without a
// movie handle, so they apply to the whole library and are put back around each test.
class Bink : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new testsupport::TempFolder("bink");
        path = (folder->Path() / "movie.bik").string();
        char error[128];
        ASSERT_EQ(moviegen_Write(path.c_str(), &kSpec, error, sizeof error), 1) << error;
        bytes = ReadBytes(path);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // The sound system is reset here as well as at the end of the tests that set one, because a
    // failed ASSERT leaves a test before its own reset.
    void SetUp() override {
        fakeNow = 1000000;
        BinkSetTimer(FakeTimer);
        BinkSetSoundSystem(nullptr);
        BinkSetFileIO(nullptr);
    }
    void TearDown() override { BinkSetTimer(nullptr); }

    HBINK Open() {
        // The bytes are static and stay unchanged, so they outlive the movies opened on them.
        HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0);
        EXPECT_NE(b, nullptr) << BinkGetError();
        return b;
    }

    static testsupport::TempFolder* folder;
    static std::string path;
    static std::vector<uint8_t> bytes;
};
testsupport::TempFolder* Bink::folder = nullptr;
std::string Bink::path;
std::vector<uint8_t> Bink::bytes;

// A movie just opened already stands on frame 1, before anything is decoded. The rate is a
// fraction, so the quotient is compared and not its two parts.
TEST_F(Bink, OpensWithTheMoviesSizeFramesAndRate) {
    HBINK b = BinkOpen(path.c_str(), 0);
    ASSERT_NE(b, nullptr) << BinkGetError();
    EXPECT_EQ(b->Width, (uint32_t)kWidth);
    EXPECT_EQ(b->Height, (uint32_t)kHeight);
    EXPECT_EQ(b->Frames, (uint32_t)kFrames);
    EXPECT_EQ(b->FrameNum, 1u);
    EXPECT_EQ((double)b->FrameRate / b->FrameRateDiv, (double)kFps);
    BinkClose(b);
}

// The file was written as movie.bik. Where file names are case-sensitive, the upper-case name
// exists only if the library searches the folder without regard to case.
TEST_F(Bink, FindsTheFileWhateverTheCaseOfItsName) {
    std::string upper = (folder->Path() / "MOVIE.BIK").string();
    HBINK b = BinkOpen(upper.c_str(), 0);
    ASSERT_NE(b, nullptr) << BinkGetError();
    BinkClose(b);
    EXPECT_EQ(BinkOpen((folder->Path() / "absent.bik").string().c_str(), 0), nullptr);
    EXPECT_STRNE(BinkGetError(), "");
}

// Each surface type packs the drawn X8R8G8B8 pixel on its own.
TEST_F(Bink, EverySurfaceTypeGivesTheDrawnPixelsExactly) {
    // What a copy of one pixel must hold, read as a little-endian number. For type 10, red 200,
    // green 100 and blue 50 become 25 << 11 | 25 << 5 | 6, which is 52006. The mask drops the bits
    // a type leaves undefined, the X byte of types 3 and 4.
    struct Case {
        uint32_t type;
        uint32_t bytes;
        std::function<uint32_t(uint32_t r, uint32_t g, uint32_t b)> pack;
        uint32_t mask = 0xFFFFFFFFu;
    };
    const Case cases[] = {
        {3, 4, [](uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }, 0x00FFFFFFu},
        {10, 2, [](uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; }},
        {9, 2, [](uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }},
        {7, 2, [](uint32_t r, uint32_t g, uint32_t b) { return 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; }},
        {1, 3, [](uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }},
        {5, 4, [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }},
        {8, 2, [](uint32_t r, uint32_t g, uint32_t b) { return 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }},
        // The byte-reversed layouts.
        {2, 3, [](uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }},
        {4, 4, [](uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }, 0x00FFFFFFu},
        {6, 4, [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }},
    };
    HBINK b = Open();
    ASSERT_NE(b, nullptr);
    // Frame 5 of the library is index 4 of the drawing.
    BinkGoto(b, 5, BINKGOTOQUICK);
    ASSERT_EQ(BinkDoFrame(b), 0);
    std::vector<uint8_t> drawn = Drawn(kSpec, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(BinkSurfaceBytes(c.type), c.bytes);
        // For a three-byte type this is 64 * 3 + 8 = 200 bytes a row. A copy that took the row's
        // width for the pitch would shift each row after the first.
        int32_t pitch = kWidth * (int32_t)c.bytes + 8;  // a pitch wider than a row
        std::vector<uint8_t> out((size_t)pitch * kHeight, 0xAB);
        ASSERT_EQ(
            BinkCopyToBufferRect(b, out.data(), pitch, kHeight, 0, 0, 0, 0, kWidth, kHeight, c.type | BINKCOPYALL), 0);
        // Counts all the wrong pixels but reports only the first three, so that one broken format
        // does not flood the log.
        int wrong = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                // The drawn bytes lie in the order blue, green, red, hence the reversed indices in
                // the call to pack.
                const uint8_t* d = &drawn[((size_t)y * kWidth + x) * 4];
                uint32_t want = c.pack(d[2], d[1], d[0]);
                uint32_t got = 0;
                // Puts the pixel together from its lowest byte up, so the comparison does not
                // depend on the byte order of the machine.
                for (uint32_t i = 0; i < c.bytes; i++)
                    got |= (uint32_t)out[(size_t)y * pitch + x * c.bytes + i] << (8 * i);
                got &= c.mask;
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " != " << want;
            }
        EXPECT_EQ(wrong, 0);
        // The first byte after the first row's pixels must still hold the fill value.
        EXPECT_EQ(out[(size_t)kWidth * c.bytes], 0xAB) << "the pitch's padding was written";
    }
    BinkClose(b);
}

// A destination smaller than the frame, a part starting inside it and a part
// reaching past its edges: only the destination's pitch and height are written.
TEST_F(Bink, ACopyStaysInsideTheDestination) {
    // The destination's size, where in it the copy starts, and the part of the frame asked for.
    struct Case {
        uint32_t destW, destH, destX, destY, srcX, srcY, srcW, srcH;
    };
    // In the second case columns 40 to 63 and rows 30 to 47 exist in the frame, so only 24 by 18
    // pixels are written although 64 by 64 are asked for. The third writes 4 by 4. The fourth
    // starts at column 9 of an 8 wide destination: nothing is written, and the call still returns
    // 0.
    const Case cases[] = {
        {20, 10, 0, 0, 0, 0, kWidth, kHeight},  // smaller than the frame
        {32, 32, 4, 6, 40, 30, 64, 64},         // a part reaching past the frame's corner
        {16, 16, 0, 0, 60, 44, 16, 16},         // a remainder tile
        {8, 8, 9, 0, 0, 0, 8, 8},               // starts right of the destination
    };
    HBINK b = Open();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(BinkDoFrame(b), 0);
    std::vector<uint8_t> drawn = Drawn(kSpec, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.destW << "x" << c.destH << " at " << c.srcX << "," << c.srcY);
        const int32_t pitch = (int32_t)c.destW * 4;
        // The pitch here has no padding, so a write past the last row lands in these 64 bytes.
        std::vector<uint8_t> out((size_t)pitch * c.destH + 64, 0xAB);  // a guard after the destination
        ASSERT_EQ(BinkCopyToBufferRect(b, out.data(), pitch, c.destH, c.destX, c.destY, c.srcX, c.srcY, c.srcW, c.srcH,
                                       BINKSURFACE32),
                  0);
        for (size_t i = (size_t)pitch * c.destH; i < out.size(); i++)
            ASSERT_EQ(out[i], 0xAB) << "past the end at " << i;
        for (uint32_t y = 0; y < c.destH; y++)
            for (uint32_t x = 0; x < c.destW; x++) {
                // Maps a destination pixel back to the frame. Left of or above the start the
                // unsigned subtraction may wrap round, which is why the condition below tests x
                // and y against the start as well.
                uint32_t sx = c.srcX + x - c.destX, sy = c.srcY + y - c.destY;
                bool inside = x >= c.destX && y >= c.destY && sx < (uint32_t)kWidth && sy < (uint32_t)kHeight &&
                              sx - c.srcX < c.srcW && sy - c.srcY < c.srcH;
                const uint8_t* got = &out[(size_t)y * pitch + x * 4];
                if (inside) {
                    const uint8_t* want = &drawn[((size_t)sy * kWidth + sx) * 4];
                    // Three bytes only, as the X byte is the decoder's to fill.
                    ASSERT_EQ(std::memcmp(got, want, 3), 0) << x << "," << y;
                } else {
                    ASSERT_EQ(got[0], 0xAB) << x << "," << y;
                }
            }
    }
    BinkClose(b);
}

TEST_F(Bink, JumpsLandOnTheFrameAskedFor) {
    HBINK b = Open();
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> out((size_t)kWidth * kHeight * 4);
    // The last frame, then back to the second, then forward one by one.
    for (uint32_t frame : {(uint32_t)kFrames, 2u, 3u, 4u, 1u}) {
        SCOPED_TRACE(frame);
        BinkGoto(b, frame, BINKGOTOQUICK);
        ASSERT_EQ(BinkDoFrame(b), 0);
        EXPECT_EQ(b->FrameNum, frame);
        ASSERT_EQ(BinkCopyToBuffer(b, out.data(), kWidth * 4, kHeight, 0, 0, BINKSURFACE32), 0);
        EXPECT_EQ(NoX(out), NoX(Drawn(kSpec, (int)frame - 1)));
        // The whole frame is reported as one changed rectangle.
        ASSERT_EQ(BinkGetRects(b, 0), 1);
        EXPECT_EQ(b->FrameRects[0].Width, kWidth);
    }
    // A jump past the end is held at the last frame: 62 becomes 12.
    BinkGoto(b, kFrames + 50, BINKGOTOQUICK);
    EXPECT_EQ(b->FrameNum, (uint32_t)kFrames);
    BinkNextFrame(b);
    EXPECT_EQ(b->FrameNum, (uint32_t)kFrames) << "no frame after the last";
    BinkClose(b);
}

// Frame n may be shown (n - 1) / fps seconds after the first; a paused movie waits.
TEST_F(Bink, WaitPacesTheFramesAtTheMoviesRate) {
    HBINK b = Open();
    ASSERT_NE(b, nullptr);
    const uint64_t start = fakeNow;
    std::vector<uint64_t> shownAt;
    while (shownAt.size() < 8) {
        if (BinkWait(b)) {
            // A frame lasts 40000 microseconds, a whole number of these steps, so the times below
            // can be compared exactly.
            fakeNow += 1000;  // a millisecond
            continue;
        }
        shownAt.push_back(fakeNow - start);
        BinkDoFrame(b);
        BinkNextFrame(b);
    }
    // The frames are due at 0, 40000, 80000 and so on, up to 280000 for the eighth.
    for (size_t n = 0; n < shownAt.size(); n++) EXPECT_EQ(shownAt[n], n * 1000000 / kFps) << "frame " << n + 1;

    BinkPause(b, 1);
    // Ten seconds, or 250 frame times. Were they counted as playing time, all the remaining frames
    // would be overdue after the pause and would rush by; the checks below show the pacing
    // starting afresh from the resumed frame.
    fakeNow += 10000000;
    EXPECT_EQ(BinkWait(b), 1) << "paused";
    BinkPause(b, 0);
    EXPECT_EQ(BinkWait(b), 0) << "the frame due when it was paused shows at once";
    BinkDoFrame(b);
    BinkNextFrame(b);
    EXPECT_EQ(BinkWait(b), 1) << "the next one a frame later";
    fakeNow += 1000000 / kFps;
    EXPECT_EQ(BinkWait(b), 0);
    BinkClose(b);
}

// What the callbacks received. It is a global because lambdas without captures, which convert to
// plain function pointers, can reach nothing local. The loudness is the sum of the samples'
// absolute values, so 0 means pure silence.
struct SoundLog {
    int opened = 0, closed = 0, rate = 0;
    int64_t frames = 0;
    int64_t loudness = 0;
};
SoundLog soundLog;

// Sound arrives as interleaved pairs of samples, so a count of frames stands for twice as many
// values. The negation is done in int, where the lowest sample, -32768, has a positive
// counterpart.
BinkSoundSystem TestSound() {
    BinkSoundSystem s{};
    s.open = [](void* context, int rate) -> void* {
        soundLog.opened++;
        soundLog.rate = rate;
        return context;
    };
    s.write = [](void*, const int16_t* samples, int frames) {
        soundLog.frames += frames;
        for (int i = 0; i < 2 * frames; i++) soundLog.loudness += samples[i] < 0 ? -samples[i] : samples[i];
    };
    s.close = [](void*) { soundLog.closed++; };
    s.context = &soundLog;
    return s;
}

// At volume 0 the sound is still written, as silence: the number of frames must be the same at
// both volumes, and only the loudness differs.
TEST_F(Bink, TheSoundGoesToTheSoundSystemAtTheMoviesVolume) {
    BinkSoundSystem system = TestSound();
    ASSERT_EQ(BinkSetSoundSystem(&system), 1);
    for (int32_t volume : {32768, 0}) {
        SCOPED_TRACE(volume);
        // Cleared before the movie is opened, so the counts are those of this movie alone.
        soundLog = SoundLog{};
        HBINK b = Open();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->HasSound, 1);
        BinkSetVolume(b, 0, volume);
        for (int i = 0; i < kFrames; i++) {
            BinkDoFrame(b);
            BinkNextFrame(b);
        }
        // Closing comes before the checks because the sound system's close is one of the calls
        // counted.
        BinkClose(b);
        EXPECT_EQ(soundLog.opened, 1);
        EXPECT_EQ(soundLog.closed, 1);
        EXPECT_EQ(soundLog.rate, kRate);
        // The frames' worth of sound, give or take one packet.
        EXPECT_NEAR((double)soundLog.frames, (double)kFrames * kRate / kFps, 1024.0);
        if (volume)
            EXPECT_GT(soundLog.loudness, 0);
        else
            EXPECT_EQ(soundLog.loudness, 0);
    }
    BinkSetSoundSystem(nullptr);
}

// A hostile movie's sound changes from two channels to one part-way while
// its stream still says two: each decoded frame is converted by its own
// layout (by the stream's, the one-channel frames were read as two planes),
// so the sound plays to the end and the one-channel half is heard.
TEST_F(Bink, ASoundStreamThatChangesItsLayoutPartWayPlaysToTheEnd) {
    constexpr int kLongFrames = 50, kMp3Rate = 22050;
    const MovieGenSpec spec = {"ORU", kWidth, kHeight, kLongFrames, kFps, kMp3Rate, 0};
    // Two seconds of sound, 44100 frames; the layout changes at half of them, 22050.
    const int64_t total = (int64_t)kLongFrames * kMp3Rate / kFps;
    std::string changing = (folder->Path() / "changing.bik").string();
    char error[128];
    ASSERT_EQ(moviegen_Write(changing.c_str(), &spec, error, sizeof error, nullptr, total / 2), 1) << error;
    std::vector<uint8_t> data = ReadBytes(changing);
    // Static so that the lambda without captures can reach it. A static is initialised only once,
    // so it is set to 0 separately for each run of the test.
    static int64_t lateLoudness;
    lateLoudness = 0;
    BinkSoundSystem system = TestSound();
    system.write = [](void*, const int16_t* samples, int frames) {
        for (int i = 0; i < 2 * frames; i++) {
            int64_t v = samples[i] < 0 ? -samples[i] : samples[i];
            soundLog.loudness += v;
            // The limit is 33075, three quarters of the sound. It lies well past the change at
            // 22050, so the coder's delay cannot let two-channel sound count as the late part.
            // Each frame has two values, so i / 2 is the frame's place within this call.
            if (soundLog.frames + i / 2 > (int64_t)50 * 22050 / 25 * 3 / 4) lateLoudness += v;
        }
        // Added after the loop, because the loop needs the number of frames that came before this
        // call.
        soundLog.frames += frames;
    };
    ASSERT_EQ(BinkSetSoundSystem(&system), 1);
    soundLog = SoundLog{};
    HBINK b = BinkOpenMemory(data.data(), data.size(), 0);
    ASSERT_NE(b, nullptr) << BinkGetError();
    EXPECT_EQ(b->HasSound, 1);
    for (int i = 0; i < kLongFrames; i++) {
        BinkDoFrame(b);
        BinkNextFrame(b);
    }
    BinkClose(b);
    BinkSetSoundSystem(nullptr);
    // The whole movie's sound, give or take the coder's delay and a packet.
    EXPECT_NEAR((double)soundLog.frames, (double)total, 3000.0);
    EXPECT_GT(lateLoudness, 0) << "the one-channel half is heard";
}

// The pixels go from the movie into the locked buffer, and the blit then calls the presenter once
// with that buffer. Scale and offset are only passed on for the presenter to apply: the stored
// pixels keep the movie's own size.
TEST_F(Bink, TheWindowBufferHandsItsPixelsToThePresenter) {
    static int presented = 0;
    static uint32_t shownWidth = 0;
    static int32_t shownX = 0;
    BinkSetBufferPresenter([](HBINKBUFFER buffer) {
        presented++;
        shownWidth = buffer->ScaleWidth;
        shownX = buffer->DestX;
    });
    HBINK b = Open();
    ASSERT_NE(b, nullptr);
    HBINKBUFFER buffer = BinkBufferOpen(nullptr, b->Width, b->Height, 0x44000000u);
    ASSERT_NE(buffer, nullptr);
    BinkBufferSetScale(buffer, 128, 96);
    BinkBufferSetOffset(buffer, -3, 5);
    BinkDoFrame(b);
    ASSERT_EQ(BinkBufferLock(buffer), 1);
    // The refused second lock leaves the first one in force, so the copy goes on and a single
    // unlock is enough.
    EXPECT_EQ(BinkBufferLock(buffer), 0) << "locked twice";
    BinkCopyToBuffer(b, buffer->Buffer, buffer->BufferPitch, buffer->Height, 0, 0, buffer->SurfaceType);
    BinkBufferUnlock(buffer);
    BinkBufferBlit(buffer, b->FrameRects, (uint32_t)BinkGetRects(b, 0));
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(shownWidth, 128u);
    EXPECT_EQ(shownX, -3);
    // Read after the unlock and the blit, as rows of 64 * 4 bytes without padding.
    std::vector<uint8_t> pixels(BinkBufferPixels(buffer), BinkBufferPixels(buffer) + kWidth * kHeight * 4);
    EXPECT_EQ(NoX(pixels), NoX(Drawn(kSpec, 0)));
    BinkBufferClose(buffer);
    BinkClose(b);
    BinkSetBufferPresenter(nullptr);
}

// Files that are no movie, hold no frames or too large a frame are refused
// with a reason; a cut-off movie plays the frames it holds.
TEST_F(Bink, RefusesWhatItCannotPlay) {
    std::vector<uint8_t> noise(4096);
    // A fixed formula, so the noise is the same in each run.
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (uint8_t)(i * 7919 >> 3);
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 200);
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {{"empty", {}}, {"noise", noise}, {"only the header", header}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BinkOpenMemory(c.data.data(), c.data.size(), 0), nullptr);
        EXPECT_STRNE(BinkGetError(), "");
    }

    // Two pixels wider than the limit of 4096 that the error must name, and only one frame of two
    // rows, which keeps the file small.
    MovieGenSpec wide = {"", 4098, 2, 1, kFps, 0, 1};
    std::string widePath = (folder->Path() / "wide.bik").string();
    char error[128];
    ASSERT_EQ(moviegen_Write(widePath.c_str(), &wide, error, sizeof error), 1) << error;
    EXPECT_EQ(BinkOpen(widePath.c_str(), 0), nullptr);
    EXPECT_NE(std::string(BinkGetError()).find("4096"), std::string::npos) << BinkGetError();

    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (std::ptrdiff_t)(bytes.size() * 6 / 10));
    HBINK b = BinkOpenMemory(cut.data(), cut.size(), 0);
    ASSERT_NE(b, nullptr) << BinkGetError();
    // The count is already lowered when the movie is opened, before any frame is decoded.
    EXPECT_GT(b->Frames, 1u);
    EXPECT_LT(b->Frames, (uint32_t)kFrames);
    std::vector<uint8_t> out((size_t)kWidth * kHeight * 4);
    uint32_t shown = 0;
    for (uint32_t f = 1; f <= b->Frames; f++) {
        // A frame cut in the middle ends the movie at the one before.
        int done = BinkDoFrame(b);
        // Copied and compared even when decoding failed: FrameNum has then gone back to the last
        // good frame, whose pixels are kept. If frame 7 fails, Frames and FrameNum are 6 and the
        // picture is that of index 5.
        ASSERT_EQ(BinkCopyToBuffer(b, out.data(), kWidth * 4, kHeight, 0, 0, BINKSURFACE32), 0);
        EXPECT_EQ(NoX(out), NoX(Drawn(kSpec, (int)b->FrameNum - 1))) << f;
        if (done != 0) {
            EXPECT_EQ(b->Frames, f - 1);
            EXPECT_EQ(b->FrameNum, f - 1);
            break;
        }
        shown = f;
        BinkNextFrame(b);
    }
    // Holds for both ways out of the loop, since a failed frame lowers Frames to the last one
    // shown.
    EXPECT_EQ(shown, b->Frames);
    BinkClose(b);
}

// The movie again with one video packet cut to a few bytes, as a damaged
// file has it; empty when it cannot be made.
std::string WithDamagedPacket(const std::string& from, const std::string& to, int damaged) {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0) return "";
    bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
              avformat_alloc_output_context2(&out, nullptr, "matroska", to.c_str()) >= 0;
    for (unsigned i = 0; ok && i < in->nb_streams; i++) {
        AVStream* s = avformat_new_stream(out, nullptr);
        ok = s && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok) s->time_base = in->streams[i]->time_base;
    }
    ok = ok && avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    int video = 0;
    while (ok && av_read_frame(in, packet) >= 0) {
        // The counter stands after the type check, so sound packets do not advance it. Only the
        // size is lowered; the packet keeps its buffer and its times.
        if (in->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ++video == damaged)
            packet->size = 3;
        // Writing the header may change the time base asked for above, so the times are converted
        // to the one the output stream really has.
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        // This call takes over the packet's data and leaves the packet blank for the next read, so
        // the loop needs no release of its own.
        ok = av_interleaved_write_frame(out, packet) >= 0;
    }
    av_packet_free(&packet);
    ok = ok && av_write_trailer(out) >= 0;
    // Freeing the context does not close its file, so the file is closed first; that also writes
    // out what is still buffered.
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return ok ? to : "";
}

// A frame that does not decode part-way ends the movie at the frame before.
TEST_F(Bink, ADecodingErrorEndsTheMovieAtTheLastGoodFrame) {
    std::string damaged = WithDamagedPacket(path, (folder->Path() / "damaged.bik").string(), 6);
    ASSERT_FALSE(damaged.empty());
    HBINK b = BinkOpen(damaged.c_str(), 0);
    ASSERT_NE(b, nullptr) << BinkGetError();
    EXPECT_EQ(b->Frames, (uint32_t)kFrames) << "known only when it is decoded";
    std::vector<uint8_t> out((size_t)kWidth * kHeight * 4);
    // Shows the five good frames; the last BinkNextFrame moves on to frame 6, the damaged one.
    for (uint32_t f = 1; f <= 5; f++) {
        ASSERT_EQ(BinkDoFrame(b), 0) << f;
        BinkNextFrame(b);
    }
    EXPECT_EQ(BinkDoFrame(b), -1);
    // The failure lowers the count from 12 to 5 and takes FrameNum back from 6 to 5, so a player
    // that compares the two sees an ordinary end of the movie.
    EXPECT_EQ(b->Frames, 5u);
    EXPECT_EQ(b->FrameNum, 5u);
    ASSERT_EQ(BinkCopyToBuffer(b, out.data(), kWidth * 4, kHeight, 0, 0, BINKSURFACE32), 0);
    EXPECT_EQ(NoX(out), NoX(Drawn(kSpec, 4))) << "the last good frame stays shown";
    BinkClose(b);
}

}  // namespace
