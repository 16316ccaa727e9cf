// The Direct3D 8 stand-in on its null back end: adapter facts, format checks,
// the lost-device and reset rules, references, state round trips, drawing
// validation and the test hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx.h"

namespace {

// Builds the device description the other tests start from. The braces zero the fields not named
// here, so a caller changes one or two of them and knows the rest. The 640x480 default is what
// later checks rest on, such as reading pixel (639, 479) or expecting a viewport 640 wide. The
// lockable flag is what the read-back test needs to lock the back buffer.
D3DPRESENT_PARAMETERS windowedParams(uint32_t w = 640, uint32_t h = 480) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return pp;
}

// Gives a test a fresh interface and a windowed 640x480 device. A failed assertion in SetUp skips
// the test body, so the tests use dev without checking it. The device is left outside a scene and
// not lost, and a test that changes this has the device to itself.
class NullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = windowedParams();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
                  D3D_OK);
    }
    // Checks that the test gave back the device and interface references it took. Leftover
    // resources are not caught here, because they do not count towards the device. The null checks
    // cover a SetUp that failed half way and a test that has released the device itself and
    // cleared dev.
    void TearDown() override {
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        // The interface goes second because a living device holds a reference on it. Released
        // first, it would return 1 instead of 0.
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST(D3D8Null, AutoChoiceFollowsHeadlessVariableAndSdkVersionIsChecked) {
    // CTest runs the tests with ORU_HEADLESS=1.
    setenv("ORU_HEADLESS", "1", 1);
    // No back end is named, so the choice falls to the default argument. Setting the variable just
    // before makes the result the same when the binary is run by hand.
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_TRUE(d3d8_IsNullBackend(d3d));
    d3d->Release();
    // One step above the expected SDK version is enough to get a null pointer, so there is nothing
    // to release here.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1, D3D8_BACKEND_NULL), nullptr);
}

TEST(D3D8Null, ModesAndAdapter) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 id;
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.Description), 0u);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

    uint32_t n = d3d->GetAdapterModeCount(0);
    // Four sizes in two formats make eight. Since the loops below find eight different
    // combinations among eight entries, there can be no duplicate and no further mode. The order
    // of the modes is left open.
    ASSERT_EQ(n, 8u);
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (D3DFORMAT f : {(D3DFORMAT)D3DFMT_X8R8G8B8, (D3DFORMAT)D3DFMT_R5G6B5}) {
        for (auto& s : sizes) {
            bool found = false;
            for (uint32_t i = 0; i < n; i++) {
                D3DDISPLAYMODE m;
                ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
                // The result is gathered over the whole list instead of stopping at the first
                // match, so each index from 0 to 7 is also shown to be readable.
                found |= m.Width == s[0] && m.Height == s[1] && m.Format == f;
            }
            EXPECT_TRUE(found) << s[0] << "x" << s[1] << " format " << f;
        }
    }
    D3DDISPLAYMODE m;
    // Valid mode indices run from 0 to n - 1, so n itself is the first one refused. An adapter
    // that does not exist reports a mode count of 0 on the next line, as that method returns a
    // count and has no error code.
    EXPECT_EQ(d3d->EnumAdapterModes(0, n, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(1), 0u);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);
    EXPECT_EQ(m.Format, (D3DFORMAT)D3DFMT_X8R8G8B8);

    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The mask picks the count of texture coordinate sets out of a word that also carries flag
    // bits. Without it, a flag could make the number look large enough.
    EXPECT_GE(caps.FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK, 3u);
    // Version 0 for both shader kinds tells callers to stay on the fixed pipeline. This agrees
    // with the drawing test, where a created vertex shader can be selected but a draw with it is
    // refused.
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
    EXPECT_EQ(caps.PixelShaderVersion, 0u);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3D8Null, FormatChecksAndRefusals) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_NE(d3d, nullptr);
    // One row is one question to CheckDeviceFormat. The usage matters as much as the format: DXT1
    // is accepted as a plain texture but refused as a render target. The two refused formats
    // without such a pairing are V8U8 and D15S1.
    struct Case {
        uint32_t usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT3, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_V8U8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
    };
    // The message carries the format and usage as numbers, since a failure inside the loop would
    // otherwise not show which row it came from.
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
            << "format " << c.format << " usage " << c.usage;
    // The last argument says whether the device is windowed. The 16-bit pair R5G6B5 is accepted
    // with 0 and refused with 1, so a 16-bit back buffer needs full screen. The device creation
    // test below depends on that.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X4S4),
              D3DERR_NOTAVAILABLE);

    // A refused format is refused by the checks and by resource creation.
    d3d8_RefuseFormat(d3d, D3DFMT_DXT3, true);
    // DXT3 passed this same check in the table above, so the change comes from the hook alone.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3),
              D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS pp = windowedParams();
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    IDirect3DTexture8* tex = nullptr;
    // The refusal was set on the interface before the device existed, and the device still obeys
    // it. The code differs from the check's: creation answers with an invalid call, not with "not
    // available". The output pointer stays null, so there is nothing to release.
    EXPECT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex, nullptr);
    // Lifting the refusal on the interface takes effect on a device that is already running. The
    // same creation call then succeeds without a new device or a reset.
    d3d8_RefuseFormat(d3d, D3DFMT_DXT3, false);
    EXPECT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &tex), D3D_OK);
    tex->Release();
    dev->Release();

    // A refused back-buffer format stops the device.
    d3d8_RefuseFormat(d3d, D3DFMT_X8R8G8B8, true);
    pp = windowedParams();
    // The test accepts whichever failure code comes back, but not success. The variable dev may
    // still hold the released device's address after this call, so it must not be used again.
    EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    // A count of 0 shows that the failed creation kept no reference on the interface, and that the
    // earlier device gave its own back.
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3D8Null, DeviceCreationChecksParametersAndHook) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    IDirect3DDevice8* dev = nullptr;
    D3DPRESENT_PARAMETERS pp = windowedParams();
    // The hook answers one creation call and is then used up. The next call reports its own
    // parameter error, and the last one succeeds on the same interface.
    d3d8_FailNextDeviceCreation(d3d, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev, nullptr);
    // No vertex-processing choice, or a full-screen size that is not a mode.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3DERR_INVALIDCALL);
    // Full screen needs a size from the mode list: 640x480, 800x600, 1024x768 or 1280x1024.
    // 700x500 is not among them, so the call is refused although the other fields are those of a
    // valid device.
    D3DPRESENT_PARAMETERS full = windowedParams(700, 500);
    full.Windowed = 0;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &full, &dev),
              D3DERR_INVALIDCALL);
    full = windowedParams(800, 600);
    full.Windowed = 0;
    // The display takes its format from the back buffer in full screen, which the mode query below
    // confirms. The depth format is moved to 16 bits along with it.
    full.BackBufferFormat = D3DFMT_R5G6B5;
    full.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &full, &dev), D3D_OK);
    D3DDISPLAYMODE mode;
    EXPECT_EQ(dev->GetDisplayMode(&mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, (D3DFORMAT)D3DFMT_R5G6B5);
    // The device holds the object.
    EXPECT_EQ(d3d->Release(), 1u);
    // The caller's reference on the interface is already gone and the device held the last one, so
    // d3d must not be touched after this line.
    EXPECT_EQ(dev->Release(), 0u);
}

