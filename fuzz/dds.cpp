// Fuzz target: the DDS reader on the null device, with the detail setting's
// level skips, over arbitrary bytes held in a buffer of exactly their length.
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "shared/render/dxutil.h"
#include "tests/support/quiet_errors.h"

namespace {
IDirect3DDevice8* MakeDevice() {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice8* device = nullptr;
    if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    return device;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IDirect3DDevice8* device = nullptr;
    if (!device) {
        testsupport::QuietErrors("fuzz");
        device = MakeDevice();
        if (!device) return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    DDSHeader header;
    if (!dxutil_ReadDDSHeader(bytes.data(), bytes.size(), &header)) return 0;
    // Large pictures cost time without reaching new code.
    if ((uint64_t)header.width * header.height > (1u << 20)) return 0;
    for (int skip : {0, 2}) {
        IDirect3DTexture8* texture = nullptr;
        if (D3D_SUCCEEDED(dxutil_LoadDDSTexture(device, bytes.data(), bytes.size(), skip, 0, &texture)) && texture)
            texture->Release();
    }
    return 0;
}
