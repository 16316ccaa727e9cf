// Twin Fords' ground on OpenGL for the drawing benchmarks: the runnable
// folder as the current folder, an OpenGL device in a square window (a
// private Xvfb when there is no display), the map's terrain, water cells and
// strip chunk read from the committed copy, the terrain built, and a view of
// the whole map from above. Once for the program; false when there is no
// display, device, runnable folder or map.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace benchground {

// The map's strip chunk, as read by StartTwinFords.
inline std::vector<uint8_t>& StripBytes() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

inline int OnGEN(uint32_t, void* data, uint32_t size) {
    const uint8_t* d = (const uint8_t*)data;
    if (size < 28 || terrain_Allocate((int)byteorder_GetU32(d), (int)byteorder_GetU32(d + 4)) != 1) return 0;
    terrain_SetClimate((int)byteorder_GetU32(d + 8));
    return 1;
}
inline int OnHMAP(uint32_t, void* data, uint32_t size) { return terrain_SetHeightMap((const uint8_t*)data, size); }
inline int OnTMAP(uint32_t, void* data, uint32_t size) { return terrain_SetTextureMap((const uint8_t*)data, size); }
inline int OnWCEL(uint32_t, void* data, uint32_t size) { return terrain_SetWaterCells((const uint8_t*)data, size); }
inline int OnSTRP(uint32_t, void* data, uint32_t size) {
    StripBytes().assign((const uint8_t*)data, (const uint8_t*)data + size);
    return 1;
}

inline bool StartTwinFords(const char* name, int side) {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    static testsupport::TempFolder config{std::string("oru_bench_") + name};
    testsupport::QuietErrors("bench");
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", name, "1");
    if (!testsupport::EnsureDisplay("1024x768x24")) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("ORU_HEADLESS");
    winsdl_Install();
    d3d8gl_Install();
    if (!winuser_InitVideo()) return false;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "GroundBench";
    RegisterClassEx(&wc);
    RECT frame = {0, 0, side, side};
    AdjustWindowRect(&frame, WS_CAPTION, 0);
    HWND window = CreateWindowEx(0, "GroundBench", name, WS_CAPTION, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    if (d3d_Init(window, 0, 0, 0, 0) != 1 || d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(d3d_GetData()->device) != 1 || primitive_Init(nullptr) != 1)
        return false;
    std::ifstream in(std::filesystem::path(ORU_SOURCE_DIR) / "tests/fixtures/maps/Twin Fords.bms", std::ios::binary);
    std::vector<uint8_t> map{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const MapChunkHandler handlers[] = {
        {BINFILE_ID("GEN "), "GEN", OnGEN},   {BINFILE_ID("HMAP"), "HMAP", OnHMAP},
        {BINFILE_ID("TMAP"), "TMAP", OnTMAP}, {BINFILE_ID("WCEL"), "WCEL", OnWCEL},
        {BINFILE_ID("STRP"), "STRP", OnSTRP}, {0, "", nullptr}};
    binfile_Init();
    clouds_Init();
    if (map.empty() ||
        binfile_ReadBinFileBuffer("Twin Fords.bms", map.data(), (uint32_t)map.size(), handlers, nullptr, nullptr) <= 0)
        return false;
    terrain_Build();
    // The whole map from above, as a mission's overview would show it.
    D3DMATRIX view{}, projection{};
    view._11 = view._22 = 1;
    view._33 = -1;
    view._43 = 500;
    view._44 = 1;
    projection._11 = projection._22 = 1.0f / 64.0f;
    projection._41 = projection._42 = -1;
    projection._33 = 1.0f / 1000.0f;
    projection._44 = 1;
    d3d_SetViewTransform(&view);
    d3d_SetProjectionTransform(&projection);
    started = 1;
    return true;
}

}  // namespace benchground
