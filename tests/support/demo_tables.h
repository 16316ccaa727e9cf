// The game data tables read from the current folder through the game's
// start-up table, for benchmarks and fuzz targets that work on the demo data
// set. True when every table loaded. The shutdown list is started afresh, so
// loading again and again does not fill it; the caller frees the tables.
#pragma once
#include "shared/core/shutdown.h"
#include "shared/data/datatables.h"

namespace testsupport {

inline bool LoadDemoTables() {
    shutdown_Init();
    return datatables_Load() != 0;
}

}  // namespace testsupport
