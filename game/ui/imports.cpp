// The import table of ui (see imports.h).
#include "game/ui/imports.h"

namespace {

UiImports table;

}  // namespace

const UiImports* uiimports_Get(void) { return &table; }

// Works on a copy and fills each null entry from a default-built table, so callers of
// uiimports_Get can call an entry without testing it first.
void uiimports_Set(const UiImports* imports) {
    const UiImports defaults;
    UiImports t = imports ? *imports : defaults;
    if (!t.setPaused) t.setPaused = defaults.setPaused;
    if (!t.isPaused) t.isPaused = defaults.isPaused;
    if (!t.getState) t.getState = defaults.getState;
    if (!t.sessionActive) t.sessionActive = defaults.sessionActive;
    table = t;
}
