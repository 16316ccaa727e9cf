// The particle tables' start-up step: the definitions' renderer side (base
// material, shapes, font, built-in scripts) first, then the tables and the
// scripts they name. Apart from particle.cpp so that the lookups stay free of
// the renderer.
#include "shared/world/particle.h"
#include "shared/world/pdef.h"

int particle_ReadTables(void) {
    pdef_Init();
    particle_FreeTableRows();
    return particle_ReadTableFiles();
}

void particle_FreeTables(void) {
    particle_FreeTableRows();
    pdef_Shutdown();
}
