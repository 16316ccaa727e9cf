// The renderer's side of the particle definitions: the base particle material,
// the shape materials cloned from it (one per texture and drawing choice,
// shared by every sub-effect that asks for the same), the particle font, and
// the hooks that give the emitters the view test and the camera's side axis.
// Kept apart from pdef.cpp so that the game loop's particle update does not
// pull the renderer into the headless programs.
#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/data/resourcelist.h"
#include "shared/render/d3dstate.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/view.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"

namespace {

constexpr int kListCapacity = 100;
constexpr int kStageColourOp = 0;
constexpr uint32_t kModulate = 4;
constexpr int kRsDestBlend = 2;
constexpr uint32_t kBlendOne = 2;
constexpr int kRsDepthTest = 4;
constexpr int kRsDepthBias = 9;
constexpr char kDefaultTexture[] = "defaultparticle.dds";

struct PDefShapes {
    int initialised;
    ResourceList* shapes;
    Material* base;
    int font;
    Material* fontShape;
};
PDefShapes shapes;

Material* MakeShape(const char* texture, int intense, int zBuffer, int textureColour, int loadTexture);

// The shape list holds one reference to each shape.
Material* FindOrMakeShape(const char* texture, int intense, int zBuffer, int textureColour) {
    if (!shapes.initialised) return nullptr;
    char name[96];
    pdef_FormatShapeName(name, sizeof name, texture, intense, zBuffer, textureColour);
    if (Material* m = (Material*)resourcelist_Find(shapes.shapes, name)) return m;
    Material* m = MakeShape(texture, intense, zBuffer, textureColour, 1);
    if (!m) return nullptr;
    if (!resourcelist_Add(shapes.shapes, name, m)) {
        material_Release(m);
        return nullptr;
    }
    return m;
}

int ViewTest(const void* view, const float centre[3], float radius) {
    return view_SphereInFrustum((const View*)view, centre, radius, nullptr) ? 1 : 0;
}

void CameraSide(float side[3]) {
    D3DVECTOR s;
    d3d_GetCameraAxes(nullptr, nullptr, &s);
    side[0] = s.x, side[1] = s.y, side[2] = s.z;
}

}  // namespace

int pdef_Init(void) {
    if (shapes.initialised) return 1;
    pdef_InitDefinitions();
    shapes.shapes = resourcelist_Create(kListCapacity);
    shapes.initialised = 1;
    shapes.base = materiallist_LoadMaterial("materials\\ParticleMaterials.rmt", "ParticleBase", "Auto");
    if (!shapes.base)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Particle Handler error",
                       "Failed to load ParticleBase material from ParticleMaterials");
    pdef_SetShapeFunc(FindOrMakeShape);
    pemitter_SetViewTest(ViewTest);
    pemitter_SetCameraAxisFunc(CameraSide);
    shapes.font = fontmgr_GetFont("Morpheus", 12, 9);
    const Font* font = fontmgr_GetFontRecord(shapes.font);
    const char* fontMaterial = font && font->material ? material_GetName(font->material) : nullptr;
    // The font shape takes the font's sheet when a text is drawn, so it
    // loads no picture of its own. The list holds it; the module borrows it.
    if (shapes.base) {
        const char* texture = fontMaterial && *fontMaterial ? fontMaterial : "font";
        char name[96];
        pdef_FormatShapeName(name, sizeof name, texture, 0, 0, 1);
        shapes.fontShape = MakeShape(texture, 0, 0, 1, 0);
        if (shapes.fontShape && !resourcelist_Add(shapes.shapes, name, shapes.fontShape)) {
            material_Release(shapes.fontShape);
            shapes.fontShape = nullptr;
        }
    }
    pdef_ReloadBuiltIns();
    return shapes.base ? 1 : 0;
}

void pdef_Shutdown(void) {
    if (!shapes.initialised) return;
    pdef_SetShapeFunc(nullptr);
    pemitter_SetViewTest(nullptr);
    pemitter_SetCameraAxisFunc(nullptr);
    while (resourcelist_GetCount(shapes.shapes) > 0) {
        Material* m = (Material*)resourcelist_RemoveAt(shapes.shapes, 0);
        if (m) material_Release(m);
    }
    shapes.shapes = resourcelist_Destroy(shapes.shapes);
    if (shapes.base) material_Release(shapes.base);
    memset(&shapes, 0, sizeof shapes);
    pdef_ShutdownDefinitions();
}

Material* pdef_GetFontShape(void) { return shapes.fontShape; }
int pdef_GetFont(void) { return shapes.font; }

Material* pdef_CreateShape(const char* texture, int intense, int zBuffer, int textureColour) {
    return MakeShape(texture, intense, zBuffer, textureColour, 1);
}

namespace {
Material* MakeShape(const char* texture, int intense, int zBuffer, int textureColour, int loadTexture) {
    char name[96];
    pdef_FormatShapeName(name, sizeof name, texture, intense, zBuffer, textureColour);
    if (Material* m = materiallist_FindMaterial(name)) return m;
    if (!shapes.base) return nullptr;
    Material* m = material_Copy(shapes.base, nullptr);
    if (!m) return nullptr;
    material_SetName(m, name);
    int pass = material_GetPass(m, 0);
    int stage = material_GetStage(m, pass, 0);
    if (stage < 0) stage = material_AddStage(m, pass);
    if (textureColour) material_SetStageState(m, pass, stage, kStageColourOp, kModulate);
    material_SetPassRenderState(m, pass, kRsDepthBias, 5);
    if (intense) material_SetPassRenderState(m, pass, kRsDestBlend, kBlendOne);
    if (zBuffer) material_SetPassRenderState(m, pass, kRsDepthTest, 1);
    char file[96];
    snprintf(file, sizeof file, "%s.dds", texture ? texture : "");
    material_SetStageTextureName(m, pass, stage, file);
    if (loadTexture && !material_LoadTextures(m)) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to load particle texture %s", file);
        material_SetStageTextureName(m, pass, stage, kDefaultTexture);
        material_LoadTextures(m);
    }
    if (!materiallist_AddMaterial(m)) {
        material_Release(m);
        REPORT(ERROR_LEVEL_WARNING, "Unable to add material: pdef_CreateShape()");
        return nullptr;
    }
    return m;
}
}  // namespace
