// The cost-map tool's part of the export: the writer's ground and air cost
// layers take 255 at every cell the cost grid blocks for ground units and
// for air units, 0 elsewhere (the game's reader then adds the map's edges,
// slopes and water itself). Main thread only.
#pragma once

// Fills the writer's layers once bmssave_AllocCostMapWriters made them.
void costexport_FillWriters(void);
