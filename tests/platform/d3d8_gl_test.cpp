// The Direct3D 8 stand-in on its OpenGL back end, in an SDL window on an X
// server. Without DISPLAY the suite starts its own Xvfb on a free display; it
// is skipped only when Xvfb is not installed or does not start.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/d3d8/d3dx.h"
#include "support/xvfb.h"

namespace {

// Filled once by SetUpTestSuite and read by each test's SetUp. Empty means a display was found;
// any text makes every test in the suite skip with that text as its reason.
std::string g_skipReason;
// Holds SDL's error text when video could not start. It is kept apart from the skip reason because
// a missing display skips the tests, while a failed SDL start on a working display fails them.
std::string g_initError;

// Gives each test its own window, interface object and device, so render states, bound resources
// and a lost device do not carry over to the next one. The display connection and SDL's video
// subsystem are shared by the whole suite.
class GLDevice : public ::testing::Test {
protected:
    // Runs once before the first test. It records what went wrong instead of asserting, and SetUp
    // then reports it for each test. The driver variable has to be set before SDL_Init, because
    // SDL picks its video driver there.
    static void SetUpTestSuite() {
        if (!testsupport::EnsureDisplay()) {
            g_skipReason = "no X display: Xvfb is not installed or did not start";
            return;
        }
        // The test environment selects SDL's dummy driver; these tests need X.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Video stays up for the whole process: quitting it unloads the GL
        // driver, whose own leftovers the leak checker then cannot attribute.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) g_initError = SDL_GetError();
    }
    // Builds from the outside in: window, back end, interface, device. A skip or a failed
    // assertion leaves this method early; googletest then passes over the test body but still runs
    // TearDown, which therefore has to cope with members that are still null.
    void SetUp() override {
        if (!g_skipReason.empty()) GTEST_SKIP() << g_skipReason;
        ASSERT_TRUE(g_initError.empty()) << g_initError;
        window = SDL_CreateWindow("d3d8 test", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Lets the events of the window's creation arrive and drops them, so that the device is
        // created on a window that has come to rest.
        Settle();
        d3d8_CapturePresents(true);
        d3d8gl_Install();
        d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_OPENGL);
        ASSERT_NE(d3d, nullptr);
        ASSERT_FALSE(d3d8_IsNullBackend(d3d));
        // The size fields are zero, so the back buffer takes the window's client size. Here that
        // is 640 by 480, which the pixel positions and projections in the tests rely on.
        D3DPRESENT_PARAMETERS pp = Windowed();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    }

    // Releases in the reverse order of SetUp, with the window last because the device draws into
    // it. The expected counts of 0 turn a reference that a test forgot to give back into a failure
    // of that very test.
    void TearDown() override {
        // The decoding choice is set without naming a device, so it would outlast this one.
        // Putting it back here also covers a test that an assertion ended early.
        d3d8_SetDXTDecoding(D3D8_DXT_AUTO);
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window) SDL_DestroyWindow(window);
    }

    // Describes the windowed mode that the tests create or reset the device with. Width and height
    // stay 0, and Reset writes the size it settled on back into the structure, which is why
    // callers pass a local copy.
    static D3DPRESENT_PARAMETERS Windowed() {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Needed by the test that locks the back buffer and reads its memory directly.
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        return pp;
    }

