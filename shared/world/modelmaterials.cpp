// The renderer's side of models (see modelmaterials.h).
#include "shared/world/modelmaterials.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/data/grnbridge.h"
#include "shared/render/camera.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/world/grnattrib.h"
#include "shared/world/tmmodel.h"

namespace {

// The model vertex every batch of model drawing is laid out as: position,
// normal, two colours, two coordinate pairs (48 bytes). A material whose
// first pass expects another layout would make the drawing read past or
// misplace the vertices it writes.
constexpr uint32_t kModelFVF = 0x2D2;
constexpr uint32_t kModelStride = 48;
// Model faces wind counter-clockwise as the game's views show them, so a
// single-sided model material culls clockwise faces (render-state index 3,
// the cull mode).
constexpr int kCullModeIndex = 3;
constexpr uint32_t kCullClockwise = 2;

bool FitsModelVertices(const Material* m) {
    int pass = material_GetPass(m, 0);
    if (pass < 0 || !material_PassUsesFVF(m, pass)) return false;
    return material_GetPassVertexShader(m, pass) == kModelFVF && material_GetPassStreamCount(m, pass) >= 1 &&
           material_GetPassStreamStride(m, pass, 0) == kModelStride;
}

// A copy of the library material (one reference), or null after a report.
Material* LoadExtendedMaterial(const granny_material* g, const char* file, const char* templ) {
    const char* method = grnbridge_GetStringAttribute(g->ExtendedData, "MaterialMethod");
    if (!method) method = "Auto";
    char library[GRNFILE_PATH_MAX + 1];
    Material* loaded = nullptr;
    // The names become a library path: only plain names are looked up.
    if (modeldata_IsPlainName(file) &&
        snprintf(library, sizeof library, "materials\\%s.rmt", file) < (int)sizeof library)
        loaded = materiallist_LoadMaterial(library, templ, method, &allocator_Default);
    if (!loaded) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "Modeldata Asset",
                       "Failed to load Maya specified material template %s:%s:%s for material %s", file, templ, method,
                       g->Name ? g->Name : "");
        return nullptr;
    }
    Material* copy = material_Copy(loaded, &allocator_Default);
    material_Release(loaded);
    return copy;
}

void SetMaterialVariables(const ModelData* data, const ModelDataLevel* level, const granny_material* g) {
    materiallist_SetEnvironmentVariable("ModelDataName", data->name);
    materiallist_SetEnvironmentVariable("GrannyMaterialName", g->Name ? g->Name : "");
    if (const char* colour = grnbridge_FindColorTexture(g))
        materiallist_SetEnvironmentVariable("GrannyColorName", colour);
    if (const char* object = grnbridge_FindColorTextureObject(g))
        materiallist_SetEnvironmentVariable("GrannyColorTextureName", path_GetBaseName(object));
    if (level->file) {
        char name[GRNFILE_NAME_SIZE];
        str_SafeCopy(name, level->file->name, sizeof name);
        if (char* dot = strchr(name, '.')) {
            *dot = 0;
            materiallist_SetEnvironmentVariable("ModelFileName", name);
        }
    }
}

// A new runtime material for the Granny material (one reference, registered
// in the material list), or null after a report.
Material* MakeMaterial(const ModelData* data, const ModelDataLevel* level, const granny_material* g,
                       const Material* templ) {
    SetMaterialVariables(data, level, g);
    const char* gName = g->Name ? g->Name : "";
    Material* m = nullptr;
    const char* file = grnbridge_GetStringAttribute(g->ExtendedData, "MaterialTemplateFile");
    const char* name = grnbridge_GetStringAttribute(g->ExtendedData, "MaterialTemplate");
    if (file && name) {
        m = LoadExtendedMaterial(g, file, name);
        if (m && !FitsModelVertices(m)) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Material Failure",
                           "Material %s:%s for %s does not take model vertices (FVF 0x%X, %u bytes); the model's "
                           "template is used",
                           file, name, gName, kModelFVF, kModelStride);
            material_Release(m);
            m = nullptr;
        }
    }
    if (!m && templ) m = material_Copy(templ, &allocator_Default);
    if (m) {
        // A material that names no cull mode would draw under whatever the
        // pass before it left: it is single-sided unless it says otherwise
        // ("DoubleSided" below, or its own cull mode).
        int pass = material_GetPass(m, 0);
        if (pass >= 0 && material_GetPassRenderState(m, pass, kCullModeIndex) == 0)
            material_PutPassRenderState(m, pass, kCullModeIndex, kCullClockwise);
        material_SetName(m, gName);
        materiallist_ExpandTextureNames(m);
        if (!grnbridge_ApplyMayaMaterial(m, g)) {
            material_Release(m);
            m = nullptr;
        }
    }
    if (!m) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "Material Failure", "Failed to create material for %s from %s and %s",
                       data->name, templ ? material_GetName(templ) : "", gName);
        return nullptr;
    }
    if (!material_LoadTextures(m))
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "Material Failure", "Failed to load textures for material %s", gName);
    materiallist_AddMaterial(m);
    return m;
}

