// The import table of shared/core (see imports.h).
#include "shared/core/imports.h"

#include "shared/core/error.h"

namespace {

int NoWindowRect(void*, SysinfoRect*) {
    REPORT(ERROR_LEVEL_WARNING, "sysinfo_CenterWindow: no window layer");
    return 0;
}

int NoWindowMove(void*, int32_t, int32_t, int32_t, int32_t, int) {
    REPORT(ERROR_LEVEL_WARNING, "sysinfo_CenterWindow: no window layer");
    return 0;
}

constexpr CoreImports Defaults(void) {
    CoreImports t;
    t.getWindowRect = NoWindowRect;
    t.moveWindow = NoWindowMove;
    return t;
}

// Initialised at compile time, so start-up code in other modules can use it in any order.
constinit CoreImports table = Defaults();

}  // namespace

const CoreImports* coreimports_Get(void) { return &table; }

// Null restores the defaults, and a null entry takes its default. The pointer from coreimports_Get
// stays valid and shows the new entries.
void coreimports_Set(const CoreImports* imports) {
    const CoreImports defaults = Defaults();
    CoreImports t = imports ? *imports : defaults;
    if (!t.memReport) t.memReport = defaults.memReport;
    if (!t.memText) t.memText = defaults.memText;
    if (!t.memFileName) t.memFileName = defaults.memFileName;
    if (!t.getWindowRect) t.getWindowRect = defaults.getWindowRect;
    if (!t.moveWindow) t.moveWindow = defaults.moveWindow;
    table = t;
}