    // A cleared frame begun in pixel coordinates, unlit, coloured by the
    // vertices' diffuse colour, drawing from vb.
    void BeginDiffuseScene(IDirect3DVertexBuffer8* vb, UINT stride) {
        D3DXMATRIX proj;
        // Left 0, right 640, bottom 480, top 0: one unit is one pixel and y grows downwards. A
        // vertex at (320, 240) lands in the middle of the picture, and a depth of 0.5 lies half
        // way between the near and far planes. World and view are left as they are, so they must
        // be identity for this to hold.
        D3DXMatrixOrthoOffCenterLH(&proj, 0, 640, 480, 0, 0, 1);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        // The scene is left open for the caller, who draws and then calls EndScene. An assertion
        // that fails in here returns from this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // The buffer stays bound after this returns. Callers unbind it before they release it.
        dev->SetStreamSource(0, vb, stride);
    }
    // Window changes on X take effect asynchronously, so this pumps events for at least 100 ms (20
    // rounds of 5 ms) and then empties the queue. It waits for a fixed time and does not check
    // that a particular change has arrived.
    void Settle() {
        for (int i = 0; i < 20; i++) {
            SDL_PumpEvents();
            SDL_Delay(5);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Reads one pixel of the current back buffer, with y counted from the top. The top byte is
    // masked off because the format's X channel carries no meaning: a clear to 0xFF3366CC compares
    // as 0x3366CC. A failed read is reported as a failure, but the test goes on.
    uint32_t Pixel(uint32_t x, uint32_t y) {
        uint32_t px = 0;
        EXPECT_TRUE(d3d8_ReadBackBufferPixel(dev, x, y, &px));
        return px & 0xFFFFFFu;
    }

    // Reads the picture last handed to Present, not the back buffer. The two can differ: a gamma
    // ramp shows here and leaves Pixel's result unchanged.
    uint32_t Presented(uint32_t x, uint32_t y) {
        uint32_t px = 0;
        EXPECT_TRUE(d3d8_ReadPresentedPixel(dev, x, y, &px));
        return px & 0xFFFFFFu;
    }

    // The field order is dictated by the vertex format flags: position with rhw, then diffuse
    // colour, then one pair of texture coordinates, 28 bytes in all. Its size is also passed as
    // the stride, so a field added here needs a matching flag in kScreenFVF.
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    // XYZRHW marks positions as already in screen space, so the world, view and projection
    // matrices and the lighting do not touch these vertices.
    static constexpr uint32_t kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    // A screen-space quad as a clockwise triangle strip (the side the default culling keeps).
    void DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour) {
        // The strip order is top left, top right, bottom left, bottom right. The texture
        // coordinates run from 0 to 1 over the quad, so the bound texture covers it exactly once.
        // An rhw of 1 means no perspective.
        ScreenVertex v[4] = {{x1, y1, 0.5f, 1, colour, 0, 0},
                             {x2, y1, 0.5f, 1, colour, 1, 0},
                             {x1, y2, 0.5f, 1, colour, 0, 1},
                             {x2, y2, 0.5f, 1, colour, 1, 1}};
        // Leaves this vertex format selected, so a test that mixes in other geometry has to select
        // its own format again afterwards. All other states, such as texture, stage operations and
        // culling, are taken as the test set them.
        ASSERT_EQ(dev->SetVertexShader(kScreenFVF), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    // All three start as null so that TearDown can tell how far SetUp came.
    SDL_Window* window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(GLDevice, ModesComeFromTheDisplay) {
    uint32_t n = d3d->GetAdapterModeCount(0);
    ASSERT_GT(n, 0u);
    D3DDISPLAYMODE desk;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
    bool found = false;
    for (uint32_t i = 0; i < n; i++) {
        D3DDISPLAYMODE m;
        d3d->EnumAdapterModes(0, i, &m);
        // Width and height alone are compared, so a mode with the desktop's size counts whatever
        // its refresh rate or pixel format.
        found |= m.Width == desk.Width && m.Height == desk.Height;
    }
    EXPECT_TRUE(found);
    D3DCAPS8 caps;
    dev->GetDeviceCaps(&caps);
    // The low 16 bits of FVFCaps hold the number of texture coordinate sets a vertex may carry;
    // the device must offer three or more.
    EXPECT_GE(caps.FVFCaps & 0xFFFF, 3u);
    // A version of 0 tells the caller that there are no programmable vertex shaders, which leaves
    // it the fixed-function path.
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
}

// Follows one clear colour along three routes: a direct pixel read, a lock of the back buffer and
// the presented picture. The present comes last because the swap effect is DISCARD, after which
// the back buffer's contents may not be relied on.
TEST_F(GLDevice, ClearedFrameReadsBackAndPresents) {
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF3366CCu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0x3366CCu);
    // The far corner together with (0, 0) shows that the clear covered the full 640 by 480.
    EXPECT_EQ(Pixel(639, 479), 0x3366CCu);
    // The same through a lock of the back buffer.
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch is in bytes and a pixel takes four, so Pitch / 4 is the row length in pixels. The
    // index picks column 100 of row 100 even when rows are padded.
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[100 * (lr.Pitch / 4) + 100] & 0xFFFFFF, 0x3366CCu);
    bb->UnlockRect();
    // GetBackBuffer handed out a reference; without this release the counts checked in TearDown
    // could not be relied on to reach 0.
    bb->Release();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Presented(320, 240), 0x3366CCu);
}

TEST_F(GLDevice, ScreenAndWorldGeometryLandWhereTheDeviceWouldPutThem) {
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Covers x 10 to 110 and y 10 to 60. Being near the top edge, it would turn up near the bottom
    // if the picture were flipped on its way through GL, whose origin is at the bottom.
    DrawQuad(10, 10, 110, 60, 0xFFFF0000u);  // top-left, red
    // World geometry through a top-left-origin orthographic projection.
    D3DXMATRIX proj;
    D3DXMatrixOrthoOffCenterLH(&proj, 0, 640, 480, 0, 0, 1);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    struct V {
        float x, y, z;
        uint32_t c;
    } clockwise[4] = {{300, 300, 0.5f, 0xFF00FF00u},
                      {400, 300, 0.5f, 0xFF00FF00u},
                      {300, 400, 0.5f, 0xFF00FF00u},
                      {400, 400, 0.5f, 0xFF00FF00u}},
      counter[3] = {{500, 100, 0.5f, 0xFF0000FFu}, {500, 200, 0.5f, 0xFF0000FFu}, {600, 100, 0.5f, 0xFF0000FFu}};
    // DrawQuad left the screen-space format selected, so the untransformed format has to be chosen
    // before V's vertices are drawn.
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, clockwise, sizeof(V)), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(V)), D3D_OK);  // culled
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(50, 30), 0xFF0000u);
    // The mirror image of the read above: row 30 flipped in 480 rows is row 449, so red here would
    // mean an upside-down picture.
    EXPECT_EQ(Pixel(50, 450), 0x000000u);
    EXPECT_EQ(Pixel(350, 350), 0x00FF00u);
    // Again a check for flipping, this time of world geometry: the green square spans rows 300 to
    // 400, whose mirror image covers row 130.
    EXPECT_EQ(Pixel(350, 130), 0x000000u);
    // Inside the triangle with corners (500, 100), (500, 200) and (600, 100), so black here means
    // it was culled and not that the sample missed it.
    EXPECT_EQ(Pixel(520, 120), 0x000000u);
    // With culling off the counter-clockwise triangle shows.
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // This second scene starts without a clear, so the red and green shapes of the first remain
    // and are still expected in the presented picture below.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(V)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(520, 120), 0x0000FFu);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Presented(50, 30), 0xFF0000u);
    EXPECT_EQ(Presented(350, 350), 0x00FF00u);
}