// Walks the device through its states in order: working, lost, waiting for a reset, working again.
// Two default-pool resources show what blocks the reset. The managed texture stays alive the whole
// way and shows what does not.
TEST_F(NullDevice, LostDeviceResetRules) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DTexture8* target = nullptr;
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    // Asking for 0 levels gives the full chain down to one pixel: 8, 4, 2 and 1, which is four
    // levels.
    EXPECT_EQ(managed->GetLevelCount(), 4u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A marker in the first pixel, read again after the reset. The level has to be unlocked before
    // the test goes on.
    static_cast<uint32_t*>(lr.pBits)[0] = 0x12345678u;
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    // Any value other than the start value would do. Without this change, the later check could
    // not tell a reset state from one that was never touched.
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);

    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    d3d8_LoseDevice(dev, D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = windowedParams();
    // The loss is reported ahead of the blocking resources. The default-pool buffer and texture
    // still exist here, yet the answer is "lost" and not the invalid call they cause further down.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);

    // Drawing is accepted and dropped while lost.
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);

    d3d8_LoseDevice(dev, D3D_OK);  // the loss can now be repaired
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Default-pool resources still exist: Reset refuses and the device stays waiting.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // With the buffer gone, the render-target texture still blocks the reset. So both kinds of
    // default-pool resource count, and releasing one of them is not enough.
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->Release(), 0u);

    // An extra reference on the back buffer blocks it too.
    IDirect3DSurface8* bb = nullptr;
    // The getter hands out a reference that the caller owns. The device's own reference on its
    // back buffer does not block a reset, but this additional one does until it is released.
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    bb->Release();

    // The managed texture is still alive at this point, so the success shows that managed
    // resources need not be released first.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // States return to their start values; managed resources keep their contents.
    uint32_t v = 0;
    EXPECT_EQ(dev->GetRenderState(D3DRS_CULLMODE, &v), D3D_OK);
    EXPECT_EQ(v, (uint32_t)D3DCULL_CCW);
    // The first lock must have been undone for this one to succeed. The read-only flag fits, as
    // the test just looks for the marker it wrote before the loss.
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0x12345678u);
    managed->UnlockRect(0);
    // Default-pool resources are made again after the reset.
    ASSERT_EQ(dev->CreateVertexBuffer(1024, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    vb->Release();
    managed->Release();
}

// The device is healthy when Reset is called, so the failure itself puts it in the waiting state.
// A caller must repeat Reset until it succeeds, and cannot carry on with the old back buffer.
TEST_F(NullDevice, FailedResetHookLeavesDeviceWaiting) {
    D3DPRESENT_PARAMETERS pp = windowedParams(800, 600);
    d3d8_FailNextReset(dev, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present and TestCooperativeLevel give different codes in this state. Present says "lost",
    // while the level query says "not reset", and the query is the one that tells a caller a Reset
    // is worth trying.
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The hook is used up, so the same parameters now pass. The checks that follow look for
    // 800x600 in both the back buffer and the viewport, since SetUp left them at 640x480 and stale
    // sizes would show.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    bb->Release();
    D3DVIEWPORT8 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 800u);
    EXPECT_EQ(vp.Height, 600u);
}

TEST_F(NullDevice, CreationFailureHook) {
    IDirect3DTexture8* tex = nullptr;
    // Arms one failure for the next resource creation. The first call gets the code and a null
    // pointer, and the identical second call succeeds, which shows that the parameters were not at
    // fault.
    d3d8_FailNextCreation(dev, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(tex, nullptr);
    EXPECT_EQ(dev->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    tex->Release();
    IDirect3DIndexBuffer8* ib = nullptr;
    d3d8_FailNextCreation(dev, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3DERR_OUTOFVIDEOMEMORY);
    // A failed default-pool creation leaves nothing that would block a Reset.
    D3DPRESENT_PARAMETERS pp = windowedParams();
    // Reset is also accepted on a device that was not lost. The index buffer was asked for in the
    // default pool, so a half-made one left on the device's list would turn this into an invalid
    // call.
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
}

TEST_F(NullDevice, ReferenceCounts) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    // AddRef and Release both return the count after the change. The texture starts at 1, so these
    // two lines give 2 and then 1.
    EXPECT_EQ(tex->AddRef(), 2u);
    EXPECT_EQ(tex->Release(), 1u);
    // A level surface shares the texture's count.
    IDirect3DSurface8* level = nullptr;
    // Follow the shared count from here: the surface makes it 2, AddRef 3, Release 2. GetContainer
    // takes it back to 3, the container's release to 2 and the surface's release to 1. That last 1
    // is the texture's own reference.
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(tex->AddRef(), 3u);
    tex->Release();
    IDirect3DBaseTexture8* container = nullptr;
    ASSERT_EQ(level->GetContainer(&container), D3D_OK);
    EXPECT_EQ(container, static_cast<IDirect3DBaseTexture8*>(tex));
    container->Release();
    EXPECT_EQ(level->Release(), 1u);
    // The texture was made with two levels, 0 and 1, so level 2 is the first index outside.
    EXPECT_EQ(tex->GetSurfaceLevel(2, &level), D3DERR_INVALIDCALL);

    // A bound texture lives on after the caller's release.
    ASSERT_EQ(dev->SetTexture(0, tex), D3D_OK);
    // Binding added a reference, so the count goes from 2 to 1 and not to 0. From here the caller
    // owns nothing, and tex may be used just while the binding keeps it alive. GetTexture adds one
    // for its caller, which has to be given back.
    EXPECT_EQ(tex->Release(), 1u);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(dev->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(tex));
    EXPECT_EQ(bound->Release(), 1u);
    EXPECT_EQ(dev->SetTexture(0, nullptr), D3D_OK);  // frees it

    // GetDevice adds a reference; the render target getters too.
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, dev);
    // A return of 1 is the fixture's own reference on the device. The living vertex buffer adds
    // none, which is why a device can be destroyed before its resources.
    EXPECT_EQ(owner->Release(), 1u);
    IDirect3DSurface8* rt = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(&rt), D3D_OK);
    EXPECT_EQ(rt->Release(), 2u);  // the device's own and the binding's

    // A resource that outlives its device is detached, not left dangling.
    EXPECT_EQ(dev->Release(), 0u);
    // Without this, TearDown would release a device that is already gone.
    dev = nullptr;
    // The buffer no longer has a device to name or to lock with, and both calls answer with an
    // error instead of reaching for freed memory. Its own count still works, so the owner can
    // release it as usual.
    EXPECT_EQ(vb->GetDevice(&owner), D3DERR_INVALIDCALL);
    uint8_t* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(NullDevice, StateRoundTrips) {
    struct RS {
        D3DRENDERSTATETYPE state;
        uint32_t value;
    } states[] = {{D3DRS_ZENABLE, 0},
                  {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
                  {D3DRS_FOGCOLOR, 0xFF102030u},
                  {D3DRS_FOGENABLE, 1},
                  {D3DRS_ALPHAREF, 0x80},
                  {D3DRS_COLORWRITEENABLE, 7},
                  {D3DRS_TEXTUREFACTOR, 0x11223344u},
                  {D3DRS_BLENDOP, D3DBLENDOP_MAX},
                  {D3DRS_CLIPPLANEENABLE, 3}};
    // The local v starts at 0 for each state, so a getter that wrote nothing would fail for the
    // rows with a non-zero value.
    for (const RS& s : states) {
        ASSERT_EQ(dev->SetRenderState(s.state, s.value), D3D_OK);
        uint32_t v = 0;
        ASSERT_EQ(dev->GetRenderState(s.state, &v), D3D_OK);
        EXPECT_EQ(v, s.value) << "state " << s.state;
    }
    uint32_t v;
    // The two ends of the range: 0 lies below the first valid state and D3D8_RENDERSTATE_COUNT is
    // the first number past the table. Both have to be refused, not used as an index.
    EXPECT_EQ(dev->SetRenderState(0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetRenderState(D3D8_RENDERSTATE_COUNT, 1), D3DERR_INVALIDCALL);
    // Lighting is not in the table above, so this reads a start value: it is on until a caller
    // turns it off.
    EXPECT_EQ(dev->GetRenderState(D3DRS_LIGHTING, &v), D3D_OK);
    EXPECT_EQ(v, 1u);

    ASSERT_EQ(dev->SetTextureStageState(3, D3DTSS_MIPFILTER, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(dev->GetTextureStageState(3, D3DTSS_MIPFILTER, &v), D3D_OK);
    EXPECT_EQ(v, (uint32_t)D3DTEXF_LINEAR);
    // Stages after the first start disabled, shown here for stage 1. The coordinate index starts
    // as the stage's own number, so stage 2 gives 2. Stages run from 0 to 7, which makes 8 the
    // first one refused.
    EXPECT_EQ(dev->GetTextureStageState(1, D3DTSS_COLOROP, &v), D3D_OK);
    EXPECT_EQ(v, (uint32_t)D3DTOP_DISABLE);
    EXPECT_EQ(dev->GetTextureStageState(2, D3DTSS_TEXCOORDINDEX, &v), D3D_OK);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(dev->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);

    D3DMATRIX m{};
    // Fills the sixteen floats in memory order with 1 to 16. As no two are equal, a copy that
    // mixed up rows and columns would not compare equal.
    for (int i = 0; i < 16; i++) (&m._11)[i] = (float)(i + 1);
    // The casts give the list a single element type. The fourth entry is the transform of texture
    // stage 5, so a stage other than the first is covered as well.
    for (D3DTRANSFORMSTATETYPE t :
         {(D3DTRANSFORMSTATETYPE)D3DTS_WORLD, (D3DTRANSFORMSTATETYPE)D3DTS_VIEW,
          (D3DTRANSFORMSTATETYPE)D3DTS_PROJECTION, (D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + 5)}) {
        ASSERT_EQ(dev->SetTransform(t, &m), D3D_OK);
        D3DMATRIX out;
        ASSERT_EQ(dev->GetTransform(t, &out), D3D_OK);
        EXPECT_EQ(std::memcmp(&out, &m, sizeof m), 0) << "transform " << t;
    }
    EXPECT_EQ(dev->SetTransform(1, &m), D3DERR_INVALIDCALL);

    D3DVIEWPORT8 vp{10, 20, 100, 50, 0.25f, 0.75f}, got{};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    dev->GetViewport(&got);
    EXPECT_EQ(std::memcmp(&vp, &got, sizeof vp), 0);
    // The right edge would be 600 + 100 = 700, beyond the 640 pixels of the back buffer. The
    // viewport above ends at 110 and 70 and fits.
    D3DVIEWPORT8 tooBig{600, 0, 100, 10, 0, 1};
    EXPECT_EQ(dev->SetViewport(&tooBig), D3DERR_INVALIDCALL);

    D3DMATERIAL8 mat{{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {}, {}, 12.0f}, mat2{};
    dev->SetMaterial(&mat);
    dev->GetMaterial(&mat2);
    EXPECT_EQ(std::memcmp(&mat, &mat2, sizeof mat), 0);

    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Position = {1, 2, 3};
    light.Range = 50;
    ASSERT_EQ(dev->SetLight(7, &light), D3D_OK);
    D3DLIGHT8 light2{};
    ASSERT_EQ(dev->GetLight(7, &light2), D3D_OK);
    EXPECT_EQ(light2.Position.z, 3.0f);
    // Starts at 1 so that the expected 0 has to come from the device. Setting a light's values
    // does not switch it on.
    int32_t on = 1;
    EXPECT_EQ(dev->GetLightEnable(7, &on), D3D_OK);
    EXPECT_EQ(on, 0);
    // Light 3 has not been set yet, so there is nothing to return. Enabling it creates an entry,
    // and from then on the same query succeeds.
    EXPECT_EQ(dev->GetLight(3, &light2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->LightEnable(3, 1), D3D_OK);  // an unset light gets the default one
    EXPECT_EQ(dev->GetLight(3, &light2), D3D_OK);
    EXPECT_EQ(light2.Type, (D3DLIGHTTYPE)D3DLIGHT_DIRECTIONAL);

    float plane[4] = {0, 1, 0, -5}, plane2[4];
    ASSERT_EQ(dev->SetClipPlane(2, plane), D3D_OK);
    dev->GetClipPlane(2, plane2);
    EXPECT_EQ(std::memcmp(plane, plane2, sizeof plane), 0);
    // Clip planes are numbered 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(dev->SetClipPlane(6, plane), D3DERR_INVALIDCALL);

    // Eight floats make two registers of four. Vertex constants have 96 registers: starting at 94,
    // two fill 94 and 95, while starting at 95 the second would be 96. Pixel constants have eight,
    // so two fit from 6 and not from 7.
    float c[8] = {1, 2, 3, 4, 5, 6, 7, 8}, c2[8] = {};
    ASSERT_EQ(dev->SetVertexShaderConstant(94, c, 2), D3D_OK);
    dev->GetVertexShaderConstant(94, c2, 2);
    EXPECT_EQ(std::memcmp(c, c2, sizeof c), 0);
    EXPECT_EQ(dev->SetVertexShaderConstant(95, c, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->SetPixelShaderConstant(6, c, 2), D3D_OK);
    EXPECT_EQ(dev->SetPixelShaderConstant(7, c, 2), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, ShaderTokensAreKeptWithOddHandles) {
    const uint32_t decl[] = {0x20000000u, 0x40020000u, 0xFFFFFFFFu};
    const uint32_t vs[] = {0xFFFE0101u, 0x00000001u, 0x0000FFFFu};
    const uint32_t ps[] = {0xFFFF0101u, 0x0000FFFFu};
    uint32_t hv = 0, hp = 0;
    ASSERT_EQ(dev->CreateVertexShader(decl, vs, &hv, 0), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(ps, &hp), D3D_OK);
    // SetVertexShader takes either a handle or a vertex format code in the same argument. The low
    // bit tells them apart: a format such as position plus diffuse is even, so a handle has to be
    // odd.
    EXPECT_EQ(hv & 1, 1u);
    EXPECT_EQ(hp & 1, 1u);
    EXPECT_NE(hv, hp);
    EXPECT_EQ(dev->SetVertexShader(hv), D3D_OK);
    uint32_t cur = 0;
    dev->GetVertexShader(&cur);
    EXPECT_EQ(cur, hv);
    // Adding an even number keeps the value odd. It is therefore looked up as a handle and refused
    // as unknown, not taken for a vertex format.
    EXPECT_EQ(dev->SetVertexShader(hv + 100), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetPixelShader(hp), D3D_OK);
    EXPECT_EQ(dev->SetPixelShader(0), D3D_OK);
    // Bad version tokens are refused.
    const uint32_t bad[] = {0x12345678u, 0x0000FFFFu};
    // The array differs from the accepted pixel shader in its first word alone, so the version
    // token is what causes the refusal.
    EXPECT_EQ(dev->CreatePixelShader(bad, &hp), D3DERR_INVALIDCALL);
    // A plain format is selected first, so the shader deleted next is not the current one. The
    // second delete of the same handle is refused, as the first has removed it.
    EXPECT_EQ(dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(dev->DeleteVertexShader(hv), D3D_OK);
    EXPECT_EQ(dev->DeleteVertexShader(hv), D3DERR_INVALIDCALL);
}

TEST_F(NullDevice, GammaRampRoundTrip) {
    D3DGAMMARAMP ramp, got;
    dev->GetGammaRamp(&got);
    // The start ramp is a straight line of i * 257, which spreads 8 bits over 16: entry 255 gives
    // 65535 and entry 1 gives 257.
    EXPECT_EQ(got.red[255], 0xFFFF);
    EXPECT_EQ(got.green[1], 257);
    // The three channels get different curves, so swapped channels would show up in the
    // comparison. The largest product is 255 * 100 = 25500, which fits in 16 bits.
    for (int i = 0; i < 256; i++) {
        ramp.red[i] = (uint16_t)(i * 100);
        ramp.green[i] = (uint16_t)(65535 - i);
        ramp.blue[i] = (uint16_t)i;
    }
    dev->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    dev->GetGammaRamp(&got);
    EXPECT_EQ(std::memcmp(&ramp, &got, sizeof ramp), 0);
}

// Matches the format D3DFVF_XYZ | D3DFVF_DIFFUSE that the drawing tests select: three floats and
// one packed colour, 16 bytes without padding. The order of the members and the format code must
// change together, because sizeof(Vertex) is passed as the stride.
struct Vertex {
    float x, y, z;
    uint32_t colour;
};

// The buffers are sized to the last element, four vertices and six indices, so that one step too
// far is already outside. The calls that succeed are the ones the two totals at the end add up.
TEST_F(NullDevice, DrawValidationAndCounting) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    // The buffer holds 12 bytes and the request ends at 8 + 8 = 16. The refused lock leaves
    // nothing locked, so the Unlock after it is refused too.
    EXPECT_EQ(ib->Lock(8, 8, &p, 0), D3DERR_INVALIDCALL);  // past the end
    EXPECT_EQ(ib->Unlock(), D3DERR_INVALIDCALL);

    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->SetStreamSource(0, vb, sizeof(Vertex));
    dev->SetIndices(ib, 0);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // outside a scene
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    // A strip of two triangles reads 2 + 2 = 4 vertices and just fits. The list on the next line
    // reads vertices 2, 3 and 4, and the last of these does not exist.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL);  // past the buffer
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    dev->SetIndices(ib, 1);  // index 3 + base 1 names vertex 4: outside
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    dev->SetIndices(ib, 0);
    // Two triangles need six indices. Starting at 3 they would end at 9, but the buffer has six.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // past the indices
    // The primitive types run from 1 to 6, so 7 is refused before any buffer matters.
    EXPECT_EQ(dev->DrawPrimitive(7, 0, 1), D3DERR_INVALIDCALL);

    Vertex up[3] = {};
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, up, sizeof(Vertex)), D3D_OK);
    // Both outputs are preset to values the device would not give, so the null checked below must
    // have been written by the getter.
    IDirect3DVertexBuffer8* s0 = vb;
    uint32_t stride = 1;
    dev->GetStreamSource(0, &s0, &stride);
    EXPECT_EQ(s0, nullptr);  // the user-pointer draw leaves stream 0 unset
    // The call promises three vertices, 0 to 2, and index 9 breaks that promise. The indices are
    // read and checked, not just counted.
    const uint16_t far[3] = {0, 1, 9};
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, far, D3DFMT_INDEX16, up, sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    // Programmable shaders cannot draw here.
    const uint32_t decl[] = {0xFFFFFFFFu};
    uint32_t h = 0;
    dev->CreateVertexShader(decl, nullptr, &h, 0);
    dev->SetVertexShader(h);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, up, sizeof(Vertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);  // inside a scene
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // Presenting a part of the back buffer is refused. Null for the source rectangle means the
    // whole picture, which is accepted now that the scene has ended.
    RECT part{0, 0, 10, 10};
    EXPECT_EQ(dev->Present(&part, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The three accepted draws are the strip with two triangles, the indexed list with two and the
    // user-pointer list with one: 2 + 2 + 1 = 5. Refused draws add to neither total, and these
    // totals run without the frame counting being switched on.
    EXPECT_EQ(d3d8_DrawCallCount(dev), 3u);
    EXPECT_EQ(d3d8_PrimitiveCount(dev), 5u);
    vb->Release();
    ib->Release();
}

// The frame report's figures: nothing while counting is off; then each draw,
// its triangles, the vertices between its lowest and highest index, every
// state call and only the texture bindings that change a stage.
TEST_F(NullDevice, FrameCountsFollowWhatTheDeviceIsAsked) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(16 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    const uint16_t idx[6] = {5, 9, 7, 7, 9, 6};  // vertices 5 to 9: five read
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->SetStreamSource(0, vb, sizeof(Vertex));
    dev->SetIndices(ib, 0);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 16, 0, 2), D3D_OK);
    D3D8FrameCounts c{};
    d3d8_TakeFrameCounts(dev, &c);
    // The fields are unsigned, so one sum of 0 stands for five zeros. The draw just before was
    // accepted, which leaves the switched-off counting as the reason.
    EXPECT_EQ(c.draws + c.states + c.triangles + c.verticesSent + c.textures, 0u);

    d3d8_SetCounting(dev, true);
    // This call, the texture stage call and the transform below are the three state calls expected
    // at the end. The texture bindings are counted separately.
    dev->SetRenderState(D3DRS_ZENABLE, 1);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    dev->SetTransform(D3DTS_WORLD, &identity);
    dev->SetTexture(0, tex);
    dev->SetTexture(0, tex);  // the same again: no change of binding
    // The call declares a range of 16 vertices, but the indices run from 5 to 9, so 9 - 5 + 1 = 5
    // are counted.
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 16, 0, 2), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 4), D3D_OK);              // six vertices
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_LINELIST, 0, 3), D3D_OK);                   // no triangles
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 20, 1), D3DERR_INVALIDCALL);  // refused: not counted
    // Taking the texture off the stage changes the binding as well, so the total is two: once to
    // tex and once to null.
    dev->SetTexture(0, nullptr);
    d3d8_TakeFrameCounts(dev, &c);
    // Triangles are 2 from the indexed list and 4 from the strip. Vertices are 5, then 4 + 2 = 6
    // for the strip and 3 * 2 = 6 for the lines.
    EXPECT_EQ(c.draws, 3u);
    EXPECT_EQ(c.triangles, 6u);
    EXPECT_EQ(c.verticesSent, 5u + 6u + 6u);
    EXPECT_EQ(c.states, 3u);
    EXPECT_EQ(c.textures, 2u);
    d3d8_TakeFrameCounts(dev, &c);  // taken: the next frame starts from zero
    EXPECT_EQ(c.draws + c.states + c.triangles + c.verticesSent + c.textures, 0u);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    tex->Release();
    vb->Release();
    ib->Release();
}

