// Particle binding tables, least form: the tables are empty until the effect scripts arrive; reading them succeeds with no rows.
#pragma once
#include <cstdint>

int particle_ReadTables(void);
void particle_FreeTables(void);
int particle_GetRowCount(void);
