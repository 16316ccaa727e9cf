// The create/destroy functions (see cdfunc.h): the timing words and the
// camera's starting state are set here; the construction looks swap
// materials, which only the render side can do, so it registers them.
#include "game/sim/cdfunc.h"

#include <strings.h>

#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/world/gblock.h"
#include "shared/world/modelquery.h"

static void Nothing(DCB*, int) {}

static void BaseFrame1(DCB* r, int event) {
    if (event == CDEVENT_CREATE && r && r->extra) r->extra->baseFrame = 1;
}

static void BaseFrame50(DCB* r, int event) {
    if (event == CDEVENT_CREATE && r && r->extra) r->extra->baseFrame = 50;
}

// A dead mount lies for its death animation plus its decay time. The death
// is the state "Dying" (animation slot 9), the one a dead mount plays.
static constexpr int kDyingState = 10;
static void DeadMount(DCB* r, int event) {
    if (event != CDEVENT_CREATE || !r || !r->extra) return;
    float decay = r->def && r->def->var04 != 0.0f ? r->def->var04 : 2.0f;
    r->extra->baseFrame = (int32_t)(modelquery_GetStateSeconds(r->modelID, kDyingState) * 50.0f);
    r->extra->lifetime = r->extra->baseFrame + (int32_t)(decay * 50.0f);
}

// A new camera looks through a 90-degree field in its first mode.
static void StandardCamera(DCB* r, int event) {
    if (event != CDEVENT_CREATE || !r || !r->extra) return;
    r->extra->camera.fieldOfView = 90.0f;
    r->extra->camera.mode = 0;
}

namespace {
struct CDName {
    const char* name;
    CDFunc fn;
};
}  // namespace

static CDName cdTable[] = {
    {"TestFunc", Nothing},       {"SBuilding", Nothing},
    {"Unit", Nothing},           {"StandardCamera", StandardCamera},
    {"QMConstruc", nullptr},     {"QMConstRock", nullptr},
    {"Ghost", Nothing},          {"ProxyCaster", BaseFrame1},
    {"DeadSplat", Nothing},      {"MarkerSplat", BaseFrame50},
    {"SimpleSpell", BaseFrame1}, {"GrvlRCaster", BaseFrame1},
    {"DeadMount", DeadMount},
};

CDFunc cdfunc_GetCDFunc(const char* name) {
    if (!name) name = "";
    if (strcasecmp(name, "Null") == 0) return nullptr;
    for (const CDName& c : cdTable)
        if (strcasecmp(c.name, name) == 0) return c.fn;
    char text[256];
    str_FormatPositional(text, sizeof text, text_GetTextOr(TEXT_UNKNOWN_FUNCTION_ID, "%1: Unable to find function %2"),
                         2, "cdfunc_GetCDFunc()", name);
    REPORT(ERROR_LEVEL_WARNING, "%s", text);
    return nullptr;
}

int cdfunc_RegisterCDFunc(const char* name, CDFunc fn) {
    if (!name) return 0;
    for (CDName& c : cdTable)
        if (strcasecmp(c.name, name) == 0) {
            c.fn = fn;
            return 1;
        }
    return 0;
}
