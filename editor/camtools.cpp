// The camera states, a least form (see camtools.h).
#include "editor/camtools.h"

#include <cstring>

namespace {
struct CamToolsData {
    CamToolsState states[CAMTOOLS_CAMERAS * CAMTOOLS_STATES];  // camera-major
};
CamToolsData ct;
}  // namespace

void camtools_ResetStates(void) {
    memset(&ct, 0, sizeof ct);
    for (CamToolsState& s : ct.states) s.terrIndex = -1;
}

CamToolsState* camtools_GetState(int camera, int state) {
    if (camera < 0 || camera >= CAMTOOLS_CAMERAS || state < 0 || state >= CAMTOOLS_STATES) return nullptr;
    return &ct.states[camera * CAMTOOLS_STATES + state];
}
