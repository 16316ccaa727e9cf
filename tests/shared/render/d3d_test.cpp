// The device layer on the Direct3D stand-in's null back end: enumeration and
// mode filtering, device creation and its requirement check, lost devices and
// resets with the device functions, gamma; and the state cache: repeated values
// skipped, locks, constant runs and transforms in their registers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/render/d3d.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// A Direct3D object standing for another machine: its own display modes,
// desktop, texture-coordinate sets and DXT refusals, the rest from the null
// back end.
struct FakeMachine final : IDirect3D8 {
    // This object owns one reference to the null back end and gives it up when its own count
    // reaches zero.
    IDirect3D8* inner = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    // The count starts at one for whoever called new, so a test that builds a machine itself must
    // release it or hand it on.
    uint32_t refs = 1;
    // Empty by default: a test has to fill it, or the adapter reports no modes. The order is kept
    // as given, which lets tests pass unsorted lists.
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Reported through FVFCaps, whose low 16 bits hold the number of texture coordinate sets in
    // Direct3D 8.
    uint32_t texcoordSets = 8;
    D3DFORMAT noDXTOn = D3DFMT_UNKNOWN;  // display format on which DXT5 is refused

    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        // The new count is copied first, because after delete this the member may no longer be
        // read for the return value.
        uint32_t n = --refs;
        if (n == 0) {
            inner->Release();
            delete this;
        }
        return n;
    }
    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t a, uint32_t f, D3DADAPTER_IDENTIFIER8* id) override {
        HRESULT hr = inner->GetAdapterIdentifier(a, f, id);
        // Only the description is replaced, the other fields stay as the null back end filled
        // them. The Radeon flag and the failure reports are tested against this text.
        snprintf(id->Description, sizeof(id->Description), "Fake RADEON 9000");
        return hr;
    }
    uint32_t GetAdapterModeCount(uint32_t) override { return (uint32_t)modes.size(); }
    HRESULT EnumAdapterModes(uint32_t, uint32_t m, D3DDISPLAYMODE* out) override {
        if (m >= modes.size()) return D3DERR_INVALIDCALL;
        *out = modes[m];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(uint32_t, D3DDISPLAYMODE* out) override {
        *out = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(uint32_t a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, int32_t w) override {
        return inner->CheckDeviceType(a, t, d, b, w);
    }
    HRESULT CheckDeviceFormat(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, uint32_t u, D3DRESOURCETYPE r,
                              D3DFORMAT f) override {
        // Refuses DXT5 for one display format and passes other questions on. With the default
        // D3DFMT_UNKNOWN no real display format matches, so nothing is refused.
        if (af == noDXTOn && f == D3DFMT_DXT5) return D3DERR_NOTAVAILABLE;
        return inner->CheckDeviceFormat(a, t, af, u, r, f);
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t a, D3DDEVTYPE t, D3DFORMAT f, int32_t w,
                                       D3DMULTISAMPLE_TYPE m) override {
        return inner->CheckDeviceMultiSampleType(a, t, f, w, m);
    }
    HRESULT CheckDepthStencilMatch(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT rt, D3DFORMAT ds) override {
        return inner->CheckDepthStencilMatch(a, t, af, rt, ds);
    }
    HRESULT GetDeviceCaps(uint32_t a, D3DDEVTYPE t, D3DCAPS8* caps) override {
        HRESULT hr = inner->GetDeviceCaps(a, t, caps);
        // Replaces the whole word, so flags the null back end may have put above the count are
        // dropped as well.
        caps->FVFCaps = texcoordSets;
        return hr;
    }
    HRESULT CreateDevice(uint32_t a, D3DDEVTYPE t, void* w, uint32_t b, D3DPRESENT_PARAMETERS* p,
                         IDirect3DDevice8** out) override {
        // The device comes from the inner object, so a creation failure planted on inner shows up
        // here, and the d3d8_ test calls work on the device as on any null one.
        return inner->CreateDevice(a, t, w, b, p, out);
    }
};

// Holds the test's reference until the factory is called. HandOutMachine clears it as it passes
// the machine on, so ownership moves once and a second call returns null.
FakeMachine* nextMachine;
IDirect3D8* HandOutMachine(uint32_t) {
    IDirect3D8* m = nextMachine;
    nextMachine = nullptr;
    return m;
}

std::vector<D3DDISPLAYMODE> Modes(std::initializer_list<D3DDISPLAYMODE> list) { return list; }

// The release and restore functions append here, which turns their order into one comparable
// string. It outlives a test, so SetUp empties it.
std::string calls;
void Release1() { calls += "r1 "; }
void Restore1() { calls += "s1 "; }
void Release2() { calls += "r2 "; }
void Restore2() { calls += "s2 "; }
void Release3() { calls += "r3 "; }
void Restore3() { calls += "s3 "; }

// Shared set-up for tests that run without a window. Tests that need another machine or stored
// settings prepare them before calling Start, because d3d_Init is what reads them.
class DeviceLayer : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORU_HEADLESS", "1", 1);
        // Points the configuration folder at the test's own temporary folder, so stored values do
        // not mix with those of the user or of another test.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        registry_SetNames("Tolan Games", "Device Test", "1");
        calls.clear();
    }
    void TearDown() override {
        // Also runs after tests that shut the layer down themselves or did not start it, so
        // d3d_Shutdown must bear being called with no device.
        d3d_Shutdown();
        d3d_SetDirect3DFactory(nullptr);
        // A machine is still here only if no factory call took it; its reference then belongs to
        // the test and is released here.
        if (nextMachine) nextMachine->Release();
        nextMachine = nullptr;
    }
    void Start(int mode = 0) {
        // The null window makes the layer use its default client size of 400 x 300. The last
        // argument is the index of the display mode.
        ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, mode), 1);
        device = d3d_GetData()->device;
        ASSERT_NE(device, nullptr);
    }
    // Borrowed from the device layer and not released here. It is null before Start and must not
    // be used after d3d_Shutdown.
    IDirect3DDevice8* device = nullptr;
    testsupport::TempFolder temp{"oru_d3d"};
    // Initialised from temp, so it has to be declared after it: members are built in the order of
    // declaration.
    std::string folder = temp.String();
    testsupport::ReportCapture reports;
};