TEST_F(NullDevice, ClearAndBackBufferReadback) {
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), D3D_OK);
    uint32_t px = 0;
    // The last pixel of the 640x480 picture, so a clear that stopped short by a row or a column
    // would be noticed.
    ASSERT_TRUE(d3d8_ReadBackBufferPixel(dev, 639, 479, &px));
    EXPECT_EQ(px, 0xFF336699u);
    // The fields are left, top, right and bottom, with right and bottom not included. The filled
    // pixels are therefore 10 to 19 in both directions.
    D3DRECT r{10, 10, 20, 20};
    ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    d3d8_ReadBackBufferPixel(dev, 15, 15, &px);
    EXPECT_EQ(px, 0xFFFF0000u);
    d3d8_ReadBackBufferPixel(dev, 25, 15, &px);
    EXPECT_EQ(px, 0xFF336699u);
    // The rectangle's own edges are filled, the cells just past them are not.
    const struct {
        int x, y;
        uint32_t want;
    } edges[] = {{10, 10, 0xFFFF0000u}, {19, 10, 0xFFFF0000u}, {10, 19, 0xFFFF0000u},
                 {19, 19, 0xFFFF0000u}, {9, 10, 0xFF336699u},  {20, 10, 0xFF336699u},
                 {10, 9, 0xFF336699u},  {10, 20, 0xFF336699u}, {19, 20, 0xFF336699u}};
    // The assertion on the read matters here: a read that failed would leave px with the value of
    // the previous cell, and that could match by chance.
    for (const auto& e : edges) {
        ASSERT_TRUE(d3d8_ReadBackBufferPixel(dev, e.x, e.y, &px));
        EXPECT_EQ(px, e.want) << e.x << "," << e.y;
    }
    // A count of 1 with no rectangles is a contradiction. Clearing the whole target needs a count
    // of 0 together with the null pointer.
    EXPECT_EQ(dev->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);

    // The lockable back buffer reads the same, and copies into an image surface.
    IDirect3DSurface8 *bb = nullptr, *img = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    // A rectangle of one pixel. The returned pointer starts at the rectangle and not at the
    // surface's corner, so the first value read is pixel (15, 15).
    RECT one{15, 15, 16, 16};
    ASSERT_EQ(bb->LockRect(&lr, &one, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0xFFFF0000u);
    EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    bb->UnlockRect();
    ASSERT_EQ(dev->CreateImageSurface(32, 32, D3DFMT_X8R8G8B8, &img), D3D_OK);
    RECT src{0, 0, 32, 32};
    POINT at{0, 0};
    ASSERT_EQ(dev->CopyRects(bb, &src, 1, img, &at), D3D_OK);
    ASSERT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
    // Pitch is in bytes and has to be divided by 4 to step in pixels; it need not equal the width.
    // Pixel (12, 12) lies inside the red rectangle and (0, 0) outside. The mask drops the top
    // byte, which has no meaning in an X8 format.
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[12 * (lr.Pitch / 4) + 12] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0] & 0xFFFFFF, 0x336699u);
    img->UnlockRect();
    // One column wider than the 32x32 image. The back buffer could supply it, so the refusal comes
    // from the destination's size.
    RECT outside{0, 0, 33, 32};
    EXPECT_EQ(dev->CopyRects(bb, &outside, 1, img, &at), D3DERR_INVALIDCALL);
    img->Release();
    bb->Release();
}

