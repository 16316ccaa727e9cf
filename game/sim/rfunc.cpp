// Least form of the draw and visual-update binding (see rfunc.h). Until the
// render modules register their functions every name binds to none, which
// the update and draw passes skip.
#include "game/sim/rfunc.h"

#include <strings.h>

namespace {
struct RName {
    const char* name;
    DrawFunc draw;
    VisualUpdateFunc update;
    int registered;
};
}  // namespace

static RName rTable[] = {
    {"Test", nullptr, nullptr, 0},        {"Simple", nullptr, nullptr, 0},    {"Trap", nullptr, nullptr, 0},
    {"Tree", nullptr, nullptr, 0},        {"Resourcer", nullptr, nullptr, 0}, {"PlasmaConShell", nullptr, nullptr, 0},
    {"DragRCaster", nullptr, nullptr, 0}, {"Ghost", nullptr, nullptr, 0},     {"SimpleSpell", nullptr, nullptr, 0},
    {"GrvlRCaster", nullptr, nullptr, 0}, {"Building", nullptr, nullptr, 0},  {"PerturbedWater", nullptr, nullptr, 0},
    {"NULL", nullptr, nullptr, 0},
};

static struct {
    DrawFunc modelDraw;
    VisualUpdateFunc buildingUpdate;
    DrawFunc ghostDraw;
} rDefaults;

static const RName* Find(const char* name) {
    if (!name) return nullptr;
    for (const RName& r : rTable)
        if (strcasecmp(r.name, name) == 0) return &r;
    return nullptr;
}

DrawFunc rfunc_GetDrawFunc(const char* name) {
    const RName* r = Find(name);
    if (r && strcasecmp(r->name, "NULL") == 0) return nullptr;
    return r && r->registered ? r->draw : rDefaults.modelDraw;
}

VisualUpdateFunc rfunc_GetUpdateFunc(const char* name) {
    const RName* r = Find(name);
    return r && r->registered ? r->update : rDefaults.buildingUpdate;
}

DrawFunc rfunc_GetGhostDrawFunc(void) { return rDefaults.ghostDraw; }

int rfunc_RegisterDrawFunc(const char* name, DrawFunc draw, VisualUpdateFunc update) {
    for (RName& r : rTable)
        if (name && strcasecmp(r.name, name) == 0) {
            r.draw = draw;
            r.update = update;
            r.registered = 1;
            return 1;
        }
    return 0;
}

void rfunc_RegisterDefaults(DrawFunc modelDraw, VisualUpdateFunc buildingUpdate, DrawFunc ghostDraw) {
    rDefaults.modelDraw = modelDraw;
    rDefaults.buildingUpdate = buildingUpdate;
    rDefaults.ghostDraw = ghostDraw;
}
