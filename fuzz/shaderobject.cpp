// Fuzz target: compiled shader object files (the "vs\<name>.vso" and
// "ps\<name>.pso" readers' buffer form) over arbitrary bytes held in a buffer
// of exactly their length, then made into vertex and pixel shaders on the
// null device, which reads the tokens to their end token, set and deleted.
//
// Seeds: a vertex and a pixel shader object, written by
//
//   fuzz_shaderobject --seeds <folder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "shared/core/byteorder.h"
#include "shared/core/mem.h"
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

// A position and a colour from stream 0, as the materials declare them.
const uint32_t kDeclaration[] = {0x20000000u, 0x40020000u, 0x40040001u, 0xFFFFFFFFu};

int WriteSeeds(const char* folder) {
    const struct {
        const char* name;
        std::vector<uint32_t> tokens;
    } seeds[] = {
        // vs.1.1: m4x4 oPos, v0, c0; mov oD0, v1
        {"vertex",
         {0xFFFE0101u, 0x00000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u, 0x00000001u, 0xD00F0000u, 0x90E40001u,
          0x0000FFFFu}},
        // ps.1.1: tex t0; mul r0, t0, v0
        {"pixel",
         {0xFFFF0101u, 0x00000042u, 0xB00F0000u, 0x00000005u, 0x800F0000u, 0xB0E40000u, 0x90E40000u, 0x0000FFFFu}},
    };
    for (const auto& seed : seeds) {
        std::vector<uint8_t> bytes(seed.tokens.size() * 4);
        for (size_t i = 0; i < seed.tokens.size(); i++) byteorder_PutU32(bytes.data() + 4 * i, seed.tokens[i]);
        std::string path = std::string(folder) + "/" + seed.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
            return fprintf(stderr, "%s: not written\n", path.c_str()), 1;
        printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IDirect3DDevice8* device = nullptr;
    if (!device) {
        testsupport::QuietErrors("fuzz");
        device = MakeDevice();
        if (!device) return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    uint32_t* tokens = nullptr;
    if (D3D_FAILED(dxutil_ReadShaderTokensBuffer(bytes.data(), bytes.size(), &tokens))) {
        if (tokens) abort();
        return 0;
    }
    uint32_t handle = 0;
    if (D3D_SUCCEEDED(device->CreateVertexShader(kDeclaration, tokens, &handle, 0))) {
        device->SetVertexShader(handle);
        device->DeleteVertexShader(handle);
    }
    if (D3D_SUCCEEDED(device->CreatePixelShader(tokens, &handle))) {
        device->SetPixelShader(handle);
        device->SetPixelShader(0);
        device->DeletePixelShader(handle);
    }
    MEM_FREE(tokens);
    return 0;
}
