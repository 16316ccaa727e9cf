// The mission's ground circles under objects, kept apart from mission.cpp so
// that the headless programs, which never draw, do not link the ground's
// drawing through the mission.
#include "game/play/mission.h"
#include "game/sim/dcb.h"
#include "shared/world/terraindraw.h"

static void DrawCircle(const DCB* object, int kind, int definition) {
    if (!object) return;
    float w, h;
    mission_SelectionCircleSize(object, definition, &w, &h);
    terrain_DrawSelectionCircle((float)object->x / 65536.0f, (float)object->y / 65536.0f, w, h, kind, 255);
}

void mission_DrawSelectionCircle(const DCB* object, int kind) { DrawCircle(object, kind, 0); }
void mission_DrawDefinitionCircle(const DCB* object, int kind) { DrawCircle(object, kind, 1); }