// ---------------------------------------------------------------- enumeration

TEST_F(DeviceLayer, TheNullAdapterOffersItsModesFromEightHundredBySixHundredSorted) {
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_EQ(d3d_BuildDeviceList(direct3d), D3D_OK);
    // The list is read after this release, so its records must stand on their own without the
    // Direct3D object.
    direct3d->Release();
    const D3DDeviceList* list = d3d_GetDeviceList();
    ASSERT_EQ(list->adapterCount, 1);
    const AdapterRecord& a = list->adapters[0];
    EXPECT_STREQ(a.identifier.Description, "Null renderer");
    ASSERT_EQ(a.deviceCount, 1);
    const DeviceRecord& d = a.devices[0];
    EXPECT_STREQ(d.description, "HAL");
    EXPECT_EQ(d.canRunWindowed, 1);
    // Format descending (R5G6B5 = 23 before X8R8G8B8 = 22), then width, then height; 640 x 480 dropped.
    const int expected[][3] = {{800, 600, 16}, {1024, 768, 16}, {1280, 1024, 16},
                               {800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}};
    // Two formats times three sizes, with 640 x 480 already left out, make six entries.
    ASSERT_EQ(d.modeCount, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(d.modes[i].width, expected[i][0]) << i;
        EXPECT_EQ(d.modes[i].height, expected[i][1]) << i;
        EXPECT_EQ(d.modes[i].bitsPerPixel, expected[i][2]) << i;
        EXPECT_EQ(d.modes[i].behavior, (uint32_t)D3DCREATE_HARDWARE_VERTEXPROCESSING);
        EXPECT_EQ(d.modes[i].depthStencilFormat, (D3DFORMAT)D3DFMT_D16);
    }
    // Indices 0 to 2 are the 16-bit modes, so the first 32-bit one is at 3. Sorting alone does not
    // pick the mode: a 32-bit 800 x 600 is preferred to the 16-bit one at index 0.
    EXPECT_EQ(d.currentMode, 3) << "the first 32-bit 800 x 600 mode";
}

struct ModeCase {
    const char* name;
    std::vector<D3DDISPLAYMODE> modes;
    D3DFORMAT noDXTOn;
    int modeCount;  // -1: the adapter does not count
    // Index into the filtered and sorted list, not into modes above. It is not looked at when
    // modeCount is -1.
    int currentMode;
};

TEST_F(DeviceLayer, ModeFilteringAndTheChosenMode) {
    // The expected numbers follow from filtering, then sorting. In the refresh case 1024 x 768 at
    // 60 and 75 Hz merge into one, leaving 2 modes with 800 x 600 at index 0. In the 16-bit case
    // the order is 800 x 600 x 16, 1024 x 768 x 16, 1024 x 768 x 32, so index 0 again. In the DXT5
    // case both R5G6B5 modes go and one remains.
    const ModeCase cases[] = {
        {"only small modes", Modes({{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 480, 60, D3DFMT_X8R8G8B8}}), D3DFMT_UNKNOWN,
         -1, 0},
        {"refresh rates repeat a mode",
         Modes({{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}}),
         D3DFMT_UNKNOWN, 2, 0},
        {"no 800 x 600 mode", Modes({{1280, 1024, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}}),
         D3DFMT_UNKNOWN, 2, 0},
        {"only 16-bit 800 x 600: the last of them",
         Modes({{1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}, {1024, 768, 60, D3DFMT_R5G6B5}}),
         D3DFMT_UNKNOWN, 3, 0},
        {"a display format without DXT5 gives no modes",
         Modes({{800, 600, 60, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}}),
         D3DFMT_R5G6B5, 1, 0},
    };
    for (const ModeCase& c : cases) {
        auto* machine = new FakeMachine();
        machine->modes = c.modes;
        machine->noDXTOn = c.noDXTOn;
        // The machine is passed in directly, without the factory or a device, so the list is
        // rebuilt from scratch for each case.
        HRESULT hr = d3d_BuildDeviceList(machine);
        machine->Release();
        const D3DDeviceList* list = d3d_GetDeviceList();
        if (c.modeCount < 0) {
            EXPECT_EQ(hr, D3DAPPERR_NOCOMPATIBLEDEVICES) << c.name;
            EXPECT_EQ(list->adapterCount, 0) << c.name;
            // With no adapter in the list there is no record to look at, so the checks below are
            // passed over.
            continue;
        }
        ASSERT_EQ(hr, D3D_OK) << c.name;
        const DeviceRecord& d = list->adapters[0].devices[0];
        EXPECT_EQ(d.modeCount, c.modeCount) << c.name;
        EXPECT_EQ(d.currentMode, c.currentMode) << c.name;
        for (int i = 0; i < d.modeCount; i++) EXPECT_NE(d.modes[i].format, c.noDXTOn) << c.name;
    }
    // Holds because the last case is the one that refuses a format. A case added after it, or a
    // new order, could change this result.
    EXPECT_EQ(d3d_GetData()->lastResult, D3DERR_NOTAVAILABLE) << "the refused DXT format is the last result";
}

