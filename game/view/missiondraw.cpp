// The mission's object pass and its ground circles under objects. The
// missions' folder keeps the count of what was drawn; everything that
// draws is here, so the headless programs link none of it.
#include "game/view/missiondraw.h"

#include <strings.h>

#include <cstring>

#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/sim/dcb.h"
#include "shared/core/profile.h"
#include "shared/world/terraindraw.h"

namespace {

struct MissionDraw {
    int (*objectPass)(const View* view);
    const View* view;
    int objectsHidden;
};
MissionDraw missionDraw = {nullptr, nullptr, 0};

int ProfileStateNamed(const char* name) {
    for (int i = 0; i < PROFILE_STATES; i++)
        if (strcmp(profile_GetStateName(i), name) == 0) return i;
    return 0;
}

void DrawCircle(const DCB* object, int kind, int definition) {
    if (!object) return;
    float w, h;
    mission_SelectionCircleSize(object, definition, &w, &h);
    terrain_DrawSelectionCircle((float)object->x / 65536.0f, (float)object->y / 65536.0f, w, h, kind, 255);
}

}  // namespace

void mission_SetObjectPass(int (*pass)(const View* view)) { missionDraw.objectPass = pass; }
void mission_SetRenderView(const View* view) { missionDraw.view = view; }

int mission_SetHidden(const char* name, int hidden) {
    if (!name || strcasecmp(name, "objects") != 0) return 0;
    missionDraw.objectsHidden = hidden ? 1 : 0;
    return 1;
}

int mission_IsHidden(const char* name) { return name && strcasecmp(name, "objects") == 0 && missionDraw.objectsHidden; }

/*
mission_Render

The object pass of the mission's drawing, handed in by the object side (the
render list, the ground splats, the opaque and the transparent objects).
The sky, terrain, water and particle passes belong to the renderer's
terrain and effect layers. A program that hands in no pass draws nothing.
*/
void mission_Render(void) {
    static const int modelRender = ProfileStateNamed("model render");
    static const int dcbRender = ProfileStateNamed("dcb_Render()");
    profile_PushState(modelRender);
    profile_PushState(dcbRender);
    int drawn = 0;
    if (missionDraw.objectPass && !missionDraw.objectsHidden) drawn = missionDraw.objectPass(missionDraw.view);
    mission_SetRenderedObjectCount(drawn);
    profile_PopState(dcbRender);
    playimports_Get()->flushPrimitives();
    profile_PopState(modelRender);
}

void mission_DrawSelectionCircle(const DCB* object, int kind) { DrawCircle(object, kind, 0); }
void mission_DrawDefinitionCircle(const DCB* object, int kind) { DrawCircle(object, kind, 1); }
