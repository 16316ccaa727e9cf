// Preview objects and the paused camera step (see dcbspreview.h).
#include "game/sim/dcbspreview.h"

#include <strings.h>
#include <cstring>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/cdfunc.h"
#include "game/sim/dcb.h"
#include "game/sim/movfunc.h"
#include "game/sim/movobject.h"
#include "shared/core/str.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"

// Runs a single object on a record the caller owns: setup binds it to a definition, places it and
// fires its create event, the update steps its timers, AI events and visual by one frame, and the
// reset frees its items and clears its functions. Setup has to come first, since it binds the view
// record that the update moves and the reset unbinds. Timers, buffs and items live in the extra
// block, and an update without one does nothing. The camera step stands apart and works on the
// registry's objects.
DCB* dcbs_SetupPreviewDCB(DCB* r, int defID, float x, float y, uint8_t team, uint8_t level) {
    if (!r) return nullptr;
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def) return nullptr;
    DCBExtra* e = r->extra;
    if (e) {
        // Named as a created object is: the description's display name (the
        // text id is a description's, not a text of the text table).
        const DescRecord* d = def->textID != 0 ? desc_GetByID(def->textID) : nullptr;
        str_SafeCopy(e->name, d && d->id != 0 && d->name ? d->name : def->name, DCBS_NAME);
        e->team = team;
    }
    r->kind = OBJDEF_TYPE_OBJECT;
    r->id = 1;
    // Positions are 16.16 fixed point: x = 2.5 is stored as 163840, and the update divides by
    // 65536 to get the float back for the visual.
    r->x = (int32_t)(x * 65536.0f);
    r->y = (int32_t)(y * 65536.0f);
    r->z = 0;
    r->facing = 0;
    // Its visual lives in a view record of its own while it is set up.
    dcbs_BindPreviewView(r);
    gblock_SetFacing(dcbs_GetVisual(r), 0);
    dcb_SetAlpha(r, 1.0f, 1);
    if (e) {
        e->alternateBuffs = &e->buffs[DCBS_BUFFS / 2];
        e->age = 0;
        e->baseFrame = 1;
        e->level = (int8_t)level;
        e->hitPointPercent = e->manaPercent = 100;
    }
    dcbs_SetupDCBFromDef(r, def, 0);
    if (r->cdFunc) r->cdFunc(r, CDEVENT_CREATE);
    r->flags |= DCBS_PREVIEW_FLAG;
    return r;
}

// True just on the step from 1 to 0, so a timer fires once and then rests at 0.
static bool CountDown(int32_t* t) { return *t != 0 && --*t == 0; }
static void Floor0(int32_t* t) {
    if (*t > 0) --*t;
}

// Moves one step per call within 0..63, so a glow takes 63 frames from dark to full, and a lost
// aura fades out instead of vanishing.
static void Glow(int32_t* glow, bool on) {
    if (on) {
        if (*glow < 63) ++*glow;
    } else if (*glow > 0) {
        --*glow;
    }
}

static void Event(DCB* r, int event) {
    if (r->extra->aiFunc) r->extra->aiFunc(r, event);
}

void dcbs_UpdatePreviewDCB(DCB* r) {
    if (!r || r->kind == 0 || !r->extra) return;
    DCBExtra* e = r->extra;
    e->age++;
    movfunc_UpdateShake(r);
    if (CountDown(&e->attackCountdown)) Event(r, AIEVENT_ATTACK_TIMER);
    // The attack handler may have ended the record, so the kind is read again before more of its
    // state is stepped.
    if (r->kind == 0) return;
    for (int32_t& c : e->spellCooldowns) Floor0(&c);
    Floor0(&e->castCountdown);
    if (r->flags & DCBF_DYING) e->deathFrames++;
    if (e->actionState == ASTATE_NULL) e->idleFrames++;
    Floor0(&e->updateCountdown);
    bool dying = (r->flags & DCBF_DYING) != 0;
    Glow(&e->glowGood, (r->flags & DCBF_GOOD_AURA) && !dying);
    Glow(&e->glowBad, (r->flags & DCBF_BAD_AURA) && !dying);
    Event(r, dcb_TickCallbackTimer(r) ? AIEVENT_CALLBACK : AIEVENT_UPDATE);
    if (r->kind == 0) return;
    float x = (float)r->x / 65536.0f, y = (float)r->y / 65536.0f, z = (float)r->z / 65536.0f;
    gblock* body = dcbs_GetVisual(r);
    gblock_Update(body, x, y, z, r->facing, r->tiltX, r->tiltY, r->scale, r->def ? r->def->turnRate : 0.0f, 7, 0);
    ObjViewParts* parts = dcbs_GetParts(r);
    if (!parts) return;
    for (gblock* hand : {&parts->rightHand, &parts->leftHand})
        gblock_UpdateTimedSlave(body, hand, x, y, z, r->facing, r->tiltX, r->tiltY, r->scale, 7);
}

void dcbs_ResetPreviewDCB(DCB* r) {
    if (!r) return;
    DCBExtra* e = r->extra;
    if (e && r->def && strncasecmp(e->name, r->def->name, DCBS_NAME) == 0) e->name[0] = 0;
    if (e) {
        e->aiFunc = nullptr;
        e->moveFunc = nullptr;
        // Each freed slot is set to null, so a second reset finds nothing to free.
        for (Equipment*& item : e->items) {
            if (item) equipment_FreeItem(item);
            item = nullptr;
        }
    }
    r->cdFunc = nullptr;
    r->modelID = MODELDATA_NONE;
    // The view record goes with its visual, hands and draw functions.
    dcbs_UnbindPreviewView(r);
}

// Walks the markers as well: the mission camera is one.
void dcbs_UpdateCameraObjects(void) {
    if (!dcbs_GetData()) return;
    MoveFunc camera = movfunc_GetMovementFunction("StandardCamera");
    if (!camera) return;
    for (int kind : {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING, OBJDEF_TYPE_WALL, OBJDEF_TYPE_PROP, OBJDEF_TYPE_MARKER})
        dcbs_ForEach(kind, [camera](DCB* r) {
            // A camera is known by its movement function, whatever its kind.
            if (r->extra && r->extra->moveFunc == camera) camera(r);
        });
}
