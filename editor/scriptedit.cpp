// The mission script editor, a least form (see scriptedit.h).
#include "editor/scriptedit.h"

#include <cstring>

#include "game/play/bmssave.h"
#include "shared/core/str.h"

namespace {
struct ScriptEditData {
    int scriptCount;
    ScriptEditRecord scripts[SCRIPTEDIT_SCRIPTS];
    int cinematicCount;
    CinematicEditRecord cinematics[SCRIPTEDIT_CINEMATICS];
    int dialogCount;
    DialogEditRecord dialogs[SCRIPTEDIT_DIALOGS];
    char groups[SCRIPTEDIT_GROUPS][SCRIPTEDIT_GROUP_NAME_SIZE];
};
// About 2 MB: kept off the stack and allocated once.
ScriptEditData se;
}  // namespace

void scriptedit_Reset(void) { memset(&se, 0, sizeof se); }

int scriptedit_GetScriptCount(void) { return se.scriptCount; }
ScriptEditRecord* scriptedit_GetScript(int index) {
    return index >= 0 && index < se.scriptCount ? &se.scripts[index] : nullptr;
}
ScriptEditRecord* scriptedit_AppendScript(void) {
    if (se.scriptCount >= SCRIPTEDIT_SCRIPTS) return nullptr;
    ScriptEditRecord* s = &se.scripts[se.scriptCount++];
    memset(s, 0, sizeof *s);
    return s;
}

int scriptedit_GetCinematicCount(void) { return se.cinematicCount; }
CinematicEditRecord* scriptedit_GetCinematic(int index) {
    return index >= 0 && index < se.cinematicCount ? &se.cinematics[index] : nullptr;
}
CinematicEditRecord* scriptedit_AppendCinematic(void) {
    if (se.cinematicCount >= SCRIPTEDIT_CINEMATICS) return nullptr;
    CinematicEditRecord* c = &se.cinematics[se.cinematicCount++];
    memset(c, 0, sizeof *c);
    return c;
}
int scriptedit_NextCinematicId(void) {
    for (int id = 1; id <= SCRIPTEDIT_MAX_CINEMATIC_ID; id++) {
        bool used = false;
        for (int i = 0; i < se.cinematicCount && !used; i++) used = se.cinematics[i].id == id;
        if (!used) return id;
    }
    return 0;
}

int scriptedit_GetDialogCount(void) { return se.dialogCount; }
DialogEditRecord* scriptedit_GetDialog(int index) {
    return index >= 0 && index < se.dialogCount ? &se.dialogs[index] : nullptr;
}
DialogEditRecord* scriptedit_AppendDialog(void) {
    if (se.dialogCount >= SCRIPTEDIT_DIALOGS) return nullptr;
    DialogEditRecord* d = &se.dialogs[se.dialogCount++];
    memset(d, 0, sizeof *d);
    return d;
}

const char* scriptedit_GetGroupName(int group) {
    return group >= 0 && group < SCRIPTEDIT_GROUPS ? se.groups[group] : nullptr;
}
void scriptedit_SetGroupName(int group, const char* name) {
    if (group < 0 || group >= SCRIPTEDIT_GROUPS) return;
    str_SafeCopy(se.groups[group], name ? name : "", SCRIPTEDIT_GROUP_NAME_SIZE);
}

void scriptedit_BuildScriptTables(void) {
    bmssave_SetScriptData(0, nullptr, 0, nullptr, 0, nullptr);
    bmssave_SetCinematicData(0, nullptr, 0, nullptr);
    bmssave_SetDialogData(0, nullptr);
}

void scriptedit_FreeScriptTables(void) { scriptedit_BuildScriptTables(); }