TEST_F(DeviceLayer, ModeComparisonOrdersFormatDownThenSizeUp) {
    ModeRecord a{}, b{};
    a.format = D3DFMT_X8R8G8B8;
    b.format = D3DFMT_R5G6B5;
    // X8R8G8B8 is 22 and R5G6B5 is 23. Formats sort downwards, so the smaller value a comes after
    // b and the comparison is positive.
    EXPECT_GT(d3d_CompareModes(&a, &b), 0);
    // Each later step first makes the stronger key equal, so the next one decides: same format for
    // the width, then same width for the height.
    b.format = a.format;
    a.width = 800;
    b.width = 1024;
    EXPECT_LT(d3d_CompareModes(&a, &b), 0);
    b.width = 800;
    a.height = 700;
    b.height = 600;
    EXPECT_GT(d3d_CompareModes(&a, &b), 0);
}

// ---------------------------------------------------------------- creation

TEST_F(DeviceLayer, InitCreatesAReadyDeviceAndDescribesIt) {
    Start();
    const DeviceLayerState* d = d3d_GetData();
    EXPECT_EQ(d->ready, 1);
    EXPECT_EQ(d->visible, 1);
    EXPECT_EQ(d->windowed, 1);
    EXPECT_STREQ(d->deviceDescription, "HAL (hw vp): Null renderer");
    D3DVIEWPORT8 viewport;
    ASSERT_EQ(d3d_GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 400u) << "no window: the default size";
    EXPECT_EQ(viewport.Height, 300u);
    // The null device has no vertex shaders. Tests of constants and shader limits therefore need
    // d3d_OverrideShaderSupport.
    EXPECT_EQ(d->vertexShaderVersion, 0u);
    // Locked at start: colour writes on, range fog off (the null device has no range fog).
    EXPECT_EQ(d3d_GetRenderState(D3DRS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_COLORWRITEENABLE], 1u);
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_RANGEFOGENABLE], 1u);
    EXPECT_EQ(d3d_QueryDeviceCaps(0, 0), 0);
    EXPECT_EQ(d3d_QueryDeviceCaps(3, 0), 1);
    EXPECT_EQ(d3d_QueryDeviceCaps(5, 0), 8);
    EXPECT_EQ(d3d_QueryDeviceCaps(7, 0), 8);
    // A query number the layer does not answer gives -1, which stays distinct from the valid
    // answer 0 seen above.
    EXPECT_EQ(d3d_QueryDeviceCaps(10, 0), -1);
    const float normal[3] = {0.0f, 1.0f, -1.0f};
    // The components land in red, green and blue and the second argument in alpha. The bytes fit v
    // * 127 + 128: 0 gives 80, 1 gives FF and -1 gives 01.
    EXPECT_EQ(d3d_PackVector(normal, 1.0f), 0xFF80FF01u);
    // The four values after the size are 4-bit channels, so 15, 8, 4, 1 become the 16-bit texel
    // F841.
    IDirect3DTexture8* filled = d3d_CreateFilledTexture(4, 2, 15, 8, 4, 1);
    ASSERT_NE(filled, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(filled->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t texel;
    // One pitch down and 6 bytes along is the last texel of the 4 x 2 texture: row 1, column 3 at
    // two bytes each. Reading there shows that the fill reaches the end and respects the pitch.
    memcpy(&texel, (const uint8_t*)locked.pBits + locked.Pitch + 6, 2);
    EXPECT_EQ(texel, 0xF841);
    filled->UnlockRect(0);
    filled->Release();
    ASSERT_EQ(d3d_BeginFrame(), 1);
    // The refused second call must leave the open frame intact, since the d3d_EndFrame below still
    // presents it and the count ends at 1.
    EXPECT_EQ(d3d_BeginFrame(), 0) << "one frame at a time";
    EXPECT_EQ(d3d_EndFrame(), D3D_OK);
    EXPECT_EQ(d->framesPresented, 1);
}

TEST_F(DeviceLayer, AModeIndexPastTheLastSelectsModeZero) {
    Start(1000);
    EXPECT_EQ(d3d_GetCurrentDisplayMode(), 0);
    int32_t w, h;
    d3d_GetDisplayMode(0, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

TEST_F(DeviceLayer, AStoredDeviceIndexOutsideTheTableFallsBackToDeviceZero) {
    // Stored before Start because d3d_Init reads the index. The null adapter has a single device,
    // so 3 lies outside the table.
    registry_WriteDword("D3DDeviceIndex", 3);
    Start();
    EXPECT_TRUE(reports.Saw("D3DDeviceIndex 3 names no device; using device 0", ERROR_LEVEL_WARNING));
    EXPECT_EQ(d3d_GetData()->currentDevice, 0);
}

TEST_F(DeviceLayer, ACardWithTooFewTextureCoordinateSetsIsRefusedWithTheRequirement) {
    nextMachine = new FakeMachine();
    nextMachine->modes = Modes({{800, 600, 60, D3DFMT_X8R8G8B8}});
    nextMachine->texcoordSets = 2;
    // The factory must be in place before d3d_Init, which is where the Direct3D object is
    // obtained.
    d3d_SetDirect3DFactory(HandOutMachine);
    EXPECT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 0);
    // The text stays readable after the refusal, although no device is left, so a caller can show
    // why start-up failed.
    EXPECT_STREQ(d3d_GetData()->requirementMessage, "3 texture coordinate sets are required.  2 are supported");
    EXPECT_TRUE(reports.Saw("Fake RADEON 9000: 3 texture coordinate sets are required.  2 are supported", 1));
    EXPECT_EQ(d3d_GetData()->device, nullptr);
    EXPECT_EQ(d3d_GetData()->ready, 0);
    D3DCAPS8 caps{};
    // Exactly three sets is the boundary and passes; the two sets above fail. Null capabilities,
    // tested below, count as meeting the requirement.
    caps.FVFCaps = 3;
    EXPECT_EQ(d3d_CheckDeviceRequirements(&caps, nullptr), D3D_OK);
    EXPECT_EQ(d3d_CheckDeviceRequirements(nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceLayer, AFailedCreationIsReportedAndNoDeviceRemains) {
    nextMachine = new FakeMachine();
    nextMachine->modes = Modes({{800, 600, 60, D3DFMT_X8R8G8B8}});
    // Planted on inner, because FakeMachine passes CreateDevice on to it. It has to be done before
    // d3d_Init, which takes the machine.
    d3d8_FailNextDeviceCreation(nextMachine->inner, D3DERR_OUTOFVIDEOMEMORY);
    d3d_SetDirect3DFactory(HandOutMachine);
    EXPECT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 0);
    EXPECT_TRUE(reports.Saw("The Direct3D device could not be created on Fake RADEON 9000.", 1));
    EXPECT_EQ(d3d_GetData()->device, nullptr);
}

TEST_F(DeviceLayer, TheRadeonFlagFollowsTheAdapterDescription) {
    nextMachine = new FakeMachine();
    nextMachine->modes = Modes({{800, 600, 60, D3DFMT_X8R8G8B8}});
    d3d_SetDirect3DFactory(HandOutMachine);
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1);
    // FakeMachine describes itself as "Fake RADEON 9000", so the name is recognised in the middle
    // of the description and not just at its start.
    EXPECT_EQ(d3d_GetData()->radeon, 1);
}

// ---------------------------------------------------------------- lost devices and resets

TEST_F(DeviceLayer, ALostDeviceReleasesInReverseAndRestoresInOrderOnce) {
    Start();
    d3d_AddDeviceFunctions(nullptr, Release1, Restore1);
    d3d_AddDeviceFunctions(nullptr, Release2, Restore2);
    d3d_AddDeviceFunctions(nullptr, Release3, Restore3);
    // D3DERR_DEVICELOST means the device is gone and cannot be reset yet, so both frames below are
    // refused without calling the release functions.
    d3d8_LoseDevice(device, D3DERR_DEVICELOST);
    EXPECT_EQ(d3d_BeginFrame(), 0);
    EXPECT_EQ(d3d_BeginFrame(), 0);
    EXPECT_EQ(calls, "") << "nothing happens while the device cannot be reset";
    d3d8_LoseDevice(device, D3D_OK);  // resettable now
    ASSERT_EQ(d3d_BeginFrame(), 1);
    d3d_EndFrame();
    // Later functions may depend on earlier ones, so releasing runs from last to first and
    // restoring from first to last, as with nested set-up.
    EXPECT_EQ(calls, "r3 r2 r1 s1 s2 s3 ");
    ASSERT_EQ(d3d_BeginFrame(), 1);
    d3d_EndFrame();
    EXPECT_EQ(calls, "r3 r2 r1 s1 s2 s3 ") << "a device that came back is not reset again";
    EXPECT_EQ(d3d_GetData()->resets, 1);
}

TEST_F(DeviceLayer, AFailedResetStaysNotReadyAndRetriesWithoutReleasingTwice) {
    Start();
    d3d_AddDeviceFunctions(nullptr, Release1, Restore1);
    d3d_AddDeviceFunctions(nullptr, Release2, Restore2);
    // D3DERR_DEVICENOTRESET means the device can be reset now, so d3d_BeginFrame goes straight to
    // the reset, which then fails once as planted on the next line.
    d3d8_LoseDevice(device, D3DERR_DEVICENOTRESET);
    d3d8_FailNextReset(device, D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d_BeginFrame(), 0);
    EXPECT_EQ(calls, "r2 r1 ") << "nothing is restored on a device that did not come back";
    EXPECT_EQ(d3d_GetData()->ready, 0);
    ASSERT_EQ(d3d_BeginFrame(), 1) << "the next frame tries again";
    d3d_EndFrame();
    // The retry adds only the two restores. The layer has to remember that the release functions
    // ran, as a second run could free resources twice.
    EXPECT_EQ(calls, "r2 r1 s1 s2 ");
    EXPECT_EQ(d3d_GetData()->ready, 1);
}

TEST_F(DeviceLayer, AFailedResetInPlaceIsNotTakenForSuccess) {
    Start();
    d3d_AddDeviceFunctions(nullptr, Release1, Restore1);
    d3d8_FailNextReset(device, D3DERR_INVALIDCALL);
    // Calls the reset directly on a healthy device instead of going through a lost one. The
    // planted failure must show in the state below.
    d3d_ResetDevice();
    EXPECT_EQ(calls, "r1 ");
    EXPECT_EQ(d3d_GetData()->ready, 0);
    // A failed attempt is not counted, so this number means completed resets.
    EXPECT_EQ(d3d_GetData()->resets, 0);
    ASSERT_EQ(d3d_BeginFrame(), 1);
    d3d_EndFrame();
    // The next frame finishes the failed reset: the restore follows the one release already made,
    // with no second release.
    EXPECT_EQ(calls, "r1 s1 ");
}

TEST_F(DeviceLayer, ResetsSendEveryStateAgainAndClearLocks) {
    Start();
    d3d_SetRenderState(D3DRS_ZENABLE, 1);
    d3d_LockRenderState(D3DRS_LIGHTING, 1);
    d3d_LockTextureTransform(2, 1);
    d3d_ResetDevice();
    // After a reset the device is back at its defaults, so cached values no longer describe it.
    // The marker makes the next setter send its value even if it equals the old one.
    EXPECT_EQ(d3d_GetRenderState(D3DRS_ZENABLE), D3D_STATE_NOT_SENT);
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_LIGHTING], 0u);
    // A texture-transform lock reads back as 2 after being set with 1, unlike the render-state
    // locks, which read 1.
    EXPECT_EQ(d3d_GetStateCache()->textureTransformLocks[2], 2u) << "texture-transform locks survive";
}

