// A picture drawn through the renderer's layers on the OpenGL back end in a
// real window (a private Xvfb when there is no display): a texture record
// loaded by the texture manager, a vertex buffer from the buffer manager and
// the device's draw call, then the primitive layer's 2D quad. Read back from
// the back buffer, each pixel is the source texel at the same place: screen
// quads are shifted by half a pixel so that texel centres land on pixel centres.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "render_fixture.h"
#include "shared/core/registry.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/vbmgr.h"
#include "support/xvfb.h"

namespace {

using rendertest::MakeDDS;
using rendertest::MakeTGA;
using rendertest::WriteBytes;

bool haveDisplay;

// Opaque ARGB texels as a 32-bit TGA's pixel bytes: rows bottom-up, blue,
// green, red, alpha.
std::vector<uint8_t> TgaRows(const std::vector<uint32_t>& texels, int w, int h) {
    std::vector<uint8_t> file;
    for (int row = h - 1; row >= 0; row--)
        for (int i = 0; i < w; i++) {
            uint32_t c = texels[(size_t)row * w + i];
            file.insert(file.end(), {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), 255});
        }
    return file;
}

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kClear = 0xFF000000u;

class GLTexturedQuad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        haveDisplay = rendertest::StartXVideo("1024x768x24", "QuadTestWindow", DefWindowProc);
    }

    void SetUp() override {
        if (!haveDisplay) GTEST_SKIP() << "no X display";
        rendertest::StartGLDevice(temp, "QuadTestWindow", "textured quad", &window, &device);
        if (HasFatalFailure()) return;
        mkdir("textures", 0700);
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
        primitive_Init(nullptr);
    }

    void TearDown() override {
        d3d8_SetDXTDecoding(D3D8_DXT_AUTO);
        if (!window) return;
        primitive_Shutdown();
        texturemgr_Shutdown();
        d3d_Shutdown();
        file_Shutdown();
        DestroyWindow(window);
    }

    // Draws the record's whole image at (x, y) at its own size from a managed
    // vertex buffer. Filtered linearly, a pixel shows its texel alone only
    // when their centres meet: off by half a pixel it blends two.
    void DrawFromBuffer(const TmTexture* t, float x, float y) {
        VertexBufferManager buffers;
        vbmgr_Init(&buffers, device);
        IDirect3DVertexBuffer8* vb = vbmgr_CreateVertexBuffer(&buffers, 4 * sizeof(ScreenVertex), kScreenFVF, 0);
        ASSERT_NE(vb, nullptr);
        float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + (float)t->width, y1 = y0 + (float)t->height;
        ScreenVertex quad[4] = {{x0, y0, 0.5f, 1, 0xFFFFFFFFu, t->umin, t->vmin},
                                {x1, y0, 0.5f, 1, 0xFFFFFFFFu, t->umax, t->vmin},
                                {x0, y1, 0.5f, 1, 0xFFFFFFFFu, t->umin, t->vmax},
                                {x1, y1, 0.5f, 1, 0xFFFFFFFFu, t->umax, t->vmax}};
        uint8_t* bytes = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
        memcpy(bytes, quad, sizeof(quad));
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        device->SetTexture(0, t->texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShader(kScreenFVF);
        ASSERT_EQ(device->SetStreamSource(0, vb, sizeof(ScreenVertex)), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device->SetStreamSource(0, nullptr, 0);
        device->SetTexture(0, nullptr);
        vbmgr_ReleaseAll(&buffers);
    }

    // Every pixel of the picture's place equals its texel; the ring of pixels
    // just outside it keeps the clear colour; each channel within `slack`.
    // Stops at the first few mismatches.
    void ExpectPicture(int x, int y, int w, int h, const std::vector<uint32_t>& texels, int slack = 0) {
        int wrong = 0;
        for (int j = -1; j <= h && wrong < 5; j++) {
            for (int i = -1; i <= w && wrong < 5; i++) {
                bool inside = i >= 0 && j >= 0 && i < w && j < h;
                uint32_t want = inside ? texels[(size_t)j * w + i] : kClear;
                uint32_t got = 0;
                ASSERT_TRUE(d3d8_ReadBackBufferPixel(device, (uint32_t)(x + i), (uint32_t)(y + j), &got));
                bool near = true;
                for (int s = 0; s < 24; s += 8)
                    near &= abs((int)((got >> s) & 0xFF) - (int)((want >> s) & 0xFF)) <= slack;
                if (!near) {
                    ADD_FAILURE() << "texel (" << i << ", " << j << "): " << std::hex << got << " for " << want;
                    wrong++;
                }
            }
        }
    }

    void BeginFrame() {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }

    testsupport::TempFolder temp{"oru_quad"};
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
    testsupport::ReportCapture reports;
};

// A 37 x 23 picture (not a power of two: its texture is 64 x 32 and the
// record's rectangle a part of it) of scattered opaque colours.
TEST_F(GLTexturedQuad, ATGAPictureArrivesTexelForTexel) {
    const int w = 37, h = 23;
    std::vector<uint32_t> texels((size_t)w * h);
    uint32_t seed = 12345;
    for (uint32_t& t : texels) {
        seed = seed * 1103515245u + 12345u;
        t = 0xFF000000u | (seed >> 8);
    }
    ASSERT_TRUE(WriteBytes("textures/scatter.tga", MakeTGA(2, w, h, 32, TgaRows(texels, w, h))));
    TmTexture* t = texturemgr_GetTexture("scatter.tga", nullptr, 0, TMTEXTURE_32BIT);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, w);

    BeginFrame();
    DrawFromBuffer(t, 10, 20);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectPicture(10, 20, w, h, texels);

    // The primitive layer's quad: the same picture, its coordinates mapped into the record's rectangle.
    BeginFrame();
    primitive_DrawTexturedQuad2D(100, 50, (float)w, (float)h, 0, 0, 1, 1, t, 0, 0xFFFFFFFFu, 5, 6);
    primitive_Flush();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectPicture(100, 50, w, h, texels);
    tmtexture_Release(t);
    EXPECT_FALSE(reports.SawAny());
}

