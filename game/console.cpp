// The developer console, least form: it starts, stops, opens and says whether it is open; it has no commands yet.
#include "game/console.h"

namespace {
struct ConsoleData {
    int initialised;
    int open;
};
ConsoleData console;
}  // namespace

int console_Init(void) {
    console = {1, 0};
    return 1;
}
void console_Shutdown(void) { console = {}; }
int console_IsOpen(void) { return console.open; }
void console_Open(void) {
    if (console.initialised) console.open = 1;
}
