// Devices for the renderer's tests: the device layer on the null back end,
// started in a temporary folder that is the current folder, with the reports
// captured; the OpenGL back end in a real window with the demo data set, for
// tests that read pixels back; and builders of small image files.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/core/allocator.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/dxutil.h"
#include "shared/render/fontmgr.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "support/child_process.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace rendertest {

// Video on an X server (a private Xvfb when there is no display) for tests of
// the OpenGL back end, with a window class of the procedure registered; false
// when no display can be had. The test environment asks for the dummy video
// driver and the null renderer: this undoes both for the process.
inline bool StartXVideo(const char* screen, const char* windowClass, WNDPROC procedure) {
    if (!testsupport::EnsureDisplay(screen)) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("ORU_HEADLESS");
    winsdl_Install();
    d3d8gl_Install();
    if (!winuser_InitVideo()) return false;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = windowClass;
    RegisterClassEx(&wc);
    return true;
}

// A shown window of the class with a client area of the size (320 x 240
// unless given), its first messages handled; null when it cannot be made.
inline HWND OpenWindow(const char* windowClass, const char* title, int width = 320, int height = 240) {
    RECT frame = {0, 0, width, height};
    DWORD style = WS_CAPTION | WS_SYSMENU;
    AdjustWindowRect(&frame, style, 0);
    HWND window = CreateWindowEx(0, windowClass, title, style, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                                 nullptr, nullptr, nullptr, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOW);
    MSG msg;
    for (int i = 0; i < 20; i++) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        SDL_Delay(5);
    }
    return window;
}

// In the temporary folder (entered) with files and settings started there, a
// window of the class opened and the device layer started in it on the
// OpenGL back end. Fails the test when any of that cannot be had.
inline void StartGLDevice(testsupport::TempFolder& temp, const char* windowClass, const char* title, HWND* window,
                          IDirect3DDevice8** device, int width = 320, int height = 240) {
    ASSERT_TRUE(temp.Enter());
    file_Init(nullptr);
    setenv("XDG_CONFIG_HOME", temp.String().c_str(), 1);
    registry_SetNames("Tolan Games", "Render Test", "1");
    *window = OpenWindow(windowClass, title, width, height);
    ASSERT_NE(*window, nullptr);
    ASSERT_EQ(d3d_Init(*window, 0, 0, 0, 0), 1);
    *device = d3d_GetData()->device;
    ASSERT_FALSE(d3d8_IsNullBackend(d3d_GetData()->direct3d));
}

// The built demo data set's pictures and materials (build/run), linked into
// the current folder; false when the run folder has not been laid out.
inline bool LinkDemoPicturesAndMaterials() {
    std::filesystem::path run = testsupport::BuildFolder() / "run";
    for (const char* folder : {"textures", "materials"}) {
        std::error_code ec;
        if (!std::filesystem::is_directory(run / folder)) return false;
        std::filesystem::create_directory_symlink(run / folder, folder, ec);
        if (ec) return false;
    }
    return true;
}

// The pixel of the back buffer at (x, y) as 0xRRGGBB.
inline uint32_t BackBufferPixel(IDirect3DDevice8* device, int x, int y) {
    uint32_t got = 0;
    EXPECT_TRUE(d3d8_ReadBackBufferPixel(device, (uint32_t)x, (uint32_t)y, &got));
    return got & 0xFFFFFFu;
}

// Whether two 0xRRGGBB colours are within slack in every channel.
inline bool Near(uint32_t a, uint32_t b, int slack) {
    for (int s = 0; s < 24; s += 8)
        if (abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > slack) return false;
    return true;
}

// Pixels of the back buffer's rectangle (every step-th in each direction)
// that are not the black of a cleared screen, within slack.
inline int LitPixels(IDirect3DDevice8* device, int x0, int y0, int x1, int y1, int step, int slack) {
    int lit = 0;
    for (int y = y0; y < y1; y += step)
        for (int x = x0; x < x1; x += step) lit += !Near(BackBufferPixel(device, x, y), 0, slack);
    return lit;
}

// An OpenGL device in a real window (a private Xvfb when there is no
// display) in a temporary folder with the built demo data set's pictures and
// materials linked in, and the texture, material, batcher and font managers
// started: the place for tests that draw with the game's own data and read
// the pixels back. Skips without a display or a laid-out run folder. A
// fixture over it starts what it draws with after this SetUp and stops it
// before this TearDown.
class DemoGLDevice : public ::testing::Test {
protected:
    DemoGLDevice(const char* folderPrefix, const char* title, int width, int height)
        : temp{folderPrefix}, title(title), windowWidth(width), windowHeight(height) {}

    static void SetUpTestSuite() { haveDisplay = StartXVideo("1024x768x24", kWindowClass, DefWindowProc); }

