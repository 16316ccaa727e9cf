// The view records of the object slots (see objview.h).
#include "shared/world/objview.h"

#include <cstdint>
#include <cstring>

#include <initializer_list>

#include "shared/world/pemitter.h"

// Holds one fixed array of view records and a smaller one of parts, both addressed by the same
// slot index, and hands out null for an index out of range. A record remembers an emitter as a
// pointer with the serial it had when kept. Held compares the two and empties the place once that
// start has ended. Resetting has to release the emitters before the record is zeroed, because the
// zeroing loses the pointers.
static struct {
    ObjView records[OBJVIEW_SLOTS];
    ObjViewParts parts[OBJVIEW_PARTS];
} ov;

ObjView* objview_Get(int index) { return index >= 0 && index < OBJVIEW_SLOTS ? &ov.records[index] : nullptr; }

ObjViewParts* objview_GetParts(int index) {
    if (index >= 0 && index < OBJVIEW_PART_SLOTS) return &ov.parts[index];
    // Records after the block are packed right behind the first part slots: index 18944 gets
    // parts[2560] and the last index, 19012, gets parts[2628].
    if (index >= OBJVIEW_BLOCK_SLOTS && index < OBJVIEW_SLOTS)
        return &ov.parts[OBJVIEW_PART_SLOTS + index - OBJVIEW_BLOCK_SLOTS];
    return nullptr;
}

static void Fresh(ObjView* v) {
    gblock_Clear(&v->visual);
    // Whatever gblock_Clear leaves in the visual is carried across the memset, so it need not be
    // all zeros.
    gblock keep = v->visual;
    memset(v, 0, sizeof *v);
    v->visual = keep;
    v->shade = OBJVIEW_SHADE_WHITE;
}

static void FreshParts(int index) {
    if (ObjViewParts* p = objview_GetParts(index))
        for (gblock* g : {&p->rightHand, &p->leftHand, &p->effectVisual[0], &p->effectVisual[1]}) gblock_Clear(g);
}

// Whether a pointer is an entry of the emitter pool: only those are read.
static bool InPool(const ParticleEmitter* e) {
    uintptr_t first = (uintptr_t)pemitter_GetEmitter(0), at = (uintptr_t)e;
    // The remainder rejects an address that lies in the pool but not at the start of an entry.
    return at >= first && at < first + PEMITTER_MAX * sizeof(ParticleEmitter) &&
           (at - first) % sizeof(ParticleEmitter) == 0;
}

// The slot's emitter while it still runs the start it was given.
static ParticleEmitter* Held(ObjView* v, int slot) {
    ParticleEmitter* e = v->emitters[slot];
    if (e && (!InPool(e) || !pemitter_IsHeld(e, v->emitterSerials[slot]))) {
        v->emitters[slot] = nullptr;
        v->emitterSerials[slot] = 0;
        e = nullptr;
    }
    return e;
}

static void Release(ObjView* v) {
    for (int slot = 0; slot < OBJVIEW_EMITTERS; slot++) {
        // A looping emitter left running would smoke on where the building stood.
        if (ParticleEmitter* e = Held(v, slot)) pemitter_Release(e);
        v->emitters[slot] = nullptr;
        v->emitterSerials[slot] = 0;
    }
    v->damageShown = 0;
}

void objview_Reset(int index) {
    if (ObjView* v = objview_Get(index)) {
        Release(v);
        Fresh(v);
        FreshParts(index);
    }
}

void objview_ResetAll(void) {
    for (int i = 0; i < OBJVIEW_SLOTS; i++) objview_Reset(i);
}

void objview_SetShadeAlpha(int index, float alpha) {
    ObjView* v = objview_Get(index);
    if (!v) return;
    float a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    // Only the top byte is replaced, and the product is truncated: alpha 0.5 gives 127, so white
    // becomes 0x7FFFFFFF.
    v->shade = (v->shade & 0xFFFFFFu) | ((uint32_t)(a * 255.0f) << 24);
}

void objview_ClearEmitters(int index) {
    if (ObjView* v = objview_Get(index)) Release(v);
}

int objview_KeepEmitter(int index, ParticleEmitter* emitter) {
    ObjView* v = objview_Get(index);
    if (!v || !emitter) return 0;
    for (int slot = 0; slot < OBJVIEW_EMITTERS; slot++) {
        // Held empties a place whose emitter has ended, so that place is taken again here.
        if (Held(v, slot)) continue;
        v->emitters[slot] = emitter;
        v->emitterSerials[slot] = emitter->serial;
        return 1;
    }
    return 0;
}

int objview_CountEmitters(int index) {
    ObjView* v = objview_Get(index);
    int n = 0;
    for (int slot = 0; v && slot < OBJVIEW_EMITTERS; slot++) n += Held(v, slot) != nullptr;
    return n;
}

ParticleEmitter* objview_GetEmitter(int index, int place) {
    ObjView* v = objview_Get(index);
    return v && place >= 0 && place < OBJVIEW_EMITTERS ? Held(v, place) : nullptr;
}