// A static vertex buffer is drawn from the card's copy: a rewrite between two
// draws shows in the second. Draws under the same states differing only in
// their world matrix land each at its own place, and a change of state after
// them (a texture stage's operation) still takes effect.
TEST_F(GLDevice, StaticBuffersAndRepeatedStatesDrawWhatTheyAreGiven) {
    struct V {
        float x, y, z;
        uint32_t c;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(
        dev->CreateVertexBuffer(4 * sizeof(V), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb),
        D3D_OK);
    // Rewrites the whole buffer with a 50 by 50 square at the origin in one colour. The position
    // never changes, so where a square lands is decided by the world matrix alone.
    auto fill = [&](uint32_t colour) {
        uint8_t* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        const V quad[4] = {{0, 0, 0.5f, colour}, {50, 0, 0.5f, colour}, {0, 50, 0.5f, colour}, {50, 50, 0.5f, colour}};
        std::memcpy(p, quad, sizeof quad);
        vb->Unlock();
    };
    // Moves the square with the world matrix and draws it. For example at(100, 10) covers x 100 to
    // 150 and y 10 to 60.
    auto at = [&](float x, float y) {
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, x, y, 0);
        dev->SetTransform(D3DTS_WORLD, &world);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    };
    ASSERT_NO_FATAL_FAILURE(BeginDiffuseScene(vb, sizeof(V)));
    fill(0xFFFF0000u);
    at(10, 10);
    at(100, 10);
    // The refill falls inside the open scene, after two draws from the same memory. Those must
    // stay red, while the next draw has to pick up green.
    fill(0xFF00FF00u);
    at(200, 10);
    // The diffuse colour's complement: the state change after the repeated ones shows.
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
    at(300, 10);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(30, 30), 0xFF0000u);
    EXPECT_EQ(Pixel(120, 30), 0xFF0000u);
    // The gap between the squares at 10 to 60 and 100 to 150. Colour here would mean that a draw
    // used the wrong matrix or ran too wide.
    EXPECT_EQ(Pixel(80, 30), 0x000000u);
    EXPECT_EQ(Pixel(220, 30), 0x00FF00u);
    // The buffer still holds green, so its complement is magenta: 0xFFFFFF minus 0x00FF00 gives
    // 0xFF00FF.
    EXPECT_EQ(Pixel(320, 30), 0xFF00FFu);
    // Unbound first, so that the buffer is not released while it is still the device's stream
    // source.
    dev->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// A dynamic buffer refilled after giving up its contents is drawn from one
// copy on the card: several draws read their own parts of it (one through an
// index buffer and a base vertex), a part appended without giving up the
// contents is drawn from memory, and the next refill shows in later draws
// without changing what earlier draws left.
TEST_F(GLDevice, DynamicBuffersDrawEachFillOnce) {
    struct V {
        float x, y, z;
        uint32_t c;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    // Room for 64 vertices of 16 bytes each; the test touches the first twelve. Locking with
    // DISCARD or NOOVERWRITE is meant for buffers created as DYNAMIC.
    ASSERT_EQ(dev->CreateVertexBuffer(64 * sizeof(V), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                      D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(dev->CreateIndexBuffer(4 * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
              D3D_OK);
    uint8_t* ip = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &ip, 0), D3D_OK);
    const uint16_t strip[4] = {0, 1, 2, 3};
    std::memcpy(ip, strip, sizeof strip);
    ib->Unlock();
    // Quads at x, 10 written from vertex `first` on.
    auto write = [&](uint32_t first, std::initializer_list<std::pair<float, uint32_t>> quads, uint32_t flags) {
        uint8_t* p = nullptr;
        // Four vertices of 16 bytes per quad, so two quads lock 128 bytes. The lock's offset is in
        // bytes too: first = 8 starts at byte 128, right behind them.
        uint32_t bytes = (uint32_t)(quads.size() * 4 * sizeof(V));
        ASSERT_EQ(vb->Lock(first * sizeof(V), bytes, &p, flags), D3D_OK);
        for (auto [x, colour] : quads) {
            const V quad[4] = {
                {x, 10, 0.5f, colour}, {x + 50, 10, 0.5f, colour}, {x, 60, 0.5f, colour}, {x + 50, 60, 0.5f, colour}};
            std::memcpy(p, quad, sizeof quad);
            p += sizeof quad;
        }
        vb->Unlock();
    };
    ASSERT_NO_FATAL_FAILURE(BeginDiffuseScene(vb, sizeof(V)));
    // Red goes into vertices 0 to 3 and green into 4 to 7, with one lock for both quads.
    write(0, {{10, 0xFFFF0000u}, {100, 0xFF00FF00u}}, D3DLOCK_DISCARD);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The base vertex of 4 is added to each index, so the strip 0, 1, 2, 3 reads vertices 4 to 7
    // and draws the green quad.
    dev->SetIndices(ib, 4);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 2), D3D_OK);
    // Appends blue at vertices 8 to 11. NOOVERWRITE is the caller's promise to leave alone what
    // earlier draws may still be reading, which holds here because vertices 0 to 7 are not
    // written.
    write(8, {{200, 0xFF0000FFu}}, D3DLOCK_NOOVERWRITE);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 8, 2), D3D_OK);
    // Puts yellow where the red quad's vertices were. The first draw read the same vertices 0 to
    // 3, so the red pixel checked below shows that it kept the earlier contents.
    write(0, {{300, 0xFFFFFF00u}}, D3DLOCK_DISCARD);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(30, 30), 0xFF0000u);
    EXPECT_EQ(Pixel(120, 30), 0x00FF00u);
    EXPECT_EQ(Pixel(220, 30), 0x0000FFu);
    EXPECT_EQ(Pixel(320, 30), 0xFFFF00u);
    EXPECT_EQ(Pixel(80, 30), 0x000000u);
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    ib->Release();
    vb->Release();
}

