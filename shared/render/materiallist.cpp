// The material list (see materiallist.h).
#include "shared/render/materiallist.h"

#include <cstdint>
#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/bsf.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/core/tokenizer.h"
#include "shared/data/resourcelist.h"
#include "shared/render/d3d.h"
#include "shared/render/matenv.h"
#include "shared/render/matscript.h"
#include "shared/render/tload.h"

// Keeps one shared store of built materials, keyed by material name and requested method, together
// with the device, the ordered method list and the texture name variables. materiallist_Init must
// run first, once the device layer has filled in its data; before that, or after
// materiallist_Shutdown, loading, finding and adding give null or false. A load goes from a cache
// lookup to reading the library stream into a builder, then to trying methods until one builds,
// and ends by registering the result. References decide lifetime: the store holds one per material
// and each successful load or find hands another to the caller.
struct MaterialList {
    ResourceList* materials;
    IDirect3DDevice8* device;
    const char* methods[MATERIALLIST_MAX_METHODS];
    int methodCount;
    MaterialEnvironment* environment;
};

MaterialList* materiallist_CreateList(void) {
    auto* l = (MaterialList*)allocator_Default.alloc(&allocator_Default, sizeof(MaterialList), 0, "MaterialList");
    if (!l) return nullptr;
    // The zeroed record gives a method count of 0 and null pointers until materiallist_Init fills
    // them in.
    memset(l, 0, sizeof *l);
    l->materials = resourcelist_Create(10);
    if (!l->materials) {
        allocator_Default.free(&allocator_Default, l);
        return nullptr;
    }
    return l;
}

void materiallist_DestroyList(MaterialList* l) {
    if (!l) return;
    resourcelist_Destroy(l->materials);
    allocator_Default.free(&allocator_Default, l);
}

namespace {

MaterialList* list;

constexpr int kKeySize = 512;
constexpr int kTextureNameSize = 260;

// Releases, from the last index to the first, every material that only the
// list holds (all of them when every is set).
void Release(bool every) {
    // Counting down means a removal does not change the indexes still to be visited. A count of 2
    // means that someone besides the list holds the material, so a purge keeps it, while a
    // shutdown drops the list's reference anyway.
    if (!list) return;
    for (int i = resourcelist_GetCount(list->materials) - 1; i >= 0; i--) {
        auto* m = (Material*)resourcelist_GetAt(list->materials, i);
        if (!m || (!every && m->refs > 1)) continue;
        // The entry leaves the store before the reference is dropped, so the store is not left
        // pointing at a material that this release may destroy.
        resourcelist_RemoveAt(list->materials, i);
        material_Release(m);
    }
}

// Reads one material of a library into builder; false when the library or
// stream is missing or the stream is damaged.
bool ReadFromLibrary(MaterialBuilder* builder, const char* library, const char* name, Allocator* allocator) {
    // Through the file layer: library names are game paths ("materials\\x.rmt"),
    // found without regard to case, in archives as well as in folders.
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!tload_LoadFile(library, &bytes, &length)) return false;
    // bsf_OpenBuffer takes a 32-bit length. A larger file is refused here, because the cast would
    // cut its length.
    StreamStore* store =
        length <= UINT32_MAX ? bsf_OpenBuffer(library, bytes, (uint32_t)length, MTTB_TAG, allocator) : nullptr;
    MEM_FREE(bytes);
    if (!store) return false;
    bool read = false;
    int stream = bsf_FindStream(store, name);
    if (stream >= 0) {
        uint32_t size = bsf_GetStreamSize(store, stream);
        // An empty stream still gets a buffer of one byte, so that null means only a failed
        // allocation. matscript_ReadMaterialBuffer then turns down the size of 0.
        auto* buffer = (uint8_t*)allocator_Default.alloc(&allocator_Default, size ? size : 1, 0, "matloadBuffer");
        if (buffer && bsf_ReadStream(store, stream, buffer, size))
            read = matscript_ReadMaterialBuffer(builder, buffer, size, library, name);
        if (buffer) allocator_Default.free(&allocator_Default, buffer);
    }
    bsf_Close(store);
    return read;
}

}  // namespace

// The tests are independent, so a capable device collects several names, from the most demanding
// to "geForce2", which needs nothing. Pixel version 0xFFFF0104 (1.4) with vertex version
// 0xFFFE0101 (1.1) at 2000 MHz gives radeon8500, geForce3, geForce4MX and geForce2, so 4. If all
// the tests pass, the count is 6, which is exactly MATERIALLIST_MAX_METHODS; another name needs a
// larger limit.
int materiallist_ChooseMethods(uint32_t vs, uint32_t ps, uint32_t vendorId, uint32_t deviceId, uint32_t cpuMHz,
                               const char** names) {
    int n = 0;
    if (ps >= 0xFFFF0104u && vs > 0xFFFE0000u) names[n++] = "radeon8500";
    if (ps > 0xFFFF0000u && vs > 0xFFFE0000u) names[n++] = "geForce3";
    if (vs > 0xFFFE0000u) names[n++] = "geForce4MX";
    if (cpuMHz < 1200) names[n++] = "minSpec";
    if (vendorId == 0x1002 && (deviceId == 0x5157 || deviceId == 0x5144)) names[n++] = "radeon7200";
    names[n++] = "geForce2";
    return n;
}

