/*
 * Tests the editor's bitmap helpers in both directions: texels of several formats widened to 32
 * bits, and 32-bit pixels reduced to palette indices. Between the two, a texture on the null
 * device is cleared, read back and compared with the clear colour. Outputs that a helper may leave
 * alone are filled with 0xCAFEF00D first, so an untouched pixel can be told from a written one.
 * Each test builds its own input and releases what it made, and reference and bitmap counts at the
 * end show whether a helper kept something.
 */
#include "editor/bmp.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "editor/quantize.h"
#include "platform/d3d8/d3dx.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

TEST(BmpConvert, FormatsWidenToThirtyTwoBits) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        // Bytes in memory order, low byte first: {0x00, 0xF8} is the 16-bit texel 0xF800.
        std::vector<uint8_t> source;
        uint32_t want;
        // The expected return value; 0 also means that the output keeps its fill.
        int converted;
    };
    // Channels are shifted up and their low bits stay zero: five bits of 31 give 0xF8, six bits of
    // 63 give 0xFC, so white isn't 0xFFFFFF. The 16-bit formats come out with alpha 0xFF, even
    // where the A1 bit is clear, as in the green case. The 32-bit formats keep their top byte.
    const Case cases[] = {
        {"R5G6B5 white", D3DFMT_R5G6B5, {0xFF, 0xFF}, 0xFFF8FCF8u, 1},
        {"R5G6B5 red", D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFF80000u, 1},
        {"X1R5G5B5 white", D3DFMT_X1R5G5B5, {0xFF, 0x7F}, 0xFFF8F8F8u, 1},
        {"A1R5G5B5 white", D3DFMT_A1R5G5B5, {0xFF, 0xFF}, 0xFFF8F8F8u, 1},
        {"A1R5G5B5 green", D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0xFF00F800u, 1},
        {"A8R8G8B8 as it is", D3DFMT_A8R8G8B8, {0x12, 0x34, 0x56, 0x78}, 0x78563412u, 1},
        {"X8R8G8B8 as it is", D3DFMT_X8R8G8B8, {0x12, 0x34, 0x56, 0x00}, 0x00563412u, 1},
        {"another format", D3DFMT_DXT1, {0xFF, 0xFF, 0xFF, 0xFF}, 0xCAFEF00Du, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t out = 0xCAFEF00Du;
        // The pitch of 16 is larger than the source itself, so only the single texel may be read,
        // not a whole row.
        EXPECT_EQ(bmp_ConvertRows(c.format, c.source.data(), 16, 1, 1, &out), c.converted);
        EXPECT_EQ(out, c.want);
    }
    // Rows follow the source pitch; the destination's rows are packed.
    const uint8_t rows[2][8] = {{0xFF, 0xFF, 0, 0, 9, 9, 9, 9}, {0, 0, 0xFF, 0xFF, 9, 9, 9, 9}};
    uint32_t out[4] = {};
    ASSERT_EQ(bmp_ConvertRows(D3DFMT_R5G6B5, &rows[0][0], 8, 2, 2, out), 1);
    // The second source row starts at byte 8, past the padding of 9s, while its first pixel lands
    // in out[2], right after the first row.
    EXPECT_EQ(out[0], 0xFFF8FCF8u);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFF000000u);
    EXPECT_EQ(out[3], 0xFFF8FCF8u);
}

D3DPRESENT_PARAMETERS WindowedParams() {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    return pp;
}

