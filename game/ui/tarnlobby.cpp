/*
tarnlobby.cpp

Lobby services shared with the mission interface (see tarnlobby.h).

A portrait borrows the object's drawn model: its world matrix is set to the
identity, so that the model's own portrait camera (placed in model space)
looks at it, its pose is computed and it is drawn; then the matrix and pose
the mission gave it are put back before anything else draws it.
*/
#include "game/ui/tarnlobby.h"

#include "game/sim/dcbs.h"
#include "shared/data/desc.h"
#include "shared/render/d3dstate.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/world/gblock.h"
#include "shared/world/modelmgr.h"
#include "shared/world/phandler.h"
#include "shared/world/tmmodel.h"

namespace {
constexpr int kVictoryConditionText = 352;

TmModel* PortraitModel(DCB* object) {
    if (!object || object->kind == 0) return nullptr;
    TmModel* model =
        dcbs_GetVisual(object)->instance ? dcbs_GetVisual(object)->instance : &dcbs_GetVisual(object)->model;
    return model && model->data && model->world ? model : nullptr;
}
}  // namespace

int tarnlobby_DrawModelPortrait(DCB* object, const View* view, uint32_t flags, float heightOffset, float scale) {
    (void)flags;
    // The caller frames the view on the object; the model stays where the
    // object pass placed it (a building's vertices are baked there).
    (void)heightOffset;
    (void)scale;
    TmModel* model = PortraitModel(object);
    if (!model || !view) return 0;
    // Skinned vertices are in world space; the interface drawn before may
    // have left another world transform on the device.
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    d3d_SetWorldTransform(&identity);
    // Nor are the depth test and the cull mode the model's to trust: the
    // device starts culling one winding and the interface's quads leave
    // culling off, so the first portrait of a device showed only the faces
    // turned away. The depth test sorts the faces; nothing is culled.
    d3d_SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d_SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d_SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d_SetViewerPosition(view->position[0], view->position[1], view->position[2], 1.0f);
    modelmgr_DrawInstance(model, nullptr);
    primitive_Flush();
    return 1;
}

PortraitPlan tarnlobby_PlanPortrait(int hasModel, int inView, int backgroundOn, int hasTexture, float viewWidth,
                                    float viewHeight, float scale, int x, int y, int width, int height) {
    PortraitPlan plan = {};
    if (!hasModel || !inView) return plan;
    plan.draw = 1;
    if (!backgroundOn) {
        plan.background = TARNLOBBY_BACK_VEIL;
        plan.w = 3.0f * viewWidth;
        plan.h = 3.0f * viewHeight;
    } else if (hasTexture) {
        plan.background = TARNLOBBY_BACK_TEXTURE;
        if (width || height) {
            plan.x = (float)x;
            plan.y = (float)y;
            plan.w = (float)width;
            plan.h = (float)height;
        } else {
            float k = viewWidth > 175.0f ? 1.0f : 1.3f;
            plan.w = k * viewWidth * 1.3f;
            plan.h = k * viewHeight;
        }
    } else {
        plan.background = TARNLOBBY_BACK_GRADIENT;
        plan.w = viewWidth * scale * 1.3f;
        plan.h = viewHeight * scale;
    }
    return plan;
}

int tarnlobby_DrawModelPortraitOver(DCB* object, const View* view, int backgroundOn, float scale, TmTexture* background,
                                    int x, int y, int width, int height) {
    TmModel* model = PortraitModel(object);
    if (!model || !view) return 0;
    const float centre[3] = {(float)object->x / 65536.0f, (float)object->y / 65536.0f, (float)object->z / 65536.0f};
    float bound = model->data && model->data->boundRadius != 0.0f ? model->data->boundRadius : 90.0f;
    bool inView = view_SphereInFrustum(view, centre, object->scale * bound, nullptr);
    PortraitPlan plan =
        tarnlobby_PlanPortrait(1, inView, backgroundOn, background != nullptr, (float)view->viewport.Width,
                               (float)view->viewport.Height, scale, x, y, width, height);
    if (!plan.draw) return 0;
    switch (plan.background) {
    case TARNLOBBY_BACK_TEXTURE:
        primitive_DrawTiledTexturedQuad2D(plan.x, plan.y, plan.w, plan.h, 0.0f, 0.0f, 1.0f, 1.0f, background, nullptr,
                                          0xFFFFFFFFu, 5, 6);
        break;
    case TARNLOBBY_BACK_GRADIENT:
        primitive_DrawGradientQuad2D(0.0f, 0.0f, plan.w, plan.h, 0xFF1B212E, 0xFF1B2122, 0xFF25373E, 0xFF181A23, 0);
        break;
    default: primitive_DrawColorQuad2D(0.0f, 0.0f, plan.w, plan.h, 0x80000000u); break;
    }
    primitive_Flush();
    phandler_SetUnitViewOnly(1);
    tarnlobby_DrawModelPortrait(object, view, 0, 0.0f, scale);
    phandler_Render();
    phandler_SetUnitViewOnly(0);
    primitive_Flush();
    return 1;
}

const char* lobby_GetVictoryConditionName(int condition) {
    if (condition < 0 || condition > 1000) return "";
    const DescRecord* r = desc_GetByID(kVictoryConditionText + condition);
    return r && r->id && r->name ? r->name : "";
}
