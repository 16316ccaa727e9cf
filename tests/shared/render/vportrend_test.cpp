// Render-to-texture viewport slots and render-target chains on the null
// device, which keeps every state and clears surfaces in memory: where a
// begin redirects drawing, which texture it draws into, and that an end (or a
// target that could not be made) leaves the device as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "render_fixture.h"
#include "shared/render/rtchain.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"

namespace {

// Everything a begin may change and an end must put back.
struct DeviceState {
    // Kept for comparing addresses only: Capture has already given up its references, so these
    // pointers own nothing.
    IDirect3DSurface8* target;
    IDirect3DSurface8* depth;
    // The device and the state cache are recorded separately, because a restore that reached one
    // and not the other would leave later cached calls working from wrong values.
    D3DVIEWPORT8 viewport, cachedViewport;
    D3DMATRIX view, projection, cachedView, cachedProjection;
};

DeviceState Capture(IDirect3DDevice8* device) {
    DeviceState s{};
    s.target = d3d_GetRenderTarget();
    s.depth = d3d_GetDepthStencilSurface();
    // The getters hand out a counted reference. Dropping it here keeps repeated captures from
    // holding surfaces alive, which would also get in the way of a device reset.
    if (s.target) s.target->Release();
    if (s.depth) s.depth->Release();
    device->GetViewport(&s.viewport);
    d3d_GetViewport(&s.cachedViewport);
    device->GetTransform(D3DTS_VIEW, &s.view);
    device->GetTransform(D3DTS_PROJECTION, &s.projection);
    s.cachedView = d3d_GetStateCache()->view;
    s.cachedProjection = d3d_GetStateCache()->projection;
    return s;
}

// Values are compared byte for byte, so an end has to put back the very matrices it saved;
// recomputed ones that are merely close would fail.
void ExpectSame(const DeviceState& a, const DeviceState& b) {
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(memcmp(&a.viewport, &b.viewport, sizeof(a.viewport)), 0) << "device viewport";
    EXPECT_EQ(memcmp(&a.cachedViewport, &b.cachedViewport, sizeof(a.viewport)), 0) << "cached viewport";
    EXPECT_EQ(memcmp(&a.view, &b.view, sizeof(a.view)), 0) << "device view";
    EXPECT_EQ(memcmp(&a.projection, &b.projection, sizeof(a.view)), 0) << "device projection";
    EXPECT_EQ(memcmp(&a.cachedView, &b.cachedView, sizeof(a.view)), 0) << "cached view";
    EXPECT_EQ(memcmp(&a.cachedProjection, &b.cachedProjection, sizeof(a.view)), 0) << "cached projection";
}

// Returns a borrowed pointer, valid while the texture lives and not to be released by the caller.
// It can be compared with a captured target because a texture gives out the same surface object
// for a level every time.
IDirect3DSurface8* Level(IDirect3DTexture8* texture) {
    IDirect3DSurface8* s = nullptr;
    texture->GetSurfaceLevel(0, &s);
    s->Release();  // the texture keeps it
    return s;
}

// Runs the slot module inside the null device's lifetime: it is started after the device exists
// and shut down before the device goes, since the slots hold device resources.
class ViewportSlots : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_EQ(vportrend_Init(), 1);
        // Something to put back: a smaller viewport and a view and projection of the caller's.
        D3DVIEWPORT8 vp = {10, 20, 300, 200, 0.0f, 1.0f};
        ASSERT_EQ(d3d_SetViewport(&vp), D3D_OK);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 1, 2, 3);
        d3d_SetViewTransform(&m);
        D3DXMatrixScaling(&m, 2, 2, 2);
        d3d_SetProjectionTransform(&m);
        view_SetPerspective(&view, 0, 0, 64, 32, 60, 1, 50);
        float at[4] = {5, 6, 7, 1};
        view_SetViewFromAngles(&view, at, 0x1000000u, 0, 0);
    }
    void TearDown() override {
        vportrend_Shutdown();
        NullDevice::TearDown();
    }

    // The colour of texel (x, y) of a render texture, copied out through an image surface.
    uint32_t Texel(IDirect3DTexture8* texture, uint32_t x, uint32_t y) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        IDirect3DSurface8* image = nullptr;
        // The image copies the texture's size and format because CopyRects does not convert or
        // stretch. A failure returns 1, or 2 when the copy or lock fails; no test expects either
        // as a colour, so a failed read cannot pass for a right one.
        if (D3D_FAILED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &image))) return 1;
        uint32_t argb = 2;
        D3DLOCKED_RECT locked;
        if (D3D_SUCCEEDED(device->CopyRects(Level(texture), nullptr, 0, image, nullptr)) &&
            D3D_SUCCEEDED(image->LockRect(&locked, nullptr, 0))) {
            // Assumes 4 bytes a texel. Texel (63, 31) lies 31 pitches and 252 bytes in.
            memcpy(&argb, (uint8_t*)locked.pBits + y * locked.Pitch + x * 4, 4);
            image->UnlockRect();
        }
        image->Release();
        // The top byte is dropped, so a clear to 0xFF102030 reads back as 0x102030 whether or not
        // the format stores alpha.
        return argb & 0xFFFFFFu;
    }

    View view{};
};