// Every triangle group gets a slot of the mesh's materials; the group's
// material number becomes that slot.
void BuildMaterials(ModelData* data, ModelDataLevel* level, ModelDataMesh* target, const Material* templ) {
    ModelDataMesh& m = *target;
    const granny_mesh* mesh = m.mesh;
    int groups = GrannyGetMeshTriangleGroupCount(mesh);
    const granny_tri_material_group* all = GrannyGetMeshTriangleGroups(mesh);
    if (!all || groups <= 0) return;
    if (groups > 65536) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                       "Mesh of model %s has %d triangle groups; no materials", data->name, groups);
        return;
    }
    m.groupSlots = static_cast<int32_t*>(MEM_ALLOC((uint32_t)groups * 4u, 0, "ModelGroupSlots"));
    if (!m.groupSlots) return;
    m.groupCount = groups;
    for (int k = 0; k < groups; k++) {
        const granny_tri_material_group& group = all[k];
        // A group whose material is not made keeps its number.
        m.groupSlots[k] = group.MaterialIndex;
        if (group.MaterialIndex < 0 || group.MaterialIndex >= mesh->MaterialBindingCount || !mesh->MaterialBindings)
            continue;
        const granny_material* g = mesh->MaterialBindings[group.MaterialIndex].Material;
        if (!g) continue;
        Material* material = g->Name ? materiallist_FindMaterial(g->Name) : nullptr;
        if (!material) material = MakeMaterial(data, level, g, templ);
        if (!material) continue;
        if (m.materialCount >= MODELDATA_MAX_MATERIALS) {
            REPORT_CAPTION(ERROR_LEVEL_ERROR, "Material Overflow", "%s", data->name);
            material_Release(material);
            continue;
        }
        int slot = m.materialCount;
        m.materials[slot] = material;
        int t = modeldata_AddTextureAnimation(data, level - data->level, g, level->file);
        if (t != -1) {
            // Only whole triangles inside the copied indices are marked.
            int64_t first = (int64_t)group.TriFirst * 3, last = first + (int64_t)group.TriCount * 3;
            if (first < 0) first = 0;
            if (last > m.indexCount) last = m.indexCount;
            for (int64_t i = first; i < last; i++) m.vertices[m.indices[i]].uvTransformIndex = (uint32_t)t;
        }
        m.groupSlots[k] = slot;
        m.materialCount++;
    }
}

// The row's template material (one reference), or null when the row names none.
Material* LoadTemplate(const ModelDataBindings* row) {
    if (!row || strcasecmp(row->templateFile, "None") == 0 || strcasecmp(row->templateName, "None") == 0)
        return nullptr;
    char library[GRNFILE_PATH_MAX + 1];
    if (!modeldata_IsPlainName(row->templateFile) ||
        snprintf(library, sizeof library, "materials\\%s.rmt", row->templateFile) >= (int)sizeof library)
        return nullptr;
    return materiallist_LoadMaterial(library, row->templateName, row->methodName, &allocator_Default);
}

// The camera a model file places as its "Camera1" model; owned by the model id.
Camera* LoadCamera(const granny_model* model, int modelID) {
    return grnbridge_LoadCamera(model, "Camera1", (uintptr_t)modelID, 1.0f, &allocator_Default);
}

// A turn in radians as the camera's angle units (a full turn is 2^32).
uint32_t CameraAngle(double radians) {
    return (uint32_t)(int64_t)std::llround(radians / (2.0 * 3.14159265358979323846) * 4294967296.0);
}