// The same picture as a TGA (rows stored bottom-up) and as an uncompressed
// DDS (rows stored top-down) arrives the same way up: the DDS reader turns
// no rows, so ground, model and interface pictures loaded from DDS stand as
// their TGA forms do.
TEST_F(GLTexturedQuad, ADDSPictureArrivesTheWayUpItsTGADoes) {
    const int w = 32, h = 16;
    std::vector<uint32_t> texels((size_t)w * h);
    uint32_t seed = 777;
    for (uint32_t& t : texels) {
        seed = seed * 1103515245u + 12345u;
        t = 0xFF000000u | (seed >> 8);
    }
    std::vector<uint8_t> topDown;
    for (uint32_t c : texels) topDown.insert(topDown.end(), {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), 255});
    ASSERT_TRUE(WriteBytes("textures/upright.tga", MakeTGA(2, w, h, 32, TgaRows(texels, w, h))));
    ASSERT_TRUE(WriteBytes("textures/upright.dds",
                           MakeDDS(w, h, 1, 0x41, 0, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, topDown)));
    for (const char* name : {"upright.tga", "upright.dds"}) {
        SCOPED_TRACE(name);
        TmTexture* t = texturemgr_GetTexture(name, nullptr, 0, TMTEXTURE_32BIT);
        ASSERT_NE(t, nullptr);
        BeginFrame();
        DrawFromBuffer(t, 10, 20);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ExpectPicture(10, 20, w, h, texels);
        tmtexture_Release(t);
        texturemgr_RemoveTexture(t);
    }
    EXPECT_FALSE(reports.SawAny());
}

// Batched colour quads and a line, drawn at the flush: opaque fills land on
// exactly their pixels, a half-transparent one blends over the clear colour.
// A quad's corners (top-left, bottom-left, top-right) wind the other way from
// this line's, so the quads arrive only when the material turns culling off.
TEST_F(GLTexturedQuad, BatchedQuadsAndLinesReachTheirPixels) {
    BeginFrame();
    primitive_Begin2D();
    primitive_DrawColorQuad2D(20, 30, 10, 5, 0xFFFF0000u);
    primitive_DrawColorQuad2D(50, 30, 4, 4, 0x8000FF00u);
    primitive_DrawLine2D(100, 40.5f, 120, 40.5f, 0xFF0000FFu, 0xFF0000FFu, 1.0f);
    primitive_End2D();
    primitive_Flush();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    struct Case {
        int x, y;
        uint32_t want;
        int slack;
    } cases[] = {{20, 30, 0xFF0000, 0},  {29, 34, 0xFF0000, 0}, {30, 30, 0x000000, 0},  {19, 30, 0x000000, 0},
                 {29, 35, 0x000000, 0},  {51, 31, 0x008000, 2}, {100, 40, 0x0000FF, 0}, {119, 40, 0x0000FF, 0},
                 {110, 38, 0x000000, 0}, {110, 42, 0x000000, 0}};
    for (const Case& c : cases) {
        uint32_t got = 0;
        ASSERT_TRUE(d3d8_ReadBackBufferPixel(device, (uint32_t)c.x, (uint32_t)c.y, &got));
        for (int s = 0; s < 24; s += 8)
            EXPECT_LE(abs((int)((got >> s) & 0xFF) - (int)((c.want >> s) & 0xFF)), c.slack)
                << c.x << "," << c.y << " got " << std::hex << got;
    }
    EXPECT_FALSE(reports.SawAny());
}