TEST_F(ViewportSlots, TheEleventhSlotIsRefused) {
    ViewportSlot* slots[VPORTREND_SLOTS];
    for (ViewportSlot*& s : slots) {
        s = vportrend_Create(16, 16, 0);
        ASSERT_NE(s, nullptr);
    }
    EXPECT_EQ(vportrend_FindFreeSlot(), nullptr);
    EXPECT_EQ(vportrend_Create(16, 16, 0), nullptr);
    EXPECT_TRUE(reports.Saw("Max rendering viewports exceeded", ERROR_LEVEL_WARNING)) << reports.Text();
    // Freeing a slot from the middle shows that the search looks for a gap and does not just
    // count. Finding the slot does not claim it, so the create that follows gets the same one.
    vportrend_Free(slots[4]);
    EXPECT_EQ(vportrend_FindFreeSlot(), slots[4]);
    EXPECT_EQ(vportrend_Create(16, 16, 0), slots[4]);
}

TEST_F(ViewportSlots, ACreateBeforeInitIsReportedAndStillMakesASlot) {
    // Undoes the start made in SetUp. TearDown shuts down once more afterwards, so a repeated
    // shutdown has to be harmless.
    vportrend_Shutdown();
    ViewportSlot* s = vportrend_Create(8, 8, 0);
    EXPECT_TRUE(reports.Saw("Create called before initialization in vportrend", ERROR_LEVEL_ERROR));
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->textures[0], nullptr);
    vportrend_Free(s);
}

TEST_F(ViewportSlots, TwoBeginEndPairsDrawIntoTexturesZeroAndOneAndPutEverythingBack) {
    ViewportSlot* s = vportrend_Create(64, 32, 0xFF102030u);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCounter, 1u);
    EXPECT_EQ(Texel(s->textures[0], 5, 5), 0u) << "made cleared to zero bytes";
    DeviceState before = Capture(device);

    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(vportrend_Begin(s, &view));
        // The counter goes up at each begin and its low bit matches the half drawn: 1 becomes 2
        // and picks texture 0, then 3 picks texture 1.
        EXPECT_EQ(s->frameCounter, 2u + pass);
        EXPECT_EQ(vportrend_GetTexture(s), s->textures[pass]);
        DeviceState during = Capture(device);
        EXPECT_EQ(during.target, Level(s->textures[pass]));
        EXPECT_EQ(during.depth, s->depthSurfaces[pass]);
        EXPECT_EQ(during.viewport.Width, 64u);
        EXPECT_EQ(during.viewport.Y, 0u);
        EXPECT_EQ(during.cachedViewport.Height, 32u);
        EXPECT_EQ(memcmp(&during.view, &view.d3dView, sizeof(D3DMATRIX)), 0);
        EXPECT_EQ(memcmp(&during.cachedProjection, &view.projection, sizeof(D3DMATRIX)), 0);
        EXPECT_EQ(Texel(s->textures[pass], 63, 31), 0x102030u) << "cleared at the begin";
        // On the first pass texture 1 still has its zero bytes; on the second, texture 0 keeps the
        // colour that the first pass cleared it to.
        EXPECT_EQ(Texel(s->textures[1 - pass], 5, 5), pass ? 0x102030u : 0u) << "the other half untouched";
        vportrend_End(s);
        ExpectSame(Capture(device), before);
    }
    vportrend_End(s);  // an end without its begin changes nothing
    ExpectSame(Capture(device), before);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

TEST_F(ViewportSlots, AHalfThatCannotBeMadeIsReportedAndItsBeginChangesNothing) {
    d3d8_FailNextCreation(device, D3DERR_OUTOFVIDEOMEMORY);  // the first texture
    ViewportSlot* s = vportrend_Create(32, 32, 0xFFFFFFFFu);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(reports.Saw("could not make a 32x32 render texture", ERROR_LEVEL_WARNING)) << reports.Text();
    EXPECT_EQ(s->textures[0], nullptr);
    // A half is all or nothing: without its texture it has no depth surface either.
    EXPECT_EQ(s->depthSurfaces[0], nullptr);
    DeviceState before = Capture(device);
    EXPECT_TRUE(vportrend_Begin(s, &view)) << "the half is skipped, not failed";
    ExpectSame(Capture(device), before);
    vportrend_End(s);
    ExpectSame(Capture(device), before);

    // The skipped begin still used up its turn, so this one moves on to texture 1, which was made
    // normally because only a single creation was set to fail.
    ASSERT_TRUE(vportrend_Begin(s, &view));
    EXPECT_EQ(Capture(device).target, Level(s->textures[1]));
    vportrend_End(s);
    ExpectSame(Capture(device), before);
}

