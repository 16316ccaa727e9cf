// The view records of the object slots (see objview.h).
#include "shared/world/objview.h"

#include <cstring>

static struct { ObjView records[OBJVIEW_SLOTS]; } ov;

ObjView* objview_Get(int index) { return index >= 0 && index < OBJVIEW_SLOTS ? &ov.records[index] : nullptr; }

static void Fresh(ObjView* v) {
    memset(v, 0, sizeof *v);
    v->shade = OBJVIEW_SHADE_WHITE;
}

void objview_Reset(int index) {
    if (ObjView* v = objview_Get(index)) Fresh(v);
}

void objview_ResetAll(void) {
    for (ObjView& v : ov.records) Fresh(&v);
}

void objview_SetShadeAlpha(int index, float alpha) {
    ObjView* v = objview_Get(index);
    if (!v) return;
    float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    v->shade = (v->shade & 0xFFFFFFu) | ((uint32_t)(a * 255.0f) << 24);
}

void objview_ClearEmitters(int index) {
    if (ObjView* v = objview_Get(index)) memset(v->emitters, 0, sizeof v->emitters);
}