// Screen quads drawn one call after another under the same states reach GL
// as one draw: they still land in their order, a texture rewritten between
// them shows its old picture in the quads drawn before, a strip's triangles
// keep their facing, and an indexed draw reads only the vertices it names.
TEST_F(GLDevice, GatheredScreenDrawsKeepOrderTexturesAndFacing) {
    // Fills a 4 by 4 texture with one colour, stepping rows by the pitch. With a single colour,
    // neither filtering nor the exact coordinates can affect the pixels that are read.
    auto Fill = [](IDirect3DTexture8* t, uint32_t argb) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = argb;
        t->UnlockRect(0);
    };
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b), D3D_OK);
    Fill(a, 0xFFFF0000u);
    Fill(b, 0xFF0000FFu);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    // Without a depth test, overlaps are settled by the order of the draws alone, which is what
    // this test is about.
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTexture(0, a);
    DrawQuad(10, 10, 60, 60, 0xFFFFFFFFu);  // red
    DrawQuad(40, 40, 90, 90, 0xFFFFFFFFu);  // red, the same states
    dev->SetTexture(0, b);
    // Overlaps the second red quad between 70 and 90. Pixel (80, 80) lies in that overlap and must
    // be blue, as the later draw wins.
    DrawQuad(70, 70, 120, 120, 0xFFFFFFFFu);  // blue over the second
    // The two red quads were drawn from this texture in the same scene. If they were still waiting
    // when the new contents arrived, they would come out green, so they have to be drawn with the
    // old contents first.
    Fill(a, 0xFF00FF00u);                     // a turns green from here on
    dev->SetTexture(0, a);
    DrawQuad(200, 10, 250, 60, 0xFFFFFFFFu);
    // A strip of four triangles, all facing the viewer, then one turned away.
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const uint32_t white = 0xFFFFFFFFu;
    // Six vertices in three rows, at y 10, 60 and 110, make four triangles. In a strip the raw
    // winding alternates, so turning it into separate triangles must swap two corners of every
    // second one or half of them would be culled.
    ScreenVertex strip[6] = {{300, 10, 0.5f, 1, white, 0, 0},  {340, 10, 0.5f, 1, white, 0, 0},
                             {300, 60, 0.5f, 1, white, 0, 0},  {340, 60, 0.5f, 1, white, 0, 0},
                             {300, 110, 0.5f, 1, white, 0, 0}, {340, 110, 0.5f, 1, white, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, strip, sizeof(ScreenVertex)), D3D_OK);
    // Listed counter-clockwise as seen on screen, so the default culling must drop it even though
    // the strip drawn just before it, under the same states, is kept.
    ScreenVertex away[3] = {
        {400, 10, 0.5f, 1, white, 0, 0}, {400, 60, 0.5f, 1, white, 0, 0}, {450, 10, 0.5f, 1, white, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, away, sizeof(ScreenVertex)), D3D_OK);
    // Indexed: vertices 2 to 5 of a list whose first two lie elsewhere.
    const uint32_t yellow = 0xFFFFFF00u;
    ScreenVertex list[6] = {{0, 0, 0.5f, 1, white, 0, 0},      {0, 0, 0.5f, 1, white, 0, 0},
                            {500, 200, 0.5f, 1, yellow, 0, 0}, {560, 200, 0.5f, 1, yellow, 0, 0},
                            {500, 260, 0.5f, 1, yellow, 0, 0}, {560, 260, 0.5f, 1, yellow, 0, 0}};
    // The indices count from the start of the vertex array, not from the lowest one used: index 2
    // is the vertex at (500, 200). Both triangles run clockwise.
    const uint16_t indices[6] = {2, 3, 4, 4, 3, 5};
    // The arguments 2, 4, 2 are the lowest vertex index, the number of vertices in the range and
    // the number of triangles. The range is thus vertices 2 to 5, and the white ones at the origin
    // stay out of it.
    ASSERT_EQ(
        dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, indices, D3DFMT_INDEX16, list, sizeof(ScreenVertex)),
        D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(20, 20), 0xFF0000u);
    EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
    EXPECT_EQ(Pixel(80, 80), 0x0000FFu);
    EXPECT_EQ(Pixel(110, 110), 0x0000FFu);
    EXPECT_EQ(Pixel(225, 35), 0x00FF00u);
    // One sample per triangle. At x = 320 the slanted edges lie at y 35 and 85, so 20 and 45 fall
    // in the first two triangles and 70 and 100 in the last two. A missing triangle is named by
    // its y.
    for (uint32_t y : {20u, 45u, 70u, 100u}) EXPECT_EQ(Pixel(320, y), 0xFFFFFFu) << y;
    EXPECT_EQ(Pixel(410, 20), 0x000000u);
    EXPECT_EQ(Pixel(530, 230), 0xFFFF00u);
    EXPECT_EQ(Pixel(5, 5), 0x000000u);
    // Both textures must be off the device before their counts can be expected to reach 0.
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
}

