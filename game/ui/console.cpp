// The developer console, least form (see console.h).
#include "game/ui/console.h"

#include <cstring>

#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {
struct ConsoleData {
    int initialised;
    int open;
    ConsoleLine lines[CONSOLE_KEPT];
    int posted;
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
    memmove(&console.lines[1], &console.lines[0], sizeof console.lines[0] * (CONSOLE_KEPT - 1));
    ConsoleLine& line = console.lines[0];
    line.kind = kind;
    line.team = team;
    str_SafeCopy(line.text, text ? text : "", CONSOLE_TEXT);
    console.posted++;
}

void console_PostMessageID(int kind, int team, int textId) {
    const char* text = text_GetRawText(textId);
    if (!text) text = str_Format("Error: Can't find string ID %i", textId);
    console_PostMessage(kind, team, text);
}

const char* console_GetLastMessage(void) { return console.posted ? console.lines[0].text : ""; }
int console_GetPostedCount(void) { return console.posted; }

const ConsoleLine* console_GetLine(int index) {
    int kept = console.posted < CONSOLE_KEPT ? console.posted : CONSOLE_KEPT;
    return index >= 0 && index < kept ? &console.lines[index] : nullptr;
}