// A second call starts over: the old list is shut down first. When the list, the environment or
// one of its two starting variables can't be made, what exists is torn down and 0 is returned.
int materiallist_Init(IDirect3DDevice8* device) {
    materiallist_Shutdown();
    list = materiallist_CreateList();
    if (!list) return 0;
    list->device = device;
    const DeviceLayerState* d3d = d3d_GetData();
    list->methodCount =
        materiallist_ChooseMethods(d3d->vertexShaderVersion, d3d->pixelShaderVersion, d3d_GetAdapterVendorID(),
                                   d3d_GetAdapterDeviceID(), sysinfo_GetCpuSpeed(), list->methods);
    list->environment = matenv_Create(&allocator_Default);
    if (!list->environment || !matenv_SetVariable(list->environment, "TextureDir", "textures") ||
        !matenv_SetVariable(list->environment, "GameDir", ".")) {
        materiallist_Shutdown();
        return 0;
    }
    return 1;
}

void materiallist_Shutdown(void) {
    if (!list) return;
    // This has to come before materiallist_DestroyList, which frees the store but does not release
    // the materials in it.
    Release(true);
    matenv_Destroy(list->environment);
    materiallist_DestroyList(list);
    list = nullptr;
}

int materiallist_GetMethodCount(void) { return list ? list->methodCount : 0; }

const char* materiallist_GetMethod(int index) {
    return list && index >= 0 && index < list->methodCount ? list->methods[index] : nullptr;
}

// The key holds the method as asked, not the one that was chosen: "wall" with "Auto" is kept as
// "wall_Auto", apart from "wall_geForce2", even if both were built with the same method. The
// library is not part of the key.
Material* materiallist_LoadMaterial(const char* library, const char* name, const char* method, Allocator* allocator) {
    if (!list || !library || !name || !method) return nullptr;
    char key[kKeySize];
    str_SafeSprintf(key, sizeof key, "%s_%s", name, method);
    // materiallist_FindMaterial has already added the caller's reference.
    if (Material* cached = materiallist_FindMaterial(key)) return cached;
    if (!allocator) allocator = &allocator_Default;
    MaterialBuilder* builder = matscript_CreateObjectBuilder(nullptr, &allocator_Default);
    if (!builder) return nullptr;
    Material* found = nullptr;
    if (ReadFromLibrary(builder, library, name, allocator)) {
        // "Auto" is matched with its case: "auto" is a method's name like any other.
        bool automatic = strcmp(method, "Auto") == 0;
        // "Auto" walks the device's list from best to last and stops at the first success; a named
        // method gets a single try with no fallback.
        int tries = automatic ? list->methodCount : 1;
        for (int i = 0; i < tries && !found; i++) {
            BuildRequest request = {nullptr, list->device, allocator, automatic ? list->methods[i] : method};
            bool built = matscript_BuildMaterial(builder, &request);
            // A material without passes counts as a failure, so its reference is dropped and the
            // next method is tried.
            if (built && request.material && material_GetPassCount(request.material) > 0) {
                found = request.material;
            } else if (request.material) {
                material_Release(request.material);
            }
        }
    }
    matscript_DestroyBuilder(builder);
    // The name must be set first, because materiallist_AddMaterial files the material under its
    // own name and later lookups use this key. Adding takes a separate reference for the list, and
    // the one from the build passes to the caller.
    if (found && (!material_SetName(found, key) || !materiallist_AddMaterial(found))) {
        material_Release(found);
        return nullptr;
    }
    return found;
}

void materiallist_PurgeUnused(void) { Release(false); }

Material* materiallist_FindMaterial(const char* name) {
    if (!list || !name || !*name) return nullptr;
    auto* m = (Material*)resourcelist_Find(list->materials, name);
    // Each successful find has to be matched by a material_Release, or materiallist_PurgeUnused
    // will keep the material.
    if (m) m->refs++;
    return m;
}

bool materiallist_AddMaterial(Material* material) {
    if (!list || !material || !material->name) return false;
    resourcelist_Add(list->materials, material->name, material);
    // Looking the name up again shows whether this very material is stored. If the add failed or
    // the name leads to another material, no reference is taken and the result is false.
    if (resourcelist_Find(list->materials, material->name) != material) return false;
    material->refs++;
    return true;
}

bool materiallist_SetEnvironmentVariable(const char* name, const char* value) {
    return list && matenv_SetVariable(list->environment, name, value);
}

void materiallist_ExpandTextureNames(Material* material) {
    if (!list || !material) return;
    for (int pass = 0; pass < material_GetPassCount(material); pass++)
        for (int stage = 0; stage < material_GetStageCount(material, pass); stage++) {
            const char* name = material_GetStageTextureName(material, pass, stage);
            if (!name) continue;
            Tokenizer* tokens = tokenizer_Create(name, (int)strlen(name), &allocator_Default);
            if (!tokens) continue;
            char expanded[kTextureNameSize] = "";
            int used = 0;
            while (TokenizerToken* token = tokenizer_NextToken(tokens)) {
                int room = (int)sizeof expanded - used;
                if (room <= 1) break;
                // A lone '$' hands the tokenizer itself to matenv_ExpandText, which can take the
                // variable's name from the tokens that follow. Other tokens are copied as they
                // are.
                if (token->length == 1 && token->start[0] == '$')
                    used += matenv_ExpandText(list->environment, tokens, expanded + used, room);
                else
                    used += tokenizer_CopyText(token, expanded + used, room);
                // The terminator stays inside the array even if the reported length goes past it:
                // the last place is index 259. The next round then finds a room of 1 or less and
                // stops, so a long result is cut.
                expanded[used < (int)sizeof expanded ? used : (int)sizeof expanded - 1] = 0;
            }
            // The tokenizer was made over the material's own text, so it is finished with before
            // that name is replaced.
            tokenizer_Destroy(tokens);
            material_SetStageTextureName(material, pass, stage, expanded);
        }
}
