// The demo data set's object definitions and the map writer, read from the
// source tree's data folder, for the benchmarks of the editor's map files.
#pragma once
#include <unistd.h>

#include "game/play/bmssave.h"
#include "shared/core/binfile.h"
#include "shared/core/file.h"
#include "shared/data/objdef.h"

namespace benchsupport {

// 0 when the data folder cannot be entered.
inline bool ReadEditorTables(void) {
    if (chdir(ORU_SOURCE_DIR "/data") != 0) return false;
    file_Init(nullptr);
    objdef_Init(nullptr);
    objdef_ReadSoundSetFile("soundcommandbindings.tab");
    objdef_ReadFile("objdef.tab");
    binfile_Init();
    bmssave_Init();
    return true;
}

}  // namespace benchsupport