TEST_F(DeviceLayer, TheThirtyFirstDeviceFunctionIsReportedAndIgnored) {
    Start();
    // Thirty empty pairs fill the table. Null functions are accepted, and the reset below must
    // step over them without calling them.
    for (int i = 0; i < 30; i++) d3d_AddDeviceFunctions(nullptr, nullptr, nullptr);
    EXPECT_FALSE(reports.Saw("Max device function list exceeded"));
    d3d_AddDeviceFunctions(nullptr, Release1, Restore1);
    EXPECT_TRUE(reports.Saw("Max device function list exceeded", 1));
    // The extra pair is dropped rather than replacing an older one, so the count stays at 30 and
    // the reset does not call Release1 or Restore1.
    EXPECT_EQ(d3d_GetData()->functionCount, 30);
    d3d_ResetDevice();
    EXPECT_EQ(calls, "");
}

TEST_F(DeviceLayer, ToggleGoesFullScreenAtTheModeAndBack) {
    Start();
    d3d_AddDeviceFunctions(nullptr, Release1, Restore1);
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    EXPECT_EQ(d3d_IsWindowed(), 0);
    EXPECT_EQ(d3d_GetData()->ready, 1);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, 800u);
    EXPECT_EQ(d3d_GetData()->appliedStyle, 0x90080000u);
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    EXPECT_EQ(d3d_IsWindowed(), 1);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, 400u);
    // Each toggle costs one full reset, so the release and restore pair runs twice for the way
    // there and back.
    EXPECT_EQ(calls, "r1 s1 r1 s1 ");
    ASSERT_EQ(d3d_SetDisplayMode(4), 1) << "a mode change in a window keeps the client size";
    EXPECT_EQ(d3d_GetCurrentDisplayMode(), 4);
    // The null adapter has six modes, 0 to 5, so 6 is the first index refused. Unlike d3d_Init,
    // which falls back to mode 0, this call reports failure.
    EXPECT_EQ(d3d_SetDisplayMode(6), 0);
}