TEST_F(GLDevice, WindowResizeLosesTheDeviceUntilReset) {
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    // A managed texture made before the loss must still draw after the reset.
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(lr.pBits) = 0xFFFF00FFu;
    managed->UnlockRect(0);
    SDL_SetWindowSize(window, 500, 400);
    int w = 0, h = 0;
    // The new size arrives asynchronously from the X server, so this polls for up to about a
    // second and stops as soon as both dimensions match.
    for (int i = 0; i < 100 && (w != 500 || h != 400); i++) {
        SDL_PumpEvents();
        SDL_Delay(10);
        SDL_GetWindowSize(window, &w, &h);
    }
    ASSERT_EQ(w, 500);
    // The two calls report the state differently. TestCooperativeLevel says that the device can be
    // reset now, while Present just says that it is lost.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    IDirect3DVertexBuffer8* vb = nullptr;
    // Creating a buffer still succeeds while the device is lost. It lives in the default pool, so
    // its existence makes the first Reset below fail; once it is released, the same call goes
    // through.
    ASSERT_EQ(dev->CreateVertexBuffer(4096, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    D3DPRESENT_PARAMETERS pp = Windowed();
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    vb->Release();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    // Windowed left the size at 0, and Reset filled in the window's present client size.
    EXPECT_EQ(pp.BackBufferWidth, 500u);
    EXPECT_EQ(pp.BackBufferHeight, 400u);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

    ASSERT_EQ(dev->CreateVertexBuffer(4096, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Reset returns the render states to their start-up values, so all that the following draws
    // depend on is set again.
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    ScreenVertex* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<uint8_t**>(&p), D3DLOCK_DISCARD), D3D_OK);
    const uint32_t c = 0xFFFFFF00u;
    // A quad near the bottom right corner of the new 500 by 400 buffer. Pixel (450, 350) within it
    // checks that the viewport follows the new size.
    p[0] = {400, 300, 0.5f, 1, c, 0, 0};
    p[1] = {499, 300, 0.5f, 1, c, 0, 0};
    p[2] = {400, 399, 0.5f, 1, c, 0, 0};
    p[3] = {499, 399, 0.5f, 1, c, 0, 0};
    vb->Unlock();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetVertexShader(kScreenFVF);
    dev->SetStreamSource(0, vb, sizeof(ScreenVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // The texture was filled before the loss and is not written again here. Managed resources
    // survive a Reset, so its single magenta texel has to reappear at (30, 30).
    dev->SetTexture(0, managed);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawQuad(10, 10, 50, 50, 0xFFFFFFFFu);
    dev->SetTexture(0, nullptr);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(450, 350), 0xFFFF00u);
    EXPECT_EQ(Pixel(100, 100), 0x102030u);
    EXPECT_EQ(Pixel(30, 30), 0xFF00FFu);
    EXPECT_EQ(managed->Release(), 0u);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Presented(450, 350), 0xFFFF00u);
    dev->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

TEST_F(GLDevice, FullScreenToggleAndBack) {
    D3DDISPLAYMODE desk;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
    D3DPRESENT_PARAMETERS full = Windowed();
    full.Windowed = 0;
    // The desktop's own size is used, a mode the display is known to support.
    full.BackBufferWidth = desk.Width;
    full.BackBufferHeight = desk.Height;
    ASSERT_EQ(dev->Reset(&full), D3D_OK);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    // The last pixel of the desktop-sized buffer; reading it shows that the buffer really grew
    // beyond the window's 640 by 480.
    EXPECT_EQ(Pixel(desk.Width - 1, desk.Height - 1), 0x00FF00u);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Back in a window, a size of 0 takes the window's restored client size.
    D3DPRESENT_PARAMETERS back = Windowed();
    ASSERT_EQ(dev->Reset(&back), D3D_OK);
    // The size the window had before it went full screen, not the desktop's size.
    EXPECT_EQ(back.BackBufferWidth, 640u);
    EXPECT_EQ(back.BackBufferHeight, 480u);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(639, 479), 0x0000FFu);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Presented(10, 10), 0x0000FFu);

    // A full-screen switch made behind the device's back loses it.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The switch was asked of SDL directly, so time is given for it to take effect before the
    // device is asked about its state.
    Settle();
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Puts the window back before TearDown destroys it, so the next test does not start from a
    // full-screen display.
    SDL_SetWindowFullscreen(window, 0);
    Settle();
}

TEST_F(GLDevice, DXT1TexturedQuadDrawsItsBlocks) {
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "decoded by the layer" : "decoded by the driver");
        // Chosen before the texture is created, so each round's texture is made under the setting
        // being tested. Both ways of decoding must give the same pixels.
        d3d8_SetDXTDecoding(software ? D3D8_DXT_LAYER : D3D8_DXT_DRIVER);
        IDirect3DTexture8* tex = nullptr;
        ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Solid blocks: red, green / blue, white (colour 0 with all indices 0).
        const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        for (int b = 0; b < 4; b++) {
            // A DXT1 block holds 4 by 4 texels in 8 bytes, and the pitch counts one row of blocks.
            // Block 3 therefore starts at Pitch + 8, the lower right quarter of the texture.
            uint8_t* block = static_cast<uint8_t*>(lr.pBits) + (b / 2) * lr.Pitch + (b % 2) * 8;
            std::memset(block, 0, 8);
            // Colour 0 is a 5-6-5 value stored low byte first: 0xF800 has its five red bits set
            // and becomes the bytes 00 F8. The cleared rest leaves colour 1 black and points all
            // sixteen texels at colour 0.
            block[0] = (uint8_t)colours[b];
            block[1] = (uint8_t)(colours[b] >> 8);
        }
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        dev->SetTexture(0, tex);
        // Texture times diffuse; the quad is white, so the texel colour comes through unchanged.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        // Eight texels over 64 pixels make each block 32 pixels wide. The samples at 16 and 48 are
        // the block centres, and 80 lies outside the quad.
        DrawQuad(0, 0, 64, 64, 0xFFFFFFFFu);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        EXPECT_EQ(Pixel(16, 16), 0xFF0000u);
        EXPECT_EQ(Pixel(48, 16), 0x00FF00u);
        EXPECT_EQ(Pixel(16, 48), 0x0000FFu);
        EXPECT_EQ(Pixel(48, 48), 0xFFFFFFu);
        EXPECT_EQ(Pixel(80, 16), 0x000000u);
        dev->SetTexture(0, nullptr);
        EXPECT_EQ(tex->Release(), 0u);
    }
}

// Who decodes DXT: by default the layer on Mesa's software rasteriser (which
// would decode a texel's block for every sample), the driver elsewhere when it
// has compressed textures; either can be asked for.
TEST_F(GLDevice, DXTIsDecodedByTheLayerOnASoftwareRasteriser) {
    // glGetString needs a current GL context, which the device made in SetUp provides; without one
    // it returns null.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(renderer, nullptr);
    // The extension string may be null in contexts that list extensions one at a time, so it is
    // tested before the search.
    bool driverCan = ext && strstr(ext, "GL_EXT_texture_compression_s3tc");
    bool software = strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") || strstr(renderer, "swrast");
    EXPECT_EQ(d3d8gl_KeepsDXTCompressed(), driverCan && !software) << renderer;
    d3d8_SetDXTDecoding(D3D8_DXT_LAYER);
    EXPECT_FALSE(d3d8gl_KeepsDXTCompressed());
    d3d8_SetDXTDecoding(D3D8_DXT_DRIVER);
    // Asking for the driver does not force it: compressed data is kept only if the driver has the
    // extension, even on a software rasteriser.
    EXPECT_EQ(d3d8gl_KeepsDXTCompressed(), driverCan);
}

