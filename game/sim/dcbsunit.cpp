// Unit state services (see dcbsunit.h), least form.
#include "game/sim/dcbsunit.h"

#include <cstring>

#include "game/sim/combat.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

// Keeps a unit's status bits in step with its buff entries, and tells from its buffs and
// definition whether it is rooted and how it rates as a target. Records that fail the test here
// are left unchanged and answer 0.
static bool Own(const DCB* r) { return r && r->extra && r->kind != 0 && r->kind != OBJDEF_TYPE_DECORATION; }

void dcbs_SyncStatusFlags(DCB* r) {
    if (!Own(r)) return;
    uint32_t bits = 0;
    for (const BuffEntry& b : r->extra->buffs)
        if (b.spell) bits |= b.status & DCBF_STATUS;
    r->flags = (r->flags & ~DCBF_STATUS) | bits;
}

void dcbs_RemoveBuffEntry(DCB* r, BuffEntry* entry) {
    if (!Own(r) || !entry) return;
    memset(entry, 0, sizeof *entry);
    dcbs_SyncStatusFlags(r);
}

int dcbs_IsSlowed(const DCB* r) {
    if (!Own(r)) return 0;
    for (const BuffEntry& b : r->extra->buffs)
        if (b.spell && b.spell->duration != 0.0f && b.spell->moveSpeed < -0.98f) return 1;
    return 0;
}

// A packed rating: byte 1 + byte 0 / 8 + byte 2 (when not negative), with
// the disable byte above them.
static int32_t Unpack(uint32_t b) {
    // For 0x01020310 this gives 3 + 16 / 8 + 2 = 7, and the disable byte 1 makes it 65543. The sum
    // stays far below 65536, so it cannot run into the disable byte.
    int32_t v = (int32_t)((b >> 8) & 0xFF) + (int32_t)(b & 0xFF) / 8;
    if (!(b & 0x800000u)) v += (int32_t)((b >> 16) & 0xFF);
    return v | (int32_t)(((b >> 24) & 0xFF) << 16);
}

int32_t dcbs_GetThreatRating(const DCB* r, int moveType) {
    if (!Own(r) || !r->def) return 0;
    return Unpack(combat_RateDefinition(r->def, r->extra->rank, moveType));
}