// ---------------------------------------------------------------- gamma

TEST_F(DeviceLayer, GammaRampFromTheFactorsInFullScreenIdentityInAWindow) {
    Start();
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    d3d_SetGamma(1.5f, 0.5f, 1.0f, 1);
    D3DGAMMARAMP ramp;
    device->GetGammaRamp(&ramp);
    // The entry is index times factor, 100 * 1.5 = 150, and the factor 257 widens 8 bits to 16:
    // 255 * 257 = 65535. Index 200 would give 300 and is clamped to 255; 101 * 0.5 = 50.5 is cut
    // to 50.
    EXPECT_EQ(ramp.red[100], 150 * 257);
    EXPECT_EQ(ramp.red[200], 255 * 257) << "clamped";
    EXPECT_EQ(ramp.green[101], 50 * 257) << "truncated";
    EXPECT_EQ(ramp.blue[255], 255 * 257);
    EXPECT_EQ(ramp.blue[0], 0);
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    // The same factors are set again in a window, where they must be stored but not applied, since
    // a gamma ramp affects the whole screen.
    d3d_SetGamma(1.5f, 0.5f, 1.0f, 1);
    device->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.red[100], 100 * 257) << "a window always gets the identity ramp";
    EXPECT_EQ(d3d_GetData()->gamma[0], 1.5f) << "the factors are kept";
    // No d3d_SetGamma follows, so the ramp read next can only come from the stored factors being
    // applied during the switch.
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    device->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.green[100], 50 * 257) << "full screen brings the stored factors back";
}

// ---------------------------------------------------------------- the state cache

TEST_F(DeviceLayer, RepeatedStatesAreSkippedAndAResetSendsAgain) {
    Start();
    uint32_t value = 0;
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, (uint32_t)D3DCULL_CW);
    // Change the device behind the cache: a repeated value is not sent again.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The cache still holds D3DCULL_CW, so this call is dropped and the device keeps the
    // D3DCULL_NONE set directly. That proves the skip, which the cache's own value could not show.
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, (uint32_t)D3DCULL_NONE);
    // Forgets what was sent without touching the device, so the same value now goes through. This
    // is needed whenever the device may have changed behind the cache.
    d3d_ResetStateCache();
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, (uint32_t)D3DCULL_CW);

    d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, (uint32_t)D3DTOP_ADD);
}