TEST_F(ViewportSlots, AResetRebuildsTheSlotsCleared) {
    ViewportSlot* s = vportrend_Create(16, 16, 0xFF00FF00u);
    // Paints texture 0 green first, so that the zero read after the reset can only come from a
    // newly cleared texture.
    ASSERT_TRUE(vportrend_Begin(s, &view));
    vportrend_End(s);
    ASSERT_EQ(Texel(s->textures[0], 1, 1), 0x00FF00u);
    d3d_ResetDevice();
    ASSERT_EQ(d3d_GetData()->ready, 1);
    // Render targets live in default-pool memory, which Direct3D requires to be released before a
    // reset. The slot pointer stays good across it, but texture pointers must be read from the
    // slot again.
    ASSERT_NE(s->textures[0], nullptr);
    ASSERT_NE(s->depthSurfaces[1], nullptr);
    EXPECT_EQ(Texel(s->textures[0], 1, 1), 0u);
    vportrend_Free(s);
    // The slot can still be read after being freed: its storage stays, marked unused and with its
    // pointers cleared.
    EXPECT_EQ(s->inUse, 0);
    EXPECT_EQ(s->textures[0], nullptr);
}

TEST_F(ViewportSlots, ChainsTakeTheirEntriesInTurnAndPutTheTargetBack) {
    EXPECT_FALSE(d3d_BeginRenderTargetChain(nullptr));
    EXPECT_FALSE(d3d_EndRenderTargetChain(nullptr));
    EXPECT_EQ(d3d_GetRenderTargetChainTexture(nullptr), nullptr);
    d3d_FreeRenderTargetChain(nullptr);
    EXPECT_EQ(d3d_CreateRenderTargetChain(device, 32, 32, D3DFMT_X8R8G8B8, D3DFMT_D16, 3), nullptr);
    EXPECT_EQ(d3d_CreateRenderTargetChain(device, 32, 32, D3DFMT_DXT1, D3DFMT_D16, 2), nullptr);

    RenderTargetChain* chain = d3d_CreateRenderTargetChain(device, 32, 16, D3DFMT_X8R8G8B8, D3DFMT_D16, 2);
    ASSERT_NE(chain, nullptr);
    DeviceState before = Capture(device);
    // Unlike vportrend_End, which returns nothing to check here, a chain's end tells the caller
    // when no begin came before it.
    EXPECT_FALSE(d3d_EndRenderTargetChain(chain)) << "nothing to put back";
    // A chain steps before it draws, so the first begin takes entry 1, the second entry 0, and the
    // third wraps round to 1. Slots start with texture 0 instead.
    for (uint32_t pass = 1; pass <= 3; pass++) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(d3d_BeginRenderTargetChain(chain));
        DeviceState during = Capture(device);
        EXPECT_EQ(during.target, Level(chain->textures[pass & 1]));
        EXPECT_EQ(during.depth, chain->depthSurfaces[pass & 1]);
        EXPECT_EQ(during.cachedViewport.Width, 32u);
        IDirect3DTexture8* t = d3d_GetRenderTargetChainTexture(chain);
        EXPECT_EQ(t, chain->textures[pass & 1]);
        // The chain getters add a reference that the caller must release, whereas the texture from
        // vportrend_GetTexture is used above without a release.
        t->Release();
        IDirect3DSurface8* surface = d3d_GetRenderTargetChainSurface(chain);
        EXPECT_EQ(surface, during.target);
        surface->Release();
        EXPECT_TRUE(d3d_EndRenderTargetChain(chain));
        ExpectSame(Capture(device), before);
    }
    d3d_FreeRenderTargetChain(chain);

    // A texture that cannot be made is reported and leaves no chain.
    d3d8_FailNextCreation(device, D3DERR_OUTOFVIDEOMEMORY);
    // Clears anything the refused creations above may have reported, so the text found below
    // belongs to this failure.
    reports.Clear();
    EXPECT_EQ(d3d_CreateRenderTargetChain(device, 32, 16, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, 4), nullptr);
    EXPECT_TRUE(reports.Saw("could not be made"));
}

}  // namespace
