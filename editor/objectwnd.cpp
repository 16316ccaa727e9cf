// The object tool window in its least form (see objectwnd.h).
#include "editor/objectwnd.h"

#include "shared/data/objdef.h"

namespace {
struct ObjectWndData {
    int mode;
    int defId;
    int refreshes;
    int sheetShows;
};
ObjectWndData ow;
}  // namespace

void objectwnd_Reset(void) { ow = ObjectWndData{}; }
void objectwnd_SetMode(int mode) { ow.mode = mode == OBJECTWND_SELECT ? OBJECTWND_SELECT : OBJECTWND_PLACE; }
int objectwnd_GetMode(int shiftHeld) { return shiftHeld ? ow.mode ^ 1 : ow.mode; }
void objectwnd_SetSelectedObjDefID(int defId) { ow.defId = defId; }
int objectwnd_GetSelectedObjDefID(void) { return ow.defId; }

int objectwnd_GetSelectedModel(void) {
    const ObjDef* def = ow.defId ? objdef_GetObjDefByID(ow.defId) : nullptr;
    return def ? def->modelID : 0;
}

void objectwnd_RefreshProperties(void) { ow.refreshes++; }
int objectwnd_GetRefreshCount(void) { return ow.refreshes; }
void objectwnd_ShowPropertySheet(void) { ow.sheetShows++; }
int objectwnd_GetSheetShows(void) { return ow.sheetShows; }
