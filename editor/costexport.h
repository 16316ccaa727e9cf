// The cost-map tool's part of the export in its least form: the writer's
// ground and air cost layers stay open (the game's reader then adds the
// map's edges, slopes and water itself). The cost-map tool window replaces
// it in place, filling them from the cost grid. Main thread only.
#pragma once

// Fills the writer's layers once bmssave_AllocCostMapWriters made them.
void costexport_FillWriters(void);