TEST_F(GLDevice, RenderTargetTextureFeedsALaterDraw) {
    IDirect3DTexture8* rt = nullptr;
    IDirect3DSurface8 *level = nullptr, *depth = nullptr, *savedTarget = nullptr, *savedDepth = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    // The depth surface matches the 64 by 64 target, since the back buffer's own depth surface has
    // a different size.
    ASSERT_EQ(dev->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    // Both getters hand out references, which are kept to restore the back buffer later and
    // released at the end of the test.
    dev->GetRenderTarget(&savedTarget);
    dev->GetDepthStencilSurface(&savedDepth);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(level, depth), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 64, 32, 0xFFFF0000u);  // top half red
    // Restoring the target in mid-scene completes the texture before it is sampled. A surface must
    // not be drawn to and read as a texture at the same time.
    ASSERT_EQ(dev->SetRenderTarget(savedTarget, savedDepth), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    dev->SetTexture(0, rt);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The 64 texels are stretched over 128 pixels. Row 130 is (130 - 100) / 2 = texel row 15, in
    // the red half; row 200 is texel row 50, in the blue half. An upside-down target would swap
    // the two.
    DrawQuad(100, 100, 228, 228, 0xFFFFFFFFu);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(164, 130), 0xFF0000u);
    EXPECT_EQ(Pixel(164, 200), 0x0000FFu);
    // CopyRects reads the render target into memory.
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(64, 64, D3DFMT_X8R8G8B8, &image), D3D_OK);
    // A null rectangle list with a count of 0 copies the whole surface. Rows 5 and 60 read below
    // check that the copy, too, is the right way up in memory.
    ASSERT_EQ(dev->CopyRects(level, nullptr, 0, image, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(image->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[5 * (lr.Pitch / 4) + 5] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[60 * (lr.Pitch / 4) + 5] & 0xFFFFFF, 0x0000FFu);
    image->UnlockRect();
    image->Release();
    // The same through the utility library: a system-memory texture of the
    // target's format, the target copied into it whole, then locked.
    IDirect3DTexture8* copy = nullptr;
    IDirect3DSurface8* copyLevel = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, 64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    ASSERT_EQ(copy->GetSurfaceLevel(0, &copyLevel), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(copyLevel, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3D_OK);
    ASSERT_EQ(copy->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[5 * (lr.Pitch / 4) + 5] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[60 * (lr.Pitch / 4) + 5] & 0xFFFFFF, 0x0000FFu);
    copy->UnlockRect(0);
    // A scaled copy is refused whole.
    IDirect3DTexture8* small = nullptr;
    IDirect3DSurface8* smallLevel = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, 32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small), D3D_OK);
    ASSERT_EQ(small->GetSurfaceLevel(0, &smallLevel), D3D_OK);
    // The source is 64 by 64 and the destination 32 by 32, so the copy would need scaling, which
    // D3DX_FILTER_NONE does not ask for. An error code is expected, with no particular one
    // required.
    EXPECT_NE(D3DXLoadSurfaceFromSurface(smallLevel, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3D_OK);
    smallLevel->Release();
    EXPECT_EQ(small->Release(), 0u);
    // The level's reference goes before the texture's, so that the texture's count can come down
    // to 0 on the next line.
    copyLevel->Release();
    EXPECT_EQ(copy->Release(), 0u);

    dev->SetTexture(0, nullptr);
    savedTarget->Release();
    savedDepth->Release();
    level->Release();
    EXPECT_EQ(rt->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
}

TEST_F(GLDevice, GammaRampShapesThePresentedPicture) {
    D3DGAMMARAMP half;
    // Ramp entries have 16 bits, and multiplying by 257 spreads an 8-bit value over them: 255
    // becomes 65535. Halving first sends entry 255 to 127 * 257 = 32639, so white should be
    // presented as about 127.
    for (int i = 0; i < 256; i++) half.red[i] = half.green[i] = half.blue[i] = (uint16_t)((i / 2) * 257);
    dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &half);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    uint32_t px = Presented(100, 100);
    EXPECT_NEAR((int)(px & 0xFF), 127, 1);
    EXPECT_NEAR((int)((px >> 16) & 0xFF), 127, 1);
    EXPECT_NEAR((int)((px >> 8) & 0xFF), 127, 1) << std::hex << px;
    // The back buffer itself is untouched.
    EXPECT_EQ(Pixel(100, 100), 0xFFFFFFu);
}

TEST_F(GLDevice, CursorFromAnImageSurface) {
    IDirect3DSurface8* img = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(32, 32, D3DFMT_A8R8G8B8, &img), D3D_OK);
    EXPECT_EQ(dev->SetCursorProperties(3, 4, img), D3D_OK);
    // The hot spot must lie within the 32 by 32 image; column 40 does not.
    EXPECT_EQ(dev->SetCursorProperties(40, 4, img), D3DERR_INVALIDCALL);
    // ShowCursor returns the previous state: hidden (0) at first, then shown (1) when it is
    // switched off again.
    EXPECT_EQ(dev->ShowCursor(1), 0);
    EXPECT_EQ(dev->ShowCursor(0), 1);
    dev->SetCursorPosition(10, 10, D3DCURSOR_IMMEDIATE_UPDATE);
    img->Release();
}

