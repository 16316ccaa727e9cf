// A frame's worth of typical state changes (what the batcher sets for each of
// 300 batches drawn with four materials in turn) through the device layer's
// state cache, against the same calls straight to the device. With a display
// (DISPLAY set, ORU_HEADLESS not 1) the device is the OpenGL one in a window;
// otherwise the null back end.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/render/d3d.h"

namespace {

constexpr int kBatches = 300;

struct StateChange {
    uint32_t stage;  // 0xFFFFFFFF: a render state
    uint32_t state;
    uint32_t value[4];  // by material
};

const StateChange frameStates[] = {
    {~0u, D3DRS_ZENABLE, {1, 1, 1, 0}},
    {~0u, D3DRS_ZWRITEENABLE, {1, 1, 0, 0}},
    {~0u, D3DRS_ALPHABLENDENABLE, {0, 0, 1, 1}},
    {~0u, D3DRS_SRCBLEND, {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_SRCALPHA}},
    {~0u, D3DRS_DESTBLEND, {D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE}},
    {~0u, D3DRS_ALPHATESTENABLE, {0, 1, 0, 0}},
    {~0u, D3DRS_ALPHAREF, {0x80, 0x80, 0x80, 0x80}},
    {~0u, D3DRS_CULLMODE, {D3DCULL_CCW, D3DCULL_CCW, D3DCULL_NONE, D3DCULL_NONE}},
    {~0u, D3DRS_FOGENABLE, {1, 1, 1, 0}},
    {~0u, D3DRS_LIGHTING, {0, 0, 0, 0}},
    {0, D3DTSS_COLOROP, {D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_SELECTARG1}},
    {0, D3DTSS_COLORARG1, {D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTA_DIFFUSE}},
    {0, D3DTSS_COLORARG2, {D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTA_DIFFUSE}},
    {0, D3DTSS_ALPHAOP, {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_SELECTARG1}},
    {0, D3DTSS_ALPHAARG1, {D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTA_TEXTURE, D3DTA_DIFFUSE}},
    {0, D3DTSS_MINFILTER, {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT}},
    {0, D3DTSS_MAGFILTER, {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT}},
    {0, D3DTSS_MIPFILTER, {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DTEXF_NONE}},
    {1, D3DTSS_COLOROP, {D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTOP_DISABLE}},
    {1, D3DTSS_ALPHAOP, {D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTOP_DISABLE}},
};

IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        const char* display = getenv("DISPLAY");
        const char* headless = getenv("ORU_HEADLESS");
        HWND window = nullptr;
        // With a display the device draws with OpenGL in a window of its own.
        winsdl_Install();
        d3d8gl_Install();
        if (display && *display && !(headless && headless[0] == '1') && winuser_InitVideo()) {
            WNDCLASSEX wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "StateCacheBench";
            RegisterClassEx(&wc);
            window = CreateWindowEx(0, "StateCacheBench", "bench", WS_CAPTION, 0, 0, 800, 600, nullptr, nullptr,
                                    nullptr, nullptr);
            ShowWindow(window, SW_SHOW);
        } else {
            setenv("ORU_HEADLESS", "1", 1);
        }
        return d3d_Init(window, 0, 0, 0, 0) ? d3d_GetData()->device : nullptr;
    }();
    return device;
}

// Batches of one material follow each other in runs of three, as a sorted
// scene draws them.
int MaterialOf(int batch) { return (batch / 3) % 4; }

void BM_FrameThroughCache(benchmark::State& state) {
    if (!Device()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        for (int b = 0; b < kBatches; b++) {
            int m = MaterialOf(b);
            for (const StateChange& c : frameStates) {
                if (c.stage == ~0u)
                    d3d_SetRenderState(c.state, c.value[m]);
                else
                    d3d_SetTextureStageState(c.stage, c.state, c.value[m]);
            }
            d3d_SetVertexShader(m == 3 ? 0x142u : 0x152u, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatches);
}
BENCHMARK(BM_FrameThroughCache);

void BM_FrameStraightToDevice(benchmark::State& state) {
    IDirect3DDevice8* device = Device();
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        for (int b = 0; b < kBatches; b++) {
            int m = MaterialOf(b);
            for (const StateChange& c : frameStates) {
                if (c.stage == ~0u)
                    device->SetRenderState(c.state, c.value[m]);
                else
                    device->SetTextureStageState(c.stage, c.state, c.value[m]);
            }
            device->SetVertexShader(m == 3 ? 0x142u : 0x152u);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatches);
}
BENCHMARK(BM_FrameStraightToDevice);

}  // namespace