    void SetUp() override {
        if (!haveDisplay) GTEST_SKIP() << "no X display";
        StartGLDevice(temp, kWindowClass, title, &window, &device, windowWidth, windowHeight);
        if (HasFatalFailure()) return;
        if (!LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        fontmgr_Shutdown();
        ASSERT_EQ(fontmgr_Init(0), 1);
        started = true;
    }

    void TearDown() override {
        if (started) {
            fontmgr_Shutdown();
            primitive_Shutdown();
            materiallist_Shutdown();
            texturemgr_Shutdown();
        }
        if (!window) return;
        d3d_Shutdown();
        file_Shutdown();
        DestroyWindow(window);
    }

    // One frame: the screen cleared to black, then draw() inside a scene.
    template <class Draw>
    void DrawFrame(Draw draw) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        draw();
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    uint32_t Pixel(int x, int y) { return BackBufferPixel(device, x, y); }
    int LitPixels(int x0, int y0, int x1, int y1, int step, int slack) {
        return rendertest::LitPixels(device, x0, y0, x1, y1, step, slack);
    }

    static constexpr const char* kWindowClass = "DemoGLWindow";
    static inline bool haveDisplay = false;
    testsupport::TempFolder temp;
    const char* title;
    int windowWidth, windowHeight;
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
    bool started = false;  // the managers above the device
};

class NullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.Enter());
        file_Init(nullptr);
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", temp.String().c_str(), 1);
        registry_SetNames("Tolan Games", "Render Test", "1");
        ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1);
        device = d3d_GetData()->device;
        ASSERT_NE(device, nullptr);
        reports.Clear();
    }
    void TearDown() override {
        d3d_Shutdown();
        file_Shutdown();
    }
    IDirect3DDevice8* device = nullptr;
    testsupport::TempFolder temp{"oru_render"};
    testsupport::ReportCapture reports;
};

// The null device with the texture and font managers started afresh.
class FontDevice : public NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        fontmgr_Shutdown();
        ASSERT_EQ(texturemgr_Init(device), 1);
        ASSERT_EQ(fontmgr_Init(0), 1);
    }
    void TearDown() override {
        fontmgr_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
};

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A DDS file: header and pixel format, then `data` as the surface bytes.
inline std::vector<uint8_t> MakeDDS(uint32_t width, uint32_t height, uint32_t mips, uint32_t pfFlags, uint32_t fourCC,
                                    uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                                    const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(128, 0);
    Put32(f, 0, 0x20534444u);
    Put32(f, 4, 124);
    Put32(f, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    Put32(f, 12, height);
    Put32(f, 16, width);
    Put32(f, 28, mips);
    Put32(f, 76, 32);
    Put32(f, 80, pfFlags);
    Put32(f, 84, fourCC);
    Put32(f, 88, bits);
    Put32(f, 92, r);
    Put32(f, 96, g);
    Put32(f, 100, b);
    Put32(f, 104, a);
    Put32(f, 108, 0x1000 | (mips > 1 ? 0x400008 : 0));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// An uncompressed TGA: 18-byte header, then the pixel bytes as given (file order).
inline std::vector<uint8_t> MakeTGA(int type, int width, int height, int bits, const std::vector<uint8_t>& pixels,
                                    int idLength = 0) {
    std::vector<uint8_t> f(18, 0);
    f[0] = (uint8_t)idLength;
    f[2] = (uint8_t)type;
    f[12] = (uint8_t)width;
    f[13] = (uint8_t)(width >> 8);
    f[14] = (uint8_t)height;
    f[15] = (uint8_t)(height >> 8);
    f[16] = (uint8_t)bits;
    f.insert(f.end(), (size_t)idLength, 'x');
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

// A material of `passes` passes with `stages` stages each in the vertex
// layout `fvf`, cached in the material list under "<name>_Auto" as a
// material file's "Auto" method would be.
inline bool CacheMaterial(IDirect3DDevice8* device, const char* name, int passes, int stages, uint32_t fvf) {
    Material* m = material_Create(device, 0, &allocator_Default);
    material_SetName(m, (std::string(name) + "_Auto").c_str());
    for (int p = 0; p < passes; p++) {
        int pass = material_AddPass(m, "p");
        for (int s = 0; s < stages; s++) material_AddStage(m, pass);
        material_SetPassFVF(m, pass, fvf);
    }
    bool added = materiallist_AddMaterial(m);
    material_Release(m);
    return added;
}

// A grey 4 x 4 picture at textures/<name>.dds (the folder must exist).
inline bool WriteGreyTexture(const char* name) {
    std::vector<uint32_t> px(16, 0xFF808080u);
    std::vector<uint8_t> file(dxutil_GetDDSFileSize(4, 4));
    return dxutil_WriteDDS(px.data(), 4, 4, file.data(), file.size()) &&
           WriteBytes(std::string("textures/") + name + ".dds", file);
}

}  // namespace rendertest