// Fixed-function states the renderer relies on, each drawn over a blue frame
// and read back at one pixel. Every case starts from the start-up states (Reset).
TEST_F(GLDevice, FixedFunctionStatesMapToTheExpectedColours) {
    // One row of the table: the colour of the quad, the states to set and the resulting colour
    // over blue. The lambdas capture nothing, so they convert to plain function pointers and the
    // table can be static.
    struct Case {
        const char* name;
        uint32_t quadColour;
        void (*setup)(IDirect3DDevice8* dev);
        uint32_t expected;
    };
    // Three cases set a single state. Complementing green gives magenta. With only red writable, a
    // white quad adds red to the blue frame, giving magenta too. A GREATER depth test fails for
    // the quad's 0.5 against the cleared 1.0, so blue stays.
    static const Case cases[] = {
        {"alpha blend", 0x80FF0000u,
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
             // Alpha 0x80 is 128/255, about one half: red becomes 255 * 128/255 = 128 and the
             // frame's blue 255 * 127/255 = 127, hence 0x80007F. The alpha operation below makes
             // the vertex's alpha the source alpha.
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
             d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
         },
         0x80007Fu},
        {"texture factor", 0xFFFFFFFFu,
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00u);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         },
         0x00FF00u},
        {"second stage adds", 0xFFFF0000u,
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FFu);
             // CURRENT is the result of stage 0, here the quad's red; adding the blue texture
             // factor gives magenta.
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
             d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
         },
         0xFF00FFu},
        {"complemented argument", 0xFF00FF00u,
         [](IDirect3DDevice8* d) { d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT); },
         0xFF00FFu},
        {"alpha test rejects", 0x40FF0000u,
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
             // The quad's alpha of 0x40 is not greater than 0x80, so its pixels are dropped and
             // the blue frame remains.
             d->SetRenderState(D3DRS_ALPHAREF, 0x80);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
         },
         0x0000FFu},
        {"colour write mask", 0xFFFFFFFFu,
         [](IDirect3DDevice8* d) { d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED); }, 0xFF00FFu},
        {"depth test against a cleared far plane", 0xFFFF0000u,
         [](IDirect3DDevice8* d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER); }, 0x0000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DPRESENT_PARAMETERS pp = Windowed();
        // Reset undoes what the previous case set, which keeps the cases independent of their
        // order. It would be refused while a default-pool resource was alive, so a setup function
        // must not leave one behind.
        ASSERT_EQ(dev->Reset(&pp), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // Called after the common stage 0 states, so that a case can override them.
        c.setup(dev);
        DrawQuad(0, 0, 100, 100, c.quadColour);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        uint32_t got = Pixel(50, 50);
        // Channels are compared one at a time, blue, green, then red, with a tolerance of 2 for
        // rounding in the blend.
        for (int shift = 0; shift <= 16; shift += 8)
            EXPECT_NEAR((int)((got >> shift) & 255), (int)((c.expected >> shift) & 255), 2)
                << std::hex << got << " channel " << shift;
    }
}

