// Items and team changes of single objects: using, dropping and picking up
// carried items, and moving an object to another team. Least form, standing
// in until the item rules are built: an item is used through its spell (which
// nothing can cast yet), no item is dropped or picked up yet (each stays
// where it is), and a team change leaves a building's production alone and
// the groups to their owner.
#pragma once
#include "game/sim/dcbs.h"

// The UseItem order's item (param) on its target; 1 when used.
int dcbs_UseItem(DCB* unit);
// The DropItem order's item; 1 when dropped.
int dcbs_DropItem(DCB* unit);
int dcbs_PickupItem(DCB* unit, DCB* groundItem);
void dcbs_ChangeTeam(DCB* object, int team);
