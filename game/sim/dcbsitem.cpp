// Items and team changes (see dcbsitem.h), least form.
#include "game/sim/dcbsitem.h"

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/spell.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"

static bool Own(const DCB* r) { return r && r->extra && r->kind != 0 && r->kind != OBJDEF_TYPE_DECORATION; }

int dcbs_UseItem(DCB* u) {
    if (!Own(u)) return 0;
    DCBExtra* e = u->extra;
    DCB* target = e->command.target ? dcbs_GetDCBByID(e->command.target) : nullptr;
    if (e->command.target && !target) return 0;
    for (Equipment*& item : e->items) {
        if (!item || item->charges == 0 || item->activateSpellID == SPELL_ID_NONE || item->id != e->command.param)
            continue;
        if (!spell_CastSpellOnTarget(u, item->activateSpellID, target)) return 0;
        if (item->charges != -1) item->charges--;
        if (item->charges == 0 && !equipment_HasEffects(item)) {
            equipment_FreeItem(item);
            item = nullptr;
        }
        return 1;
    }
    return 0;
}

int dcbs_DropItem(DCB* u) {
    (void)u;
    return 0;
}

int dcbs_PickupItem(DCB* u, DCB* groundItem) {
    (void)u, (void)groundItem;
    return 0;
}

void dcbs_ChangeTeam(DCB* o, int team) {
    if (!Own(o) || o->extra->team == team) return;
    aifunc_ClearCommands(o);
    dcbs_ClearTargetLinks(o);
    dcb_SetTeam(o, team);
}