TEST_F(NullDevice, RenderTargetSwitchAndViewport) {
    IDirect3DTexture8* rt = nullptr;
    IDirect3DSurface8 *level = nullptr, *depth = nullptr, *saved = nullptr, *savedDepth = nullptr;
    ASSERT_EQ(dev->CreateTexture(128, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
    ASSERT_EQ(dev->CreateDepthStencilSurface(128, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    rt->GetSurfaceLevel(0, &level);
    // The old target and depth buffer are fetched before the switch, since they are needed to put
    // the device back. The getters add references, which are released after the restore.
    dev->GetRenderTarget(&saved);
    dev->GetDepthStencilSurface(&savedDepth);
    ASSERT_EQ(dev->SetRenderTarget(level, depth), D3D_OK);
    // Changing the target also resets the viewport to the whole new surface. Code that wants a
    // smaller viewport has to set it after SetRenderTarget.
    D3DVIEWPORT8 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 128u);
    EXPECT_EQ(vp.Height, 64u);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // render targets cannot be locked
    // A depth buffer smaller than the target is refused.
    IDirect3DSurface8* small = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &small), D3D_OK);
    // A null target keeps the current one, so the 64x64 depth buffer is measured against 128x64
    // and is too narrow.
    EXPECT_EQ(dev->SetRenderTarget(nullptr, small), D3DERR_INVALIDCALL);
    small->Release();
    ASSERT_EQ(dev->SetRenderTarget(saved, savedDepth), D3D_OK);
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 640u);
    saved->Release();
    savedDepth->Release();
    level->Release();
    // A count of 0 needs both steps above: the restore dropped the device's binding, and the level
    // surface gave back the count it shares with the texture.
    EXPECT_EQ(rt->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
}

TEST_F(NullDevice, TextureLevelsLocksAndCopiesIntoTheDefaultPool) {
    IDirect3DTexture8 *sys = nullptr, *dflt = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, &sys), D3D_OK);
    ASSERT_EQ(sys->GetLevelCount(), 5u);  // 16x8, 8x4, 4x2, 2x1, 1x1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(sys->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Size, 8u);  // one block however small the level
    EXPECT_EQ(sys->GetLevelDesc(5, &desc), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A level 16 pixels wide has 16 / 4 = 4 blocks in a row. Its 8 lines make two block rows, so
    // the level takes 2 * 32 = 64 bytes, the amount filled next.
    EXPECT_EQ(lr.Pitch, 32);  // four blocks of 8 bytes per block row
    std::memset(lr.pBits, 0xAB, 64);
    sys->UnlockRect(0);
    // Compressed data can be addressed by whole 4x4 blocks alone. The first rectangle starts and
    // ends on multiples of 4; the second starts at 2 and would cut through blocks.
    RECT inner{4, 4, 8, 8}, unaligned{2, 0, 6, 4};
    ASSERT_EQ(sys->LockRect(0, &lr, &inner, D3DLOCK_READONLY), D3D_OK);
    sys->UnlockRect(0);
    EXPECT_EQ(sys->LockRect(0, &lr, &unaligned, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(sys->UnlockRect(0), D3DERR_INVALIDCALL);  // nothing locked
    // A system-memory texture cannot be bound for drawing.
    EXPECT_EQ(dev->SetTexture(0, sys), D3DERR_INVALIDCALL);

    // Two levels against five in the source. The copy is accepted because the sizes of the top
    // levels agree, so the destination may have the shorter chain.
    ASSERT_EQ(dev->CreateTexture(16, 8, 2, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, &dflt), D3D_OK);
    ASSERT_EQ(dev->UpdateTexture(sys, dflt), D3D_OK);
    ASSERT_EQ(dflt->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Byte 63 is the last one of level 0, so the copy reached the end of the level.
    EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[63], 0xAB);
    dflt->UnlockRect(0);
    // Formats must match.
    IDirect3DTexture8* other = nullptr;
    // Same size as the source, so the mismatch that counts is the format.
    ASSERT_EQ(dev->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &other), D3D_OK);
    EXPECT_EQ(dev->UpdateTexture(sys, other), D3DERR_INVALIDCALL);
    other->Release();
    dflt->Release();
    sys->Release();
}

TEST(D3D8Helpers, VertexSizesPitchesAndDXTDecode) {
    // Position 12 bytes, normal 12, colour 4 and two coordinate pairs of 8 each add up to 44. The
    // next two are 16 + 4 + 8 = 28 and 12 + 3 * 4 = 24. A format without a position is not a
    // vertex, and the size 0 says so.
    EXPECT_EQ(d3d8_FVFVertexSize(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2), 44u);
    EXPECT_EQ(d3d8_FVFVertexSize(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), 28u);
    EXPECT_EQ(d3d8_FVFVertexSize(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), 24u);
    EXPECT_EQ(d3d8_FVFVertexSize(D3DFVF_NORMAL), 0u);
    uint32_t pitch, rows;
    // Sizes are rounded up to whole blocks, so 2x2 still takes one block of 8 bytes. For DXT5 at
    // 64x32 there are 16 blocks of 16 bytes in a row, which is 256, and 32 / 4 = 8 rows.
    ASSERT_TRUE(d3d8_SurfacePitch(D3DFMT_DXT1, 2, 2, &pitch, &rows));
    EXPECT_EQ(pitch, 8u);
    EXPECT_EQ(rows, 1u);
    ASSERT_TRUE(d3d8_SurfacePitch(D3DFMT_DXT5, 64, 32, &pitch, &rows));
    EXPECT_EQ(pitch, 256u);
    EXPECT_EQ(rows, 8u);
    EXPECT_FALSE(d3d8_SurfacePitch(D3DFMT_V8U8, 4, 4, &pitch, &rows));

    // DXT1: colour 0 pure red, colour 1 pure blue, c0 > c1 so four colours;
    // indices: first row 0,1,2,3, rest 0.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    uint32_t px[16];
    // The two colours are stored low byte first: 0x00, 0xF8 is 0xF800, red in 5-6-5. The indices
    // take two bits each from the low end, so 0xE4 reads as 0, 1, 2, 3.
    ASSERT_TRUE(d3d8_DecodeDXT(D3DFMT_DXT1, dxt1, 4, 4, px));
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0xFF0000FFu);
    EXPECT_EQ(px[2], 0xFFAA0055u);  // 2/3 red + 1/3 blue
    EXPECT_EQ(px[3], 0xFF5500AAu);
    EXPECT_EQ(px[15], 0xFFFF0000u);
    // c0 <= c1: three colours and transparent black.
    const uint8_t punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0x00, 0x00, 0x00};
    ASSERT_TRUE(d3d8_DecodeDXT(D3DFMT_DXT1, punch, 4, 4, px));
    // The index byte 0xC0 has just its top two bits set, which gives the fourth pixel index 3. In
    // this mode that index means transparent and not a fourth colour.
    EXPECT_EQ(px[3], 0x00000000u);
    // DXT5 alpha: a0 = 255, a1 = 0, first pixel index 1 (a1), second index 0.
    uint8_t dxt5[16] = {255, 0, 0x01, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ASSERT_TRUE(d3d8_DecodeDXT(D3DFMT_DXT5, dxt5, 4, 4, px));
    // Alpha indices take three bits each from the low end, so the byte 0x01 gives the first pixel
    // index 1 and the second index 0. Both stored colours are white, which leaves alpha as the
    // sole difference.
    EXPECT_EQ(px[0], 0x00FFFFFFu);
    EXPECT_EQ(px[1], 0xFFFFFFFFu);
    // A 2x2 image takes the top-left of its block.
    uint32_t small[4];
    ASSERT_TRUE(d3d8_DecodeDXT(D3DFMT_DXT1, dxt1, 2, 2, small));
    EXPECT_EQ(small[1], 0xFF0000FFu);
    // The second row of the small image comes from the second row of the block, index 0 and so
    // red. Taking the block's pixels one after another would have given the mixed colour
    // 0xFFAA0055 here.
    EXPECT_EQ(small[2], 0xFFFF0000u);
}

}  // namespace