// The render target read back through the null device.
TEST(BmpRenderTarget, ReadBackThroughASystemMemoryCopy) {
    ReportCapture capture(ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, nullptr, "bmp_test");
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    IDirect3DSurface8 *surface = nullptr, *saved = nullptr, *savedDepth = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // Both getters add a reference, which is released once the old targets are set again. The
    // depth surface may be null, as the parameters ask for none.
    dev->GetRenderTarget(&saved);
    dev->GetDepthStencilSurface(&savedDepth);
    ASSERT_EQ(dev->SetRenderTarget(surface, nullptr), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80123456u, 1.0f, 0), D3D_OK);
    dev->SetRenderTarget(saved, savedDepth);
    if (saved) saved->Release();
    if (savedDepth) savedDepth->Release();

    HBITMAP bitmap = nullptr;
    // The pixels are the bitmap's own memory, so DeleteObject has to wait until after the last
    // call that is given them.
    uint32_t* pixels = (uint32_t*)bmp_CreateDibForTexture(target, &bitmap);
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(bitmap, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(wingdi_BitmapSize(bitmap, &w, &h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    bmp_RenderTargetToBitmap(target, pixels);
    EXPECT_EQ(pixels[0], 0x80123456u);  // bit for bit, alpha included
    // 8 x 4 makes 32 pixels, so this is the last one.
    EXPECT_EQ(pixels[31], 0x80123456u);
    EXPECT_FALSE(ReportCapture::SawAny()) << ReportCapture::Text();
    bmp_RenderTargetToBitmap(nullptr, pixels);  // nothing to copy, nothing said
    EXPECT_FALSE(ReportCapture::SawAny());
    DeleteObject(bitmap);
    surface->Release();
    target->Release();

    // A 16-bit target widens; a format the copy does not know leaves the pixels and says nothing.
    const struct {
        D3DFORMAT format;
        D3DCOLOR clear;
        uint32_t want;
    } formats[] = {{D3DFMT_R5G6B5, 0xFFFFFFFFu, 0xFFF8FCF8u}, {D3DFMT_A4R4G4B4, 0xFFFFFFFFu, 0xCAFEF00Du}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        IDirect3DTexture8* t = nullptr;
        // A format no render target takes is read from a plain texture.
        bool target16 = f.format == D3DFMT_R5G6B5;
        // The 4-bit format gets a managed texture without the render target usage, so it can't be
        // cleared below; only its format matters, as its texels should never be copied.
        ASSERT_EQ(dev->CreateTexture(2, 2, 1, target16 ? (uint32_t)D3DUSAGE_RENDERTARGET : 0u, f.format,
                                     target16 ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &t),
                  D3D_OK);
        IDirect3DSurface8* s = nullptr;
        ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
        if (target16) {
            dev->GetRenderTarget(&saved);
            dev->GetDepthStencilSurface(&savedDepth);
            ASSERT_EQ(dev->SetRenderTarget(s, nullptr), D3D_OK);
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, f.clear, 1.0f, 0), D3D_OK);
            dev->SetRenderTarget(saved, savedDepth);
            if (saved) saved->Release();
            if (savedDepth) savedDepth->Release();
        }
        uint32_t out[4] = {0xCAFEF00Du, 0xCAFEF00Du, 0xCAFEF00Du, 0xCAFEF00Du};
        bmp_RenderTargetToBitmap(t, out);
        for (uint32_t p : out) EXPECT_EQ(p, f.want);
        EXPECT_FALSE(ReportCapture::SawAny()) << ReportCapture::Text();
        s->Release();
        t->Release();
    }
    // A count of zero shows that no surface or texture, including the system memory copy, still
    // holds the device.
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

TEST(BmpDdb, IndicesOfTheNearestEntryInPaddedRows) {
    // RGBQUAD is ordered blue, green, red. Entries not set here stay black, so black matches index
    // 0.
    RGBQUAD palette[BMP_PALETTE_SIZE] = {};
    palette[1] = {0, 0, 255, 0};  // red
    palette[2] = {255, 0, 0, 0};  // blue
    palette[3] = {255, 255, 255, 0};
    // 3 x 2: rows of 3 indices padded to 4.
    const uint32_t pixels[6] = {0x00F00000u, 0x000000F0u, 0x00FFFFFFu, 0x00000000u, 0x00FF0000u, 0x000000FFu};
    int before = wingdi_GetBitmapCount();
    HBITMAP bitmap = bmp_CreateDdb(nullptr, 3, 2, palette, pixels);
    ASSERT_NE(bitmap, nullptr);
    // Rows run bottom-up: the first row of pixels is the picture's bottom row.
    EXPECT_EQ(wingdi_GetPixel(bitmap, 0, 1), 0xFF0000u);
    // The pixel 0x0000F0 isn't in the palette; pure blue is 15 away and black 240, so it shows as
    // 0x0000FF.
    EXPECT_EQ(wingdi_GetPixel(bitmap, 1, 1), 0x0000FFu);
    EXPECT_EQ(wingdi_GetPixel(bitmap, 2, 1), 0xFFFFFFu);
    // pixels[3] starts the second row, which is the top of the picture. Reading the padding byte
    // as a pixel would shift this row by one.
    EXPECT_EQ(wingdi_GetPixel(bitmap, 0, 0), 0x000000u);
    EXPECT_EQ(wingdi_GetPixel(bitmap, 1, 0), 0xFF0000u);
    EXPECT_EQ(wingdi_GetPixel(bitmap, 2, 0), 0x0000FFu);
    DeleteObject(bitmap);
    EXPECT_EQ(wingdi_GetBitmapCount(), before);
    // A width of zero gives no bitmap.
    EXPECT_EQ(bmp_CreateDdb(nullptr, 0, 2, palette, pixels), nullptr);
}

}  // namespace
