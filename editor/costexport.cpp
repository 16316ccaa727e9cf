// The cost layers of the export (see costexport.h).
#include "editor/costexport.h"

#include "editor/costmapwnd.h"
#include "editor/terr.h"
#include "game/play/bmssave.h"

void costexport_FillWriters(void) {
    const TerrMapInfo* m = terr_GetMapInfo();
    // The game's layers are 2 x width2 by 2 x height2 one-byte cells, the
    // cost grid's own stride.
    const int size = (int)m->width2 * (int)m->height2 * 4;
    costmapwnd_ExportBlockMaps(bmssave_GetCostMapWriter(0), bmssave_GetCostMapWriter(1), size);
}