/*
==================
DefaultCamera

The portrait of a model whose file places no camera: it looks at the
middle of the model's box from its front (+x), turned an eighth of a half
turn round and a little above, from as far as the sphere round the box
fills the view. Framing by the box rather than by the distance from the
model's origin keeps a tall, narrow model (a tower) whole and in the
middle of its portrait.
==================
*/
Camera* DefaultCamera(const ModelDataLevel* level) {
    Camera* camera = camera_Create("DefaultPortrait", 0, &allocator_Default);
    if (!camera || !level) return camera;
    const float* box = level->box;
    float centre[3], reach = 0.0f;
    for (int k = 0; k < 3; k++) {
        float half = 0.5f * (box[k + 3] - box[k]);
        half = half > 0.0f ? half : 0.0f;
        centre[k] = 0.5f * (box[k] + box[k + 3]);
        reach += half * half;
    }
    reach = std::sqrt(reach);
    if (!(reach > 1.0f)) reach = 1.0f;
    const double side = 3.14159265358979323846 / 8.0, rise = 3.14159265358979323846 / 15.0;
    double halfView = camera_GetFieldOfView(camera) * 3.14159265358979323846 / 360.0;
    double distance = 1.1 * reach / std::sin(halfView > 0.05 ? halfView : 0.05);
    double ground = distance * std::cos(rise);
    camera_SetPosition(camera, centre[0] + (float)(ground * std::cos(side)),
                       centre[1] + (float)(ground * std::sin(side)), centre[2] + (float)(distance * std::sin(rise)),
                       1.0f);
    // Looking back along the way out: half a turn past the side angle, down by the rise.
    camera_SetRotationZ(camera, CameraAngle(side + 3.14159265358979323846));
    camera_SetRotationY(camera, CameraAngle(rise));
    float nearPlane = (float)distance - 1.5f * reach;
    camera_SetNearPlane(camera, nearPlane > 1.0f ? nearPlane : 1.0f);
    float farPlane = (float)distance + 1.5f * reach;
    camera_SetFarPlane(camera, farPlane > 100.0f ? farPlane : 100.0f);
    return camera;
}

ModelDataDrawing MakeDrawing(void) {
    ModelDataDrawing d;
    d.loadTemplate = LoadTemplate;
    d.releaseMaterial = [](Material* m) { material_Release(m); };
    d.buildMaterials = BuildMaterials;
    d.loadCamera = LoadCamera;
    d.defaultCamera = DefaultCamera;
    d.addRefCamera = [](Camera* c) { camera_AddRef(c); };
    d.releaseCamera = [](Camera* c) { camera_Release(c); };
    return d;
}

const ModelDataDrawing kDrawing = MakeDrawing();

TmModelMaterials MakeInstanceCalls(void) {
    TmModelMaterials calls;
    calls.release = material_Release;
    calls.copy = material_Copy;
    calls.setName = material_SetName;
    calls.getName = material_GetName;
    calls.getPassCount = material_GetPassCount;
    calls.getPass = material_GetPass;
    calls.getPassPriority = material_GetPassPriority;
    calls.setPassRenderState = material_SetPassRenderState;
    calls.getStageTextureName = material_GetStageTextureName;
    calls.setStageTextureName = material_SetStageTextureName;
    calls.copyStageTextures = material_CopyStageTextures;
    calls.loadTextures = material_LoadTextures;
    calls.releaseTextures = material_ReleaseTextures;
    calls.findMaterial = materiallist_FindMaterial;
    calls.addMaterial = materiallist_AddMaterial;
    return calls;
}

}  // namespace

void modelmaterials_Install(void) {
    TmModelMaterials calls = MakeInstanceCalls();
    tmmodel_SetMaterials(&calls);
    modeldata_SetDrawing(&kDrawing);
}

void modelmaterials_Uninstall(void) {
    tmmodel_SetMaterials(nullptr);
    modeldata_SetDrawing(nullptr);
}

const ModelDataDrawing* modelmaterials_GetDrawing(void) { return &kDrawing; }

void modelmaterials_EnsureTeamTexture(Material* material) {
    int pass = material_GetPass(material, 0);
    if (pass < 0) return;
    int stage = material_GetStage(material, pass, 1);
    if (stage < 0) return;
    if (TmTexture* bound = material_GetStageTexture(material, pass, stage)) {
        tmtexture_Release(bound);
        return;
    }
    TmTexture* plain = texturemgr_GetTexture(MODELMATERIALS_NULL_TEAM_TEXTURE, nullptr, 0, 0);
    if (!plain) return;  // the texture manager reported it
    material_SetStageTexture(material, pass, stage, plain);
    tmtexture_Release(plain);  // the stage holds its own
}
