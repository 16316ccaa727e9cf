// Full-screen playback on the null device with lossless movies: how a movie
// ends (its last frame, the skip choice, Escape, a click, a close), the two
// drawing paths and the fall-back between them, fitting, tiles, pacing, and
// what is put back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bink/bink.h"
#include "platform/miles/mss.h"
#include "platform/win32/winuser.h"
#include "shared/core/envswitch.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/sound/miles.h"
#include "shared/sound/movie.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "tools/moviegen/moviegen.h"

namespace {

constexpr int kFrames = 12;
const MovieGenSpec kSpec = {"ORU", 64, 48, kFrames, 25, 0, 1};
constexpr char kWindowClass[] = "MovieTestWindow";

int64_t fakeNow = 0;  // microseconds
int64_t FakeCounter() { return fakeNow; }
uint64_t FakeTimer() { return (uint64_t)fakeNow; }
void FakeSleep(DWORD ms) { fakeNow += (int64_t)ms * 1000; }

int programMessages = 0;
LRESULT ProgramProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    programMessages++;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

RECT layout = {0, 0, 640, 480};
HWND mainWindow = nullptr;

class Movie : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ProgramProc;
        wc.lpszClassName = kWindowClass;
        RegisterClassEx(&wc);
    }
    void SetUp() override {
        ASSERT_TRUE(temp.Enter());
        file_Init(nullptr);
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", temp.String().c_str(), 1);
        registry_SetNames("Tolan Games", "Movie Test", "1");
        mainWindow = CreateWindowEx(0, kWindowClass, "movie", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_EQ(d3d_Init(mainWindow, 0, 0, 0, 0), 1);
        MovieImports imports{[] { return mainWindow; }, [](RECT* r) { *r = layout; }, nullptr};
        movie_SetImports(&imports);
        layout = RECT{0, 0, 640, 480};
        fakeNow = 1000000;
        movie_SetClock(FakeCounter, 1000000, FakeSleep);
        movie_ResetPacing();
        BinkSetTimer(FakeTimer);
        std::filesystem::create_directory(temp.Path() / "Movies");
        char error[128];
        ASSERT_EQ(moviegen_Write((temp / "Movies/test.bik").c_str(), &kSpec, error, sizeof error), 1) << error;
        playerprofile_GetCurrent()->optionsA &= ~PLAYERPROFILE_SKIP_MOVIES;
        Drain();
        programMessages = 0;
        plays = movie_GetStats()->plays;
        reports.Clear();
    }
    void TearDown() override {
        Drain();
        playerprofile_GetCurrent()->optionsA &= ~PLAYERPROFILE_SKIP_MOVIES;
        movie_SetClock(nullptr, 0, nullptr);
        BinkSetTimer(nullptr);
        movie_SetImports(nullptr);
        unsetenv("ORU_TRACE_MOVIES");
        envswitch_ResetForTest();
        d3d_Shutdown();
        DestroyWindow(mainWindow);
        file_Shutdown();
    }
    // Takes what is left in the queue; true when a quit was among it.
    static bool Drain() {
        MSG msg;
        bool quit = false;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT;
        return quit;
    }
    static void UseDevicePath(bool on) {
        DeviceLayerState* d3d = d3d_GetData();
        d3d->conditionalNonPow2 = on ? 1 : 0;
        if (on)
            d3d->caps.TextureCaps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
        else
            d3d->caps.TextureCaps &= ~(uint32_t)D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    }

    int plays = 0;
    testsupport::TempFolder temp{"oru_movie"};
    testsupport::ReportCapture reports;
};