// The editor's read-back of an off-screen picture: a render-target texture
// cleared through the device, copied whole into a system-memory texture made
// by the utility library, read there. Copies it cannot do whole are refused
// and leave the destination as it was.
TEST_F(NullDevice, RenderTargetTextureIsReadBackThroughTheUtilityCopy) {
    IDirect3DTexture8 *target = nullptr, *copy = nullptr, *small = nullptr, *x8 = nullptr;
    IDirect3DSurface8 *targetSurface = nullptr, *copySurface = nullptr, *smallSurface = nullptr, *x8Surface = nullptr;
    IDirect3DSurface8 *saved = nullptr, *savedDepth = nullptr;
    ASSERT_EQ(dev->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
    dev->GetRenderTarget(&saved);
    dev->GetDepthStencilSurface(&savedDepth);
    // The picture needs no depth buffer, so none is bound. The clear colour has an alpha of 0x80,
    // which makes a copy that forced alpha to 0xFF visible.
    ASSERT_EQ(dev->SetRenderTarget(targetSurface, nullptr), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x8000FF00u, 1.0f, 0), D3D_OK);
    // Has to happen before the end of the test, as the device would otherwise keep a reference on
    // the target and its last Release would not return 0.
    ASSERT_EQ(dev->SetRenderTarget(saved, savedDepth), D3D_OK);

    ASSERT_EQ(D3DXCreateTexture(dev, 128, 128, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    // The default level count gives one level in this library, not a full chain.
    EXPECT_EQ(copy->GetLevelCount(), 1u);
    ASSERT_EQ(copy->GetSurfaceLevel(0, &copySurface), D3D_OK);
    ASSERT_EQ(D3DXCreateTexture(dev, 64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small), D3D_OK);
    ASSERT_EQ(small->GetSurfaceLevel(0, &smallSurface), D3D_OK);
    // Differs from the accepted destination in its format alone. Both have 32 bits per pixel, so
    // the formats themselves are compared and not just the pixel size.
    ASSERT_EQ(D3DXCreateTexture(dev, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &x8), D3D_OK);
    ASSERT_EQ(x8->GetSurfaceLevel(0, &x8Surface), D3D_OK);

    RECT whole{0, 0, 128, 128}, part{0, 0, 64, 64};
    // A refused row departs from the accepted copy in a single point, so its name is the reason
    // for the refusal. The last row spells out both full rectangles and shows that they are
    // treated like null.
    const struct {
        const char* name;
        IDirect3DSurface8* dest;
        const RECT* destRect;
        const RECT* sourceRect;
        uint32_t filter;
        D3DCOLOR key;
        HRESULT want;
    } cases[] = {
        {"another size", smallSurface, nullptr, nullptr, D3DX_FILTER_NONE, 0, D3DERR_NOTAVAILABLE},
        {"another format", x8Surface, nullptr, nullptr, D3DX_FILTER_NONE, 0, D3DERR_NOTAVAILABLE},
        {"part of the source", copySurface, nullptr, &part, D3DX_FILTER_NONE, 0, D3DERR_NOTAVAILABLE},
        {"filtered", copySurface, nullptr, nullptr, 2, 0, D3DERR_NOTAVAILABLE},
        {"colour key", copySurface, nullptr, nullptr, D3DX_FILTER_NONE, 0xFF00FF00u, D3DERR_NOTAVAILABLE},
        {"itself", targetSurface, nullptr, nullptr, D3DX_FILTER_NONE, 0, D3DERR_INVALIDCALL},
        {"whole rectangles", copySurface, &whole, &whole, D3DX_FILTER_NONE, 0, D3D_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DLOCKED_RECT lr;
        // The source is a render target and cannot be locked, so the row that copies it onto
        // itself gets no marker. For the others, the marker is written afresh so that a row does
        // not depend on the one before.
        if (c.dest != targetSurface) {
            ASSERT_EQ(c.dest->LockRect(&lr, nullptr, 0), D3D_OK);
            static_cast<uint32_t*>(lr.pBits)[0] = 0x12345678u;
            c.dest->UnlockRect();
        }
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(c.dest, nullptr, c.destRect, targetSurface, nullptr, c.sourceRect,
                                             c.filter, c.key),
                  c.want);
        // Nothing to read back for the same reason; the returned code is the whole check for this
        // row.
        if (c.dest == targetSurface) continue;
        ASSERT_EQ(c.dest->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* px = static_cast<const uint32_t*>(lr.pBits);
        if (c.want == D3D_OK) {
            // Copied bit for bit, alpha included, to the last pixel.
            EXPECT_EQ(px[0], 0x8000FF00u);
            // The last pixel of a 128x128 picture, found through the pitch. With 512 bytes per row
            // it is entry 127 * 128 + 127 = 16383.
            EXPECT_EQ(px[127 * (lr.Pitch / 4) + 127], 0x8000FF00u);
        } else {
            EXPECT_EQ(px[0], 0x12345678u);
        }
        c.dest->UnlockRect();
    }
    // Starts as a valid pointer so that the null expected below has to be written by the failing
    // call. It is a plain copy of the address and owns no reference.
    IDirect3DTexture8* none = copy;
    EXPECT_EQ(D3DXCreateTexture(nullptr, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    // The casts give the list one common type. The surfaces go first because a level shares its
    // texture's count: with one still held, the releases below would return 1 and not 0.
    for (IUnknown8* taken : {(IUnknown8*)x8Surface, (IUnknown8*)smallSurface, (IUnknown8*)copySurface,
                             (IUnknown8*)targetSurface, (IUnknown8*)saved, (IUnknown8*)savedDepth})
        taken->Release();
    EXPECT_EQ(x8->Release(), 0u);
    EXPECT_EQ(small->Release(), 0u);
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(target->Release(), 0u);
}