TEST_F(GLDevice, LightingAndFogOnWorldGeometry) {
    struct V {
        float x, y, z;
        float nx, ny, nz;
        uint32_t colour;
    };
    // A square facing the viewer (normal towards -z) at view depth 1.
    const uint32_t red = 0xFFFF0000u;
    // The projection is 4 units wide and high, so the square fills the middle half of the picture,
    // x 160 to 480 and y 120 to 360. The centre pixel read below lies well inside it.
    V quad[4] = {
        {-1, 1, 1, 0, 0, -1, red}, {1, 1, 1, 0, 0, -1, red}, {-1, -1, 1, 0, 0, -1, red}, {1, -1, 1, 0, 0, -1, red}};
    D3DXMATRIX proj;
    D3DXMatrixOrthoLH(&proj, 4, 4, 0, 4);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);

    // Lit: a white material under a half-bright light shining along +z.
    D3DMATERIAL8 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&mat);
    // Makes the lighting take its colours from the material and not from the vertices. Were the
    // red vertex colour used, the blue channel checked below would be 0 instead of 128.
    dev->SetRenderState(D3DRS_COLORVERTEX, 0);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    // The light travels along +z and the normal points along -z, so the surface meets it head on:
    // 1 * 0.5 * 255 is about 128 in each channel.
    light.Direction = {0, 0, 1};
    ASSERT_EQ(dev->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(dev->LightEnable(0, 1), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    uint32_t lit = Pixel(320, 240);
    EXPECT_NEAR((int)((lit >> 16) & 255), 128, 2) << std::hex << lit;
    EXPECT_NEAR((int)(lit & 255), 128, 2) << std::hex << lit;

    // Unlit with linear fog half way: the vertex colour mixes evenly with the fog colour.
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Linear fog keeps (end - depth) / (end - start) of the surface colour. At depth 1 that is (2
    // - 1) / 2 = 0.5, so red and the blue fog each come to about 128.
    float start = 0.0f, end = 2.0f;
    uint32_t bits;
    // Render states take a 32-bit integer, and the fog distances are passed as the bit pattern of
    // a float. A plain conversion would hand over the integer 2 instead of the bits of 2.0.
    std::memcpy(&bits, &start, 4);
    dev->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    dev->SetRenderState(D3DRS_FOGEND, bits);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    uint32_t fogged = Pixel(320, 240);
    EXPECT_NEAR((int)((fogged >> 16) & 255), 128, 3) << std::hex << fogged;
    EXPECT_NEAR((int)(fogged & 255), 128, 3) << std::hex << fogged;
}

// A directional light is given in world space and shines along its
// direction, whatever the view: under a view from above a z-up ground (as the
// mission camera has it) and under a tilted and turned one, flat squares whose
// normals lean towards or away from the light take the light's diffuse times
// the cosine between the normal and the way back to the light.
TEST_F(GLDevice, DirectionalLightShinesAlongItsWorldDirectionUnderAnyView) {
    struct V {
        float x, y, z;
        float nx, ny, nz;
        uint32_t colour;
    };
    D3DXVECTOR3 sun(0.5f, 0.25f, -0.75f);  // travelling east and down
    D3DXVECTOR3 toSun;
    // The cosine is taken with the way back to the light, so the direction is negated, and it is
    // normalised because the vector given is not of unit length.
    D3DXVec3Scale(&toSun, &sun, -1.0f);
    D3DXVec3Normalize(&toSun, &toSun);
    // Normals leaning west (towards the light), flat, east, north and south.
    const D3DXVECTOR3 normals[] = {
        {-0.6f, 0.0f, 0.8f}, {0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}, {0.0f, 0.6f, 0.8f}, {0.0f, -0.6f, 0.8f}};
    // The camera's position, the point it looks at and its up vector. Up must not be parallel to
    // the line of sight, so the view straight down uses +y and the tilted one +z.
    struct View {
        const char* name;
        D3DXVECTOR3 eye, at, up;
    };
    const View views[] = {
        {"from above", {0, 0, 40}, {0, 0, 0}, {0, 1, 0}},
        {"tilted and turned", {-20, -25, 30}, {0, 0, 0}, {0, 0, 1}},
    };
    D3DMATERIAL8 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&mat);
    dev->SetRenderState(D3DRS_COLORVERTEX, 0);
    // The squares' winding on screen depends on the view. With culling off they are drawn either
    // way, and the lighting goes by the normals stored in the vertices.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // With no ambient light, a square's colour is the diffuse term alone, which is what the
    // expected value is computed from.
    dev->SetRenderState(D3DRS_AMBIENT, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {sun.x, sun.y, sun.z};
    ASSERT_EQ(dev->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(dev->LightEnable(0, 1), D3D_OK);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 640.0f / 480.0f, 1.0f, 200.0f);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        D3DXMATRIX v, vp;
        D3DXMatrixLookAtLH(&v, &view.eye, &view.at, &view.up);
        dev->SetTransform(D3DTS_VIEW, &v);
        // Vectors are rows here, so the view comes first and the projection second. The product
        // repeats on the CPU what the device does, to find the pixel on which each square's centre
        // falls.
        D3DXMatrixMultiply(&vp, &v, &proj);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        for (int i = 0; i < 5; i++) {
            const D3DXVECTOR3& n = normals[i];
            // Centres at x -10, -5, 0, 5 and 10. Each square is 3 wide, leaving gaps of 2, so
            // neighbours do not cover one another's centres.
            float cx = -10.0f + 5.0f * (float)i;
            V quad[4] = {{cx - 1.5f, -1.5f, 0, n.x, n.y, n.z, 0xFFFFFFFFu},
                         {cx + 1.5f, -1.5f, 0, n.x, n.y, n.z, 0xFFFFFFFFu},
                         {cx - 1.5f, 1.5f, 0, n.x, n.y, n.z, 0xFFFFFFFFu},
                         {cx + 1.5f, 1.5f, 0, n.x, n.y, n.z, 0xFFFFFFFFu}};
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        }
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        for (int i = 0; i < 5; i++) {
            D3DXVECTOR3 centre(-10.0f + 5.0f * (float)i, 0, 0), screen;
            D3DXVec3TransformCoord(&screen, &centre, &vp);
            // Maps -1 to 1 onto 640 columns and 480 rows, with y turned over because screen rows
            // count downwards: (0, 0) gives pixel (320, 240).
            uint32_t px = (uint32_t)std::lround((screen.x + 1.0f) * 320.0f);
            uint32_t py = (uint32_t)std::lround((1.0f - screen.y) * 240.0f);
            // Guards the read below. A negative position turns into a huge unsigned number and
            // fails here as well.
            ASSERT_LT(px, 640u);
            ASSERT_LT(py, 480u);
            // The flat normal gives 0.75 / 0.935 = 0.80, a value of about 204, and the one leaning
            // east about 82. Surfaces turned away from the light are held at 0.
            float lit = std::max(0.0f, D3DXVec3Dot(&normals[i], &toSun));
            uint32_t got = Pixel(px, py);
            // White material under white light gives three equal channels, so green alone is
            // compared.
            EXPECT_NEAR((int)((got >> 8) & 255), (int)std::lround(255.0f * lit), 3)
                << "normal " << normals[i].x << "," << normals[i].y << "," << normals[i].z << " at " << px << "," << py
                << " reads " << std::hex << got;
        }
    }
}

TEST_F(GLDevice, TextureTransformAndGeneratedCoordinates) {
    // A 2x1 texture: left texel red, right texel green.
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000u;
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFF00FF00u;
    tex->UnlockRect(0);
    dev->SetTexture(0, tex);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Clamping keeps coordinates outside 0 to 1 on the edge texels. The last part needs it, as its
    // v runs from 0 to 100.
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DXMATRIX proj;
    D3DXMatrixOrthoOffCenterLH(&proj, 0, 640, 480, 0, 0, 1);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    struct V {
        float x, y, z, u, v;
    } quad[4] = {{0, 0, 0.5f, 0.25f, 0.5f},
                 {100, 0, 0.5f, 0.25f, 0.5f},
                 {0, 100, 0.5f, 0.25f, 0.5f},
                 {100, 100, 0.5f, 0.25f, 0.5f}};
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);

    // Two-coordinate input: the translation sits in the third row (_31, _32).
    D3DXMATRIX shift;
    D3DXMatrixIdentity(&shift);
    // The input counts as (u, v, 1), so the third row is what gets added. 0.25 + 0.5 = 0.75 moves
    // from the centre of the red texel to the centre of the green one.
    shift._31 = 0.5f;
    dev->SetTransform(D3DTS_TEXTURE0, &shift);
    // The same matrix is in place for both rounds. With DISABLE it must be ignored and the quad
    // stays red; COUNT2 applies it and the quad turns green.
    for (uint32_t flags : {(uint32_t)D3DTTFF_DISABLE, (uint32_t)D3DTTFF_COUNT2}) {
        SCOPED_TRACE(flags);
        dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        EXPECT_EQ(Pixel(50, 50), flags == D3DTTFF_DISABLE ? 0xFF0000u : 0x00FF00u);
    }

    // Camera-space positions as coordinates: x / 640 picks the texel by screen column.
    D3DXMATRIX scale;
    // Replaces the shift. World and view are still identity, so camera-space x equals the screen
    // column: 100 / 640 is about 0.16, the red texel, and 540 / 640 about 0.84, the green one.
    D3DXMatrixScaling(&scale, 1.0f / 640.0f, 1.0f, 1.0f);
    dev->SetTransform(D3DTS_TEXTURE0, &scale);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // The vertices' own coordinates are all 0, which would sample red everywhere. Green at column
    // 540 can therefore come only from the generated coordinates.
    V wide[4] = {{0, 0, 0.5f, 0, 0}, {640, 0, 0.5f, 0, 0}, {0, 100, 0.5f, 0, 0}, {640, 100, 0.5f, 0, 0}};
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, wide, sizeof(V)), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(100, 50), 0xFF0000u);
    EXPECT_EQ(Pixel(540, 50), 0x00FF00u);
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(tex->Release(), 0u);
}
}  // namespace
