// Particle binding tables, least form: the tables are empty until the effect scripts arrive; reading them succeeds with no rows.
#include "shared/world/particle.h"

namespace {
struct ParticleTables {
    int loaded;
    int rows;
};
ParticleTables tables;
}  // namespace

int particle_ReadTables(void) {
    tables = {1, 0};
    return 1;
}
void particle_FreeTables(void) { tables = {}; }
int particle_GetRowCount(void) { return tables.rows; }
