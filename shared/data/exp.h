// Experience tables: the experience each level needs (explevel.tab) and
// the experience a kill is worth by level and unit type (expkill.tab).
#pragma once
#include <cstdint>
#include "shared/data/tabletext.h"

constexpr int EXP_LEVELS = 32;  // levels 0..31; units reach 1..30

int exp_ReadFile(void);
// The same from the two tables' texts (explevel, expkill); see TableText.
int exp_ReadText(const TableText& levels, const TableText& kills);
int exp_Shutdown(void);
int exp_GetLevelForExp(uint32_t exp);
uint32_t exp_GetExpForLevel(int level);
int exp_GetExpAtPercent(int level, int percent);
int exp_GetExpAtPercentUnclamped(int level, int percent);
int exp_GetLevelPercent(uint32_t exp);
float exp_GetLevelFraction(uint32_t exp);
int exp_GetKillExp(int level, int unitType);
int exp_SetExpFactor(float factor);
float exp_GetExpFactor(void);
uint32_t exp_GetKillTableValue(int level, int unitType);  // 0 outside the table
uint32_t exp_GetChecksum(void);
