// The registry's services on a living unit's state: its buff entries and
// status bits, whether it is rooted, and its threat rating. Least form,
// standing in until the unit state services are built: a removed buff entry
// leaves no side effects beyond the status bits, and the threat rating is
// rated from the definition on each call instead of cached at start-up.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

// Status bits = the union of the 16 entries' bits.
void dcbs_SyncStatusFlags(DCB* record);
void dcbs_RemoveBuffEntry(DCB* record, BuffEntry* entry);
// A timed buff whose "Move speed" is below -0.98: the unit cannot move.
int dcbs_IsSlowed(const DCB* record);
// The priority of the record as a target of units of the movement type.
int32_t dcbs_GetThreatRating(const DCB* record, int moveType);