TEST_F(Movie, PlaysToItsLastFrameOnEitherPath) {
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "buffer");
        UseDevicePath(device);
        uint32_t drawsBefore = d3d8_DrawCallCount(d3d_GetData()->device);
        EXPECT_EQ(movie_Play("test.bik", 0), 1);
        const MovieStats* stats = movie_GetStats();
        EXPECT_EQ(stats->path, device ? 2 : 1);
        EXPECT_EQ(stats->reason, 1);
        EXPECT_EQ(stats->lastShownFrame, kFrames);
        EXPECT_EQ(stats->framesShown, kFrames);
        // The movie took its own length on the clock, give or take a frame.
        EXPECT_NEAR((double)(fakeNow - 1000000), (kFrames - 1) * 40000.0, 40000.0);
        fakeNow = 1000000;
        uint32_t draws = d3d8_DrawCallCount(d3d_GetData()->device) - drawsBefore;
        // One quad and four edges a frame on the device; nothing drawn by the buffer path.
        if (device) {
            EXPECT_EQ(draws, (uint32_t)kFrames * 5);
        }
        EXPECT_EQ(GetWindowProc(mainWindow), (WNDPROC)ProgramProc);
        EXPECT_FALSE(Drain()) << "no quit";
    }
    UseDevicePath(false);
}

// The skip choice ends a movie on its first frame, or on its last with the
// go-to-end flag; the trace says how it opened and ended.
TEST_F(Movie, TheSkipChoiceEndsAtOnce) {
    setenv("ORU_TRACE_MOVIES", "1", 1);
    envswitch_ResetForTest();
    playerprofile_GetCurrent()->optionsA |= PLAYERPROFILE_SKIP_MOVIES;
    const struct {
        int goToEnd;
        int frame;
    } cases[] = {{0, 1}, {1, kFrames}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goToEnd);
        testing::internal::CaptureStderr();
        EXPECT_EQ(movie_Play("test.bik", c.goToEnd), 1);
        std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(movie_GetStats()->lastShownFrame, c.frame);
        EXPECT_EQ(movie_GetStats()->framesShown, 1);
        EXPECT_NE(trace.find("movie open test.bik 64x48 12 frames 25 fps path=buffer\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find("movie end test.bik frame=" + std::to_string(c.frame) + " reason=escape\n"),
                  std::string::npos)
            << trace;
    }
}

