// The render-name table (see rfunc.h).
#include "game/sim/rfunc.h"

#include <strings.h>

namespace {
// A name is looked up by scanning the rows, the row's kind indexes a table of function pointers,
// and the setters fill that table; a getter called before its slot is filled returns null.
struct RName {
    const char* name;
    RFuncDrawKind draw;
    RFuncUpdateKind update;
};

// The first match wins, so names must differ by more than case. The text "NULL" has a row, with no
// draw; a null pointer matches no row and gets the model draw.
const RName kNames[] = {
    {"Test", RFUNC_DRAW_NONE, RFUNC_UPDATE_BUILDING},
    {"Simple", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
    {"Trap", RFUNC_DRAW_MODEL, RFUNC_UPDATE_TRAP},
    {"Tree", RFUNC_DRAW_TREE, RFUNC_UPDATE_TREE},
    {"Resourcer", RFUNC_DRAW_MODEL, RFUNC_UPDATE_CARRIER},
    {"PlasmaConShell", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
    {"DragRCaster", RFUNC_DRAW_FAN, RFUNC_UPDATE_EFFECT},
    {"Ghost", RFUNC_DRAW_MODEL, RFUNC_UPDATE_GHOST},
    {"SimpleSpell", RFUNC_DRAW_EFFECT, RFUNC_UPDATE_EFFECT},
    // Its draw function looks at effect records only; it checks the kind itself.
    {"GrvlRCaster", RFUNC_DRAW_EFFECT, RFUNC_UPDATE_EFFECT},
    {"Building", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
    {"PerturbedWater", RFUNC_DRAW_MODEL, RFUNC_UPDATE_WATER},
    {"NULL", RFUNC_DRAW_NONE, RFUNC_UPDATE_BUILDING},
};

// Static storage starts every slot null, and the setter refuses RFUNC_DRAW_NONE, so that slot
// stays null.
struct RFuncs {
    DrawFunc draw[RFUNC_DRAW_KINDS];
    VisualUpdateFunc update[RFUNC_UPDATE_KINDS];
} funcs;

const RName* Find(const char* name) {
    // strcasecmp needs a real string, so a null name counts as unknown.
    if (!name) return nullptr;
    for (const RName& r : kNames)
        if (strcasecmp(r.name, name) == 0) return &r;
    return nullptr;
}
}  // namespace

RFuncDrawKind rfunc_GetDrawKind(const char* name) {
    const RName* r = Find(name);
    return r ? r->draw : RFUNC_DRAW_MODEL;
}

RFuncUpdateKind rfunc_GetUpdateKind(const char* name) {
    const RName* r = Find(name);
    return r ? r->update : RFUNC_UPDATE_BUILDING;
}

DrawFunc rfunc_GetDrawFunc(const char* name) { return funcs.draw[rfunc_GetDrawKind(name)]; }
VisualUpdateFunc rfunc_GetUpdateFunc(const char* name) { return funcs.update[rfunc_GetUpdateKind(name)]; }
// No row binds this kind: "Ghost" gives the model draw with the ghost update.
DrawFunc rfunc_GetGhostDrawFunc(void) { return funcs.draw[RFUNC_DRAW_GHOST]; }

int rfunc_SetDrawFunc(RFuncDrawKind kind, DrawFunc draw) {
    // "No draw" stays no draw whatever is handed in.
    if (kind <= RFUNC_DRAW_NONE || kind >= RFUNC_DRAW_KINDS) return 0;
    funcs.draw[kind] = draw;
    return 1;
}

int rfunc_SetUpdateFunc(RFuncUpdateKind kind, VisualUpdateFunc update) {
    // Kind 0 is accepted here, unlike for draws, because it is the building update.
    if (kind < 0 || kind >= RFUNC_UPDATE_KINDS) return 0;
    funcs.update[kind] = update;
    return 1;
}

// Pointers fetched earlier are copies and stay as they were.
void rfunc_ClearFuncs(void) { funcs = RFuncs{}; }