TEST_F(DeviceLayer, LockedStatesIgnoreSettersUntilForcedOrReset) {
    Start();
    uint32_t value = 0;
    // Forcing sends the value and locks the state in one step. The setter on the next line must
    // then change neither the device nor the cached value.
    d3d_ForceRenderState(D3DRS_FOGENABLE, 1);
    d3d_SetRenderState(D3DRS_FOGENABLE, 0);
    device->GetRenderState(D3DRS_FOGENABLE, &value);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGENABLE), 1u);

    // No stage is named, so the value and the lock apply to the eight stages, 0 to 7, checked in
    // the loop.
    d3d_ForceTextureStageState(D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    for (uint32_t s = 0; s < 8; s++) {
        d3d_SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        device->GetTextureStageState(s, D3DTSS_MIPFILTER, &value);
        EXPECT_EQ(value, (uint32_t)D3DTEXF_LINEAR) << s;
    }
    d3d_ForceTextureStageState(D3DTSS_MIPFILTER, 0xFFFFFFFFu);  // only unlocks
    device->GetTextureStageState(3, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, (uint32_t)D3DTEXF_LINEAR);
    // The lock is gone but the device still has D3DTEXF_LINEAR, so an ordinary setter works again.
    d3d_SetTextureStageState(3, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    device->GetTextureStageState(3, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, (uint32_t)D3DTEXF_POINT);

    d3d_SetRenderState(1000, 1);
    EXPECT_TRUE(reports.Saw("Renderstate overflow", ERROR_LEVEL_WARNING));
    // Stages run from 0 to 7, so 8 is the first one outside the table; it is reported as a
    // warning, as is the render state far past the end above.
    d3d_SetTextureStageState(8, D3DTSS_COLOROP, 1);
    EXPECT_TRUE(reports.Saw("Texturestage overflow", ERROR_LEVEL_WARNING));
}

TEST_F(DeviceLayer, ShaderHandlesFollowTheirRules) {
    Start();
    EXPECT_EQ(d3d_GetVertexShader(), 0x42u) << "the plain fixed format after start";
    d3d_SetVertexShader(0, 0);
    EXPECT_EQ(d3d_GetVertexShader(), 0x42u) << "handle 0 is ignored";
    d3d_SetVertexShader(0x152, 1);
    EXPECT_EQ(d3d_GetVertexShader(), 0x152u);
    d3d_LockVertexShader(1);
    d3d_SetVertexShader(0x142, 1);
    // The lock holds the handle set before it, so a different valid handle is ignored without an
    // error.
    EXPECT_EQ(d3d_GetVertexShader(), 0x152u);
    EXPECT_EQ(d3d_NoPixelShaderSet(), 1);
}

TEST_F(DeviceLayer, RenderOptionsForceAndLock) {
    Start();
    // The value is read as hexadecimal RRGGBB without a prefix. On success the accepted value's
    // text is returned, on failure null.
    EXPECT_STREQ(d3d_ApplyRenderOption("fogcolor", "FF8040"), "FF8040");
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGCOLOR), 0xFF8040u);
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_FOGCOLOR], 1u);
    EXPECT_STREQ(d3d_ApplyRenderOption("Fog", "on"), "on");
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(d3d_ApplyRenderOption("Fog", "sometimes"), nullptr);
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_FOGENABLE], 1u) << "an unknown value changes nothing";
    // This value hands fog back to the materials: it removes the lock that "on" had set, so
    // ordinary setters work again.
    EXPECT_STREQ(d3d_ApplyRenderOption("Fog", "Material"), "Material");
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_FOGENABLE], 0u);
    EXPECT_STREQ(d3d_ApplyRenderOption("MipFilter", "Anisotropic"), "Anisotropic");
    char text[32];
    ASSERT_EQ(d3d_DescribeRenderOption("MipFilter", text, sizeof(text)), 1);
    EXPECT_STREQ(text, "Anisotropic(true)");
    EXPECT_EQ(d3d_ApplyRenderOption("NoSuchOption", "1"), nullptr);
}

// A card with shaders, so that constants and the transform registers are used.
class ShaderDevice : public DeviceLayer {
protected:
    void SetUp() override {
        // The base set-up must come first, since it sets the environment and the registry names
        // that Start relies on.
        DeviceLayer::SetUp();
        Start();
        // Done after Start, on a device that reports no shaders of its own. Both shader kinds
        // become 1.1 and there are 96 constant registers, so the last is 95.
        d3d_OverrideShaderSupport(0xFFFE0101u, 0xFFFF0101u, 96);
    }
    std::vector<float> Register(int reg) {
        std::vector<float> v(4);
        // Reads from the device, not from the cache, so the tests see what was really sent.
        device->GetVertexShaderConstant((uint32_t)reg, v.data(), 1);
        return v;
    }
    // Writes one register directly on the device and leaves the cache unaware. A poked -1 that
    // survives shows that the layer did not send that register.
    void Poke(int reg, float value) {
        const float v[4] = {value, value, value, value};
        device->SetVertexShaderConstant((uint32_t)reg, v, 1);
    }
};

