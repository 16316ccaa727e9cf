// The mission script editor, a least form (see scriptedit.h).
#include "editor/scriptedit.h"

#include "game/play/bmssave.h"

void scriptedit_BuildScriptTables(void) {
    bmssave_SetScriptData(0, nullptr, 0, nullptr, 0, nullptr);
    bmssave_SetCinematicData(0, nullptr, 0, nullptr);
    bmssave_SetDialogData(0, nullptr);
}

void scriptedit_FreeScriptTables(void) { scriptedit_BuildScriptTables(); }
