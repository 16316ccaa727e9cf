// The registry's operations on a living unit's state: buffs and the status
// bits that follow from them, damage with its side effects, hit points,
// mana and stamina with their percentages, level and experience within the
// limits of each unit type, knighting, researched upgrades, teleporting and
// reviving. Each keeps the record's derived values (percentages, status
// bits, sight range, rank) consistent with the primary ones.
//
// The 16 buff entries are four lists of four: set A (entries 0..7, the
// buffs) and set B (8..15, reached through the alternate-list reference, the
// debuffs); a spell's "Invisible buff" bit chooses the second list of a set.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

struct Upgrade;

// Switches of dcbs_ApplyDamage.
enum : int { DCBS_DAMAGE_CONTACT = 0x1 };  // the target's damage shields strike back

// Buffs.
int dcbs_AddToBuffList(DCB* caster, DCB* target, const Spell* spell, int level, int listSet, int tag, int seconds);
int dcbs_AddBuff(DCB* caster, DCB* target, int spellID, int level, int tag, int seconds);
int dcbs_AddDebuff(DCB* caster, DCB* target, int spellID, int level, int tag, int seconds);
void dcbs_RemoveBuffEntry(DCB* record, int entry);
void dcbs_SyncStatusFlags(DCB* record);
// A buff that stops movement: a lasting spell with "Move speed" below -0.98.
int dcbs_IsSlowed(const DCB* unit);

// Damage from an attacker (or none) with its alerts, shields and death.
void dcbs_ApplyDamage(DCB* attacker, DCB* target, int amount, int switches);
void dcbs_PostAttackAlert(DCB* attacker, DCB* target);

// Vitals, clamped to 0..maximum; the new percent.
int dcbs_SetHP(DCB* record, int value);
int dcbs_SetMana(DCB* record, int value);
int dcbs_SetStamina(DCB* record, int value);
int dcbs_GetHPPercent(const DCB* record);
int dcbs_GetManaPercent(const DCB* record);
int dcbs_GetStaminaPercent(const DCB* record);

// Experience given: negative counts as 0, Knights and Kests are raised to
// their minimum, all are held to their maximum; a level above 0 is stored
// as given, otherwise it follows from the experience. (Without experience,
// dcbs_SetLevelAndExperience sets a level and a percent of it.)
void dcbs_SetExperience(DCB* record, int experience, int level);
void dcbs_AddExperience(DCB* record, int amount);
void dcbs_ApplyLevelChange(DCB* record, int oldLevel, int knighting);
int dcbs_GetExperiencePercent(const DCB* record);
// The experience limits and level range of a record's unit type.
int dcbs_GetMinExperience(const DCB* record);
int dcbs_GetMaxExperience(const DCB* record);
void dcbs_GetLevelRange(const DCB* record, int* lowest, int* highest);

void dcbs_KnightUnit(DCB* record);
void dcbs_ExecuteUpgrade(int team, DCB* building, int upgradeID);
// 1 when the building already took the upgrade: the equipment the upgrade
// gives its definition is in its upgrade slots. A building upgrade stays
// with the building that researched it, so this is what tells that
// building it has nothing left to research there.
int dcbs_BuildingCarriesUpgrade(const DCB* building, const Upgrade* upgrade);
void dcbs_TeleportDCB(DCB* record, int x, int y);
void dcbs_ReviveDCB(DCB* record, int refill);
int dcbs_FindNearestRefinery(const DCB* record, int* x, int* y);
void dcbs_MarkOccupancy(DCB* record);
void dcbs_ClearOccupancy(DCB* record);

// Threat ratings: cached per definition and rank at start-up (a definition
// not cached yet is rated when first asked); the priority of a record's
// definition at its rank against movement type 1 (ground) or 2 (air).
void dcbs_ComputeThreatRatings(void);
void dcbs_ForgetThreatRatings(void);  // the definitions are read anew
int dcbs_GetThreatRating(const DCB* unit, int movementType);
// The rating of a definition at a rank per plat and build time: unpacked
// rating / (cost x building time x 0.01); 0 for what no builder makes.
float dcbs_GetThreatRatingPerCost(const ObjDef* def, int rank, int movementType);
// The priority a packed rating stands for.
int dcbs_UnpackThreatRating(uint32_t packed);