TEST_F(ShaderDevice, ConstantsGoInRunsSkippingUnchangedAndLockedRegisters) {
    float data[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    d3d_SetVertexShaderConstants(20, &data[0][0], 4);
    EXPECT_EQ(Register(23), (std::vector<float>{13, 14, 15, 16}));
    // Identical values: no call (the device's registers keep what was poked behind the cache).
    for (int r = 20; r < 24; r++) Poke(r, -1);
    d3d_SetVertexShaderConstants(20, &data[0][0], 4);
    EXPECT_EQ(Register(20), (std::vector<float>{-1, -1, -1, -1}));
    // The first changed register starts a run that carries the rest along.
    data[0][0] = 100;
    d3d_SetVertexShaderConstants(20, &data[0][0], 4);
    // Only register 20 differs from the cache, yet 23 also changes from the poked -1 back to its
    // data. That shows the run goes on to the end once it has started.
    EXPECT_EQ(Register(20), (std::vector<float>{100, 2, 3, 4}));
    EXPECT_EQ(Register(23), (std::vector<float>{13, 14, 15, 16}));
    // A locked register splits the run and is left alone.
    for (int r = 20; r < 24; r++) Poke(r, -1);
    // Changes are now wanted in 20 and 22 with 21 locked between them. Register 20 goes alone, 21
    // keeps its -1, and 22 starts a second run that takes the unchanged 23 along.
    d3d_LockVertexShaderConstant(21, 1);
    data[0][0] = 200;
    data[2][0] = 900;
    d3d_SetVertexShaderConstants(20, &data[0][0], 4);
    EXPECT_EQ(Register(20), (std::vector<float>{200, 2, 3, 4}));
    EXPECT_EQ(Register(21), (std::vector<float>{-1, -1, -1, -1}));
    EXPECT_EQ(Register(22), (std::vector<float>{900, 10, 11, 12}));
    EXPECT_EQ(Register(23), (std::vector<float>{13, 14, 15, 16}));
    // Registers past the device's last are not sent.
    d3d_SetVertexShaderConstants(94, &data[0][0], 4);
    // Four registers from 94 would reach 97, but the last is 95. The count is cut to two, and 95
    // gets the second row of data, 5 to 8.
    EXPECT_EQ(Register(95), (std::vector<float>{5, 6, 7, 8}));
}

TEST_F(ShaderDevice, TransformsLandTransposedInTheirRegisters) {
    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    D3DXVECTOR3 eye(0, -10, 5), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    d3d_SetWorldTransform(&world);
    d3d_SetViewTransform(&view);
    d3d_SetProjectionTransform(&projection);
    // Register reg + row must hold column row of the matrix. For the translation by 1, 2, 3 the
    // first world register is (1, 0, 0, 1), so a shader can transform with one dot product per
    // register.
    auto expectTransposed = [&](int reg, const D3DXMATRIX& m, const char* what) {
        for (int row = 0; row < 4; row++) {
            std::vector<float> r = Register(reg + row);
            for (int col = 0; col < 4; col++) EXPECT_FLOAT_EQ(r[col], m(col, row)) << what << " " << row << col;
        }
    };
    expectTransposed(D3D_VSREG_WORLD, world, "world");
    expectTransposed(D3D_VSREG_VIEW, view, "view");
    expectTransposed(D3D_VSREG_PROJECTION, projection, "projection");
    // Direct3D uses row vectors, so the world matrix stands first. The layer must build this
    // product itself from the three separate calls above.
    D3DXMATRIX wvp = world * view * projection;
    expectTransposed(D3D_VSREG_WORLDVIEWPROJ, wvp, "world x view x projection");
    d3d_SetViewerPosition(1, 2, 3, 4);
    EXPECT_EQ(Register(D3D_VSREG_VIEWER), (std::vector<float>{1, 2, 3, 4}));
    D3DVECTOR toViewer, upAxis, side;
    d3d_GetCameraAxes(&toViewer, &upAxis, &side);
    // The eye looks along +y (and down): the viewer lies towards -y.
    EXPECT_LT(toViewer.y, 0.0f);
    // The camera is pitched down towards the origin, so its up axis tilts but still points more up
    // than down along z.
    EXPECT_GT(upAxis.z, 0.0f);
}

TEST_F(ShaderDevice, WithoutPixelShadersNoMatrixRegisterIsWritten) {
    // Vertex shaders stay at 1.1 and only the pixel version drops to zero, so the missing pixel
    // shaders alone must stop the matrix registers being written.
    d3d_OverrideShaderSupport(0xFFFE0101u, 0xFFFF0000u, 96);
    Poke(D3D_VSREG_WORLD, -1);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    d3d_SetWorldTransform(&world);
    EXPECT_EQ(Register(D3D_VSREG_WORLD), (std::vector<float>{-1, -1, -1, -1}));
    D3DMATRIX onDevice;
    device->GetTransform(D3DTS_WORLD, &onDevice);
    // The x translation of a row-vector matrix is in _41, so 1 there shows that the fixed-function
    // path still got the world matrix.
    EXPECT_EQ(onDevice._41, 1.0f) << "the device transform is still set";
}

}  // namespace

// Default-pool buffers and textures released by their owners may still be
// bound to the device (the batcher leaves its buffer on stream 0): a reset
// in place must not fail because of those bindings.
IDirect3DVertexBuffer8* boundBuffer = nullptr;
IDirect3DIndexBuffer8* boundIndices = nullptr;
IDirect3DTexture8* boundTexture = nullptr;
// Registered as a release function, so it runs before the device is reset. The pointers are
// cleared afterwards, which makes a further run harmless instead of releasing twice.
void ReleaseBound() {
    if (boundBuffer) boundBuffer->Release();
    if (boundIndices) boundIndices->Release();
    if (boundTexture) boundTexture->Release();
    boundBuffer = nullptr;
    boundIndices = nullptr;
    boundTexture = nullptr;
}

TEST_F(DeviceLayer, AResetInPlaceSucceedsWithReleasedBuffersStillBound) {
    Start();
    d3d_AddDeviceFunctions(nullptr, ReleaseBound, nullptr);
    // Direct3D 8 refuses a reset while default-pool resources exist. After the owner's release the
    // device's own bindings still hold these three, so the layer has to clear those too.
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &boundBuffer), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &boundIndices), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &boundTexture),
              D3D_OK);
    // Stream 3 and texture stage 2 are used on purpose: unbinding just the first stream and stage
    // would leave these resources alive.
    device->SetStreamSource(3, boundBuffer, 28);
    device->SetIndices(boundIndices, 0);
    device->SetTexture(2, boundTexture);
    d3d_ResetDevice();
    EXPECT_EQ(d3d_GetData()->ready, 1);
    EXPECT_EQ(d3d_GetData()->resets, 1);
}

// ---------------------------------------------------------------- the last result and the trace

