// The developer console, least form: it starts, stops, opens and says whether it is open; it has no commands yet.
#include "game/console.h"

#include "shared/str.h"
#include "shared/text.h"

namespace {
struct ConsoleData {
    int initialised;
    int open;
    char lastMessage[256];
};
ConsoleData console;
}  // namespace

int console_Init(void) {
    console = {};
    console.initialised = 1;
    return 1;
}
void console_Shutdown(void) { console = {}; }
int console_IsOpen(void) { return console.open; }
void console_Open(void) {
    if (console.initialised) console.open = 1;
}

void console_PostMessage(int kind, int team, const char* text) {
    str_SafeCopy(console.lastMessage, text ? text : "", sizeof(console.lastMessage));
}

void console_PostMessageID(int kind, int team, int textId) {
    const char* text = text_GetRawText(textId);
    if (!text) text = str_Format("Error: Can't find string ID %i", textId);
    console_PostMessage(kind, team, text);
}

const char* console_GetLastMessage(void) { return console.lastMessage; }
