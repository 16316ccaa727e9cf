// simrun's drawing pass (see simdraw.h).
#include "tools/simrun/simdraw.h"

#include <cstdlib>
#include <cstring>

#include "game/sim/dcbs.h"
#include "shared/core/rand.h"
#include "shared/data/objdef.h"

// Walks the slots in use, setting or clearing each object's in-view flag before its visual
// functions run, so that these find the flags of this pass, then now and then makes a click marker
// and updates the local objects once.
void simdraw_Pass(int localTeam, int frame, float cameraX) {
    DCBSData* d = dcbs_GetData();
    for (int i = 0; i < DCBS_EXTRA_SLOTS; i++) {
        DCB* r = &d->slots[i];
        if (r->kind == 0) continue;
        float x = r->x / 65536.0f;
        bool seen = x > cameraX - 40.0f && x < cameraX + 40.0f;
        // DCBF_SEEN is set here and not cleared again in this pass. The bounds are exclusive: with
        // cameraX at 100, x = 139 is in view and x = 140 is not.
        if (seen)
            r->flags |= DCBF_IN_VIEW | DCBF_SEEN;
        else
            r->flags &= ~DCBF_IN_VIEW;
        const ObjView* v = dcbs_GetView(r);
        if (seen && v->visualUpdate) v->visualUpdate(r);
        if (seen && v->drawFunc) v->drawFunc(r);
    }
    if (frame % 40 == 0 && rand_WholeNumber(0, 3) == 0) {
        const ObjDef* marker = objdef_GetObjDefByID(OBJDEF_ID_CLICK_MARKER);
        if (marker) {
            DCBPlacement p;
            memset(&p, 0, sizeof p);
            p.x = cameraX + (float)(rand() % 20);
            p.y = 60.0f;
            p.team = localTeam;
            p.effect = marker->type == OBJDEF_TYPE_EFFECT;
            if (DCB* m = dcbs_CreateLocalDCB(marker, &p, 1.0f)) m->extra->lifetime = 25;
        }
    }
    dcbs_UpdateLocalDCBs();
}