TEST_F(DeviceLayer, TheLastErrorTextKeepsAtMost511CharactersAndInitClearsBoth) {
    d3d_SetLastResult(D3DERR_NOTAVAILABLE);
    // Longer than the limit, so the copy must be cut: 511 characters and a terminating null.
    std::string text(600, 'x');
    d3d_SetLastErrorText(text.c_str());
    EXPECT_EQ(strlen(d3d_GetLastErrorText()), 511u);
    // Text and result are kept apart, so setting the text leaves the result alone. Null text is
    // taken as empty.
    EXPECT_EQ(d3d_GetLastResult(), D3DERR_NOTAVAILABLE);
    d3d_SetLastErrorText(nullptr);
    EXPECT_STREQ(d3d_GetLastErrorText(), "");
    // Leaves both values set, so the empty text and zero result after Start must come from
    // d3d_Init clearing them.
    d3d_SetLastErrorText("left from before");
    Start();
    EXPECT_STREQ(d3d_GetLastErrorText(), "");
    EXPECT_EQ(d3d_GetLastResult(), 0);
}

TEST_F(DeviceLayer, NoDXTFormatGivesNotAvailableWithText1888) {
    auto* machine = new FakeMachine();
    machine->modes = Modes({{800, 600, 60, D3DFMT_X8R8G8B8}});
    // The refused format is the one the sole mode uses, so no mode is left. The call returns
    // D3DAPPERR_NOCOMPATIBLEDEVICES, while the last result keeps the reason, D3DERR_NOTAVAILABLE.
    machine->noDXTOn = D3DFMT_X8R8G8B8;
    EXPECT_EQ(d3d_BuildDeviceList(machine), D3DAPPERR_NOCOMPATIBLEDEVICES);
    machine->Release();
    EXPECT_EQ(d3d_GetLastResult(), D3DERR_NOTAVAILABLE);
    // Text 1888 (the table is not loaded here: its built-in wording).
    EXPECT_STREQ(d3d_GetLastErrorText(), text_GetTextOr(TEXT_DEVICE_NOT_AVAILABLE_ID, "The device is not available."));
}

// The registry's shader limits: -1 or missing keeps the device's versions, a
// lower value lowers them, a higher one does not raise them.
TEST_F(DeviceLayer, TheRegistryShaderLimitsOnlyLower) {
    struct Case {
        const char* name;
        // Signed, so that the marker -2 can stand beside -1. The -1 itself is stored as 0xFFFFFFFF
        // through the cast below.
        int64_t maxVertex, maxPixel;  // -2: not stored
        uint32_t vertex, pixel;
    } const cases[] = {
        {"missing", -2, -2, 0xFFFE0101u, 0xFFFF0104u},
        {"-1 is no limit", -1, -1, 0xFFFE0101u, 0xFFFF0104u},
        {"lower values lower", 0x0100, 0x0101, 0xFFFE0100u, 0xFFFF0101u},
        {"higher values change nothing", 0x0300, 0x0200, 0xFFFE0101u, 0xFFFF0104u},
    };
    int key = 0;
    // A limit is compared with the low 16 bits and the high word FFFE or FFFF is kept. With 0x0100
    // the vertex version FFFE0101 becomes FFFE0100, while 0x0300 is higher and leaves it as it
    // was.
    for (const Case& c : cases) {
        std::string product = "Shader Limits " + std::to_string(key++);  // a key of its own: nothing stored
        registry_SetNames("Tolan Games", product.c_str(), "1");
        if (c.maxVertex != -2) registry_WriteDword("MaxVertexShader", (uint32_t)c.maxVertex);
        if (c.maxPixel != -2) registry_WriteDword("MaxPixelShader", (uint32_t)c.maxPixel);
        // Set before d3d_Init, because the limits are applied to the device's versions during
        // start-up.
        d3d_OverrideShaderSupport(0xFFFE0101u, 0xFFFF0104u, 96);  // a card with shaders
        ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1) << c.name;
        EXPECT_EQ(d3d_GetData()->vertexShaderVersion, c.vertex) << c.name;
        EXPECT_EQ(d3d_GetData()->pixelShaderVersion, c.pixel) << c.name;
        // Ends the layer inside the loop, so the next case starts a new device and reads its own
        // stored limits.
        d3d_Shutdown();
    }
}

TEST_F(DeviceLayer, TheDeviceTraceSaysReadyResetAndNone) {
    setenv("ORU_TRACE_DEVICE", "1", 1);
    // Capturing starts before Start, so the line for the first ready device is included.
    testing::internal::CaptureStderr();
    Start();
    d3d8_LoseDevice(device, D3DERR_DEVICELOST);
    EXPECT_EQ(d3d_BeginFrame(), 0);
    // A second refused frame on the same lost device must add no line: the expected text below has
    // "device lost" once, directly followed by the reset.
    EXPECT_EQ(d3d_BeginFrame(), 0);
    d3d8_LoseDevice(device, D3D_OK);
    ASSERT_EQ(d3d_BeginFrame(), 1);
    d3d_EndFrame();
    d3d_Shutdown();
    // The second half needs a start that finds no device at all, so the first device is shut down
    // and a machine with one mode that is too small takes its place.
    nextMachine = new FakeMachine();
    nextMachine->modes = Modes({{640, 480, 60, D3DFMT_X8R8G8B8}});
    d3d_SetDirect3DFactory(HandOutMachine);
    EXPECT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 0) << "only modes below 800 x 600: no device";
    std::string err = testing::internal::GetCapturedStderr();
    // The variable belongs to the process, so it is removed before the checks and later tests run
    // without the trace.
    unsetenv("ORU_TRACE_DEVICE");
    EXPECT_NE(err.find("device ready 400 300\ndevice lost\ndevice reset 400 300\n"), std::string::npos) << err;
    EXPECT_NE(err.find("device none "), std::string::npos) << err;
    EXPECT_EQ(d3d_GetData()->device, nullptr);
}