// The layer's quads as the first draw of a fresh device, with nothing set
// beforehand: the device's default states (culling counter-clockwise faces,
// lighting on) must not reach them; the material's own states decide.
TEST_F(GLTexturedQuad, QuadsDrawnFirstOnAFreshDeviceAreNotCulled) {
    const int w = 8, h = 4;
    std::vector<uint32_t> texels((size_t)w * h);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = 0xFF000000u | (uint32_t)(0x203040u * (i + 1));
    ASSERT_TRUE(WriteBytes("textures/first.tga", MakeTGA(2, w, h, 32, TgaRows(texels, w, h))));
    TmTexture* t = texturemgr_GetTexture("first.tga", nullptr, 0, TMTEXTURE_32BIT);
    ASSERT_NE(t, nullptr);
    BeginFrame();
    primitive_DrawTexturedQuad2D(40, 60, (float)w, (float)h, 0, 0, 1, 1, t, 0, 0xFFFFFFFFu, 5, 6);
    primitive_DrawColorQuad2D(200, 100, 6, 3, 0xFF00FF00u);
    primitive_DrawGradientQuad2D(300, 100, 4, 4, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ExpectPicture(40, 60, w, h, texels);
    ExpectPicture(200, 100, 6, 3, std::vector<uint32_t>(18, 0xFF00FF00u));
    ExpectPicture(300, 100, 4, 4, std::vector<uint32_t>(16, 0xFF0000FFu));
    tmtexture_Release(t);
    EXPECT_FALSE(reports.SawAny());
}

// DXT1 blocks whose end colours are black, white and pure primaries: every
// decoder that works in eight bits gives the thirds between them as 85 and 170
// exactly: the layer's own decode must. A driver may blend in the five or six
// bits of the end colours, so its thirds may be one off.
TEST_F(GLTexturedQuad, ADXT1PictureArrivesTexelForTexel) {
    const int w = 16, h = 8;
    const uint16_t ends[8][2] = {{0xFFFF, 0x0000}, {0xF800, 0x001F}, {0x07E0, 0x0000}, {0xFFFF, 0x07E0},
                                 {0x001F, 0x0000}, {0xF81F, 0x07E0}, {0xFFE0, 0x001F}, {0xF800, 0x0000}};
    auto expand = [](uint16_t c) {
        return 0xFF000000u | (c & 0xF800 ? 0xFF0000u : 0) | (c & 0x07E0 ? 0xFF00u : 0) | (c & 0x001F ? 0xFFu : 0);
    };
    auto mix = [](uint32_t a, uint32_t b) {  // (2a + b) / 3 per channel, channels 0 or 255
        uint32_t out = 0xFF000000u;
        for (int s = 0; s < 24; s += 8) out |= ((2 * ((a >> s) & 0xFF) + ((b >> s) & 0xFF)) / 3) << s;
        return out;
    };
    std::vector<uint8_t> blocks;
    std::vector<uint32_t> texels((size_t)w * h);
    for (int b = 0; b < 8; b++) {
        uint16_t c0 = ends[b][0], c1 = ends[b][1];  // c0 > c1: four colours
        uint32_t colours[4] = {expand(c0), expand(c1), mix(expand(c0), expand(c1)), mix(expand(c1), expand(c0))};
        blocks.insert(blocks.end(), {(uint8_t)c0, (uint8_t)(c0 >> 8), (uint8_t)c1, (uint8_t)(c1 >> 8)});
        for (int row = 0; row < 4; row++) {
            uint8_t bits = 0;
            for (int col = 0; col < 4; col++) {
                int index = (row + col + b) & 3;
                bits |= (uint8_t)(index << (2 * col));
                texels[(size_t)((b / 4) * 4 + row) * w + (b % 4) * 4 + col] = colours[index];
            }
            blocks.push_back(bits);
        }
    }
    ASSERT_TRUE(WriteBytes("textures/blocks.dds", MakeDDS(w, h, 1, 4, 0x31545844u, 0, 0, 0, 0, 0, blocks)));
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "decoded by the layer" : "decoded by the driver");
        d3d8_SetDXTDecoding(software ? D3D8_DXT_LAYER : D3D8_DXT_DRIVER);
        TmTexture* t = texturemgr_GetTexture("blocks.dds", nullptr, 1, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->format, D3DFMT_DXT1);
        BeginFrame();
        DrawFromBuffer(t, 31, 17);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ExpectPicture(31, 17, w, h, texels, software ? 0 : 1);
        tmtexture_Release(t);
        texturemgr_RemoveTexture(t);
    }
    EXPECT_FALSE(reports.SawAny());
}

}  // namespace
