// The import table of online (see imports.h).
#include "game/online/imports.h"

namespace {

OnlineImports table;

}  // namespace

const OnlineImports* onlineimports_Get(void) { return &table; }

void onlineimports_Set(const OnlineImports* imports) {
    const OnlineImports defaults;
    OnlineImports t = imports ? *imports : defaults;
    // The null entries are patched in a local copy and the table is assigned last, so a reader
    // going through onlineimports_Get finds no null pointer. The table's address stays the same
    // across calls.
    if (!t.requestState) t.requestState = defaults.requestState;
    if (!t.executeAction) t.executeAction = defaults.executeAction;
    if (!t.cancelAction) t.cancelAction = defaults.cancelAction;
    if (!t.connectionLost) t.connectionLost = defaults.connectionLost;
    if (!t.getLocalAddress) t.getLocalAddress = defaults.getLocalAddress;
    table = t;
}
