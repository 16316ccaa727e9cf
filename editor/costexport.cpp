// The cost layers of the export, a least form (see costexport.h): the
// writer's layers are cleared, every cell open.
#include "editor/costexport.h"

#include <cstring>

#include "editor/terr.h"
#include "game/play/bmssave.h"

void costexport_FillWriters(void) {
    const TerrMapInfo* m = terr_GetMapInfo();
    // The game's layers are 2 x width2 by 2 x height2 one-byte cells.
    const size_t size = (size_t)m->width2 * m->height2 * 4;
    for (int sky = 0; sky < 2; sky++)
        if (uint8_t* layer = bmssave_GetCostMapWriter(sky)) memset(layer, 0, size);
}
