// Fuzz target: what artists put into a model file beyond its meshes, read
// from arbitrary bytes in a buffer of exactly their length: the extra
// attributes of its materials (names, colours and the states they become on
// a runtime material), their texture-animation maps, lights and cameras
// placed as models, and the images the file holds, on the null device.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/core/file.h"
#include "shared/render/camera.h"
#include "shared/render/d3d.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"
#include "shared/render/texturemgr.h"
#include "shared/world/grnattrib.h"
#include "shared/world/modeldata.h"
#include "tests/support/quiet_errors.h"

namespace {

// Null until the first input's setup fills it from the renderer's data; the material and image
// walks below pass it on, so they run only after that setup.
IDirect3DDevice8* device = nullptr;

// Adds what each read returns into an unsigned sum, which may wrap harmlessly; the caller's return
// value depends on it, so the results count as used.
unsigned Materials(const granny_file_info* info) {
    unsigned sink = 0;
    // A count above zero with a null array ends the loop before any entry is touched.
    for (int32_t i = 0; i < info->MaterialCount && info->Materials; i++) {
        const granny_material* g = info->Materials[i];
        if (!g) continue;
        for (const char* name : {"MaterialTemplateFile", "MaterialTemplate", "MaterialMethod"})
            if (const char* text = grnbridge_GetStringAttribute(g->ExtendedData, name)) sink += (unsigned)strlen(text);
        uint32_t colour = 0;
        sink += grnbridge_ReadColorAttribute(g, "incandescences", &colour) ? colour : 0u;
        sink += modeldata_HasAnimatedTexture(g);
        // Made anew for each file material and released in the same turn, so no state carries over
        // to the next; if creation fails, the attribute reads above have still run.
        Material* m = material_Create(device, 0, &allocator_Default);
        if (!m) continue;
        int pass = material_AddPass(m, "p0");
        // A stage needs a valid pass index, so a negative one skips it, while the attributes are
        // applied either way.
        if (pass >= 0) material_AddStage(m, pass);
        sink += grnbridge_ApplyMayaMaterial(m, g);
        material_Release(m);
    }
    return sink;
}

unsigned LightsAndCameras(const granny_file_info* info) {
    unsigned sink = 0;
    for (int32_t i = 0; i < info->ModelCount && info->Models; i++) {
        const granny_model* model = info->Models[i];
        if (!model) continue;
        if (Light* light = grnbridge_LoadLight(model, 1.0f)) {
            sink++;
            light_Release(light);
        }
        // A model may have no name, and the empty string then stands in for the null pointer.
        if (Camera* camera = grnbridge_LoadCamera(model, model->Name ? model->Name : "", 1, 1.0f, &allocator_Default)) {
            sink++;
            camera_Release(camera);
        }
    }
    return sink;
}

unsigned Images(const granny_file_info* info) {
    unsigned sink = 0;
    for (int32_t i = 0; i < info->TextureCount && info->Textures; i++)
        if (TmTexture* t = tmtexture_Create(device, info->Textures[i])) {
            sink++;
            tmtexture_Release(t);
        }
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_modelattributes");
        // Set before d3d_Init runs, replacing any value already in the environment.
        setenv("ORU_HEADLESS", "1", 1);
        file_Init(nullptr);
        d3d_Init(nullptr, 0, 0, 0, 0);
        device = d3d_GetData()->device;
        texturemgr_Init(device);
        lightmgr_Init(device);
        started = true;
    }
    // Exactly 16,777,216 bytes still pass; the bound also keeps the cast to int32_t below in
    // range.
    if (size > (1u << 24)) return 0;
    std::vector<uint8_t> exact(data, data + size);
    granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(exact.size()), exact.data());
    if (!file) return 0;
    unsigned sink = 0;
    if (const granny_file_info* info = GrannyGetFileInfo(file))
        sink = Materials(info) + LightsAndCameras(info) + Images(info);
    // Freed only after all three walks, since info and the arrays they follow come from this file.
    GrannyFreeFile(file);
    return sink == 0xFFFFFFFFu;
}