// Escape and the mouse buttons end the movie once; with go-to-end the last
// frame is shown; a second Escape reaches no one.
TEST_F(Movie, EscapeOrAClickEndsItOnce) {
    const struct {
        UINT message;
        WPARAM wParam;
        int reason;
    } cases[] = {{WM_CHAR, 27, 2}, {WM_LBUTTONDOWN, 0, 3}, {WM_RBUTTONDOWN, 0, 3}, {WM_MBUTTONDOWN, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        PostMessage(mainWindow, c.message, c.wParam, 0);
        EXPECT_EQ(movie_Play("test.bik", 1), 1);
        EXPECT_EQ(movie_GetStats()->reason, c.reason);
        EXPECT_EQ(movie_GetStats()->lastShownFrame, kFrames);
        int shown = movie_GetStats()->framesShown;
        EXPECT_EQ(movie_BufferWndProc(mainWindow, WM_CHAR, 27, 0), 0);
        EXPECT_EQ(movie_GetStats()->framesShown, shown) << "a second Escape";
    }
    // An ordinary key goes on to the default procedure and the movie plays on.
    PostMessage(mainWindow, WM_CHAR, 'x', 0);
    EXPECT_EQ(movie_Play("test.bik", 0), 1);
    EXPECT_EQ(movie_GetStats()->reason, 1);
}

TEST_F(Movie, ClosingTheWindowQuitsTheProgram) {
    for (UINT message : {(UINT)WM_CLOSE, (UINT)WM_QUIT}) {
        SCOPED_TRACE(message);
        if (message == WM_QUIT)
            PostQuitMessage(0);
        else
            PostMessage(mainWindow, message, 0, 0);
        EXPECT_EQ(movie_Play("test.bik", 0), 0);
        EXPECT_EQ(movie_GetStats()->reason, 4);
        EXPECT_TRUE(Drain()) << "the quit is posted";
        EXPECT_EQ(GetWindowProc(mainWindow), (WNDPROC)ProgramProc);
        EXPECT_TRUE(IsWindow(mainWindow));
    }
}

// A missing or broken movie answers 1 with the sound and the procedure put back.
TEST_F(Movie, AMovieThatDoesNotOpenIsSkipped) {
    FILE* bad = fopen((temp / "Movies/bad.bik").c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    fputs("not a movie at all", bad);
    fclose(bad);
    miles_Init();
    const struct {
        const char* name;
        bool reported;
    } cases[] = {{"absent.bik", false}, {"bad.bik", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        int stops = miles_GetData()->stopAllCount;
        EXPECT_EQ(movie_Play(c.name, 0), 1);
        EXPECT_EQ(miles_GetData()->stopAllCount, stops + 1);
        EXPECT_EQ(miles_GetData()->paused, 0);
        EXPECT_EQ(GetWindowProc(mainWindow), (WNDPROC)ProgramProc);
        EXPECT_EQ(movie_GetStats()->framesShown, 0);
        EXPECT_EQ(reports.Saw("bad.bik", ERROR_LEVEL_ASSET), c.reported) << reports.Text();
    }
    miles_Shutdown();
}

// The device path falls back to the buffer when the device accepts no
// opaque or no alpha texture format, or is not ready after its reset.
TEST_F(Movie, TheDevicePathFallsBackToTheBuffer) {
    UseDevicePath(true);
    const std::vector<D3DFORMAT> refused[] = {{22u, 20u, 23u, 24u}, {21u, 26u, 25u}};
    for (const std::vector<D3DFORMAT>& formats : refused) {
        SCOPED_TRACE(formats.size());
        for (D3DFORMAT f : formats) d3d8_RefuseFormat(d3d_GetData()->direct3d, f, true);
        EXPECT_EQ(movie_Play("test.bik", 0), 1);
        EXPECT_EQ(movie_GetStats()->path, 1);
        EXPECT_EQ(movie_GetStats()->lastShownFrame, kFrames);
        EXPECT_EQ(movie_GetStats()->plays, plays + 1) << "one play, whichever path shows it";
        plays = movie_GetStats()->plays;
        for (D3DFORMAT f : formats) d3d8_RefuseFormat(d3d_GetData()->direct3d, f, false);
    }
    // A device the reset left not ready plays nothing itself.
    d3d8_FailNextReset(d3d_GetData()->device, D3DERR_DEVICENOTRESET);
    EXPECT_EQ(movie_Play("test.bik", 0), 1);
    EXPECT_EQ(movie_GetStats()->path, 1);
    EXPECT_EQ(movie_GetStats()->lastShownFrame, kFrames);
    UseDevicePath(false);
}

// Losing the focus pauses the movie until the focus comes back: it then
// takes that much longer on the clock, and still shows every frame.
TEST_F(Movie, LosingTheFocusPausesIt) {
    static int sleeps = 0;
    sleeps = 0;
    movie_SetClock(FakeCounter, 1000000, [](DWORD ms) {
        fakeNow += (int64_t)ms * 1000;
        if (++sleeps == 50) SendMessage(mainWindow, WM_KILLFOCUS, 0, 0);
        if (sleeps == 50 + 1000) SendMessage(mainWindow, WM_SETFOCUS, 0, 0);
    });
    EXPECT_EQ(movie_Play("test.bik", 0), 1);
    EXPECT_GE(sleeps, 1000);
    EXPECT_EQ(movie_GetStats()->reason, 1);
    EXPECT_EQ(movie_GetStats()->framesShown, kFrames);
    // About a second paused on top of the movie's own length.
    EXPECT_NEAR((double)(fakeNow - 1000000), (kFrames - 1) * 40000.0 + 1000000.0, 80000.0);
}

// The device path plays the sound at the profile's music volume, none when
// music is off; the buffer path at the library's own level.
TEST_F(Movie, TheDevicePathPlaysAtTheMusicVolume) {
    static int64_t loudness = 0;
    BinkSoundSystem sink{};
    sink.open = [](void* context, int) -> void* { return context; };
    sink.write = [](void*, const int16_t* samples, int frames) {
        for (int i = 0; i < 2 * frames; i++) loudness += samples[i] < 0 ? -samples[i] : samples[i];
    };
    sink.close = [](void*) {};
    sink.context = &loudness;
    ASSERT_EQ(BinkSetSoundSystem(&sink), 1);
    MovieGenSpec withSound = kSpec;
    withSound.sampleRate = 8000;
    char error[128];
    ASSERT_EQ(moviegen_Write((temp / "Movies/sound.bik").c_str(), &withSound, error, sizeof error), 1) << error;
    PlayerProfile* profile = playerprofile_GetCurrent();
    const int32_t musicOn = profile->musicOn, musicVolume = profile->musicVolume;
    const struct {
        bool device;
        int32_t musicOn, musicVolume;
    } cases[] = {{false, 1, 25}, {true, 1, 25}, {true, 0, 100}};
    std::vector<int64_t> heard;
    for (const auto& c : cases) {
        UseDevicePath(c.device);
        profile->musicOn = c.musicOn;
        profile->musicVolume = c.musicVolume;
        loudness = 0;
        EXPECT_EQ(movie_Play("sound.bik", 0), 1);
        heard.push_back(loudness);
    }
    profile->musicOn = musicOn;
    profile->musicVolume = musicVolume;
    UseDevicePath(false);
    BinkSetSoundSystem(nullptr);
    ASSERT_GT(heard[0], 0);
    // 25 percent of full scale is half the library's own level; the first
    // frame's sound goes before the volume is set.
    EXPECT_NEAR((double)heard[1] / (double)heard[0], 0.5, 0.1);
    EXPECT_LT(heard[2], heard[0] / kFrames * 2) << "music off: at most the first frame";
}

// In the game the movie's sound goes through the sound system started with
// it: heard in the mix while the movie plays, on either path, and gone with
// the movie.
TEST_F(Movie, TheMoviesSoundIsHeardThroughTheSoundSystem) {
    static int64_t heard = 0;
    mss_UseManualOutput(1);
    ASSERT_EQ(miles_Init(), 1);
    ASSERT_NE(miles_GetData()->driver, nullptr);
    // Each sleep of the player mixes that much time of the output.
    movie_SetClock(FakeCounter, 1000000, [](DWORD ms) {
        fakeNow += (int64_t)ms * 1000;
        std::vector<int16_t> out((size_t)ms * 44100 / 1000 * 2);
        mss_Pull(miles_GetData()->driver, out.data(), (int)(out.size() / 2));
        for (int16_t v : out) heard += v < 0 ? -v : v;
    });
    MovieGenSpec withSound = kSpec;
    withSound.sampleRate = 44100;
    char error[128];
    ASSERT_EQ(moviegen_Write((temp / "Movies/sound.bik").c_str(), &withSound, error, sizeof error), 1) << error;
    PlayerProfile* profile = playerprofile_GetCurrent();
    const int32_t musicOn = profile->musicOn, musicVolume = profile->musicVolume;
    profile->musicOn = 1;
    profile->musicVolume = 100;
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "buffer");
        UseDevicePath(device);
        heard = 0;
        EXPECT_EQ(movie_Play("sound.bik", 0), 1);
        EXPECT_EQ(movie_GetStats()->lastShownFrame, kFrames);
        EXPECT_GT(heard, 0);
        std::vector<int16_t> after(2 * 1024);
        mss_Pull(miles_GetData()->driver, after.data(), 1024);
        EXPECT_EQ(after, std::vector<int16_t>(2 * 1024, 0)) << "closed with the movie";
    }
    profile->musicOn = musicOn;
    profile->musicVolume = musicVolume;
    UseDevicePath(false);
    miles_Shutdown();
    mss_UseManualOutput(0);
}

TEST_F(Movie, OneVendorGetsNoEdgeQuads) {
    UseDevicePath(true);
    D3DDeviceList* list = const_cast<D3DDeviceList*>(d3d_GetDeviceList());
    uint32_t& vendor = list->adapters[d3d_GetData()->currentAdapter].identifier.VendorId;
    for (uint32_t id : {0x1002u, MOVIE_NO_EDGE_VENDOR}) {
        SCOPED_TRACE(id);
        vendor = id;
        PostMessage(mainWindow, WM_CHAR, 27, 0);
        EXPECT_EQ(movie_Play("test.bik", 0), 1);
        EXPECT_EQ(movie_GetStats()->edgeQuads, id == MOVIE_NO_EDGE_VENDOR ? 0 : 4);
    }
    vendor = 0;
    UseDevicePath(false);
}

TEST_F(Movie, FitsIntoTheLayout) {
    const struct {
        int width, height;
        RECT layout;
        MovieRect want;
    } cases[] = {
        {640, 480, {0, 0, 1024, 768}, {0.0f, 0.0f, 1024, 768}},    // fills the width
        {640, 480, {0, 0, 640, 480}, {0.0f, 0.0f, 640, 480}},      // unscaled
        {640, 480, {0, 0, 1280, 1024}, {0.0f, 32.0f, 1280, 960}},  // scaled, centred down
        {800, 600, {0, 0, 640, 480}, {-80.0f, -60.0f, 800, 600}},  // wider: a negative left edge
        {640, 360, {0, 0, 640, 480}, {0.0f, 60.0f, 640, 360}},     // as wide: centred down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.layout.right);
        MovieRect r = movie_FitRect(c.width, c.height, &c.layout);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

TEST_F(Movie, RoundsUpToPowersOfTwo) {
    const int cases[][2] = {{0, 0},  {1, 1},     {2, 2},     {3, 4},     {4, 4},      {5, 8},
                            {9, 16}, {200, 256}, {256, 256}, {257, 512}, {600, 1024}, {5000, 1024}};
    for (const auto& c : cases) EXPECT_EQ(movie_RoundUpPow2(c[0]), c[1]) << c[0];
}

// 640 x 480 without non-power-of-two textures: two full columns and a
// remainder column of 128, one full row and a remainder row of 224 in tiles of 256.
TEST_F(Movie, TilesA640By480Frame) {
    MovieRenderer renderer{};
    ASSERT_EQ(movie_PickTextureFormat(&renderer), 1);
    EXPECT_EQ(renderer.opaqueFormat, 22u);
    EXPECT_EQ(renderer.opaqueCopyKind, 0);
    renderer.nonPow2 = 0;
    MovieImage* image = movie_CreateImage(&renderer, 640, 480, 0, MOVIE_TILE_SIZE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->single, 0);
    EXPECT_EQ(image->tileCount, 6);
    EXPECT_EQ(image->columns, 2);
    EXPECT_EQ(image->rows, 1);
    EXPECT_EQ(image->widthRemainder, 128);
    EXPECT_EQ(image->heightRemainder, 224);
    EXPECT_EQ(image->lastColumnWidth, 128);
    EXPECT_EQ(image->lastRowHeight, 256);
    const int want[6][4] = {{0, 0, 256, 256},   {256, 0, 256, 256},   {512, 0, 128, 256},
                            {0, 256, 256, 256}, {256, 256, 256, 256}, {512, 256, 128, 256}};
    for (int round = 0; round < 2; round++) {
        for (const auto& w : want) {
            uint8_t* pixels;
            int32_t pitch, kind, x, y, width, height;
            ASSERT_EQ(movie_LockNext(image, &pixels, &pitch, &kind, &x, &y, &width, &height), 1);
            EXPECT_EQ(x, w[0]);
            EXPECT_EQ(y, w[1]);
            EXPECT_EQ(width, w[2]);
            EXPECT_EQ(height, w[3]);
            EXPECT_EQ(kind, 0);
            EXPECT_GE(pitch, width * 4);
            movie_UnlockPart(image);
        }
        uint8_t* pixels;
        int32_t pitch, kind, x, y, width, height;
        EXPECT_EQ(movie_LockNext(image, &pixels, &pitch, &kind, &x, &y, &width, &height), 0) << "then it starts again";
    }
    movie_FreeImage(image);

    renderer.nonPow2 = 1;
    image = movie_CreateImage(&renderer, 640, 480, 0, MOVIE_TILE_SIZE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->single, 1);
    movie_FreeImage(image);
    renderer.nonPow2 = 0;
    image = movie_CreateImage(&renderer, 512, 256, 0, MOVIE_TILE_SIZE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->single, 1) << "powers of two need no tiles";
    movie_FreeImage(image);
}

// A tiled frame copied into its textures holds the movie's pixels.
TEST_F(Movie, TheCopyKindsMatchTheSurfaceTypes) {
    const uint32_t want[MOVIE_COPY_KINDS] = {3, 5, 9, 10, 8, 7, 4, 6, 1, 2};
    for (int k = 0; k < MOVIE_COPY_KINDS; k++) EXPECT_EQ(movie_SurfaceType(k), want[k]) << k;
    EXPECT_EQ(movie_SurfaceType(MOVIE_COPY_KINDS), 0u);

    MovieRenderer renderer{};
    ASSERT_EQ(movie_PickTextureFormat(&renderer), 1);
    MovieImage* image = movie_CreateTiledImage(&renderer, 64, 48, 0, 32);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> bytes;
    {
        FILE* f = fopen((temp / "Movies/test.bik").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int ch;
        while ((ch = fgetc(f)) != EOF) bytes.push_back((uint8_t)ch);
        fclose(f);
    }
    HBINK movie = BinkOpenMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(movie, nullptr);
    BinkDoFrame(movie);
    movie_CopyFrame(movie, image, 1);
    std::vector<uint8_t> drawn((size_t)64 * 48 * 4);
    moviegen_DrawFrame(&kSpec, 0, drawn.data(), 64 * 4);
    // Tile 3 is the second row's first: source (0, 32), 32 x 16 of the movie's pixels.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(image->tiles[2]->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            const uint8_t* got = (const uint8_t*)locked.pBits + y * locked.Pitch + x * 4;
            const uint8_t* w = &drawn[((size_t)(32 + y) * 64 + x) * 4];
            ASSERT_TRUE(got[0] == w[0] && got[1] == w[1] && got[2] == w[2]) << x << "," << y;
        }
    image->tiles[2]->UnlockRect(0);
    BinkClose(movie);
    movie_FreeImage(image);
}

// Half a millisecond more each turn; whole milliseconds slept once more than
// one is owed, the oversleep carried to the next.
TEST_F(Movie, PacingCarriesTheOversleepOver) {
    static int slept = 0;
    movie_SetClock(FakeCounter, 1000000, [](DWORD ms) {
        slept += (int)ms;
        fakeNow += (int64_t)ms * 1000 + 300;  // every sleep runs 0.3 ms long
    });
    movie_ResetPacing();
    const struct {
        int64_t wanted, oversleep;
        int slept;
    } steps[] = {
        {500, 0, 0}, {1000, 0, 0}, {500, -200, 1}, {200, 100, 2}, {700, 100, 2}, {100, 200, 3}, {600, 200, 3},
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        movie_PacingStep();
        SCOPED_TRACE(i);
        EXPECT_EQ(movie_GetPacing()->wanted, steps[i].wanted);
        EXPECT_EQ(movie_GetPacing()->oversleep, steps[i].oversleep);
        EXPECT_EQ(slept, steps[i].slept);
    }
}

}  // namespace
